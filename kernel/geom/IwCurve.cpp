/*
 * Builds the shared behaviour of curves on Evaluate and on the OpenCASCADE forms from
 * BuildGeomCurve and BuildGeom2dCurve, which are held until Notify drops them. Boxes and
 * minimum-distance solves first try searches on the curve itself and turn to OpenCASCADE when
 * those decline. The solvers lean on each other: a line solve becomes a curve solve, a curve solve
 * sends the end points through the point solve, and splitting goes through breaking. Solutions and
 * samples are appended to the caller's arrays, and a caught Standard_Failure becomes a status or a
 * null pointer.
 */
#include "kernel/geom/IwCurve.h"

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBezierSpans.h"
#include "kernel/geom/IwCurveSearch.h"
#include "kernel/topo/IwTopology.h"

#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

IwCurve::IwCurve(IwContext& context) : IwObject(context) {}

IwCurve::~IwCurve() = default;

// Both held OpenCASCADE forms are dropped on each notification, before as well as after a change,
// so a form built between the two cannot outlive the edit. The owner is touched just once the
// change is complete.
void IwCurve::Notify(IwNotification_Type notification, void* data) {
    m_geom.Reset();
    m_geom2d.Reset();
    IwObject::Notify(notification, data);
    if (notification == IW_NOTIFY_AFTER_CHANGE && m_owner)
        m_owner->Touch();
}

IwStatus IwCurve::EvaluatePoint(double t, IwPoint3d& point) const {
    return Evaluate(t, 0, IW_EVAL_FROM_ABOVE, &point);
}

IwStatus IwCurve::EvaluateTangent(double t, IwEvalSide_Type side, IwVector3d& tangent) const {
    IwVector3d results[2];
    IwStatus status = Evaluate(t, 1, side, results);
    if (status != IW_SUCCESS)
        return status;
    // Below a speed of 1e-12 the direction is mostly rounding noise, so the tangent is the zero
    // vector and the call still succeeds. Callers that need a direction must test for zero.
    tangent = results[1].LengthSquared() < 1e-24 ? IwVector3d() : results[1].Unit();
    return IW_SUCCESS;
}

IwPoint3d IwCurve::GetStartPoint() const {
    IwPoint3d p;
    EvaluatePoint(GetNaturalInterval().GetMin(), p);
    return p;
}

IwPoint3d IwCurve::GetEndPoint() const {
    IwVector3d p;
    // The end is approached from below, as the start is from above, so the evaluation uses the
    // span inside the interval.
    Evaluate(GetNaturalInterval().GetMax(), 0, IW_EVAL_FROM_BELOW, &p);
    return p;
}

bool IwCurve::IsClosed(double tolerance) const {
    return GetStartPoint().DistanceBetween(GetEndPoint()) <= tolerance;
}

Handle(Geom_Curve) IwCurve::GetGeomCurve() const {
    return m_geom.Get([this] { return BuildGeomCurve(); });
}

Handle(Geom2d_Curve) IwCurve::GetGeom2dCurve() const {
    return m_geom2d.Get([this] { return BuildGeom2dCurve(); });
}

// Converts the curve to a new B-spline that the caller owns, or returns null. With first < last
// the curve is trimmed to that range; otherwise the whole curve is taken, so passing equal bounds
// means no trimming.
IwCurve* IwCurve::CreateFromGeom(IwContext& context, const Handle(Geom_Curve) & curve, double first,
                                 double last) {
    if (curve.IsNull())
        return nullptr;
    try {
        Handle(Geom_Curve) source = curve;
        // Trimming must come before conversion: a line or other unbounded curve has no finite
        // B-spline until it is cut. Without a range, an infinite curve is therefore refused.
        if (first < last)
            source = new Geom_TrimmedCurve(curve, first, last);
        else if (!curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve)) &&
                 (Precision::IsInfinite(curve->FirstParameter()) ||
                  Precision::IsInfinite(curve->LastParameter())))
            return nullptr;
        Handle(Geom_BSplineCurve) bspline = GeomConvert::CurveToBSplineCurve(source);
        auto* result = new IwBSplineCurve(context);
        if (result->SetFromGeom(bspline, 3) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

// The planar twin of CreateFromGeom, with the same meaning of first and last, the same refusal of
// infinite curves and the same ownership of the result.
IwCurve* IwCurve::CreateFromGeom2d(IwContext& context, const Handle(Geom2d_Curve) & curve, double first,
                                   double last) {
    if (curve.IsNull())
        return nullptr;
    try {
        Handle(Geom2d_Curve) source = curve;
        if (first < last)
            source = new Geom2d_TrimmedCurve(curve, first, last);
        else if (!curve->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)) &&
                 (Precision::IsInfinite(curve->FirstParameter()) ||
                  Precision::IsInfinite(curve->LastParameter())))
            return nullptr;
        Handle(Geom2d_BSplineCurve) bspline = Geom2dConvert::CurveToBSplineCurve(source);
        auto* result = new IwBSplineCurve(context);
        if (result->SetFromGeom2d(bspline) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

namespace {

struct Candidate {
    double t;
    double distance;
};

// Keeps the best candidates (smallest or largest distance) within tolerance, one per distinct parameter.
std::vector<Candidate> Best(std::vector<Candidate> all, bool largest, double tolerance, double parameterGap) {
    std::vector<Candidate> kept;
    if (all.empty())
        return kept;
    auto better = [&](const Candidate& a, const Candidate& b) {
        return largest ? a.distance > b.distance : a.distance < b.distance;
    };
    // The comparator puts the preferred distance first, so min_element finds the largest distance
    // when largest is set. The best value is taken before sorting by parameter, which the merge
    // below depends on.
    double best = std::min_element(all.begin(), all.end(), better)->distance;
    std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) { return a.t < b.t; });
    for (const Candidate& c : all) {
        // With distances 1.0, 1.0005 and 2.0, a tolerance of 0.001 and the smallest wanted, the
        // first two stay and the third goes.
        if (std::abs(c.distance - best) > tolerance)
            continue;
        // Sorting makes near-equal parameters neighbours, so comparing with the last kept one is
        // enough. Of two within the gap the better distance stays, and the output remains in
        // rising parameter order.
        if (!kept.empty() && c.t - kept.back().t <= parameterGap) {
            if (better(c, kept.back()))
                kept.back() = c;
            continue;
        }
        kept.push_back(c);
    }
    return kept;
}

} // namespace

