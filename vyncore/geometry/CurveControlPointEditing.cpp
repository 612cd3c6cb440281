/*
 * Builds changed copies of curves: grips moved or removed, open ends lengthened, and curves cut or
 * grown to where they meet something else. A grip edit copies the kernel curve of each segment,
 * changes its poles and wraps the list in a new curve object with the source as its model. The
 * extension functions work in two stages: first lengthen the curve far enough to hit the target
 * and collect meeting parameters, then cut at the chosen one. The second stage relies on the added
 * lines lying outside the source's parameter range, so a parameter alone tells extension from
 * trimming. A stored pick point, where there is one, decides which meeting point and which side
 * are kept.
 */
#include "geometry/CurveControlPointEditing.h"

#include <algorithm>
#include <cfloat>
#include <memory>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// The editable forms of the segments (owned), in order.
std::vector<IwBSplineCurve*> EditableForms(const Curve* curve) {
    // The result has one entry per segment, and an entry may be null when neither the editable
    // form nor a copy could be made, so callers check before using it.
    std::vector<IwBSplineCurve*> forms;
    for (const auto& segment : curve->GetSegments()) {
        IwBSplineCurve* form = nullptr;
        if (!segment->GetEditableForm(&form) || !form)
            form = CopyBSplineCurve(segment->GetIwCurve());
        forms.push_back(form);
    }
    return forms;
}

// Null entries are harmless here because deleting null does nothing. Callers rely on that: they
// set a slot to null once its curve has moved to another list.
void DeleteAll(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* c : curves)
        delete c;
    curves.clear();
}

} // namespace

// Maps the flat grip list back onto the poles of the segments, with neighbouring segments sharing
// their joint grip. With two clamped segments of 4 poles there are 7 grips: the first segment
// reads 0 to 3, the second 3 to 6. The count check at the top keeps that mapping aligned.
Curve* CreateCurveWithControlPointList(const Curve* curve, const std::vector<Point3d>& grips) {
    if (!curve || grips.size() != curve->GetControlPoints().size() || grips.empty())
        return nullptr;
    std::vector<IwBSplineCurve*> forms = EditableForms(curve);
    size_t base = 0;
    const size_t gripCount = grips.size();
    for (size_t s = 0; s < forms.size(); ++s) {
        IwBSplineCurve* form = forms[s];
        if (!form) {
            DeleteAll(forms);
            return nullptr;
        }
        long n = form->GetNumberControlPoints();
        // An unclamped form is periodic: its last poles, as many as the degree, repeat its first
        // ones and have no grips of their own. With 8 poles at degree 3, own is 5, and poles 5, 6
        // and 7 take grips 0, 1 and 2 again.
        bool periodic = !IsStartClamped(form);
        long own = periodic ? n - form->GetDegree() : n;
        for (long k = 0; k < n; ++k) {
            long g = periodic ? k % own : k;
            // The index may run past the list at the closing joint. With 6 grips on a closed
            // curve, index 6 wraps to grip 0; on an open curve it is held at the last grip.
            size_t index = base + static_cast<size_t>(g);
            // A closed curve's last grip is its first.
            if (index >= gripCount)
                index = curve->IsClosed() ? index % gripCount : gripCount - 1;
            form->SetControlPoint(k, ToIwPoint(grips[index]));
        }
        // The new curve keeps the periodic shape on clamped knots.
        if (periodic && !NLibIgesCopyCurve(form)) {
            DeleteAll(forms);
            return nullptr;
        }
        // Steps by one less than the grips used, since the next segment starts on the last grip of
        // this one.
        base += static_cast<size_t>(own - 1);
    }
    Curve* result = CreateCurveObjectFromVector(forms, const_cast<Curve*>(curve), false, true);
    forms.clear();
    return result;
}

