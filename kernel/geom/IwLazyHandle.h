// An OpenCASCADE handle built on first use and shared by every thread that reads it. Readers may race to
// build it: one build wins and the others use the winner's. Reset is a write and, like any write into the
// owning object, must not run while other threads read it.
#pragma once

#include <atomic>
#include <utility>

#include <Standard_Handle.hxx>

template <class T> class IwLazyHandle {
public:
    IwLazyHandle() = default;
    IwLazyHandle(const IwLazyHandle&) = delete;
    IwLazyHandle& operator=(const IwLazyHandle&) = delete;
    ~IwLazyHandle() { Reset(); }

    // The cached handle, made by build() (giving a handle convertible to T's) when there is none yet.
    template <class Build> opencascade::handle<T> Get(Build&& build) const {
        if (T* p = m_p.load(std::memory_order_acquire))
            return opencascade::handle<T>(p);
        opencascade::handle<T> h = std::forward<Build>(build)();
        if (h.IsNull())
            return h;
        T* pExpected = nullptr;
        h->IncrementRefCounter(); // the count the cache holds
        if (m_p.compare_exchange_strong(pExpected, h.get(), std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            return h;
        h->DecrementRefCounter(); // another thread stored first; h still holds ours
        return opencascade::handle<T>(pExpected);
    }

    // Takes o's handle, when o has one and this has none yet.
    void ShareFrom(const IwLazyHandle& o) const {
        T* p = o.m_p.load(std::memory_order_acquire);
        if (!p)
            return;
        T* pExpected = nullptr;
        p->IncrementRefCounter();
        if (!m_p.compare_exchange_strong(pExpected, p, std::memory_order_acq_rel, std::memory_order_acquire))
            p->DecrementRefCounter(); // o still holds it
    }

    void Reset() {
        if (T* p = m_p.exchange(nullptr, std::memory_order_acq_rel))
            if (p->DecrementRefCounter() == 0)
                p->Delete();
    }

private:
    mutable std::atomic<T*> m_p{nullptr};
};
