// The process-wide construction plane: the frame points are picked in and typed coordinates are read in,
// with its two flags (apply it to every view; with that, turn the ortho views to it rather than keeping
// them standard). The world frame is the plane, and both flags are off, until one is set; a reset brings
// back the world frame with both flags on. The interactive command that sets it is in CPlaneCommand.
#pragma once

#include "geometry/BaseParamPlane.h"

struct ConstructionPlaneState {
    ParamPlane plane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    bool applyToAllViews = false;
    bool orientOrthoViews = false;
    bool commandRunning = false;
};

const ParamPlane& GetConstructionPlane();
// The apply-to-all-views flag and the orient-ortho-views flag.
bool IsConstructionPlaneSet();
bool GetConstructionPlaneScope();
// The plane is exactly the world frame.
bool IsConstructionPlaneWorld();
// The plane applies to all views and is not the world frame.
bool IsCustomConstructionPlane();
// Copies the plane and both flags and applies them to every viewport of every view panel. False (nothing
// changes) when the frame is not a right-handed orthonormal frame with finite values.
bool SetConstructionPlane(const ParamPlane& plane, bool applyToAllViews, bool orientOrthoViews);
inline bool SetConstructionPlane(const ParamPlane& plane) {
    return SetConstructionPlane(plane, true, true);
}
// Nothing when the plane is the world frame (the flags are kept); else the world frame with both flags on.
void ResetConstructionPlane();
ConstructionPlaneState& GetConstructionPlaneState();

// A frame fit to be the plane: finite, unit, perpendicular axes, z = x cross y (within 1e-9).
bool IsValidConstructionFrame(const ParamPlane& plane);

// Puts the plane into the viewports', documents' and point picker's services.
void InstallConstructionPlaneHooks();
