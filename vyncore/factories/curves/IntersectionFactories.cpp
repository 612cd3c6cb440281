/*
 * Makes new curves and points from existing geometry: where objects cross, where curves and points
 * land on target objects, and the outline of shapes as seen from a view. Each ProcessObjects reads
 * its inputs by index, walks the objects, calls the kernel through their Iw handles and appends
 * what it makes to created. The kernel hands back raw curves that this code must delete or pass
 * on. Intersection and curve projection send them through TakeBSplineCurves and then AppendChains,
 * which joins loose pieces into curve objects, while the silhouette makes one object per piece.
 * Projecting a point along a direction reuses the curve intersection code with a temporary line.
 */
#include "factories/curves/IntersectionFactories.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "display/Viewport.h"
#include "document/ObjectList.h"
#include "factories/solids/ExtrudeFactory.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveIntersections.h"
#include "geometry/Face.h"
#include "geometry/KernelObjectLinks.h"
#include "geometry/KernelQueries.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The position in this table is the index that ProcessObjects and SetDefaultDirection pass to the
// input getters and setters: 0 and 1 are the lists, 2 the mode, 3 and 4 the direction points.
// Reordering the rows means changing those calls too.
constexpr InputDescriptor kProjectInputs[] = {
    {FactoryInput_ObjectList, u"BaseObjects"},
    {FactoryInput_ObjectList, u"TargetObjects"},
    {FactoryInput_String, u"Mode"},
    {FactoryInput_Point, u"Direction start pt"},
    {FactoryInput_Point, u"Direction end pt"},
};

// The cast is unchecked. It holds because kProjectMembers, the table that leads here, is returned
// only by ProjectFactory::GetPropertyTable.
HRESULT SetDefaultDirection(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant*) {
    static_cast<ProjectFactory*>(factory)->SetDefaultDirection();
    return S_OK;
}

const FactoryPropertyEntry kProjectMembersEntries[] = {
    {u"setDefaultDirection", nullptr, &SetDefaultDirection},
};
const FactoryPropertyTable kProjectMembers = MakePropertyTable(kProjectMembersEntries);

constexpr InputDescriptor kSilhouetteInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Camera"},
    {FactoryInput_Point, u"Direction"},    {FactoryInput_Bool, u"Perspective"},
    {FactoryInput_Bool, u"Include edges"},
};

constexpr double kSinOneDegree = 0.01745240643728351;

IwVector3d ToIwVector(const Point3d& p) {
    return IwVector3d(p.x, p.y, p.z);
}
Point3d FromIw(const IwVector3d& p) {
    return Point3d(p.x, p.y, p.z);
}

// Unit-length comparisons of two directions: within 1 degree of perpendicular.
bool ArePerpendicular(IwVector3d a, IwVector3d b) {
    // The vectors are taken by value, so scaling them here leaves the caller's untouched. A vector
    // that cannot be scaled to unit length has no direction and counts as not perpendicular.
    if (!a.Unitize() || !b.Unitize())
        return false;
    return std::abs(a.Dot(b)) < kSinOneDegree;
}

void DeleteKernelCurves(IwTArray<IwCurve*>& curves) {
    for (IwCurve* curve : curves)
        IwDeleteCurve(curve);
    // The pointers are dangling after the loop, so the array is emptied to keep a caller from
    // using or deleting them again.
    curves.RemoveAll();
}

// The B-spline curves of the array, lightened by knot removal; the others are deleted. The array is
// emptied; the caller owns what is returned.
std::vector<IwBSplineCurve*> TakeBSplineCurves(IwTArray<IwCurve*>& curves, double tolerance) {
    std::vector<IwBSplineCurve*> out;
    for (IwCurve* curve : curves) {
        // Null entries are skipped, so the result can be shorter than the array. The kind test
        // must come before the cast, because the array holds base class pointers.
        if (curve && curve->IsKindOf(IW_BSPLINE_CURVE)) {
            auto* bspline = static_cast<IwBSplineCurve*>(curve);
            bspline->RemoveExtraKnots(tolerance);
            out.push_back(bspline);
        } else if (curve) {
            IwDeleteCurve(curve);
        }
    }
    curves.RemoveAll();
    return out;
}

void DeleteBSplineCurves(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* curve : curves)
        IwDeleteCurve(curve);
    curves.clear();
}

