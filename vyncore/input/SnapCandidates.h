// The candidate points of the object-snap kinds that need more than a stored point: quadrants of circles,
// arcs and ellipses, self-intersections of one curve segment, tangent and perpendicular points from the
// base point, the foot on a construction line, and the Tan/Tan and Perp/Perp pairs.
#pragma once

#include <vector>

#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CurveQuadrants.h"
#include "geometry/ObjectSnapInfo.h"
#include "kernel/geom/IwExtent.h"

class CurveSegment;

// A point with the parameters of two curves there and the point on the second curve.
struct PointWithParameters {
    Point3d point; // on the first curve
    double parameter = 0;
    double otherParameter = 0;
    Point3d otherPoint;
};

// False outside the interval; a parameter within 1e-11 of an end becomes that end.
bool ClampToCurveDomain(const IwExtent1d& interval, double& t);

// The places where a segment crosses itself (parameter and point; two entries per place); none at the seam
// of a closed segment.
void CollectSelfIntersections(const CurveSegment* segment, std::vector<std::pair<double, Point3d>>& out);

// The base point lies on the candidate (squared distance 1e-10) and one of its own snaps on the same object
// lies within 0.001 of the interval length of the parameter.
bool IsBasePointOnCurveAt(const Point3d& base, const std::vector<ObjectSnapInfo>& baseSnaps,
                          const Point3d& candidate, double parameter, IVynGeomObject* object,
                          double intervalLength);

// Tangent points (kind Tan) and feet of perpendiculars (kind Perp) from the base point on one segment.
void CollectTangentPoints(CurveSegment* segment, const Point3d& base,
                          const std::vector<ObjectSnapInfo>& baseSnaps, std::vector<ObjectSnapInfo>& out);
void CollectPerpendicularPoints(CurveSegment* segment, const Point3d& base,
                                const std::vector<ObjectSnapInfo>& baseSnaps,
                                std::vector<ObjectSnapInfo>& out);
// The foot of the perpendicular from the point on the infinite line (a, b): its parameter (exactly 0 or 1
// within 1e-11 of them); false when the line is degenerate or the foot is the point itself.
bool ConstructionLineFoot(const Line3d& line, const Point3d& point, double* t, Point3d* foot);

// The pair filter: tangents parallel, and the connecting segment perpendicular to both (perpendicular) or
// along both (tangent).
bool AcceptCurvePair(const Point3d& p1, const Point3d& d1, const Point3d& p2, const Point3d& d2,
                     bool perpendicular);
