// Thread-local storage slots: an index allocated once, holding one pointer per thread (null at first).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;

// A free slot index, or TLS_OUT_OF_INDEXES when all are taken.
std::uint32_t TlsAlloc();
// Gives the index back; values other threads stored in it are not freed.
bool TlsFree(std::uint32_t index);
// The calling thread's value of the slot; null when never set or the index is not allocated.
void* TlsGetValue(std::uint32_t index);
// False when the index is not allocated.
bool TlsSetValue(std::uint32_t index, void* value);

// Called on each thread that set a slot value as it ends (the main thread's end is the process's exit),
// while the thread's values can still be read, so that the program frees what they point to. One hook
// for the process; null removes it. Gives the hook it replaces.
using ThreadEndHook = void (*)();
ThreadEndHook SetThreadEndHook(ThreadEndHook hook);

} // namespace platform