namespace {

// Adds to box the tight box of one Bezier piece: where the control polygon reaches beyond the box of the
// piece's ends by more than the tolerance, the piece is halved until it does not (the polygon closes on
// the curve quadratically), and at the depth limit the polygon box itself is taken, which holds the curve.
void AddBezierTightBox(const double* points, int degree, double tolerance, int depth, IwExtent3d& box) {
    const IwPoint3d first = IwBezierPoint(points, 0), last = IwBezierPoint(points, degree);
    IwExtent3d ends;
    ends.Union(first);
    ends.Union(last);
    const IwExtent3d polygon = IwBezierBox(points, degree);
    // The ends lie on the curve, so their box can never be too large; the polygon box can never be
    // too small. Once the two agree within the tolerance, the box of the ends is accepted, short
    // of the true one by no more than that tolerance.
    IwExtent3d reach = ends;
    reach.ExpandAbsolute(tolerance);
    const bool tight = reach.Contains(polygon.GetMin()) && reach.Contains(polygon.GetMax());
    if (tight || depth == 0) {
        box.Union(tight ? ends : polygon);
        return;
    }
    // Room for two halves of degree + 1 points at four doubles each, which is 8 * (degree + 1).
    // The degree must not exceed kMaxDegree, or the split would write past the array.
    double halves[8 * (IwBezierSpans::kMaxDegree + 1)];
    double* left = halves;
    double* right = left + 4 * (degree + 1);
    IwBezierSplit(points, degree, 0.5, left, right);
    AddBezierTightBox(left, degree, tolerance, depth - 1, box);
    AddBezierTightBox(right, degree, tolerance, depth - 1, box);
}

// The tight box of a B-spline curve over interval from its own record; false when the curve is no
// B-spline, or its points are not finite.
bool BSplineTightBox(const IwCurve& curve, const IwExtent1d& interval, IwExtent3d& box) {
    auto* bspline = dynamic_cast<const IwBSplineCurve*>(&curve);
    if (!bspline)
        return false;
    // A polyline over its whole interval is its control polygon: the box of its points.
    if (bspline->GetDegree() == 1 && !bspline->IsEmpty()) {
        const IwExtent1d whole = bspline->GetNaturalInterval();
        // The ends are compared exactly: over a part of the polyline, control points outside the
        // interval would enlarge the box, so that case goes through the spans below.
        if (interval.GetMin() == whole.GetMin() && interval.GetMax() == whole.GetMax()) {
            IwExtent3d result;
            for (long i = 0; i < bspline->GetNumberControlPoints(); ++i) {
                const IwPoint3d p = bspline->GetControlPoint(i);
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    return false;
                result.Union(p);
            }
            box = result;
            return true;
        }
    }
    IwBezierSpans spans(curve, interval);
    // Spans that do not reproduce the curve exactly would give a box of something else, so the
    // caller falls back to OpenCASCADE.
    if (spans.IsEmpty() || !spans.IsExact())
        return false;
    // A first pass over the spans rejects non-finite points and finds the size of the coordinates
    // before any subdivision begins. Nothing is written to box until the whole computation has
    // succeeded.
    IwExtent3d polygon;
    for (size_t i = 0; i < spans.GetCount(); ++i) {
        const IwBezierView piece = spans.Get(i);
        for (int j = 0; j <= piece.degree; ++j) {
            const IwPoint3d p = IwBezierPoint(piece.points, j);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return false;
            polygon.Union(p);
        }
    }
    // Relative to the largest coordinate, which stays finite where a span's length would overflow.
    const IwPoint3d &lo = polygon.GetMin(), &hi = polygon.GetMax();
    const double reach = std::max({1.0, std::abs(lo.x), std::abs(lo.y), std::abs(lo.z), std::abs(hi.x),
                                   std::abs(hi.y), std::abs(hi.z)});
    // The floor of 1 keeps the tolerance at 1e-12 for small curves, while a largest coordinate of
    // 5000 gives 5e-9. A fixed tolerance would fall below rounding error on large coordinates and
    // force needless halving.
    const double tolerance = 1e-12 * reach;
    IwExtent3d result;
    for (size_t i = 0; i < spans.GetCount(); ++i) {
        const IwBezierView piece = spans.Get(i);
        // The depth of 24 bounds the recursion; a piece still loose there is 1/2^24 of its span
        // and contributes its polygon box.
        AddBezierTightBox(piece.points, piece.degree, tolerance, 24, result);
    }
    box = result;
    return true;
}

} // namespace

