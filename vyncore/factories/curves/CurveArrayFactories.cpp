/*
 * Copies objects along curves: one factory spaces them by count or distance, the other sets gems
 * so that their girdles keep a given gap. Both turn path parameters into frames and pairs of
 * frames into matrices. The curve array keeps its start in the "Orientation" input and its last
 * path and points in fields; the drag members read these, write inputs and call update, so they
 * need an earlier run that found at least two places. The gem array searches each place from the
 * one before and keeps nothing between runs.
 */
#include "factories/curves/CurveArrayFactories.h"

#include <algorithm>
#include <cmath>

#include "core/KernelContext.h"
#include "core/Log.h"
#include "core/StringsTable.h"
#include "core/Tolerances.h"
#include "document/ObjectList.h"
#include "factories/curves/ArrayCopies.h"
#include "factories/solids/SweepRailFrames.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveOrientation.h"
#include "geometry/Face.h"
#include "geometry/FrameRoutines.h"
#include "geometry/KernelQueries.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"

namespace {

// ProcessObjects and the drag members address these by position, so the order is fixed.
// "Orientation" is written as well as read, which makes it the memory of the array's start.
constexpr InputDescriptor kArraycurveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_Object, u"Path"},
    {FactoryInput_String, u"Mode"},        {FactoryInput_Int, u"Num items"},
    {FactoryInput_Double, u"Distance"},    {FactoryInput_String, u"Rotation mode"},
    {FactoryInput_List, u"Orientation"},   {FactoryInput_Object, u"Alignment surface"},
};

constexpr InputDescriptor kArraygemInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_ObjectList, u"Path curves and surface"},
    {FactoryInput_Double, u"Spacing"},
};

ArrayCurveFactory* Self(GeometryFactoryBase* factory) {
    return static_cast<ArrayCurveFactory*>(factory);
}

HRESULT GetDistance(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Double(Self(factory)->distance);
    return S_OK;
}
HRESULT GetNumItems(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Int(Self(factory)->numItems);
    return S_OK;
}
// After a SnapFunc call, 0 stands for the offset point, 1 for the base point and a negative value
// for no hit.
HRESULT GetHitTestResult(GeometryFactoryBase* factory, Variant* result) {
    *result = Variant::Int(Self(factory)->hitTestResult);
    return S_OK;
}

// The point picker a drag member was handed: the picker in this process (the script's picker is the
// active one while it waits); null when the argument is not a picker.
PointPicker* PickerArgument(Variant* args, std::uint32_t count) {
    if (count < 1 || args[count - 1].vt != VT_DISPATCH || !args[count - 1].pdispVal)
        return nullptr;
    PointPickerObject* active = GetActivePointPicker();
    return active ? &active->Picker() : nullptr;
}

// An argument that is no picker arrives as null, which SnapFunc and DragOffsetFunc answer with
// E_FAIL and DragBaseFunc with S_OK.
HRESULT SnapFuncMember(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    return Self(factory)->SnapFunc(PickerArgument(args, count));
}
HRESULT DragBaseFuncMember(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    return Self(factory)->DragBaseFunc(PickerArgument(args, count));
}
HRESULT DragOffsetFuncMember(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    return Self(factory)->DragOffsetFunc(PickerArgument(args, count));
}

const FactoryPropertyEntry kArraycurveMembersEntries[] = {
    {u"distance", &GetDistance, nullptr},
    {u"numItems", &GetNumItems, nullptr},
    {u"hitTestResult", &GetHitTestResult, nullptr},
    {u"snapFunc", nullptr, &SnapFuncMember},
    {u"dragBaseFunc", nullptr, &DragBaseFuncMember},
    {u"dragOffsetFunc", nullptr, &DragOffsetFuncMember},
};
const FactoryPropertyTable kArraycurveMembers = MakePropertyTable(kArraycurveMembersEntries);

