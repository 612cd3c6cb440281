// Mitred corners of a one-profile sweep along a rail with sharp joints between straight segments: the
// surface of each straight segment is an extrusion of the profile, so its end sections are carried along
// the segment onto the miter plane (the plane halfway between the two segments' directions). Both
// neighbours then end in the same curve there and are sewn into one elbow.
#pragma once

#include <memory>
#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

class CurveSegment;
class IwBSplineSurface;

struct CornerMiter {
    bool valid = false;
    int side = 0; // 0 the segment's start, 1 its end
    Point3d ownTangent, neighbourTangent, joint;
    ParamPlane miterPlane; // through the joint, its Z axis normalise(ownTangent + neighbourTangent)

    // Invalid when the tangents are parallel within 1° (a smooth joint has no corner).
    void Compute(const Point3d& own, const Point3d& neighbour, const Point3d& jointPoint);
    // −ownTangent at a start, +ownTangent at an end.
    Point3d OutwardDirection() const { return side == 0 ? -ownTangent : ownTangent; }
};

// One rail segment's sweep: its surface, its corners and the pieces it is split into along the profile.
struct SegmentSweep {
    std::unique_ptr<IwBSplineSurface> surface;
    const CurveSegment* railSegment = nullptr;
    CornerMiter corners[2];
    std::vector<std::unique_ptr<IwBSplineSurface>> pieces;

    SegmentSweep();
    ~SegmentSweep();
    SegmentSweep(SegmentSweep&&) noexcept;
    SegmentSweep& operator=(SegmentSweep&&) noexcept;
};

// The corners of a new segment sweep against the rail's previous and next segments (wrapping on a closed
// rail).
void ComputeSegmentCorners(SegmentSweep& sweep);
// Every corner between two straight segments whose surfaces are extrusions along them: each surface is
// replaced by the extrusion between its end sections, an end at such a corner carried along the segment
// onto the miter plane. A corner that cannot be mitred is left as it is on both sides.
void MiterStraightCorners(std::vector<SegmentSweep>& sweeps, bool closedRail);
// Each surface split at the profile split parameters into its pieces (itself when there are none).
void SplitSegmentSweeps(std::vector<SegmentSweep>& sweeps, const std::vector<double>& profileSplits);
