/*
 * Converts between top-down 32-bit pixel arrays and packed DIB blocks held in a string. Both
 * directions go through Put and Get for the header fields, which makes the header layout
 * independent of the host's byte order and alignment.
 */
#include "platform/PackedDib.h"

#include <cstring>

namespace platform {

namespace {

constexpr std::uint32_t kHeaderSize = 40;
constexpr std::uint32_t kRgb = 0, kBitFields = 3;
constexpr std::int32_t kLargestEdge = 65536;

// Writes the lowest byte first: the value 32 in 2 bytes becomes 0x20, 0x00. The caller makes sure
// the string already reaches at + bytes.
void Put(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = char((value >> (8 * i)) & 0xFF);
}
std::uint32_t Get(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint32_t(std::uint8_t(in[at + i])) << (8 * i);
    return value;
}

} // namespace

std::string MakePackedDib(std::uint32_t width, std::uint32_t height, const std::uint32_t* topDownPixels) {
    if (width == 0 || height == 0 || !topDownPixels || width > std::uint32_t(kLargestEdge) ||
        height > std::uint32_t(kLargestEdge))
        return {};
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::string dib(kHeaderSize + rowBytes * height, '\0');
    Put(dib, 0, kHeaderSize, 4);
    Put(dib, 4, width, 4);
    Put(dib, 8, height, 4); // positive: bottom-up
    Put(dib, 12, 1, 2);     // planes
    Put(dib, 14, 32, 2);    // bits a pixel
    Put(dib, 16, kRgb, 4);
    Put(dib, 20, std::uint32_t(rowBytes * height), 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Flips the rows: with height 3, source row 0 lands in stored row 2, the last one.
        const std::size_t row = kHeaderSize + rowBytes * (height - 1 - y);
        const std::uint32_t* source = topDownPixels + std::size_t(y) * width;
        for (std::uint32_t x = 0; x < width; ++x)
            Put(dib, row + std::size_t(x) * 4, source[x] & 0x00FFFFFFu, 4);
    }
    return dib;
}

bool ReadPackedDib(const std::string& dib, DibPicture& picture) {
    // Cleared first, so a failed read leaves an empty picture rather than the previous one.
    picture = DibPicture{};
    if (dib.size() < kHeaderSize)
        return false;
    const std::uint32_t headerSize = Get(dib, 0, 4);
    const std::int32_t width = std::int32_t(Get(dib, 4, 4)), height = std::int32_t(Get(dib, 8, 4));
    const std::uint32_t bits = Get(dib, 14, 2), compression = Get(dib, 16, 4);
    // The limits on height are tested before it is negated below, so the smallest 32-bit value,
    // which has no positive counterpart, never gets there.
    if (headerSize < kHeaderSize || headerSize > dib.size() || bits != 32 ||
        (compression != kRgb && compression != kBitFields) || width <= 0 || width > kLargestEdge ||
        height == 0 || height > kLargestEdge || height < -kLargestEdge)
        return false;
    // Bit fields behind a 40-byte header put three 4-byte masks before the pixels, so these start
    // at 52. A longer header moves the start by its own size only.
    const std::size_t offset = headerSize + (compression == kBitFields && headerSize == kHeaderSize ? 12 : 0);
    const std::uint32_t rows = std::uint32_t(height < 0 ? -height : height);
    const std::size_t rowBytes = std::size_t(width) * 4;
    if (dib.size() < offset + rowBytes * rows)
        return false;
    picture.width = std::uint32_t(width);
    picture.height = rows;
    picture.pixels.resize(std::size_t(width) * rows);
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint32_t stored = height < 0 ? y : rows - 1 - y;
        std::memcpy(picture.pixels.data() + std::size_t(y) * picture.width,
                    dib.data() + offset + rowBytes * stored, rowBytes);
    }
    return true;
}

} // namespace platform
