// Mitred corners of a one-profile sweep along a rail with sharp joints. Between two straight segments the
// surface of each is an extrusion of the profile, so its end sections are carried along the segment onto
// the miter plane (the plane halfway between the two segments' directions): both neighbours end in the
// same curve there and are sewn into one elbow. At a corner with a curved segment both surfaces are
// extended past the joint, the curve where the two extended surfaces meet is found, imprinted on both
// faces, and the overshoot beyond it is deleted.
#pragma once

#include <memory>
#include <vector>

#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "kernel/geom/IwVector.h"

class CurveSegment;
class IwBrep;
class IwBSplineCurve;
class IwBSplineSurface;

struct CornerMiter {
    bool valid = false;
    int side = 0; // 0 the segment's start, 1 its end
    Point3d ownTangent, neighbourTangent, joint;
    Line3d offsetLines[2]; // along ownTangent through the joint moved by the least and most offset of the
                           // boundary control points across the corner
    ParamPlane miterPlane; // through the joint, its Z axis normalise(ownTangent + neighbourTangent)
    double reach = 0;      // farthest a boundary control point lies from the miter plane, outwards
    bool joined = false;   // mitred already by carrying straight ends onto the miter plane
    bool extended = false; // the surface reaches past the joint at this end

    // Invalid when the tangents are parallel within 1° (a smooth joint has no corner). The control net
    // (rowLength points along the rail per row, rowCount rows), when given, sets the offset lines and reach.
    void Compute(const Point3d& own, const Point3d& neighbour, const Point3d& jointPoint,
                 const std::vector<Point3d>* net = nullptr, int rowLength = 0, int rowCount = 0);
    // −ownTangent at a start, +ownTangent at an end.
    Point3d OutwardDirection() const { return side == 0 ? -ownTangent : ownTangent; }
    // How far this corner's surface is extended to reach past the neighbour's: max(3·g, 0.1·segmentLength),
    // g the farthest the two corners' offset lines meet beyond the joint (at least the reach); 0 when
    // either corner is invalid or the lines do not meet.
    double ExtensionLength(const CornerMiter& neighbour, double segmentLength) const;
};

// One rail segment's sweep: its surface, its corners and the pieces it is split into along the profile.
struct SegmentSweep {
    std::unique_ptr<IwBSplineSurface> surface;
    const CurveSegment* railSegment = nullptr;
    CornerMiter corners[2];
    std::unique_ptr<IwBSplineSurface> unextended; // the surface before ExtendCornerSurfaces, when extended
    std::vector<std::unique_ptr<IwBSplineSurface>> pieces;
    // Per piece and end (start, end): the closed curve where the piece meets its neighbour's piece, starting
    // on this piece's seam; null when the corner stays open.
    std::vector<std::unique_ptr<IwBSplineCurve>> cornerCurves[2];
    // Beside each corner curve: the piece's parameters at the points it was traced through, in order.
    std::vector<std::vector<IwPoint2d>> cornerTraces[2];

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
// Every valid corner not yet joined (one with a curved segment): both surfaces extended past the joint by
// ExtensionLength; an extension the kernel refuses leaves that surface as it was.
void ExtendCornerSurfaces(std::vector<SegmentSweep>& sweeps, bool closedRail);
// Each surface split at the profile split parameters into its pieces (itself when there are none).
void SplitSegmentSweeps(std::vector<SegmentSweep>& sweeps, const std::vector<double>& profileSplits);
// For every corner extended on both sides whose sides have as many pieces, each closed round the
// profile: the curve where each pair of pieces meets, traced section by section and fitted within the
// tolerance, into both pieces' corner curves. A corner where the pieces do not meet stays open.
void ComputeCornerCurves(std::vector<SegmentSweep>& sweeps, bool closedRail);
// Some corner's surfaces were extended past the joint.
bool AnyCornerExtended(const std::vector<SegmentSweep>& sweeps);
// Every extended corner found its corner curves for all pieces on both sides.
bool ExtendedCornersJoined(const std::vector<SegmentSweep>& sweeps);
// Back to the surfaces as swept (straight mitres kept), without corner curves; split again afterwards.
void DropCornerExtensions(std::vector<SegmentSweep>& sweeps);
// The piece as a face of a new B-rep, cut at its corner curves; without corner curves the whole piece.
// The face is built straight between the corner curves (or the piece's ends) from their traces; where
// that cannot be done the curves are imprinted on the whole piece and the overshoot beyond each deleted.
// Null when the kernel refuses the surface; an imprint that fails leaves the face whole. The piece is
// taken.
IwBrep* MakeMiteredPieceBRep(IwBSplineSurface* piece, const SegmentSweep& sweep, size_t index);
