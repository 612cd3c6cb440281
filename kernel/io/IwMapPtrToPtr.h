// A pointer-to-pointer map, as the database writers take it for objects already written.
#pragma once

#include <unordered_map>

class IwMapPtrToPtr {
public:
    explicit IwMapPtrToPtr(size_t nBuckets = 100) : m_map(nBuckets) {}

    void SetAt(const void* pKey, void* pValue) { m_map[pKey] = pValue; }
    bool Lookup(const void* pKey, void*& rpValue) const {
        auto it = m_map.find(pKey);
        if (it == m_map.end())
            return false;
        rpValue = it->second;
        return true;
    }
    size_t GetCount() const { return m_map.size(); }
    void RemoveAll() { m_map.clear(); }

private:
    std::unordered_map<const void*, void*> m_map;
};