// The path's length from its domain start to t (0 for t at or before the start).
double LengthTo(const Curve* path, double t) {
    const IwBSplineCurve* curve = path ? path->GetIwCurve() : nullptr;
    if (!curve)
        return 0;
    const IwExtent1d d = curve->GetNaturalInterval();
    return t <= d.GetMin() ? 0 : curve->GetLength(IwExtent1d(d.GetMin(), std::min(t, d.GetMax())));
}

// The surface normal at the point of the B-rep or face closest to p.
bool SurfaceNormalNear(GeomObjectBase* surface, const Point3d& p, Point3d& normal) {
    // Gives false for anything but a face or B-rep, and where no unit normal can be had. The curve
    // array then leaves that copy untilted, while the gem array treats the place as unusable.
    IwFace* face = nullptr;
    IwPoint2d uv;
    if (Face* f = AsFace(surface)) {
        if (!ClosestPointOnIwFace(f->GetIwFace(), p, nullptr, &uv, nullptr))
            return false;
        face = f->GetIwFace();
    } else if (BRep* brep = AsBRep(surface)) {
        IwTopology* hit = nullptr;
        if (!brep->GetIwBrep() || !ClosestPointOnBRep(brep->GetIwBrep(), p, nullptr, &uv, nullptr, &hit) ||
            !hit)
            return false;
        // A hit on an edge takes the face of the edge's primary use, so one neighbour decides the
        // normal at a crease. Hits on anything else are refused.
        if (hit->IsKindOf(IW_FACE))
            face = static_cast<IwFace*>(hit);
        else if (hit->IsKindOf(IW_EDGE) && static_cast<IwEdge*>(hit)->GetPrimaryEdgeuse())
            face = static_cast<IwEdge*>(hit)->GetPrimaryEdgeuse()->GetFace();
        else
            return false;
        // uv is asked for again on the chosen face, since after an edge hit the normal below needs
        // parameters of this very surface.
        if (!ClosestPointOnIwFace(face, p, nullptr, &uv, nullptr))
            return false;
    }
    IwVector3d n;
    if (!face || !face->GetSurface() || face->GetSurface()->EvaluateNormal(uv, n) != IW_SUCCESS ||
        !n.Unitize())
        return false;
    normal = Point3d(n.x, n.y, n.z);
    return true;
}

// The frame with its Z along normal and its X along the tangent laid into the plane across the normal.
ParamPlane FrameFromNormalAndTangent(const Point3d& origin, const Point3d& z, const Point3d& tangent) {
    ParamPlane frame;
    // With z (0,0,1) and a tangent along (1,0,1), y is (0,1,0) and x is (1,0,0): the tangent's
    // part along z drops out. A tangent parallel to z gives no y, so SetOriginAndNormal picks the
    // axes. z has to be a unit vector, as it is stored unchanged.
    Point3d y = CrossProduct(z, tangent);
    if (IsZeroVector(y)) {
        frame.SetOriginAndNormal(origin, z);
        return frame;
    }
    y.Normalize();
    Point3d x = CrossProduct(y, z);
    x.Normalize();
    frame.origin = origin, frame.xAxis = x, frame.yAxis = y, frame.zAxis = z;
    return frame;
}

Matrix4d Transposed(Matrix4d m) {
    TransposeMatrix(m);
    return m;
}

} // namespace

// Walks the path from its start in steps of arc length d, each measured from the last parameter
// found. A length of 10 with d = 3 gives places at 0, 3, 6 and 9. An empty result stands for bad
// input as well as for more than maxCount places.
std::vector<double> ParametersAtDistance(const Curve* path, double d, std::size_t maxCount) {
    std::vector<double> out;
    const IwBSplineCurve* curve = path ? path->GetIwCurve() : nullptr;
    if (!curve || !(d > 0))
        return out;
    const IwExtent1d domain = curve->GetNaturalInterval();
    double t = domain.GetMin();
    out.push_back(t);
    while (out.size() <= maxCount) {
        double next = 0;
        if (curve->FindEndParameterByLength(t, d, next) != IW_SUCCESS || next <= t + 1e-12)
            break;
        // The end gets a place only if the piece left equals d within a tenth of the tolerance: a
        // length of 9 with d = 3 keeps its place at 9, which rounding alone could otherwise lose.
        if (next >= domain.GetMax() - 1e-12) {
            const double rest = curve->GetLength(IwExtent1d(t, domain.GetMax()), 0.00005);
            if (std::abs(rest - d) < 0.1 * GetGeometryTolerance())
                out.push_back(domain.GetMax());
            break;
        }
        out.push_back(next);
        t = next;
    }
    if (out.size() > maxCount)
        out.clear();
    return out;
}