IwStatus IwCurve::CalculateBoundingBox(const IwExtent1d& interval, IwExtent3d& box) const {
    // Written as a negated comparison so that a NaN bound is refused along with a reversed
    // interval. An interval of zero length passes.
    if (!(interval.GetMin() <= interval.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    if (BSplineTightBox(*this, interval, box))
        return IW_SUCCESS;
    Handle(Geom_Curve) curve = GetGeomCurve();
    if (curve.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    if (!(interval.GetMin() <= interval.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    try {
        Bnd_Box bounds;
        GeomAdaptor_Curve adaptor(curve, interval.GetMin(), interval.GetMax());
        BndLib_Add3dCurve::AddOptimal(adaptor, 0.0, bounds);
        // Get enlarges its result by the gap, so the gap is cleared to keep padding out of the
        // returned box.
        bounds.SetGap(0.0);
        if (bounds.IsVoid())
            return IW_ERR_OPERATION_FAILED;
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        box = IwExtent3d({x0, y0, z0}, {x1, y1, z1});
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

// Refines one nearby minimum from start by Newton steps on half the squared distance, staying
// inside the interval. It finds the local minimum that start leads to, not necessarily the closest
// point. Success can come with nothing added, when the evaluation fails or the distance is not
// finite, so callers must look at the solutions as well as the status.
IwStatus IwCurve::LocalPointSolve(const IwExtent1d& interval, long operation, const IwPoint3d& point,
                                  double start, IwSolutionArray& solutions) const {
    if (operation != IW_SO_MINIMIZE)
        return IW_ERR_NOT_SUPPORTED;
    const double a = interval.GetMin(), b = interval.GetMax();
    if (!(a <= b) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(start))
        return IW_ERR_BAD_ARGUMENT;
    // A planar curve is measured in z = 0; leaving a height in the target would add a constant to
    // the distance.
    IwPoint3d target = point;
    if (GetDim() == 2)
        target.z = 0;
    // The smallest parameter change worth making, scaled to the larger bound: for [0, 1000] it is
    // 1e-11, near the resolution of a double there.
    const double step = 1e-14 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
    double t = std::clamp(start, a, b);
    IwVector3d r[3];
    if (Evaluate(t, 2, IW_EVAL_FROM_ABOVE, r) != IW_SUCCESS)
        return IW_SUCCESS;
    double distance = (r[0] - target).LengthSquared();
    for (int iteration = 0; iteration < 100; ++iteration) {
        const IwVector3d d = r[0] - target;
        // g and h are the first and second derivatives of half the squared distance: d·r' and
        // |r'|² + d·r''.
        const double g = d.Dot(r[1]);
        const double speed = r[1].LengthSquared();
        double h = speed + d.Dot(r[2]);
        // A Newton step with negative h would climb towards a maximum. For example, |r'|² = 1 and
        // d·r'' = -3 give h = -2, and 1 is used instead, which keeps the step downhill.
        if (!(h > 1e-30 * std::max(1.0, speed)))
            h = speed; // concave here: take the Gauss-Newton step
        if (!(h > 0))
            break;
        double dt = -g / h;
        // Clamping lets the search end on a bound: when the minimum lies outside, next equals t
        // there and the loop stops.
        double next = std::clamp(t + dt, a, b);
        if (std::fabs(next - t) <= step)
            break;
        // Halve the step until the distance does not grow.
        IwVector3d q[3];
        bool moved = false;
        for (int halving = 0; halving < 40; ++halving) {
            if (Evaluate(next, 2, IW_EVAL_FROM_ABOVE, q) != IW_SUCCESS)
                return IW_SUCCESS;
            const double nd = (q[0] - target).LengthSquared();
            // Equal distance is accepted so that flat stretches do not stall the search. A NaN
            // distance fails the comparison and is treated as growth, so the step is halved again.
            if (nd <= distance) {
                moved = true;
                distance = nd;
                break;
            }
            next = t + 0.5 * (next - t);
            if (std::fabs(next - t) <= step)
                break;
        }
        if (!moved)
            break;
        // Measured before t is overwritten. The new point is still taken over first, so the last
        // improvement is not lost when the loop ends.
        const bool settled = std::fabs(next - t) <= 1e-12 * std::max(1.0, b - a);
        t = next;
        std::copy(q, q + 3, r);
        if (settled)
            break;
    }
    if (!std::isfinite(distance))
        return IW_SUCCESS;
    // The iteration works with squared distances; the root is taken just here, for the reported
    // one.
    solutions.Add(IwSolution(const_cast<IwCurve*>(this), {t}, std::sqrt(distance)));
    return IW_SUCCESS;
}

// Finds the best points over the whole interval in stages: gather candidates, add the interval
// ends, add samples when the distance is constant, then filter by distance, parameter and place.
// Results are added in rising parameter order, not by distance, until the context's limit on the
// array size is met; entries already in the array count towards it.
IwStatus IwCurve::GlobalPointSolve(const IwExtent1d& interval, long operation, const IwPoint3d& point,
                                   double tolerance, const IwTArray<double>*, const IwVector3d* direction,
                                   IwSolutionArray& solutions) const {
    if (operation == IW_SO_MINIMIZE_TO_LINE) {
        if (!direction || direction->LengthSquared() < 1e-24)
            return IW_ERR_BAD_ARGUMENT;
        // The line as a long segment through the point, solved as a curve-curve minimum.
        IwExtent3d box;
        if (CalculateBoundingBox(interval, box) != IW_SUCCESS)
            return IW_ERR_OPERATION_FAILED;
        // The foot on the line of any curve point is no farther from point than that curve point
        // is, so this reach covers them all. A box diagonal of 5 whose centre is 2 away gives 10 *
        // (1 + 5 + 2) = 80 in each direction.
        const double reach = 10 * (1 + box.GetMax().DistanceBetween(box.GetMin()) +
                                   point.DistanceBetween((box.GetMin() + box.GetMax()) * 0.5));
        const IwVector3d d = direction->Unit();
        const IwPoint3d a = point - d * reach, b = point + d * reach;
        // Knots run from -reach to reach over a segment of the same length, so the line's
        // parameter is the signed distance from point.
        double knots[] = {-reach, -reach, reach, reach};
        double ends[] = {a.x, a.y, a.z, b.x, b.y, b.z};
        IwBSplineCurve line(GetContext());
        if (line.SetExpert(3, 1, 5, 0, 4, knots, false, 3, ends) != IW_SUCCESS)
            return IW_ERR_OPERATION_FAILED;
        IwSolutionArray found;
        IwStatus status =
            GlobalCurveSolve(interval, line, line.GetNaturalInterval(), IW_SO_MINIMIZE, tolerance, found);
        if (status != IW_SUCCESS)
            return status;
        for (const IwSolution& s : found)
            if (static_cast<long>(solutions.GetSize()) < GetContext().GetMaxSolutions())
                solutions.Add(IwSolution(const_cast<IwCurve*>(this), {s.m_vEnd[0]}, s.m_dDistance));
        return IW_SUCCESS;
    }
    if (operation != IW_SO_MINIMIZE && operation != IW_SO_MAXIMIZE && operation != IW_SO_EXTREMA)
        return IW_ERR_NOT_SUPPORTED;
    Handle(Geom_Curve) curve = GetGeomCurve();
    if (curve.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    if (!(interval.GetMin() <= interval.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    IwPoint3d target = point;
    if (GetDim() == 2)
        target.z = 0;
    std::vector<Candidate> candidates;
    std::vector<IwCurveCandidate> closest;
    // The direct search serves minima alone. When it declines, or for the other operations,
    // OpenCASCADE supplies the perpendicular feet.
    if (operation == IW_SO_MINIMIZE && IwFindClosestParameters(*this, interval, target, tolerance, closest)) {
        for (const IwCurveCandidate& c : closest)
            candidates.push_back({c.t, c.distance});
    } else {
        try {
            GeomAPI_ProjectPointOnCurve projection(target.ToPnt(), curve, interval.GetMin(),
                                                   interval.GetMax());
            for (int i = 1; i <= projection.NbPoints(); ++i)
                candidates.push_back({projection.Parameter(i), projection.Distance(i)});
        } catch (const Standard_Failure&) {
            return IW_ERR_OPERATION_FAILED;
        }
    }
    // An end can be the best point without being perpendicular to the target: for a segment from x
    // = 0 to 1 and a target at x = 3, the answer is the end at distance 2. IW_SO_EXTREMA asks for
    // true extrema, so the ends stay out.
    if (operation != IW_SO_EXTREMA)
        for (double t : {interval.GetMin(), interval.GetMax()}) {
            IwPoint3d p;
            if (EvaluatePoint(t, p) == IW_SUCCESS)
                candidates.push_back({t, p.DistanceBetween(target)});
        }
    // A curve whose every point is at the same distance (a circle about its centre) has no single answer:
    // samples that all tie are solutions too.
    if (operation != IW_SO_EXTREMA && !candidates.empty() && interval.GetLength() > 0) {
        std::vector<Candidate> samples;
        // The 15 samples at 1/16 to 15/16 leave out the ends, which are candidates already.
        for (int k = 1; k < 16; ++k) {
            IwPoint3d p;
            double t = interval.Evaluate(k / 16.0);
            if (EvaluatePoint(t, p) == IW_SUCCESS)
                samples.push_back({t, p.DistanceBetween(target)});
        }
        double best = candidates.front().distance;
        for (const Candidate& c : candidates)
            best = operation == IW_SO_MAXIMIZE ? std::max(best, c.distance) : std::min(best, c.distance);
        bool allTie = !samples.empty();
        // One sample off the best distance rules out a tie. The floor of 1e-12 allows for rounding
        // when the caller passes a zero tolerance.
        for (const Candidate& c : samples)
            allTie = allTie && std::abs(c.distance - best) <= std::max(tolerance, 1e-12);
        if (allTie)
            candidates.insert(candidates.end(), samples.begin(), samples.end());
    }
    // Parameters closer than this count as one solution; an interval of length 1000 gives 1e-6.
    const double gap = std::max(1e-12, 1e-9 * interval.GetLength());
    // For extrema the tolerance of 1e300 switches the distance filter off, so near and far extrema
    // both survive and just repeated parameters are merged.
    std::vector<Candidate> kept = operation == IW_SO_EXTREMA ? Best(candidates, false, 1e300, gap)
                                                             : Best(candidates, operation == IW_SO_MAXIMIZE,
                                                                    std::max(tolerance, 0.0), gap);
    // One place counts once: the two ends of a closed curve are the same point.
    std::vector<IwPoint3d> places;
    std::vector<Candidate> unique;
    for (const Candidate& c : kept) {
        IwPoint3d p;
        EvaluatePoint(c.t, p);
        bool seen = false;
        // Ties are judged by position here, since the parameter gap cannot match the two ends of a
        // closed curve. The lower parameter comes first and is the one kept.
        for (const IwPoint3d& q : places)
            seen = seen || q.DistanceBetween(p) <= std::max(tolerance, 1e-12);
        if (!seen) {
            places.push_back(p);
            unique.push_back(c);
        }
    }
    // Extrema keep separate entries for one place reached at different parameters.
    if (operation != IW_SO_EXTREMA)
        kept = unique;
    long limit = GetContext().GetMaxSolutions();
    for (const Candidate& c : kept) {
        if (static_cast<long>(solutions.GetSize()) >= limit)
            break;
        solutions.Add(IwSolution(const_cast<IwCurve*>(this), {c.t}, c.distance));
    }
    return IW_SUCCESS;
}

// Collects parameter pairs from the direct search or OpenCASCADE, adds the ends of both curves,
// then filters by distance and removes duplicates. Both curves need an OpenCASCADE form even when
// the direct search answers. Finding no pair is a success with nothing added.
IwStatus IwCurve::GlobalCurveSolve(const IwExtent1d& interval, const IwCurve& other,
                                   const IwExtent1d& otherInterval, long operation, double tolerance,
                                   IwSolutionArray& solutions) const {
    if (operation != IW_SO_MINIMIZE && operation != IW_SO_MAXIMIZE && operation != IW_SO_EXTREMA)
        return IW_ERR_NOT_SUPPORTED;
    Handle(Geom_Curve) a = GetGeomCurve(), b = other.GetGeomCurve();
    if (a.IsNull() || b.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    struct Pair {
        double t0, t1, distance;
    };
    std::vector<Pair> pairs;
    try {
        std::vector<IwCurveMeeting> closest;
        if (operation == IW_SO_MINIMIZE &&
            IwFindClosestCurvePair(*this, interval, other, otherInterval, tolerance, closest)) {
            for (const IwCurveMeeting& m : closest)
                pairs.push_back({m.a0, m.b0, m.distance});
        } else {
            // These are interior extrema, where the joining segment is perpendicular to both
            // curves; a best pair at an end of a curve comes from addEnds below.
            GeomAPI_ExtremaCurveCurve extrema(a, b, interval.GetMin(), interval.GetMax(),
                                              otherInterval.GetMin(), otherInterval.GetMax());
            for (int i = 1; i <= extrema.NbExtrema(); ++i) {
                double t0, t1;
                extrema.Parameters(i, t0, t1);
                pairs.push_back({t0, t1, extrema.Distance(i)});
            }
        }
        if (operation != IW_SO_EXTREMA) {
            // The ends of each curve against the other.
            auto addEnds = [&](const IwCurve& from, const IwExtent1d& fromInterval, const IwCurve& to,
                               const IwExtent1d& toInterval, bool swapped) {
                // Each end becomes a point solve on the opposite curve. A failed solve leaves
                // found empty and adds no pair, without failing the whole call.
                for (double t : {fromInterval.GetMin(), fromInterval.GetMax()}) {
                    IwPoint3d p;
                    if (from.EvaluatePoint(t, p) != IW_SUCCESS)
                        continue;
                    IwSolutionArray found;
                    to.GlobalPointSolve(toInterval, operation, p, tolerance, nullptr, nullptr, found);
                    // t0 must belong to this curve and t1 to other; swapped restores that order
                    // when the end came from other.
                    for (const IwSolution& s : found)
                        pairs.push_back(swapped ? Pair{s.m_vEnd[0], t, s.m_dDistance}
                                                : Pair{t, s.m_vEnd[0], s.m_dDistance});
                }
            };
            addEnds(*this, interval, other, otherInterval, false);
            addEnds(other, otherInterval, *this, interval, true);
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    if (pairs.empty())
        return IW_SUCCESS;
    const bool largest = operation == IW_SO_MAXIMIZE;
    double best = pairs.front().distance;
    for (const Pair& p : pairs)
        best = largest ? std::max(best, p.distance) : std::min(best, p.distance);
    const double gap = std::max(1e-12, 1e-9 * (interval.GetLength() + otherInterval.GetLength()));
    std::vector<Pair> kept;
    for (const Pair& p : pairs) {
        // Extrema skip this filter, so all distances go on to the duplicate test.
        if (operation != IW_SO_EXTREMA && std::abs(p.distance - best) > std::max(tolerance, 0.0))
            continue;
        bool duplicate = false;
        IwPoint3d p0, p1;
        EvaluatePoint(p.t0, p0);
        other.EvaluatePoint(p.t1, p1);
        for (const Pair& k : kept) {
            // One place counts once, whatever its parameters (the seam of a closed curve).
            IwPoint3d k0, k1;
            EvaluatePoint(k.t0, k0);
            other.EvaluatePoint(k.t1, k1);
            const double same = std::max(tolerance, 1e-12);
            // Two pairs are one when both parameters agree or when both points coincide. One
            // matching side is not enough: a point of this curve may be equally close to two
            // places on the other. The first pair found stays.
            duplicate = duplicate || (std::abs(k.t0 - p.t0) <= gap && std::abs(k.t1 - p.t1) <= gap) ||
                        (k0.DistanceBetween(p0) <= same && k1.DistanceBetween(p1) <= same);
        }
        if (!duplicate)
            kept.push_back(p);
    }
    for (const Pair& p : kept) {
        if (static_cast<long>(solutions.GetSize()) >= GetContext().GetMaxSolutions())
            break;
        IwPoint3d x;
        EvaluatePoint(p.t0, x);
        // The solution carries both parameters followed by the point on this curve; the second
        // object tells which curve t1 belongs to.
        IwSolution solution(const_cast<IwCurve*>(this), {p.t0, p.t1, x.x, x.y, x.z}, p.distance);
        solution.m_pObject2 = const_cast<IwCurve*>(&other);
        solutions.Add(solution);
    }
    return IW_SUCCESS;
}

// Cuts the interval into starting spans and halves each piece until the enabled limits hold:
// distance from the chord, turn between end tangents, and chord length. A limit of zero or less is
// off. Either output may be null, and samples are appended without clearing what the arrays hold.
IwStatus IwCurve::TessellateByBisection(const IwExtent1d& interval, double chordTolerance,
                                        double angleDegrees, double maxLength, IwTArray<double>* parameters,
                                        IwTArray<IwPoint3d>* points) const {
    if (!(interval.GetMin() <= interval.GetMax()))
        return IW_ERR_BAD_ARGUMENT;
    if (GetGeomCurve().IsNull())
        return IW_ERR_EMPTY_OBJECT;
    // Start from the knot spans (a curve is smooth inside them), at least four pieces.
    std::vector<double> starts;
    if (auto* bspline = dynamic_cast<const IwBSplineCurve*>(this))
        for (double k : bspline->GetKnots())
            if (k > interval.GetMin() && k < interval.GetMax() && (starts.empty() || k > starts.back()))
                starts.push_back(k);
    starts.insert(starts.begin(), interval.GetMin());
    starts.push_back(interval.GetMax());
    // Five starts make four spans. With fewer, equal quarters are used instead: [0, 8] gives 0, 2,
    // 4, 6, 8. This way a symmetric curve whose middle happens to meet the chord is still looked
    // at in several places.
    if (starts.size() < 5 && interval.GetLength() > 0) {
        starts.clear();
        for (int i = 0; i <= 4; ++i)
            starts.push_back(interval.Evaluate(i / 4.0));
    }
    // Tangents are compared by cosine, so 90 degrees gives a limit of 0. The value -2 lies below
    // any cosine and marks the angle test as off.
    const double cosLimit = angleDegrees > 0 ? std::cos(std::min(angleDegrees, 180.0) * M_PI / 180) : -2;
    const long limit = GetContext().GetMaxTessellationPoints();
    struct Sample {
        double t;
        IwPoint3d p;
        IwVector3d d;
    };
    auto sample = [&](double t, IwEvalSide_Type side) {
        IwVector3d r[2];
        Evaluate(t, 1, side, r);
        return Sample{t, r[0], r[1].Unit()};
    };
    std::vector<Sample> out;
    out.push_back(sample(starts.front(), IW_EVAL_FROM_ABOVE));
    // Depth-first bisection of each span, emitting left to right.
    for (size_t s = 0; s + 1 < starts.size(); ++s) {
        struct Piece {
            Sample a, b;
            int depth;
        };
        std::vector<Piece> stack;
        // The tangents are taken from inside the span at both ends, so a corner at a knot does not
        // count as turning within either neighbour and cause endless halving.
        stack.push_back(
            {sample(starts[s], IW_EVAL_FROM_ABOVE), sample(starts[s + 1], IW_EVAL_FROM_BELOW), 0});
        while (!stack.empty()) {
            Piece piece = stack.back();
            stack.pop_back();
            bool split = false;
            // At the depth or point limit a piece is emitted unsplit, so the output gets coarser
            // but still reaches the end of the interval. The pending pieces on the stack are
            // counted because each will emit at least one point.
            if (piece.depth < 30 && static_cast<long>(out.size() + stack.size()) < limit - 1) {
                double tm = 0.5 * (piece.a.t + piece.b.t);
                Sample m = sample(tm, IW_EVAL_FROM_ABOVE);
                IwPoint3d chordMid = (piece.a.p + piece.b.p) * 0.5;
                // The point at the middle parameter is compared with the middle of the chord, so
                // uneven speed along a straight piece can also cause a split.
                if (chordTolerance > 0 && m.p.DistanceBetween(chordMid) > chordTolerance)
                    split = true;
                if (cosLimit > -2 && piece.a.d.Dot(piece.b.d) < cosLimit)
                    split = true;
                if (maxLength > 0 && piece.a.p.DistanceBetween(piece.b.p) > maxLength)
                    split = true;
                if (split) {
                    // The right half is pushed first so that the left half is popped next, which
                    // keeps the output in rising parameter order.
                    stack.push_back({m, piece.b, piece.depth + 1});
                    stack.push_back({piece.a, m, piece.depth + 1});
                }
            }
            if (!split)
                out.push_back(piece.b);
        }
    }
    for (const Sample& s : out) {
        if (parameters)
            parameters->Add(s.t);
        if (points)
            points->Add(s.p);
    }
    return IW_SUCCESS;
}

// Compares t with the two ends of the natural interval, the start first, and leaves it unchanged
// when neither is within tolerance.
void IwCurve::SnapToKnots(double tolerance, double& t) const {
    IwExtent1d interval = GetNaturalInterval();
    for (double end : {interval.GetMin(), interval.GetMax()})
        if (std::abs(t - end) <= tolerance) {
            t = end;
            return;
        }
}

// Cuts the curve in two by way of CreateByBreakingCurve. The caller owns both pieces; on failure
// both pointers are null.
IwStatus IwCurve::CreateBySplitCurve(IwContext& context, double t, IwCurve*& first, IwCurve*& second) const {
    first = second = nullptr;
    const IwExtent1d interval = GetNaturalInterval();
    // The same margin as in CreateByBreakingCurve, so a t accepted here is not dropped there as
    // too close to an end. NaN fails the test below as well.
    const double gap = std::max(1e-12, 1e-12 * interval.GetLength());
    if (!(t > interval.GetMin() + gap && t < interval.GetMax() - gap))
        return IW_ERR_OUT_OF_RANGE;
    IwTArray<double> at;
    at.Add(t);
    IwTArray<IwCurve*> pieces;
    const IwStatus status = CreateByBreakingCurve(context, at, pieces);
    if (status != IW_SUCCESS || pieces.GetSize() != 2) {
        // The pieces already belong to this call, so an unexpected number of them must be freed
        // before reporting failure.
        for (size_t i = 0; i < pieces.GetSize(); ++i)
            delete pieces[i];
        return status != IW_SUCCESS ? status : IW_ERR_OPERATION_FAILED;
    }
    first = pieces[0];
    second = pieces[1];
    return IW_SUCCESS;
}

// Cuts the curve at the given parameters, in whatever order they come, and appends the pieces from
// start to end. The caller owns them. Parameters outside the interval, at its ends or repeated are
// ignored rather than refused.
IwStatus IwCurve::CreateByBreakingCurve(IwContext& context, const IwTArray<double>& parameters,
                                        IwTArray<IwCurve*>& pieces) const {
    IwExtent1d interval = GetNaturalInterval();
    if (GetGeomCurve().IsNull())
        return IW_ERR_EMPTY_OBJECT;
    const double gap = std::max(1e-12, 1e-12 * interval.GetLength());
    std::vector<double> cuts = {interval.GetMin()};
    std::vector<double> sorted(parameters.begin(), parameters.end());
    std::sort(sorted.begin(), sorted.end());
    for (double t : sorted)
        if (t > cuts.back() + gap && t < interval.GetMax() - gap)
            cuts.push_back(t);
    cuts.push_back(interval.GetMax());
    std::vector<IwCurve*> made;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        IwCurve* piece = nullptr;
        if (auto* bspline = dynamic_cast<const IwBSplineCurve*>(this)) {
            IwBSplineCurve* copy = bspline->CopyBSpline(context);
            // With no inner cut the copy is already the whole curve, and trimming is skipped.
            if (cuts.size() > 2 && copy->Trim({cuts[i], cuts[i + 1]}) != IW_SUCCESS) {
                delete copy;
                copy = nullptr;
            }
            piece = copy;
        } else if (GetDim() == 2) {
            piece = CreateFromGeom2d(context, GetGeom2dCurve(), cuts[i], cuts[i + 1]);
        } else {
            piece = CreateFromGeom(context, GetGeomCurve(), cuts[i], cuts[i + 1]);
        }
        if (!piece) {
            // All pieces or none: those made so far are freed, and the caller's array has not been
            // touched yet.
            for (IwCurve* c : made)
                delete c;
            return IW_ERR_OPERATION_FAILED;
        }
        made.push_back(piece);
    }
    for (IwCurve* c : made)
        pieces.Add(c);
    return IW_SUCCESS;
}

// Tells whether the curve runs straight from start to end without turning back, and returns its
// ends if asked. A B-spline is judged by its control points and, where those do not settle it, by
// samples; other curves by samples alone. start and end are written just on success.
bool IwCurve::IsLine(long samples, double tolerance, IwPoint3d* start, IwPoint3d* end) const {
    auto* bspline = dynamic_cast<const IwBSplineCurve*>(this);
    if (bspline ? bspline->IsEmpty() : GetGeomCurve().IsNull())
        return false;
    // A segment between two points (with positive weights) is a line when its points are apart.
    if (bspline && bspline->GetDegree() == 1 && bspline->GetNumberControlPoints() == 2 &&
        bspline->GetWeight(0) > 0 && bspline->GetWeight(1) > 0) {
        const IwPoint3d a = bspline->GetControlPoint(0), b = bspline->GetControlPoint(1);
        if (!(a.DistanceBetween(b) > tolerance))
            return false;
        if (start)
            *start = a;
        if (end)
            *end = b;
        return true;
    }
    const IwPoint3d p0 = GetStartPoint(), p1 = GetEndPoint();
    const double length = p0.DistanceBetween(p1);
    // A curve shorter than the tolerance, or a closed one, gives no usable direction, and dividing
    // by its length would fail.
    if (!(length > tolerance))
        return false;
    const IwVector3d dir = (p1 - p0) / length;
    // Points must lie on the segment, in order along it.
    auto onLine = [&](const std::vector<IwPoint3d>& points) {
        double last = -tolerance;
        for (const IwPoint3d& p : points) {
            double s = (p - p0).Dot(dir);
            // Tests the offset from the line, then the order along it, where a step back of up to
            // the tolerance is allowed. With length 10 and tolerance 0.01, after s = 4 a point at
            // 3.995 passes and one at 3.98 does not.
            if ((p - p0 - dir * s).Length() > tolerance || s < last - tolerance || s > length + tolerance)
                return false;
            // Keeping the furthest s reached stops many small backward steps from adding up
            // unnoticed.
            last = std::max(last, s);
        }
        return true;
    };
    bool hullDecides = false;
    if (bspline) {
        std::vector<IwPoint3d> hull;
        bool positiveWeights = true;
        for (long i = 0; i < bspline->GetNumberControlPoints(); ++i) {
            hull.push_back(bspline->GetControlPoint(i));
            positiveWeights = positiveWeights && bspline->GetWeight(i) > 0;
        }
        if (!onLine(hull))
            return false;
        // With positive weights the curve lies in the hull of its control points and, by variation
        // diminishing, runs along the line as they do: in order from end to end. Samples add nothing.
        hullDecides = positiveWeights;
    }
    std::vector<IwPoint3d> points;
    IwExtent1d interval = GetNaturalInterval();
    for (long k = 1; k <= samples && !hullDecides; ++k) {
        IwPoint3d p;
        // Samples fall strictly between the ends: three of them sit at 1/4, 1/2 and 3/4. With
        // samples at 0, a curve that is not a B-spline is judged by its ends alone.
        EvaluatePoint(interval.Evaluate(k / double(samples + 1)), p);
        points.push_back(p);
    }
    if (!hullDecides && !onLine(points))
        return false;
    if (start)
        *start = p0;
    if (end)
        *end = p1;
    return true;
}

// Reports a curve that stays within tolerance of its start, or that has no OpenCASCADE form. The
// samples run through the interior up to the end, so a closed curve is not mistaken for a point
// merely because its ends meet.
bool IwCurve::IsDegenerate(double tolerance) const {
    if (GetGeomCurve().IsNull())
        return true;
    IwExtent1d interval = GetNaturalInterval();
    IwPoint3d first = GetStartPoint();
    for (int k = 1; k <= 16; ++k) {
        IwPoint3d p;
        EvaluatePoint(interval.Evaluate(k / 16.0), p);
        if (p.DistanceBetween(first) > tolerance)
            return false;
    }
    return true;
}

// Finds the parameter of the closest point over the natural interval. Where several places tie
// within the tolerance, the first solution is taken, which GlobalPointSolve adds in rising
// parameter order. On failure t is left as it was.
IwStatus IwCurve::DropPoint(const IwPoint3d& point, double tolerance, double& t) const {
    IwSolutionArray solutions;
    const IwStatus status =
        GlobalPointSolve(GetNaturalInterval(), IW_SO_MINIMIZE, point, tolerance, nullptr, nullptr, solutions);
    if (status != IW_SUCCESS)
        return status;
    if (solutions.GetSize() == 0 || solutions[0].m_vEnd.empty())
        return IW_ERR_OPERATION_FAILED;
    t = solutions[0].m_vEnd[0];
    return IW_SUCCESS;
}
