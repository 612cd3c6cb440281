// The byte layout of frames between two linked processes: a 16-byte header (kind, payload length,
// serial), then the payload, all integers little-endian; strings as a u32 count of UTF-16 code units and
// the units. Writers append; readers check every length against what is left and fail instead of reading
// past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "com/Guid.h"
#include "platform/Text.h"

static_assert(sizeof(char16_t) == 2);

struct FrameHeader {
    std::uint32_t kind = 0;
    std::uint32_t length = 0; // payload bytes after the header
    std::uint64_t serial = 0; // a call's number (its return carries the same), else 0
};
static_assert(sizeof(FrameHeader) == 16);

class FrameWriter {
public:
    explicit FrameWriter(std::uint32_t kind, std::uint64_t serial = 0);

    FrameWriter& U8(std::uint8_t v) { return Raw(&v, 1); }
    FrameWriter& U16(std::uint16_t v) { return Raw(&v, 2); }
    FrameWriter& U32(std::uint32_t v) { return Raw(&v, 4); }
    FrameWriter& I32(std::int32_t v) { return Raw(&v, 4); }
    FrameWriter& U64(std::uint64_t v) { return Raw(&v, 8); }
    FrameWriter& F64(double v) { return Raw(&v, 8); }
    FrameWriter& Guid(const GUID& g);
    FrameWriter& String(platform::WStringView text);
    FrameWriter& Raw(const void* bytes, std::size_t n);

    // The finished frame (the header's length is filled in).
    const std::vector<std::uint8_t>& Bytes();

private:
    std::vector<std::uint8_t> m_bytes;
};

class FrameReader {
public:
    // Over the payload of a frame.
    FrameReader(const std::uint8_t* bytes, std::size_t size) : m_p(bytes), m_left(size) {}

    bool U8(std::uint8_t& v) { return Raw(&v, 1); }
    bool U16(std::uint16_t& v) { return Raw(&v, 2); }
    bool U32(std::uint32_t& v) { return Raw(&v, 4); }
    bool I32(std::int32_t& v) { return Raw(&v, 4); }
    bool U64(std::uint64_t& v) { return Raw(&v, 8); }
    bool F64(double& v) { return Raw(&v, 8); }
    bool Guid(GUID& g);
    bool String(platform::WString& text);
    bool Raw(void* out, std::size_t n);
    std::size_t Left() const { return m_left; }
    bool AtEnd() const { return m_left == 0; }

private:
    const std::uint8_t* m_p;
    std::size_t m_left;
};

// Splits a received frame: false when it is shorter than a header or its length field does not match.
bool ParseFrame(const std::uint8_t* bytes, std::size_t size, FrameHeader& header,
                const std::uint8_t*& payload);
