/*
 * Sweeps curves and faces into B-reps, either along a straight direction or along a path curve.
 * GatherProfiles sorts the input list into loop groups, chains and faces, GetExtrusionFrame
 * derives a base point and direction from them, and ProcessObjects settles the distance or path
 * and calls one sweep function per profile. The directions remembered in m_directions are shared
 * between the last two steps, so the frame has to be worked out before any profile is swept.
 * Failed sweeps return null and leave no result for that profile.
 */
#include "factories/solids/ExtrudeFactory.h"

#include <cfloat>
#include <cmath>
#include <list>
#include <map>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "document/DocumentServices.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/Curve.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveEditing.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/ops/IwPrimitiveCreation.h"

namespace {

// The inputs are read by their index here: 0 objects, 1 and 2 distance, 3 and 4 direction, 5 caps,
// 6 both sides, 7 path, 8 path reversed. Reordering the table means changing each of those calls.
constexpr InputDescriptor kExtrudeInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Point, u"Distance pt"},
    {FactoryInput_Double, u"Distance"},    {FactoryInput_Point, u"Dir A"},
    {FactoryInput_Point, u"Dir B"},        {FactoryInput_Bool, u"Cap ends"},
    {FactoryInput_Bool, u"Both sides"},    {FactoryInput_Object, u"Path"},
    {FactoryInput_Bool, u"Path reversed"},
};

// Gives scripts the frame ProcessObjects would use, with the base point as origin and the
// direction as normal. It fails when there are neither direction points nor an object list.
HRESULT GetExtrusionPlane(GeometryFactoryBase* factory, Variant*, std::uint32_t, Variant* result) {
    Point3d base, direction;
    bool explicitFrame = false;
    if (!static_cast<ExtrudeFactory*>(factory)->GetExtrusionFrame(base, direction, explicitFrame))
        return E_FAIL;
    ParamPlane frame;
    frame.SetOriginAndNormal(base, direction);
    return CoordinateFrameToVariant(frame, result);
}

const FactoryPropertyEntry kExtrudeMembersEntries[] = {
    {u"getExtrusionPlane", nullptr, &GetExtrusionPlane},
};
const FactoryPropertyTable kExtrudeMembers = MakePropertyTable(kExtrudeMembersEntries);

IwVector3d ToIw(const Point3d& p) {
    return IwVector3d(p.x, p.y, p.z);
}

// Frees the curves and empties the array, so no dangling pointers remain in it.
void DeleteCurves(IwTArray<IwCurve*>& curves) {
    for (size_t i = 0; i < curves.GetSize(); ++i)
        delete curves[i];
    curves.RemoveAll();
}

std::vector<IwCurve*> ToVector(const IwTArray<IwCurve*>& curves) {
    std::vector<IwCurve*> out;
    for (size_t i = 0; i < curves.GetSize(); ++i)
        out.push_back(curves[i]);
    return out;
}

// The profiles of the "Objects" list.
struct Profiles {
    std::list<CurveChainGroup> groups;
    std::list<CurveChain> chains;
    std::vector<Face*> faces;
    // Place of each curve or face in the input list, counted from 1. GetExtrusionFrame uses it to
    // let the last listed profile decide the plane.
    std::map<GeomObjectBase*, int> positions;
};

bool GatherProfiles(GeometryFactoryBase* factory, Profiles& out) {
    CComClassPtr<ObjectList> list;
    if (!factory->GetObjectListInput(0, list))
        return false;
    std::vector<Curve*> curves;
    int position = 0;
    for (const ComPtr<IVynGeomObject>& item : list->Items()) {
        GeomObjectBase* base = GetGeomObjectBaseOf(item.Get());
        // Counted for each item, even one that is no usable profile, so positions match the list.
        ++position;
        if (Curve* curve = AsCurve(base)) {
            curves.push_back(curve);
            out.positions[curve] = position;
        } else if (Face* face = AsFace(base)) {
            out.faces.push_back(face);
            out.positions[face] = position;
        } else if (BRep* brep = AsBRep(base); brep && brep->GetFaces().size() == 1) {
            // A B-rep with one face stands for that face. One with more faces is skipped, and its
            // faces must be picked singly.
            out.faces.push_back(brep->GetFaces()[0]);
            out.positions[brep->GetFaces()[0]] = position;
        }
    }
    if (!curves.empty())
        JoinCurvesIntoLoops(curves, false, true, out.groups, out.chains);
    return true;
}

