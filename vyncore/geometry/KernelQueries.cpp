/*
 * Answers geometric questions about kernel curves, surfaces, faces and B-reps: closest points, ray
 * hits, tight boxes, equality, moved copies, analytic forms and the place of trims in the UV
 * domain. Shape queries run on the OpenCASCADE image that ToTopoDS gives for a B-rep; its faces
 * are matched to the B-rep's by index, and its Find leads from a sub-shape back to kernel
 * topology. Point and ray results travel as IwSolution records, which SolutionToPoint turns into
 * points and parameters. A Standard_Failure from the direct OpenCASCADE calls is caught and
 * becomes a false or empty answer.
 */
#include "geometry/KernelQueries.h"

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwSphere.h"
#include "kernel/io/IwGeometryIO.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepExtrema_SupportType.hxx>
#include <BRep_Builder.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <Standard_Failure.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax3.hxx>
#include <gp_Lin.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

Point3d ToPoint(const IwPoint3d& p) {
    return {p.x, p.y, p.z};
}
IwPoint3d ToIw(const Point3d& p) {
    return {p.x, p.y, p.z};
}

// Ranks topology by how precisely it locates a point, so SolutionsToPoint can prefer a vertex (3)
// to an edge (2) and an edge to a face (1). Null and other kinds rank 0 and so never replace
// anything.
int TopologyRank(const IwTopology* topology) {
    if (!topology)
        return 0;
    if (topology->IsKindOf(IW_VERTEX))
        return 3;
    if (topology->IsKindOf(IW_EDGE))
        return 2;
    if (topology->IsKindOf(IW_FACE))
        return 1;
    return 0;
}

// The parameter of the point on the edge's curve within the edge's interval.
bool EdgeParameterOf(const IwEdge* edge, const IwPoint3d& point, double& t) {
    const IwCurve* curve = edge->GetCurve();
    if (!curve)
        return false;
    IwSolutionArray solutions;
    if (curve->GlobalPointSolve(edge->GetInterval(), IW_SO_MINIMIZE, point, 1e-9, nullptr, nullptr,
                                solutions) != IW_SUCCESS ||
        solutions.IsEmpty() || solutions[0].m_vEnd.empty())
        return false;
    // A curve solution carries its parameter as the first end value. t is written on success
    // alone, so a caller must not read it after a false answer.
    t = solutions[0].m_vEnd[0];
    return true;
}

// The tight box of a curve over the interval; a UV curve is boxed in its own plane.
bool CurveBox(const IwCurve* curve, const IwExtent1d& interval, IwExtent3d& box) {
    if (curve->GetDim() == 2) {
        Handle(Geom2d_Curve) uv = curve->GetGeom2dCurve();
        // A null curve or a reversed interval skips this branch and is left to the kernel's own
        // box computation at the end.
        if (!uv.IsNull() && interval.GetMin() <= interval.GetMax()) {
            try {
                Bnd_Box2d bounds;
                // The tolerance of 0.0 keeps the box from being padded. TrimIsIsoparametric
                // compares the width of this box with a millionth of the domain, and padding could
                // make a straight trim look too wide.
                BndLib_Add2dCurve::AddOptimal(uv, interval.GetMin(), interval.GetMax(), 0.0, bounds);
                if (bounds.IsVoid())
                    return false;
                double x0, y0, x1, y1;
                bounds.Get(x0, y0, x1, y1);
                // UV boxes are stored as 3D boxes with z = 0, so u is read from x and v from y.
                box = IwExtent3d({x0, y0, 0}, {x1, y1, 0});
                return true;
            } catch (const Standard_Failure&) {
                return false;
            }
        }
    }
    return curve->CalculateBoundingBox(interval, box) == IW_SUCCESS && box.IsInitialized();
}

// An image without faces gives an empty compound, not a null shape. It passes the callers' IsNull
// test and is caught later, by the void box or the missing solutions.
TopoDS_Shape FacesOf(const IwOcctImage& image) {
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Face& face : image.m_faces)
        builder.Add(compound, face);
    return compound;
}

// The image of the face (or, with none, all faces of the B-rep); null when the face is not the B-rep's.
TopoDS_Shape FaceTarget(IwBrep* brep, const IwOcctImage& image, const IwFace* face) {
    if (!face)
        return FacesOf(image);
    // The position found in the B-rep is used as the index into the image's faces, which relies on
    // both lists having the same order. The second size test covers an image that holds fewer
    // faces than the B-rep.
    size_t index = 0;
    while (index < brep->GetFaceCount() && brep->GetFace(index) != face)
        ++index;
    if (index >= brep->GetFaceCount() || index >= image.m_faces.size())
        return TopoDS_Shape();
    return image.m_faces[index];
}

// The points of the second shape of a distance computation as face, edge and vertex solutions.
void AppendDistanceSolutions(const IwOcctImage& image, const BRepExtrema_DistShapeShape& dist, long limit,
                             IwSolutionArray& solutions) {
    // OpenCASCADE counts its solutions from 1. The limit applies to the whole array, so entries
    // already in it when the function is called use up part of it.
    for (int i = 1; i <= dist.NbSolution() && long(solutions.GetSize()) < limit; ++i) {
        // The queried shape must have been passed as the second one of the distance computation. A
        // support that the image cannot trace back to kernel topology is passed over.
        IwTopology* ours = image.Find(dist.SupportOnShape2(i));
        if (!ours)
            continue;
        IwPoint3d p = IwPoint3d::From(dist.PointOnShape2(i));
        IwSolutionEnd end;
        switch (dist.SupportTypeShape2(i)) {
        case BRepExtrema_IsInFace: {
            double u, v;
            dist.ParOnFaceS2(i, u, v);
            end = {u, v};
            break;
        }
        case BRepExtrema_IsOnEdge: {
            double t;
            // The parameter is solved again on the kernel's curve instead of being taken from
            // OpenCASCADE, because SolutionToPoint later evaluates that same kernel curve with it.
            // The continue moves on to the next solution, so an edge hit without a parameter is
            // dropped.
            if (!ours->IsKindOf(IW_EDGE) || !EdgeParameterOf(static_cast<IwEdge*>(ours), p, t))
                continue;
            end = {t};
            break;
        }
        // A vertex solution needs no parameters, as its point is read from the vertex itself.
        default:
            break;
        }
        solutions.Add(IwSolution(ours, end, dist.Value()));
    }
}

bool BoxOfShape(const TopoDS_Shape& shape, BoundingBox3d& box) {
    Bnd_Box bounds;
    // The two false arguments make OpenCASCADE use the exact geometry instead of a triangulation
    // and leave the shape tolerances out, so the box is not enlarged by them.
    BRepBndLib::AddOptimal(shape, bounds, false, false);
    if (bounds.IsVoid())
        return false;
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    box = BoundingBox3d({x0, y0, z0}, {x1, y1, z1});
    return true;
}

