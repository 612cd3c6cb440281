// Object-snap evaluation: the candidates of every enabled kind near the cursor, reduced to one location.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/NumericFunctions.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurvePointRelations.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "input/SnapCandidates.h"
#include "input/SnapHitMap.h"
#include "input/SnapLocation.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

// Usable rejects an object that carries this flag, just as it rejects a hidden one.
constexpr std::uint8_t kOutsideDocument = GeomObjectFlag_HitTestOff;

// The snap kinds in force for one evaluation, filled once near the start of Run from the user's
// settings and the picker's switches. `active` is the general switch for the ordinary kinds; `on`
// and `mid` can still be set while it is false, through enableOnObjectSnap.
struct Kinds {
    bool origin = false, axis = false, end = false, mid = false, cen = false, intersection = false,
         quad = false, pt = false, on = false, onSrf = false, perp = false, tan = false, perpPerp = false,
         tanTan = false;
    bool active = false;
};

// A straight helper line through two points as a kernel curve long enough to cross the box.
CComClassPtr<Curve> LineCurveAcross(const Line3d& line, const BoundingBox3d& box) {
    Point3d d = line.end - line.start;
    const double length = d.Length();
    // A line whose two points coincide has no direction, so the result is empty. KernelCurveOf
    // then returns null and the pair yields no intersections.
    if (length < 1e-12)
        return {};
    d = d * (1 / length);
    double reach = 1;
    // No point of the box is farther from line.start than the distance to the box centre plus half
    // the diagonal, so this reach covers the box from either side. For a box from (0,0,0) to
    // (3,4,0) and a start at the origin it is 5 + 2.5 + 1 = 8.5, giving a curve 17 units long
    // centred on the start. Without a valid box the curve runs one unit to each side.
    if (box.valid)
        reach = PointDistance(box.min, box.max) + PointDistance(line.start, MidPoint(box.min, box.max)) + 1;
    return CComClassPtr<Curve>(CreateLineObject(line.start - d * reach, line.start + d * reach));
}

// True for construction lines and for curve segments that are lines. CachedPairs uses it to leave
// out pairs in which both sides are straight.
bool IsStraight(GeomObjectBase* o) {
    if (AsConstructionLine(o))
        return true;
    CurveSegment* s = AsKind<CurveSegment>(o);
    return s && s->IsLine();
}

} // namespace

// The state of one evaluation: the candidates so far and what they are measured against.
class ObjectSnapEvaluator {
public:
    // Takes the picker's cursor and base point once, so the whole evaluation works on one fixed
    // state. The camera, the settings and the required point are held by reference or pointer and
    // must outlive the evaluator.
    ObjectSnapEvaluator(PointPicker& picker, Viewport* viewport, const Point3d* required)
        : p(picker), v(viewport), camera(viewport->GetCamera()), aids(PickerDrawingAids()),
          required(required) {
        x = picker.m_cursorX;
        y = picker.m_cursorY;
        hasBase = picker.GetBasePoint(&base, &baseSnaps);
        showHidden = GetPointPickerSettings().showHiddenLines && GetPointPickerSettings().showHiddenLines();
        radius = aids.objectSnapRadius;
        // The wider of the two radii decides which objects are gathered and which start points are
        // refined. Whether a snap is finally taken depends on `radius` alone, which Run checks
        // after the candidates are collected.
        searchRadius = std::max<double>(aids.objectSnapRadius, aids.objectSnapMarkerDisplayRadius);
        lineEdit = picker.IsLineEdit();
    }

    PointPicker& p;
    Viewport* v;
    const ViewCamera& camera;
    const DrawingAidsSettings& aids;
    const Point3d* required;
    double x = 0, y = 0;
    bool hasBase = false;
    Point3d base;
    std::vector<ObjectSnapInfo> baseSnaps;
    bool showHidden = false;
    double radius = 0, searchRadius = 0;
    bool lineEdit = false;
    Kinds kinds;
    std::vector<ObjectSnapInfo> list;
    // Squared pixel distance from the cursor to the nearest candidate in `list`, or DBL_MAX before
    // the first one. Being squared, it must be compared with radius * radius.
    double best = DBL_MAX;

    // An object inside another one, such as a B-rep's edge or face, is also refused when its owner
    // is hidden, or when the owner is locked and snapping to locked objects is off.
    bool Usable(const GeomObjectBase* o) const {
        if (!o || o->IsHidden() || (o->GetFlags() & kOutsideDocument))
            return false;
        if (o->IsLocked() && !aids.snapToLockedObjects)
            return false;
        const GeomObjectBase* owner = o->GetOwnerObject();
        if (owner && (owner->IsHidden() || (owner->IsLocked() && !aids.snapToLockedObjects)))
            return false;
        return true;
    }

    // Points that would give a useless pick. Coincidence with the base point counts only when
    // disableSnapToBasePt is set, and 1e-24 is the square of a distance of 1e-12.
    bool Excluded(const Point3d& point) const {
        if (p.disableSnapToBasePt && hasBase && PointDistanceSquared(point, base) < 1e-24)
            return true;
        // Under a line restriction, a candidate that projects onto the start of the line is
        // refused, as it gives no distance along it. For a line from (0,0,0) to (10,0,0), the
        // point (0,5,0) projects to 0 and is dropped, while (3,5,0) projects to 30 / 10 = 3 and
        // stays. A line of zero length excludes nothing.
        if (p.m_restrictionMode == Restriction_Line) {
            const Point3d d = p.m_restrictionLineEnd - p.m_restrictionLineStart;
            const double length = d.Length();
            if (length > 0 && std::fabs((point - p.m_restrictionLineStart).Dot(d) / length) <= 1e-12)
                return true;
        }
        return false;
    }

