#include "document/BackgroundImagePicture.h"

#include "display/PngImage.h"

bool DecodeBackgroundImageFile(const std::string& path, TextureBitmap& pixels, std::string& reason) {
    pixels = TextureBitmap();
    if (!ReadPngFile(path, pixels) || pixels.IsEmpty()) {
        pixels = TextureBitmap();
        reason = "the picture " + path + " cannot be read as a PNG image";
        return false;
    }
    return true;
}

bool DecodeBackgroundImageBytes(const std::uint8_t* bytes, std::size_t size, TextureBitmap& pixels,
                                std::string& reason) {
    (void)bytes;
    (void)size;
    pixels = TextureBitmap();
    reason = "pictures in memory cannot be decoded yet";
    return false;
}
