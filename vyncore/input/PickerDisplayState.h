// What the viewport drawing reads of the waiting point picker: the current point with its snaps and label,
// the active straight-snap lines with their label, the projection of a snapped point, the construction
// line being drawn or moved and the relocated base point. Read-only; GetPickerDisplayState gives the
// waiting picker or null.
#pragma once

#include <vector>

#include "geometry/BaseLine3D.h"
#include "geometry/ObjectSnapInfo.h"
#include "input/StraightSnaps.h"

class PickerDisplayState {
public:
    virtual bool HasDisplayPoint() const = 0;
    virtual Point3d DisplayPoint() const = 0;
    virtual const std::vector<ObjectSnapInfo>& DisplaySnaps() const = 0;
    // The composite object-snap label, or the text of a chosen script snap point or snap-function point.
    virtual platform::WString DisplaySnapLabel() const = 0;
    virtual const StraightSnapList& DisplayStraightSnaps() const = 0;
    virtual platform::WString DisplayStraightSnapLabel() const = 0;
    // The point before and after a projection moved it.
    virtual bool DisplayProjection(Point3d* from, Point3d* to) const = 0;
    virtual bool DisplayConstructionLine(Line3d* line) const = 0;
    virtual bool DisplayRelocatedBasePoint(Point3d* point) const = 0;
    // While set, a single Axis, On or On srf snap is drawn without a label.
    virtual bool SuppressSingleSurfaceSnapLabel() const = 0;

protected:
    virtual ~PickerDisplayState() = default;
};

// The display state of the picker that is picking now, or null.
const PickerDisplayState* GetPickerDisplayState();
