// Notices from the document and the objects to the viewports.
#pragma once

#include <cstdint>

// Asks the viewports to repaint later instead of at once.
void DeferInvalidateViewports();
// Tells every viewport that its hit-test map is out of date.
void InvalidateHitTestMap();

// How many times each notice was given (for code that watches them).
std::uint64_t GetDeferredInvalidateCount();
std::uint64_t GetHitTestMapInvalidations();