// The parameter box that sizes the tolerances of trims: the face's own domain when it is smaller than its
// surface's (a plane's natural domain is far larger than its face).
IwExtent2d TrimScaleDomain(const IwFace* face) {
    // Suppose a plane has a natural u length of 1000 and its face covers 2: the result uses 2, and
    // a tolerance of 1e-6 of it is 2e-6 instead of 1e-3. U and v are chosen separately, since a
    // face can fill its surface in one direction and a small part of it in the other.
    IwExtent2d natural = face->GetSurface()->GetNaturalUVDomain();
    const IwExtent2d& own = face->GetUVDomain();
    // Written as a negated comparison so that a length that is not a number also falls back to the
    // natural domain.
    if (own.IsEmpty() || !(own.GetUInterval().GetLength() > 0) || !(own.GetVInterval().GetLength() > 0))
        return natural;
    return IwExtent2d(
        own.GetUInterval().GetLength() < natural.GetUInterval().GetLength() ? own.GetUInterval()
                                                                            : natural.GetUInterval(),
        own.GetVInterval().GetLength() < natural.GetVInterval().GetLength() ? own.GetVInterval()
                                                                            : natural.GetVInterval());
}

// The part of a use's trim curve that the use runs over: its natural interval, within the edge's interval
// (trims share their edge's parameters; exact lines are unbounded).
IwExtent1d TrimInterval(const IwEdgeuse* use, const IwCurve* trim) {
    IwExtent1d natural = trim->GetNaturalInterval();
    const IwExtent1d& edge = use->GetEdge()->GetInterval();
    if (edge.IsEmpty())
        return natural;
    // For example, a natural interval of [0, 10] and an edge interval of [2, 5] give [2, 5]. When
    // the two do not overlap the natural interval is used whole.
    IwExtent1d both(std::max(natural.GetMin(), edge.GetMin()), std::min(natural.GetMax(), edge.GetMax()));
    return both.IsEmpty() ? natural : both;
}