    // One candidate; the visibility test runs only for points that would enter the list.
    void Add(ObjectSnapInfo info, bool testVisibility) {
        if (Excluded(info.point))
            return;
        // With a required point, only candidates within 1e-12 of it count, so the evaluation finds
        // the snaps that exist at that very place.
        if (required && PointDistanceSquared(info.point, *required) >= 1e-24)
            return;
        Point2d s;
        if (!camera.ProjectPointInFront(info.point, &s))
            return;
        // Candidates outside the client area are dropped: in a viewport 800 pixels wide, x may run
        // from 0 to 799.
        if (s.x < 0 || s.y < 0 || s.x > v->GetClientWidth() - 1 || s.y > v->GetClientHeight() - 1)
            return;
        const double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
        // Candidates at practically the same screen distance are kept side by side, so several
        // kinds at one place survive until Reduce chooses among them. The margin of 0.0001 applies
        // to squared pixels. While `best` is DBL_MAX nothing can tie, and the first candidate
        // takes the other branch.
        const bool tie = std::fabs(d - best) < 0.0001;
        if (!tie && !(d < best))
            return;
        // Runs after the distance test because it asks the hit tester, and before `list` and
        // `best` change, so that a covered point cannot push out a visible one that is farther
        // away.
        if (testVisibility && !showHidden && !GetSnapHitTester().IsPointVisible(v, info.point))
            return;
        info.screenDist = d;
        if (tie) {
            list.push_back(std::move(info));
            // Taking the minimum stops a row of ties from drifting outwards: with best at 4 and a
            // tie at 4.00005, best stays 4.
            best = std::min(best, d);
        } else {
            list.clear();
            list.push_back(std::move(info));
            best = d;
        }
    }

    // Wraps a plain point as a candidate. A parameter has meaning only on an object, so without an
    // object the passed value is replaced by the "not computed" mark.
    void AddPoint(ObjectSnap_Type kind, const Point3d& point, IVynGeomObject* object, double parameter,
                  bool testVisibility) {
        ObjectSnapInfo info(0, object, parameter, kind, point);
        info.otherParameter = kSnapParameterNotComputed;
        if (!object)
            info.parameter = kSnapParameterNotComputed;
        Add(std::move(info), testVisibility);
    }