// The curves joined into chains, each one curve object made from the sources; the kernel curves are
// deleted. Returns the new objects (owned by created).
std::vector<GeomObjectBase*> AppendChains(GeometryFactoryBase& factory, std::vector<IwBSplineCurve*>& curves,
                                          GeomObjectVector& created, GeomObjectBase* propertySource,
                                          bool factoryGenerated) {
    std::vector<GeomObjectBase*> results;
    if (curves.empty())
        return results;
    // The join builds new objects from the kernel curves but leaves the curves themselves with
    // this function, so they are deleted right after it, before the chains are handed on.
    std::vector<Curve*> chains;
    JoinKernelCurvesToObjects(curves, chains);
    DeleteBSplineCurves(curves);
    for (Curve* chain : chains) {
        // Projection passes the base curve here so that the result takes over its properties;
        // intersection passes null and the new curves keep their defaults.
        if (propertySource)
            GeomObjectBase::CopyObjectProperties(propertySource, chain);
        chain->SetFlag2(GeomObjectFlag2_UpdateWithHistory, factoryGenerated);
        // From here the reference in created keeps the object alive. The raw pointers in results
        // are only for relating the objects afterwards and must not outlive created.
        created.emplace_back(ToIVynGeomObject(chain));
        results.push_back(chain);
    }
    (void)factory;
    return results;
}

// Gives a box with valid false for a null object or a failed query. A fresh box is returned on
// failure, so values half written by the query cannot leak out; callers must test valid before
// using the box.
BoundingBox3d ObjectBox(const GeomObjectBase* object) {
    BoundingBox3d box;
    if (!object || !object->GetBoundingBox(&box))
        return BoundingBox3d();
    return box;
}

} // namespace

// ---- intersect --------------------------------------------------------------------------------------

IntersectFactory::IntersectFactory() {
    selectCreatedAfterUpdate = true;
    asyncAllowed = true;
}

void IntersectFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

// Adds a point object at each distinct place where the curve meets the other object. The relation
// is recorded from source rather than from curve, because the curve may be a temporary probe, as
// in ProjectPointAlongDirection. If other is not a curve, BRep or face, no parameters are
// collected and nothing is made.
void IntersectCurveWithObject(GeometryFactoryBase& factory, const Curve* curve, GeomObjectBase* other,
                              GeomObjectBase* source, GeomObjectVector& created, bool factoryGenerated) {
    if (!curve || !other || static_cast<const GeomObjectBase*>(curve) == other)
        return;
    std::vector<double> parameters;
    if (AsCurve(other) || AsBRep(other) || AsFace(other))
        GetCurveIntersectionParameters(curve, other, parameters);
    // A crossing at the seam of a closed curve can come back once from each side: one point per place.
    std::vector<Point3d> places;
    for (double t : parameters) {
        const Point3d p = curve->EvaluatePoint(t);
        // Places are compared in space, not by parameter: on a closed curve the first and last
        // parameters are far apart as numbers yet give the same point. The first hit within
        // tolerance is kept and later ones are dropped.
        if (std::any_of(places.begin(), places.end(),
                        [&](const Point3d& q) { return PointDistance(p, q) < GetGeometryTolerance(); }))
            continue;
        places.push_back(p);
    }
    for (const Point3d& at : places) {
        PointObject* point = CreatePointObject(at);
        if (!point)
            continue;
        point->SetFlag2(GeomObjectFlag2_UpdateWithHistory, factoryGenerated);
        created.emplace_back(ToIVynGeomObject(point));
        factory.RelateObjects(std::vector<GeomObjectBase*>{source, other}, point, Relation_MadeFrom);
    }
}

// Takes over the kernel curves and leaves the array empty, so the caller has nothing to delete
// after this call. One call relates the whole set of sources to the whole set of joined results.
void MakeIntersectionCurveObjects(GeometryFactoryBase& factory, IwTArray<IwCurve*>& curves,
                                  const std::vector<GeomObjectBase*>& sources, GeomObjectVector& created) {
    std::vector<IwBSplineCurve*> bsplines = TakeBSplineCurves(curves, 2 * GetGeometryTolerance());
    std::vector<GeomObjectBase*> results = AppendChains(factory, bsplines, created, nullptr, false);
    if (!results.empty())
        factory.RelateObjects(sources, results, Relation_MadeFrom);
}

