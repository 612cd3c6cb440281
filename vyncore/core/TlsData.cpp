#include "core/TlsData.h"

#include "platform/ThreadLocal.h"

#include <list>
#include <mutex>

namespace core {

namespace {
struct TlsEntry {
    std::uint32_t index;
    TlsCleanup cleanup;
};
// The list and its lock are never destroyed: a thread may end (and clear its data) while the program's
// statics are being torn down at exit, and threads register while others end.
std::list<TlsEntry>& Entries() {
    static auto* entries = new std::list<TlsEntry>;
    return *entries;
}
std::mutex& EntriesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Once the program's statics are being destroyed, a thread that ends no longer runs the cleanups: they
// may reach objects already gone. The main thread's own data is freed before that (its thread-local
// objects end before the statics).
struct ThreadEndHookGuard {
    ThreadEndHookGuard() { platform::SetThreadEndHook(&ClearTlsData); }
    ~ThreadEndHookGuard() { platform::SetThreadEndHook(nullptr); }
};
} // namespace

void RegisterTlsPtr(std::uint32_t tlsIndex, TlsCleanup cleanup, bool addLast) {
    // A thread that ends without its own ClearTlsData (the main thread at exit, threads the program did
    // not start as worker threads) still frees its data.
    static ThreadEndHookGuard hookGuard;
    std::lock_guard<std::mutex> lock(EntriesLock());
    if (addLast)
        Entries().push_back({tlsIndex, cleanup});
    else
        Entries().push_front({tlsIndex, cleanup});
}

void ClearTlsData() {
    std::list<TlsEntry> entries;
    {
        std::lock_guard<std::mutex> lock(EntriesLock());
        entries = Entries();
    }
    for (const TlsEntry& entry : entries) {
        if (void* data = platform::TlsGetValue(entry.index)) {
            entry.cleanup(data);
            platform::TlsSetValue(entry.index, nullptr);
        }
    }
}

void SuppressCRTLeakCheck() {}
void SuppressCRTLeakCheckIfWorkerThreadsRunning() {}

} // namespace core