// Measures between the rim points that face each other. In one plane with r = 2, centres 5 apart
// put the rims at 2 and 3, a gap of 1; centres 3 apart put them at 2 and 1, which runs backwards,
// so the result is -1.
double GirdleGap(const ParamPlane& a, const ParamPlane& b, double r) {
    auto facing = [r](const ParamPlane& from, const Point3d& towards) {
        Point3d v = towards - from.origin;
        // Just the part of v within the girdle plane counts. A centre straight above or below
        // leaves none, and the girdle's own centre then stands in for the rim point.
        v = v - from.zAxis * v.Dot(from.zAxis);
        if (v.Normalize() <= 0)
            return from.origin;
        return from.origin + v * r;
    };
    const Point3d pa = facing(a, b.origin), pb = facing(b, a.origin);
    const double gap = PointDistance(pa, pb);
    // Girdles that overlap along the line between the centres have a negative gap.
    return (pb - pa).Dot(b.origin - a.origin) < 0 ? -gap : gap;
}

// ---- arraycurve -------------------------------------------------------------------------------------

ArrayCurveFactory::ArrayCurveFactory() {
    noHistory = true;
}

void ArrayCurveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraycurveInputs, table, count);
}

const FactoryPropertyTable* ArrayCurveFactory::GetPropertyTable() const {
    return &kArraycurveMembers;
}

void ArrayCurveFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list;
    CComClassPtr<Curve> path;
    if (!GetObjectListInput(0, list) || list->Items().empty() || !GetCurveInput(1, path) || !path ||
        !path->GetIwCurve())
        return;
    ArrayCopies copies(*this, false);
    if (!copies.Prepare(list.Get()))
        return;
    const IwExtent1d domain = path->GetDomain();
    // The array's start on the path: kept in "Orientation" once found.
    double s = domain.GetMin();
    bool found = false;
    std::vector<CurveOrientationData> records;
    if (GetOrientationListInput(6, records) && records.size() == 1) {
        // The seam is a fraction of the path's domain: 0.25 on a domain of 0 to 8 starts at 2.
        // Values outside 0 to 1 go to the ends.
        const double f = records[0].seam;
        s = f <= 0 ? domain.GetMin() : f >= 1 ? domain.GetMax() : domain.Evaluate(f);
        found = true;
    }
    if (!found) {
        // The first curve among the objects sets the start. Without a curve, the first object
        // whose bounding box centre has a closest parameter on the path decides.
        std::vector<GeomObjectBase*> objects;
        list->CollectObjects(objects);
        for (GeomObjectBase* object : objects)
            if (Curve* curve = AsCurve(object)) {
                s = GetProfileRailParameter(path.Get(), curve, false);
                found = true;
                break;
            }
        if (!found)
            for (GeomObjectBase* object : objects) {
                BoundingBox3d box;
                double t = 0;
                if (object->GetBoundingBox(&box) && box.valid &&
                    path->GetClosestParameter((box.min + box.max) * 0.5, t)) {
                    s = t, found = true;
                    break;
                }
            }
        if (!found)
            return;
        // Stored at once so that later updates reuse this start rather than search again, and so
        // that DragBaseFunc has a record to change.
        CurveOrientationData record;
        record.flipped = false;
        record.seam = std::clamp((s - domain.GetMin()) / domain.GetLength(), 0.0, 1.0);
        SetOrientationListInput(6, {record});
    }
    CComClassPtr<Curve> oriented;
    // From here on the array begins at this curve's start. A closed path gets its seam at s; an
    // open one runs from whichever end is nearer to s, reversed if that is the far end.
    if (path->IsClosed())
        oriented = CComClassPtr<Curve>(CreateCurveWithSeamNear(path.Get(), s, true));
    else if (PointDistance(path->EvaluatePoint(s), path->GetStartPoint()) <
             PointDistance(path->EvaluatePoint(s), path->GetEndPoint()))
        oriented = path;
    else
        oriented = CComClassPtr<Curve>(CreateReversedCurveObject(path.Get()));
    if (!oriented || !oriented->GetIwCurve())
        return;

    platform::WString mode, rotationText;
    GetStringInput(2, mode);
    std::int32_t n = 0;
    double d = 0;
    if (!GetIntInput(3, n))
        n = 0;
    if (!GetDoubleInput(4, d))
        d = 0;
    int rotation = 0;
    if (GetStringInput(5, rotationText)) {
        const platform::WString lower = platform::ToLower(rotationText);
        rotation = lower == u"flat" ? 1 : lower == u"none" ? 2 : 0;
    }
    const bool distanceMode = platform::ToLower(mode) == u"distance";
    const double length = oriented->GetLength();
    std::vector<double> parameters;
    const IwExtent1d od = oriented->GetDomain();
    // One more than the copy limit, because the first place belongs to the originals.
    const std::size_t limit = std::size_t(kMaxArrayCopiesPerUpdate) + 1;
    if (distanceMode) {
        if (d <= 0)
            return;
        // Tested before the walk, which would otherwise take a step for each place on the path.
        // The result of ArrayWithinBounds isn't needed here, as the update ends either way.
        if (d < GetGeometryTolerance() || length / d > kMaxArrayCopiesPerUpdate) {
            ArrayWithinBounds("arraycurve", length / d, copies.ItemsPerPosition(), d);
            return;
        }
        parameters = ParametersAtDistance(oriented.Get(), d, limit);
        numItems = static_cast<std::int32_t>(parameters.size());
    } else {
        if (n < 2)
            return;
        // k counts the gaps. A closed path has as many as items, an open one fewer by one: 4 items
        // on a length of 12 stand 3 apart when closed and 4 apart when open.
        const int k = oriented->IsClosed() ? n : n - 1;
        distance = length / k;
        if (!ArrayWithinBounds("arraycurve", double(n - 1), copies.ItemsPerPosition(), distance))
            return;
        // Equal fractions of the true arc length (the display polyline's length gives the spacing shown).
        const IwBSplineCurve* curve = oriented->GetIwCurve();
        const double arc = curve->GetLength(od);
        // Each target is measured from the start, so errors don't pile up from item to item, and
        // the last takes the domain end without a search. On a closed path that end is the start
        // again, hence the pop_back after the loop.
        for (int i = 0; i <= k; ++i) {
            double t = od.GetMin();
            if (i == k)
                t = od.GetMax();
            else if (i > 0 && curve->FindEndParameterByLength(od.GetMin(), arc * i / k, t) != IW_SUCCESS)
                return;
            parameters.push_back(t);
        }
        if (oriented->IsClosed())
            parameters.pop_back();
    }
    if (parameters.empty())
        return;
    if (!ArrayWithinBounds("arraycurve", double(parameters.size() - 1), copies.ItemsPerPosition(),
                           distanceMode ? d : distance))
        return;
    // Flat and unrotated arrays share rail frames built on the fixed direction (0,0,1). In the
    // unrotated case the frame origins alone matter, as the matrix starts as a plain translation.
    RailFrames frames;
    if (rotation != 0)
        MakeFlatRailFrames({0, 0, 1}, frames);
    else if (!ComputeRailFrames(oriented.Get(), frames))
        return;
    auto frameAt = [&](double t) {
        const int index = oriented->FindSegmentAt(t);
        CurveSegment* segment = oriented->GetSegment(index < 0 ? 0 : std::size_t(index));
        return GetRailFrameAt(segment ? segment->GetIwCurve() : nullptr, t, index < 0 ? 0 : index, frames);
    };
    // The frame at the first place stands for where the originals are. Each matrix is measured
    // from it, so the loop begins at 1.
    const ParamPlane f0 = frameAt(parameters[0]);
    ComPtr<IVynGeomObject> alignment;
    Point3d n0;
    const bool aligned = GetObjectInput(7, alignment) && alignment &&
                         SurfaceNormalNear(GetGeomObjectBaseOf(alignment.Get()), f0.origin, n0);
    for (std::size_t i = 1; i < parameters.size(); ++i) {
        const ParamPlane f = frameAt(parameters[i]);
        Matrix4d m = rotation == 2 ? Matrix4d::Translation(f.origin - f0.origin) : PlaneToPlaneMatrix(f0, f);
        Point3d normal;
        if (aligned && SurfaceNormalNear(GetGeomObjectBaseOf(alignment.Get()), f.origin, normal)) {
            // n0 is a direction, so the image of the origin is subtracted to take the translation
            // out again. The tilt that follows turns this vector onto the local surface normal
            // about f.origin; it is multiplied in after m because its frames are set where m has
            // already moved the copy.
            Point3d turned = m.TransformPoint(n0) - m.TransformPoint({0, 0, 0});
            if (turned.Normalize() > 0) {
                ParamPlane from, to;
                from.SetOriginAndNormal(f.origin, turned);
                to.SetOriginAndNormal(f.origin, normal);
                Matrix4d tilted;
                Matrix4d::Multiply(m, PlaneToPlaneMatrix(from, to), tilted);
                m = tilted;
            }
        }
        copies.AddPosition(m, Transposed(m), created);
    }
    if (parameters.size() >= 2) {
        // State for the picker members. basePath is the input as given, orientedPath the one with
        // its seam or direction settled, and parameters[1] is the first copy, whose place the
        // offset drag changes.
        basePoint = oriented->GetStartPoint();
        offsetPoint = oriented->EvaluatePoint(parameters[1]);
        basePath = path;
        orientedPath = oriented;
        AddUIPoint(basePoint);
        AddUIPoint(offsetPoint);
    }
}

