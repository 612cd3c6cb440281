// Shapes numbered from 1 in the order they were added, each once (the same TShape and location): what
// TopTools_IndexedMapOfShape gives, kept in two flat arrays.
#pragma once

#include <TopoDS_Shape.hxx>
#include <cstdint>

#include "kernel/IwBlockAllocator.h"

class IwShapeIndex {
public:
    void reserve(size_t n) {
        m_items.reserve(n);
        size_t nCapacity = 16;
        while (nCapacity < 2 * n)
            nCapacity *= 2;
        if (nCapacity > m_slots.size())
            Rehash(nCapacity);
    }
    int Extent() const { return int(m_items.size()); }
    const TopoDS_Shape& operator()(int i) const { return m_items[size_t(i - 1)]; }

    // The number of S, added at the end when it is new.
    int Add(const TopoDS_Shape& S) {
        if (m_slots.empty() || 2 * (m_items.size() + 1) > m_slots.size())
            Rehash(m_slots.empty() ? 64 : 2 * m_slots.size());
        size_t i = Slot(S);
        if (!m_slots[i]) {
            m_items.push_back(S);
            m_slots[i] = int32_t(m_items.size());
        }
        return m_slots[i];
    }
    // The number of S, 0 when it was not added.
    int FindIndex(const TopoDS_Shape& S) const { return m_slots.empty() ? 0 : m_slots[Slot(S)]; }

private:
    size_t Slot(const TopoDS_Shape& S) const {
        const size_t nMask = m_slots.size() - 1;
        size_t i =
            size_t((uint64_t(reinterpret_cast<uintptr_t>(S.TShape().get())) * 0x9E3779B97F4A7C15ull) >> 20) &
            nMask;
        while (m_slots[i] && !m_items[size_t(m_slots[i] - 1)].IsSame(S))
            i = (i + 1) & nMask;
        return i;
    }
    void Rehash(size_t nCapacity) {
        m_slots.assign(nCapacity, 0);
        for (size_t k = 0; k < m_items.size(); ++k)
            m_slots[Slot(m_items[k])] = int32_t(k + 1);
    }

    IwBlockVector<TopoDS_Shape> m_items;
    IwBlockVector<int32_t> m_slots; // 0: free, else a number
};