    // Offers the curve's own snap points for the kinds that are switched on. All of them are
    // tested for visibility, unlike those of construction lines.
    void AddCurveSnaps(Curve* curve) {
        if (kinds.end)
            for (const CurveSnapCandidate& c : curve->GetEndSnaps())
                AddPoint(ObjectSnap_End, c.point, c.object, c.parameter, true);
        if (kinds.mid)
            for (const CurveSnapCandidate& c : curve->GetMidSnaps())
                AddPoint(ObjectSnap_Mid, c.point, c.object, c.parameter, true);
        if (kinds.cen)
            for (const CurveSnapCandidate& c : curve->GetCentreSnaps())
                AddPoint(ObjectSnap_Cen, c.point, c.object, c.parameter, true);
        if (kinds.quad)
            for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments()) {
                // The end, mid and centre snaps come from the curve as a whole, but quadrants are
                // collected segment by segment, so segments with hit testing off have to be
                // skipped here.
                if (!segment->IsHitTestOn())
                    continue;
                std::vector<Point3d> quads;
                // Quadrants depend on the viewport's construction plane, so the same circle can
                // give different points in different viewports.
                CollectQuadrantPoints(segment.Get(), v->GetConstructionPlane(), quads);
                for (const Point3d& q : quads)
                    AddPoint(ObjectSnap_Quad, q, segment->GetScriptInterface(), kSnapParameterNotComputed,
                             true);
            }
    }

    void AddConstructionLine(ConstructionLine* line) {
        const Line3d& l = line->GetLine();
        IVynGeomObject* object = line->GetScriptInterface();
        // Parameters 0 and 1 are the two defining points; -1 and 2 lie one length beyond each of
        // them. A line from x = 0 to x = 10 therefore offers 0, 10, -10 and 20.
        if (kinds.end)
            for (double t : {0.0, 1.0, -1.0, 2.0})
                AddPoint(ObjectSnap_End, l.PointAt(t), object, t, false);
        if (kinds.mid)
            AddPoint(ObjectSnap_Mid, l.PointAt(0.5), object, 0.5, false);
        // Division snaps have no setting of their own and follow the general switch. Only the
        // division nearest to the cursor is offered: the closest parameter on the line is rounded
        // to a division step and the point is evaluated again from the rounded value.
        if (kinds.active && line->HasDivisionSnaps()) {
            double t = 0;
            Point3d q;
            if (v->ClosestPointOnLine(x, y, l, &q, &t)) {
                t = RoundToStep(t, 1 / line->GetDivisions());
                AddPoint(ObjectSnap_Div, l.PointAt(t), object, t, false);
            }
        }
    }

    // The parameter of a base snap on its own curve.
    static bool BaseParameter(ObjectSnapInfo snap, double* t) {
        // The snap was passed by value, so resolving its parameter here leaves the picker's stored
        // base snaps unchanged.
        snap.ResolveCurveParameters();
        if (snap.parameter == kSnapParameterNotComputed)
            return false;
        *t = snap.parameter;
        return true;
    }

    // Finds the places where a line can touch, or stand square to, both a curve under the base
    // point and the curve under the cursor. Results go into the picker's pair cache and not into
    // `list`; Run later picks the best record. The tangent or perpendicular cache of cursorCurve
    // must be filled first, because its points serve as start values.
    void CachedPairs(CurveSegment* cursorCurve, bool tangent) {
        SnapCaches& caches = p.m_caches;
        auto& map = tangent ? caches.tanTanPairs : caches.perpPerpPairs;
        for (const ObjectSnapInfo& baseSnap : baseSnaps) {
            CurveSegment* baseCurve = QueryKind<CurveSegment>(baseSnap.object.Get());
            if (!baseCurve || baseCurve == cursorCurve)
                continue;
            // The order of the key matters: base curve first, cursor curve second. Run looks the
            // pairs up in the same order.
            const SnapCaches::PairKey key{baseCurve, cursorCurve};
            if (map.count(key))
                continue;
            // The entry is created before the checks below, so a pair that they rule out is
            // remembered as empty and is not examined again.
            std::vector<ObjectSnapInfo>& records = map[key];
            if (IsStraight(baseCurve) && IsStraight(cursorCurve))
                continue;
            ParamPlane fa, fb;
            double ra = 0, rb = 0;
            // Arcs whose centres coincide keep their empty entry.
            if (baseCurve->GetShape() == CurveShape_Arc && cursorCurve->GetShape() == CurveShape_Arc &&
                PointDistanceSquared(baseCurve->GetShapePlane().origin, cursorCurve->GetShapePlane().origin) <
                    1e-24)
                continue;
            (void)fa, (void)fb, (void)ra, (void)rb;
            double t0 = 0;
            if (!BaseParameter(baseSnap, &t0))
                continue;
            const auto& from = tangent ? caches.tangents[cursorCurve] : caches.perpendiculars[cursorCurve];
            Point3d normal;
            bool planar = true;
            if (tangent) {
                Point3d origin;
                // The tangency solver needs the normal of the base curve's plane, so a base curve
                // that is not planar is left without tangent pairs.
                planar = baseCurve->GetControlPointPlane(origin, normal);
                if (!planar)
                    continue;
            }
            for (const ObjectSnapInfo& candidate : from) {
                Point2d s;
                if (!camera.ProjectPointInFront(candidate.point, &s))
                    continue;
                // Only start points that appear within searchRadius pixels of the cursor are
                // refined, which limits the number of solver runs.
                if ((s.x - x) * (s.x - x) + (s.y - y) * (s.y - y) > searchRadius * searchRadius)
                    continue;
                // Both are start values that the solver refines: the base curve starts at the
                // parameter of the base snap, the cursor curve at the candidate's.
                double ta = t0, tb = candidate.parameter;
                const bool solved =
                    tangent ? SolveTwoCurveTangency(baseCurve->GetIwCurve(), cursorCurve->GetIwCurve(),
                                                    normal, 1e-5, ta, tb)
                            : SolveTwoCurvePerpendicularity(baseCurve->GetIwCurve(),
                                                            cursorCurve->GetIwCurve(), 1e-5, ta, tb);
                if (!solved)
                    continue;
                const Point3d pa = baseCurve->EvaluatePoint(ta), pb = cursorCurve->EvaluatePoint(tb);
                if (!AcceptCurvePair(pa, baseCurve->GetTangentAt(ta, 0), pb, cursorCurve->GetTangentAt(tb, 0),
                                     !tangent))
                    continue;
                // The cursor curve and its point form the main part of the record, while the base
                // curve and its parameter go into the "other" fields. Run relies on this split to
                // work out where the base point has to move.
                ObjectSnapInfo record(0, cursorCurve->GetScriptInterface(), tb,
                                      tangent ? ObjectSnap_TanTan : ObjectSnap_PerpPerp, pb);
                record.otherObject = baseCurve->GetScriptInterface();
                record.otherParameter = ta;
                records.push_back(record);
            }
        }
    }

    // Offers the intersections of two objects, computing them on the first request and taking them
    // from the cache afterwards. The kind is stored in the cached records, so a pair keeps the
    // kind it was first computed with.
    void Intersections(GeomObjectBase* a, GeomObjectBase* b, ObjectSnap_Type kind) {
        SnapCaches& caches = p.m_caches;
        // Ordering the two pointers makes (a, b) and (b, a) share one entry.
        const SnapCaches::PairKey key{std::min(a, b), std::max(a, b)};
        auto found = caches.intersections.find(key);
        if (found == caches.intersections.end()) {
            std::vector<ObjectSnapInfo>& out = caches.intersections[key];
            ComputeIntersections(a, b, kind, out);
            found = caches.intersections.find(key);
        }
        for (const ObjectSnapInfo& info : found->second) {
            // An intersection at the base point is skipped when it involves a curve the base point
            // was snapped to; otherwise the cursor would be drawn straight back to where the
            // segment started. Intersections of other curves at that point stay available.
            if (hasBase && PointDistanceSquared(info.point, base) < 1e-24) {
                bool ownCurve = false;
                for (const ObjectSnapInfo& bs : baseSnaps)
                    ownCurve = ownCurve || bs.object.Get() == info.object.Get() ||
                               bs.object.Get() == info.otherObject.Get();
                if (ownCurve)
                    continue;
            }
            Add(info, false);
        }
    }

    const IwCurve* KernelCurveOf(GeomObjectBase* o, GeomObjectBase* other, CComClassPtr<Curve>& holder) {
        if (CurveSegment* s = AsKind<CurveSegment>(o))
            return s->GetIwCurve();
        if (ConstructionLine* line = AsConstructionLine(o)) {
            BoundingBox3d box;
            if (other)
                other->GetBoundingBox(&box);
            holder = LineCurveAcross(line->GetLine(), box);
            return holder ? holder->GetSegment(0)->GetIwCurve() : nullptr;
        }
        // A curve with one segment uses the segment's kernel curve directly; one with several uses
        // the curve as a whole.
        if (Curve* c = AsKind<Curve>(o))
            return c->GetSegmentCount() == 1 ? c->GetSegment(0)->GetIwCurve() : c->GetIwCurve();
        return nullptr;
    }

    void ComputeIntersections(GeomObjectBase* a, GeomObjectBase* b, ObjectSnap_Type kind,
                              std::vector<ObjectSnapInfo>& out) {
        // Edges of one B-rep meeting at a face or a vertex meet there by construction.
        CurveSegment* sa = AsKind<CurveSegment>(a);
        CurveSegment* sb = AsKind<CurveSegment>(b);
        if (sa && sb && sa->GetParent() && sb->GetParent() && sa->GetParent()->GetOwnerBRep() &&
            sa->GetParent()->GetOwnerBRep() == sb->GetParent()->GetOwnerBRep()) {
            const Curve* ca = sa->GetParent();
            const Curve* cb = sb->GetParent();
            // The second face is tested for null before it is compared, because an edge on an open
            // border has only one face.
            const bool shareFace =
                ca->GetFace1() == cb->GetFace1() || ca->GetFace1() == cb->GetFace2() ||
                (ca->GetFace2() && (ca->GetFace2() == cb->GetFace1() || ca->GetFace2() == cb->GetFace2()));
            if (shareFace)
                return;
            // Edges without a common face can still meet at a vertex, so all four pairs of end
            // points are compared within the geometry tolerance.
            for (const Point3d& pa : {ca->GetStartPoint(), ca->GetEndPoint()})
                for (const Point3d& pb : {cb->GetStartPoint(), cb->GetEndPoint()})
                    if (PointDistance(pa, pb) < GetGeometryTolerance())
                        return;
        }
        CComClassPtr<Curve> ha, hb;
        const IwCurve* ka = KernelCurveOf(a, b, ha);
        const IwCurve* kb = KernelCurveOf(b, a, hb);
        if (!ka || !kb)
            return;
        std::vector<double> ta, tb;
        FindCurveCurveIntersectionParameters(ka, kb, ta, &tb);
        // Curves that only seem to cross are considered when there is no real intersection, the
        // viewport shows a plan view and the user allows it. The search returns parameters on the
        // first curve only, so the second list is filled with the "not computed" mark and the snap
        // point lies on the first curve.
        if (ta.empty() && IsOrthoViewNow() && aids.objectSnapUseApparentIntersections) {
            ParamPlane frame = v->GetConstructionPlane();
            FindApparentIntersectionParameters(ka, kb, frame, ta);
            tb.assign(ta.size(), kSnapParameterNotComputed);
        }
        for (std::size_t i = 0; i < ta.size(); ++i) {
            IwPoint3d q;
            if (ka->EvaluatePoint(ta[i], q) != IW_SUCCESS)
                continue;
            // If a holder exists, the parameter belongs to the temporary curve and means nothing
            // on the construction line, so it is not stored. The same goes for the second object
            // below.
            ObjectSnapInfo info(0, ToIVynGeomObject(a), ha ? kSnapParameterNotComputed : ta[i], kind,
                                FromIwPoint(q));
            info.otherObject = ToIVynGeomObject(b);
            info.otherParameter = (hb || i >= tb.size()) ? kSnapParameterNotComputed : tb[i];
            // For a construction line as first object, the parameter is found again by projecting
            // onto its own two points. With a line from (0,0,0) to (10,0,0) and an intersection at
            // (25,0,0) this gives 250 / 100 = 2.5.
            if (ConstructionLine* line = AsConstructionLine(a)) {
                const Line3d& l = line->GetLine();
                const Point3d d = l.end - l.start;
                info.parameter = (info.point - l.start).Dot(d) / d.Dot(d);
            }
            out.push_back(info);
        }
    }

    bool IsOrthoViewNow() const { return v->IsPlanView(); }

    // Returns a construction line along the construction plane axis near the cursor, or null when
    // neither axis is within the snap radius.
    GeomObjectBase* AxisLine() {
        SnapCaches& caches = p.m_caches;
        const ParamPlane& cplane = v->GetConstructionPlane();
        Point2d o;
        const bool originOnScreen = camera.ProjectPointInFront(cplane.origin, &o);
        // Near the origin both axes are about equally close, so the axis chosen before is kept to
        // stop the snap from jumping between them. With a snap radius of 10 pixels this holds up
        // to 15 pixels from the origin.
        if (originOnScreen && caches.activeAxis >= 0 &&
            std::hypot(o.x - x, o.y - y) <= 1.5 * aids.objectSnapRadius)
            return caches.axisLines[caches.activeAxis].Get();
        caches.activeAxis = -1;
        double bestDistance = DBL_MAX;
        for (int k = 0; k < 2; ++k) {
            const Point3d axis = k == 0 ? cplane.xAxis : cplane.yAxis;
            Point2d a, b;
            if (!camera.ProjectSegmentEnd(Line3d(cplane.origin, cplane.origin + axis * 1000), &a, &b))
                continue;
            const double d = ScreenLineDistance(x, y, a.x, a.y, b.x, b.y);
            // The nearer axis wins, but it becomes active only within the snap radius. If neither
            // qualifies, activeAxis stays at -1.
            if (d < bestDistance) {
                bestDistance = d;
                if (d <= aids.objectSnapRadius)
                    caches.activeAxis = k;
            }
        }
        if (caches.activeAxis < 0)
            return nullptr;
        // The line is made on first use and then kept, since the perpendicular and intersection
        // caches are keyed by object pointer and would never find a line that is made anew on each
        // mouse move.
        CComClassPtr<GeomObjectBase>& line = caches.axisLines[caches.activeAxis];
        if (!line) {
            const Point3d axis = caches.activeAxis == 0 ? cplane.xAxis : cplane.yAxis;
            line = CComClassPtr<GeomObjectBase>(
                CreateConstructionLine(Line3d(cplane.origin, cplane.origin + axis), false));
        }
        return line.Get();
    }

    // Collects point snaps of the whole document first, then those that need the curves under the
    // cursor, then lets a tangent or perpendicular pair replace them. Candidates beyond the radius
    // are dropped, and only if none is left are On, Axis and surface snaps tried. On success the
    // result is in m_currentSnaps; on failure that list stays empty.
    bool Run(const StraightSnapList& group, bool straightActivated) {
        p.m_currentSnaps.clear();
        const bool alt = IsViewportKeyDown(vynmsg::VK_MENU);
        // Holding Alt or switching object snap off ends the evaluation, unless the command asked
        // for On snaps through enableOnObjectSnap.
        if ((!aids.objectSnap || alt) && !p.enableOnObjectSnap)
            return false;
        // Line editing overrides the picker's disable switches, here as well as for the tangent,
        // perpendicular and straight snap switches below.
        kinds.active = aids.objectSnap && !(p.disableObjectSnap && !lineEdit);
        const bool a = kinds.active;
        kinds.origin = a && aids.objectSnapOrigin;
        kinds.axis = a && aids.objectSnapAxis;
        kinds.end = a && aids.objectSnapEnd;
        // A command that has disabled object snap but enabled On snaps can still get midpoints
        // through allowMidObjectSnap, as long as the user has object snap on.
        kinds.mid =
            (a && aids.objectSnapMid) || (aids.objectSnap && p.enableOnObjectSnap && p.allowMidObjectSnap);
        kinds.cen = a && aids.objectSnapCen;
        kinds.intersection = a && aids.objectSnapInt;
        kinds.quad = a && aids.objectSnapQuad;
        kinds.pt = a && aids.objectSnapPt;
        kinds.on = (a && aids.objectSnapOn) || p.enableOnObjectSnap;
        kinds.onSrf = a && aids.objectSnapOnSrf;
        const bool tanPerpOff = p.disableTanPerpObjectSnap && !lineEdit;
        kinds.perp = a && aids.objectSnapPerp && !tanPerpOff;
        kinds.tan = a && aids.objectSnapTan && !tanPerpOff;
        kinds.perpPerp = a && aids.objectSnapPerpPerp && !tanPerpOff;
        kinds.tanTan = a && aids.objectSnapTanTan && !tanPerpOff;

        // Has to come before the first candidate, because Add asks the hit tester about visibility
        // whenever hidden lines are not shown.
        if (!showHidden)
            GetSnapHitTester().Ensure(v);
        // Origin.
        if (kinds.origin)
            AddPoint(ObjectSnap_Origin, v->GetConstructionPlane().origin, nullptr, 0, false);
        // Points kept by the objects.
        GeometryDatabase* database = GetGeometryDatabase();
        // Every object is visited, however far from the cursor. The distance comparison in Add
        // does the sorting out, so a point can be found even if its object is not among the hits
        // queried below.
        for (const CComClassPtr<GeomObjectBase>& object : database->GetObjects()) {
            GeomObjectBase* o = object.Get();
            if (!Usable(o))
                continue;
            if (Curve* curve = AsKind<Curve>(o)) {
                AddCurveSnaps(curve);
            } else if (BRep* brep = AsKind<BRep>(o)) {
                for (Curve* edge : brep->GetEdgeCurves())
                    if (Usable(edge))
                        AddCurveSnaps(edge);
            } else if (ConstructionLine* line = AsConstructionLine(o)) {
                AddConstructionLine(line);
            } else if (PointObject* point = AsPointObject(o)) {
                if (kinds.pt)
                    AddPoint(ObjectSnap_Pt, point->GetPoint(), o->GetScriptInterface(),
                             kSnapParameterNotComputed, true);
            }
            // Applies to objects of any kind whose points are shown, in addition to the branches
            // above.
            if (kinds.pt && o->GetShowPoints() && o->CanShowPoints())
                for (const ControlPointEntry& cp : o->GetControlPoints())
                    AddPoint(ObjectSnap_Pt, cp.point, nullptr, kSnapParameterNotComputed, true);
        }
        if (kinds.pt && aids.snapToPickedPoints)
            for (const Point3d& picked : GetPickedPointHistory().points)
                AddPoint(ObjectSnap_Pt, picked, nullptr, kSnapParameterNotComputed, false);

        // The objects under the cursor.
        std::vector<SnapHit> hits;
        GetSnapHitTester().QueryNear(v, x, y, searchRadius, hits);
        std::vector<GeomObjectBase*> used;
        std::vector<Face*> faces;
        for (const SnapHit& hit : hits) {
            GeomObjectBase* o = hit.object;
            if (!Usable(o) || o->GetDatabaseState() == ObjectDatabaseState_Deleted)
                continue;
            if (Face* face = AsKind<Face>(o)) {
                faces.push_back(face);
            } else if ((AsKind<CurveSegment>(o) || AsConstructionLine(o)) && used.size() < 4) {
                used.push_back(o);
            }
        }
        GeomObjectBase* axisLine = kinds.axis || kinds.perp || kinds.intersection ? AxisLine() : nullptr;

        // Tangents and perpendiculars from the base point.
        SnapCaches& caches = p.m_caches;
        std::size_t pairStart = list.size();
        bool pairsAdded = false;
        if (hasBase && (kinds.tan || kinds.tanTan || kinds.perp || kinds.perpPerp)) {
            // The axis line joins for perpendiculars only; being a construction line, it never
            // reaches the tangent branch.
            std::vector<GeomObjectBase*> perpItems = used;
            if (axisLine)
                perpItems.push_back(axisLine);
            for (GeomObjectBase* o : perpItems) {
                if (CurveSegment* s = AsKind<CurveSegment>(o)) {
                    // Each curve is computed once, and an empty result counts as computed. The key
                    // holds only the curve while the points depend on the base point, so an entry
                    // is valid for one base point only.
                    if ((kinds.tan || kinds.tanTan) && !caches.tangents.count(s))
                        CollectTangentPoints(s, base, baseSnaps, caches.tangents[s]);
                    if ((kinds.perp || kinds.perpPerp) && !caches.perpendiculars.count(s))
                        CollectPerpendicularPoints(s, base, baseSnaps, caches.perpendiculars[s]);
                } else if (ConstructionLine* line = AsConstructionLine(o)) {
                    if ((kinds.perp || kinds.perpPerp) && !caches.perpendiculars.count(line)) {
                        std::vector<ObjectSnapInfo>& out = caches.perpendiculars[line];
                        double t = 0;
                        Point3d foot;
                        if (ConstructionLineFoot(line->GetLine(), base, &t, &foot))
                            out.emplace_back(0.0, line->GetScriptInterface(), t, ObjectSnap_Perp, foot);
                    }
                }
            }
            // Pair snaps shift the base point along its curve. A base point snapped to an end is
            // meant to stay there, so no pairs are computed for it.
            bool baseHasEnd = false;
            for (const ObjectSnapInfo& s : baseSnaps)
                baseHasEnd = baseHasEnd || s.type == ObjectSnap_End;
            if (!baseHasEnd && !required)
                for (GeomObjectBase* o : used)
                    if (CurveSegment* s = AsKind<CurveSegment>(o)) {
                        if (kinds.tanTan)
                            CachedPairs(s, true);
                        if (kinds.perpPerp)
                            CachedPairs(s, false);
                    }
            for (GeomObjectBase* o : perpItems) {
                // The caches may have been filled only as start values for the pair search, so the
                // single kinds are checked again before their points are offered.
                if (kinds.tan)
                    if (auto it = caches.tangents.find(o); it != caches.tangents.end())
                        for (const ObjectSnapInfo& info : it->second)
                            Add(info, false);
                if (kinds.perp)
                    if (auto it = caches.perpendiculars.find(o); it != caches.perpendiculars.end())
                        for (const ObjectSnapInfo& info : it->second)
                            Add(info, false);
            }
        }

        // Intersections.
        if (kinds.intersection) {
            std::vector<GeomObjectBase*> items = used;
            if (axisLine)
                items.push_back(axisLine);
            // Two construction lines are never intersected with each other, and this includes the
            // axis line.
            for (std::size_t i = 0; i < items.size(); ++i)
                for (std::size_t j = i + 1; j < items.size(); ++j)
                    if (!(AsConstructionLine(items[i]) && AsConstructionLine(items[j])))
                        Intersections(items[i], items[j], ObjectSnap_Int);
            // The construction plane.
            const ParamPlane& cplane = v->GetConstructionPlane();
            // These intersections depend on the construction plane, so all of them are discarded
            // as soon as the plane differs from the one they were computed for.
            if (!(caches.cplaneOfIntersections == cplane)) {
                caches.cplaneIntersections.clear();
                caches.cplaneOfIntersections = cplane;
            }
            for (GeomObjectBase* o : used) {
                CurveSegment* s = AsKind<CurveSegment>(o);
                if (!s)
                    continue;
                // try_emplace reports whether the curve is new. A curve lying in the plane thereby
                // gets an empty entry and is not tested again.
                auto [it, added] = caches.cplaneIntersections.try_emplace(s);
                const PlaneEquation plane(cplane.origin, cplane.zAxis);
                // A curve lying in the plane meets it everywhere, which is no snap.
                if (added && !IsCurveInPlane(s->GetIwCurve(), plane)) {
                    std::vector<double> ts;
                    FindCurvePlaneIntersectionParameters(s->GetIwCurve(), plane, ts);
                    for (double t : ts)
                        it->second.emplace_back(0.0, s->GetScriptInterface(), t, ObjectSnap_CPlaneInt,
                                                s->EvaluatePoint(t));
                }
                for (const ObjectSnapInfo& info : it->second)
                    Add(info, false);
            }
            // The distance circle and the radial intersection curve.
            std::vector<GeomObjectBase*> helpers;
            if (p.m_distanceOn && hasBase) {
                // The circle around the base point shows where the typed distance can end. It is
                // rebuilt only when the distance or the base point has changed, so its
                // intersections can be cached under the same object in between.
                if (!caches.distanceCircle || caches.distanceCircleRadius != p.m_distance ||
                    !(caches.distanceCircleCentre == base)) {
                    ParamPlane frame = p.m_workingFrame;
                    frame.origin = base;
                    caches.distanceCircle =
                        CComClassPtr<GeomObjectBase>(CreateCircleObject(frame, p.m_distance, nullptr));
                    caches.distanceCircleRadius = p.m_distance;
                    caches.distanceCircleCentre = base;
                }
                if (caches.distanceCircle)
                    helpers.push_back(static_cast<Curve*>(caches.distanceCircle.Get())->GetSegment(0));
            }
            if (Curve* radial = QueryKind<Curve>(p.m_radialCurve.Get()))
                helpers.push_back(radial->GetSegment(0));
            for (GeomObjectBase* helper : helpers)
                for (GeomObjectBase* o : used)
                    Intersections(helper, o, ObjectSnap_Int);
            // The nearest straight snap line.
            if (hasBase && !group.empty() && group.front().screenDist <= searchRadius && aids.straightSnap &&
                !(p.disableStraightSnap && !lineEdit)) {
                const StraightSnapRecord& record = group.front();
                // A vertical line needs two permissions: the user's setting, and no veto by the
                // picker unless a line is being edited.
                const bool vertical = record.kind == StraightSnap_Vertical;
                const bool verticalOff = vertical && (!aids.straightSnapEnableVertical ||
                                                      (p.disableVerticalStraightSnap && !lineEdit));
                if (!verticalOff) {
                    // The lines are kept by direction, and the possible directions follow from the
                    // angle step, so a new step discards them.
                    if (caches.straightSnapLinesStep != aids.straightSnapAngle) {
                        caches.straightSnapLines.clear();
                        caches.straightSnapLinesStep = aids.straightSnapAngle;
                    }
                    GeomObjectBase* line = nullptr;
                    // Reusing the line with exactly the same direction keeps its pointer stable,
                    // on which the intersection cache depends.
                    for (auto& [direction, object] : caches.straightSnapLines)
                        if (direction == record.direction)
                            line = object.Get();
                    if (!line) {
                        CComClassPtr<GeomObjectBase> made(
                            CreateConstructionLine(Line3d(base, base + record.direction), false));
                        caches.straightSnapLines.emplace_back(record.direction, made);
                        line = made.Get();
                    }
                    for (GeomObjectBase* o : used)
                        if (!AsConstructionLine(o))
                            Intersections(line, o, ObjectSnap_StraightSnapInt);
                    // Remembered so that, if an intersection with this line wins, the end of Run
                    // can hand its record on as the active straight snap.
                    m_straightLine = line;
                    m_straightRecord = record;
                }
            }
            // Self-intersections.
            for (GeomObjectBase* o : used) {
                CurveSegment* s = AsKind<CurveSegment>(o);
                if (!s)
                    continue;
                // Self-intersections depend on the curve alone, so neither the base point nor the
                // construction plane plays a part in this cache.
                auto [it, added] = caches.selfIntersections.try_emplace(s);
                if (added) {
                    std::vector<std::pair<double, Point3d>> found;
                    CollectSelfIntersections(s, found);
                    for (const auto& [t, q] : found)
                        it->second.emplace_back(0.0, s->GetScriptInterface(), t, ObjectSnap_SelfInt, q);
                }
                for (const ObjectSnapInfo& info : it->second)
                    Add(info, false);
            }
        }

        // Tan/Tan and Perp/Perp: the eligible pair nearest the cursor replaces everything.
        if (!required && hasBase && (kinds.tanTan || kinds.perpPerp)) {
            // The pairs are compared by two screen distances: the cursor to the point on the
            // cursor curve ranks them, and the base point to its new place limits them. A base
            // point that does not project therefore rules out every pair.
            Point2d baseScreen;
            const bool baseOnScreen = camera.ProjectPointInFront(base, &baseScreen);
            double bestPair = DBL_MAX;
            ObjectSnapInfo chosen;
            Point3d relocated;
            for (GeomObjectBase* o : used) {
                for (int tangent = 0; tangent < 2; ++tangent) {
                    if ((tangent && !kinds.tanTan) || (!tangent && !kinds.perpPerp))
                        continue;
                    auto& map = tangent ? caches.tanTanPairs : caches.perpPerpPairs;
                    for (const ObjectSnapInfo& baseSnap : baseSnaps) {
                        // The lookup neither creates entries nor computes anything; pairs that
                        // CachedPairs did not handle are simply passed over.
                        auto it = map.find({GetGeomObjectBaseOf(baseSnap.object.Get()), o});
                        if (it == map.end())
                            continue;
                        for (const ObjectSnapInfo& record : it->second) {
                            CurveSegment* baseCurve = QueryKind<CurveSegment>(record.otherObject.Get());
                            if (!baseCurve || !baseOnScreen)
                                continue;
                            const Point3d onBase = baseCurve->EvaluatePoint(record.otherParameter);
                            Point2d s, c;
                            if (!camera.ProjectPointInFront(onBase, &s) ||
                                !camera.ProjectPointInFront(record.point, &c))
                                continue;
                            // The base point may move by at most four snap radii on the screen,
                            // for instance 40 pixels with a radius of 10.
                            if (std::hypot(s.x - baseScreen.x, s.y - baseScreen.y) >
                                4.0 * aids.objectSnapRadius)
                                continue;
                            const double d = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
                            if (d < bestPair) {
                                bestPair = d;
                                chosen = record;
                                chosen.screenDist = d;
                                relocated = onBase;
                            }
                        }
                    }
                }
            }
            if (bestPair < DBL_MAX) {
                // The pair replaces even candidates that are closer to the cursor. It does not go
                // through Add, so `best` has to be set here for the radius check that follows.
                list.assign(1, chosen);
                best = bestPair;
                // The matching point on the base curve, where the base point belongs if this pair
                // is used.
                p.m_relocatedBasePoint = relocated;
                pairsAdded = true;
            }
        }
        (void)pairStart;
        (void)pairsAdded;

        // With a radius of 10, a candidate 12 pixels away has best = 144 > 100 and is dropped.
        // `best` keeps its value, which does not hinder the On search, as its candidates must come
        // within 0.8 of the radius and so are always closer.
        if (best > radius * radius)
            list.clear();

        // On: the nearest point of the objects under the cursor.
        const bool onBlocked =
            required || p.m_restrictionMode == Restriction_Line || p.m_projectionOn || straightActivated;
        // Records that Reduce has already run, so that it does not run a second time on the same
        // list below.
        bool augmented = false;
        if (kinds.on || kinds.axis) {
            if (!list.empty()) {
                if (kinds.on && !onBlocked) {
                    Reduce();
                    augmented = true;
                }
            } else if (!onBlocked || p.enableOnObjectSnap) {
                OnSearch(used, axisLine);
            }
        }
        // On srf: the face under the cursor.
        const bool onSrfBlocked = onBlocked || (IsOrthoViewNow() && aids.disableOnSrfInOrtho) ||
                                  (p.GridSnapActive() && aids.disableOnSrfWhenGridSnap);
        // Surfaces come last, since a face usually covers a wide area and would otherwise win over
        // the points and curves on it.
        if (kinds.onSrf && !onSrfBlocked && list.empty())
            OnSurfaceSearch(faces);

        if (list.empty() || best == DBL_MAX || best > radius * radius)
            return false;
        if (!augmented)
            Reduce();
        if (list.empty())
            return false;
        p.m_previousStraightSnaps.clear();
        // Only when an intersection with the straight snap line is among the final records is that
        // line reported as the straight snap in use.
        for (const ObjectSnapInfo& info : list)
            if (info.type == ObjectSnap_StraightSnapInt && m_straightLine) {
                p.m_previousStraightSnaps.assign(1, m_straightRecord);
                break;
            }
        p.m_currentSnaps = list;
        return true;
    }

    // ChooseSnapLocation and the On and PtOnObject records of curves through a Cen, Origin or Pt snap.
    void Reduce() {
        const PlaneEquation& cameraPlane = camera.GetCameraPlane();
        // The value of the camera plane equation gives ChooseSnapLocation a depth for each point,
        // by which it can compare points that fall together on the screen. Afterwards the front
        // record stands for the chosen location.
        ChooseSnapLocation([&](const Point3d& q) { return cameraPlane.Evaluate(q); }, list);
        if (list.empty())
            return;
        bool cenOrOrigin = false, pt = false;
        for (const ObjectSnapInfo& info : list) {
            cenOrOrigin = cenOrOrigin || ((info.type == ObjectSnap_Cen || info.type == ObjectSnap_Origin) &&
                                          aids.objectSnapOn);
            pt = pt || info.type == ObjectSnap_Pt;
        }
        // Curves are added only to centre, origin and point snaps, which do not name the curves
        // that happen to pass through them. For centre and origin the user's On setting must be on
        // as well.
        if (!cenOrOrigin && !pt)
            return;
        std::vector<SnapHit> hits;
        GetSnapHitTester().QueryNear(v, x, y, radius, hits);
        const Point3d at = list.front().point;
        const double dist = list.front().screenDist;
        std::vector<ObjectSnapInfo> extra;
        int looked = 0;
        for (const SnapHit& hit : hits) {
            // Only the first three hits are examined, and hits of any kind count, faces included.
            if (looked++ >= 3)
                break;
            GeomObjectBase* o = hit.object;
            double t = 0;
            bool on = false;
            if (ConstructionLine* line = AsConstructionLine(o)) {
                const Line3d& l = line->GetLine();
                const Point3d d = l.end - l.start;
                // Projects the snap point onto the line; the line passes through it only if the
                // projected point coincides with it within 1e-12.
                t = (at - l.start).Dot(d) / d.Dot(d);
                on = PointDistance(l.PointAt(t), at) <= 1e-12;
            } else if (CurveSegment* s = AsKind<CurveSegment>(o)) {
                on = FindCurveParameterOfPoint(s->GetIwCurve(), at, t);
            }
            if (!on)
                continue;
            bool listed = false;
            // An object that already has a record in the list does not get a second one.
            for (const ObjectSnapInfo& info : list)
                listed = listed || info.object.Get() == o->GetScriptInterface();
            if (listed)
                continue;
            if (cenOrOrigin)
                extra.emplace_back(dist, o->GetScriptInterface(), t, ObjectSnap_On, at);
            if (pt)
                extra.emplace_back(dist, o->GetScriptInterface(), t, ObjectSnap_PtOnObject, at);
        }
        list.insert(list.end(), extra.begin(), extra.end());
        // Orders the records by the numeric order of the snap kinds. The sort is not stable, so
        // records of the same kind have no fixed order among themselves.
        std::sort(list.begin(), list.end(),
                  [](const ObjectSnapInfo& a, const ObjectSnapInfo& b) { return a.type < b.type; });
    }

    // Offers the nearest point on each target curve and on the axis line. It expects `list` to be
    // empty, and Add then keeps the closest offer together with its ties.
    void OnSearch(const std::vector<GeomObjectBase*>& used, GeomObjectBase* axisLine) {
        const Line3d ray = camera.ScreenToWorldLine(x, y);
        Point3d direction = ray.end - ray.start;
        direction.Normalize();
        // On snaps must be closer than other kinds: with a radius of 10 they reach 8 pixels, so
        // the squared distance may be at most 64.
        const double accept = 0.8 * radius;
        auto offer = [&](ObjectSnapInfo info) {
            Point2d s;
            if (!camera.ProjectPointInFront(info.point, &s))
                return;
            const double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
            if (d > accept * accept)
                return;
            const double previous = best;
            Add(info, false);
            (void)previous;
        };
        std::vector<GeomObjectBase*> targets;
        if (kinds.on) {
            // When the pick is restricted to an object, only that object is searched, even if it
            // is not among the hits under the cursor. A curve is split into its segments because
            // the search below handles segments and construction lines.
            if (p.m_restrictionMode == Restriction_Object) {
                GeomObjectBase* target = GetGeomObjectBaseOf(p.m_restrictionObject.Get());
                if (Curve* curve = AsKind<Curve>(target)) {
                    for (const CComClassPtr<CurveSegment>& s : curve->GetSegments())
                        targets.push_back(s.Get());
                } else if (target) {
                    targets.push_back(target);
                }
            } else {
                targets = used;
            }
        }
        for (GeomObjectBase* o : targets) {
            if (CurveSegment* s = AsKind<CurveSegment>(o)) {
                double t = 0;
                Point3d q;
                // Curves are searched in space along the cursor ray, construction lines on the
                // screen; `offer` measures both in pixels, which makes them comparable.
                if (ClosestCurvePointToRay(s->GetIwCurve(), ray.start, direction, t, q))
                    offer(ObjectSnapInfo(0, s->GetScriptInterface(), t, ObjectSnap_On, q));
            } else if (ConstructionLine* line = AsConstructionLine(o)) {
                double t = 0;
                Point3d q;
                if (v->ClosestPointOnLine(x, y, line->GetLine(), &q, &t))
                    offer(ObjectSnapInfo(0, line->GetScriptInterface(), t, ObjectSnap_On, q));
            }
        }
        if (kinds.axis && axisLine) {
            ConstructionLine* line = AsConstructionLine(axisLine);
            double t = 0;
            Point3d q;
            if (line && v->ClosestPointOnLine(x, y, line->GetLine(), &q, &t))
                offer(ObjectSnapInfo(0, line->GetScriptInterface(), t, ObjectSnap_Axis, q));
        }
    }

    // Takes the first face that the cursor ray really meets, in the order of the hits, and does
    // not compare depths itself.
    void OnSurfaceSearch(const std::vector<Face*>& faces) {
        const Line3d ray = camera.ScreenToWorldLine(x, y);
        for (Face* face : faces) {
            // With onSnapOnlyToSelected, a face counts as selected if its owner is. An object
            // restriction lifts this condition.
            if (aids.onSnapOnlyToSelected && p.m_restrictionMode != Restriction_Object &&
                !face->IsSelected() && !(face->GetOwnerObject() && face->GetOwnerObject()->IsSelected()))
                continue;
            if (p.GridSnapActive() && aids.disableOnSrfInOrthoWhenGridSnap && IsOrthoViewNow())
                return;
            Point3d hit;
            IwPoint2d uv;
            if (!face->PickAlongScreenLine(ray, !camera.IsPerspective(), &hit, &uv))
                continue;
            ObjectSnapInfo info(ObjectSnap_OnSrf, hit);
            info.object = face->GetScriptInterface();
            // A surface point needs two parameters, so u goes into `parameter` and v into
            // `otherParameter`.
            info.parameter = uv.x;
            info.otherParameter = uv.y;
            Point2d s;
            if (!camera.ProjectPointInFront(hit, &s))
                continue;
            info.screenDist = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
            list.assign(1, info);
            best = info.screenDist;
            return;
        }
    }

private:
    // Not owned: the line belongs to the picker's straight snap cache. It stays null unless Run
    // has intersected such a line in this evaluation.
    GeomObjectBase* m_straightLine = nullptr;
    StraightSnapRecord m_straightRecord;
};

bool PointPicker::EvaluateObjectSnaps(Viewport* viewport, const StraightSnapList& group,
                                      bool straightActivated, const Point3d* required) {
    // The evaluator lives for one call only. Whatever must last between mouse moves, such as the
    // caches and the current snaps, is kept in the picker.
    ObjectSnapEvaluator evaluator(*this, viewport, required);
    return evaluator.Run(group, straightActivated);
}