// Compares by value without tolerance: 0.0 equals -0.0, a NaN differs even from itself, and a
// count of zero gives true. Both arrays must hold at least count numbers, so callers compare the
// sizes first.
bool SameDoubles(const double* a, const double* b, long count) {
    for (long i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

// Every out pointer may be null. onFace is set to true for a face and otherwise left alone, so the
// caller has to start it at false. The topology, and for a face also uv and onFace, are written
// before the evaluation and can be set even when the answer is false.
bool SolutionToPoint(IwTopology** topology, const IwSolution& solution, Point3d* point, IwPoint2d* uv,
                     bool* onFace) {
    IwObject* object = solution.m_pObject;
    if (!object)
        return false;
    if (object->IsKindOf(IW_FACE)) {
        // A face solution needs both u and v; with fewer values nothing is written.
        if (solution.m_vEnd.size() < 2)
            return false;
        IwFace* face = static_cast<IwFace*>(object);
        IwPoint2d at(solution.m_vEnd[0], solution.m_vEnd[1]);
        if (uv)
            *uv = at;
        if (onFace)
            *onFace = true;
        if (topology)
            *topology = face;
        IwPoint3d p;
        if (!face->GetSurface() || face->GetSurface()->EvaluatePoint(at, p) != IW_SUCCESS)
            return false;
        if (point)
            *point = ToPoint(p);
        return true;
    }
    if (object->IsKindOf(IW_EDGE)) {
        IwEdge* edge = static_cast<IwEdge*>(object);
        if (topology)
            *topology = edge;
        IwPoint3d p;
        if (solution.m_vEnd.empty() || !edge->GetCurve() ||
            edge->GetCurve()->EvaluatePoint(solution.m_vEnd[0], p) != IW_SUCCESS)
            return false;
        if (point)
            *point = ToPoint(p);
        return true;
    }
    if (object->IsKindOf(IW_VERTEX)) {
        IwVertex* vertex = static_cast<IwVertex*>(object);
        if (topology)
            *topology = vertex;
        if (point)
            *point = ToPoint(vertex->GetPoint());
        return true;
    }
    return false;
}

// Merges the solutions of one query into one answer. The point comes from the first solution that
// evaluates, or from the last vertex if there is one; uv comes from the last face solution; the
// topology is the one of highest rank. For the list face, vertex, edge this gives the vertex's
// point, the face's uv and the vertex as topology.
bool SolutionsToPoint(Point3d* point, const IwSolutionArray& solutions, IwPoint2d* uv, bool* onFace,
                      IwTopology** topology) {
    bool found = false;
    IwTopology* best = nullptr;
    for (const IwSolution& solution : solutions) {
        IwTopology* hit = nullptr;
        Point3d p;
        IwPoint2d at;
        bool inside = false;
        bool ok = SolutionToPoint(&hit, solution, &p, &at, &inside);
        // Tested apart from ok: the parameters of a face solution are kept even when its point
        // could not be evaluated or a vertex supplies the point.
        if (inside) {
            if (uv)
                *uv = at;
            if (onFace)
                *onFace = true;
        }
        if (ok) {
            bool isVertex = hit && hit->IsKindOf(IW_VERTEX);
            if (!found || isVertex) {
                if (point)
                    *point = p;
                found = true;
            }
        }
        // The comparison is strict, so among solutions of equal rank the first one stays.
        if (TopologyRank(hit) > TopologyRank(best))
            best = hit;
    }
    // Without any ranked hit the caller's topology pointer keeps its old value.
    if (topology && best)
        *topology = best;
    return found;
}

// With a null face the point is solved against every face of the B-rep. Solutions are appended and
// the array is not cleared, so callers pass an empty one.
bool SolveShapePoint(IwBrep* brep, IwFace* face, const Point3d& point, IwSolutionArray& solutions) {
    if (!brep)
        return false;
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        // The faces, not the solid: a point inside a solid is on the boundary's closest point, not at 0.
        TopoDS_Shape target = FaceTarget(brep, image, face);
        if (target.IsNull())
            return false;
        // OpenCASCADE measures between two shapes, so the point is wrapped in a vertex. It goes in
        // as the first shape because AppendDistanceSolutions reads the second.
        TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(point.x, point.y, point.z)).Shape();
        BRepExtrema_DistShapeShape dist(vertex, target, 1e-9);
        if (!dist.IsDone() || dist.NbSolution() == 0)
            return false;
        AppendDistanceSolutions(image, dist, brep->GetContext().GetMaxSolutions(), solutions);
        // Asks the array instead of NbSolution, because AppendDistanceSolutions may have dropped
        // solutions it could not map.
        return !solutions.IsEmpty();
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Solves on the whole surface over its natural domain and ignores trims, so the result may lie
// outside a face that uses the surface. uv is already written if evaluating the closest point then
// fails.
bool ClosestPointOnSurface(const IwSurface* surface, const Point3d& point, IwPoint2d& uv, Point3d* closest) {
    if (!surface)
        return false;
    IwSolutionArray solutions;
    if (surface->GlobalPointSolve(surface->GetNaturalUVDomain(), IW_SO_MINIMIZE, ToIw(point), 1e-5, nullptr,
                                  0, solutions) != IW_SUCCESS ||
        solutions.IsEmpty() || solutions[0].m_vEnd.size() < 2)
        return false;
    uv = IwPoint2d(solutions[0].m_vEnd[0], solutions[0].m_vEnd[1]);
    if (closest) {
        IwPoint3d p;
        if (surface->EvaluatePoint(uv, p) != IW_SUCCESS)
            return false;
        *closest = ToPoint(p);
    }
    return true;
}

// Takes the first solution as it stands, where ClosestPointOnIwFace merges them all. At a point
// shared by several faces the topology is therefore whatever the first solution names, and uv is
// filled in only when that is a face.
bool ClosestPointOnBRep(IwBrep* brep, const Point3d& point, Point3d* closest, IwPoint2d* uv, bool* onFace,
                        IwTopology** topology) {
    IwSolutionArray solutions;
    if (!SolveShapePoint(brep, nullptr, point, solutions))
        return false;
    return SolutionToPoint(topology, solutions[0], closest, uv, onFace);
}

bool ClosestPointOnIwFace(IwFace* face, const Point3d& point, Point3d* closest, IwPoint2d* uv,
                          IwTopology** topology) {
    if (!face)
        return false;
    IwSolutionArray solutions;
    if (!SolveShapePoint(face->GetBrep(), face, point, solutions))
        return false;
    Point3d found;
    bool inside = false;
    IwPoint2d at;
    if (!SolutionsToPoint(&found, solutions, &at, &inside, topology))
        return false;
    if (closest)
        *closest = found;
    // The point is delivered before this test, so a caller that does not ask for uv is spared the
    // projection below.
    if (!uv)
        return true;
    if (inside) {
        *uv = at;
        return true;
    }
    // The closest point lies on an edge or a vertex, whose solutions carry no uv. The parameters
    // are recovered by projecting the found point, not the original one, onto the surface.
    return face->GetSurface() && ClosestPointOnSurface(face->GetSurface(), found, *uv);
}

// Boxes the surface over its whole natural domain, without regard to trims; GetFaceBoundingBox
// answers for the trimmed face. The box is reset first, so a false answer leaves a default box
// behind.
bool GetSurfaceBoundingBox(const IwSurface* surface, BoundingBox3d& box) {
    box = BoundingBox3d();
    if (!surface)
        return false;
    IwExtent3d extent;
    if (surface->CalculateBoundingBox(surface->GetNaturalUVDomain(), extent) != IW_SUCCESS ||
        !extent.IsInitialized())
        return false;
    box = BoundingBox3d(ToPoint(extent.GetMin()), ToPoint(extent.GetMax()));
    return true;
}

// Finds the face's image by its index in the B-rep and boxes that alone. A face that is not found,
// an image with too few faces and an OpenCASCADE failure all end in false with the box untouched.
bool GetFaceBoundingBox(IwFace* face, BoundingBox3d& box) {
    if (!face || !face->GetBrep())
        return false;
    IwBrep* brep = face->GetBrep();
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        for (size_t i = 0; i < brep->GetFaceCount() && i < image.m_faces.size(); ++i)
            if (brep->GetFace(i) == face)
                return BoxOfShape(image.m_faces[i], box);
    } catch (const Standard_Failure&) {
    }
    return false;
}

// The tight box of the B-rep's faces (the kernel's own B-rep box is not tight around curved faces).
bool GetBRepBoundingBox(IwBrep* brep, BoundingBox3d& box) {
    if (!brep)
        return false;
    // Without faces the compound would be empty and its box void, so the kernel's own box serves
    // here.
    if (brep->GetFaceCount() == 0) {
        IwExtent3d extent;
        if (brep->CalculateBoundingBox(extent) != IW_SUCCESS || !extent.IsInitialized())
            return false;
        box = BoundingBox3d(ToPoint(extent.GetMin()), ToPoint(extent.GetMax()));
        return true;
    }
    try {
        return BoxOfShape(FacesOf(ToTopoDS(*brep)), box);
    } catch (const Standard_Failure&) {
        return false;
    }
}

// A null face asks for all faces of the B-rep, and a null B-rep is taken from the face. The result
// is in the frame's local coordinates, not in world coordinates, and is a default box when the
// answer is false.
bool GetBoxInFrame(IwBrep* brep, IwFace* face, BoundingBox3d& box, const BaseParamPlane<double>& frame) {
    box = BoundingBox3d();
    if (face && !brep)
        brep = face->GetBrep();
    if (!brep)
        return false;
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        TopoDS_Shape target = FaceTarget(brep, image, face);
        if (target.IsNull())
            return false;
        // The shape placed in the frame's local coordinates, boxed tightly along its axes: the extreme
        // points, not the points nearest to far-away probes.
        // A left-handed frame is boxed in its right-handed twin (z turned round), z turned back after.
        const bool leftHanded = CrossProduct(frame.xAxis, frame.yAxis).Dot(frame.zAxis) < 0;
        // OpenCASCADE derives the y direction from z and x, which gives a right-handed system. For
        // a left-handed frame the reversed z is what makes the derived y agree with the frame's
        // own y axis.
        const Point3d z = leftHanded ? -frame.zAxis : frame.zAxis;
        gp_Ax3 local(gp_Pnt(frame.origin.x, frame.origin.y, frame.origin.z), gp_Dir(z.x, z.y, z.z),
                     gp_Dir(frame.xAxis.x, frame.xAxis.y, frame.xAxis.z));
        const gp_Dir y = local.YDirection();
        // The derived y is a unit vector, so its dot product with the frame's y axis must be 1. A
        // y axis of length 2 gives 2 and a deviation of 1, and the frame is rejected; a skewed y
        // axis fails in the same way.
        if (std::abs(y.X() * frame.yAxis.x + y.Y() * frame.yAxis.y + y.Z() * frame.yAxis.z - 1) > 1e-9)
            return false; // not orthonormal
        gp_Trsf toLocal;
        // Built from a single system, the transformation takes world coordinates into that system,
        // so the axis-aligned box taken below is aligned to the frame. Moved returns a relocated
        // shape and leaves the one in the image as it is.
        toLocal.SetTransformation(local);
        if (!BoxOfShape(target.Moved(TopLoc_Location(toLocal)), box))
            return false;
        if (leftHanded) {
            // Negating z swaps the ends of the range: a twin range of 2 to 5 becomes -5 to -2.
            // Both values are computed before either is stored, as each end depends on the other.
            const double low = -box.max.z, high = -box.min.z;
            box.min.z = low, box.max.z = high;
        }
    } catch (const Standard_Failure&) {
        box = BoundingBox3d();
        return false;
    }
    // Called last, because the swap above writes min and max directly.
    box.UpdateCorners();
    return true;
}

