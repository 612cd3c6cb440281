// Intrusive, thread-safe reference counting for the thread classes, and a pointer that holds one reference.
#pragma once

#include "platform/Sync.h"

#include <cstdint>
#include <utility>

namespace core {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    std::int32_t AddRef() { return platform::InterlockedIncrement(&m_refCount); }
    // Deletes the object when the count reaches 0; returns the new count.
    std::int32_t Release() {
        std::int32_t count = platform::InterlockedDecrement(&m_refCount);
        if (count == 0)
            delete this;
        return count;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::int32_t m_refCount = 0; // starts at 0
};

template <class T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.m_p) {}
    RefPtr(RefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~RefPtr() {
        if (m_p)
            m_p->Release();
    }
    RefPtr& operator=(RefPtr other) {
        std::swap(m_p, other.m_p);
        return *this;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace core