// Unlike the grip rebuild above, this edits copies of the segments' own kernel curves. A list
// longer than needed is accepted and its tail ignored; a shorter one fails in the loop.
Curve* CreateCurveWithSegmentControlPoints(const Curve* curve, const std::vector<Point3d>& grips) {
    if (!curve || curve->GetSegments().empty())
        return nullptr;
    // A closed curve's grip list may leave out its closing grip, which is its first.
    std::vector<Point3d> list = grips;
    // Counts the poles with shared joints once: segments of 4 and 3 poles need 1 + 3 + 2 = 6
    // points. A closed curve given 5 then gets its first point appended as the sixth.
    size_t needed = 1;
    for (const auto& segment : curve->GetSegments())
        needed += segment->GetIwCurve() ? segment->GetIwCurve()->GetNumberControlPoints() - 1 : 0;
    if (curve->IsClosed() && !list.empty() && list.size() + 1 == needed)
        list.push_back(list.front());
    std::vector<IwBSplineCurve*> copies;
    size_t base = 0;
    for (const auto& segment : curve->GetSegments()) {
        IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve());
        const size_t n = copy ? static_cast<size_t>(copy->GetNumberControlPoints()) : 0;
        if (!copy)
            break;
        copies.push_back(copy);
        // The range is tested before the setter reads n points from the raw pointer, which has no
        // bound of its own.
        if (n == 0 || base + n > list.size() ||
            !SetCurveControlPointsFromArray(copy, list.data() + base, n)) {
            DeleteAll(copies);
            return nullptr;
        }
        base += n - 1;
    }
    // A failed copy leaves the loop early, so fewer copies than segments means failure, and the
    // ones already made are freed.
    if (copies.size() != curve->GetSegments().size()) {
        DeleteAll(copies);
        return nullptr;
    }
    Curve* result = CreateCurveObjectFromVector(copies, const_cast<Curve*>(curve), false, true);
    if (!result)
        DeleteAll(copies);
    copies.clear();
    return result;
}

// Puts unselected grips in the list unchanged, so that it keeps the full length and order the
// rebuild expects. A curve without grips also ends in null, because nothing is selected.
Curve* TransformSelectedControlPoints(const Curve* curve, const Matrix4d& matrix) {
    if (!curve)
        return nullptr;
    const std::vector<ControlPointEntry>& entries = curve->GetControlPoints();
    size_t selected = 0;
    std::vector<Point3d> grips;
    for (const ControlPointEntry& e : entries) {
        bool on = (e.flags & kControlPointSelected) != 0;
        selected += on ? 1 : 0;
        grips.push_back(on ? matrix.TransformPoint(e.point) : e.point);
    }
    if (selected == 0 || selected == entries.size())
        return nullptr;
    return CreateCurveWithControlPointList(curve, grips);
}

