// A per-thread object in a thread-local slot allocated when the library loads; the thread's per-thread data
// cleanup (core::ClearTlsData, when the thread ends) deletes it.
#pragma once

#include <cstdint>

#include "core/TlsData.h"
#include "platform/ThreadLocal.h"

template <class T> class PerThreadSlot {
public:
    PerThreadSlot() : m_index(platform::TlsAlloc()) { core::RegisterTlsPtr(m_index, &Cleanup, false); }
    PerThreadSlot(const PerThreadSlot&) = delete;
    PerThreadSlot& operator=(const PerThreadSlot&) = delete;

    // The calling thread's object, made on first use.
    T* Get() {
        T* object = Peek();
        if (!object) {
            object = new T();
            platform::TlsSetValue(m_index, object);
        }
        return object;
    }
    T* Peek() const { return static_cast<T*>(platform::TlsGetValue(m_index)); }
    void Release() {
        delete Peek();
        platform::TlsSetValue(m_index, nullptr);
    }

private:
    static void Cleanup(void* object) { delete static_cast<T*>(object); }
    std::uint32_t m_index;
};
