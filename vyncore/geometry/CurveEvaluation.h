// Questions about kernel curves that leave them unchanged: points and unit tangents, kinks, closest
// points, side tests, lengths, a length-based linearisation, boxes, tolerances and planarity.
//
// Side flags choose the one-sided limit at a knot: IW_EVAL_FROM_BELOW (1) or IW_EVAL_FROM_ABOVE (0).
// Kernel temporaries live in the calling thread's kernel context and are freed before returning.
#pragma once

#include <vector>

#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/PlaneEquation.h"
#include "kernel/IwTypes.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwSolution.h"
#include "kernel/geom/IwVector.h"

class IwCurve;
class IwBSplineCurve;
class GeomObjectBase;
struct ViewCamera;

inline IwPoint3d ToIwPoint(const Point3d& p) {
    return {p.x, p.y, p.z};
}
inline Point3d FromIwPoint(const IwPoint3d& p) {
    return {p.x, p.y, p.z};
}

// Points, tangents and kinks.
Point3d GetCurveStartPoint(const IwCurve* curve);
Point3d GetCurveEndPoint(const IwCurve* curve);
// Unit tangent; zero when nothing can be computed.
Point3d EvaluateCurveTangent(const IwCurve* curve, double t, int side);
Point3d GetCurveStartTangent(const IwCurve* curve);
Point3d GetCurveEndTangent(const IwCurve* curve);
// Point and unit tangent; both zero when nothing can be computed. At the exact end knots of a B-spline the
// end control points and the end legs of the control polygon are used.
void EvaluateCurvePointAndTangent(const IwCurve* curve, double t, int side, Point3d& point, Point3d& tangent);
// The tangents from below and from above at t differ by more than the angle (false when either is zero).
bool IsCurveKinkAt(const IwCurve* curve, double t, double angleDegrees);
// An interior knot has multiplicity equal to the degree (a possible tangent break).
bool CurveHasC0Knot(const IwBSplineCurve* curve);

// Closest points and side tests.
// The parameter of the single closest point; false (t unchanged) when there is none or several.
bool FindClosestCurveParameter(const IwCurve* curve, const Point3d& point, double& t);
// The parameter of the curve point nearest the point when it lies within 1e-5 of it.
bool FindCurveParameterAtPoint(const IwCurve* curve, const Point3d& point, double& t);
// As above, and the curve point there lies within squared distance 1e-24 of the point.
bool FindCurveParameterOfPoint(const IwCurve* curve, const Point3d& point, double& t);
// The curve point nearest the line through rayPoint along rayDirection.
bool ClosestCurvePointToRay(const IwCurve* curve, const Point3d& rayPoint, const Point3d& rayDirection,
                            double& t, Point3d& curvePoint);
// The same for the eye ray through the screen point (x, y) of the camera.
bool ClosestCurvePointToScreenRay(const IwCurve* curve, const ViewCamera& camera, double x, double y,
                                  double& t, Point3d& curvePoint);
// The kernel's local solve of A against B (IwCurve::LocalCurveSolve: kind IW_SO_MINIMIZE, IW_SO_INTERSECT or
// IW_SO_TANGENT_CIRCLE, with its iteration limit, radius and plane normal passed through) from the seeds sA
// and sB. When nothing is found from the seeds, a periodic curve is tried again from the end of its
// interval farther from its seed (A, then B, then both). False on a kernel failure or when nothing is found;
// else the first solution found.
struct LocalCurveSolveOptions {
    long maxIterations = 0; // 0: the kernel's default
    double radius = 0;      // of the circle for IW_SO_TANGENT_CIRCLE
    const IwVector3d* normal = nullptr;
};
bool SolveCurveCurveLocal(const IwCurve* a, const IwCurve* b, long kind, double tolerance,
                          const LocalCurveSolveOptions& options, double sA, double sB, IwSolution& solution);
// Parameters of the closest approach of the two curves; false (ta, tb unchanged) when none is found.
bool FindClosestCurveParameters(const IwCurve* a, const IwCurve* b, double& ta, double& tb);
// The 2D point (x, y) lies strictly on the left (side 1) or right (other values) of the XY curve.
bool IsPointOnSideOfCurve2d(const IwCurve* curve, int side, const Point3d& q);

