// Adapters that let the kernel write its database form into an object stream and read it back. The kernel
// form is little-endian like the stream, so values go through as they lie in memory.
#pragma once

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "kernel/io/IwDatabaseIO.h"

// Writes through ObjectStreamWriter::Write; the read operations stay the base class's.
class ObjectStreamWriterIO : public IwDatabaseIO {
public:
    explicit ObjectStreamWriterIO(ObjectStreamWriter& stream) : m_stream(stream) {}

    IwStatus WriteLongs(const int32_t* pValues, long lCount) override;
    IwStatus WriteDoubles(const double* pValues, long lCount) override;
    IwStatus WriteFloats(const float* pValues, long lCount) override;
    IwStatus WriteCharacters(const char* pValues, long lCount) override;
    IwStatus WriteLong(int32_t lValue) override;
    IwStatus WriteBoolean(bool bValue) override;
    IwStatus WriteDouble(double dValue) override;
    IwStatus WriteShort(int16_t sValue) override;

private:
    IwStatus Put(const void* bytes, long count, std::size_t size);

    ObjectStreamWriter& m_stream;
};

// Reads through ObjectStreamReader::Read, so data that ends early throws serialize_error.
class ObjectStreamReaderIO : public IwDatabaseIO {
public:
    explicit ObjectStreamReaderIO(ObjectStreamReader& stream) : m_stream(stream) {}

    IwStatus ReadLongs(int32_t* pValues, long lCount) override;
    IwStatus ReadDoubles(double* pValues, long lCount) override;
    IwStatus ReadFloats(float* pValues, long lCount) override;
    IwStatus ReadCharacters(char* pValues, long lCount) override;
    IwStatus ReadLong(int32_t& rlValue) override;
    IwStatus ReadLong(uint32_t& rulValue) override;
    IwStatus ReadBoolean(bool& rbValue) override;
    IwStatus ReadDouble(double& rdValue) override;
    IwStatus ReadShort(int16_t& rsValue) override;

private:
    IwStatus Get(void* bytes, long count, std::size_t size);

    ObjectStreamReader& m_stream;
};

// Reads the bytes a writer still holds in its input chunks, from a chunk and offset on: the B-rep
// verification pass, without copying the block. Asking for bytes beyond what is buffered answers 1001.
class ObjectStreamVerifyIO : public IwDatabaseIO {
public:
    ObjectStreamVerifyIO(const ObjectStreamWriter& writer, std::size_t chunk, std::size_t offset)
        : m_writer(writer), m_chunk(chunk), m_offset(offset) {}

    IwStatus ReadLongs(int32_t* pValues, long lCount) override;
    IwStatus ReadDoubles(double* pValues, long lCount) override;
    IwStatus ReadFloats(float* pValues, long lCount) override;
    IwStatus ReadCharacters(char* pValues, long lCount) override;
    IwStatus ReadLong(int32_t& rlValue) override;
    IwStatus ReadLong(uint32_t& rulValue) override;
    IwStatus ReadBoolean(bool& rbValue) override;
    IwStatus ReadDouble(double& rdValue) override;
    IwStatus ReadShort(int16_t& rsValue) override;

private:
    IwStatus Get(void* bytes, long count, std::size_t size);

    const ObjectStreamWriter& m_writer;
    std::size_t m_chunk;
    std::size_t m_offset;
};