HRESULT ArrayCurveFactory::SnapFunc(PointPicker* picker) {
    if (!orientedPath || !picker)
        return E_FAIL;
    // The offset point comes first so that a count of 1 leaves out the base point, which
    // DragBaseFunc moves on closed paths only. A miss is still S_OK and shows in hitTestResult
    // alone.
    const Point3d points[2] = {offsetPoint, basePoint};
    hitTestResult = picker->NearestScreenPointIndex(points, orientedPath->IsClosed() ? 2 : 1);
    if (hitTestResult >= 0)
        picker->SetSnapFuncPoint(points[hitTestResult],
                                 core::GetStringsTable().GetText(hitTestResult == 0
                                                                     ? u"ArrayCurve offset snap point"
                                                                     : u"ArrayCurve base snap point"));
    return S_OK;
}

HRESULT ArrayCurveFactory::DragBaseFunc(PointPicker* picker) {
    std::vector<CurveOrientationData> records;
    CComClassPtr<Curve> path;
    if (!picker || !orientedPath || !orientedPath->IsClosed() || !GetOrientationListInput(6, records) ||
        records.size() != 1 || !GetCurveInput(1, path) || !path || !picker->HasPoint())
        return S_OK;
    const IwExtent1d d = path->GetDomain();
    double t = 0;
    if (!path->GetClosestParameter(picker->GetCurrentPoint(), t))
        return S_OK;
    // The fraction refers to the input path, not to orientedPath, because ProcessObjects evaluates
    // the seam on that domain. Clamping keeps it within 0 to 1.
    t = std::clamp(t, d.GetMin(), d.GetMax());
    records[0].seam = (t - d.GetMin()) / d.GetLength();
    SetOrientationListInput(6, records);
    update();
    return S_OK;
}

