/*
 * Adds a control point to an existing curve by building a replacement curve and relating it to the
 * original. Two routes lead there. A snap callback hung on a point picker looks for the cursor on
 * the control polygons of curves that show their points and remembers curve, edge and position;
 * the new point is then put into that edge, which reshapes the curve. Without such a snap, an
 * ordinary on-curve or midpoint snap gives a segment and parameter, and a knot is inserted there.
 * setSnapFunc must have succeeded before ProcessObjects can produce anything, because the picker
 * is taken from it.
 */
#include "factories/curves/AddPointFactory.h"

#include <cfloat>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/StringsTable.h"
#include "display/ViewCamera.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/NLib.h"
#include "geometry/ObjectKinds.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

// ProcessObjects reads this input by its position, 0, so the order here and the index there must
// change together.
constexpr InputDescriptor kAddpointInputs[] = {
    {FactoryInput_Bool, u"Is corner"},
};

// The downcast holds because this entry sits in the table that AddPointFactory::GetPropertyTable
// returns, so the factory passed in must be an AddPointFactory.
HRESULT SetSnapFuncMember(GeometryFactoryBase* factory, Variant* args, std::uint32_t count, Variant*) {
    return static_cast<AddPointFactory*>(factory)->SetSnapFunc(args, count);
}

const FactoryPropertyEntry kAddpointMembersEntries[] = {
    {u"setSnapFunc", nullptr, &SetSnapFuncMember},
};
const FactoryPropertyTable kAddpointMembers = MakePropertyTable(kAddpointMembersEntries);

using CurveList = std::vector<std::unique_ptr<IwBSplineCurve>>;

// Turns the pieces into one curve object with the source's properties. Ownership passes through
// raw pointers: the list gives its pieces up, and whatever is still in the vector after the call
// is deleted. This relies on the call removing or nulling the pointers it takes over; otherwise
// they would be freed while in use.
Curve* CurveFromPieces(CurveList& pieces, Curve* propertySource) {
    std::vector<IwBSplineCurve*> raw;
    for (auto& piece : pieces)
        raw.push_back(piece.release());
    Curve* made = CreateCurveObjectFromVector(raw, propertySource, false, false);
    for (IwBSplineCurve* left : raw)
        delete left;
    return made;
}

// Homogeneous points store x, y and z already multiplied by the weight, so (3, 0, 0, 0.75) is the
// position (4, 0, 0). A zero weight is treated as 1 to avoid dividing by zero.
Point3d Dehomogenise(const HomogeneousPoint& h) {
    const double w = h[3] != 0 ? h[3] : 1;
    return {h[0] / w, h[1] / w, h[2] / w};
}

// The comparison is exact, so a weight that is off by rounding makes the curve count as weighted.
// An empty list gives true.
bool AllWeightsOne(const std::vector<HomogeneousPoint>& points) {
    for (const HomogeneousPoint& h : points)
        if (h[3] != 1)
            return false;
    return true;
}

// The closest point of the segment p–q to the line through origin along direction: its segment
// parameter; false when they are parallel.
bool ClosestSegmentParameterToLine(const Point3d& p, const Point3d& q, const Point3d& origin,
                                   const Point3d& direction, double& t) {
    // For p (0,0,0), q (4,0,0), origin (1,0,5) and direction (0,0,-1): a = 16, b = 0, c = 1, d =
    // -4, e = 5, so t = 4 / 16 = 0.25, the point (1,0,0). The result is not clamped, and the
    // caller must test for 0 to 1.
    const Point3d u = q - p, w = p - origin;
    const double a = u.Dot(u), b = u.Dot(direction), c = direction.Dot(direction);
    const double d = u.Dot(w), e = direction.Dot(w);
    const double denominator = a * c - b * b;
    // The first test rejects a segment of practically no length. The second is scaled by a * c, so
    // what counts as parallel depends on the angle and not on how long the segment or direction
    // is.
    if (a <= 1e-24 || std::abs(denominator) <= 1e-24 * a * c)
        return false;
    t = (b * e - c * d) / denominator;
    return true;
}

// The walk starts with the object itself, so a lock on the segment, its curve or any owner above
// counts.
bool IsLockedUpTheChain(GeomObjectBase* object) {
    for (GeomObjectBase* o = object; o; o = o->GetOwnerObject())
        if (o->IsLocked())
            return true;
    return false;
}

} // namespace

