// Reference-counted objects reached through interfaces chosen by interface id.
//
// An interface is an abstract struct that derives from IUnknown (directly or through another interface),
// names its id `kIid` and its parent interface `InterfaceBase`:
//     struct IVynThing : IDispatch {
//         static constexpr IID kIid = MakeGuid("{...}");
//         using InterfaceBase = IDispatch;
//         virtual HRESULT get_size(double* value) = 0;
//     };
// A class implements interfaces through ComImpl, which answers QueryInterface for every listed interface
// and its parents, and counts references with interlocked operations:
//     class Thing : public ComImpl<IVynThing, IExternalConnection> { ... };
//     ComPtr<Thing> thing = MakeCom<Thing>(args...);
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "com/Guid.h"
#include "com/HResult.h"

using ULONG = std::uint32_t;

struct IUnknown {
    static constexpr IID kIid = MakeGuid("{00000000-0000-0000-c000-000000000046}");
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

template <class I> constexpr const IID& IidOf() {
    return I::kIid;
}

// A counted pointer. Copying adds a reference; destruction releases it.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p) {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& other) : ComPtr(static_cast<T*>(other.Get())) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // Releases the held pointer and gives its slot for an out argument.
    T** operator&() {
        Reset();
        return &m_p;
    }
    // Hands a new reference to an out argument.
    HRESULT CopyTo(T** out) const {
        if (!out)
            return E_POINTER;
        *out = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }
    template <class I> ComPtr<I> As() const {
        ComPtr<I> result;
        if (m_p)
            m_p->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&result));
        return result;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// QueryInterface on any interface pointer, giving a counted pointer (null when not supported).
template <class I, class T> ComPtr<I> QueryAs(T* object) {
    ComPtr<I> result;
    if (object)
        object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&result));
    return result;
}

// The canonical IUnknown of an object (the identity COM compares).
template <class T> ComPtr<IUnknown> IdentityOf(T* object) {
    return QueryAs<IUnknown>(object);
}

namespace com_detail {

template <class I, class = void> struct HasBase : std::false_type {};
template <class I> struct HasBase<I, std::void_t<typename I::InterfaceBase>> : std::true_type {};

template <class I, class Self> void* FindInChain(Self* self, REFIID iid) {
    if (iid == I::kIid)
        return static_cast<I*>(self);
    if constexpr (HasBase<I>::value)
        return FindInChain<typename I::InterfaceBase>(static_cast<I*>(self), iid);
    else
        return nullptr;
}

} // namespace com_detail

// Implements IUnknown for a class that derives from the listed interfaces.
template <class First, class... Rest> class ComImpl : public First, public Rest... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        void* found = nullptr;
        if (iid == IUnknown::kIid)
            found = static_cast<IUnknown*>(static_cast<First*>(this));
        else
            found = FindInterface(iid);
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        *object = found;
        return S_OK;
    }
    ULONG AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG RefCount() const { return m_refs.load(); }

protected:
    ComImpl() = default;
    ComImpl(const ComImpl&) : ComImpl() {}
    ComImpl& operator=(const ComImpl&) { return *this; }
    ~ComImpl() override = default;

    // Classes may answer further ids (or extra interfaces of their own) by overriding this.
    virtual void* FindInterface(REFIID iid) {
        void* found = com_detail::FindInChain<First>(this, iid);
        if (!found)
            ((found = found ? found : com_detail::FindInChain<Rest>(this, iid)), ...);
        return found;
    }

private:
    std::atomic<ULONG> m_refs{0};
};

// Creates a ComImpl class with one reference held by the returned pointer; null when memory runs out.
template <class T, class... Args> ComPtr<T> MakeCom(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    return ComPtr<T>(object);
}
