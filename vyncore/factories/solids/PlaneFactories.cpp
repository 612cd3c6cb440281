/*
 * Builds rectangular planar surfaces from picked inputs, and planar surfaces from curve loops and
 * the openings of B-reps. The three rectangle factories share one path: a reader turns the inputs
 * into a frame, width and height, and AppendPlane makes the object from them. The planar surface
 * factory joins its curves into loop groups first and then caps the B-reps of the same list. The
 * tests for coincident planes and the plane fit stand apart from the factories and keep no state.
 */
#include "factories/solids/PlaneFactories.h"

#include <cmath>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/curves/RectangleFactories.h"
#include "factories/solids/PlanarFaceBuilders.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveChains.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/ops/IwPrimitiveCreation.h"

namespace {

constexpr InputDescriptor kPlaneInputs[] = {
    {FactoryInput_CoordinateFrame, u"Base pt"},
    {FactoryInput_Point, u"Corner pt"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
};

constexpr InputDescriptor kPlane3PtsInputs[] = {
    {FactoryInput_Point, u"Pt A"},   {FactoryInput_Point, u"Pt B"},    {FactoryInput_Point, u"Pt C"},
    {FactoryInput_Double, u"Width"}, {FactoryInput_Double, u"Height"},
};

void AppendPlane(const ParamPlane& frame, double width, double height, GeomObjectVector& created) {
    if (BRep* plane = CreatePlaneObject(frame, width, height))
        created.emplace_back(ToIVynGeomObject(plane));
}

const FactoryPropertyEntry kPlane3PtsMembersEntries[] = {
    {u"rectWidth", &GetThreePointRectangleWidth, nullptr},
    {u"rectHeight", &GetThreePointRectangleHeight, nullptr},
    {u"customSnap", nullptr, &ThreePointRectangleSquareSnap},
};
const FactoryPropertyTable kPlane3PtsMembers = MakePropertyTable(kPlane3PtsMembersEntries);

} // namespace

void PlaneFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPlaneInputs, table, count);
}

void PlaneCenterFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPlaneInputs, table, count);
}

void Plane3PtsFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kPlane3PtsInputs, table, count);
}

const FactoryPropertyTable* Plane3PtsFactory::GetPropertyTable() const {
    return &kPlane3PtsMembers;
}

void PlanarSrfFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectListInputDescriptors, table, count);
}

// The value is not divided by the normal's length here, as ArePlanesCoincident does, so the bound
// is a distance only for a plane with a unit normal.
bool IsPointOnPlane(const PlaneEquation& plane, const Point3d& point) {
    return std::abs(plane.Evaluate(point)) <= GetGeometryTolerance() / 2;
}

bool ArePlanesCoincident(const PlaneEquation& a, const PlaneEquation& b) {
    Point3d na = a.Normal(), nb = b.Normal();
    const double la = na.Length(), lb = nb.Length();
    // Written as a negated comparison so that a NaN length is refused along with a zero one,
    // before either is divided by.
    if (!(la > 0) || !(lb > 0))
        return false;
    // The absolute value lets planes that face opposite ways count as coincident.
    if (std::abs(na.Dot(nb)) / (la * lb) <= kCosOneDegree)
        return false;
    // The point of a nearest the origin, measured on b's unit normal.
    const Point3d foot = na * (-a.d / (la * la));
    // Normal (0, 0, 2) with d = -10 gives the foot (0, 0, 2) * 10 / 4 = (0, 0, 5). Against b with
    // normal (0, 0, -1) and d = 5.0004 the value is 0.0004, within 0.0005, so the planes coincide.
    return std::abs(b.Evaluate(foot)) / lb <= GetGeometryTolerance() / 2;
}

bool PlanesFromPointNormals(const Point3d& p1, const Point3d& n1, const Point3d& p2, const Point3d& n2) {
    return ArePlanesCoincident(PlaneEquation(p1, n1), PlaneEquation(p2, n2));
}