// Takes one of three ways. Three grips collapse to a straight line, a single periodic segment is
// rebuilt from its distinct poles, and other curves lose the grip inside the segment that owns it
// or have two segments merged when the grip is their joint.
Curve* DeleteCurveControlPoint(const Curve* curve, int grip) {
    if (!curve || grip < 0)
        return nullptr;
    const size_t count = curve->GetControlPoints().size();
    if (count <= 2 || static_cast<size_t>(grip) >= count)
        return nullptr;
    // Two points are left after the deletion, so the result is a straight line whatever the degree
    // or segment count was.
    if (count == 3) {
        const std::vector<ControlPointEntry>& grips = curve->GetControlPoints();
        std::vector<Point3d> rest;
        for (size_t i = 0; i < 3; ++i)
            if (i != static_cast<size_t>(grip))
                rest.push_back(grips[i].point);
        IwBSplineCurve* line = CreateLineSegmentCurve(rest[0], rest[1], 3);
        return line ? CreateCurveObject(&line, 1, const_cast<Curve*>(curve), false, false) : nullptr;
    }
    std::vector<IwBSplineCurve*> forms = EditableForms(curve);
    if (forms.size() == 1 && forms[0] && !IsStartClamped(forms[0])) {
        // A periodic curve: its distinct poles without the grip make a periodic curve of one pole less.
        IwBSplineCurve* form = forms[0];
        // The pole list still holds the repeated poles at its end, and these must go before the
        // erase or the deleted grip would survive as its own repeat. At degree 3, 8 poles shrink
        // to 5 distinct ones, then to 4, and the periodic builder appends the first 3 again.
        std::vector<HomogeneousPoint> poles = GetCurveControlPointsHomogeneous(form);
        const int degree = static_cast<int>(form->GetDegree());
        poles.resize(poles.size() - static_cast<size_t>(degree));
        IwBSplineCurve* rebuilt = nullptr;
        // A grip number beyond the distinct poles leaves rebuilt null, which makes the deletion
        // fail below.
        if (static_cast<size_t>(grip) < poles.size()) {
            poles.erase(poles.begin() + grip);
            rebuilt = PeriodicCurveFromHomogeneousControlPoints(poles.data(), static_cast<int>(poles.size()),
                                                                degree, !form->IsRational());
        }
        // The rebuilt curve comes with uniform knots, running from 0 to 4 for 4 distinct poles, so
        // the old domain is kept here and put back afterwards.
        IwExtent1d domain = curve->GetSegment(0)->GetDomain();
        DeleteAll(forms);
        if (!rebuilt)
            return nullptr;
        rebuilt->EditParameterization(domain);
        return CreateCurveObject(&rebuilt, 1, const_cast<Curve*>(curve), false, true);
    }
    // A segment without an editable form, or a joint that cannot be joined, fails the whole deletion: no
    // segment is dropped and no grip kept silently.
    if (std::find(forms.begin(), forms.end(), nullptr) != forms.end()) {
        DeleteAll(forms);
        return nullptr;
    }
    // Curves move from forms to pieces one at a time, and the slot in forms is cleared on the
    // move. Every curve thus sits in one list, and freeing both lists on failure deletes nothing
    // twice.
    std::vector<IwBSplineCurve*> pieces;
    size_t base = 0;
    bool joinNext = false;
    for (size_t s = 0; s < forms.size(); ++s) {
        IwBSplineCurve* form = forms[s];
        // The count is read before a removal, so base keeps counting in the old grip numbering
        // that the argument uses.
        long n = form->GetNumberControlPoints();
        // The grip's position within this segment, negative or too large when it belongs
        // elsewhere. With segments of 4 and 5 poles, grip 5 gives 5 in the first, which matches
        // nothing, and 5 - 3 = 2 in the second, an inner pole. Grip 3 is the first segment's last
        // pole, hence the joint.
        long local = grip - static_cast<long>(base);
        bool isJoint = s + 1 < forms.size() && local == n - 1;
        if (local > 0 && local < n - 1) {
            RemoveCurveControlPoint(form, static_cast<int>(local));
        } else if (local == 0 && s == 0 && !curve->IsClosed()) {
            RemoveCurveControlPoint(form, 0);
        } else if (local == n - 1 && s + 1 == forms.size() && !curve->IsClosed()) {
            RemoveCurveControlPoint(form, static_cast<int>(local));
        }
        if (joinNext && !pieces.empty()) {
            // The joint grip between the previous piece and this one is gone: one line-like span.
            IwBSplineCurve* prev = pieces.back();
            // Drops the joint pole from both sides: 4 and 5 poles become 3 + 4 = 7. The merged
            // curve takes plain points and new uniform knots, so weights and knot spacing of the
            // two pieces are not carried over.
            std::vector<Point3d> a = GetCurveControlPoints(prev), b = GetCurveControlPoints(form);
            a.pop_back();
            a.insert(a.end(), b.begin() + 1, b.end());
            IwBSplineCurve* joined = CurveFromControlPoints(a.data(), static_cast<int>(a.size()),
                                                            std::max(prev->GetDegree(), form->GetDegree()));
            if (!joined) {
                DeleteAll(forms);
                DeleteAll(pieces);
                return nullptr;
            }
            // The old curves are freed after the join has succeeded; until then they are still in
            // their lists for the failure path.
            delete prev;
            delete form;
            pieces.back() = joined;
            forms[s] = nullptr;
            joinNext = isJoint;
            base += static_cast<size_t>(n - 1);
            continue;
        }
        joinNext = isJoint;
        pieces.push_back(form);
        forms[s] = nullptr;
        base += static_cast<size_t>(n - 1);
    }
    DeleteAll(forms);
    if (pieces.empty())
        return nullptr;
    return CreateCurveObjectFromVector(pieces, const_cast<Curve*>(curve), false, false);
}

