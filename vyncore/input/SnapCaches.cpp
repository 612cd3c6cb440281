/*
 * Empties the snap caches, either wholly or just the entries that depend on the base point.
 */
#include "input/SnapCaches.h"

#include "document/GeometryDatabase.h"

void SnapCaches::Clear() {
    intersections.clear();
    selfIntersections.clear();
    cplaneIntersections.clear();
    ClearBaseRelative();
    straightSnapLines.clear();
    straightSnapLinesStep = -1;
    axisLines[0] = axisLines[1] = nullptr;
    activeAxis = -1;
}

void SnapCaches::ClearBaseRelative() {
    tangents.clear();
    perpendiculars.clear();
    tanTanPairs.clear();
    perpPerpPairs.clear();
    distanceCircle = nullptr;
    distanceCircleRadius = 0;
    // Lines from the base point move with it.
    straightSnapLines.clear();
}

void SnapCaches::Validate() {
    // A difference in either number empties everything; both are then stored, so calls without
    // further changes keep the entries.
    const std::uint64_t r = GetDatabaseRevision(), c = GetPointPickerSnapCacheClears();
    if (r != revision || c != clears) {
        Clear();
        revision = r;
        clears = c;
    }
}