// With nearLine false it reports true intersections, and otherwise the closest approach of the ray
// when that is near enough. Solutions are appended, and those of the near search may name an edge
// or a vertex instead of the face.
bool SolveFaceRay(IwFace* face, const Point3d& origin, const Point3d& direction, bool nearLine,
                  IwSolutionArray& solutions) {
    // The squared length must exceed 1e-24, that is a length of 1e-12, because gp_Dir raises an
    // error for a zero vector. The negated form also turns away a direction that is not a number.
    if (!face || !face->GetBrep() || !(direction.Dot(direction) > 1e-24))
        return false;
    IwBrep* brep = face->GetBrep();
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        const TopoDS_Shape target = FaceTarget(brep, image, face);
        if (target.IsNull())
            return false;
        const gp_Lin line(gp_Pnt(origin.x, origin.y, origin.z),
                          gp_Dir(direction.x, direction.y, direction.z));
        const double tolerance = std::max(brep->GetTolerance(), GetGeometryTolerance());
        if (!nearLine) {
            IntCurvesFace_Intersector intersector(TopoDS::Face(target), tolerance);
            // The search starts a little behind the origin, so a ray that begins on the face still
            // hits it, and has no far end.
            intersector.Perform(line, -tolerance, RealLast());
            if (!intersector.IsDone())
                return false;
            for (int i = 1; i <= intersector.NbPnt(); ++i)
                solutions.Add(IwSolution(face, {intersector.UParameter(i), intersector.VParameter(i)}, 0));
            return !solutions.IsEmpty();
        }
        // Closest approach of the ray to the face, accepted within reach of the face's tolerance.
        Bnd_Box bounds;
        BRepBndLib::Add(target, bounds);
        if (bounds.IsVoid())
            return false;
        // The diagonal of the face's box plus the distance from the origin to that box: no point
        // of the face lies farther from the origin. A diagonal of 10 at a distance of 5 gives 15,
        // and the edge below is then 2 * 15 + 1 = 31 long. The + 1 keeps the edge from having zero
        // length.
        const double reach =
            std::sqrt(bounds.SquareExtent()) + bounds.Distance(Bnd_Box(gp_Pnt(origin.x, origin.y, origin.z),
                                                                       gp_Pnt(origin.x, origin.y, origin.z)));
        TopoDS_Shape ray = BRepBuilderAPI_MakeEdge(line, 0, 2 * reach + 1).Shape();
        BRepExtrema_DistShapeShape dist(ray, target, 1e-9);
        // A miss of up to ten tolerances still counts: with a tolerance of 0.001 the ray may pass
        // the face at 0.01.
        if (!dist.IsDone() || dist.NbSolution() == 0 || dist.Value() > 10 * tolerance)
            return false;
        AppendDistanceSolutions(image, dist, brep->GetContext().GetMaxSolutions(), solutions);
        return !solutions.IsEmpty();
    } catch (const Standard_Failure&) {
        return false;
    }
}

namespace {

// The exact form of a surface or curve not held as a B-spline record (a plane, a cylinder, a curve in
// OpenCASCADE's form): its database bytes (kind, frame, sizes and domain) without its own attributes,
// which the database writes last; empty when it has none.
template <class T, class Write> std::vector<uint8_t> ExactForm(const T* p, Write write) {
    // The attributes are written a second time on their own just to learn their size, and that
    // many bytes are cut from the end of the full record: 200 bytes with 40 of attributes leave
    // 160. Separate tables keep the second write from affecting the first.
    IwByteWriter out, attributes;
    IwRecordTable table, attributeTable;
    try {
        write(out, p, table);
        IwWriteAttributes(attributes, *p, attributeTable);
    } catch (const IwFormatError&) {
        return {};
    } catch (const Standard_Failure&) {
        return {};
    }
    std::vector<uint8_t>& bytes = out.GetBytes();
    if (bytes.size() <= attributes.GetSize())
        return {};
    bytes.resize(bytes.size() - attributes.GetSize());
    // bytes is a reference into the local writer, so without the move the return would copy the
    // vector.
    return std::move(bytes);
}

// The test for empty matters: two surfaces that both have no exact form would otherwise compare as
// equal.
bool SameExactForms(const IwSurface* a, const IwSurface* b) {
    const std::vector<uint8_t> fa = ExactForm(a, IwWriteSurface), fb = ExactForm(b, IwWriteSurface);
    return !fa.empty() && fa == fb;
}

bool SameExactForms(const IwCurve* a, const IwCurve* b) {
    const std::vector<uint8_t> fa = ExactForm(a, IwWriteCurve), fb = ExactForm(b, IwWriteCurve);
    return !fa.empty() && fa == fb;
}

} // namespace

// With structureOnly it compares kind, degrees and sizes, a cheap test to run before the full one.
// The full test is exact, without tolerance. A B-spline and an analytic surface never match, even
// when they describe the same shape.
bool SurfacesIdentical(const IwSurface* a, const IwSurface* b, bool structureOnly) {
    if (!a || !b)
        return false;
    const bool splineA = a->IsKindOf(IW_BSPLINE_SURFACE), splineB = b->IsKindOf(IW_BSPLINE_SURFACE);
    if (!splineA || !splineB) {
        // Analytic surfaces: the same kind, and with structureOnly false the same frame, sizes and domain.
        if (splineA || splineB || a->GetType() != b->GetType())
            return false;
        return structureOnly || SameExactForms(a, b);
    }
    const gw_surface* ra = static_cast<const IwBSplineSurface*>(a)->GetGwNurbPointer();
    const gw_surface* rb = static_cast<const IwBSplineSurface*>(b)->GetGwNurbPointer();
    if (!ra || !rb)
        return false;
    if (ra->udegree != rb->udegree || ra->vdegree != rb->vdegree || ra->nu != rb->nu || ra->nv != rb->nv ||
        ra->uknots.last != rb->uknots.last || ra->vknots.last != rb->vknots.last)
        return false;
    if (structureOnly)
        return true;
    // Each control point takes four doubles, so a net of 4 by 3 points compares 48 numbers. The
    // sizes were found equal above, so the counts of the first surface hold for both.
    return SameDoubles(ra->net, rb->net, 4L * ra->nu * ra->nv) &&
           SameDoubles(ra->uknots.values, rb->uknots.values, ra->uknots.Count()) &&
           SameDoubles(ra->vknots.values, rb->vknots.values, ra->vknots.Count());
}

namespace {
// Lines held in exact form (trims of faces made over whole surfaces): the same point and direction.
bool SameLines(const IwCurve* a, const IwCurve* b, bool structureOnly) {
    // A false answer means that the two are not both lines, or that they differ. With
    // structureOnly two lines of the same dimension match wherever they lie.
    if (a->GetDim() != b->GetDim())
        return false;
    try {
        if (a->GetDim() == 2) {
            // DownCast gives a null handle for a curve of another type, which is how curves that
            // are not lines are turned away.
            Handle(Geom2d_Line) la = Handle(Geom2d_Line)::DownCast(a->GetGeom2dCurve());
            Handle(Geom2d_Line) lb = Handle(Geom2d_Line)::DownCast(b->GetGeom2dCurve());
            if (la.IsNull() || lb.IsNull())
                return false;
            const gp_Pnt2d pa = la->Location(), pb = lb->Location();
            const gp_Dir2d da = la->Direction(), db = lb->Direction();
            return structureOnly ||
                   (pa.X() == pb.X() && pa.Y() == pb.Y() && da.X() == db.X() && da.Y() == db.Y());
        }
        Handle(Geom_Line) la = Handle(Geom_Line)::DownCast(a->GetGeomCurve());
        Handle(Geom_Line) lb = Handle(Geom_Line)::DownCast(b->GetGeomCurve());
        if (la.IsNull() || lb.IsNull())
            return false;
        const gp_Pnt pa = la->Position().Location(), pb = lb->Position().Location();
        const gp_Dir da = la->Position().Direction(), db = lb->Position().Direction();
        return structureOnly || (pa.X() == pb.X() && pa.Y() == pb.Y() && pa.Z() == pb.Z() &&
                                 da.X() == db.X() && da.Y() == db.Y() && da.Z() == db.Z());
    } catch (const Standard_Failure&) {
        return false;
    }
}
} // namespace