// Expects unit normals, which may point in opposite directions. The planes must be within one
// degree of parallel and 0.0005 apart.
bool PlanesCoincide(const Point3d& p1, const Point3d& n1, const Point3d& p2, const Point3d& n2) {
    if (std::abs(n1.Dot(n2)) <= kCosOneDegree)
        return false;
    // The foot of the origin on the first plane, measured from the second.
    const Point3d foot = n1 * p1.Dot(n1);
    return std::abs((foot - p2).Dot(n2)) <= 0.0005;
}

// True only if each face is the lone face of its B-rep and lies in the plane of the first. A face
// picked from a larger solid makes the answer false.
bool AreProfileFacesCoplanar(const std::vector<Face*>& faces) {
    if (faces.empty())
        return false;
    Point3d p0, n0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        Face* face = faces[i];
        if (!face->GetOwner() || face->GetOwner()->GetFaces().size() != 1)
            return false;
        Point3d p, n;
        if (!face->GetPlaneNormal(&p, &n))
            return false;
        if (i == 0) {
            p0 = p;
            n0 = n;
        } else if (!PlanesCoincide(p0, n0, p, n)) {
            return false;
        }
    }
    return true;
}

// A chain's points for the base point: the control polygon without a repeated last point; the centre of a
// lone arc or ellipse.
void AddChainPointsToSum(const CurveChain& chain, Point3d& sum, int& count) {
    // Control points of an arc can lie well off its centre, so a lone arc or ellipse adds its
    // centre as a single point instead.
    if (chain.nodes.size() == 1)
        if (Curve* curve = AsCurve(chain.nodes[0].object.Get()); curve && curve->GetSegmentCount() == 1) {
            const CurveShape_Type shape = curve->GetSegment(0)->GetShape();
            if (shape == CurveShape_Arc || shape == CurveShape_Ellipse) {
                sum = sum + curve->GetSegment(0)->GetShapePlane().origin;
                ++count;
                return;
            }
        }
    const std::vector<Point3d> points = chain.GetChainPoints();
    if (points.empty())
        return;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        sum = sum + points[i];
        ++count;
    }
    // A closed square arrives as five points with the last equal to the first, and four are
    // counted. Without this test the start corner would weigh double and pull the base point
    // towards it.
    if (points.size() == 1 || PointDistanceSquared(points.back(), points.front()) > kZeroLengthSquared) {
        sum = sum + points.back();
        ++count;
    }
}

// Testing control points is enough, because a spline stays within their hull. The normal must have
// unit length for 0.0005 to be a distance.
bool ChainInPlane(const CurveChain& chain, const Point3d& point, const Point3d& normal) {
    for (const Point3d& p : chain.GetChainPoints())
        if (std::abs((p - point).Dot(normal)) > 0.0005)
            return false;
    return true;
}

void RelateAndAppend(GeometryFactoryBase* factory, const CComClassPtr<GeomObjectBase>& made,
                     const std::vector<Curve*>& sources, GeomObjectVector& created) {
    // A failed sweep arrives here as null and adds neither an object nor a relation.
    if (!made)
        return;
    made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
    created.emplace_back(ToIVynGeomObject(made.Get()));
    std::vector<GeomObjectBase*> bases(sources.begin(), sources.end());
    factory->RelateObjects(bases, made.Get(), Relation_MadeFrom);
}

} // namespace