// The sources are passed apart from the two BReps because the BReps may be temporary extrusions,
// in which case the relation must name the curves they came from. True means at least one object
// was added; ProcessObjects relies on this to decide whether to go on to the pairwise pass.
bool IntersectBReps(GeometryFactoryBase& factory, GeomObjectVector& created,
                    const std::vector<GeomObjectBase*>& sources, BRep* a, BRep* b) {
    if (!a || !b || !a->GetIwBrep() || !b->GetIwBrep() || a == b)
        return false;
    IwTArray<IwCurve*> curves;
    if (a->GetIwBrep()->BrepIntersect(GetKernelContext(), b->GetIwBrep(), 2 * GetGeometryTolerance(), 20,
                                      curves, nullptr) != IW_SUCCESS) {
        // A failed call may still have left curves in the array, so they are deleted before
        // returning.
        DeleteKernelCurves(curves);
        return false;
    }
    // Earlier pairs may already have filled created, so success is judged by its growth and not by
    // whether it is empty.
    const size_t before = created.size();
    MakeIntersectionCurveObjects(factory, curves, sources, created);
    return created.size() > before;
}

// Two faces with the same owner are skipped, which keeps the faces of one body from being
// intersected with each other. The kernel face is checked as well, since a face object can lack
// one.
void IntersectFaces(GeometryFactoryBase& factory, Face* a, Face* b, GeomObjectVector& created) {
    if (!a || !b || !a->GetIwFace() || !b->GetIwFace() || a->GetOwner() == b->GetOwner())
        return;
    IwTArray<IwCurve*> curves;
    if (a->GetIwFace()->FaceIntersect(GetKernelContext(), b->GetIwFace(), 2 * GetGeometryTolerance(), 20,
                                      curves) != IW_SUCCESS) {
        DeleteKernelCurves(curves);
        return;
    }
    MakeIntersectionCurveObjects(factory, curves, {a, b}, created);
}

// Works face by face, and each pair of faces is joined on its own. A cut that runs over three
// faces of the BRep therefore gives at least three separate curve objects, not one chain.
void IntersectBRepWithFace(GeometryFactoryBase& factory, BRep* brep, Face* face, GeomObjectVector& created) {
    if (!brep || !face || face->GetOwner() == brep)
        return;
    for (Face* other : brep->GetFaces())
        IntersectFaces(factory, face, other, created);
}

void IntersectFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    std::vector<GeomObjectBase*> objects;
    if (!GetObjectListInput(0, list) || !list->CollectObjects(objects))
        return;
    // Two planar curves in different planes: the 3-D curve both describe, where their extrusions across
    // the objects' box meet.
    if (objects.size() == 2 && AsCurve(objects[0]) && AsCurve(objects[1])) {
        // Both curves must lie in a plane with a usable normal. The normals are scaled to unit
        // length in the same condition, and the first failure stops further tests, so o and n may
        // be read only when planar is still true.
        Point3d o[2], n[2];
        bool planar = true;
        for (int i = 0; i < 2; ++i)
            planar =
                planar && AsCurve(objects[i])->GetControlPolygonPlane(o[i], n[i]) && n[i].Normalize() > 0;
        BoundingBox3d box;
        for (GeomObjectBase* object : objects) {
            BoundingBox3d b = ObjectBox(object);
            // The first valid box is assigned and later ones are added to it, so an object without
            // a box does not disturb the union. The cast to void gives both branches of the
            // conditional the same type.
            if (b.valid)
                box.valid ? box.AddBox(b) : (void)(box = b);
        }
        // Parallel planes are left out, since both extrusions would then run in the same
        // direction. As an example of the normal case, a circle in the XY plane is extruded along
        // Z and an arc in the XZ plane along Y; their meeting curve looks like the circle from
        // above and like the arc from the front.
        if (planar && !VectorsParallel(n[0], n[1]) && box.valid) {
            // The extrusions are only tools: they are never put in created, and the smart pointers
            // release them at the end of this block.
            CComClassPtr<BRep> a(ExtrudeCurveAcrossBox(AsCurve(objects[0]), box, o[0], n[0], false, true));
            CComClassPtr<BRep> b(ExtrudeCurveAcrossBox(AsCurve(objects[1]), box, o[1], n[1], false, true));
            // Returns only when a curve was really made. Otherwise the two curves go through the
            // pairwise pass below, which can still find the points where they cross.
            if (a && b && IntersectBReps(*this, created, objects, a.Get(), b.Get()))
                return;
        }
    }
    // Visits each unordered pair once: three objects give 0-1, 0-2 and 1-2. The curve tests come
    // first, so a pair with at least one curve gives points, and the later branches deal only with
    // BReps and faces. IntersectBRepWithFace expects the BRep first, hence the swapped arguments
    // in the last branch.
    for (size_t i = 0; i < objects.size(); ++i)
        for (size_t j = i + 1; j < objects.size(); ++j) {
            GeomObjectBase* a = objects[i];
            GeomObjectBase* b = objects[j];
            if (Curve* curve = AsCurve(a))
                IntersectCurveWithObject(*this, curve, b, a, created, false);
            else if (Curve* other = AsCurve(b))
                IntersectCurveWithObject(*this, other, a, b, created, false);
            else if (AsBRep(a) && AsBRep(b))
                IntersectBReps(*this, created, {a, b}, AsBRep(a), AsBRep(b));
            else if (AsFace(a) && AsFace(b))
                IntersectFaces(*this, AsFace(a), AsFace(b), created);
            else if (AsBRep(a) && AsFace(b))
                IntersectBRepWithFace(*this, AsBRep(a), AsFace(b), created);
            else if (AsFace(a) && AsBRep(b))
                IntersectBRepWithFace(*this, AsBRep(b), AsFace(a), created);
        }
}