// Works in two passes, edge midpoints first and then the nearest point on an edge. An edge index i
// means the edge from control point i to i + 1, which is the numbering InsertControlPointIntoCurve
// expects.
ControlPolygonSnap FindControlPolygonSnap(const ViewCamera& camera, double cursorX, double cursorY,
                                          double radius, bool mid, const std::vector<Curve*>& curves) {
    ControlPolygonSnap best;
    double bestDistance = DBL_MAX;
    auto consider = [&](const Point3d& point, double limit, Curve* curve, std::int32_t edge, bool isMid) {
        Point2d s;
        if (!camera.ProjectPointInFront(point, &s))
            return;
        const double d = (s.x - cursorX) * (s.x - cursorX) + (s.y - cursorY) * (s.y - cursorY);
        // Both sides are squared screen distances, which avoids a square root. The strict
        // comparison keeps the first candidate on a tie.
        if (d < limit * limit && d < bestDistance) {
            bestDistance = d;
            best = {true, isMid, point, curve, edge};
        }
    };
    auto forEachEdge = [&](auto&& visit) {
        for (Curve* curve : curves) {
            const auto& entries = curve->GetControlPoints();
            const std::size_t n = entries.size();
            for (std::size_t i = 0; i + 1 < n; ++i)
                visit(curve, std::int32_t(i), entries[i].point, entries[i + 1].point);
            // A closed curve has one more edge, from the last point back to the first, numbered n
            // - 1. With only two points it would retrace edge 0, so it is left out.
            if (curve->IsClosed() && n > 2)
                visit(curve, std::int32_t(n - 1), entries[n - 1].point, entries[0].point);
        }
    };
    if (mid)
        forEachEdge([&](Curve* curve, std::int32_t edge, const Point3d& p, const Point3d& q) {
            // Midpoints get two thirds of the radius, so a radius of 15 gives 10. Since a midpoint
            // hit ends the search below, the smaller reach leaves room to pick elsewhere on the
            // edge.
            consider(MidPoint(p, q), 2 * radius / 3, curve, edge, true);
        });
    if (best.found)
        return best;
    Point3d origin, direction;
    camera.ScreenToWorldRay(std::round(cursorX), std::round(cursorY), &origin, &direction);
    // The point is found in 3D as the edge's closest approach to the view ray, then judged by its
    // screen distance like the midpoints. Parameters outside 0 to 1 lie beyond the edge's ends and
    // are skipped.
    forEachEdge([&](Curve* curve, std::int32_t edge, const Point3d& p, const Point3d& q) {
        double t = 0;
        if (ClosestSegmentParameterToLine(p, q, origin, direction, t) && t >= 0 && t <= 1)
            consider(p + (q - p) * t, radius, curve, edge, false);
    });
    return best;
}

