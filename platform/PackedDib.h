// The packed device-independent bitmap of the clipboard's DIB format: the 40-byte header, then (for the
// bit-fields compression) three colour masks, then the pixel rows, bottom-up unless the height is negative.
// Pictures here are 32 bits a pixel, 0xAARRGGBB words, rows top-down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DibPicture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // top row first
};

// A bottom-up packed DIB of 32 bits a pixel, uncompressed, the unused byte 0; empty for an empty picture.
std::string MakePackedDib(std::uint32_t width, std::uint32_t height, const std::uint32_t* topDownPixels);
// Reads a packed DIB of 32 bits a pixel (uncompressed or bit fields), rows either way up; false for any
// other kind or a block too short for its header and rows.
bool ReadPackedDib(const std::string& dib, DibPicture& picture);

} // namespace platform
