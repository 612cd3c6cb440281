/*
 * Builds and takes apart binary frames. The writer's typed calls end in Raw, appending to one
 * vector that begins with a header whose length stays zero until Bytes fills it in. ParseFrame
 * checks a received header and yields the payload, which a FrameReader consumes in the order
 * written.
 */
#include "com/RpcWire.h"

FrameWriter::FrameWriter(std::uint32_t kind, std::uint64_t serial) {
    FrameHeader header{kind, 0, serial};
    Raw(&header, sizeof header);
}

FrameWriter& FrameWriter::Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    return Raw(g.Data4, 8);
}

FrameWriter& FrameWriter::String(platform::WStringView text) {
    U32(static_cast<std::uint32_t>(text.size()));
    return Raw(text.data(), text.size() * 2);
}

FrameWriter& FrameWriter::Raw(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    m_bytes.insert(m_bytes.end(), p, p + n);
    return *this;
}

const std::vector<std::uint8_t>& FrameWriter::Bytes() {
    std::uint32_t length = static_cast<std::uint32_t>(m_bytes.size() - sizeof(FrameHeader));
    // Offset 4 is the length field, after the 4-byte kind. A frame holding one U32 is 20 bytes, so
    // 4 is stored.
    std::memcpy(m_bytes.data() + 4, &length, 4);
    return m_bytes;
}

bool FrameReader::Guid(GUID& g) {
    return U32(g.Data1) && U16(g.Data2) && U16(g.Data3) && Raw(g.Data4, 8);
}

bool FrameReader::String(platform::WString& text) {
    std::uint32_t n = 0;
    // Dividing m_left avoids overflow in n * 2, and testing before resize keeps a bad count from
    // causing a huge allocation.
    if (!U32(n) || n > m_left / 2)
        return false;
    text.resize(n);
    return Raw(text.data(), std::size_t(n) * 2);
}

bool FrameReader::Raw(void* out, std::size_t n) {
    if (n > m_left)
        return false;
    if (n)
        std::memcpy(out, m_p, n);
    m_p += n;
    m_left -= n;
    return true;
}

bool ParseFrame(const std::uint8_t* bytes, std::size_t size, FrameHeader& header,
                const std::uint8_t*& payload) {
    if (size < sizeof(FrameHeader))
        return false;
    std::memcpy(&header, bytes, sizeof header);
    // Surplus bytes fail as well as missing ones.
    if (header.length != size - sizeof(FrameHeader))
        return false;
    payload = bytes + sizeof(FrameHeader);
    return true;
}
