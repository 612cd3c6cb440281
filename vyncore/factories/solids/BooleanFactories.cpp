/*
 * Turns the input lists of the boolean commands into kernel bodies, runs the operation on them and
 * reports which objects are replaced and which are new. ProcessObjects first offers the inputs to
 * the planar-curve version and goes on to B-reps only when that returns false. The source ids are
 * collected before the kernel work and handed with the result to AddBooleanResult, which makes the
 * document objects. On the B-rep path originals are filled only after the kernel gave a result, so
 * a failed operation replaces nothing.
 */
#include "factories/solids/BooleanFactories.h"

#include <algorithm>
#include <list>

#include "core/KernelContext.h"
#include "display/Viewport.h"
#include "document/ObjectList.h"
#include "factories/solids/BooleanOperations.h"
#include "factories/solids/ExtrudeFactory.h"
#include "factories/solids/PlanarCurveBooleans.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/Curve.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveEditing.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The position in the table is the input index that ProcessObjects reads: lists at 0 and 1, the
// flag at 2. Reordering the entries means changing those indices too.
constexpr InputDescriptor kBooleandifferenceInputs[] = {
    {FactoryInput_ObjectList, u"Base objects"},
    {FactoryInput_ObjectList, u"Cutting objects"},
    {FactoryInput_Bool, u"Keep cutting objects"},
};

constexpr InputDescriptor kBooleanintersectionInputs[] = {
    {FactoryInput_ObjectList, u"Base objects"},
    {FactoryInput_ObjectList, u"Intersectors"},
};

} // namespace

BooleanDifferenceFactory::BooleanDifferenceFactory() {
    asyncAllowed = true;
}

void BooleanDifferenceFactory::GetInputDescriptions(const InputDescriptor** table,
                                                    std::uint32_t* count) const {
    ReturnInputDescriptors(kBooleandifferenceInputs, table, count);
}

BooleanUnionFactory::BooleanUnionFactory() {
    asyncAllowed = true;
}

// Union and merge share the one-list table, which is why CombineObjectList reads input 0 for both.
void BooleanUnionFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

BooleanIntersectionFactory::BooleanIntersectionFactory() {
    asyncAllowed = true;
}

void BooleanIntersectionFactory::GetInputDescriptions(const InputDescriptor** table,
                                                      std::uint32_t* count) const {
    ReturnInputDescriptors(kBooleanintersectionInputs, table, count);
}

BooleanMergeFactory::BooleanMergeFactory() {
    asyncAllowed = true;
}

void BooleanMergeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

