// A flat hash map from non-null pointers to small values (open addressing, linear probing): one block of
// memory for all entries, so building and dropping the conversion's tables costs no allocation per entry;
// the blocks come from the thread's cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "kernel/IwBlockAllocator.h"

template <class K, class V> class IwPtrMap {
public:
    IwPtrMap() = default;
    explicit IwPtrMap(size_t nExpected) { reserve(nExpected); }

    // Room for n entries without growing.
    void reserve(size_t n) {
        size_t nCapacity = 16;
        while (nCapacity < 2 * n)
            nCapacity *= 2;
        if (nCapacity > m_keys.size())
            Rehash(nCapacity);
    }
    size_t size() const { return m_nSize; }

    // The value of k, made (value-initialised) when absent.
    V& operator[](K k) {
        if (m_keys.empty())
            Rehash(16);
        size_t i = Slot(k);
        if (m_keys[i] != k) {
            if (2 * (m_nSize + 1) > m_keys.size()) {
                Rehash(2 * m_keys.size());
                i = Slot(k);
            }
            m_keys[i] = k, m_values[i] = V(), ++m_nSize;
        }
        return m_values[i];
    }
    // Adds k with v unless k is there; true when added.
    bool try_emplace(K k, const V& v) {
        if (find(k))
            return false;
        (*this)[k] = v;
        return true;
    }
    const V* find(K k) const {
        if (m_keys.empty())
            return nullptr;
        size_t i = Slot(k);
        return m_keys[i] == k ? &m_values[i] : nullptr;
    }
    bool count(K k) const { return find(k) != nullptr; }
    // f(key, value) for every entry, in no particular order.
    template <class F> void ForEach(F f) const {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i])
                f(m_keys[i], m_values[i]);
    }
    const V& at(K k) const {
        const V* p = find(k);
        if (!p)
            throw std::out_of_range("IwPtrMap: no such key");
        return *p;
    }

private:
    size_t Slot(K k) const {
        const size_t nMask = m_keys.size() - 1;
        size_t i = size_t((uint64_t(reinterpret_cast<uintptr_t>(k)) * 0x9E3779B97F4A7C15ull) >> 20) & nMask;
        while (m_keys[i] && m_keys[i] != k)
            i = (i + 1) & nMask;
        return i;
    }
    void Rehash(size_t nCapacity) {
        IwBlockVector<K> keys(nCapacity, K());
        IwBlockVector<V> values(nCapacity);
        keys.swap(m_keys), values.swap(m_values);
        for (size_t j = 0; j < keys.size(); ++j)
            if (keys[j]) {
                size_t i = Slot(keys[j]);
                m_keys[i] = keys[j], m_values[i] = values[j];
            }
    }

    IwBlockVector<K> m_keys; // null: a free slot
    IwBlockVector<V> m_values;
    size_t m_nSize = 0;
};