HRESULT ArrayCurveFactory::DragOffsetFunc(PointPicker* picker) {
    if (!picker || !basePath || !orientedPath || !picker->HasPoint())
        return E_FAIL;
    CComClassPtr<Curve> measured = basePath;
    // On a closed path the distance has to run from the array's start, so the seam is put there
    // before the length is measured.
    if (basePath->IsClosed()) {
        std::vector<CurveOrientationData> records;
        double s = basePath->GetDomain().GetMin();
        if (GetOrientationListInput(6, records) && records.size() == 1)
            s = basePath->GetDomain().Evaluate(std::clamp(records[0].seam, 0.0, 1.0));
        measured = CComClassPtr<Curve>(CreateCurveWithSeamNear(basePath.Get(), s, true));
        if (!measured)
            return E_FAIL;
    }
    double t = 0;
    if (!measured->GetClosestParameter(picker->GetCurrentPoint(), t))
        return E_FAIL;
    const double d = LengthTo(measured.Get(), t);
    if (d < 10 * GetGeometryTolerance())
        return E_FAIL;
    // The mode must change along with the distance, or ProcessObjects would go on spacing by
    // count. The field is set by hand because distance mode doesn't write it.
    setInput(2, Variant::String(u"Distance"));
    SetDoubleInput(4, d);
    distance = d;
    update();
    return S_OK;
}

// ---- arraygem ---------------------------------------------------------------------------------------

ArrayGemFactory::ArrayGemFactory() {
    asyncAllowed = true;
    noHistory = true;
}

void ArrayGemFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kArraygemInputs, table, count);
}