// The input curves stay the caller's to free. A negative distance sweeps against the direction,
// while a near-zero one or a direction without length gives null.
BRep* ExtrudeCurvesLinear(const IwTArray<IwCurve*>& curves, const Point3d& direction, double distance,
                          bool cap, bool bothSides, bool skipMeshing) {
    if (std::abs(distance) < 1e-12 || curves.GetSize() == 0)
        return nullptr;
    Point3d unit = direction;
    if (unit.Normalize() <= 0)
        return nullptr;
    std::vector<std::unique_ptr<IwCurve>> shifted;
    IwTArray<IwCurve*> swept;
    for (size_t i = 0; i < curves.GetSize(); ++i) {
        if (!bothSides) {
            swept.Add(curves[i]);
            continue;
        }
        // Moving needs a B-spline copy, so a curve of another kind makes the two-sided sweep fail
        // as a whole.
        auto* copy = dynamic_cast<IwBSplineCurve*>(curves[i]);
        IwBSplineCurve* moved = copy ? CopyBSplineCurve(copy) : nullptr;
        if (!moved)
            return nullptr;
        // Start is moved back by the distance and the sweep doubled. A distance of 5 starts at -5
        // and runs 10, ending at 5.
        TransformIwCurve(moved, Matrix4d::Translation(unit * -distance));
        shifted.emplace_back(moved);
        swept.Add(moved);
    }
    if (bothSides)
        distance *= 2;
    auto* brep = new IwBrep(GetKernelContext(), ToleranceForCurves(ToVector(swept), true));
    IwPrimitiveCreation creation(brep);
    if (creation.CreateLinearSweep(swept, ToIw(unit), distance, 1, cap) != IW_SUCCESS) {
        delete brep;
        return nullptr;
    }
    return CreateBRepObject(brep, nullptr, nullptr, skipMeshing);
}

// Sweeps the curve far enough to pass right through the box. Offsets are measured from point along
// the direction, so the curve is expected to lie at that point's level.
BRep* ExtrudeCurveAcrossBox(const Curve* curve, const BoundingBox3d& box, const Point3d& point,
                            const Point3d& direction, bool cap, bool skipMeshing) {
    Point3d unit = direction;
    if (!curve || !curve->GetIwCurve() || !box.valid || unit.Normalize() <= 0)
        return nullptr;
    // Copied because the corners are refreshed and the caller's box is const.
    BoundingBox3d current = box;
    current.UpdateCorners();
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (const Point3d& corner : current.corners) {
        const double d = (corner - point).Dot(unit);
        lo = std::min(lo, d), hi = std::max(hi, d);
    }
    // A fifth more than the box depth, shared between both ends. With lo = -2 and hi = 8 the span
    // is 12, and the curve moves by 3 - 6 = -3, so the sweep covers -3 to 9.
    const double span = (hi - lo) * 1.2;
    if (span < 1e-12)
        return nullptr;
    std::unique_ptr<IwBSplineCurve> moved(CopyBSplineCurve(curve->GetIwCurve()));
    if (!moved)
        return nullptr;
    TransformIwCurve(moved.get(), Matrix4d::Translation(unit * ((hi + lo) / 2 - span / 2)));
    IwTArray<IwCurve*> curves;
    curves.Add(moved.get());
    return ExtrudeCurvesLinear(curves, unit, span, cap, false, skipMeshing);
}

BRep* ExtrudeFaceLinear(Face* face, const Point3d& direction, double distance, bool cap, bool bothSides) {
    if (std::abs(distance) < 1e-12 || !face || !face->GetIwFace())
        return nullptr;
    Point3d unit = direction;
    if (unit.Normalize() <= 0)
        return nullptr;
    // Sweeping a copy leaves the picked face and its B-rep untouched, also when the profile is
    // moved back for both sides.
    std::unique_ptr<IwBrep> profile(CopyFaceToNewBRep(face->GetIwFace()));
    if (!profile)
        return nullptr;
    TrimEdgeCurvesToEdges(profile.get());
    if (bothSides) {
        if (!TransformIwBrep(profile.get(), Matrix4d::Translation(unit * -distance)))
            return nullptr;
        distance *= 2;
    }
    auto* brep = new IwBrep(GetKernelContext(), profile->GetTolerance());
    IwPrimitiveCreation creation(brep);
    if (creation.CreateLinearSweep(profile.get(), ToIw(unit), distance, 1, cap) != IW_SUCCESS) {
        delete brep;
        return nullptr;
    }
    // The new B-rep began with the profile's tolerance, and it is measured again now that the
    // walls exist.
    brep->SetTolerance(ToleranceForBrep(brep));
    BRep* object = CreateBRepObject(brep, nullptr, nullptr, false);
    if (object)
        object->SetName(u"");
    return object;
}