bool FitPlaneToPoints(const Point3d* points, std::size_t count, Point3d& centre, Point3d& normal) {
    // This also keeps a count of zero away from the modulo and the division below. Two points pass
    // here but always fail later, since they give just one edge.
    if (count < 2)
        return false;
    Point3d n(0, 0, 0), sum(0, 0, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // The point before the first is the last, which closes the polygon. The unit square taken
        // counter-clockwise in the XY plane sums to n = (0, 0, 2), twice its area, so the order of
        // the points decides which way the normal faces.
        const Point3d& p = points[(i + count - 1) % count];
        const Point3d& q = points[i];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
        sum = sum + q;
    }
    centre = sum * (1.0 / double(count));
    // The sum also cancels for points that are not on one line, as in the bow tie (0,0), (1,1),
    // (1,0), (0,1). The fallback crosses the first edge of usable length with later ones until a
    // product is long enough: here (1,1) and (0,-1) give (0, 0, -1).
    if (n.Dot(n) < kZeroLengthSquared) {
        Point3d first(0, 0, 0);
        bool haveFirst = false;
        n = Point3d(0, 0, 0);
        for (std::size_t i = 1; i < count && n.Dot(n) < kZeroLengthSquared; ++i) {
            const Point3d edge = points[i] - points[i - 1];
            if (edge.Dot(edge) < kZeroLengthSquared)
                continue;
            if (!haveFirst) {
                first = edge;
                haveFirst = true;
            } else {
                n = CrossProduct(first, edge);
            }
        }
        // All the edges are parallel or too short, so no plane is determined. The centre has been
        // written by now, but the normal is left as the caller passed it.
        if (n.Dot(n) < kZeroLengthSquared)
            return false;
    }
    n.Normalize();
    normal = n;
    return true;
}

void PlaneFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (ReadCornerRectangle(this, frame, width, height))
        AppendPlane(frame, width, height, created);
}

void PlaneCenterFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    if (ReadCenterRectangle(this, frame, width, height))
        AppendPlane(frame, width, height, created);
}

void Plane3PtsFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    ParamPlane frame;
    double width = 0, height = 0;
    // Until the inputs make a full rectangle, the first edge, if there is one, is shown as a line.
    if (ReadThreePointRectangle(this, frame, width, height))
        AppendPlane(frame, width, height, created);
    else if (GeomObjectBase* line = FirstEdgePreview(this))
        created.emplace_back(ToIVynGeomObject(line));
}

void PlanarSrfFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    if (!GetObjectListInput(0, list))
        return;
    std::vector<Curve*> curves;
    list->CollectCurves(curves);
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> open;
    // Chains that stay open land in their own list and get no surface.
    if (!curves.empty())
        JoinCurvesIntoLoops(curves, false, true, groups, open);
    for (const CurveChainGroup& group : groups) {
        // A group that makes no face is skipped without stopping the others.
        IwBrep* brep = PlanarFaceFromLoopGroup(group);
        if (!brep)
            continue;
        BRep* object = CreateBRepObject(brep, nullptr, nullptr, false);
        if (!object)
            continue;
        object->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
        created.emplace_back(ToIVynGeomObject(object));
        // The curves are related to the new surface but not added to originals, unlike a capped
        // B-rep below, which its new object replaces one for one.
        std::vector<Curve*> sources;
        group.CollectAllCurveObjects(sources);
        RelateObjects(std::vector<GeomObjectBase*>(sources.begin(), sources.end()), object,
                      Relation_MadeFrom);
    }
    std::vector<BRep*> breps;
    list->CollectBReps(breps);
    for (BRep* brep : breps) {
        // The rim of a single planar face is itself a closed planar chain of naked edges, so
        // capping it would lay a second face over the first.
        if (brep->GetFaces().size() == 1 && brep->GetFaces()[0]->IsPlanar())
            continue;
        if (BRep* capped = CapPlanarHoles(brep)) {
            created.emplace_back(ToIVynGeomObject(capped));
            originals.emplace_back(ToIVynGeomObject(brep));
            RelateObjects(brep, capped, Relation_ReplacesOneForOne);
        }
    }
}
