/*
 * Moves pixels row by row between the interface's cairo bitmaps and the device layer's textures,
 * because a cairo row may carry padding while the texture buffer holds width * 4 bytes a row. The
 * way to the texture is a plain copy. The way back adjusts alpha, since a DibBitmap expects
 * premultiplied or fully opaque pixels.
 */
#include "ui/DeviceBitmaps.h"

#include <cstring>

bool CopyToTextureBitmap(const DibBitmap& source, TextureBitmap& target) {
    if (source.IsEmpty())
        return false;
    target.width = std::uint32_t(source.GetWidth());
    target.height = std::uint32_t(source.GetHeight());
    target.premultiplied = true;
    target.pixels.resize(std::size_t(target.width) * target.height * 4);
    for (int y = 0; y < source.GetHeight(); ++y)
        std::memcpy(target.Row(std::uint32_t(y)), source.Row(y), std::size_t(target.width) * 4);
    return true;
}

bool CopyFromTextureBitmap(const TextureBitmap& source, DibBitmap& target, bool hasAlpha) {
    target.DeleteObject();
    if (source.IsEmpty() || !target.CreateDib(int(source.width), int(source.height), hasAlpha))
        return false;
    for (std::uint32_t y = 0; y < source.height; ++y) {
        const std::uint32_t* from = source.Row(y);
        std::uint32_t* to = target.Row(int(y));
        for (std::uint32_t x = 0; x < source.width; ++x) {
            std::uint32_t p = from[x];
            const std::uint32_t a = p >> 24;
            if (!hasAlpha) {
                p |= 0xFF000000u;
            } else if (!source.premultiplied && a != 255) {
                // Opaque pixels skip this, as a = 255 changes nothing. The division truncates: a
                // channel of 200 with a = 128 becomes 25600 / 255 = 100.
                const std::uint32_t r = (p >> 16 & 0xFF) * a / 255, g = (p >> 8 & 0xFF) * a / 255,
                                    b = (p & 0xFF) * a / 255;
                p = a << 24 | r << 16 | g << 8 | b;
            }
            to[x] = p;
        }
    }
    target.MarkDirty();
    return true;
}
