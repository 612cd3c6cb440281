/*
 * Provides numbered slots that hold a separate pointer for each thread. Which slots are allocated
 * is process-wide state under a mutex, while the values sit in a vector private to the thread; a
 * generation number ties the two together. Reads and writes fetch the slot's current generation
 * first, and a stored value counts only if it carries the same one.
 */
#include "platform/ThreadLocal.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace platform {

namespace {

constexpr std::uint32_t kMaxSlots = 1088;

std::mutex g_slotsMutex;
std::vector<bool>& AllocatedSlots() {
    static std::vector<bool> slots(kMaxSlots, false);
    return slots;
}
// Each allocation of a slot gets a new generation, so a reused index starts out null on every thread.
std::vector<std::uint64_t>& SlotGenerations() {
    static std::vector<std::uint64_t> generations(kMaxSlots, 0);
    return generations;
}

// The slot's generation when allocated, else 0.
std::uint64_t AllocatedGeneration(std::uint32_t index) {
    std::lock_guard lock(g_slotsMutex);
    return index < kMaxSlots && AllocatedSlots()[index] ? SlotGenerations()[index] : 0;
}

struct SlotValue {
    std::uint64_t generation = 0;
    void* value = nullptr;
};
// Guarded by g_slotsMutex. It is incremented before use, so real generations start at 1 and 0 can
// mean "not allocated".
std::uint64_t g_lastGeneration = 0;
std::atomic<ThreadEndHook> g_threadEndHook{nullptr};

// A thread's values. Its end calls the hook first: the values are still readable then.
struct ThreadValues {
    std::vector<SlotValue> values;
    ~ThreadValues() {
        if (ThreadEndHook hook = g_threadEndHook.load(std::memory_order_acquire))
            hook();
    }
};
thread_local ThreadValues t_thread;

} // namespace

std::uint32_t TlsAlloc() {
    std::lock_guard lock(g_slotsMutex);
    auto& slots = AllocatedSlots();
    for (std::uint32_t i = 0; i < kMaxSlots; ++i) {
        if (!slots[i]) {
            slots[i] = true;
            SlotGenerations()[i] = ++g_lastGeneration;
            return i;
        }
    }
    return TLS_OUT_OF_INDEXES;
}

bool TlsFree(std::uint32_t index) {
    std::lock_guard lock(g_slotsMutex);
    if (index >= kMaxSlots || !AllocatedSlots()[index])
        return false;
    // The threads' stored pointers are neither cleared nor freed; what they point to remains the
    // caller's concern.
    AllocatedSlots()[index] = false;
    return true;
}

void* TlsGetValue(std::uint32_t index) {
    const std::uint64_t generation = AllocatedGeneration(index);
    const std::vector<SlotValue>& values = t_thread.values;
    // If a slot is freed at generation 7 and allocated again as 8, a thread still holding a value
    // from 7 reads null.
    if (!generation || index >= values.size() || values[index].generation != generation)
        return nullptr;
    return values[index].value;
}

bool TlsSetValue(std::uint32_t index, void* value) {
    const std::uint64_t generation = AllocatedGeneration(index);
    if (!generation)
        return false;
    std::vector<SlotValue>& values = t_thread.values;
    // Grows only as far as needed. Entries added in between have generation 0, which matches no
    // allocated slot.
    if (index >= values.size())
        values.resize(index + 1);
    values[index] = SlotValue{generation, value};
    return true;
}

ThreadEndHook SetThreadEndHook(ThreadEndHook hook) {
    // Hands back the previous hook, so the caller can restore it or call it from its own.
    return g_threadEndHook.exchange(hook, std::memory_order_acq_rel);
}

} // namespace platform
