// Mitred corners of a one-profile sweep along a rail with sharp joints: each rail segment's surface is
// extended past the corner, cut where it meets the miter plane (the plane halfway between the two segments'
// directions), and the overshoot beyond the cut is removed when the faces are made.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

class CurveSegment;
class IwBrep;
class IwBSplineSurface;
class IwCurve;

struct CornerMiter {
    bool valid = false;
    int side = 0; // 0 the segment's start, 1 its end
    Point3d ownTangent, neighbourTangent, joint;
    // Through joint + min·d and joint + max·d along ownTangent, d the direction in the corner's plane
    // across ownTangent towards the inside of the bend.
    Line3d offsetLines[2];
    ParamPlane miterPlane; // its Z axis normalise(ownTangent + neighbourTangent)
    // The largest distance from a boundary control point to the miter plane along the outward direction.
    double reach = 0;

    // points: the surface's control net, u (the rail direction) fastest, rowLength points per row and
    // rowCount rows.
    void Compute(const Point3d& own, const Point3d& neighbour, const Point3d& jointPoint,
                 const std::vector<Point3d>& points, int rowLength, int rowCount);
    // −ownTangent at a start, +ownTangent at an end.
    Point3d OutwardDirection() const { return side == 0 ? -ownTangent : ownTangent; }
    // How far this segment's surface must reach past the corner to meet the neighbour's: max(3 g, 0.1 L)
    // with g the farthest meeting point of the offset lines beyond the joint (at least the reach); 0 when
    // either corner is invalid or the lines do not meet.
    double ExtensionLength(const CornerMiter& neighbour, double segmentLength) const;
};

// One rail segment's sweep: its surface (extended at the corners that are joined), the pieces it is split
// into along the profile, and per piece and end the corner curves (3-D and in the piece's parameters).
struct SegmentSweep {
    std::unique_ptr<IwBSplineSurface> original;
    std::unique_ptr<IwBSplineSurface> surface;
    const CurveSegment* railSegment = nullptr;
    CornerMiter corners[2];
    double extension[2] = {0, 0};
    std::vector<std::unique_ptr<IwBSplineSurface>> pieces;
    std::vector<std::array<std::vector<std::unique_ptr<IwCurve>>, 2>> corner3d, cornerUV;

    SegmentSweep();
    ~SegmentSweep();
    SegmentSweep(SegmentSweep&&) noexcept;
    SegmentSweep& operator=(SegmentSweep&&) noexcept;
};

// Step A: the corners of a new segment sweep against the rail's previous and next segments.
void ComputeSegmentCorners(SegmentSweep& sweep);
// Step B: the extension length of every corner that pairs with a valid neighbour corner (closed rails wrap).
void ComputeCornerExtensions(std::vector<SegmentSweep>& sweeps, bool closedRail);
// Rebuilds each sweep's surface from its original with its extensions (an extension the kernel refuses is
// dropped) and splits it at the profile split parameters into its pieces.
void BuildExtendedPieces(std::vector<SegmentSweep>& sweeps, const std::vector<double>& profileSplits);
// Step C: the corner curves of every piece at every extended end whose corner joins two line segments (the
// miter plane's section of the piece). Returns false when an extended end got no curves for some piece;
// that corner's extensions are then cleared on both sides, so the caller rebuilds and asks again.
bool ComputeCornerCurves(std::vector<SegmentSweep>& sweeps, bool closedRail);
// Step D: the faces of one piece in a new B-rep: the piece's corner curves imprinted and the faces beyond
// each miter deleted. Null when the kernel refuses the surface.
IwBrep* MakeMiteredPieceBRep(const SegmentSweep& sweep, size_t piece, double tolerance);
