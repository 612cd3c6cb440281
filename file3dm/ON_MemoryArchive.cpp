/*
 * Serves archive reads from a caller's block and archive writes into a growing buffer, with one
 * position shared by transfers and seeks. Seeks refuse targets beyond Size(), so the position
 * stays within the data or at its end.
 */
#include "file3dm/ON_MemoryArchive.h"

#include <cstring>

ON_MemoryArchive::ON_MemoryArchive(const void* data, size_t size, int archive_version)
    : ON_BinaryArchive(ON_ArchiveMode_Type::Read3dm), m_read_data(static_cast<const uint8_t*>(data)),
      m_read_size(data ? size : 0) {
    static const uint8_t empty = 0;
    // Size() takes a non-null m_read_data as the sign of a reading archive, so a null block gets a
    // dummy byte with size 0.
    if (!m_read_data)
        m_read_data = &empty;
    if (archive_version)
        SetArchive3dmVersion(archive_version);
}

ON_MemoryArchive::ON_MemoryArchive() : ON_BinaryArchive(ON_ArchiveMode_Type::Write3dm) {}

bool ON_MemoryArchive::SeekFromCurrentPosition(int64_t offset) {
    if (offset < 0 ? uint64_t(-offset) > m_pos : uint64_t(offset) > Size() - m_pos)
        return false;
    m_pos = size_t(int64_t(m_pos) + offset);
    return true;
}

bool ON_MemoryArchive::SeekFromStart(uint64_t offset) {
    if (offset > Size())
        return false;
    m_pos = size_t(offset);
    return true;
}

size_t ON_MemoryArchive::Read(size_t count, void* buffer) {
    if (!ReadMode())
        return 0;
    // A request past the end is cut short: 8 bytes asked for with 3 left returns 3.
    const size_t n = m_pos < m_read_size ? std::min(count, m_read_size - m_pos) : 0;
    if (n)
        std::memcpy(buffer, m_read_data + m_pos, n);
    m_pos += n;
    return n;
}

size_t ON_MemoryArchive::Write(size_t count, const void* buffer) {
    if (!WriteMode())
        return 0;
    const auto* b = static_cast<const uint8_t*>(buffer);
    if (m_pos == m_buffer.size()) {
        m_buffer.insert(m_buffer.end(), b, b + count);
    } else {
        // An overwrite after seeking back may cross the end: 4 bytes at position 8 of 10 grow the
        // buffer to 12.
        if (m_pos + count > m_buffer.size())
            m_buffer.resize(m_pos + count);
        std::memcpy(m_buffer.data() + m_pos, b, count);
    }
    m_pos += count;
    return count;
}