namespace {

// Parameter length per unit of distance along a line segment: a domain of 0 to 10 over a length of
// 5 gives 2. A segment of no length gives 1 to avoid dividing by zero.
double ParameterRate(const CurveSegment* s) {
    double d = PointDistance(s->GetStartPoint(), s->GetEndPoint());
    return d < 1e-12 ? 1 : s->GetDomain().GetLength() / d;
}

// The interval is applied when it has positive length; otherwise the line keeps its natural one.
IwBSplineCurve* LineOver(const Point3d& a, const Point3d& b, double t0, double t1) {
    IwBSplineCurve* line = CreateLineSegmentCurve(a, b, 3);
    if (line && t1 > t0)
        line->EditParameterization(IwExtent1d(t0, t1));
    return line;
}

// Without a stored pick, the coordinates and the parameter are set to DBL_MAX, the mark that
// HasPick and the callers test for.
Point3d PickPointOf(const Curve* c, double* t) {
    Point3d p;
    double s = 0;
    if (c->GetPickPoint(p, s)) {
        if (t)
            *t = s;
        return p;
    }
    if (t)
        *t = DBL_MAX;
    return Point3d(DBL_MAX, DBL_MAX, DBL_MAX);
}

bool HasPick(const Point3d& p) {
    return p.x != DBL_MAX;
}

// A one-arc curve as its full circle; other open curves lengthened by lines at both ends.
Curve* ExtendForIntersection(const Curve* c, double length) {
    // A circle covers whatever the arc could reach by growing, so length plays no part for arcs.
    // The circle's parameters need not agree with those of the arc, which is why later steps treat
    // arcs by position.
    ParamPlane frame;
    double radius = 0, sweep = 0;
    if (c->GetArcData(frame, radius, sweep))
        return CreateCircleObject(frame, radius, const_cast<Curve*>(c));
    return ExtendCurveEndsWithLines(c, true, true, length);
}

// Null objects and objects without a box are skipped. The first box found is copied rather than
// merged, so the unset starting box adds no extent of its own.
BoundingBox3d UnionBox(const std::vector<const GeomObjectBase*>& objects) {
    BoundingBox3d box;
    for (const GeomObjectBase* o : objects) {
        BoundingBox3d b;
        if (!o || !o->GetBoundingBox(&b))
            continue;
        if (box.valid)
            box.AddBox(b);
        else
            box = b;
    }
    return box;
}

} // namespace

