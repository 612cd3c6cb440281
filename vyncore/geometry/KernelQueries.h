// Questions asked of kernel geometry: closest points of B-reps, faces and surfaces, boxes (also in a rotated
// frame), identity of faces, surfaces and curves, recognition of cylinders, cones and spheres in NURBS form,
// and the iso-parametric shape of trim curves.
#pragma once

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwSolution.h"
#include "kernel/geom/IwVector.h"

class IwBrep;
class IwCurve;
class IwEdge;
class IwEdgeuse;
class IwFace;
class IwSurface;
class IwTopology;
class IwVertexuse;

// Solutions to points. A solution lies on a face (u, v in m_vEnd[0], [1]), an edge (t in m_vEnd[0]) or a
// vertex. Outputs given as null are skipped.
bool SolutionToPoint(IwTopology** topology, const IwSolution& solution, Point3d* point, IwPoint2d* uv,
                     bool* onFace);
// Every face hit writes uv and onFace; the point comes from the first face or edge hit that evaluates, but
// a vertex hit sets it to the vertex; the topology reported ranks vertex > edge > face (the first of a rank
// stays). True when a point was found.
bool SolutionsToPoint(Point3d* point, const IwSolutionArray& solutions, IwPoint2d* uv, bool* onFace,
                      IwTopology** topology);

// Closest points.
bool ClosestPointOnSurface(const IwSurface* surface, const Point3d& point, IwPoint2d& uv,
                           Point3d* closest = nullptr);
bool ClosestPointOnBRep(IwBrep* brep, const Point3d& point, Point3d* closest, IwPoint2d* uv, bool* onFace,
                        IwTopology** topology);
// The closest point of the trimmed face; uv is its place on the face's surface (also for a point on an
// edge of the face).
bool ClosestPointOnIwFace(IwFace* face, const Point3d& point, Point3d* closest, IwPoint2d* uv,
                          IwTopology** topology);
// The closest points of the B-rep (or of one of its faces when face is given) to the point: face, edge and
// vertex solutions (at most the context's solution limit). Fails when the kernel cannot solve.
bool SolveShapePoint(IwBrep* brep, IwFace* face, const Point3d& point, IwSolutionArray& solutions);

// Boxes.
bool GetSurfaceBoundingBox(const IwSurface* surface, BoundingBox3d& box);
// Leaves the box untouched on failure.
bool GetFaceBoundingBox(IwFace* face, BoundingBox3d& box);
bool GetBRepBoundingBox(IwBrep* brep, BoundingBox3d& box);
// The tight box of the face (when given) or of the B-rep in the local coordinates of an orthonormal frame:
// it reaches the extreme points along the frame's axes, also of concave shapes.
bool GetBoxInFrame(IwBrep* brep, IwFace* face, BoundingBox3d& box, const BaseParamPlane<double>& frame);

// Hits of the ray from origin along direction on the face (uv solutions on the face, starting from just
// behind the origin), or with nearLine the face's points closest to the ray when it passes within ten
// tolerances of the face (face, edge or vertex solutions; m_dDistance is the distance to the ray).
bool SolveFaceRay(IwFace* face, const Point3d& origin, const Point3d& direction, bool nearLine,
                  IwSolutionArray& solutions);

// Comparisons of B-spline surfaces and curves: degrees (order), net sizes and knot counts, and with
// structureOnly false every control point and knot, compared exactly. Analytic surfaces and curves held in
// exact form compare by kind, and with structureOnly false by their whole form (frame, sizes, domain),
// exactly; lines in exact form compare equal with the same point and direction.
bool SurfacesIdentical(const IwSurface* a, const IwSurface* b, bool structureOnly);
bool CurvesIdentical(const IwCurve* a, const IwCurve* b, bool structureOnly);
// The same surface, loops, trim curves, edge intervals and edge curves.
bool FacesAreIdentical(const IwFace* a, const IwFace* b);
// b is a moved by a translation (the offset): analytic surfaces of one kind with the same axes, sizes and
// domain, the same loops of identical trim curves, and edges over the same intervals whose curves are a's
// moved over the same parametrisation (B-spline control points, or the axes of lines and circles, to a
// part in 1e12 of the faces' size). B-spline surfaces are not compared.
bool FaceIsMovedCopy(const IwFace* a, const IwFace* b, IwVector3d& offset);
// Whether edge b is edge a moved (the offset, from a's start vertex to b's): the same interval, its vertices
// a's moved, its curve a's moved over the same parametrisation (B-splines of the same knots and weights,
// lines and circles of the same axes and radius). False for a pole or an edge without vertices.
bool EdgeIsMovedCopy(const IwEdge* a, const IwEdge* b, IwVector3d& offset);

// Recognition. The frame is the shape's placement.
bool GetCylinderOfSurface(const IwSurface* surface, BaseParamPlane<double>& frame, double& radius,
                          double& height);
// A full cone (one radius 0): the frame sits at the wide end with its z axis towards the apex.
bool GetConeOfSurface(const IwSurface* surface, BaseParamPlane<double>& frame, double& radius,
                      double& height);
bool GetSphereOfSurface(const IwSurface* surface, BaseParamPlane<double>& frame, double& radius);

// The uv box of a face bounded by at most four iso-parametric trims (two values per direction).
bool GetRectangularFaceUVBox(const IwFace* face, IwExtent2d& domain);
// direction 0: the trim runs at constant u, 1: at constant v; reversed: it runs towards smaller v (or u).
bool TrimIsIsoparametric(const IwEdgeuse* edgeuse, int& direction, int& reversed);
// Side of the surface's domain along which the trim curve's box lies: 0 u = umin, 1 u = umax, 2 v = vmin,
// 3 v = vmax.
bool TrimCurveDomainSide(const IwSurface* surface, const IwCurve* trimCurve, int& side);
// The same for an edge-use's trim over the part its edge uses (a trim line has no bounds of its own),
// against the domain of domainSurface when given (a stand-in surface over the same parameters).
bool TrimCurveDomainSide(const IwEdgeuse* edgeuse, int& side, const IwSurface* domainSurface = nullptr);
// Corner of the face's surface domain at the vertex-use: 0 (umin, vmin), 1 (umin, vmax), 2 (umax, vmax),
// 3 (umax, vmin).
// domainSurface, when given, stands in for the face's surface.
bool VertexuseDomainCorner(const IwVertexuse* vertexuse, int& corner,
                           const IwSurface* domainSurface = nullptr);
