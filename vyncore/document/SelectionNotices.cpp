/*
 * Counts selection changes and hands out order stamps from atomics, and calls one replaceable
 * handler while notices are enabled. NotifySelectionChanged raises the generation before the
 * handler runs, so the handler already reads the new value.
 */
#include "document/SelectionNotices.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> g_selectionGeneration{0};
std::atomic<std::uint32_t> g_selectionStamp{1};
std::atomic<bool> g_noticesEnabled{true};
std::function<void()>& Handler() {
    static std::function<void()> handler;
    return handler;
}

} // namespace

void NotifySelectionChanged() {
    if (!g_noticesEnabled.load())
        return;
    g_selectionGeneration.fetch_add(1);
    if (Handler())
        Handler()();
}

std::uint64_t GetSelectionGeneration() {
    return g_selectionGeneration.load();
}

void SetSelectionChangedHandler(std::function<void()> handler) {
    Handler() = std::move(handler);
}

void SetSelectionNoticesEnabled(bool enabled) {
    g_noticesEnabled.store(enabled);
}

// fetch_add answers the value before the increment, so the first stamp is 1.
std::uint32_t NextSelectionStamp() {
    return g_selectionStamp.fetch_add(1);
}

std::uint32_t PeekSelectionStamp() {
    return g_selectionStamp.load();
}
