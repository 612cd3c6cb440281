// Relations of straight segments that the curve utilities and the cutting factories ask about.
#pragma once

#include "geometry/BaseLine3D.h"
#include "geometry/BoundingBox3d.h"

// The second segment starts where the first ends and goes on straight ahead along its line.
bool IsCollinearContinuation(const Line3d& first, const Line3d& second);
// An axis of the active construction plane (else of the world) perpendicular to the line, to sweep it
// along into a cutting plane. With two candidates the box decides: the one whose plane through the line
// splits it. False when no axis, or every axis, qualifies (a degenerate line); direction then unchanged.
bool ChooseCPlaneAxisForLine(const Line3d& line, Point3d* direction, const BoundingBox3d* box);
// The same against a given frame instead of the active construction plane.
bool ChooseFrameAxisForLine(const ParamPlane& frame, const Line3d& line, Point3d* direction,
                            const BoundingBox3d* box);
