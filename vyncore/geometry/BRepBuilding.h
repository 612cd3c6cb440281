// Kernel B-reps from surfaces, and the separation of a kernel B-rep into its solids and its connected
// open pieces.
#pragma once

#include <unordered_map>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "kernel/geom/IwExtent.h"

class Face;
class IwBrep;
class IwBSplineSurface;
class IwCurve;
class IwEdge;
class IwFace;
class IwSurface;
class IwSurfOfRevolution;
class IwVector3d;

// A one-face B-rep over the surface's natural domain, owning the surface; null (the surface deleted) when
// the kernel refuses it.
IwBrep* MakeBRepFromSurface(IwSurface* surface);
// One face per surface (all taken) in a new B-rep, sewn; null for an empty list or when the kernel refuses
// a surface.
IwBrep* MakeBRepFromSurfaces(const std::vector<IwSurface*>& surfaces);
// Cuts at each parameter inside the remaining domain in turn: the pieces in order, new surfaces the caller
// owns. The input is left intact.
void SplitSurfaceAtParameters(const IwBSplineSurface* surface, const std::vector<double>& parameters,
                              bool vDirection, std::vector<IwBSplineSurface*>& pieces);
// MakeBRepFromSurface for no parameters, else the sewn pieces of the split (the surface is taken).
IwBrep* MakeBRepFromSurfaceSplitAt(IwBSplineSurface* surface, bool vDirection,
                                   const std::vector<double>& parameters);
// A new B-rep with the source's tolerance holding copies of the given faces of the source, sharing edges,
// loops and vertices between them as the source does. A face named twice is copied once.
IwBrep* CopyFacesToNewBRep(const IwBrep* source, const std::vector<IwFace*>& faces);
IwBrep* CopyFaceToNewBRep(IwFace* face);
// One copy of the B-rep per non-void region, made manifold keeping only that region.
void ExtractSolidRegions(const IwBrep* brep, std::vector<IwBrep*>& pieces);
// The groups of faces connected across manifold and naked edges (never across an edge with more than two
// faces), in the order of their first faces.
void CollectConnectedFaceGroups(const IwBrep* brep, std::vector<std::vector<IwFace*>>& groups);
// Consumes the B-rep and appends its pieces: a single-region solid itself; else each solid region, then
// each connected group of the open faces (a group that would still be non-manifold as one face each).
void SeparateBRep(IwBrep* brep, std::vector<IwBrep*>& pieces);
// Sews the B-rep (SewBRep) and appends its pieces (SeparateBRep), each piece whose faces the sewing
// closed up made a solid of its own.
void SewAndSeparateBRep(IwBrep* brep, std::vector<IwBrep*>& pieces);

// True for a kernel plane, and for a B-spline surface whose control points all lie within half the model
// tolerance of the plane through its point and unit normal at the centre of its natural domain. Gives that
// point and normal (either may be null).
bool IsPlanarBSplineSurface(const IwSurface* surface, IwVector3d* point, IwVector3d* normal);
bool IsPlanarFace(const IwFace* face, IwVector3d* point, IwVector3d* normal);
// A full turn of a surface of revolution as a new B-spline surface, periodic in the angle direction
// (15 spans), over the angle and profile intervals of its NURBS form, u and v as in the source; rational
// profiles are first approximated by non-rational ones (arcs by cubics within 0.01). Null for a partial
// turn or when the profile cannot be had.
IwBSplineSurface* ConvertRevolutionToNURBS(const IwSurfOfRevolution* revolution);
// Maps the surface's parameters linearly onto the domain (knots moved, shape kept). False for an empty
// domain.
bool ReparameterizeSurface(IwBSplineSurface* surface, const IwExtent2d& domain);

// Tests of B-spline surfaces (other surfaces answer false or nothing). Sides: 0 u-minimum, 1 u-maximum,
// 2 v-minimum, 3 v-maximum.
// Control points, u index fastest (point j·nu + i is control point (i, j)), rational points divided by
// their weight. With reuse the vector is only grown (to max(2 × needed, 500)) and written from its start.
bool GetSurfaceControlPoints(const IwSurface* surface, std::vector<Point3d>& points, int& nu, int& nv,
                             bool reuse = false);
// Homogeneous (x, y, z, w) quadruples in the same order, w = 1 for a non-rational surface.
bool GetSurfaceControlPoints4D(const IwSurface* surface, std::vector<double>& points, int& nu, int& nv);
// Every control point of the side within distance of the side's first point.
bool IsSurfaceSideDegenerate(const IwSurface* surface, int side, double distance);
// Sides whose points all lie within the model tolerance of their first point are snapped onto it, when the
// surface's box diagonal exceeds ten model tolerances. True when a side changed.
bool SnapDegenerateSurfaceSides(IwSurface* surface);
// The first and last control columns (u) or rows (v) agree within 1e-12 in every homogeneous coordinate.
bool IsControlNetClosed(const IwSurface* surface, bool vDirection);
// The surface joins itself smoothly in the direction: points and first and second derivatives agree
// across the ends, and its unclamped net and knots repeat there.
bool IsSurfacePeriodic(const IwSurface* surface, bool vDirection);

// Face → reversed (its surface normal points into material). A face with material on one side only is
// reversed when its upward face-use faces into it. Faces with the same kind of region on both sides (open
// surfaces, faces inside material) follow, shell by shell, the shell's first face-use, which faces out: a
// face is reversed when its upward face-use is not among the face-uses consistently connected to that one.
// Restarting a shell at the mate of its first face-use (FixFaceuseShell) so turns its faces round.
std::unordered_map<const IwFace*, bool> CollectTwoSidedFaces(const IwBrep* brep);
// Every reversed face (CollectTwoSidedFaces) gets its u and v swapped, which turns its normal outwards;
// then the faces' reversed attributes are removed. False when a face could not be swapped.
bool OrientSheetFaces(IwBrep* brep);

// The copies of the faces (grouped by owner B-rep in the order of first appearance; faces without a
// kernel face left out), each group separated into its pieces (SeparateBRep).
void CopyFacesToSeparateBReps(const std::vector<Face*>& faces, std::vector<IwBrep*>& pieces);
// Each given edge (face) of the source mapped to the one at the same position in the copy; false when the
// counts differ or an item is not the source's. An empty list gives true.
bool MatchBRepEdges(const IwBrep* source, const IwBrep* copy, const std::vector<IwEdge*>& edges,
                    std::vector<IwEdge*>& matched);
bool MatchBRepFaces(const IwBrep* source, const IwBrep* copy, const std::vector<IwFace*>& faces,
                    std::vector<IwFace*>& matched);
// Coplanar planar faces joined by edges (normals within 1°, planes within half the model tolerance) become
// one planar face each; then wire edges and lone vertices go and the B-rep is sewn. Faces on other kinds
// of surfaces are left alone.
void MergeCoplanarFaces(IwBrep* brep);
// A face on which the whole curve lies (ten samples within twice the model tolerance), or null.
IwFace* FindFaceContainingCurve(const IwCurve* curve, IwBrep* brep);
// The first degree-many control columns (u) or rows (v) copied onto the last ones and the knots of that
// direction completed periodically; direction 0 u, 1 v, 2 both.
bool WrapPeriodicSurfaceControlPoints(IwBSplineSurface* surface, int direction);
// Closes small gaps (up to 1 % of the domain size) between consecutive B-spline trims of the face: an end
// on two domain sides wins, else an end on one side, else the two meet half way. Ends on degenerate sides
// are left alone.
void FixTrimCurveGaps(IwFace* face);