// Takes ownership of path and frees it on each return, so the caller must pass a copy it no longer
// needs. The curves remain the caller's.
CComClassPtr<GeomObjectBase> ExtrudeCurvesAlongPath(const IwTArray<IwCurve*>& curves, IwBSplineCurve* path,
                                                    bool cap) {
    std::unique_ptr<IwBSplineCurve> owned(path);
    CComClassPtr<GeomObjectBase> out;
    if (!path || curves.GetSize() == 0)
        return out;
    auto* brep = new IwBrep(GetKernelContext(), ToleranceForCurves(ToVector(curves), true));
    IwPrimitiveCreation creation(brep);
    IwTArray<IwFace*> start, end, sides;
    if (creation.CreateCurveSweep(curves, path, nullptr, nullptr, GetGeometryTolerance(), 0, 1, 0, 0, start,
                                  end, sides) != IW_SUCCESS) {
        delete brep;
        return out;
    }
    SewBRep(brep, false);
    // The sweep call gets no cap flag here. It is handed on when the object is created, unlike in
    // ExtrudeFaceAlongPath, where the sweep itself receives it.
    CreateBRepObjectRef(&out, brep, cap);
    return out;
}

BRep* ExtrudeFaceAlongPath(Face* face, IwBSplineCurve* path, bool cap) {
    // Owned from the first line, so the path is freed even when the face is rejected.
    std::unique_ptr<IwBSplineCurve> owned(path);
    if (!face || !face->GetIwFace() || !path)
        return nullptr;
    std::unique_ptr<IwBrep> profile(CopyFaceToNewBRep(face->GetIwFace()));
    if (!profile || profile->GetFaceCount() == 0)
        return nullptr;
    auto* brep = new IwBrep(GetKernelContext(), profile->GetTolerance());
    IwPrimitiveCreation creation(brep);
    IwTArray<IwEdge*> edges;
    IwTArray<IwFace*> sides;
    if (creation.CreateCurveSweepFromFaces(profile.get(), edges, path, nullptr, nullptr,
                                           GetGeometryTolerance(), cap ? 1 : 0, 0, 0, sides) != IW_SUCCESS) {
        delete brep;
        return nullptr;
    }
    SewBRep(brep, false);
    return CreateBRepObject(brep, nullptr, nullptr, false);
}

ExtrudeFactory::ExtrudeFactory() {
    createdNotPickableWhilePreviewing = true;
    preserveCachedCalculations = true;
}

void ExtrudeFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kExtrudeInputs, table, count);
}

const FactoryPropertyTable* ExtrudeFactory::GetPropertyTable() const {
    return &kExtrudeMembers;
}

// Settles which of two opposite normals to use, so that parallel profiles are extruded to the same
// side. The result depends on earlier calls, because the first of a set of parallel directions
// decides for the rest.
Point3d ExtrudeFactory::OrientDirection(const Point3d& direction) {
    for (const Point3d& known : m_directions) {
        const double d = direction.Dot(known);
        if (d > kCosOneDegree)
            return direction;
        if (d < -kCosOneDegree)
            return -direction;
    }
    // A new direction is turned to the positive side of its strongest axis: (0, 0.6, -0.8) becomes
    // (0, -0.6, 0.8). Remembering it matters near 45 degrees, where (0.7106, -0.7036, 0) follows x
    // and (0.7036, -0.7106, 0) would follow y and flip, though they are within one degree.
    const Point3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(direction.Dot(axes[i])) > std::abs(direction.Dot(axes[best])))
            best = i;
    const Point3d oriented = direction.Dot(axes[best]) < 0 ? -direction : direction;
    m_directions.push_back(oriented);
    return oriented;
}

