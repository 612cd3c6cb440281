// Where and how a profile sits along a sweep rail: frames along the rail (flat frames with a fixed up
// direction, or rotation-minimising frames with the twist of a closed rail spread out), the frame at any
// rail parameter, the rail parameter of a profile and its snapping to joints and knots, the merging of
// tangent-continuous rail segments, the moving of a kinked seam of a closed rail, and the source frames of
// profiles drawn away from the rail.
//
// Frame convention (FrameFromTangent): X the side vector, Y = −t × X, Z = −t, so Z points against the
// direction of travel.
#pragma once

#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/CComClassPtr.h"

class Curve;
class IwBSplineCurve;
class IwCurve;

struct RailFrames {
    bool flat = false;
    Point3d up{0, 0, 1};
    // Per rail segment: the sampled frames, their parameters and the twist (radians) added at each.
    std::vector<std::vector<ParamPlane>> frames;
    std::vector<std::vector<double>> parameters;
    std::vector<std::vector<double>> twist;
};

// X = x, Y = normalise(−t × x), Z = −t, then orthonormalised (Z = X × Y, Y = Z × X, X = Y × Z, normalised).
ParamPlane FrameFromTangent(const Point3d& tangent, const Point3d& origin, const Point3d& x);
void OrthonormalizeFrame(ParamPlane& frame);
// v rotated about a × b by the angle between the unit vectors a and b, normalised; v when a × b is zero.
Point3d TransportVector(const Point3d& v, const Point3d& from, const Point3d& to);
// X' = normalise(cos a · X + sin a · Y), Y' = normalise(Z × X'); nothing for |a| below 1e-12.
void RotateFrameAboutZ(double angle, ParamPlane& frame);

// Rotation-minimising frames along every segment of the rail (closed rails get their closing twist spread
// over the length); false when a sample tangent is zero.
bool ComputeRailFrames(const Curve* rail, RailFrames& frames);
// Flat frames with the (normalised) up direction.
bool MakeFlatRailFrames(const Point3d& up, RailFrames& frames);
// The frame at t on the segment's kernel curve (segment index i of the rail the frames were made for).
ParamPlane GetRailFrameAt(const IwCurve* segment, double t, int segmentIndex, const RailFrames& frames);

// A parameter near x on the curve where the test holds, searched forwards then backwards in growing steps
// and bisected towards x; false when none is found.
template <class Test> bool SearchNearbyParameter(double& x, Test test, const IwCurve* curve);
bool SearchNearbyParameterWith(double& x, bool (*test)(const IwCurve*, double, const void*), const void* data,
                               const IwCurve* curve);

// The rail parameter where the sweep places the profile; useClosestPoints lets the closest approach of the
// two curves decide before the planar and centroid rules (the two-rail sweep).
double GetProfileRailParameter(const Curve* rail, const Curve* profile, bool useClosestPoints);
// t moved onto a knot of the rail within 1e-8, then onto a segment end when its point lies within the model
// tolerance of one.
double SnapRailParameter(double t, const Curve* rail);
// Runs of tangent-continuous segments (within 1°) joined into one segment each; the rail is replaced by the
// new curve and the parameters where segments were joined go to joints (when given).
void JoinTangentRailSegments(CComClassPtr<Curve>& rail, std::vector<double>* joints);
// A closed rail of one or two segments with a kink at its seam gets its seam moved where it is smooth.
void MoveClosedRailSeamOffKinks(CComClassPtr<Curve>& rail);
// Profiles drawn away from the rail: sorted along the placement plane's axis of largest spread and one
// source frame per profile (the sorting frame's axes at the profile's reference point).
void ComputeProfileSourceFrames(const ParamPlane& plane, std::vector<Curve*>& profiles,
                                std::vector<ParamPlane>& frames);

template <class Test> bool SearchNearbyParameter(double& x, Test test, const IwCurve* curve) {
    return SearchNearbyParameterWith(
        x,
        [](const IwCurve* c, double t, const void* data) { return (*static_cast<const Test*>(data))(c, t); },
        &test, curve);
}
