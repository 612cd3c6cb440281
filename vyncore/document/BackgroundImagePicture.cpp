/*
 * Turns an encoded picture into a TextureBitmap, either from a file path or from bytes in memory.
 * Both entry points clear the output first, load a DibBitmap with the same straight-alpha options
 * and hand it to Finish, which copies the pixels out or turns the failure into a reason.
 */
#include "document/BackgroundImagePicture.h"

#include <cstring>

#include "ui/DibBitmap.h"
#include "ui/ImageCodecs.h"

namespace {

// The bitmap's pixels as the texture cache takes them: straight colour, rows top first.
bool CopyPixels(const DibBitmap& bitmap, TextureBitmap& pixels) {
    if (bitmap.IsEmpty() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0)
        return false;
    pixels.width = std::uint32_t(bitmap.GetWidth());
    pixels.height = std::uint32_t(bitmap.GetHeight());
    pixels.premultiplied = false;
    pixels.pixels.resize(std::size_t(pixels.width) * pixels.height * 4);
    // Each row is found through both bitmaps' Row accessors, so nothing is assumed about the
    // source's padding; a row of 10 pixels moves 40 bytes.
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        std::memcpy(pixels.Row(y), bitmap.Row(int(y)), std::size_t(pixels.width) * 4);
    return true;
}

bool Finish(bool loaded, const DibBitmap& bitmap, const ImageLoadResult& result, TextureBitmap& pixels,
            std::string& reason) {
    if (loaded && CopyPixels(bitmap, pixels))
        return true;
    // Every failure leaves empty pixels and a reason that is not blank, even when the loader gave
    // no error text or the bitmap came back with no size.
    pixels = TextureBitmap();
    reason = result.error.empty() ? "the picture has no pixels" : result.error;
    return false;
}

ImageLoadOptions StraightColour() {
    ImageLoadOptions options;
    options.straightAlpha = true;
    return options;
}

} // namespace

bool DecodeBackgroundImageFile(const std::string& path, TextureBitmap& pixels, std::string& reason) {
    pixels = TextureBitmap();
    // Only files: a name of the library's own resources is no picture of the user's.
    if (path.rfind("res://", 0) == 0) {
        reason = "the picture " + path + " is not a file";
        return false;
    }
    DibBitmap bitmap;
    ImageLoadResult result;
    const bool loaded = LoadImageResource(bitmap, platform::FromUtf8(path), StraightColour(), &result);
    if (!Finish(loaded, bitmap, result, pixels, reason)) {
        // Finish knows nothing of the path, so it is put in front of its reason here.
        reason = "the picture " + path + " cannot be read: " + reason;
        return false;
    }
    return true;
}

bool DecodeBackgroundImageBytes(const std::uint8_t* bytes, std::size_t size, TextureBitmap& pixels,
                                std::string& reason) {
    pixels = TextureBitmap();
    if (!bytes || size == 0) {
        reason = "there are no bytes";
        return false;
    }
    DibBitmap bitmap;
    ImageLoadResult result;
    const bool loaded = LoadImageFromBytes(bitmap, bytes, size, StraightColour(), &result);
    return Finish(loaded, bitmap, result, pixels, reason);
}