// Splits the objects into one girdle circle and the parts to copy, then fills each path from its
// start until no further gem fits. The girdle gives the gem's plane, centre and radius.
void ArrayGemFactory::ProcessObjects(GeomObjectVector&, GeomObjectVector& created) {
    CComClassPtr<ObjectList> list, pathList;
    if (!GetObjectListInput(0, list) || list->Items().empty() || !GetObjectListInput(1, pathList))
        return;
    ParamPlane girdle;
    double r = 0;
    bool haveGirdle = false;
    std::vector<GeomObjectBase*> parts;
    for (const ComPtr<IVynGeomObject>& item : list->Items()) {
        GeomObjectBase* object = GetGeomObjectBaseOf(item.Get());
        Curve* curve = AsCurve(object);
        // The first curve that is a single arc becomes the girdle and isn't copied itself; later
        // ones count as ordinary parts.
        if (!haveGirdle && curve && curve->GetSegmentCount() == 1 && curve->GetArc(girdle, r)) {
            haveGirdle = true;
            continue;
        }
        if (object)
            parts.push_back(object);
    }
    if (!haveGirdle || parts.empty() || r < 1e-12)
        return;
    std::vector<CComClassPtr<Curve>> paths;
    GeomObjectBase* surface = nullptr;
    for (const ComPtr<IVynGeomObject>& item : pathList->Items()) {
        GeomObjectBase* object = GetGeomObjectBaseOf(item.Get());
        if (Curve* curve = AsCurve(object)) {
            // An open curve picked near its end is reversed, so the row starts at the picked end.
            if (!curve->IsClosed() && curve->IsPickedNearEnd()) {
                if (Curve* reversed = CreateReversedCurveObject(curve))
                    paths.emplace_back(reversed);
            } else {
                paths.emplace_back(curve);
            }
        } else if (!surface && (AsBRep(object) || AsFace(object))) {
            surface = object;
        }
    }
    double g = 0;
    if (paths.empty() || !GetDoubleInput(2, g) || g < 0)
        return;
    std::size_t made = 0;
    for (const CComClassPtr<Curve>& path : paths) {
        const IwBSplineCurve* curve = path->GetIwCurve();
        if (!curve)
            continue;
        const IwExtent1d domain = curve->GetNaturalInterval();
        const double length = curve->GetLength(domain, 0.01 * path->GetLength() + 1e-9);
        if (length < 1e-12)
            continue;
        // The gem frame at t: on the path, Z the surface normal there (the girdle's without a surface).
        auto frameAt = [&](double t, ParamPlane& frame) {
            Point3d p, tangent;
            path->EvaluatePointAndTangent(t, 0, p, tangent);
            Point3d z = girdle.zAxis;
            if (surface && !SurfaceNormalNear(surface, p, z))
                return false;
            frame = FrameFromNormalAndTangent(p, z, tangent);
            return true;
        };
        double t = domain.GetMin();
        ParamPlane current;
        bool placed = false;
        for (;;) {
            if (frameAt(t, current)) {
                const Matrix4d m = PlaneToPlaneMatrix(girdle, current);
                for (GeomObjectBase* part : parts) {
                    CComClassPtr<GeomObjectBase> copy;
                    part->CreateTransformedCopy(m, Transposed(m), &copy);
                    if (copy)
                        created.emplace_back(ToIVynGeomObject(copy.Get()));
                }
                placed = true;
            }
            // Counts gem places over all paths, not the copies of their parts, and the return
            // drops the remaining paths as well.
            if (++made > std::size_t(kMaxArrayCopiesPerUpdate)) {
                VYN_LOG("arraygem: more than " << kMaxArrayCopiesPerUpdate
                                               << " gems in one update; the rest is left out");
                return;
            }
            // The next gem: first guess from arc length, then the first parameter beyond t whose girdle
            // keeps the gap, by stepping forward until the gap passes g and bisecting.
            const double a = LengthTo(path.Get(), t) / length;
            // Works in fractions of the length: with length 20, r = 1 and g = 0.5 the next centre
            // is guessed 2.5 further on, which adds 0.125.
            const double estimate = a + (2 * r + g) / length;
            // A gem that fits exactly at the end (within rounding of the lengths) is still set.
            if (estimate > 1 + 1e-9 || !placed)
                break;
            double guess = 0;
            if (curve->FindEndParameterByLength(domain.GetMin(), estimate * length, guess) != IW_SUCCESS)
                break;
            auto gapAt = [&](double u, double& out) {
                ParamPlane next;
                if (!frameAt(u, next))
                    return false;
                out = GirdleGap(current, next, r) - g;
                return true;
            };
            // On a bend the centres are closer in a straight line than along the path, so the
            // guess can fall short; the search goes on by quarters of the first guess. The lower
            // limit keeps the step above zero.
            const double step = std::max((guess - t) / 4, 1e-9 * domain.GetLength());
            double lo = t, hi = guess, fhi = 0;
            bool bracket = false;
            for (int k = 0; k < 64 && hi <= domain.GetMax(); ++k) {
                if (!gapAt(hi, fhi))
                    break;
                if (fhi >= -1e-9) { // at the gap within rounding, or past it
                    bracket = true;
                    break;
                }
                // lo follows the last place that was still too close, so lo and hi enclose the
                // crossing. hi is cut to the path's end, and once the end itself has been tested
                // the search stops.
                lo = hi;
                hi = std::min(hi + step, domain.GetMax());
                if (lo >= domain.GetMax())
                    break;
            }
            if (!bracket)
                break;
            // Halves the interval with hi kept at or past the gap. Taking hi as the result means
            // that the error left over widens the gap rather than narrows it.
            for (int k = 0; k < 60 && hi - lo > 1e-12 * (1 + std::abs(hi)); ++k) {
                const double mid = (lo + hi) / 2;
                double fm = 0;
                if (!gapAt(mid, fm))
                    break;
                (fm >= 0 ? hi : lo) = mid;
            }
            double f = 0;
            // Where the gap jumps, as it can at a sharp corner, bisection closes in on the jump
            // and not on a solution, so such a place is refused. hi must also lie beyond t, or the
            // same gem would be set again.
            if (!gapAt(hi, f) || std::abs(f) >= 10 * GetGeometryTolerance() || hi <= t)
                break;
            t = hi;
        }
    }
}