namespace {

// present tells a list that could not be read from one that holds no B-reps. The difference needs
// this: an empty cutter list may still give cutters from its curves.
std::vector<BRep*> CollectBRepItems(GeometryFactoryBase* factory, std::uint32_t index, bool& present) {
    std::vector<BRep*> out;
    CComClassPtr<ObjectList> list;
    present = factory->GetObjectListInput(index, list);
    if (present)
        list->CollectBReps(out);
    return out;
}

// Objects without a kernel B-rep are dropped, so the result can be shorter than the input and
// positions need not match. The kernel functions therefore test the count again and return null
// when too few are left.
std::vector<const IwBrep*> KernelBReps(const std::vector<BRep*>& breps) {
    std::vector<const IwBrep*> out;
    for (BRep* brep : breps)
        if (brep->GetIwBrep())
            out.push_back(brep->GetIwBrep());
    return out;
}

void AddToOriginals(const std::vector<BRep*>& breps, GeomObjectVector& originals) {
    for (BRep* brep : breps)
        originals.emplace_back(ToIVynGeomObject(brep));
}

// The normal of the construction-plane coordinate plane that contains the line; with two (a line along a
// construction axis), the one along which the targets are thinnest, so that the sheet swept along it crosses
// them. False when no coordinate plane contains the line.
bool LineCutterNormal(const Curve* line, const BoundingBox3d& box, Point3d& normal) {
    Point3d direction = line->GetEndPoint() - line->GetStartPoint();
    // A line whose ends coincide has no direction to normalize or to test against the planes.
    if (direction.Length() <= 1e-12)
        return false;
    direction.Normalize();
    ParamPlane xy, xz, yz;
    GetActiveConstructionPlane().GetOrthoPlanes(&xy, &xz, &yz);
    bool found = false;
    double thinnest = 0;
    for (const ParamPlane* plane : {&xy, &xz, &yz}) {
        Point3d n = plane->zAxis;
        n.Normalize();
        // The plane can hold the line when its normal is perpendicular to the direction. Only the
        // direction is tested, so a line parallel to the plane at some distance from it qualifies
        // as well.
        if (std::abs(n.Dot(direction)) > 1e-9)
            continue;
        double lo = 0, hi = 0;
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner choose max or min for x, y and z: corner 5 (binary 101) is
            // max x, min y, max z.
            const Point3d p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                            corner & 4 ? box.max.z : box.min.z);
            const double d = p.Dot(n);
            lo = corner == 0 ? d : std::min(lo, d);
            hi = corner == 0 ? d : std::max(hi, d);
        }
        // For a line along x with world-aligned planes, xy (normal z) and xz (normal y) both
        // qualify. With a box of 10 × 4 × 2 the extents are 2 along z and 4 along y, so z wins. On
        // a tie the earlier plane stays, because the comparison is strict.
        if (!found || hi - lo < thinnest) {
            found = true;
            thinnest = hi - lo;
            normal = n;
        }
    }
    return found;
}

// One cutting body: the curves swept along the normal through the whole box (1.2 times its extent along
// the normal, at least 1), capped when asked.
void SweepCutter(const IwTArray<IwCurve*>& kernelCurves, const Point3d& origin, const Point3d& n,
                 const BoundingBox3d& box, bool cap, std::vector<CComClassPtr<BRep>>& made) {
    double lo = 0, hi = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const Point3d p(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                        corner & 4 ? box.max.z : box.min.z);
        // Measured from the curves' origin, so that lo and hi are the distances the sweep must
        // reach from where the curves lie now.
        const double d = (p - origin).Dot(n);
        lo = corner == 0 ? d : std::min(lo, d);
        hi = corner == 0 ? d : std::max(hi, d);
    }
    // The sweep is centred on the box and overshoots it, which keeps the cutter's ends off the
    // targets' outer faces. With lo = -2 and hi = 8 the span is 12 and the shift -3, so it runs
    // from -3 to 9. A box flat along the normal at 0 gets the minimum span of 1, from -0.5 to 0.5.
    const double span = std::max(1.2 * (hi - lo), 1.0);
    const Matrix4d shift = Matrix4d::Translation(n * ((hi + lo) / 2 - span / 2));
    // The curves are moved in place, so the caller must pass copies of its own and not reuse them
    // for another sweep.
    for (size_t i = 0; i < kernelCurves.GetSize(); ++i)
        TransformIwCurve(kernelCurves[i], shift);
    if (BRep* cutter = ExtrudeCurvesLinear(kernelCurves, n, span, cap, false, true))
        made.emplace_back(cutter);
}