// Null matches nothing, not even another null, so FacesAreIdentical has to treat edges without a
// curve itself. A B-spline does not match an exact form of the same shape.
bool CurvesIdentical(const IwCurve* a, const IwCurve* b, bool structureOnly) {
    if (!a || !b)
        return false;
    if (!a->IsKindOf(IW_BSPLINE_CURVE) && !b->IsKindOf(IW_BSPLINE_CURVE)) {
        // A failed line test is not final: the curves may be of another kind, such as circles, and
        // go on to the comparison of kind and written form.
        if (SameLines(a, b, structureOnly))
            return true;
        // Other exact forms (circles, curves in OpenCASCADE's form): the same kind and dimension, and with
        // structureOnly false the same form.
        if (a->GetType() != b->GetType() || a->GetDim() != b->GetDim())
            return false;
        return structureOnly || SameExactForms(a, b);
    }
    if (!a->IsKindOf(IW_BSPLINE_CURVE) || !b->IsKindOf(IW_BSPLINE_CURVE))
        return false;
    const gw_curve* ra = static_cast<const IwBSplineCurve*>(a)->GetGwNurbPointer();
    const gw_curve* rb = static_cast<const IwBSplineCurve*>(b)->GetGwNurbPointer();
    if (!ra || !rb)
        return false;
    // Equal orders and equal last indices are also what lets the comparison below read both
    // records with the counts of the first one.
    if (ra->order != rb->order || ra->cpts.last != rb->cpts.last || ra->knots.last != rb->knots.last)
        return false;
    if (structureOnly)
        return true;
    return SameDoubles(ra->cpts.points, rb->cpts.points, 4L * ra->cpts.Count()) &&
           SameDoubles(ra->knots.values, rb->knots.values, ra->knots.Count());
}

namespace {

// The two faces have as many loops, each of as many edge uses, and match says each pair of edge uses in
// the same place matches.
template <class Match> bool EdgeusesMatch(const IwFace* a, const IwFace* b, Match match) {
    IwTArray<IwLoopuse*> loopsA(64), loopsB(64);
    a->GetUpwardLoopuses(loopsA);
    b->GetUpwardLoopuses(loopsB);
    // Loops and edge uses are paired by position. A face whose loops come in another order, or
    // whose loop starts at another edge, therefore does not match, although it covers the same
    // area.
    if (loopsA.GetSize() != loopsB.GetSize())
        return false;
    for (size_t i = 0; i < loopsA.GetSize(); ++i) {
        IwTArray<IwEdgeuse*> usesA(128), usesB(128);
        loopsA[i]->GetEdgeuses(usesA);
        loopsB[i]->GetEdgeuses(usesB);
        if (usesA.GetSize() != usesB.GetSize())
            return false;
        for (size_t k = 0; k < usesA.GetSize(); ++k)
            if (!match(*usesA[k], *usesB[k]))
                return false;
    }
    return true;
}

} // namespace

// Runs from cheap to costly: the surfaces' structure, then the structure of all trims and edges,
// then their exact values, and last the surfaces' exact values. Both faces must list their loops
// and edge uses in the same order.
bool FacesAreIdentical(const IwFace* a, const IwFace* b) {
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    if (!SurfacesIdentical(a->GetSurface(), b->GetSurface(), true))
        return false;
    // Two passes over the whole face, so a difference in structure at the last edge is found
    // before any control points are compared.
    for (bool structureOnly : {true, false}) {
        const bool same = EdgeusesMatch(a, b, [&](const IwEdgeuse& ua, const IwEdgeuse& ub) {
            const IwEdge* ea = ua.GetEdge();
            const IwEdge* eb = ub.GetEdge();
            if (!CurvesIdentical(ua.GetUVTrimCurve(), ub.GetUVTrimCurve(), structureOnly))
                return false;
            // The interval does not depend on structureOnly, so testing it in the first pass is
            // enough.
            if (structureOnly && !(ea->GetInterval() == eb->GetInterval()))
                return false;
            // Poles (edges shrunk to a point, without a curve) match each other.
            const bool poles = !ea->GetCurve() && !eb->GetCurve();
            return poles || CurvesIdentical(ea->GetCurve(), eb->GetCurve(), structureOnly);
        });
        if (!same)
            return false;
    }
    return SurfacesIdentical(a->GetSurface(), b->GetSurface(), false);
}