bool ExtrudeFactory::GetExtrusionFrame(Point3d& base, Point3d& direction, bool& explicitFrame) {
    Point3d a, b;
    explicitFrame = false;
    // Both points are needed and must differ. Otherwise the frame is derived from the profiles.
    if (GetPointInput(3, a) && GetPointInput(4, b) && !IsZeroVector(b - a)) {
        base = a;
        direction = b - a;
        direction.Normalize();
        explicitFrame = true;
        return true;
    }
    // Starts afresh so that signs from an earlier run do not leak in. ProcessObjects later reads
    // what is gathered from here on.
    m_directions.clear();
    Profiles profiles;
    if (!GatherProfiles(this, profiles))
        return false;
    bool chosen = false;
    int bestPosition = -1;
    Point3d planePoint, planeNormal;
    auto consider = [&](const std::vector<Curve*>& sources, const Point3d& point, const Point3d& normal) {
        const Point3d oriented = OrientDirection(normal);
        for (Curve* source : sources) {
            const int position = profiles.positions.count(source) ? profiles.positions[source] : 0;
            // The latest position wins, and ties go to the later call. With a loop from items 1
            // and 2 and a planar chain from item 3, the chain sets the plane.
            if (position >= bestPosition) {
                bestPosition = position;
                chosen = true;
                planePoint = point;
                planeNormal = oriented;
            }
        }
    };
    for (const CurveChainGroup& group : profiles.groups) {
        std::vector<Curve*> sources;
        group.CollectAllCurveObjects(sources);
        consider(sources, group.planeOrigin, group.planeNormal);
    }
    for (const CurveChain& chain : profiles.chains)
        if (chain.planar) {
            std::vector<Curve*> sources;
            chain.CollectCurveObjects(sources);
            consider(sources, chain.planeOrigin, chain.planeNormal);
        }
    // Faces in one plane share a sign through OrientDirection. Otherwise each keeps its own
    // normal, so faces of a solid are extruded along their own side.
    const bool coplanarFaces = AreProfileFacesCoplanar(profiles.faces);
    for (Face* face : profiles.faces) {
        Point3d p, n;
        if (!face->GetPlaneNormal(&p, &n))
            continue;
        const Point3d oriented = coplanarFaces ? OrientDirection(n) : n;
        if (profiles.positions[face] >= bestPosition) {
            bestPosition = profiles.positions[face];
            chosen = true;
            planePoint = p;
            planeNormal = oriented;
        }
    }
    Point3d sum(0, 0, 0);
    int count = 0;
    auto addChain = [&](const CurveChain& chain) {
        // Once a plane is chosen, only chains lying in it count towards the base point, which
        // keeps that point from drifting off the plane.
        if (!chosen || ChainInPlane(chain, planePoint, planeNormal))
            AddChainPointsToSum(chain, sum, count);
    };
    for (const CurveChainGroup& group : profiles.groups) {
        addChain(group);
        for (const CurveChain& inner : group.innerChains)
            addChain(inner);
    }
    for (const CurveChain& chain : profiles.chains)
        addChain(chain);
    for (Face* face : profiles.faces) {
        Point3d p, n;
        if (chosen && !(face->GetPlaneNormal(&p, &n) && PlanesCoincide(planePoint, planeNormal, p, n)))
            continue;
        BoundingBox3d box;
        if (face->GetBoundingBox(&box)) {
            // A face adds one point, the middle of its box, with the same weight as a single
            // control point of a chain.
            sum = sum + (box.min + box.max) * 0.5;
            ++count;
        }
    }
    // Plain average: the corners (0,0,0), (4,0,0), (4,4,0) and (0,4,0) give (2,2,0). With nothing
    // to average or no plane, the origin and the z axis stand in.
    base = count > 0 ? sum * (1.0 / count) : Point3d(0, 0, 0);
    direction = chosen ? planeNormal : Point3d(0, 0, 1);
    return true;
}

void ExtrudeFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    Profiles profiles;
    if (!GatherProfiles(this, profiles))
        return;
    Point3d base, frameDirection;
    bool explicitFrame = false;
    // Must come before the sweeps, because it fills m_directions and its base point is what the
    // distance point is measured from.
    if (!GetExtrusionFrame(base, frameDirection, explicitFrame))
        return;
    bool cap = true, bothSides = false;
    GetBoolInput(5, cap);
    GetBoolInput(6, bothSides);
    double distance = 0;
    CComClassPtr<Curve> pathCurve;
    bool usePath = false;
    Point3d distancePoint;
    // A typed distance comes first, then the distance point, then the path. One that is missing or
    // practically zero passes the turn to the next, and the assignments inside the conditions
    // leave distance set for the sweeps.
    if (GetDoubleInput(2, distance) && std::abs(distance) > 1e-12) {
    } else if (GetPointInput(1, distancePoint) &&
               std::abs(distance = (distancePoint - base).Dot(frameDirection)) > 1e-12) {
    } else if (GetCurveInput(7, pathCurve)) {
        usePath = true;
    } else {
        return;
    }

    std::unique_ptr<IwBSplineCurve> path;
    if (usePath) {
        if (pathCurve->IsClosed() || !pathCurve->GetIwCurve())
            return;
        path.reset(CopyBSplineCurve(pathCurve->GetIwCurve()));
        if (!path)
            return;
        bool reversed = false;
        // Without a given choice, the path is made to start at the end nearer the profile.
        if (!GetBoolInput(8, reversed)) {
            const Point3d start = pathCurve->GetStartPoint(), end = pathCurve->GetEndPoint();
            bool havePlane = false;
            Point3d p, n;
            // The reference plane comes from the first loop group, else from the first planar
            // chain. Faces are asked only when there are no chains at all.
            if (!profiles.groups.empty()) {
                p = profiles.groups.front().planeOrigin;
                n = profiles.groups.front().planeNormal;
                havePlane = true;
            } else {
                for (const CurveChain& chain : profiles.chains)
                    if (chain.planar) {
                        p = chain.planeOrigin;
                        n = chain.planeNormal;
                        havePlane = true;
                        break;
                    }
                if (!havePlane && profiles.chains.empty())
                    for (Face* face : profiles.faces)
                        if (face->GetPlaneNormal(&p, &n)) {
                            havePlane = true;
                            break;
                        }
            }
            if (havePlane) {
                // A start 10 away from the plane and an end lying on it give true, so the path is
                // turned round.
                reversed = std::abs((start - p).Dot(n)) > std::abs((end - p).Dot(n));
            } else {
                std::vector<Point3d> points;
                if (!profiles.chains.empty())
                    points = profiles.chains.front().GetChainPoints();
                else if (!profiles.faces.empty())
                    for (const ControlPointEntry& entry : profiles.faces.front()->GetControlPoints())
                        points.push_back(entry.point);
                if (!points.empty()) {
                    // No plane was found, so the path's ends are compared by their distance to the
                    // mean of the first profile's points.
                    Point3d mean(0, 0, 0);
                    for (const Point3d& q : points)
                        mean = mean + q;
                    mean = mean * (1.0 / points.size());
                    reversed = PointDistanceSquared(start, mean) > PointDistanceSquared(end, mean);
                }
            }
            // Stored as an input, so the choice is visible there and a later run that finds it
            // does not decide again.
            setInput(8, Variant::Bool(reversed));
        }
        if (reversed)
            ReverseCurveParameterization(path.get());
    }
    // Each sweep along the path frees the curve it is given, so each profile needs its own copy.
    auto freshPath = [&] { return CopyBSplineCurve(path.get()); };

    for (const CurveChainGroup& group : profiles.groups) {
        IwTArray<IwCurve*> curves;
        group.AddCurvesTo(curves);
        // Inner loops are swept in the same call as the outer one, so they end up in one B-rep
        // with it.
        for (const CurveChain& inner : group.innerChains)
            inner.AddCurvesTo(curves);
        std::vector<Curve*> sources;
        group.CollectAllCurveObjects(sources);
        CComClassPtr<GeomObjectBase> made;
        if (usePath) {
            made = ExtrudeCurvesAlongPath(curves, freshPath(), cap);
        } else {
            // A given direction applies to each profile. Otherwise the group follows its own
            // normal, with the sign already settled in GetExtrusionFrame.
            const Point3d direction = explicitFrame ? frameDirection : OrientDirection(group.planeNormal);
            made = CComClassPtr<GeomObjectBase>(
                ExtrudeCurvesLinear(curves, direction, distance, cap, bothSides, false));
        }
        // The sweeps leave these curves to the caller, so they are freed here whether or not one
        // succeeded.
        DeleteCurves(curves);
        RelateAndAppend(this, made, sources, created);
    }
    for (const CurveChain& chain : profiles.chains) {
        std::vector<IwBSplineCurve*> copies;
        chain.GetCurves(copies);
        IwTArray<IwCurve*> curves;
        for (IwBSplineCurve* copy : copies)
            curves.Add(copy);
        std::vector<Curve*> sources;
        chain.CollectCurveObjects(sources);
        CComClassPtr<GeomObjectBase> made;
        if (usePath) {
            // Chains outside a loop group are swept without caps, whatever the cap input says, and
            // so is the straight sweep below.
            made = ExtrudeCurvesAlongPath(curves, freshPath(), false);
        } else {
            // A chain that is not planar has no normal of its own and takes the direction of the
            // common frame.
            Point3d direction = frameDirection;
            if (!explicitFrame && chain.planar)
                direction = OrientDirection(chain.planeNormal);
            made = CComClassPtr<GeomObjectBase>(
                ExtrudeCurvesLinear(curves, direction, distance, false, bothSides, false));
        }
        DeleteCurves(curves);
        RelateAndAppend(this, made, sources, created);
    }
    const bool coplanarFaces = AreProfileFacesCoplanar(profiles.faces);
    for (Face* face : profiles.faces) {
        CComClassPtr<GeomObjectBase> made;
        if (usePath) {
            made = CComClassPtr<GeomObjectBase>(ExtrudeFaceAlongPath(face, freshPath(), cap));
        } else {
            Point3d direction = frameDirection, p, n;
            // Repeats the choice made in GetExtrusionFrame, so the faces run to the side the frame
            // shows.
            if (!explicitFrame && face->GetPlaneNormal(&p, &n))
                direction = coplanarFaces ? OrientDirection(n) : n;
            made = CComClassPtr<GeomObjectBase>(ExtrudeFaceLinear(face, direction, distance, cap, bothSides));
        }
        // On failure the loop moves on before originals is touched, so the source surface is kept.
        if (!made)
            continue;
        made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
        created.emplace_back(ToIVynGeomObject(made.Get()));
        BRep* owner = face->GetOwner();
        // A lone surface is replaced only when it became the solid's cap; its walls alone leave it in place.
        if (owner && owner->GetFaces().size() == 1 && cap) {
            RelateObjects(owner, made.Get(), Relation_Replaces);
            originals.emplace_back(ToIVynGeomObject(owner));
        } else if (owner && owner->GetFaces().size() == 1) {
            RelateObjects(owner, made.Get(), Relation_MadeFrom);
        } else {
            // The face belongs to a larger B-rep, which stays in the document. The relation is
            // tied to the face instead of its owner.
            RelateObjects(face, made.Get(), Relation_MadeFrom);
        }
    }
}
