// The selection notifier: 100 ms after the last selection change it refreshes the properties panel and
// the scene browser, once per change of the selection counter.
#pragma once

#include <cstdint>

class SelectionNotifier {
public:
    static constexpr std::uint32_t kIntervalMs = 100;

    // Triggers the notifier (made on the first call).
    static void Trigger();
    // Runs the refresh when the counter moved since the last one (the timer's callback).
    static void Fire();
    // Stops and destroys the notifier.
    static void Shutdown();
};

// Installs the selection into the document, the undo and the visibility commands, and sets the
// selection-changed handler that triggers the notifier.
void InstallSelectionServices();