// Rebuilds the curve segment by segment, changing only the one that holds the edge. Returns null
// for a bad edge index or when any copy or construction fails; the pieces made so far are freed by
// their list.
Curve* InsertControlPointIntoCurve(Curve* curve, std::int32_t edge, const Point3d& point, bool corner) {
    if (!curve || edge < 0 || std::size_t(edge) >= curve->GetControlPoints().size())
        return nullptr;
    const double tolerance = GetGeometryTolerance() * 0.001;
    CurveList pieces;
    bool inserted = false;
    // Index, within the whole curve's control points, of the current segment's first point.
    // Neighbouring segments share an end point, so it advances by count - 1.
    std::int32_t offset = 0;
    for (const auto& segment : curve->GetSegments()) {
        IwBSplineCurve* editable = nullptr;
        std::unique_ptr<IwBSplineCurve> form(segment->GetEditableForm(&editable) ? editable : nullptr);
        const IwBSplineCurve* used = form ? form.get() : segment->GetIwCurve();
        if (!used)
            return nullptr;
        std::vector<HomogeneousPoint> h = GetCurveControlPointsHomogeneous(used);
        const int degree = int(used->GetDegree());
        const bool clamped = IsStartClamped(used);
        // A periodic curve repeats its first control points at the end, as many as its degree.
        // Dropping degree - 1 of them leaves one repeat, so the closing edge can be handled like
        // the others: a cubic with 6 distinct points has 9 stored, and 7 remain, giving 6 edges.
        if (!clamped)
            h.resize(h.size() - std::min<std::size_t>(h.size(), std::size_t(std::max(degree - 1, 0))));
        const std::int32_t count = std::int32_t(h.size());
        auto keepSegment = [&] {
            IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve());
            if (!copy)
                return false;
            pieces.emplace_back(copy);
            return true;
        };
        // With two segments of 4 points, edge 3 fails here for the first segment, as 4 > 3, and
        // offset becomes 3. In the second it passes and lies between that segment's points 0 and
        // 1.
        if (inserted || edge < offset || edge + 1 > offset + count - 1) {
            if (!keepSegment())
                return nullptr;
            offset += count - 1;
            continue;
        }
        inserted = true;
        const HomogeneousPoint hp = h[edge - offset], hq = h[edge - offset + 1];
        // A point on top of an edge's end would double a control point, so the segment is copied
        // unchanged. The edge still counts as handled, and the caller gets a replacement of the
        // same shape.
        if (PointDistance(point, Dehomogenise(hp)) <= tolerance ||
            PointDistance(point, Dehomogenise(hq)) <= tolerance) {
            if (!keepSegment())
                return nullptr;
            offset += count - 1;
            continue;
        }
        const bool unitWeights = AllWeightsOne(h);
        // The new point takes the mean weight of its neighbours, and its coordinates are
        // multiplied by it: weights 1 and 0.5 give 0.75, so x = 4 is stored as 3. If all weights
        // were 1 the new one is too, so unitWeights stays true after the insertion.
        const double w = (hp[3] + hq[3]) / 2;
        const std::size_t at = std::size_t(edge - offset + 1);
        h.insert(h.begin() + std::ptrdiff_t(at), HomogeneousPoint{point.x * w, point.y * w, point.z * w, w});
        const int newDegree = std::max(degree, 3);
        std::vector<IwBSplineCurve*> made;
        if (corner && clamped) {
            // Both pieces include the new point, which makes it the joint. With 4 points and edge
            // 1, at is 2 and the 5 points divide into 0 to 2 and 2 to 4.
            made.push_back(CurveFromHomogeneousControlPoints(h.data(), int(at + 1), newDegree, unitWeights));
            made.push_back(
                CurveFromHomogeneousControlPoints(h.data() + at, int(h.size() - at), newDegree, unitWeights));
        } else if (corner) {
            // The seam, and so the kink, moves to the new point.
            h.pop_back();
            // The repeated first point has to go before the rotation, or it would end up inside
            // the polygon. The new point is then brought to the front and repeated at the end,
            // closing an ordinary clamped curve.
            std::rotate(h.begin(), h.begin() + std::ptrdiff_t(at), h.end());
            h.push_back(h.front());
            made.push_back(
                CurveFromHomogeneousControlPoints(h.data(), int(h.size()), newDegree, unitWeights));
        } else if (clamped) {
            made.push_back(
                CurveFromHomogeneousControlPoints(h.data(), int(h.size()), newDegree, unitWeights));
        } else {
            // The count leaves out the closing repeat, since the periodic builder is given the
            // distinct points only.
            made.push_back(PeriodicCurveFromHomogeneousControlPoints(h.data(), int(h.size() - 1), newDegree,
                                                                     unitWeights));
        }
        for (IwBSplineCurve* piece : made)
            if (!piece) {
                // The pieces are still raw pointers at this stage, so one failure must free the
                // others by hand.
                for (IwBSplineCurve* other : made)
                    delete other;
                return nullptr;
            }
        for (IwBSplineCurve* piece : made)
            pieces.emplace_back(piece);
        offset += count - 1;
    }
    if (!inserted)
        return nullptr;
    return CurveFromPieces(pieces, curve);
}

