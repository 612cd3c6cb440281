// The program's side of NLib, the NURBS toolkit: conversion between kernel B-splines and NLib records,
// in-place edits, conics, spirals, revolution, and the fitting of curves and surfaces through points,
// skinning and Gordon surfaces. Each function opens its own working bracket on the calling thread (its
// records live in the thread's NLib pool) and closes it on return. Builders return new kernel objects in
// the thread's kernel context, or null; they never change their inputs.
#pragma once

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstddef>
#include <vector>

class IwBSplineCurve;
class IwBSplineSurface;

// Reports a kernel error with the source file and line to the log.
void iwos_ErrorMessage(long error, const char* file, long line);

// Copies of the kernel object's own record in the bracket; on failure error 1001 is reported and null
// returned.
gw_curve* IwCurveToNLib(const IwBSplineCurve* curve, gw_Bracket& bracket);
gw_surface* IwSurfaceToNLib(const IwBSplineSurface* surface, gw_Bracket& bracket);
gw_point PointToNLib(const Point3d& point);

// Unclamps the curve in place (the shape over its domain is kept); false when it fails, leaving the curve as
// it was.
bool ApplyNLibCurunc(IwBSplineCurve* curve);
// Unclamps the surface in u (direction 0), v (1) or both (2); any other direction does nothing.
void ApplyNLibSurunc(IwBSplineSurface* surface, int direction);
// Clamps the curve (surface) to its own domain [k[d], k[n - d - 1]]: end knots of full multiplicity.
bool NLibIgesCopyCurve(IwBSplineCurve* curve);
bool NLibIgesCopySurface(IwBSplineSurface* surface);
// Moves the curve so that its point at t lies on target, changing only movable control points: all, or
// those whose flag is true when movable has one flag per control point. True on success.
bool NLibShapeCurve(IwBSplineCurve* curve, double t, const Point3d& target, const std::vector<bool>* movable);
// Gives the curves one degree and one knot vector (after mapping each onto the first curve's interval).
// Curves that already share them are left unchanged. alternative first removes the knots that the
// tolerance allows. False for an empty list or a failure (the curves may then have their new intervals).
bool MakeCurvesCompatible(const std::vector<IwBSplineCurve*>& curves, double tolerance, bool alternative);

// The middle weight of the conic from start to end with tangents through apex that passes through
// `through`; true when it can be had and |value| ≤ 1e8 (the value is written either way when computed).
bool NLibConicShape(const Point3d& start, const Point3d& end, const Point3d& apex, const Point3d& through,
                    double& value);
// That conic arc as a rational quadratic curve, or null.
IwBSplineCurve* NLibCreateConic(const Point3d& start, const Point3d& end, const Point3d& apex,
                                const Point3d& through);
// Recognises curves made of rational quadratic pieces (each a curve of order 3) as one ellipse: its frame
// (centre, major axis, minor axis, normal about which the curve runs counter-clockwise) and radii.
bool NLibConicFrame(const IwBSplineCurve* const* segments, size_t count, BaseParamPlane<double>& frame,
                    double& radius1, double& radius2);
// A spiral about the z axis: values = {length, start radius, end radius, turns}; reverse turns it
// clockwise; tolerance the largest deviation allowed (≤ 0: 1e-6). Null when it cannot be made.
IwBSplineCurve* NLibSpiral(const double values[4], bool reverse, double tolerance);
// The surface of revolution of a polynomial profile (u) about the axis through angleDegrees in (0, 360]
// with spanCount spans along the arc (v, parameterised by the angle in radians), at least one for each
// quarter turn begun; null otherwise.
IwBSplineSurface* NLibRevolveCurve(const IwBSplineCurve* profile, const Point3d& axisPoint,
                                   const Point3d& axisDirection, double angleDegrees, long spanCount);

// Parameters of points: kind 0 uniform, 1 chord length, anything else centripetal; from 0 to 1.
bool FitCurveParameters(const Point3d* points, size_t count, int kind, std::vector<double>& parameters);
// A curve through the points at their parameters (given, or of the kind), with first derivatives at every
// point when given (degree 2 or 3 only), and optional unit start and end tangents. A closed list repeats
// its first point at its end; the closed curve is smooth across its seam and spans the points' parameters.
IwBSplineCurve* FitCurveThroughPoints(const Point3d* points, const Point3d* derivatives, size_t count,
                                      int degree, bool closed, int kind, const double* parameters,
                                      const Point3d* startTangent, const Point3d* endTangent);
// A surface through compatible section curves (same degree and knots), the sections along v at u
// parameters (direction false) or along u at v parameters (direction true). A closed list repeats its
// first curve at its end.
IwBSplineSurface* SkinCurvesToSurface(const std::vector<IwBSplineCurve*>& curves, int degree, bool closed,
                                      bool direction, const std::vector<double>* parameters);
// A surface through a grid of count points along u in each of n rows along v, row by row.
IwBSplineSurface* FitSurfaceThroughGrid(const Point3d* points, size_t count, size_t n, int udegree,
                                        int vdegree, bool closedU, bool closedV,
                                        const std::vector<double>* uParameters,
                                        const std::vector<double>* vParameters);
// The surface through a network: h first curves (along v, at u values) and l second curves (along u, at
// v values); firstParameters[j · h + i] is the parameter of first curve i where it meets second curve j,
// secondParameters[j · h + i] that of second curve j there.
IwBSplineSurface* GordonSurface(const std::vector<IwBSplineCurve*>& first,
                                const std::vector<IwBSplineCurve*>& second,
                                const std::vector<double>& firstParameters,
                                const std::vector<double>& secondParameters, bool closedSecond,
                                bool closedFirst);
