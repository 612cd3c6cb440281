/*
 * Converts between PNG files and 32-bit BGRA bitmaps through libpng's simplified API, where one
 * png_image record carries the size, the pixel format and the error text from call to call.
 */
#include "display/PngImage.h"

#include "core/Log.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

bool ReadPngFile(const std::string& path, TextureBitmap& bitmap) {
    bitmap = TextureBitmap{};
    png_image image;
    // libpng expects the record zeroed and its version set before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        VYN_LOG("Unable to read the PNG file " << path << ": " << image.message);
        return false;
    }
    // Set once the header has given the size and before PNG_IMAGE_SIZE, which depends on it: at
    // four bytes a pixel, a 16 × 16 image needs 1,024 bytes.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        VYN_LOG("Unable to decode the PNG file " << path << ": " << image.message);
        png_image_free(&image);
        return false;
    }
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.pixels = std::move(pixels);
    return true;
}

bool WritePngFile(const std::string& path, const TextureBitmap& bitmap) {
    if (bitmap.IsEmpty())
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = bitmap.width;
    image.height = bitmap.height;
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, bitmap.pixels.data(), 0, nullptr)) {
        VYN_LOG("Unable to write the PNG file " << path << ": " << image.message);
        return false;
    }
    return true;
}