// ---- project ----------------------------------------------------------------------------------------

ProjectFactory::ProjectFactory() {
    selectCreatedAfterUpdate = true;
    asyncAllowed = true;
}

void ProjectFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kProjectInputs, table, count);
}

const FactoryPropertyTable* ProjectFactory::GetPropertyTable() const {
    return &kProjectMembers;
}

namespace {

// Selected faces are kept twice: grouped by owning BRep for curve projection and closest points,
// and as a flat list for points projected along a direction.
struct ProjectTargets {
    std::vector<BRep*> breps;
    FaceGroups faceGroups;
    std::vector<Face*> faces;
    std::vector<Curve*> curves;
};

IwTArray<IwFace*> KernelFaces(const std::vector<Face*>& faces) {
    IwTArray<IwFace*> out;
    for (Face* face : faces)
        if (face && face->GetIwFace())
            out.Add(face->GetIwFace());
    return out;
}

// Deletes the pieces through AppendChains and relates each joined curve to its base. The results
// are flagged as factory generated, unlike those of the intersect factory.
void JoinProjectedPieces(GeometryFactoryBase& factory, std::vector<IwBSplineCurve*>& pieces, Curve* base,
                         GeomObjectVector& created) {
    for (GeomObjectBase* result : AppendChains(factory, pieces, created, base, true))
        factory.RelateObjects(base, result, Relation_MadeFrom);
}

// Projects the curve onto the target along the surface normals, segment by segment and face by
// face. The pieces are gathered over the whole curve and joined only at the end, so that a chain
// can run on across segment and face borders. The candidates limit which faces of the target may
// receive a piece.
void ProjectCurveClosestPoint(GeometryFactoryBase& factory, Curve* base, BRep* target,
                              const std::vector<Face*>& candidates, GeomObjectVector& created) {
    IwBrep* brep = target->GetIwBrep();
    if (!brep)
        return;
    const double tolerance = 2 * ToleranceForObject(target);
    std::vector<IwBSplineCurve*> pieces;
    for (const CComClassPtr<CurveSegment>& segment : base->GetSegments()) {
        IwBSplineCurve* curve = segment->GetIwCurve();
        if (!curve)
            continue;
        std::vector<IwFace*> faces;
        // A single candidate needs no search. With more, the segment is sampled and only faces
        // that are closest to some sample are projected onto, which avoids pieces on faces that
        // lie further away, such as the far side of a solid.
        if (candidates.size() == 1) {
            faces.push_back(candidates[0]->GetIwFace());
        } else {
            std::set<IwFace*> allowed;
            for (Face* face : candidates)
                allowed.insert(face->GetIwFace());
            const IwExtent1d d = curve->GetNaturalInterval();
            // Dividing by 99 makes the 100 samples include both ends of the segment: k = 0 gives 0
            // and k = 99 gives 1. A sample that cannot be evaluated or has no hit is passed over.
            for (int k = 0; k < 100; ++k) {
                IwPoint3d p;
                if (curve->EvaluatePoint(d.Evaluate(k / 99.0), p) != IW_SUCCESS)
                    continue;
                IwTopology* hit = nullptr;
                if (!ClosestPointOnBRep(brep, FromIw(p), nullptr, nullptr, nullptr, &hit) || !hit)
                    continue;
                IwFace* face = nullptr;
                // The closest point may fall on an edge, in which case the face of the edge's
                // primary edgeuse stands for it. Other kinds of hit leave face null and add
                // nothing.
                if (hit->IsKindOf(IW_FACE))
                    face = static_cast<IwFace*>(hit);
                else if (hit->IsKindOf(IW_EDGE) && static_cast<IwEdge*>(hit)->GetPrimaryEdgeuse())
                    face = static_cast<IwEdge*>(hit)->GetPrimaryEdgeuse()->GetFace();
                // The search runs over the whole BRep, so a hit on a face that is not a candidate
                // is dropped here. The find keeps each face once; a second entry would project the
                // same piece twice.
                if (face && allowed.count(face) && std::find(faces.begin(), faces.end(), face) == faces.end())
                    faces.push_back(face);
            }
        }
        for (IwFace* face : faces) {
            // One face is passed per call, so a failure on one face loses only that face's pieces.
            IwTArray<IwFace*> one;
            one.Add(face);
            IwTArray<IwCurve*> results;
            if (brep->CreateNormalProjectionCurves(GetKernelContext(), curve, one, tolerance, results) !=
                IW_SUCCESS) {
                DeleteKernelCurves(results);
                continue;
            }
            for (IwBSplineCurve* piece : TakeBSplineCurves(results, tolerance))
                pieces.push_back(piece);
        }
    }
    JoinProjectedPieces(factory, pieces, base, created);
}

// Differs from the closest point version in that the candidate faces go to the kernel together and
// no sampling is done. A segment that fails is skipped and the others still give their pieces.
void ProjectCurveAlongDirection(GeometryFactoryBase& factory, Curve* base, BRep* target,
                                const std::vector<Face*>& candidates, const Point3d& direction,
                                GeomObjectVector& created) {
    IwBrep* brep = target->GetIwBrep();
    if (!brep)
        return;
    const double tolerance = 2 * GetGeometryTolerance();
    const IwTArray<IwFace*> faces = KernelFaces(candidates);
    std::vector<IwBSplineCurve*> pieces;
    for (const CComClassPtr<CurveSegment>& segment : base->GetSegments()) {
        if (!segment->GetIwCurve())
            continue;
        IwTArray<IwCurve*> results;
        if (brep->CreateParallelProjectionCurves(GetKernelContext(), segment->GetIwCurve(),
                                                 ToIwVector(direction), faces, tolerance,
                                                 results) != IW_SUCCESS) {
            DeleteKernelCurves(results);
            continue;
        }
        for (IwBSplineCurve* piece : TakeBSplineCurves(results, tolerance))
            pieces.push_back(piece);
    }
    JoinProjectedPieces(factory, pieces, base, created);
}

// Lays a line through the point along the direction, sized by the target's box, and intersects it
// with the target. Each crossing becomes a point, so one base point can give several results. A
// target without a valid box gives none.
void ProjectPointAlongDirection(GeometryFactoryBase& factory, PointObject* point, GeomObjectBase* target,
                                const Point3d& direction, GeomObjectVector& created) {
    const BoundingBox3d box = ObjectBox(target);
    if (!box.valid)
        return;
    IwBSplineCurve* line =
        LineCurveAcrossBox(point->GetPoint(), point->GetPoint() + direction, false, box, 0.5, nullptr);
    if (!line)
        return;
    CComClassPtr<Curve> probe(CreateCurveObject(&line, 1, nullptr, false, true));
    // The line is passed by address, so after a failed call the pointer shows whether it is still
    // held here; only then is it deleted.
    if (!probe) {
        if (line)
            IwDeleteCurve(line);
        return;
    }
    // The base point is given as the source, so the new points are related to it and not to the
    // probe, which is released when this function returns.
    IntersectCurveWithObject(factory, probe.Get(), target, point, created, true);
}

void AppendPoint(GeometryFactoryBase& factory, const Point3d& at, const std::vector<GeomObjectBase*>& sources,
                 GeomObjectVector& created) {
    PointObject* made = CreatePointObject(at);
    if (!made)
        return;
    made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    created.emplace_back(ToIVynGeomObject(made));
    factory.RelateObjects(sources, made, Relation_MadeFrom);
}

} // namespace

void ProjectFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> baseList, targetList;
    platform::WString mode;
    if (!GetObjectListInput(0, baseList) || !GetObjectListInput(1, targetList) || !GetStringInput(2, mode))
        return;
    std::vector<Curve*> curves;
    std::vector<PointObject*> points;
    baseList->CollectCurves(curves);
    baseList->CollectPointObjects(points);
    ProjectTargets targets;
    targetList->CollectBReps(targets.breps);
    for (const ComPtr<IVynGeomObject>& item : targetList->Items())
        if (Face* face = AsFace(GetGeomObjectBaseOf(item.Get())))
            targets.faces.push_back(face);
    targetList->CollectCurves(targets.curves);
    GroupFacesByOwnerBRep(targets.faces, targets.faceGroups);

    // Only the ASCII letters are lowered, which is enough to match "ClosestPt" in whatever case it
    // is given. Any other mode string falls through to projection along the direction.
    platform::WString lower = mode;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    if (lower == u"closestpt") {
        for (Curve* curve : curves) {
            for (BRep* brep : targets.breps)
                ProjectCurveClosestPoint(*this, curve, brep, brep->GetFaces(), created);
            // Curve projection runs on the owner's kernel BRep, so faces without an owner are
            // skipped here. The point loop below works on single faces and has no such test.
            for (auto& [owner, faces] : targets.faceGroups)
                if (owner)
                    ProjectCurveClosestPoint(*this, curve, owner, faces, created);
        }
        for (PointObject* point : points) {
            for (BRep* brep : targets.breps) {
                Point3d closest;
                if (brep->GetIwBrep() && ClosestPointOnBRep(brep->GetIwBrep(), point->GetPoint(), &closest,
                                                            nullptr, nullptr, nullptr))
                    AppendPoint(*this, closest, {point, brep}, created);
            }
            for (auto& [owner, faces] : targets.faceGroups) {
                // A negative value means that no face has given a point yet, which is clear
                // because a distance cannot be below zero. With distances 5, 3 and 4 the second
                // face wins, and the group gives one point instead of three.
                double best = -1;
                Point3d nearest;
                for (Face* face : faces) {
                    Point3d closest;
                    if (!ClosestPointOnIwFace(face->GetIwFace(), point->GetPoint(), &closest, nullptr,
                                              nullptr))
                        continue;
                    const double d = PointDistance(closest, point->GetPoint());
                    if (best < 0 || d < best)
                        best = d, nearest = closest;
                }
                if (best >= 0) {
                    std::vector<GeomObjectBase*> sources{point};
                    // The whole group is recorded as the source, not only the winning face,
                    // because each face in it had a part in the choice.
                    sources.insert(sources.end(), faces.begin(), faces.end());
                    AppendPoint(*this, nearest, sources, created);
                }
            }
            for (Curve* curve : targets.curves) {
                double t = 0;
                if (curve->GetClosestParameter(point->GetPoint(), t))
                    AppendPoint(*this, curve->EvaluatePoint(t), {point, curve}, created);
            }
        }
        return;
    }
    // The limit is on the squared distance, so it stands for points closer than 1e-12. Stopping
    // here keeps the normalization below from working on a vector with no direction.
    Point3d start, end;
    if (!GetPointInput(3, start) || !GetPointInput(4, end) || PointDistanceSquared(start, end) < 1e-24)
        return;
    Point3d d = end - start;
    d.Normalize();
    for (Curve* curve : curves) {
        for (BRep* brep : targets.breps)
            ProjectCurveAlongDirection(*this, curve, brep, brep->GetFaces(), d, created);
        for (auto& [owner, faces] : targets.faceGroups)
            if (owner)
                ProjectCurveAlongDirection(*this, curve, owner, faces, d, created);
    }
    for (PointObject* point : points) {
        for (BRep* brep : targets.breps)
            ProjectPointAlongDirection(*this, point, brep, d, created);
        for (Face* face : targets.faces)
            ProjectPointAlongDirection(*this, point, face, d, created);
        for (Curve* curve : targets.curves)
            ProjectPointAlongDirection(*this, point, curve, d, created);
    }
    // The direction is shown as a construction line between the two input points. It is added as a
    // UI object and not to created, so it is not part of the result.
    if (!uiGeometryDisabled)
        if (ConstructionLine* line = CreateConstructionLine(Line3d(start, end), true))
            AddUIObject(ToIVynGeomObject(line), true);
}

