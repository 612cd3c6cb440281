// Clean-up of kernel B-reps after booleans, splits, joins, copies and imports: casts and tests of
// topology, deletion of wire edges, lone vertices and faces, merging, shell tidying, tolerances, sewing of
// free edges and the smoothness test of a vertex between two edges. All edit the B-rep in place.
#pragma once

#include <vector>

#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwVector.h"

class IwBrep;
class IwEdgeuse;
class IwEdge;
class IwFace;
class IwFaceuse;
class IwShell;
class IwTopology;
class IwVertex;
class IwVertexuse;

// Casts: the object when it is of the kind, else null.
IwEdge* AsIwEdge(IwTopology* topology);
IwVertex* AsIwVertex(IwTopology* topology);

// A manifold edge running inside one face (both uses in the same face-use).
bool IsStrutEdge(const IwEdge* edge);
// Naked edges: edges used by one face only; poles of a surface are not naked.
bool BRepHasNakedEdges(const IwBrep* brep);
bool FaceHasNakedEdges(const IwFace* face);
bool ShellHasNakedEdges(const IwShell* shell);
IwEdge* FirstEdgeOfVertex(const IwVertex* vertex);
// Faces without a surface are skipped; no faces: true.
bool BRepFacesAreAllBSpline(const IwBrep* brep);
bool BRepHasOffsetSurfaces(const IwBrep* brep);
bool HasSharedEdgeCurves(const IwBrep* brep);
bool HasSharedFaceSurfaces(const IwBrep* brep);
bool HasSharedGeometry(const IwBrep* brep);

// Deletes every strut edge (only topological: both sides in one face) and the vertices it leaves alone.
void CleanBRepEdges(IwBrep* brep);
void DeleteWireEdges(IwBrep* brep);
// Vertices that stand alone (no edges).
void DeleteShellVertices(IwBrep* brep);
// Deletes the faces in order; then, when there were any, wire edges and lone vertices.
void DeleteBRepFaces(IwBrep* brep, const std::vector<IwFace*>& faces);
// Merges every later B-rep into the first and deletes it; returns the first, or null for an empty list.
IwBrep* MergeBRepList(const std::vector<IwBrep*>& breps);
// Gives every edge that is neither manifold nor naked the context's current second mark.
void MarkNonManifoldEdges(IwBrep* brep);
// Restarts a face-use shell's list at the mate of its first face-use when that mate is in the same shell.
void FixFaceuseShell(IwShell* shell);
void RebuildBRepShells(IwBrep* brep);
// The face-uses reachable from start across edges that are not naked, depth first.
void CollectConnectedFaceuses(IwFaceuse* start, std::vector<IwFaceuse*>& faceuses);

// Curves and surfaces shared by several edges or faces get copied apart (nothing to do when the B-rep has
// no sharing groups).
void UnshareEdgeCurves(IwBrep* brep);
void UnshareFaceSurfaces(IwBrep* brep);
void UnshareBRepGeometry(IwBrep* brep);

// tolerance ≤ 0 means 0.001. The B-rep and its faces get it; vertices and edges get it too with
// exactForVertices, else tolerance × 1e-5.
void SetBRepTolerance(IwBrep* brep, double tolerance, bool exactForVertices);
// Sews free edges in up to five passes of growing tolerance, stopping after the first pass that leaves no
// free edge. Returns the number of passes run. A pass that fails leaves the B-rep as it was before that
// pass and sets passFailed (when given); the next pass still runs.
int SewBRep(IwBrep* brep, bool flag, bool* passFailed = nullptr);
// The tolerances of the five sewing passes of a B-rep.
std::vector<double> SewingPassTolerances(const IwBrep* brep);
// Trims every edge's curve to the edge's interval where they differ. An edge whose trims would lie
// farther from the trimmed curve than from the whole one keeps its curve.
void TrimEdgeCurvesToEdges(IwBrep* brep);
// The tidy-up after curves were imprinted on a face: edge curves trimmed to their edges, then the purely
// topological edges (struts) and the wire edges removed.
void TidyBrepAfterEdit(IwBrep* brep);
// How far the edge-use's UV trim, taken onto its face's surface, lies from its edge's curve: the largest
// distance of trim samples from a fine polyline of the edge. -1 when the use has no trim, face surface or
// edge curve.
double EdgeuseTrimDeviation(const IwEdgeuse* use);
// Gives every edge-use without a UV trim curve one: its edge's curve on the face's surface over the edge's
// interval. Returns the number made.
int CreateUVTrimCurves(IwBrep* brep);
// Removes the faces whose surface is not a B-spline; allRemoved tells whether that was every face.
void RemoveNonBSplineFaces(IwBrep* brep, bool* allRemoved);

// Faces on offset surfaces get the offsets' NURBS forms (over the same parameters); a face whose offset
// has none keeps it.
void ReplaceImplicitOffsetSurfaces(IwBrep* brep);

// Whether the vertex joins exactly two open edges that continue each other within 2.5°, both seams or
// neither, at no surface singularity.
bool IsRemovableVertex(const IwVertex* vertex);
bool VertexuseAtSingularity(const IwVertexuse* vertexuse);
// Flags: 0 u near umin, 1 u near umax, 2 v near vmin, 3 v near vmax (within 1e-6 of the widths).
bool NearDomainBoundary(const IwPoint2d& uv, const IwExtent2d& domain, bool flags[4]);