// Adds a knot at parameter x of the target segment, or splits there for a corner, while the
// owner's other segments are copied. The parameter refers to the segment's own curve, and null is
// returned on any failure.
Curve* InsertKnotIntoCurve(CurveSegment* target, double x, bool corner) {
    Curve* owner = target ? target->GetParent() : nullptr;
    if (!owner || !target->GetIwCurve())
        return nullptr;
    CurveList pieces;
    for (const auto& segment : owner->GetSegments()) {
        if (segment.Get() != target) {
            IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve());
            if (!copy)
                return nullptr;
            pieces.emplace_back(copy);
            continue;
        }
        IwBSplineCurve* editable = nullptr;
        std::unique_ptr<IwBSplineCurve> curve;
        bool periodic = false;
        if (segment->GetEditableForm(&editable) && editable) {
            curve.reset(editable);
            periodic = !IsStartClamped(curve.get());
            if (!NLibIgesCopyCurve(curve.get()))
                return nullptr;
            IwPoint3d at;
            // The editable form may be parametrised differently, so x cannot be carried over
            // directly. The picked position is evaluated on the segment's own curve and its
            // closest parameter on the converted curve replaces x.
            if (segment->GetIwCurve()->EvaluatePoint(x, at) != IW_SUCCESS ||
                !FindClosestCurveParameter(curve.get(), Point3d(at.x, at.y, at.z), x))
                return nullptr;
        } else {
            curve.reset(CopyBSplineCurve(segment->GetIwCurve()));
            if (!curve)
                return nullptr;
        }
        const long degree = curve->GetDegree();
        int multiplicity = 0;
        // Snapping x to a knot within 1e-10 avoids creating a sliver span beside it, and the count
        // shows how often that knot is already present.
        for (double knot : curve->GetKnots())
            if (std::abs(knot - x) <= 1e-10) {
                x = knot;
                ++multiplicity;
            }
        const IwExtent1d interval = curve->GetNaturalInterval();
        // There is nothing to insert at the ends of the interval, or where the knot already has
        // full multiplicity, such as three times in a cubic. The segment is then kept as it was.
        if (x <= interval.GetMin() || x >= interval.GetMax() || multiplicity >= degree) {
            IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve());
            if (!copy)
                return nullptr;
            pieces.emplace_back(copy);
            continue;
        }
        if (corner) {
            IwCurve* first = nullptr;
            IwCurve* second = nullptr;
            if (curve->CreateBySplitCurve(GetKernelContext(), x, first, second) != IW_SUCCESS)
                return nullptr;
            // Both halves are owned here before the casts are checked, so a half of an unexpected
            // type is still freed on return.
            std::unique_ptr<IwCurve> a(first), b(second);
            auto* before = dynamic_cast<IwBSplineCurve*>(a.get());
            auto* after = dynamic_cast<IwBSplineCurve*>(b.get());
            if (!before || !after)
                return nullptr;
            a.release();
            b.release();
            // A closed periodic curve gets its seam, and so the corner, at the picked point: the piece
            // after it first.
            if (periodic)
                std::swap(before, after);
            pieces.emplace_back(before);
            pieces.emplace_back(after);
            continue;
        }
        // The clamped form of a periodic curve takes the knot exactly and stays closed; putting the
        // wrapped structure back would move the curve where the new knot spacing breaks the period.
        if (degree > 2 || periodic) {
            if (curve->InsertOneKnot(x) != IW_SUCCESS)
                return nullptr;
        } else if (curve->DegreeElevate(degree + 1) != IW_SUCCESS) {
            return nullptr;
        }
        pieces.emplace_back(curve.release());
    }
    return CurveFromPieces(pieces, owner);
}

// m_self is a shared cell holding this object's address. The destructor clears it, so a snap
// callback that outlives the factory finds null and does nothing.
AddPointFactory::AddPointFactory() : m_self(std::make_shared<AddPointFactory*>(this)) {
    createdNotPickableWhilePreviewing = false;
    preserveCachedCalculations = false;
}

AddPointFactory::~AddPointFactory() {
    *m_self = nullptr;
}

void AddPointFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kAddpointInputs, table, count);
}

const FactoryPropertyTable* AddPointFactory::GetPropertyTable() const {
    return &kAddpointMembers;
}

