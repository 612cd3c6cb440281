// The selection's program-wide counters: the selection generation that every selection change moves,
// and the order stamp given to an object when it becomes selected.
#pragma once

#include <cstdint>
#include <functional>

// Increments the selection generation and fires the selection-changed notification; nothing while
// shutting down.
void NotifySelectionChanged();
std::uint64_t GetSelectionGeneration();
// A function called by every NotifySelectionChanged (replacing the last one; empty to remove).
void SetSelectionChangedHandler(std::function<void()> handler);
// Suppresses the notification (shutdown, the compute process).
void SetSelectionNoticesEnabled(bool enabled);

// The selection-order counter, then increments it.
std::uint32_t NextSelectionStamp();
// The stamp the next selection will get (not handed out).
std::uint32_t PeekSelectionStamp();

// The selection counter: the generation under the name the selection code uses.
inline std::uint64_t GetSelectionCounter() {
    return GetSelectionGeneration();
}