// Lengths and linearisation.
// Sum of the legs of the control polygon (of a copy trimmed to the interval when one is given).
double ControlPolygonLength(const IwBSplineCurve* curve, const IwExtent1d* interval = nullptr);
// The arc length over the natural interval to the tolerance; false for a null or empty curve or when it
// cannot be measured (length unchanged).
bool ComputeCurveLength(const IwCurve* curve, double tolerance, double& length);
// The arc length of the curve over the interval (the whole curve when null); 0 when it cannot be measured.
double GetCurveLength(const IwCurve* curve, const IwExtent1d* interval = nullptr);

struct LinearizedCurve {
    double t0 = 0, t1 = 0;
    double totalLength = 0;
    std::vector<Point3d> points;
    std::vector<double> parameters;
    std::vector<double> cumulativeLengths;
};
void LinearizeCurveForDisplay(const IwBSplineCurve* curve, LinearizedCurve& record);
double ApproximateCurveLength(const IwBSplineCurve* curve);
// Appends n + 1 parameters dividing the polyline into n parts of equal length; false for zero length.
bool DivideLinearizedCurveByCount(const LinearizedCurve& record, int n, std::vector<double>& out);
bool LinearizedCurveParametersAtFractions(const LinearizedCurve& record, const std::vector<double>& fractions,
                                          std::vector<double>& out);
bool LinearizedCurveFractionsAtParameters(const LinearizedCurve& record,
                                          const std::vector<double>& parameters, std::vector<double>& out);
bool LinearizedCurveFractionAt(const LinearizedCurve& record, double t, double& fraction);
// Empties out, then the parameters of n equal-length parts.
bool DivideCurveEqualLength(const IwBSplineCurve* curve, int n, std::vector<double>& out);

// Boxes, tolerances, frames and planes.
// An invalid box for a null curve or when the kernel cannot box it.
BoundingBox3d ComputeObjectBoundingBox(const IwCurve* curve);
BoundingBox3d TessellatedCurveBoundingBox(const IwCurve* curve);
// Tight box in the frame's coordinates.
bool KernelCurveBoxInFrame(const IwCurve* curve, BoundingBox3d& box, const ParamPlane& frame);
// The smaller of the valid boxes' tolerances (0.001 when neither is valid), × 2.01 when widened.
double ToleranceOfTwoBoxes(const BoundingBox3d& a, const BoundingBox3d& b, bool widen);
double ToleranceOfTwoObjects(const GeomObjectBase* a, const GeomObjectBase* b);

struct ParameterRanges {
    double a0 = 0, a1 = 1, b0 = 0, b1 = 1;
};
// From [a0, a1] to [b0, b1] / back.
double RemapParameterInRanges(double x, const ParameterRanges& r);
double RemapParameter(double x, const ParameterRanges& r);

bool IsProjectiveMatrix(const Matrix4d& m);
// The row vector v times M.
void TransformHomogeneousPoint(const Matrix4d& m, const double v[4], double out[4]);
Matrix4d ScaleInFrame(const ParamPlane& frame, double sx, double sy, double sz);
void TransformCurveToFrame(IwCurve* curve, const ParamPlane& frame);

// The best-fit plane of the points (at least 3); true when every point lies within the tolerance of it
// (0 selects half the model tolerance).
bool FitPlaneToPointSet(const std::vector<Point3d>& points, double tolerance, Point3d& origin,
                        Point3d& normal);
// Every point within the tolerance (0: half the model tolerance) of the plane (normal need not be unit).
bool PointsLieInPlane(const std::vector<Point3d>& points, const PlaneEquation& plane, double tolerance);
bool GetCurveControlPointPlane(const IwBSplineCurve* curve, Point3d& origin, Point3d& normal);
bool IsCurveControlPolygonPlanar(const IwBSplineCurve* curve);
bool IsCurveInPlane(const IwBSplineCurve* curve, const PlaneEquation& plane);
bool IsCurveControlPolygonCounterClockwise2d(const IwBSplineCurve* curve);
// Signed area of the (x, y) polygon is non-negative; false for fewer than 3 points.
bool IsPolygonCounterClockwise2d(const std::vector<Point3d>& points);
bool GetCommonPlaneOfTwoObjects(const GeomObjectBase* a, const GeomObjectBase* b, Point3d& origin,
                                Point3d& normal);
bool PlanarPointsCentroid(const std::vector<Point3d>& points, Point3d& centroid);
// (b − a) × (c − a) > 0 in x and y.
bool IsCounterClockwise2d(const Point3d& a, const Point3d& b, const Point3d& c);
double StarPolygonInnerRadius(double r, int n);
