// Edits of kernel B-reps in place: transforms by a matrix, repairs of a face's vertices, edge curves and
// parameter domain, direct edits of a B-spline surface's control net and knots, and planar rectangles.
#pragma once

#include <vector>

#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "kernel/geom/IwTransform.h"

class IwBrep;
class IwBSplineSurface;
class IwFace;
class IwSurface;

// The kernel's column-vector form of a row-vector matrix (its transpose).
IwTransform ToIwTransform(const Matrix4d& matrix);

// Transforms the B-rep in place. Rigid moves and uniform scales move the geometry and keep its kinds (a
// rigid move keeps the tolerances); reflections are applied with their handedness, so a mirrored solid is
// the mirror image with its faces still facing out; other affine maps turn the geometry into NURBS (the
// faces on cylinders, cones, spheres and tori into their exact rational forms where their trims allow,
// the rest by OpenCASCADE's conversion) and reset the tolerances, keeping them above the distance of
// converted trims from their edges. False when some part could not be transformed.
bool TransformIwBrep(IwBrep* brep, const Matrix4d& matrix);
// Before copies of the source are transformed by the matrix: when the map goes through OpenCASCADE, the
// source keeps its image, which copies made before its next edit take over instead of converting again
// (with it the B-spline form a non-uniform map moves, made for the first of them).
void PrepareTransformSource(IwBrep* source, const Matrix4d& matrix);
// Transforms a B-spline surface's control net by the matrix.
bool TransformSurfaceByMatrix(IwBSplineSurface* surface, const Matrix4d& matrix);

// Gives the face the new surface and deletes the old one.
void ReplaceFaceSurface(IwFace* face, IwSurface* surface);
// Moves every vertex onto the surface point of its first use.
void RefitVerticesToSurfaces(IwBrep* brep);
// Rebuilds every edge's curve from its first trim curve on its face's surface, keeping the edge's
// parameters (within the edge's tolerance).
void RefitEdgeCurvesToSurfaces(IwBrep* brep);
// RefitVerticesToSurfaces, then RefitEdgeCurvesToSurfaces.
void RefitBRepToSurfaces(IwBrep* brep);
// Moves a face's parameter domain to the unit square when it is wider than 5000 or starts farther than
// 1000 from 0 in u or v, carrying its trim curves along. Planes and B-spline surfaces only.
void NormalizeFaceParameterization(IwFace* face);

// Control points in u-fastest order (k = iv * nu + iu); a rational surface keeps its weights. False (and
// no change) unless count is nu * nv.
bool SetSurfaceControlPoints(IwBSplineSurface* surface, const Point3d* points, size_t count);
bool SetSurfaceControlPointsFromList(IwBSplineSurface* surface, const std::vector<Point3d>& points);
// Quadruples (x, y, z, w), stored as they are; w is written only for a rational surface.
bool SetSurfaceControlPointsHomogeneous(IwBSplineSurface* surface, const double* points, size_t count);
// Replaces the knots of one direction when the count matches; otherwise nothing.
bool SetSurfaceKnots(IwBSplineSurface* surface, bool vDirection, const std::vector<double>& knots);

// Index ranges (end exclusive) that walk the control net along one side: 0 u = umin, 1 u = umax,
// 2 v = vmin, 3 v = vmax.
void GetSideWalk(int side, bool reversed, int nu, int nv, int& uStart, int& uEnd, int& uStep, int& vStart,
                 int& vEnd, int& vStep);
// side 1: a·(b − 1); side 2: a·b − 1; side 3: a − 1; others 0.
int SideStartIndex(int side, int a, int b);

// A planar rectangle on the frame; a negative size runs back along its axis. Null when the kernel fails.
IwBrep* CreateRectangleBRep(const BaseParamPlane<double>& frame, double width, double height);

// Splits faces at the kinks of their B-spline surfaces (interior knots where the surface is only C0) into
// faces of their own. True when the B-rep changed.
bool FixAllFaceDiscontinuities(IwBrep* brep);
