/*
 * Puts the archive's device operations on a C stdio stream. m_pos and m_size shadow the stream, so
 * position, end and seek limits are answered without asking it: reading measures the size once at
 * construction, writing grows it as bytes go out.
 */
#include "file3dm/ON_BinaryFile.h"

ON_BinaryFile::ON_BinaryFile(ON_ArchiveMode_Type mode, std::FILE* file)
    : ON_BinaryArchive(mode), m_file(file) {
    if (m_file && mode == ON_ArchiveMode_Type::Read3dm) {
        if (std::fseek(m_file, 0, SEEK_END) == 0) {
            const long size = std::ftell(m_file);
            m_size = size > 0 ? uint64_t(size) : 0;
        }
        std::fseek(m_file, 0, SEEK_SET);
    }
}

ON_BinaryFile::~ON_BinaryFile() {
    if (m_file && WriteMode())
        std::fflush(m_file);
}

std::FILE* ON_BinaryFile::Open(const std::string& path, ON_ArchiveMode_Type mode) {
    return std::fopen(path.c_str(), mode == ON_ArchiveMode_Type::Read3dm ? "rb" : "wb");
}

bool ON_BinaryFile::SeekFromCurrentPosition(int64_t offset) {
    // The bounds are compared before adding, so the sum cannot wrap. With m_pos 100 and m_size
    // 120, offsets from -100 to 20 pass and 21 fails.
    if (offset < 0 ? uint64_t(-offset) > m_pos : uint64_t(offset) > m_size - m_pos)
        return false;
    return SeekFromStart(uint64_t(int64_t(m_pos) + offset));
}

bool ON_BinaryFile::SeekFromStart(uint64_t offset) {
    if (!m_file || offset > m_size)
        return false;
    if (std::fseek(m_file, long(offset), SEEK_SET) != 0)
        return false;
    m_pos = offset;
    return true;
}

size_t ON_BinaryFile::Read(size_t count, void* buffer) {
    if (!m_file || !ReadMode())
        return 0;
    const size_t n = std::fread(buffer, 1, count, m_file);
    // Counts the bytes actually transferred, so a short read keeps m_pos in step with the stream.
    m_pos += n;
    return n;
}

size_t ON_BinaryFile::Write(size_t count, const void* buffer) {
    if (!m_file || !WriteMode())
        return 0;
    const size_t n = std::fwrite(buffer, 1, count, m_file);
    m_pos += n;
    if (m_pos > m_size)
        m_size = m_pos;
    return n;
}

bool ON_BinaryFile::Flush() {
    return m_file && std::fflush(m_file) == 0;
}