// Walks the segments and lengthens a line at an extended end as one piece, while other segments
// get a separate line along their end tangent. Segments keep their own parameter intervals and
// additions lie outside them, which CutExtendedCurveAtParameter needs when it compares a parameter
// with the source's domain.
Curve* ExtendCurveEndsWithLines(const Curve* curve, bool atStart, bool atEnd, double length) {
    if (!curve || curve->GetSegmentCount() == 0)
        return nullptr;
    const size_t n = curve->GetSegmentCount();
    std::vector<IwBSplineCurve*> pieces;
    auto fail = [&]() -> Curve* {
        DeleteAll(pieces);
        return nullptr;
    };
    if (n == 1 && atStart && atEnd && curve->IsLine()) {
        const CurveSegment* s = curve->GetSegment(0);
        Point3d u = s->GetEndPoint() - s->GetStartPoint();
        u.Normalize();
        // The added stretch uses the line's own rate, so old points keep their parameters. A line
        // of length 5 over 0 to 10, extended by 2 at both ends, runs from -4 to 14.
        double rate = ParameterRate(s);
        IwExtent1d d = s->GetDomain();
        IwBSplineCurve* line = LineOver(s->GetStartPoint() - u * length, s->GetEndPoint() + u * length,
                                        d.GetMin() - rate * length, d.GetMax() + rate * length);
        if (!line)
            return nullptr;
        pieces.push_back(line);
        return CreateCurveObjectFromVector(pieces, const_cast<Curve*>(curve), false, true);
    }
    for (size_t i = 0; i < n; ++i) {
        const CurveSegment* s = curve->GetSegment(i);
        IwExtent1d d = s->GetDomain();
        Point3d a = s->GetStartPoint(), b = s->GetEndPoint();
        Point3d u = b - a;
        u.Normalize();
        bool extendStart = atStart && i == 0, extendEnd = atEnd && i + 1 == n;
        if (s->IsLine() && (extendStart || extendEnd)) {
            double rate = ParameterRate(s);
            Point3d from = extendStart ? a - u * length : a, to = extendEnd ? b + u * length : b;
            IwBSplineCurve* line = LineOver(from, to, extendStart ? d.GetMin() - rate * length : d.GetMin(),
                                            extendEnd ? d.GetMax() + rate * length : d.GetMax());
            if (!line)
                return fail();
            pieces.push_back(line);
            continue;
        }
        if (extendStart) {
            Point3d t = s->GetStartTangent();
            IwBSplineCurve* line = CreateLineSegmentCurve(a - t * length, a, 3);
            if (!line)
                return fail();
            // The added line keeps its natural parameter length and is shifted to end where the
            // segment starts; with a length of 1 before a domain starting at 0 it covers -1 to 0.
            double w = line->GetNaturalInterval().GetLength();
            line->EditParameterization(IwExtent1d(d.GetMin() - w, d.GetMin()));
            pieces.push_back(line);
        }
        IwBSplineCurve* copy = CopyBSplineCurve(s->GetIwCurve());
        if (!copy)
            return fail();
        pieces.push_back(copy);
        if (extendEnd) {
            Point3d t = s->GetEndTangent();
            IwBSplineCurve* line = CreateLineSegmentCurve(b, b + t * length, 3);
            if (!line)
                return fail();
            double w = line->GetNaturalInterval().GetLength();
            line->EditParameterization(IwExtent1d(d.GetMax(), d.GetMax() + w));
            pieces.push_back(line);
        }
    }
    return CreateCurveObjectFromVector(pieces, const_cast<Curve*>(curve), false, true);
}

// Selection flags are read from the source's grips while removals go to the latest result. Running
// from the last index down keeps the remaining indices valid: with grips 1 and 4 selected,
// removing 1 first would turn the old 4 into 3.
void DeleteSelectedCurveControlPoints(const Curve* curve, CComClassPtr<Curve>& out) {
    out = nullptr;
    if (!curve)
        return;
    CComClassPtr<Curve> current(const_cast<Curve*>(curve));
    const std::vector<ControlPointEntry>& grips = curve->GetControlPoints();
    for (size_t i = grips.size(); i-- > 0;) {
        if ((grips[i].flags & kControlPointSelected) == 0)
            continue;
        CComClassPtr<Curve> next(DeleteCurveControlPoint(current.Get(), static_cast<int>(i)));
        if (!next)
            break;
        current = next;
        out = current;
    }
}

// The return value tells whether the search could run, and found tells whether the curves meet, so
// a caller must test both. The parameters ta and tb belong to the extended curves, not to the
// sources.
bool FindCurveExtensionIntersection(const Curve* a, const Curve* b, CComClassPtr<Curve>& extendedA,
                                    CComClassPtr<Curve>& extendedB, bool& found, double& ta, double& tb) {
    found = false;
    if (!a || !b)
        return false;
    Point3d pickA = PickPointOf(a, nullptr), pickB = PickPointOf(b, nullptr);
    double diagonal = UnionBox({a, b}).GetDiagonalLength();
    extendedA = a->IsClosed() ? CComClassPtr<Curve>(const_cast<Curve*>(a))
                              : CComClassPtr<Curve>(ExtendForIntersection(a, 100 * diagonal));
    extendedB = b->IsClosed() ? CComClassPtr<Curve>(const_cast<Curve*>(b))
                              : CComClassPtr<Curve>(ExtendForIntersection(b, 100 * diagonal));
    if (!extendedA || !extendedB || !extendedA->GetIwCurve() || !extendedB->GetIwCurve())
        return false;
    std::vector<double> pa, pb;
    FindCurveCurveIntersectionParameters(extendedA->GetIwCurve(), extendedB->GetIwCurve(), pa, &pb);
    if (pa.empty())
        return true;
    // Entry i of pa and pb describes the same meeting point. The first one wins unless both curves
    // have a pick; then the smallest sum of the two distances to the picks decides.
    size_t best = 0;
    if (HasPick(pickA) && HasPick(pickB)) {
        double bestCost = DBL_MAX;
        for (size_t i = 0; i < pa.size(); ++i) {
            double cost = PointDistance(pickA, extendedA->EvaluatePoint(pa[i])) +
                          PointDistance(pickB, extendedB->EvaluatePoint(pb[i]));
            if (cost < bestCost)
                bestCost = cost, best = i;
        }
    }
    found = true;
    ta = pa[best];
    tb = pb[best];
    return true;
}

