// Docking: where a panel goes in the space the panels before it left.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

enum Dock_Type : int {
    Dock_None = 0,
    Dock_Top = 1,
    Dock_Left = 2,
    Dock_Right = 3,
    Dock_Bottom = 4,
    Dock_Fill = 5,
};

// "top", "left", "right", "bottom", "fill" without regard to case; anything else Dock_None.
int ParseDockValue(platform::WStringView text);
// The text of a dock value; empty for Dock_None and unknown values.
platform::WString DockName(int dock);

// Places a panel wanting width x height with the dock in remaining; remaining shrinks by what it took. An
// empty remaining rectangle gives an empty (all zero) rectangle; a fill takes all and leaves nothing.
platform::Rect PlaceDocked(int dock, platform::Rect& remaining, int width, int height);
