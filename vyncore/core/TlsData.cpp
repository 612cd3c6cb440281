#include "core/TlsData.h"

#include "platform/ThreadLocal.h"

#include <list>

namespace core {

namespace {
struct TlsEntry {
    std::uint32_t index;
    TlsCleanup cleanup;
};
std::list<TlsEntry>& Entries() {
    static std::list<TlsEntry> entries;
    return entries;
}
} // namespace

void RegisterTlsPtr(std::uint32_t tlsIndex, TlsCleanup cleanup, bool addLast) {
    // A thread that ends without its own ClearTlsData (the main thread at exit, threads the program did
    // not start as worker threads) still frees its data.
    platform::SetThreadEndHook(&ClearTlsData);
    if (addLast)
        Entries().push_back({tlsIndex, cleanup});
    else
        Entries().push_front({tlsIndex, cleanup});
}

void ClearTlsData() {
    for (const TlsEntry& entry : Entries()) {
        if (void* data = platform::TlsGetValue(entry.index)) {
            entry.cleanup(data);
            platform::TlsSetValue(entry.index, nullptr);
        }
    }
}

void SuppressCRTLeakCheck() {}
void SuppressCRTLeakCheckIfWorkerThreadsRunning() {}

} // namespace core
