// A growable array with the kernel's method names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T> class IwTArray {
public:
    IwTArray() = default;
    explicit IwTArray(size_t reserve) { m_items.reserve(reserve); }

    size_t GetSize() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    void SetSize(size_t size) { m_items.resize(size); }
    void ReSize(size_t size) { m_items.resize(size); }
    void Add(const T& item) { m_items.push_back(item); }
    // Room for count more items, so that adding them takes at most one allocation; the capacity at least
    // doubles when it grows, so that collecting into one array over many calls stays linear.
    void AddRoomFor(size_t count) {
        const size_t needed = m_items.size() + count;
        if (needed > m_items.capacity())
            m_items.reserve(std::max(needed, 2 * m_items.capacity()));
    }
    void Push(const T& item) { m_items.push_back(item); }
    T Pop() {
        T item = m_items.back();
        m_items.pop_back();
        return item;
    }
    void InsertAt(size_t index, const T& item) { m_items.insert(m_items.begin() + index, item); }
    void RemoveAt(size_t index, size_t count = 1) {
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }
    void RemoveAll() { m_items.clear(); }
    // Index of the first equal item, or false.
    bool FindElement(const T& item, size_t& index) const {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == item) {
                index = i;
                return true;
            }
        return false;
    }
    bool RemoveElement(const T& item) {
        size_t i;
        if (!FindElement(item, i))
            return false;
        RemoveAt(i);
        return true;
    }
    void ReverseOrder() { m_items.assign(m_items.rbegin(), m_items.rend()); }

    T& operator[](size_t i) { return m_items[i]; }
    const T& operator[](size_t i) const { return m_items[i]; }
    T* GetDataPointer() { return m_items.data(); }
    const T* GetDataPointer() const { return m_items.data(); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    std::vector<T>& GetVector() { return m_items; }
    const std::vector<T>& GetVector() const { return m_items; }

private:
    std::vector<T> m_items;
};
