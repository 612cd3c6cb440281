/*
 * Keeps two process-wide counters of viewport requests, each raised by one per call and read back
 * through a getter; being atomic, they need no lock.
 */
#include "display/ViewportNotices.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_deferredInvalidates{0};
std::atomic<std::uint64_t> g_hitTestInvalidations{0};

} // namespace

void DeferInvalidateViewports() {
    g_deferredInvalidates.fetch_add(1);
}

void InvalidateHitTestMap() {
    g_hitTestInvalidations.fetch_add(1);
}

std::uint64_t GetDeferredInvalidateCount() {
    return g_deferredInvalidates.load();
}

std::uint64_t GetHitTestMapInvalidations() {
    return g_hitTestInvalidations.load();
}