// Turns a meeting parameter into the final curve. Beyond the source's domain the curve grows to
// it, and within the domain one side is cut away.
Curve* CutExtendedCurveAtParameter(const Curve* extended, double t, const Curve* source) {
    if (!extended || !source)
        return nullptr;
    Point3d p = extended->EvaluatePoint(t);
    // The limit is on squared distance, so it means 1e-12 in length. A curve that already ends at
    // the meeting point is just copied.
    if (PointDistanceSquared(p, source->GetStartPoint()) < 1e-24 ||
        PointDistanceSquared(p, source->GetEndPoint()) < 1e-24)
        return CopyCurveObject(source);
    double pickT = DBL_MAX;
    PickPointOf(source, &pickT);
    IwExtent1d d = source->GetDomain();
    const Curve* cut = extended;
    ParamPlane frame;
    double radius = 0, sweep = 0;
    if (source->GetArcData(frame, radius, sweep)) {
        double s = 0;
        // For an arc, t comes from the full circle and cannot be compared with the source's
        // domain. If the point lies on the arc, its parameter there replaces t and the source
        // itself is cut. If not, a new arc is built through both old ends and the point, growing
        // at the picked half or, without a pick, at the nearer end.
        if (!source->GetParameterOfPoint(p, s)) {
            bool nearEnd = pickT != DBL_MAX ? pickT >= d.GetMid()
                                            : PointDistance(p, source->GetEndPoint()) <=
                                                  PointDistance(p, source->GetStartPoint());
            return nearEnd ? CreateArcObjectThroughPoints(source->GetStartPoint(), source->GetEndPoint(), p,
                                                          const_cast<Curve*>(source))
                           : CreateArcObjectThroughPoints(source->GetEndPoint(), source->GetStartPoint(), p,
                                                          const_cast<Curve*>(source));
        }
        t = s;
        cut = source;
    }
    IwExtent1d keep;
    // With a domain of 0 to 10, t = -4 keeps -4 to 10 and t = 14 keeps 0 to 14. Inside, t = 3 with
    // a pick at 8 keeps 3 to 10 and with a pick at 1 keeps 0 to 3; without a pick the longer part
    // stays.
    if (t < d.GetMin() + 1e-12)
        keep = IwExtent1d(t, d.GetMax());
    else if (t > d.GetMax() - 1e-12)
        keep = IwExtent1d(d.GetMin(), t);
    else {
        bool after = pickT != DBL_MAX ? pickT >= t : t - d.GetMin() <= d.GetMax() - t;
        keep = after ? IwExtent1d(t, d.GetMax()) : IwExtent1d(d.GetMin(), t);
    }
    Curve* result = CreateCurveObjectSplitAt(cut, keep);
    // The split is given the cut curve and not the source, so the source's properties are copied
    // over afterwards.
    if (result)
        GeomObjectBase::CopyObjectProperties(const_cast<Curve*>(source), result);
    return result;
}