namespace {

// The analytic surface's axes, and its sizes in kind order (none for a plane); false for other surfaces.
bool ElementaryForm(const IwSurface* surface, gp_Ax3& axes, double sizes[2]) {
    if (!surface || surface->IsKindOf(IW_BSPLINE_SURFACE))
        return false;
    try {
        Handle(Geom_ElementarySurface) form =
            Handle(Geom_ElementarySurface)::DownCast(surface->GetGeomSurface());
        if (form.IsNull())
            return false;
        axes = form->Position();
        // Sizes a kind does not use stay zero, so FaceIsMovedCopy can compare both entries without
        // asking for the kind.
        sizes[0] = sizes[1] = 0;
        if (auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(form); !cylinder.IsNull()) {
            sizes[0] = cylinder->Radius();
        } else if (auto cone = Handle(Geom_ConicalSurface)::DownCast(form); !cone.IsNull()) {
            sizes[0] = cone->RefRadius(), sizes[1] = cone->SemiAngle();
        } else if (auto sphere = Handle(Geom_SphericalSurface)::DownCast(form); !sphere.IsNull()) {
            sizes[0] = sphere->Radius();
        } else if (auto torus = Handle(Geom_ToroidalSurface)::DownCast(form); !torus.IsNull()) {
            sizes[0] = torus->MajorRadius(), sizes[1] = torus->MinorRadius();
        } else if (Handle(Geom_Plane)::DownCast(form).IsNull()) {
            return false;
        }
        return true;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Compares unit vectors by component, so opposite directions count as different even though they
// lie along the same axis.
bool SameDirections(const gp_Dir& a, const gp_Dir& b) {
    return std::abs(a.X() - b.X()) <= 1e-14 && std::abs(a.Y() - b.Y()) <= 1e-14 &&
           std::abs(a.Z() - b.Z()) <= 1e-14;
}

// Adds up the deviations of the three coordinates and compares the sum with the tolerance. With a
// = (1, 0, 0), b = (4, 0, 0) and an offset of (3, 0, 0) the sum is 0.
bool MovedBy(const gp_Pnt& a, const gp_Pnt& b, const IwVector3d& offset, double tolerance) {
    return std::abs(b.X() - a.X() - offset.x) + std::abs(b.Y() - a.Y() - offset.y) +
               std::abs(b.Z() - a.Z() - offset.z) <=
           tolerance;
}

// b is a moved by the offset over the same parametrisation: B-splines of the same degree and knots whose
// control points are a's moved, with the same weights; lines and circles with the same axes and radius.
bool CurveIsMovedCopy(const IwCurve* a, const IwCurve* b, const IwVector3d& offset, double tolerance) {
    if (a->IsKindOf(IW_BSPLINE_CURVE) != b->IsKindOf(IW_BSPLINE_CURVE) || a->GetType() != b->GetType())
        return false;
    if (a->IsKindOf(IW_BSPLINE_CURVE)) {
        const gw_curve* ra = static_cast<const IwBSplineCurve*>(a)->GetGwNurbPointer();
        const gw_curve* rb = static_cast<const IwBSplineCurve*>(b)->GetGwNurbPointer();
        // A translation changes neither order nor knots nor weights, so these must agree exactly,
        // and the tolerance applies to the control points alone.
        if (!ra || !rb || ra->order != rb->order || ra->dim != 3 || rb->dim != 3 ||
            ra->rational != rb->rational || ra->periodic != rb->periodic || ra->cpts.last != rb->cpts.last ||
            ra->knots.last != rb->knots.last ||
            !SameDoubles(ra->knots.values, rb->knots.values, ra->knots.Count()))
            return false;
        for (int32_t i = 0; i < int32_t(ra->cpts.Count()); ++i) {
            double pa[3], pb[3], wa = 1, wb = 1;
            ra->GetPoint(i, pa, &wa);
            rb->GetPoint(i, pb, &wb);
            if (wa != wb ||
                !MovedBy(gp_Pnt(pa[0], pa[1], pa[2]), gp_Pnt(pb[0], pb[1], pb[2]), offset, tolerance))
                return false;
        }
        return true;
    }
    try {
        const Handle(Geom_Curve) ga = a->GetGeomCurve(), gb = b->GetGeomCurve();
        // The location of a line is its point at parameter 0. Requiring it to move by the offset
        // rules out a line that coincides with the moved one but is parametrised from another
        // point.
        if (auto la = Handle(Geom_Line)::DownCast(ga), lb = Handle(Geom_Line)::DownCast(gb);
            !la.IsNull() && !lb.IsNull())
            return SameDirections(la->Position().Direction(), lb->Position().Direction()) &&
                   MovedBy(la->Position().Location(), lb->Position().Location(), offset, tolerance);
        // The x direction marks where a circle's parameter starts, so a circle turned about its
        // own axis is not accepted although it looks the same.
        if (auto ca = Handle(Geom_Circle)::DownCast(ga), cb = Handle(Geom_Circle)::DownCast(gb);
            !ca.IsNull() && !cb.IsNull())
            return SameDirections(ca->Position().Direction(), cb->Position().Direction()) &&
                   SameDirections(ca->Position().XDirection(), cb->Position().XDirection()) &&
                   ca->Radius() == cb->Radius() &&
                   MovedBy(ca->Position().Location(), cb->Position().Location(), offset, tolerance);
    } catch (const Standard_Failure&) {
    }
    // Reached by other exact forms, such as ellipses, and after a failure; these are reported as
    // not moved copies.
    return false;
}

} // namespace

// Recognises a face that is another one translated, without rotation, on a plane, cylinder, cone,
// sphere or torus; B-spline surfaces are turned away. A face is not a moved copy of itself. offset
// is set once the axes agree and so may be written even when the answer is false; use it only
// after true.
bool FaceIsMovedCopy(const IwFace* a, const IwFace* b, IwVector3d& offset) {
    if (!a || !b || a == b)
        return false;
    const IwSurface* sa = a->GetSurface();
    const IwSurface* sb = b->GetSurface();
    gp_Ax3 axesA, axesB;
    double sizesA[2], sizesB[2];
    // Direct tells right-handed from left-handed axes. Two systems can share their z and x
    // directions and still differ in y, which would mirror the parametrisation.
    if (!sa || !sb || sa->GetType() != sb->GetType() || !ElementaryForm(sa, axesA, sizesA) ||
        !ElementaryForm(sb, axesB, sizesB) || !(sa->GetNaturalUVDomain() == sb->GetNaturalUVDomain()) ||
        axesA.Direct() != axesB.Direct() || !SameDirections(axesA.Direction(), axesB.Direction()) ||
        !SameDirections(axesA.XDirection(), axesB.XDirection()))
        return false;
    const gp_Pnt la = axesA.Location(), lb = axesB.Location();
    offset = IwVector3d(lb.X() - la.X(), lb.Y() - la.Y(), lb.Z() - la.Z());
    // The rounding error of a double grows with its size, so the tolerance follows the largest
    // coordinate or size, and is at least that for 1. A move from the origin to (1000, 0, 0)
    // allows 1e-9.
    const double scale =
        std::max({1.0, std::abs(la.X()), std::abs(la.Y()), std::abs(la.Z()), std::abs(lb.X()),
                  std::abs(lb.Y()), std::abs(lb.Z()), sizesA[0], sizesA[1]});
    const double tolerance = 1e-12 * scale;
    for (int k = 0; k < 2; ++k)
        if (std::abs(sizesA[k] - sizesB[k]) > 1e-14 * std::max(1.0, std::abs(sizesA[k])))
            return false;
    // Moving a face leaves its UV trims and edge intervals unchanged, so they must match exactly,
    // while the edge curves must have moved by the offset of the surfaces.
    return EdgeusesMatch(a, b, [&](const IwEdgeuse& ua, const IwEdgeuse& ub) {
        const IwEdge* ea = ua.GetEdge();
        const IwEdge* eb = ub.GetEdge();
        if (!(ea->GetInterval() == eb->GetInterval()) ||
            !CurvesIdentical(ua.GetUVTrimCurve(), ub.GetUVTrimCurve(), false))
            return false;
        const IwCurve* ca = ea->GetCurve();
        const IwCurve* cb = eb->GetCurve();
        if (!ca || !cb)
            return !ca && !cb; // poles
        return CurveIsMovedCopy(ca, cb, offset, tolerance);
    });
}

// Takes the offset from the start vertices and then demands that the end vertices and the curve
// have moved by the same amount. The edges must run the same way, since start is compared with
// start. offset may be written even when the answer is false.
bool EdgeIsMovedCopy(const IwEdge* a, const IwEdge* b, IwVector3d& offset) {
    if (!a || !b || a == b || !a->GetCurve() || !b->GetCurve() || !(a->GetInterval() == b->GetInterval()))
        return false;
    const IwVertex *a0 = a->GetStartVertex(), *a1 = a->GetEndVertex();
    const IwVertex *b0 = b->GetStartVertex(), *b1 = b->GetEndVertex();
    // A closed edge, whose start and end are one vertex, can match only another closed edge.
    if (!a0 || !a1 || !b0 || !b1 || (a0 == a1) != (b0 == b1))
        return false;
    const IwPoint3d &p = a0->GetPoint(), &q = b0->GetPoint();
    offset = q - p;
    const double scale = std::max(
        {1.0, std::abs(p.x), std::abs(p.y), std::abs(p.z), std::abs(q.x), std::abs(q.y), std::abs(q.z)});
    const double tolerance = 1e-12 * scale;
    const IwPoint3d &e = a1->GetPoint(), &f = b1->GetPoint();
    return MovedBy(gp_Pnt(e.x, e.y, e.z), gp_Pnt(f.x, f.y, f.z), offset, tolerance) &&
           CurveIsMovedCopy(a->GetCurve(), b->GetCurve(), offset, tolerance);
}

namespace {

// The surface as the analytic kind T: itself when it is one, else what `recognise` finds in its NURBS form
// (kept alive in `made`); null when neither.
template <class T, class Recognise>
const T* AnalyticOrRecognised(const IwSurface* surface, IwKind_Type kind, Recognise recognise,
                              std::unique_ptr<T>& made) {
    if (!surface)
        return nullptr;
    if (surface->IsKindOf(kind))
        return static_cast<const T*>(surface);
    // Another analytic kind is not converted: asked for a cylinder, a cone gives null. Only
    // B-splines go on to recognition.
    if (!surface->IsKindOf(IW_BSPLINE_SURFACE))
        return nullptr;
    T* found = nullptr;
    const bool ok = recognise(GetKernelContext(), *static_cast<const IwBSplineSurface*>(surface), found, 1.0);
    // Takes ownership before the result is looked at, so an object left behind by a failed
    // recognition is freed too. The returned pointer is valid as long as made holds it, which is
    // why the callers copy the values out before they return.
    made.reset(found);
    return ok ? found : nullptr;
}

} // namespace

// Accepts a true cylinder or a B-spline recognised as one. The outputs are written after
// recognition succeeds, so on false they keep their values.
bool GetCylinderOfSurface(const IwSurface* surface, BaseParamPlane<double>& frame, double& radius,
                          double& height) {
    std::unique_ptr<IwCylinder> made;
    const IwCylinder* cylinder =
        AnalyticOrRecognised<IwCylinder>(surface, IW_CYLINDER, &IwCylinder::IsNurbSurfaceCylinder, made);
    if (!cylinder)
        return false;
    frame = AxisPlacementToPlane(cylinder->GetPlacement());
    radius = cylinder->GetRadius();
    height = cylinder->GetHeight();
    return true;
}

// Accepts cones that run to their apex and rejects truncated ones. The frame comes back at the
// wide end, and radius is the radius there.
bool GetConeOfSurface(const IwSurface* surface, BaseParamPlane<double>& frame, double& radius,
                      double& height) {
    std::unique_ptr<IwCone> made;
    const IwCone* cone = AnalyticOrRecognised<IwCone>(surface, IW_CONE, &IwCone::IsNurbSurfaceCone, made);
    if (!cone)
        return false;
    // Radii at both ends of the v domain, and the frame moved to the low end.
    const IwExtent1d v = cone->GetNaturalUVDomain().GetVInterval();
    // Along the cone's side the radius changes by v * sin and the height by v * cos. With a radius
    // of 5, a half angle of 30 degrees and v from -10 to 0, base is 5 - 10 * 0.5 = 0 and top is 5,
    // so the apex is at the low end.
    double s = std::sin(cone->GetHalfAngle()), c = std::cos(cone->GetHalfAngle());
    double base = cone->GetRadius() + v.GetMin() * s;
    double top = cone->GetRadius() + v.GetMax() * s;
    const double tiny = 1e-12;
    // Exactly one end may have a zero radius. Two zero radii leave no cone, and two others mean a
    // truncated one, which the next test turns away.
    if (std::abs(base) < tiny && std::abs(top) < tiny)
        return false;
    if (std::abs(base) > tiny && std::abs(top) > tiny)
        return false;
    BaseParamPlane<double> placement = AxisPlacementToPlane(cone->GetPlacement());
    placement.origin = placement.origin + placement.zAxis * (v.GetMin() * c);
    height = cone->GetHeight();
    if (height < tiny)
        return false;
    // The apex is at the low end, so the frame is moved up by the height to the wide end and
    // flipped there. Otherwise the low end is already the wide one and the frame stays.
    if (std::abs(base) < tiny) {
        placement.origin = placement.origin + placement.zAxis * height;
        placement.Flip();
    }
    frame = placement;
    // The radius formula can turn negative on the far side of the apex, hence the absolute values.
    radius = std::max(std::abs(base), std::abs(top));
    return true;
}

bool GetSphereOfSurface(const IwSurface* surface, BaseParamPlane<double>& frame, double& radius) {
    std::unique_ptr<IwSphere> made;
    const IwSphere* sphere =
        AnalyticOrRecognised<IwSphere>(surface, IW_SPHERE, &IwSphere::IsNurbSurfaceSphere, made);
    if (!sphere)
        return false;
    frame = AxisPlacementToPlane(sphere->GetPlacement());
    radius = sphere->GetRadius();
    return true;
}

// direction is 0 for a trim of constant u and 1 for one of constant v; reversed is 1 when the
// other parameter does not increase from the start of the trim curve to its end. On a domain 10
// wide, a trim from (2, 0) to (2, 3) has a box of width 0, below the tolerance of 1e-5, and gives
// direction 0 and reversed 0.
bool TrimIsIsoparametric(const IwEdgeuse* edgeuse, int& direction, int& reversed) {
    if (!edgeuse)
        return false;
    const IwCurve* trim = edgeuse->GetUVTrimCurve();
    const IwFace* face = edgeuse->GetFace();
    if (!trim || !face || !face->GetSurface())
        return false;
    IwExtent1d interval = TrimInterval(edgeuse, trim);
    IwExtent3d box;
    IwPoint3d start, end;
    if (!CurveBox(trim, interval, box) || trim->EvaluatePoint(interval.GetMin(), start) != IW_SUCCESS ||
        trim->EvaluatePoint(interval.GetMax(), end) != IW_SUCCESS)
        return false;
    IwExtent2d domain = TrimScaleDomain(face);
    double tolU = 1e-6 * domain.GetUInterval().GetLength();
    double tolV = 1e-6 * domain.GetVInterval().GetLength();
    // Uses the box of the whole trim, not its ends, so a curve that bulges between two aligned
    // ends is rejected. U is tested first, so a trim tiny in both directions counts as constant u.
    if (box.GetMax().x - box.GetMin().x < tolU) {
        direction = 0;
        reversed = start.y >= end.y ? 1 : 0;
        return true;
    }
    if (box.GetMax().y - box.GetMin().y < tolV) {
        direction = 1;
        reversed = start.x >= end.x ? 1 : 0;
        return true;
    }
    return false;
}

// Accepts a face with a single loop of at most four trims that run along u or v, no two of them on
// the same line. For a rectangle from (0, 0) to (2, 1) the trims give u values 0 and 2 and v
// values 0 and 1, and the joined boxes give the domain. The domain is written on success alone.
bool GetRectangularFaceUVBox(const IwFace* face, IwExtent2d& domain) {
    if (!face || !face->GetSurface())
        return false;
    IwTArray<IwLoopuse*> loops(32);
    face->GetUpwardLoopuses(loops);
    if (loops.GetSize() != 1)
        return false;
    IwTArray<IwEdgeuse*> uses(32);
    loops[0]->GetEdgeuses(uses);
    if (uses.GetSize() > 4)
        return false;
    IwExtent2d natural = TrimScaleDomain(face);
    // Coarser than the 1e-6 of the isoparametric test: this one decides whether two trims lie on
    // the same line.
    const double tol[2] = {1e-4 * natural.GetUInterval().GetLength(),
                           1e-4 * natural.GetVInterval().GetLength()};
    double values[2][4];
    int counts[2] = {0, 0};
    IwExtent3d running;
    for (const IwEdgeuse* use : uses) {
        int direction, reversed;
        if (!TrimIsIsoparametric(use, direction, reversed))
            return false;
        const IwCurve* trim = use->GetUVTrimCurve();
        IwExtent1d interval = TrimInterval(use, trim);
        IwPoint3d start;
        IwExtent3d box;
        if (trim->EvaluatePoint(interval.GetMin(), start) != IW_SUCCESS || !CurveBox(trim, interval, box))
            return false;
        // A trim of constant u is known by its u, one of constant v by its v, and the start point
        // supplies either.
        double value = direction == 0 ? start.x : start.y;
        // A side split into two edges repeats its value and makes the face fail, as does a cut
        // that returns along the same line.
        for (int k = 0; k < counts[direction]; ++k)
            if (std::abs(values[direction][k] - value) < tol[direction])
                return false;
        if (counts[direction] >= 4)
            return false;
        values[direction][counts[direction]++] = value;
        running.Union(box);
    }
    // Three different values in one direction mean a stepped outline, not a rectangle. A loop
    // without edge uses leaves the running box uninitialised and fails here as well.
    if (counts[0] > 2 || counts[1] > 2 || !running.IsInitialized())
        return false;
    domain = IwExtent2d(running.GetMin().x, running.GetMin().y, running.GetMax().x, running.GetMax().y);
    return true;
}

namespace {
// The sides are numbered 0 for lowest u, 1 for highest u, 2 for lowest v and 3 for highest v. side
// is written only when one matches.
bool TrimBoxDomainSide(const IwSurface* surface, const IwCurve* trimCurve, const IwExtent1d& interval,
                       int& side) {
    if (!surface || !trimCurve)
        return false;
    IwExtent3d box;
    if (!CurveBox(trimCurve, interval, box))
        return false;
    IwExtent2d d = surface->GetNaturalUVDomain();
    double u0 = d.GetUInterval().GetMin(), u1 = d.GetUInterval().GetMax();
    double v0 = d.GetVInterval().GetMin(), v1 = d.GetVInterval().GetMax();
    IwPoint2d lo(box.GetMin().x, box.GetMin().y), hi(box.GetMax().x, box.GetMax().y);
    auto near = [](const IwPoint2d& a, double u, double v) {
        double du = a.x - u, dv = a.y - v;
        // Compares squared distances, so 1e-12 means within 1e-6 in parameter units, whatever the
        // size of the domain.
        return du * du + dv * dv < 1e-12;
    };
    struct Candidate {
        int side;
        double ua, va, ub, vb;
    };
    const Candidate candidates[4] = {
        {0, u0, v0, u0, v1}, {3, u0, v1, u1, v1}, {1, u1, v0, u1, v1}, {2, u0, v0, u1, v0}};
    // Both corners of the trim's box must fall on the two ends of a side, so the trim has to cover
    // the side in full, in either direction. On a domain from (0, 0) to (1, 2) a trim box from (1,
    // 0) to (1, 2) gives side 1, and one that stops at (1, 1) gives none.
    for (const Candidate& c : candidates)
        if (near(lo, c.ua, c.va) && near(hi, c.ub, c.vb)) {
            side = c.side;
            return true;
        }
    return false;
}
} // namespace

// No edge is known here, so the trim is measured over its natural interval. For a trim that runs
// on beyond its edge, use the form that takes the edge use.
bool TrimCurveDomainSide(const IwSurface* surface, const IwCurve* trimCurve, int& side) {
    return trimCurve && TrimBoxDomainSide(surface, trimCurve, trimCurve->GetNaturalInterval(), side);
}

// Limits the trim to the part its edge covers before comparing. A domainSurface, when given,
// supplies the domain in place of the face's own surface.
bool TrimCurveDomainSide(const IwEdgeuse* edgeuse, int& side, const IwSurface* domainSurface) {
    const IwCurve* trim = edgeuse ? edgeuse->GetUVTrimCurve() : nullptr;
    const IwFace* face = edgeuse ? edgeuse->GetFace() : nullptr;
    return trim && face &&
           TrimBoxDomainSide(domainSurface ? domainSurface : face->GetSurface(), trim,
                             TrimInterval(edgeuse, trim), side);
}

bool VertexuseDomainCorner(const IwVertexuse* vertexuse, int& corner, const IwSurface* domainSurface) {
    if (!vertexuse || !vertexuse->GetEdgeuse())
        return false;
    const IwEdgeuse* use = vertexuse->GetEdgeuse();
    const IwFace* face = use->GetFace();
    if (!face || !face->GetSurface())
        return false;
    IwPoint2d uv;
    // The position comes from the edge use and not from the vertex's point in space, because on a
    // closed surface one point can lie on two sides of the domain and the use tells which one is
    // meant.
    if (use->NormalizedEvaluate(0, 1, uv) != IW_SUCCESS)
        return false;
    IwExtent2d d = (domainSurface ? domainSurface : face->GetSurface())->GetNaturalUVDomain();
    // The corners go round the domain from lowest u and v: 0 is (low, low), 1 is (low, high), 2 is
    // (high, high) and 3 is (high, low), given as u and v.
    const IwPoint2d corners[4] = {{d.GetUInterval().GetMin(), d.GetVInterval().GetMin()},
                                  {d.GetUInterval().GetMin(), d.GetVInterval().GetMax()},
                                  {d.GetUInterval().GetMax(), d.GetVInterval().GetMax()},
                                  {d.GetUInterval().GetMax(), d.GetVInterval().GetMin()}};
    for (int k = 0; k < 4; ++k) {
        IwVector2d diff = uv - corners[k];
        if (diff.Dot(diff) < 1e-12) {
            corner = k;
            return true;
        }
    }
    return false;
}
