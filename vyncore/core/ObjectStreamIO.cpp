/*
 * Carries the kernel's typed database reads and writes as raw byte runs: into an
 * ObjectStreamWriter, out of an ObjectStreamReader, or out of the chunks a writer still buffers.
 * The typed overrides of each class end in its one Put or Get, which turns an element count into a
 * byte length, so the element sizes passed here fix the stored form. A bad count comes back as a
 * status, while an exception from the stream passes on through the kernel's call.
 */
#include "core/ObjectStreamIO.h"

#include <bit>
#include <limits>

// On a big-endian machine Put and both Get methods would have to swap bytes by element size.
static_assert(std::endian::native == std::endian::little, "stream values are written as they lie in memory");

IwStatus ObjectStreamWriterIO::Put(const void* bytes, long count, std::size_t size) {
    // Dividing keeps the test itself from overflowing. With a 32-bit size_t and 8-byte elements, a
    // count of 536870912 exceeds 4294967295 / 8 = 536870911 and is refused, where the product
    // would wrap to 0.
    if (count < 0 || static_cast<std::size_t>(count) > std::numeric_limits<std::size_t>::max() / size)
        return IW_ERR_BAD_ARGUMENT;
    m_stream.Write(bytes, static_cast<std::size_t>(count) * size);
    return IW_SUCCESS;
}

IwStatus ObjectStreamWriterIO::WriteLongs(const int32_t* pValues, long lCount) {
    return Put(pValues, lCount, 4);
}
IwStatus ObjectStreamWriterIO::WriteDoubles(const double* pValues, long lCount) {
    return Put(pValues, lCount, 8);
}
IwStatus ObjectStreamWriterIO::WriteFloats(const float* pValues, long lCount) {
    return Put(pValues, lCount, 4);
}
IwStatus ObjectStreamWriterIO::WriteCharacters(const char* pValues, long lCount) {
    return Put(pValues, lCount, 1);
}
IwStatus ObjectStreamWriterIO::WriteLong(int32_t lValue) {
    return Put(&lValue, 1, 4);
}
// Stored as a 4-byte 0 or 1, so the form does not depend on the compiler's size of bool; both
// ReadBoolean methods take 4 bytes to match.
IwStatus ObjectStreamWriterIO::WriteBoolean(bool bValue) {
    std::int32_t value = bValue ? 1 : 0;
    return Put(&value, 1, 4);
}
IwStatus ObjectStreamWriterIO::WriteDouble(double dValue) {
    return Put(&dValue, 1, 8);
}
IwStatus ObjectStreamWriterIO::WriteShort(int16_t sValue) {
    return Put(&sValue, 1, 2);
}

IwStatus ObjectStreamReaderIO::Get(void* bytes, long count, std::size_t size) {
    if (count < 0 || static_cast<std::size_t>(count) > std::numeric_limits<std::size_t>::max() / size)
        return IW_ERR_BAD_ARGUMENT;
    m_stream.Read(bytes, static_cast<std::size_t>(count) * size);
    return IW_SUCCESS;
}

IwStatus ObjectStreamReaderIO::ReadLongs(int32_t* pValues, long lCount) {
    return Get(pValues, lCount, 4);
}
IwStatus ObjectStreamReaderIO::ReadDoubles(double* pValues, long lCount) {
    return Get(pValues, lCount, 8);
}
IwStatus ObjectStreamReaderIO::ReadFloats(float* pValues, long lCount) {
    return Get(pValues, lCount, 4);
}
IwStatus ObjectStreamReaderIO::ReadCharacters(char* pValues, long lCount) {
    return Get(pValues, lCount, 1);
}
IwStatus ObjectStreamReaderIO::ReadLong(int32_t& rlValue) {
    return Get(&rlValue, 1, 4);
}
IwStatus ObjectStreamReaderIO::ReadLong(uint32_t& rulValue) {
    return Get(&rulValue, 1, 4);
}
// Nonzero values other than 1 also read as true.
IwStatus ObjectStreamReaderIO::ReadBoolean(bool& rbValue) {
    std::int32_t value = 0;
    IwStatus status = Get(&value, 1, 4);
    rbValue = value != 0;
    return status;
}
IwStatus ObjectStreamReaderIO::ReadDouble(double& rdValue) {
    return Get(&rdValue, 1, 8);
}
IwStatus ObjectStreamReaderIO::ReadShort(int16_t& rsValue) {
    return Get(&rsValue, 1, 2);
}

// Unlike the stream reader, running short here is a status and not an exception. The read position
// lives in m_chunk and m_offset, which this class hands to CopyBuffered and touches nowhere else.
IwStatus ObjectStreamVerifyIO::Get(void* bytes, long count, std::size_t size) {
    if (count < 0 || static_cast<std::size_t>(count) > std::numeric_limits<std::size_t>::max() / size)
        return IW_ERR_BAD_ARGUMENT;
    std::size_t wanted = static_cast<std::size_t>(count) * size;
    return m_writer.CopyBuffered(m_chunk, m_offset, bytes, wanted) == wanted ? IW_SUCCESS : IW_ERR_GENERAL;
}

IwStatus ObjectStreamVerifyIO::ReadLongs(int32_t* pValues, long lCount) {
    return Get(pValues, lCount, 4);
}
IwStatus ObjectStreamVerifyIO::ReadDoubles(double* pValues, long lCount) {
    return Get(pValues, lCount, 8);
}
IwStatus ObjectStreamVerifyIO::ReadFloats(float* pValues, long lCount) {
    return Get(pValues, lCount, 4);
}
IwStatus ObjectStreamVerifyIO::ReadCharacters(char* pValues, long lCount) {
    return Get(pValues, lCount, 1);
}
IwStatus ObjectStreamVerifyIO::ReadLong(int32_t& rlValue) {
    return Get(&rlValue, 1, 4);
}
IwStatus ObjectStreamVerifyIO::ReadLong(uint32_t& rulValue) {
    return Get(&rulValue, 1, 4);
}
// The output is set even when Get fails, so the status has to be looked at before the value is
// used.
IwStatus ObjectStreamVerifyIO::ReadBoolean(bool& rbValue) {
    std::int32_t value = 0;
    IwStatus status = Get(&value, 1, 4);
    rbValue = value != 0;
    return status;
}
IwStatus ObjectStreamVerifyIO::ReadDouble(double& rdValue) {
    return Get(&rdValue, 1, 8);
}
IwStatus ObjectStreamVerifyIO::ReadShort(int16_t& rsValue) {
    return Get(&rsValue, 1, 2);
}
