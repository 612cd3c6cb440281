// What the paint shows of the point picker: the markers near the cursor, the picked and active points and
// the picker's labels. The point picker installs a provider that fills this record; without one no picker
// is active.
#pragma once

#include <functional>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "platform/Text.h"

// A label drawn at a point: its text, the box's and the text's alpha, and where the text went.
struct PointLabelRecord {
    platform::WString text;
    Point3d anchor;
    std::uint8_t boxAlpha = 207;
    std::uint8_t textAlpha = 136;
    std::int32_t textRect[4] = {0, 0, 0, 0};
};

struct PaintPickerState {
    bool active = false;
    bool suppressesObjectSnaps = false;
    bool placingConstructionLine = false;
    bool pickingAlongConstructionLine = false;
    bool hasCurrentPoint = false;
    Point3d currentPoint;
    // The picked-point history, oldest first.
    std::vector<Point3d> pickedPoints;
    // The picker's labels, in the order they are drawn (straight snap, snap point, repeated snap).
    std::vector<PointLabelRecord> labels;
    // Candidates of the picker's own (tangent, perpendicular, intersection points) for the markers.
    std::vector<Point3d> snapCandidates;
};

using PaintPickerProvider = std::function<bool(PaintPickerState& state)>;
void SetPaintPickerProvider(PaintPickerProvider provider);
// False (state left inactive) when no picker is picking.
bool GetPaintPickerState(PaintPickerState& state);
