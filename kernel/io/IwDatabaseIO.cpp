/*
 * Supplies the refusing defaults of the channel and the channel that works on a byte vector. In
 * the latter, typed writes come down to Put, which appends, and typed reads to Take, which
 * advances m_readPos. Values lie one after another with no padding or type marks, so they must be
 * read back in the order and widths in which they were written.
 */
#include "kernel/io/IwDatabaseIO.h"

#include <bit>
#include <cstring>

// Put and Take copy the bytes of a value as they lie in memory, so on a big-endian host a number's
// bytes would come out reversed.
static_assert(std::endian::native == std::endian::little, "the database form is written in host order");

// The defaults don't call one another: an adapter that overrides WriteLongs still refuses
// WriteLong until it overrides that too.
IwStatus IwDatabaseIO::WriteLongs(const int32_t*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteDoubles(const double*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteFloats(const float*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteCharacters(const char*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteLong(int32_t) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteBoolean(bool) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteDouble(double) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::WriteShort(int16_t) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadLongs(int32_t*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadDoubles(double*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadFloats(float*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadCharacters(char*, long) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadLong(int32_t&) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadLong(uint32_t&) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadBoolean(bool&) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadDouble(double&) {
    return IW_ERR_NOT_SUPPORTED;
}
IwStatus IwDatabaseIO::ReadShort(int16_t&) {
    return IW_ERR_NOT_SUPPORTED;
}

// The element size is ignored and nothing is aligned: a short followed by a long takes 2 + 4 = 6
// bytes.
IwStatus IwMemoryDatabaseIO::Put(const void* pData, size_t nBytes, size_t) {
    if (nBytes && !pData)
        return IW_ERR_BAD_ARGUMENT;
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    m_bytes.insert(m_bytes.end(), p, p + nBytes);
    return IW_SUCCESS;
}

IwStatus IwMemoryDatabaseIO::Take(void* pData, size_t nBytes, size_t) {
    // m_readPos does not pass the end of the bytes, so the subtraction in GetRemaining cannot
    // wrap.
    if (nBytes > GetRemaining())
        return IW_ERR_OUT_OF_RANGE;
    // A null target skips the bytes: the position moves on and nothing is copied.
    if (pData && nBytes)
        std::memcpy(pData, m_bytes.data() + m_readPos, nBytes);
    m_readPos += nBytes;
    return IW_SUCCESS;
}

IwStatus IwMemoryDatabaseIO::WriteLongs(const int32_t* pValues, long lCount) {
    // The sign is tested before the cast, as -1 would become a huge size_t.
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Put(pValues, 4 * size_t(lCount), 4);
}
IwStatus IwMemoryDatabaseIO::WriteDoubles(const double* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Put(pValues, 8 * size_t(lCount), 8);
}
IwStatus IwMemoryDatabaseIO::WriteFloats(const float* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Put(pValues, 4 * size_t(lCount), 4);
}
IwStatus IwMemoryDatabaseIO::WriteCharacters(const char* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Put(pValues, size_t(lCount), 1);
}
IwStatus IwMemoryDatabaseIO::WriteBoolean(bool bValue) {
    int32_t l = bValue ? 1 : 0;
    return Put(&l, 4, 4);
}
IwStatus IwMemoryDatabaseIO::WriteShort(int16_t sValue) {
    return Put(&sValue, 2, 2);
}

IwStatus IwMemoryDatabaseIO::ReadLongs(int32_t* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Take(pValues, 4 * size_t(lCount), 4);
}
IwStatus IwMemoryDatabaseIO::ReadDoubles(double* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Take(pValues, 8 * size_t(lCount), 8);
}
IwStatus IwMemoryDatabaseIO::ReadFloats(float* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Take(pValues, 4 * size_t(lCount), 4);
}
IwStatus IwMemoryDatabaseIO::ReadCharacters(char* pValues, long lCount) {
    return lCount < 0 ? IW_ERR_BAD_ARGUMENT : Take(pValues, size_t(lCount), 1);
}
IwStatus IwMemoryDatabaseIO::ReadLong(uint32_t& rulValue) {
    return Take(&rulValue, 4, 4);
}
IwStatus IwMemoryDatabaseIO::ReadBoolean(bool& rbValue) {
    int32_t l = 0;
    IwStatus eStatus = Take(&l, 4, 4);
    // On a short read l is still 0, so the caller gets false together with the failure. A nonzero
    // value other than 1 reads as true.
    rbValue = l != 0;
    return eStatus;
}
IwStatus IwMemoryDatabaseIO::ReadShort(int16_t& rsValue) {
    return Take(&rsValue, 2, 2);
}