// Fills inputs 3 and 4 from the base curves. The first curve with a plane of its own gives its
// origin and normal. If there is none, the first straight line lying in a coordinate plane gives
// its midpoint and a plane normal. When neither is found, both inputs stay as they were.
void ProjectFactory::SetDefaultDirection() {
    CComClassPtr<ObjectList> baseList, targetList;
    std::vector<Curve*> curves;
    if (!GetObjectListInput(0, baseList) || !baseList->CollectCurves(curves))
        return;
    for (Curve* curve : curves) {
        Point3d origin, normal;
        if (curve->GetControlPolygonPlane(origin, normal) && normal.Normalize() > 0) {
            SetPointInput(3, origin);
            SetPointInput(4, origin + normal);
            return;
        }
    }
    BoundingBox3d box;
    if (GetObjectListInput(1, targetList)) {
        std::vector<GeomObjectBase*> targets;
        targetList->CollectObjects(targets);
        for (GeomObjectBase* object : targets) {
            BoundingBox3d b = ObjectBox(object);
            if (b.valid)
                box.valid ? box.AddBox(b) : (void)(box = b);
        }
        // The corners are stored apart from the box limits, so they must be refreshed after the
        // last AddBox and before the loop below reads them.
        box.UpdateCorners();
    }
    ParamPlane world;
    world.origin = {0, 0, 0}, world.xAxis = {1, 0, 0}, world.yAxis = {0, 1, 0}, world.zAxis = {0, 0, 1};
    for (Curve* curve : curves) {
        Line3d line;
        if (!curve->IsLine() || !curve->GetLine(line))
            continue;
        Point3d along = line.end - line.start;
        if (along.Normalize() <= 0)
            continue;
        // The coordinate planes of the construction plane (else of the world) that hold the line.
        for (const ParamPlane& frame : {GetActiveConstructionPlane(), world}) {
            std::vector<Point3d> normals;
            // An axis qualifies when it is perpendicular to the line and the line's start lies in
            // the plane through the frame origin with that normal. A line along X through the
            // origin passes for zAxis and yAxis but fails for xAxis, where the dot product is 1.
            // zAxis is tested first, so it is the default choice.
            for (const Point3d& axis : {frame.zAxis, frame.xAxis, frame.yAxis})
                if (std::abs(axis.Dot(along)) < 1e-9 &&
                    std::abs((line.start - frame.origin).Dot(axis)) < 1e-9)
                    normals.push_back(axis);
            if (normals.empty())
                continue;
            Point3d chosen = normals[0];
            if (normals.size() > 1 && box.valid)
                for (const Point3d& n : normals) {
                    int above = 0, below = 0;
                    for (const Point3d& corner : box.corners)
                        ((corner - frame.origin).Dot(n) > 0 ? above : below) += 1;
                    if (above > 0 && below > 0) {
                        chosen = n;
                        break;
                    }
                }
            const Point3d mid = (line.start + line.end) * 0.5;
            SetPointInput(3, mid);
            SetPointInput(4, mid + chosen);
            return;
        }
    }
}