// Expects exactly one argument, a COM object that answers to IVynPointPicker.
HRESULT AddPointFactory::SetSnapFunc(Variant* args, std::uint32_t count) {
    if (!args || count != 1)
        return E_FAIL;
    IUnknown* object = args[0].vt == VT_DISPATCH  ? args[0].pdispVal
                       : args[0].vt == VT_UNKNOWN ? args[0].punkVal
                                                  : nullptr;
    ComPtr<IVynPointPicker> picker;
    if (!object || FAILED(object->QueryInterface(IVynPointPicker::kIid, reinterpret_cast<void**>(&picker))) ||
        !picker)
        return E_FAIL;
    m_snapCallback = nullptr;
    std::shared_ptr<AddPointFactory*> self = m_self;
    // The lambda captures the shared cell and not this, because the picker may hold on to the
    // callback after the factory is gone.
    ComPtr<FunctionDispatch> callback = MakeCom<FunctionDispatch>(
        [self](std::int32_t, const Variant*, std::uint32_t) {
            if (*self)
                (*self)->AddPointSnapFunction();
        },
        0);
    BSTR name = SysAllocString(u"");
    const HRESULT hr = picker->addSnapFunc(callback.Get(), name);
    SysFreeString(name);
    if (FAILED(hr))
        return E_FAIL;
    m_snapCallback = callback;
    m_boundPicker = picker;
    return S_OK;
}

// Runs as the picker's snap callback and leaves its result in m_snapObject, m_edgeIndex and
// m_snapPoint for ProcessObjects.
void AddPointFactory::AddPointSnapFunction() {
    PointPickerObject* active = GetActivePointPicker();
    Viewport* viewport = active ? active->Picker().GetViewport() : nullptr;
    if (!viewport)
        return;
    const DrawingAidsSettings& aids = PickerDrawingAids();
    // The previous result is cleared before the search, so a miss cannot leave an old curve to be
    // edited.
    m_snapObject = nullptr;
    std::vector<Curve*> curves;
    for (const auto& object : GetGeometryDatabase()->GetCurves()) {
        Curve* curve = AsCurve(object.Get());
        if (curve && !curve->IsHidden() && !curve->IsLocked() && curve->GetShowPoints())
            curves.push_back(curve);
    }
    double x = 0, y = 0;
    active->Picker().GetCursorPosition(&x, &y);
    // Midpoints are offered only when object snap and its midpoint option are both on, while
    // points along an edge are offered regardless.
    const ControlPolygonSnap snap = FindControlPolygonSnap(viewport->GetCamera(), x, y, aids.objectSnapRadius,
                                                           aids.objectSnap && aids.objectSnapMid, curves);
    if (!snap.found)
        return;
    active->Picker().SetSnapFuncPoint(snap.point, core::GetStringsTable().GetText(snap.mid ? u"Mid" : u"On"));
    m_snapPoint = snap.point;
    m_snapObject = CComClassPtr<Curve>(snap.curve);
    m_edgeIndex = snap.edge;
}

// Chooses between the two routes by whether the picker currently holds a snap function point. Each
// early return leaves both lists untouched.
void AddPointFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    auto* pickerObject = dynamic_cast<PointPickerObject*>(m_boundPicker.Get());
    if (!pickerObject)
        return;
    PointPicker& picker = pickerObject->Picker();
    bool corner = false;
    GetBoolInput(0, corner);
    Curve* made = nullptr;
    Curve* original = nullptr;
    if (picker.GetSnapFuncPoint(nullptr)) {
        if (!m_snapObject)
            return;
        made = InsertControlPointIntoCurve(m_snapObject.Get(), m_edgeIndex, m_snapPoint, corner);
        original = m_snapObject.Get();
    } else {
        const std::vector<ObjectSnapInfo>& snaps = picker.GetCurrentSnaps();
        if (snaps.empty())
            return;
        // A copy is taken because the picker's list is const here; resolving must succeed before
        // the parameter is read below.
        ObjectSnapInfo snap = snaps.front();
        if ((snap.type != ObjectSnap_On && snap.type != ObjectSnap_Mid) || !snap.ResolveCurveParameters())
            return;
        // Segments that are locked at any level, have no parent curve, or whose curve belongs to a
        // BRep are refused, since replacing the curve alone would not suit them.
        CurveSegment* segment = QueryCurveSegment(snap.object.Get());
        if (!segment || IsLockedUpTheChain(segment) || !segment->GetParent() ||
            segment->GetParent()->GetOwnerBRep())
            return;
        made = InsertKnotIntoCurve(segment, snap.parameter, corner);
        original = segment->GetParent();
    }
    if (!made || !original)
        return;
    // Reached only with a finished replacement, so the original is never listed without its
    // successor.
    originals.emplace_back(ToIVynGeomObject(original));
    created.emplace_back(ToIVynGeomObject(made));
    RelateObjects(original, made, Relation_ReplacesOneForOne);
}
