// What the paint shows of the point picker: the markers near the cursor, the picked and active points and
// the picker's labels. The point picker installs a provider that fills this record; without one no picker
// is active.
#pragma once

#include <functional>
#include <vector>

#include "geometry/BaseLine3D.h"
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
    // The base point and the first straight-snap direction from it (both or neither).
    bool hasBasePoint = false;
    Point3d basePoint;
    bool hasStraightSnap = false;
    Point3d straightSnapDirection;
    // A line restriction (restriction mode 3) and the construction lines the picker snaps to.
    bool hasLineRestriction = false;
    Line3d restrictionSegment;
    std::vector<Line3d> snappedConstructionLines;
    // The snap reference line, drawn while shown.
    bool showsReferenceLine = false;
    Line3d referenceSegment;
    // The construction line being placed (with placingConstructionLine): its start is shown as picked,
    // the active point follows its moving end.
    Line3d temporaryConstructionLine;
    // Picking along a construction line: the active one, and whether both its ends are shown.
    bool hasActiveConstructionLine = false;
    Line3d activeConstructionLine;
    bool showsBothEnds = false;
    // Exactly one object snap, of the kinds that snap two ways (Perp/Perp, Tan/Tan): only the current
    // point is shown of the picked points.
    bool singleTwoWaySnap = false;
};

using PaintPickerProvider = std::function<bool(PaintPickerState& state)>;
void SetPaintPickerProvider(PaintPickerProvider provider);
// False (state left inactive) when no picker is picking.
bool GetPaintPickerState(PaintPickerState& state);
