#include "platform/ThreadLocal.h"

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

bool IsAllocated(std::uint32_t index) {
    std::lock_guard lock(g_slotsMutex);
    return index < kMaxSlots && AllocatedSlots()[index];
}

thread_local std::vector<void*> t_values;

} // namespace

std::uint32_t TlsAlloc() {
    std::lock_guard lock(g_slotsMutex);
    auto& slots = AllocatedSlots();
    for (std::uint32_t i = 0; i < kMaxSlots; ++i) {
        if (!slots[i]) {
            slots[i] = true;
            return i;
        }
    }
    return TLS_OUT_OF_INDEXES;
}

bool TlsFree(std::uint32_t index) {
    std::lock_guard lock(g_slotsMutex);
    if (index >= kMaxSlots || !AllocatedSlots()[index])
        return false;
    AllocatedSlots()[index] = false;
    return true;
}

void* TlsGetValue(std::uint32_t index) {
    if (!IsAllocated(index) || index >= t_values.size())
        return nullptr;
    return t_values[index];
}

bool TlsSetValue(std::uint32_t index, void* value) {
    if (!IsAllocated(index))
        return false;
    if (index >= t_values.size())
        t_values.resize(index + 1, nullptr);
    t_values[index] = value;
    return true;
}

} // namespace platform
