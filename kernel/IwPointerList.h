// A short list of pointers kept in place while it holds two or fewer, as nearly every object's attribute
// list and attribute's user list does; a longer one moves to a small block. It saves the heap block a
// vector takes for its first item, on every kernel object that carries an attribute and on every attribute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "kernel/IwSmallBlocks.h"

template <class T> class IwPointerList {
    static_assert(std::is_pointer_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    IwPointerList() noexcept = default;
    IwPointerList(const IwPointerList& other) { Append(other.begin(), other.end()); }
    IwPointerList& operator=(const IwPointerList& other) {
        if (this != &other) {
            clear();
            Append(other.begin(), other.end());
        }
        return *this;
    }
    ~IwPointerList() { Release(); }

    size_t size() const noexcept { return m_nSize; }
    bool empty() const noexcept { return m_nSize == 0; }
    T* data() noexcept { return IsInPlace() ? m_aInPlace : m_ppItems; }
    const T* data() const noexcept { return IsInPlace() ? m_aInPlace : m_ppItems; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + m_nSize; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + m_nSize; }
    T& operator[](size_t i) noexcept { return data()[i]; }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    T& front() noexcept { return data()[0]; }
    T& back() noexcept { return data()[m_nSize - 1]; }
    const T& back() const noexcept { return data()[m_nSize - 1]; }

    void push_back(T item) {
        if (m_nSize == m_nCapacity)
            Grow();
        data()[m_nSize++] = item;
    }
    void pop_back() noexcept { --m_nSize; }
    // Removes the item at it, keeping the order of the others; returns the position after it.
    T* erase(T* it) noexcept {
        T* last = end();
        std::memmove(static_cast<void*>(it), it + 1, size_t(last - it - 1) * sizeof(T));
        --m_nSize;
        return it;
    }
    void clear() noexcept { m_nSize = 0; }

private:
    static constexpr uint32_t kInPlace = 2;

    bool IsInPlace() const noexcept { return m_nCapacity == kInPlace; }
    void Append(const T* from, const T* to) {
        for (; from != to; ++from)
            push_back(*from);
    }
    void Grow() {
        const uint32_t nCapacity = 2 * m_nCapacity;
        T* ppItems = static_cast<T*>(IwAllocateSmallBlock(nCapacity * sizeof(T)));
        std::memcpy(static_cast<void*>(ppItems), data(), m_nSize * sizeof(T));
        Release();
        m_ppItems = ppItems;
        m_nCapacity = nCapacity;
    }
    void Release() noexcept {
        if (!IsInPlace())
            IwFreeSmallBlock(m_ppItems, m_nCapacity * sizeof(T));
    }

    union {
        T m_aInPlace[kInPlace] = {};
        T* m_ppItems;
    };
    uint32_t m_nSize = 0;
    uint32_t m_nCapacity = kInPlace;
};
