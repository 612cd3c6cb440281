// The process-wide construction plane: the frame points are picked in and typed coordinates are read in,
// with its two flags (apply it to every view, keep the orthographic views standard at its origin). The
// world frame is the plane until one is set; a reset brings back the world frame and both flags.
#pragma once

#include "geometry/BaseParamPlane.h"

struct ConstructionPlaneState {
    ParamPlane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    bool applyToAllViews = true;
    bool orientOrthoViews = true;
};

const ParamPlane& GetConstructionPlane();
// False (nothing changes) when the frame is not a right-handed orthonormal frame with finite values.
bool SetConstructionPlane(const ParamPlane& plane);
void ResetConstructionPlane();
// True when the plane is not the world frame.
bool IsCustomConstructionPlane();
ConstructionPlaneState& GetConstructionPlaneState();

// A frame fit to be the plane: finite, unit, perpendicular axes, z = x cross y (within 1e-9).
bool IsValidConstructionFrame(const ParamPlane& plane);

// Puts the plane into the viewports', documents' and point picker's services.
void InstallConstructionPlaneHooks();
