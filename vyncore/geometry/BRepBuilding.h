// Kernel B-reps from surfaces, and the separation of a kernel B-rep into its solids and its connected
// open pieces.
#pragma once

#include <vector>

class IwBrep;
class IwFace;
class IwSurface;
class IwVector3d;

// A one-face B-rep over the surface's natural domain, owning the surface; null (the surface deleted) when
// the kernel refuses it.
IwBrep* MakeBRepFromSurface(IwSurface* surface);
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

// True for a kernel plane, and for a B-spline surface whose control points all lie within half the model
// tolerance of the plane through its point and unit normal at the centre of its natural domain. Gives that
// point and normal (either may be null).
bool IsPlanarBSplineSurface(const IwSurface* surface, IwVector3d* point, IwVector3d* normal);
bool IsPlanarFace(const IwFace* face, IwVector3d* point, IwVector3d* normal);
