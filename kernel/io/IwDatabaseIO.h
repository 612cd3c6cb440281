// The byte channel the kernel writes its database form through. Longs are 32 bits, booleans 4 bytes,
// shorts 2, all little-endian. Every operation answers IW_SUCCESS or a failure; the base class fails
// every read and write, so an adapter overrides the direction it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/IwTypes.h"

class IwDatabaseIO {
public:
    virtual ~IwDatabaseIO() = default;

    virtual IwStatus WriteLongs(const int32_t* pValues, long lCount);
    virtual IwStatus WriteDoubles(const double* pValues, long lCount);
    virtual IwStatus WriteFloats(const float* pValues, long lCount);
    virtual IwStatus WriteCharacters(const char* pValues, long lCount);
    virtual IwStatus WriteLong(int32_t lValue);
    virtual IwStatus WriteBoolean(bool bValue);
    virtual IwStatus WriteDouble(double dValue);
    virtual IwStatus WriteShort(int16_t sValue);

    virtual IwStatus ReadLongs(int32_t* pValues, long lCount);
    virtual IwStatus ReadDoubles(double* pValues, long lCount);
    virtual IwStatus ReadFloats(float* pValues, long lCount);
    virtual IwStatus ReadCharacters(char* pValues, long lCount);
    virtual IwStatus ReadLong(int32_t& rlValue);
    virtual IwStatus ReadLong(uint32_t& rulValue);
    virtual IwStatus ReadBoolean(bool& rbValue);
    virtual IwStatus ReadDouble(double& rdValue);
    virtual IwStatus ReadShort(int16_t& rsValue);
};

// A channel over a byte vector: writes append, reads consume from the front. A read past the end fails
// and consumes nothing.
class IwMemoryDatabaseIO : public IwDatabaseIO {
public:
    IwMemoryDatabaseIO() = default;
    explicit IwMemoryDatabaseIO(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    IwStatus WriteLongs(const int32_t* pValues, long lCount) override;
    IwStatus WriteDoubles(const double* pValues, long lCount) override;
    IwStatus WriteFloats(const float* pValues, long lCount) override;
    IwStatus WriteCharacters(const char* pValues, long lCount) override;
    IwStatus WriteLong(int32_t lValue) override { return WriteLongs(&lValue, 1); }
    IwStatus WriteBoolean(bool bValue) override;
    IwStatus WriteDouble(double dValue) override { return WriteDoubles(&dValue, 1); }
    IwStatus WriteShort(int16_t sValue) override;

    IwStatus ReadLongs(int32_t* pValues, long lCount) override;
    IwStatus ReadDoubles(double* pValues, long lCount) override;
    IwStatus ReadFloats(float* pValues, long lCount) override;
    IwStatus ReadCharacters(char* pValues, long lCount) override;
    IwStatus ReadLong(int32_t& rlValue) override { return ReadLongs(&rlValue, 1); }
    IwStatus ReadLong(uint32_t& rulValue) override;
    IwStatus ReadBoolean(bool& rbValue) override;
    IwStatus ReadDouble(double& rdValue) override { return ReadDoubles(&rdValue, 1); }
    IwStatus ReadShort(int16_t& rsValue) override;

    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
    size_t GetReadPosition() const { return m_readPos; }
    size_t GetRemaining() const { return m_bytes.size() - m_readPos; }

private:
    IwStatus Put(const void* pData, size_t nBytes, size_t nElementSize);
    IwStatus Take(void* pData, size_t nBytes, size_t nElementSize);
    std::vector<uint8_t> m_bytes;
    size_t m_readPos = 0;
};