// Cutting bodies from the curves of a list: each closed planar loop group swept along its normal into a
// prism, each planar open chain along its normal into a sheet, and each straight line into a sheet
// perpendicular to a construction-plane coordinate plane that contains it; all through the whole box of
// the targets.
void MakeCuttersFromCurves(GeometryFactoryBase* factory, std::uint32_t index,
                           const std::vector<BRep*>& targets, std::vector<CComClassPtr<BRep>>& made) {
    CComClassPtr<ObjectList> list;
    std::vector<Curve*> curves;
    if (!factory->GetObjectListInput(index, list) || !list->CollectStandaloneCurves(curves))
        return;
    BoundingBox3d box;
    bool haveBox = false;
    for (BRep* target : targets) {
        BoundingBox3d b;
        if (!target->GetBoundingBox(&b))
            continue;
        box = haveBox ? BoundingBox3d(Point3d(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y),
                                              std::min(box.min.z, b.min.z)),
                                      Point3d(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y),
                                              std::max(box.max.z, b.max.z)))
                      : b;
        haveBox = true;
    }
    // Without a box there is no length to sweep through, so no cutter can be made.
    if (!haveBox)
        return;
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> open;
    JoinCurvesIntoLoops(curves, false, true, groups, open);
    // Inner loops go into the same extrusion as their outer loop instead of becoming cutters of
    // their own. The kernel curves belong to this lambda, which deletes them after the sweep,
    // whether or not a cutter came out.
    auto sweep = [&](const CurveChain& chain, const Point3d& origin, const Point3d& normal, bool cap) {
        IwTArray<IwCurve*> kernelCurves;
        chain.AddCurvesTo(kernelCurves);
        for (const CurveChain& inner : chain.innerChains)
            inner.AddCurvesTo(kernelCurves);
        SweepCutter(kernelCurves, origin, normal, box, cap, made);
        for (size_t i = 0; i < kernelCurves.GetSize(); ++i)
            delete kernelCurves[i];
    };
    // Closed groups are capped and give solid prisms; the open chains below stay uncapped and give
    // sheets.
    for (const CurveChainGroup& group : groups)
        sweep(group, group.planeOrigin, group.planeNormal, true);
    for (const CurveChain& chain : open) {
        std::vector<Curve*> members;
        chain.CollectCurveObjects(members);
        Point3d normal;
        // A single line fixes no plane of its own, so its sweep direction comes from the
        // construction plane. If no coordinate plane fits, the line gives no cutter.
        if (members.size() == 1 && members.front()->IsLine()) {
            if (LineCutterNormal(members.front(), box, normal))
                sweep(chain, members.front()->GetStartPoint(), normal, false);
        } else if (chain.planar && chain.planeNormal.Length() > 0.5) {
            // The length test tells a usable unit normal from a zero one, which would give no
            // direction to sweep along.
            sweep(chain, chain.planeOrigin, chain.planeNormal, false);
        }
    }
}

// Union and merge: the B-reps of "Objects" (at least two) combined into one result that replaces them.
void CombineObjectList(GeometryFactoryBase* factory, IwBrep* (*combine)(const std::vector<const IwBrep*>&),
                       GeomObjectVector& originals, GeomObjectVector& created) {
    bool present = false;
    std::vector<BRep*> objects = CollectBRepItems(factory, 0, present);
    if (!present || objects.size() < 2)
        return;
    MergeSourceIds sources;
    CollectMergeSourceIds(factory, sources);
    // The combine function works on copies and returns a new body. Null ends the update before
    // either output vector is touched, so the inputs stay in the document.
    IwBrep* result = combine(KernelBReps(objects));
    if (!result)
        return;
    AddBooleanResult(result, sources, created);
    AddToOriginals(objects, originals);
}

} // namespace

void AddBooleanResult(IwBrep* body, const MergeSourceIds& sources, GeomObjectVector& created) {
    if (!body)
        return;
    std::vector<IwBrep*> pieces;
    // A body that falls into two pieces gives two document objects, each with properties looked up
    // for itself.
    SeparateBRep(body, pieces);
    for (IwBrep* piece : pieces) {
        IwTArray<IwFace*> faces;
        piece->GetFaces(faces);
        for (size_t i = 0; i < faces.GetSize(); ++i)
            RemoveFaceuseAttribute(faces[i]);
        BRep* object = CreateBRepObject(piece, nullptr, nullptr, false);
        // A piece that cannot become an object is passed over; the remaining pieces are still
        // added.
        if (!object)
            continue;
        TakePropertiesFromMergeSources(object, sources);
        object->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
        created.emplace_back(ToIVynGeomObject(object));
    }
}

void BooleanDifferenceFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    if (RunPlanarCurveDifference(this, originals, created))
        return;
    bool haveBases = false, haveCutters = false;
    std::vector<BRep*> bases = CollectBRepItems(this, 0, haveBases);
    std::vector<BRep*> cutters = CollectBRepItems(this, 1, haveCutters);
    // Empty cutters are no reason to stop yet, since curves in the same list may still supply
    // some. The test for that follows once the curves are swept.
    if (!haveBases || !haveCutters || bases.empty())
        return;
    // Closed planar curves among the cutters cut as prisms through the bases; they live for this update.
    std::vector<CComClassPtr<BRep>> curveCutters;
    MakeCuttersFromCurves(this, 1, bases, curveCutters);
    // The swept bodies join a separate list because cutters is later added to originals, and they
    // are no document objects. curveCutters owns them and must outlive the raw pointers taken
    // here.
    std::vector<BRep*> allCutters = cutters;
    for (const CComClassPtr<BRep>& cutter : curveCutters)
        allCutters.push_back(cutter.Get());
    if (allCutters.empty())
        return;
    MergeSourceIds sources;
    CollectMergeSourceIds(this, sources);
    const std::vector<const IwBrep*> cutterBReps = KernelBReps(allCutters);
    std::vector<BRep*> succeeded;
    // Bases are cut independently, so one that fails in all tolerance attempts does not hold back
    // the others. The cutters can serve again for the next base because SubtractBReps works on
    // fresh copies.
    for (BRep* base : bases) {
        if (!base->GetIwBrep())
            continue;
        IwBrep* result = SubtractBReps(base->GetIwBrep(), cutterBReps);
        if (!result)
            continue;
        succeeded.push_back(base);
        AddBooleanResult(result, sources, created);
    }
    if (succeeded.empty())
        return;
    // Only the bases that gave a result are replaced; the others stay in the document.
    AddToOriginals(succeeded, originals);
    // Stays false when the input gives no value, so the cutting B-reps are replaced by default.
    // Curves that served as cutters are not added to originals in either case.
    bool keepCutters = false;
    GetBoolInput(2, keepCutters);
    if (!keepCutters)
        AddToOriginals(cutters, originals);
}

namespace {

// Gives the union the signature CombineObjectList expects. A manifold solid passes unchanged;
// another body is taken over by the tidying, which may return null when no face is left, and that
// counts as a failed union.
IwBrep* TidiedUnion(const std::vector<const IwBrep*>& breps) {
    IwBrep* body = UnionBRepList(breps);
    return body && !body->IsManifoldSolid() ? TidyNonManifoldUnion(body) : body;
}

} // namespace

void BooleanUnionFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    if (RunPlanarCurveCombination(this, IW_2D_UNION, originals, created))
        return;
    CombineObjectList(this, &TidiedUnion, originals, created);
}

void BooleanIntersectionFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    if (RunPlanarCurveIntersection(this, originals, created))
        return;
    bool haveBases = false, haveOthers = false;
    std::vector<BRep*> bases = CollectBRepItems(this, 0, haveBases);
    std::vector<BRep*> others = CollectBRepItems(this, 1, haveOthers);
    if (!haveBases || !haveOthers || bases.empty() || others.empty())
        return;
    MergeSourceIds sources;
    CollectMergeSourceIds(this, sources);
    // Each list is first reduced to one body. Null also stands for a result without faces, so
    // inputs that have nothing in common stay in the document instead of vanishing.
    IwBrep* result = IntersectBRepLists(KernelBReps(bases), KernelBReps(others));
    if (!result)
        return;
    AddBooleanResult(result, sources, created);
    AddToOriginals(bases, originals);
    AddToOriginals(others, originals);
}

void BooleanMergeFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    if (RunPlanarCurveCombination(this, IW_2D_MERGE, originals, created))
        return;
    // No tidying here: a merge keeps its inner walls, which TidyNonManifoldUnion would delete.
    // Bodies are folded in input order, whereas the union sorts them largest first.
    CombineObjectList(this, &MergeBRepsSplitting, originals, created);
}
