/*
 * Turns a move of the installed revision counter into a redraw request through an installed
 * callback, and counts grid requests, which go to a callback of their own or, without one, to the
 * plain redraw.
 */
#include "display/ViewportInvalidation.h"

namespace {
std::function<std::uint64_t()> g_revisionSource;
std::function<void()> g_invalidator;
std::uint64_t g_lastSeenRevision = 0;
std::function<void()> g_gridInvalidator;
std::uint64_t g_gridInvalidations = 0;
} // namespace

void SetGeometryRevisionSource(std::function<std::uint64_t()> source) {
    g_revisionSource = std::move(source);
    g_lastSeenRevision = g_revisionSource ? g_revisionSource() : 0;
}

void SetViewportInvalidator(std::function<void()> invalidate) {
    g_invalidator = std::move(invalidate);
}

void InvalidateViewports() {
    if (g_invalidator)
        g_invalidator();
}

void InvalidateViewportsIfGeometryChanged() {
    if (!g_revisionSource)
        return;
    const std::uint64_t revision = g_revisionSource();
    if (revision != g_lastSeenRevision) {
        // Stored before the callback runs, so a nested call that reads the same revision stops
        // here: with 7 stored and 8 read, one invalidation follows.
        g_lastSeenRevision = revision;
        InvalidateViewports();
    }
}

void SetViewportGridInvalidator(std::function<void()> invalidate) {
    g_gridInvalidator = std::move(invalidate);
}

void InvalidateViewportGrids() {
    ++g_gridInvalidations;
    if (g_gridInvalidator)
        g_gridInvalidator();
    else
        InvalidateViewports();
}

std::uint64_t GetViewportGridInvalidations() {
    return g_gridInvalidations;
}
