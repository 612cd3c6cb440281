/*
 * Converts between TextureBitmap and packed DIBs and puts a picture on the process's clipboard,
 * leaving the DIB layout itself to the platform functions.
 */
#include "display/ClipboardBitmap.h"

#include <cstring>

#include "platform/Clipboard.h"
#include "platform/PackedDib.h"

std::string MakePackedDib(const TextureBitmap& bitmap) {
    if (bitmap.IsEmpty())
        return {};
    return platform::MakePackedDib(bitmap.width, bitmap.height, bitmap.Row(0));
}

bool ReadPackedDib(const std::string& dib, TextureBitmap& bitmap) {
    // Reset first, so a block that cannot be read leaves a default bitmap, not the old pixels.
    bitmap = TextureBitmap{};
    platform::DibPicture picture;
    if (!platform::ReadPackedDib(dib, picture))
        return false;
    bitmap.width = picture.width;
    bitmap.height = picture.height;
    // The bitmap counts bytes where the picture counts whole pixels of four bytes each.
    bitmap.pixels.resize(picture.pixels.size() * 4);
    std::memcpy(bitmap.pixels.data(), picture.pixels.data(), bitmap.pixels.size());
    return true;
}

void CopyBitmapToClipboard(const TextureBitmap& bitmap) {
    std::string dib = MakePackedDib(bitmap);
    if (dib.empty())
        return;
    platform::Clipboard& clipboard = platform::GetClipboard();
    clipboard.Empty();
    clipboard.SetData(platform::kClipboardDib, std::move(dib));
}
