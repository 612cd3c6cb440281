// Per-thread data: each kind owns a thread-local slot (platform::TlsAlloc) and registers a cleanup; a
// thread frees all of its data with one ClearTlsData call when it ends, and a thread that does not (the
// main thread at exit among them) has it called as it ends.
#pragma once

#include <cstdint>

namespace core {

using TlsCleanup = void (*)(void* data);

// Registers the slot's cleanup. With addLast false the entry goes to the front of the list (cleaned
// before everything registered earlier), with true to its end (after everything registered earlier).
// Not locked: all registrations happen while the library loads.
void RegisterTlsPtr(std::uint32_t tlsIndex, TlsCleanup cleanup, bool addLast);
// For every entry in list order: when the calling thread's slot holds a pointer, calls the cleanup with
// it and sets the slot to null.
void ClearTlsData();

// Leak checks of the debug run-time library do not exist here: both do nothing.
void SuppressCRTLeakCheck();
void SuppressCRTLeakCheckIfWorkerThreadsRunning();

} // namespace core
