// Control points and knots of kernel B-spline curves: reading and writing them, building curves from
// control points (clamped and periodic), periodic knot vectors, moving the seam of a closed curve, deleting
// a control point, and the small edits of curve ends, direction, interval and placement.
//
// Kernel objects are made in the calling thread's kernel context; direct writes into a curve's record are
// bracketed by Notify(3) and Notify(4).
#pragma once

#include <array>
#include <vector>

#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"

class IwBSplineCurve;
class IwCurve;

using HomogeneousPoint = std::array<double, 4>;

// Reading and writing.
std::vector<Point3d> GetCurveControlPoints(const IwBSplineCurve* curve);
std::vector<Point3d> GetCurveControlPoints2d(const IwBSplineCurve* curve);
std::vector<HomogeneousPoint> GetCurveControlPointsHomogeneous(const IwBSplineCurve* curve);
std::vector<double> GetCurveNaturalKnots(const IwBSplineCurve* curve);
void SetCurveControlPoints(IwBSplineCurve* curve, const std::vector<Point3d>& points);
bool SetCurveControlPointsFromArray(IwBSplineCurve* curve, const Point3d* points, size_t count);
bool SetCurveControlPointsHomogeneous(IwBSplineCurve* curve, const HomogeneousPoint* points, size_t count);
void SetCurveKnots(IwBSplineCurve* curve, const std::vector<double>& knots);
void MakeCurveRational(IwBSplineCurve* curve);
// An analytic curve or one of another kind is replaced by a plain B-spline copy (the old one deleted).
void EnsureBSplineCurve(IwBSplineCurve*& curve);

// Building from control points.
std::vector<double> MakeClampedUniformKnots(int n, int degree);
std::vector<double> MakeUniformKnots(int count, int degree);
IwBSplineCurve* CurveFromControlPoints(const Point3d* points, int n, int degree);
IwBSplineCurve* CurveFromHomogeneousControlPoints(const HomogeneousPoint* points, int n, int degree,
                                                  bool allWeightsOne);
IwBSplineCurve* PeriodicCurveFromControlPoints(const Point3d* points, int n, int degree);
IwBSplineCurve* PeriodicCurveFromHomogeneousControlPoints(const HomogeneousPoint* points, int n, int degree,
                                                          bool allWeightsOne);

// Periodic curves and knot vectors.
bool IsStartClamped(const IwBSplineCurve* curve);
bool HasUniformKnots(const IwBSplineCurve* curve);
void ExtendKnotsByOneSpan(std::vector<double>& knots);
void CompletePeriodicKnots(std::vector<double>& knots, int degree);
// The first degree control points and the last degree made equal (the first copied from the last when
// fromEnd), the knots completed for a periodic curve.
void WrapPeriodicControlPoints(IwBSplineCurve* curve, bool fromEnd);
// The same wrap for an unclamped polynomial curve whose ends do not join with full smoothness: all its
// control points are chosen anew, the wrapped ones shared, as the periodic curve on the completed knots
// closest to the curve over its domain (least squares on dense samples). Copying one end's points onto
// the other would move the curve near its start by the whole mismatch. False (the curve unchanged) for
// a rational curve or too few points.
bool WrapPeriodicControlPointsFitted(IwBSplineCurve* curve);
// Moves the seam of a closed curve to t, keeping its shape and direction; nothing when t is an end of the
// interval or outside it. False when the seam was not moved (the curve is then unchanged).
bool MoveCurveSeam(IwBSplineCurve* curve, double t);
void RemoveCurveControlPoint(IwBSplineCurve* curve, int index);
bool IsCurvePeriodicSmooth(const IwBSplineCurve* curve);

// Edits.
void MoveCurveStartPoint(IwBSplineCurve*& curve, const Point3d& point);
void MoveCurveEndPoint(IwBSplineCurve*& curve, const Point3d& point);
void SetCurveStartDirection(IwBSplineCurve*& curve, const Point3d& direction);
void SetCurveEndDirection(IwBSplineCurve*& curve, const Point3d& direction);
// A's end and B's start meet; a joint within 0.5 degrees of tangent becomes tangent.
void MatchCurveEnds(IwBSplineCurve*& a, IwBSplineCurve*& b);
void ReverseCurveParameterization(IwCurve* curve);
void TrimCurveToInterval(double a, double b, IwBSplineCurve* curve);
void ParameterizeByControlPolygonLength(IwBSplineCurve* curve);
void TransformIwCurve(IwCurve* curve, const Matrix4d& matrix);