// ---- silhouette -------------------------------------------------------------------------------------

SilhouetteFactory::SilhouetteFactory() {
    selectCreatedAfterUpdate = true;
    asyncAllowed = true;
}

void SilhouetteFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kSilhouetteInputs, table, count);
}

// Tells whether the edge divides a face turned towards the viewer from one turned away, along its
// whole length. It is tested at 11 places, and a single contradicting sample rejects the edge. A
// lamina edge has a face on one side only and counts at once.
bool IsSilhouetteEdge(const Point3d& direction, const IwEdge* edge, const Point3d& camera, bool perspective) {
    if (!edge)
        return false;
    if (edge->IsLamina())
        return true;
    const IwEdgeuse* u = edge->GetPrimaryEdgeuse();
    const IwEdgeuse* r = u ? u->GetRadial() : nullptr;
    // Without a second edgeuse there is no neighbouring face to compare with.
    if (!u || !r || r == u)
        return false;
    const IwExtent1d interval = edge->GetInterval();
    const IwVector3d d = ToIwVector(direction);
    for (int k = 0; k <= 10; ++k) {
        const double t = interval.Evaluate(k / 10.0);
        IwPoint3d pu, pr;
        IwVector3d bu, br, tu, tr, nu, nr;
        if (u->EvaluateBinormal(t, 0, pu, bu, tu, nu) != IW_SUCCESS ||
            r->EvaluateBinormal(t, 0, pr, br, tr, nr) != IW_SUCCESS)
            return false;
        bool backU = false, backR = false;
        if (perspective) {
            const IwVector3d eye = ToIwVector(camera);
            // A sample level with or behind the camera rejects the whole edge. Only the sign
            // matters, so the direction need not have unit length in perspective.
            if ((pu - eye).Dot(d) <= 0)
                return false;
            IwVector3d toEye = eye - pu;
            toEye.Unitize();
            nu.Unitize(), nr.Unitize();
            backU = toEye.Dot(nu) <= 0, backR = toEye.Dot(nr) <= 0;
        } else {
            // When just one face is seen edge-on, its sign is unreliable, so the sample neither
            // confirms nor rejects. For a cube seen straight from above, the edges of the top face
            // skip every sample and are accepted. The upright edges have both faces edge-on with
            // dot products of 0, so both count as turned away and the edge is rejected.
            const bool edgeOnU = ArePerpendicular(nu, d), edgeOnR = ArePerpendicular(nr, d);
            if (edgeOnU != edgeOnR)
                continue;
            backU = nu.Dot(d) <= 0, backR = nr.Dot(d) <= 0;
        }
        if (backU == backR)
            return false;
    }
    return true;
}

void SilhouetteFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    Point3d camera, direction;
    if (!GetObjectListInput(0, list) || !GetPointInput(1, camera) || !GetPointInput(2, direction))
        return;
    bool perspective = false, edges = false;
    // The two switches are optional: an input that cannot be read counts as false instead of
    // stopping the factory.
    if (!GetBoolInput(3, perspective))
        perspective = false;
    if (!GetBoolInput(4, edges))
        edges = false;
    // A parallel view is defined by the direction alone, so one without length ends the work. In
    // perspective the camera point defines the view and the direction is left as given.
    if (!perspective && direction.Normalize() <= 0)
        return;
    std::vector<GeomObjectBase*> objects;
    list->CollectObjects(objects);
    // Shared by the whole run, because two neighbouring faces list the same edge and it would
    // otherwise be copied twice.
    std::set<const IwEdge*> seen;
    for (GeomObjectBase* object : objects) {
        std::vector<Face*> faces;
        if (BRep* brep = AsBRep(object))
            faces = brep->GetFaces();
        else if (Face* face = AsFace(object))
            faces.push_back(face);
        if (faces.empty() || !faces[0]->GetIwFace())
            continue;
        // One tolerance serves the whole object and is taken from the BRep of its first face,
        // which is why that face must have a kernel face. It is ten times wider in perspective.
        double tol = 2 * ToleranceForBrep(faces[0]->GetIwFace()->GetBrep());
        if (perspective)
            tol *= 10;
        for (Face* face : faces) {
            IwFace* iwFace = face->GetIwFace();
            if (!iwFace || !iwFace->GetSurface())
                continue;
            IwVector3d point, normal;
            const bool planar = IsPlanarFace(iwFace, &point, &normal);
            // A flat face seen edge-on is passed over together with its edges. An edge it shares
            // with a face that is not edge-on is still tested when the loop reaches that
            // neighbour.
            if (planar && !perspective && ArePerpendicular(normal, ToIwVector(direction)))
                continue;
            // Only curved faces can have an outline within them. It is traced over the full
            // surface, which may reach beyond the face, and then trimmed to the face. The traced
            // curves are still held here after trimming and are deleted even when tracing fails.
            if (!planar) {
                IwTArray<IwCurve*> traced, inside;
                const IwSurface* surface = iwFace->GetSurface();
                if (surface->CreateSilhouetteCurves(GetKernelContext(), surface->GetNaturalUVDomain(),
                                                    ToIwVector(perspective ? camera : direction), perspective,
                                                    tol, traced) == IW_SUCCESS)
                    iwFace->CreateCurvesByTrimming(GetKernelContext(), tol, traced, inside);
                DeleteKernelCurves(traced);
                for (IwBSplineCurve* curve : TakeBSplineCurves(inside, 2 * tol)) {
                    // The call takes the pointer by address and may take over the curve. Whatever
                    // is still set after a failure belongs to this loop and is deleted.
                    IwBSplineCurve* owned = curve;
                    if (Curve* made = CreateCurveObject(&owned, 1, nullptr, false, true))
                        created.emplace_back(ToIVynGeomObject(made));
                    else if (owned)
                        IwDeleteCurve(owned);
                }
            }
            if (!edges)
                continue;
            IwTArray<IwEdge*> faceEdges;
            iwFace->GetEdges(faceEdges);
            for (IwEdge* edge : faceEdges) {
                if (!seen.insert(edge).second)
                    continue;
                if (!IsSilhouetteEdge(direction, edge, camera, perspective))
                    continue;
                // The object is a copy, so the edge's own curve stays with its body. An edge
                // without a parent object gives nothing.
                if (Curve* parent = GetEdgeParentObject(edge))
                    if (Curve* copy = CopyCurveObject(parent))
                        created.emplace_back(ToIVynGeomObject(copy));
            }
        }
    }
}
