// Little-endian byte encoding of the database form, and its bounds-checked decoding. The reader throws
// IwFormatError on any short or malformed data; callers turn that into a status.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

class IwFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IwByteWriter {
public:
    void PutU8(uint8_t v) { m_bytes.push_back(v); }
    void PutU32(uint32_t v) { Put(&v, 4); }
    void PutI32(int32_t v) { Put(&v, 4); }
    void PutF64(double v) { Put(&v, 8); }
    void PutF64s(const double* p, size_t n) { Put(p, 8 * n); }
    void PutBytes(const void* p, size_t n) { Put(p, n); }
    // Overwrites a u32 written earlier at byte offset at.
    void PatchU32(size_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
    size_t GetSize() const { return m_bytes.size(); }
    std::vector<uint8_t>& GetBytes() { return m_bytes; }

private:
    void Put(const void* p, size_t n) {
        if (!n)
            return;
        size_t at = m_bytes.size();
        m_bytes.resize(at + n);
        std::memcpy(m_bytes.data() + at, p, n);
    }
    std::vector<uint8_t> m_bytes;
};

class IwByteReader {
public:
    IwByteReader(const uint8_t* pData, size_t nSize) : m_p(pData), m_n(nSize) {}

    size_t GetRemaining() const { return m_n - m_pos; }
    bool AtEnd() const { return m_pos == m_n; }

    uint8_t GetU8() {
        Need(1);
        return m_p[m_pos++];
    }
    uint32_t GetU32() {
        uint32_t v;
        Get(&v, 4);
        return v;
    }
    int32_t GetI32() {
        int32_t v;
        Get(&v, 4);
        return v;
    }
    double GetF64() {
        double v;
        Get(&v, 8);
        return v;
    }
    // A finite double.
    double GetFinite() {
        double v = GetF64();
        if (!std::isfinite(v))
            throw IwFormatError("value not finite");
        return v;
    }
    // A count of items of nItemSize bytes each that must still fit in what remains.
    uint32_t GetCount(size_t nItemSize) {
        uint32_t n = GetU32();
        if (nItemSize && n > GetRemaining() / nItemSize)
            throw IwFormatError("count beyond the data");
        return n;
    }
    // An index below nLimit, or -1 when bAllowNone.
    int32_t GetIndex(size_t nLimit, bool bAllowNone = false) {
        int32_t i = GetI32();
        if ((i == -1 && bAllowNone) || (i >= 0 && size_t(i) < nLimit))
            return i;
        throw IwFormatError("index out of range");
    }
    void GetF64s(double* p, size_t n) {
        if (n > GetRemaining() / 8)
            throw IwFormatError("short data");
        Get(p, 8 * n);
    }
    void Skip(size_t n) {
        Need(n);
        m_pos += n;
    }
    const uint8_t* Here() const { return m_p + m_pos; }

private:
    void Need(size_t n) const {
        if (n > GetRemaining())
            throw IwFormatError("short data");
    }
    void Get(void* p, size_t n) {
        Need(n);
        if (n != 0) // an empty array's data() may be null
            std::memcpy(p, m_p + m_pos, n);
        m_pos += n;
    }
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
};
