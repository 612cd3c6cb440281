// A run of doubles that another object holds (a curve's knots or control point values), valid until that
// object changes them. It reads like a vector: it compares equal to a run or a vector with the same values
// and converts to a vector, which copies the values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T> class IwDoubleSpan {
public:
    using value_type = double;
    using iterator = T*;
    using const_iterator = T*;

    IwDoubleSpan() = default;
    IwDoubleSpan(T* pValues, size_t nCount) : m_p(pValues), m_n(nCount) {}
    // A read-only run from a writable one.
    template <class U> IwDoubleSpan(const IwDoubleSpan<U>& o) : m_p(o.data()), m_n(o.size()) {}

    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    T* data() const { return m_p; }
    T* begin() const { return m_p; }
    T* end() const { return m_p + m_n; }
    T& operator[](size_t i) const { return m_p[i]; }
    T& front() const { return m_p[0]; }
    T& back() const { return m_p[m_n - 1]; }

    operator std::vector<double>() const { return std::vector<double>(m_p, m_p + m_n); }

    template <class U> bool operator==(const IwDoubleSpan<U>& o) const {
        return std::equal(begin(), end(), o.begin(), o.end());
    }
    bool operator==(const std::vector<double>& o) const {
        return std::equal(begin(), end(), o.begin(), o.end());
    }

private:
    T* m_p = nullptr;
    size_t m_n = 0;
};

using IwKnotView = IwDoubleSpan<const double>;
