// Orientations and list types of the B-rep topology.
#pragma once

#include "kernel/IwTypes.h"
#include "kernel/geom/IwTArray.h"

// Orientation of a use relative to its geometry (face-use to surface, edge-use to edge curve).
enum IwOrientationType { IW_OT_UNKNOWN = 0, IW_OT_SAME = 1, IW_OT_OPPOSITE = 2 };

inline IwOrientationType IwReverseOrientation(IwOrientationType eOrient) {
    return eOrient == IW_OT_SAME ? IW_OT_OPPOSITE : (eOrient == IW_OT_OPPOSITE ? IW_OT_SAME : IW_OT_UNKNOWN);
}
