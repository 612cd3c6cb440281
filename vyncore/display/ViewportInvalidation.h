// Redraw after a change of the document: the main loop and every nested loop call
// InvalidateViewportsIfGeometryChanged after each message.
#pragma once

#include <cstdint>
#include <functional>

// The document's 64-bit change counter, installed by the document when it exists (none: nothing moves).
void SetGeometryRevisionSource(std::function<std::uint64_t()> source);
// What invalidates every viewport of every view, installed by the viewport manager.
void SetViewportInvalidator(std::function<void()> invalidate);

// Invalidates every viewport of every view so that they redraw.
void InvalidateViewports();
// When the document's change counter differs from the value seen last, invalidates the viewports and
// remembers the new value.
void InvalidateViewportsIfGeometryChanged();

// What drops the cached grid lines of every viewport of every view panel and invalidates their windows,
// installed by the viewport manager.
void SetViewportGridInvalidator(std::function<void()> invalidate);
// After a change of the grid settings: the grids are rebuilt at the next paint.
void InvalidateViewportGrids();
// How many times the grids were invalidated (for code that watches it).
std::uint64_t GetViewportGridInvalidations();
