// A counted pointer to one of the program's own classes (geometry objects, lists, factories), counted
// through the object's own AddRef and Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

template <class T> class CComClassPtr {
public:
    CComClassPtr() = default;
    CComClassPtr(std::nullptr_t) {}
    // Stores the pointer and adds a reference when it is not null.
    CComClassPtr(T* p) : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    CComClassPtr(const CComClassPtr& other) : CComClassPtr(other.m_p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    CComClassPtr(const CComClassPtr<U>& other) : CComClassPtr(static_cast<T*>(other.Get())) {}
    CComClassPtr(CComClassPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComClassPtr& operator=(const CComClassPtr& other) {
        Assign(other.m_p);
        return *this;
    }
    CComClassPtr& operator=(CComClassPtr&& other) noexcept {
        if (this != &other) {
            Release();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    CComClassPtr& operator=(T* p) {
        Assign(p);
        return *this;
    }
    ~CComClassPtr() { Release(); }

    // Nothing for the pointer already held; else releases the old object, stores the new one and adds a
    // reference to it.
    void Assign(T* p) {
        if (p == m_p)
            return;
        if (p)
            p->AddRef();
        T* old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }
    // Releases the object when one is held and empties the pointer; the count the object has left (0 when
    // nothing was held).
    std::uint32_t Release() {
        if (T* p = std::exchange(m_p, nullptr))
            return p->Release();
        return 0;
    }
    // Takes over a reference the caller owns / gives up the held reference without releasing it.
    void Attach(T* p) {
        Release();
        m_p = p;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    friend bool operator==(const CComClassPtr& a, const CComClassPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const CComClassPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};
