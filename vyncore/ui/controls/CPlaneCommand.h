// The interactive construction-plane command: the page CPlane.htm pushed on the command panel and an
// orientation picker. The user picks the plane's origin (its axes aligned to what lies under it), may
// turn or lock its axes, and presses Done; the page's options decide whether the plane applies to every
// view and turns the ortho views. Construction lines drawn meanwhile are removed at the end.
#pragma once

#include <functional>

#include "platform/Text.h"

// Runs the command in a nested loop; started while it runs, it resets the plane instead.
void RunCPlaneCommand();
bool IsCPlaneCommandRunning();

// What the command asks of the command panel. Empty entries: no panel (the options read as true).
struct CPlaneCommandHooks {
    // Pushes the page on the command panel and waits until it is shown; false when there is no panel.
    std::function<bool(platform::WStringView url)> pushPage;
    std::function<void()> popPage;
    // The boolean "value" of an element of the page; false when it cannot be read.
    std::function<bool(platform::WStringView id, bool* value)> readOption;
};
CPlaneCommandHooks& GetCPlaneCommandHooks();

// Installs the command as the view object's interactive plane, the orientation picker as the UI object's,
// and the command panel's entries.
void InstallCPlaneCommand();