// When this returns false, one of the outputs may still have been set, so use them on success
// only.
bool ExtendCurvesToEachOther(const Curve* a, const Curve* b, CComClassPtr<Curve>& outA,
                                CComClassPtr<Curve>& outB) {
    if (!a || !b || a->IsClosed() || b->IsClosed())
        return false;
    CComClassPtr<Curve> ea, eb;
    bool found = false;
    double ta = 0, tb = 0;
    if (!FindCurveExtensionIntersection(a, b, ea, eb, found, ta, tb) || !found || !ea || !eb)
        return false;
    outA = CComClassPtr<Curve>(CutExtendedCurveAtParameter(ea.Get(), ta, a));
    outB = CComClassPtr<Curve>(CutExtendedCurveAtParameter(eb.Get(), tb, b));
    return outA && outB;
}

bool ExtendCurveToBoundaries(const Curve* curve, const std::vector<const GeomObjectBase*>& boundaries,
                             CComClassPtr<Curve>& out) {
    if (!curve || curve->IsClosed())
        return false;
    std::vector<const GeomObjectBase*> all = boundaries;
    all.push_back(curve);
    // Twice the diagonal of the common box carries a straight extension from an end inside the box
    // out past its far side.
    CComClassPtr<Curve> extended(ExtendForIntersection(curve, 2 * UnionBox(all).GetDiagonalLength()));
    if (!extended || !extended->GetIwCurve())
        return false;
    std::vector<double> params;
    for (const GeomObjectBase* boundary : boundaries) {
        std::vector<double> found;
        GetCurveIntersectionParameters(extended.Get(), boundary, found);
        for (double t : found) {
            extended->GetIwCurve()->SnapToKnots(1e-12, t);
            Point3d p = extended->EvaluatePoint(t);
            // Meeting points at the curve's own ends are left out, since cutting there would give
            // back the same curve.
            if (PointDistanceSquared(p, curve->GetStartPoint()) < 1e-24 ||
                PointDistanceSquared(p, curve->GetEndPoint()) < 1e-24)
                continue;
            params.push_back(t);
        }
    }
    if (params.empty())
        return false;
    // The order matters for unique and for the directional searches below, which take the first
    // value past an end.
    std::sort(params.begin(), params.end());
    params.erase(std::unique(params.begin(), params.end()), params.end());
    IwExtent1d d = curve->GetDomain();
    double pickT = DBL_MAX;
    Point3d pick = PickPointOf(curve, &pickT);
    double chosen = params.front();
    ParamPlane frame;
    double radius = 0, sweep = 0;
    bool arc = curve->GetArcData(frame, radius, sweep);
    if (HasPick(pick)) {
        bool nearStart = pickT < d.GetMid();
        if (arc) {
            // Parameters on an arc's full circle say nothing about order along the source, so the
            // meeting point closest to the picked end is taken by distance.
            Point3d end = nearStart ? curve->GetStartPoint() : curve->GetEndPoint();
            double best = DBL_MAX;
            for (double t : params)
                if (PointDistance(extended->EvaluatePoint(t), end) < best)
                    best = PointDistance(extended->EvaluatePoint(t), end), chosen = t;
        } else if (nearStart) {
            // Searching backwards finds the closest extension before the start. With a domain of 0
            // to 10 and hits at -6, -2, 4 and 13, a pick near the start takes -2 and one near the
            // end takes 13. With hits at 4 and 7 only, the curve is trimmed instead, at 4 or 7.
            auto it = std::find_if(params.rbegin(), params.rend(), [&](double t) { return t < d.GetMin(); });
            chosen = it != params.rend() ? *it : params.front();
        } else {
            auto it = std::find_if(params.begin(), params.end(), [&](double t) { return t > d.GetMax(); });
            chosen = it != params.end() ? *it : params.back();
        }
    } else {
        Point3d middle = curve->EvaluatePoint(d.GetMid());
        double best = DBL_MAX;
        for (double t : params)
            if (PointDistance(extended->EvaluatePoint(t), middle) < best)
                best = PointDistance(extended->EvaluatePoint(t), middle), chosen = t;
    }
    out = CComClassPtr<Curve>(CutExtendedCurveAtParameter(extended.Get(), chosen, curve));
    return static_cast<bool>(out);
}
