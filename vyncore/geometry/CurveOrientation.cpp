/*
 * Decides which way section curves run and where closed ones start, then turns those decisions
 * into kernel curves a surface can be built from. Records are chained: a curve is compared with
 * its predecessor as already oriented, so a series is worked through in index order from an
 * unflipped first curve. Closed curves are matched by summed point distances, either between
 * segment joints or between samples refined by a narrowing search. The records then drive the
 * collecting of copied segments, which are re-seamed, reversed, given common knots and joined.
 * Runs of raw kernel curves are owned by whoever holds the vector, so failure paths free them
 * before returning.
 */
#include "geometry/CurveOrientation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveParameterMatching.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Samples sit at fractions i / 30 of a closed curve; the end is left out because it is the same
// point as the start. WholeDomainSeamSearch sizes its grids from this number too.
constexpr int kSamples = 30;

Point3d PointOn(const IwCurve* curve, double t) {
    IwPoint3d p;
    curve->EvaluatePoint(t, p);
    return FromIwPoint(p);
}

// Sum of distances between A's samples and B's samples from seam s in the direction.
double SeamMatchCost(const std::vector<Point3d>& a, const IwCurve* b, double s, bool forwards) {
    IwExtent1d d = b->GetNaturalInterval();
    double b0 = d.GetMin(), w = d.GetLength(), cost = 0;
    for (int i = 0; i < kSamples; ++i) {
        // Sample i lies i / 30 of the period away from the seam. On [0, 1] with s = 0.9, forwards,
        // i = 6 gives 1.1, which wraps to 0.1; a parameter exactly on the maximum is not wrapped.
        double t = s + (forwards ? 1 : -1) * w * i / kSamples;
        while (t > d.GetMax())
            t -= w;
        while (t < b0)
            t += w;
        cost += PointDistance(a[static_cast<size_t>(i)], PointOn(b, t));
    }
    return cost;
}

// Tries n seams evenly spaced from lo, leaving hi itself out. best and bestSeam are carried in and
// out: only a strictly lower cost replaces them, so ties keep the earlier seam and successive
// calls refine one result.
bool SearchSeamCandidates(const std::vector<Point3d>& a, const IwCurve* b, double lo, double hi, int n,
                          bool forwards, double& best, double& bestSeam) {
    bool improved = false;
    for (int k = 0; k < n; ++k) {
        double s = lo + (hi - lo) * k / n;
        double c = SeamMatchCost(a, b, s, forwards);
        if (c < best) {
            best = c;
            bestSeam = s;
            improved = true;
        }
    }
    return improved;
}

// The searches of one alignment over B's whole domain, screened on points of B sampled once. With n
// candidates the samples of every candidate lie on the uniform grid of lcm(n, 30) points of the domain, so
// the grid gives each candidate's cost up to rounding. Only the candidates whose screened cost comes within
// that rounding bound of the lowest are costed on B itself, and the first lowest of those wins: the outcome
// is that of SearchSeamCandidates over [b0, b1] candidate by candidate.
class WholeDomainSeamSearch {
public:
    // Keeps references to the samples and the curve, so both must outlive this object. No point of
    // B is sampled until the first Search.
    WholeDomainSeamSearch(const std::vector<Point3d>& a, const IwCurve* b) : m_a(a), m_b(b) {
        const IwExtent1d d = b->GetNaturalInterval();
        m_b0 = d.GetMin();
        m_b1 = d.GetMax();
        m_w = d.GetLength();
    }

    bool Search(int n, bool forwards, double& best, double& bestSeam) {
        // Fetched before anything else because building a grid also raises m_slack, which the
        // loops below read. For n = 20 the grid has 60 points, with candidates 3 apart and samples
        // 2 apart; for n = 50 it has 150, with 3 and 5.
        const std::vector<Point3d>& grid = GridFor(n);
        const size_t size = grid.size(), stride = size / static_cast<size_t>(n),
                     step = size / static_cast<size_t>(kSamples);
        // Costs screened from the grid; a candidate is dropped as soon as it is out of reach of the lowest.
        std::vector<double> screened(static_cast<size_t>(n), DBL_MAX);
        double lowest = DBL_MAX;
        for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
            // Twice the slack, since the lowest cost and the candidate's cost can each be off by
            // that much in opposite directions.
            const double reach = lowest + 2 * m_slack;
            double cost = 0;
            // The terms are distances and the sum can only grow, so a candidate past reach can be
            // abandoned part way; it then keeps DBL_MAX in screened.
            for (size_t i = 0; i < static_cast<size_t>(kSamples) && cost <= reach; ++i) {
                const size_t offset = (i * step) % size;
                // Going backwards adds size - offset rather than subtracting, as these are
                // unsigned. With n = 20, k = 1 and i = 2 the offset is 4 and m = (3 + 56) % 60 =
                // 59, one point before the start of B.
                const size_t m = (k * stride + (forwards ? offset : size - offset)) % size;
                cost += PointDistance(m_a[i], grid[m]);
            }
            if (cost <= reach) {
                screened[k] = cost;
                lowest = std::min(lowest, cost);
            }
        }
        bool improved = false;
        for (int k = 0; k < n; ++k) {
            // Tested again because lowest may have dropped after an earlier candidate was stored.
            if (!(screened[static_cast<size_t>(k)] <= lowest + 2 * m_slack))
                continue;
            // The same expression as in SearchSeamCandidates, so the seam handed back is the very
            // same double and not a grid parameter.
            const double s = m_b0 + (m_b1 - m_b0) * k / n;
            const double c = SeamMatchCost(m_a, m_b, s, forwards);
            if (c < best) {
                best = c;
                bestSeam = s;
                improved = true;
            }
        }
        return improved;
    }

private:
    // B at b0 + w * m / size, m = 0 … size − 1, size = lcm(n, 30); made once per size.
    const std::vector<Point3d>& GridFor(int n) {
        const size_t size = std::lcm(static_cast<size_t>(n), static_cast<size_t>(kSamples));
        // Looking up a new size inserts an empty vector, so emptiness marks a grid still to be
        // sampled. Adding another size later does not move the grids already in the map.
        std::vector<Point3d>& grid = m_grids[size];
        if (grid.empty()) {
            grid.reserve(size);
            for (size_t m = 0; m < size; ++m)
                grid.push_back(PointOn(m_b, m_b0 + m_w * static_cast<double>(m) / static_cast<double>(size)));
            UpdateSlack(grid);
        }
        return grid;
    }

    // The most by which a screened cost can differ from the cost on B: per sample, the gap of B's closure (a
    // parameter wrapped onto b1 reads the grid at b0) and the rounding of parameters and coordinates, with
    // a wide margin; times the sample count.
    void UpdateSlack(const std::vector<Point3d>& grid) {
        double extent = 0, lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (const Point3d& p : grid)
            for (int c = 0; c < 3; ++c) {
                const double v = c == 0 ? p.x : c == 1 ? p.y : p.z;
                lo[c] = std::min(lo[c], v);
                hi[c] = std::max(hi[c], v);
                // The largest absolute coordinate counts as well as the box diagonal, because a
                // small curve far from the origin loses as many digits as a large one.
                extent = std::max(extent, std::abs(v));
            }
        double diagonal = 0;
        for (int c = 0; c < 3; ++c)
            diagonal += (hi[c] - lo[c]) * (hi[c] - lo[c]);
        const double size = std::sqrt(diagonal) + extent;
        // Parameters far from zero for their width round more coarsely: a domain of [1000, 1001]
        // gives 2001, while [0, 1] gives 1.
        const double offset = m_w > 0 ? (std::abs(m_b0) + std::abs(m_b1)) / m_w : 1;
        const double gap = PointDistance(PointOn(m_b, m_b0), PointOn(m_b, m_b1));
        const double slack = kSamples * (gap + 1e-9 * size * (1 + offset));
        // The slack never shrinks, so it covers all grids made so far. A result that is not finite
        // becomes DBL_MAX; doubled, that is infinite, so reach drops no candidate with a finite
        // cost and they are all costed on B.
        m_slack = std::max(m_slack, std::isfinite(slack) ? slack : DBL_MAX);
    }

    // A reference, not a copy: the caller's sample vector has to stay alive and unchanged during
    // the searches.
    const std::vector<Point3d>& m_a;
    const IwCurve* m_b;
    double m_b0 = 0, m_b1 = 0, m_w = 0, m_slack = 0;
    // Keyed by grid size, so the forwards and backwards searches with the same n share one set of
    // samples.
    std::map<size_t, std::vector<Point3d>> m_grids;
};

} // namespace

// Writes one record per curve. A single open or null entry sends the whole series down the
// end-point route, where seams stay 0 even for its closed curves.
void OrientSectionCurves(const std::vector<Curve*>& curves, std::vector<CurveOrientationData>& out) {
    out.assign(curves.size(), CurveOrientationData());
    if (curves.empty())
        return;
    bool anyOpen = false;
    for (const Curve* c : curves)
        anyOpen = anyOpen || !c || !c->IsClosed();
    if (!anyOpen) {
        AlignClosedCurveSeams(curves, out);
        return;
    }
    for (size_t j = 1; j < curves.size(); ++j) {
        // A null curve keeps its default record, and so does the one after it, which restarts the
        // chain unflipped.
        if (!curves[j] || !curves[j - 1])
            continue;
        Point3d sp = curves[j - 1]->GetStartPoint(), ep = curves[j - 1]->GetEndPoint();
        // The previous curve is taken as it will run, not as stored; without this a flip would not
        // carry on to the next curves.
        if (out[j - 1].flipped)
            std::swap(sp, ep);
        Point3d s = curves[j]->GetStartPoint(), e = curves[j]->GetEndPoint();
        // With a previous curve from (0, 0) to (10, 0) and this one from (10, 1) to (0, 1),
        // straight is about 20.1 and crossed is 2, so this one is flipped. A tie leaves it
        // unflipped.
        double straight = PointDistance(sp, s) + PointDistance(ep, e);
        double crossed = PointDistance(sp, e) + PointDistance(ep, s);
        out[j].flipped = straight > crossed;
    }
}

// Tries each of the n segments of next as the start, in both directions, and sums the distances
// between paired segment starts. out is untouched when the counts differ or a domain has no
// length.
void AlignSegmentedSeam(const Curve* previous, const CurveOrientationData& rA, const Curve* next,
                        CurveOrientationData& out) {
    const size_t n = previous ? previous->GetSegmentCount() : 0;
    if (n == 0 || !next || next->GetSegmentCount() != n)
        return;
    const IwExtent1d da = previous->GetDomain(), db = next->GetDomain();
    if (!(da.GetLength() > 0) || !(db.GetLength() > 0))
        return;
    // The segment of A its record starts at: the joint nearest its seam.
    size_t startA = 0;
    double nearest = DBL_MAX;
    for (size_t i = 0; i < n; ++i) {
        const double fraction =
            (previous->GetSegment(i)->GetDomain().GetMin() - da.GetMin()) / da.GetLength();
        // The distance is measured round the closed curve: for a seam of 0.98 the joint at
        // fraction 0 is 0.98 away one way and 0.02 the other, and 0.02 is used.
        const double gap = std::min(std::abs(fraction - rA.seam), std::abs(std::abs(fraction - rA.seam) - 1));
        if (gap < nearest)
            nearest = gap, startA = i;
    }
    auto joint = [](const Curve* c, size_t i) { return c->GetSegment(i)->GetStartPoint(); };
    auto step = [n](size_t start, size_t i, bool backwards) {
        // Adding n first keeps the unsigned subtraction from going below zero: with n = 4, start =
        // 1 and i = 3, going backwards gives (1 + 4 - 3) % 4 = 2.
        return backwards ? (start + n - i % n) % n : (start + i) % n;
    };
    double best = DBL_MAX;
    for (bool backwards : {false, true})
        for (size_t k = 0; k < n; ++k) {
            double cost = 0;
            for (size_t i = 0; i < n; ++i)
                cost += PointDistance(joint(previous, step(startA, i, rA.flipped)),
                                      joint(next, step(k, i, backwards)));
            // The margin stops rounding from deciding between equal matches, so the forwards
            // direction and the lower start index, which are tried first, win them.
            if (cost < best - 1e-12) {
                best = cost;
                out.flipped = backwards;
                // Measured on the curve before any reversal. A closed curve started here and then
                // reversed still starts at this point, so one fraction serves both directions.
                out.seam = (next->GetSegment(k)->GetDomain().GetMin() - db.GetMin()) / db.GetLength();
            }
        }
}

// The first curve is the fixed reference, and every later one is matched to its predecessor and
// that predecessor's finished record, so the loop cannot be reordered.
void AlignClosedCurveSeams(const std::vector<Curve*>& curves, std::vector<CurveOrientationData>& out) {
    if (curves.size() < 2)
        return;
    // Records of the right count are kept, so where a pair cannot be aligned the later curve
    // retains what the caller passed in.
    if (out.size() != curves.size())
        out.assign(curves.size(), CurveOrientationData());
    out[0] = CurveOrientationData();
    const size_t segments = curves[0] ? curves[0]->GetSegmentCount() : 0;
    // Joints are matched only if all curves have the same number of segments, above one. One
    // differing or null curve puts the whole series on the sampled search.
    const bool segmented = segments > 1 && std::all_of(curves.begin(), curves.end(), [&](const Curve* c) {
                               return c && c->GetSegmentCount() == segments;
                           });
    for (size_t j = 1; j < curves.size(); ++j) {
        if (segmented)
            AlignSegmentedSeam(curves[j - 1], out[j - 1], curves[j], out[j]);
        else
            AlignSeam(curves[j - 1], out[j - 1], curves[j], out[j]);
    }
}

// Samples the previous curve from its seam in its recorded direction, picks the direction of next
// with a coarse search, then narrows in on the seam. Early returns leave out as it was.
void AlignSeam(const Curve* previous, const CurveOrientationData& rA, const Curve* next,
               CurveOrientationData& out) {
    if (!previous || !next)
        return;
    const IwBSplineCurve* a = previous->GetIwCurve();
    const IwBSplineCurve* b = next->GetIwCurve();
    if (!a || !b)
        return;
    IwExtent1d ad = a->GetNaturalInterval();
    double h = ad.GetMin() + ad.GetLength() * rA.seam;
    a->SnapToKnots(1e-6 * ad.GetLength(), h);
    std::unique_ptr<IwBSplineCurve> seamed;
    // A seam at either end of the domain needs no cut, so a plain copy will do. A default record
    // always takes this branch.
    if (std::abs(h - ad.GetMin()) <= 1e-7 * ad.GetLength() ||
        std::abs(h - ad.GetMax()) <= 1e-7 * ad.GetLength()) {
        seamed.reset(CopyBSplineCurve(a));
    } else {
        IwBSplineCurve* result = nullptr;
        if (a->CreateBySplitAndJoinClosed(GetKernelContext(), h, result) != IW_SUCCESS || !result)
            return;
        seamed.reset(result);
    }
    if (!seamed)
        return;
    // Reversed only after re-seaming, since rA.seam is a fraction of the curve's unreversed
    // domain.
    if (rA.flipped)
        seamed->ReverseParameterization();
    IwExtent1d sd = seamed->GetNaturalInterval();
    std::vector<Point3d> samples;
    for (int i = 0; i < kSamples; ++i)
        samples.push_back(PointOn(seamed.get(), sd.GetMin() + sd.GetLength() * i / kSamples));

    IwExtent1d bd = b->GetNaturalInterval();
    const double b0 = bd.GetMin(), b1 = bd.GetMax();
    WholeDomainSeamSearch coarse(samples, b);
    double bestF = DBL_MAX, seamF = b0, bestB = DBL_MAX, seamB = b0;
    coarse.Search(20, true, bestF, seamF);
    coarse.Search(20, false, bestB, seamB);
    // Twenty candidates per direction settle the direction for good; a tie goes forwards.
    bool forwards = !(bestB < bestF);
    // Starts afresh from DBL_MAX, so the seam comes from the 50 finer candidates and not from the
    // direction test.
    double best = DBL_MAX, q = b0;
    coarse.Search(50, forwards, best, q);
    double width = b1 - b0;
    int count = 50;
    // Each round looks one candidate spacing to either side of q. On [0, 1] with q = 0.4 the first
    // window is [0.38, 0.42] with candidates 0.004 apart; the spacing shrinks five-fold per round,
    // to 6.4e-6 after five.
    for (int step = 0; step < 5; ++step) {
        double delta = width / count;
        double lo = std::max(b0, q - delta), hi = std::min(b1, q + delta);
        double before = best;
        bool improved = SearchSeamCandidates(samples, b, lo, hi, 10, forwards, best, q);
        width = hi - lo;
        count = 10;
        // A window cut off at one end of the domain continues at the other end, because B is
        // closed. With q = 0 the window [0, 0.02] is followed by [0.98, 1]. A better seam found
        // there makes the next window follow from this one's narrower width.
        if (hi >= b1 && SearchSeamCandidates(samples, b, b0, b0 + delta, 10, forwards, best, q)) {
            improved = true;
            width = delta;
        } else if (lo <= b0 && SearchSeamCandidates(samples, b, b1 - delta, b1, 10, forwards, best, q)) {
            improved = true;
            width = delta;
        }
        if (!improved || !(best < before))
            break;
    }
    out.flipped = !forwards;
    out.seam = (b1 > b0) ? (q - b0) / (b1 - b0) : 0;
    // The curve's own start is preferred when it is nearly as good: at most 3 percent dearer, with
    // the found seam in the first or last fifth of the domain and its point close to the start.
    // Seam 0 then spares the curve a cut.
    double natural = SeamMatchCost(samples, b, b0, forwards);
    double fraction = out.seam;
    if (natural <= 1.03 * best && (fraction <= 0.2 || fraction >= 0.8) &&
        PointDistance(PointOn(b, b0), PointOn(b, q)) < 100 * ToleranceForKernelObject(b))
        out.seam = 0;
}

Curve* ReseamCurveObject(const Curve* curve, double t) {
    if (!curve || curve->GetSegmentCount() == 0)
        return nullptr;
    IwExtent1d d = curve->GetDomain();
    // A parameter a rounding away from a joint starts at the joint: cut there, the sliver beside the joint
    // would come back as a whole extra segment.
    const double near = 1e-10 * d.GetLength();
    // The ends are tested before the joints because there the existing start already is the wanted
    // one.
    if (std::abs(t - d.GetMin()) <= near || std::abs(t - d.GetMax()) <= near)
        return CopyCurveObject(curve);
    for (size_t i = 1; i < curve->GetSegmentCount(); ++i) {
        const double joint = curve->GetSegment(i)->GetDomain().GetMin();
        if (std::abs(t - joint) <= near)
            t = joint;
    }
    // An open curve, or a parameter outside the domain, gives an unchanged copy and not a failure.
    if (t <= d.GetMin() || t >= d.GetMax() || !curve->IsClosed())
        return CopyCurveObject(curve);
    CComClassPtr<Curve> tail(CreateCurveObjectSplitAt(curve, IwExtent1d(t, d.GetMax())));
    CComClassPtr<Curve> head(CreateCurveObjectSplitAt(curve, IwExtent1d(d.GetMin(), t)));
    if (!tail || !head)
        return nullptr;
    IwTArray<IwBSplineCurve*> pieces;
    // The tail goes in first: the new curve runs from t to the old end and then from the old start
    // up to t.
    tail->CopySegmentCurves(pieces);
    head->CopySegmentCurves(pieces);
    double s = t;
    std::vector<IwBSplineCurve*> chained;
    for (size_t i = 0; i < pieces.GetSize(); ++i) {
        double w = pieces[i]->GetNaturalInterval().GetLength();
        // Every piece keeps its length, so the parameter speed does not change. A domain of [0,
        // 10] cut at 4 gives a tail on [4, 10] and a head on [10, 14].
        pieces[i]->EditParameterization(IwExtent1d(s, s + w));
        s += w;
        chained.push_back(pieces[i]);
    }
    // A curve that had one segment should come back with one, so its two pieces are joined. If
    // joining fails, the separate pieces are used as they are.
    if (curve->GetSegmentCount() == 1 && chained.size() > 1) {
        IwTArray<IwCurve*> all;
        for (IwBSplineCurve* c : chained)
            all.Add(c);
        IwBSplineCurve* joined = nullptr;
        if (IwBSplineCurve::CreateByJoining(GetKernelContext(), all, joined) == IW_SUCCESS && joined) {
            for (IwBSplineCurve* c : chained)
                delete c;
            chained = {joined};
        } else {
            delete joined;
        }
    }
    return CreateCurveObjectFromVector(chained, const_cast<Curve*>(curve), false, true);
}

namespace {

// No kink (an interior knot of full multiplicity), at most limit knots (0: any), no two distinct knots
// closer than 0.001 of the interval width.
bool CurveKnotsAreClean(const IwBSplineCurve* curve, size_t limit) {
    const std::vector<double>& k = curve->GetKnots();
    if (limit && k.size() > limit)
        return false;
    const size_t p = static_cast<size_t>(curve->GetDegree());
    const double gap = curve->GetNaturalInterval().GetLength() * 0.001;
    size_t run = 1;
    for (size_t i = p + 1; i + p < k.size(); ++i) {
        run = k[i] == k[i - 1] ? run + 1 : 1;
        if (run >= p && i + p + 1 < k.size())
            return false;
        if (k[i] != k[i - 1] && k[i] - k[i - 1] < gap)
            return false;
    }
    return true;
}

using CurveList = std::vector<std::unique_ptr<IwBSplineCurve>>;

// Working on copies lets a failed attempt be dropped with the caller's curves intact. A null copy
// stays in the list and is caught by MakeCopiesCompatible.
CurveList CopyCurves(const std::vector<IwBSplineCurve*>& curves) {
    CurveList out;
    for (const IwBSplineCurve* c : curves)
        out.emplace_back(CopyBSplineCurve(c));
    return out;
}

bool MakeCopiesCompatible(CurveList& copies, double tolerance, bool alternative) {
    // These pointers are only borrowed: the list keeps ownership, so the curves have to be edited
    // in place.
    std::vector<IwBSplineCurve*> raw;
    for (const std::unique_ptr<IwBSplineCurve>& c : copies) {
        if (!c)
            return false;
        raw.push_back(c.get());
    }
    return MakeCurvesCompatible(raw, tolerance, alternative);
}

} // namespace

bool MakeSectionCurvesCompatible(std::vector<IwBSplineCurve*>& curves, double tolerance, int mode,
                                 int pointCount) {
    // A lone curve has nothing to match and is left as it is, even in mode 3.
    if (curves.size() < 2)
        return true;
    for (const IwBSplineCurve* c : curves)
        if (!c || c->IsEmpty())
            return false;
    CurveList result;
    bool done = false;
    // Curves that already share degree, knots and form (identical or scaled sections, circles) are used
    // as they are: a refit would only move them off their shapes.
    const IwBSplineCurve* first = curves.front();
    // Mode 3 is kept out because it asks for a rebuild whatever the curves share. The knots are
    // compared exactly, without a tolerance.
    if (mode != 3 && std::all_of(curves.begin(), curves.end(), [&](const IwBSplineCurve* c) {
            return c->GetDegree() == first->GetDegree() && c->IsRational() == first->IsRational() &&
                   c->GetKnots() == first->GetKnots();
        })) {
        result = CopyCurves(curves);
        done = true;
    } else if (mode == 3) {
        const int n = std::max(pointCount, 4);
        for (const IwBSplineCurve* c : curves) {
            IwBSplineCurve* rebuilt = RebuildCurveThroughEqualPoints(c, n, IsCurvePeriodicSmooth(c));
            // Stopping here leaves result shorter than curves, so the size check near the end
            // returns false and the originals stay.
            if (!rebuilt)
                break;
            rebuilt->EditParameterization(IwExtent1d(0, 1));
            result.emplace_back(rebuilt);
        }
        done = true;
    } else if (mode == 2) {
        bool clean = std::all_of(curves.begin(), curves.end(),
                                 [](const IwBSplineCurve* c) { return CurveKnotsAreClean(c, 0); });
        if (clean) {
            result = CopyCurves(curves);
            // The matched curves share one knot vector, so looking at the first is enough. If the
            // richest input has 8 distinct knots, a result with more than 24 knots in total is
            // turned down and the refit below takes over.
            done = MakeCopiesCompatible(result, tolerance, true) &&
                   CurveKnotsAreClean(result.front().get(), 3 * MaxUniqueKnotCount(curves));
        }
    } else if (mode == 0) {
        result = CopyCurves(curves);
        done = MakeCopiesCompatible(result, tolerance, true);
    }
    // Mode 1 comes straight here, as do modes 0 and 2 when their own attempt fails.
    if (!done) {
        // The compatible refit at the wider tolerance; the toolkit's exact
        // compatibility when no fit is close enough.
        std::vector<IwBSplineCurve*> fitted;
        result.clear();
        if (MatchCurveParameterizations(curves, 10 * tolerance, 1, fitted)) {
            for (IwBSplineCurve* c : fitted)
                result.emplace_back(c);
        } else {
            result = CopyCurves(curves);
            if (!MakeCopiesCompatible(result, 10 * tolerance, false))
                return false;
        }
    }
    if (result.size() != curves.size())
        return false;
    // The inputs are deleted only here, where nothing that follows can fail.
    for (size_t i = 0; i < curves.size(); ++i) {
        delete curves[i];
        curves[i] = result[i].release();
    }
    return true;
}

bool CollectRailSegments(const Curve* curve, const CurveOrientationData& record,
                         std::vector<IwBSplineCurve*>& out) {
    if (!curve || curve->GetSegmentCount() == 0)
        return false;
    std::vector<IwBSplineCurve*> collected;
    // The seam is used for closed curves only; an open curve is copied segment by segment from its
    // own start.
    if (curve->IsClosed()) {
        const IwExtent1d d = curve->GetDomain();
        if (!CollectSegmentsFromParameter(curve, d.Evaluate(record.seam), true, collected))
            return false;
    } else {
        for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments())
            collected.push_back(CopyBSplineCurve(segment->GetIwCurve()));
        if (std::find(collected.begin(), collected.end(), nullptr) != collected.end()) {
            DeleteCurveRun(collected);
            return false;
        }
    }
    // The run already begins and ends at the seam, so reversing it whole changes the direction and
    // leaves the start point in place.
    if (record.flipped)
        ReverseCurveRun(collected);
    out.insert(out.end(), collected.begin(), collected.end());
    return true;
}

// The first curve keeps its interval and the others keep their lengths: [0, 2], [5, 6], [0, 3]
// become [0, 2], [2, 3], [3, 6]. No entry may be null.
void MakeIntervalsContiguous(const std::vector<IwBSplineCurve*>& curves) {
    if (curves.size() < 2)
        return;
    double e = curves.front()->GetNaturalInterval().GetMax();
    for (size_t i = 1; i < curves.size(); ++i) {
        const double length = curves[i]->GetNaturalInterval().GetLength();
        curves[i]->EditParameterization(IwExtent1d(e, e + length));
        e += length;
    }
}

// Both reversals are needed: with the order alone turned round, the end of one curve would no
// longer meet the start of the next.
void ReverseCurveRun(std::vector<IwBSplineCurve*>& curves) {
    std::reverse(curves.begin(), curves.end());
    for (IwBSplineCurve* c : curves)
        if (c)
            c->ReverseParameterization();
}

size_t MaxUniqueKnotCount(const std::vector<IwBSplineCurve*>& curves) {
    size_t most = 0;
    for (const IwBSplineCurve* c : curves) {
        // Copied because std::unique rearranges its input. The knots are in ascending order, so
        // equal ones are adjacent: 0, 0, 0, 0, 0.5, 1, 1, 1, 1 counts as 3.
        std::vector<double> k = c->GetKnots();
        most = std::max(most, static_cast<size_t>(std::unique(k.begin(), k.end()) - k.begin()));
    }
    return most;
}

void DeleteCurveRun(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* c : curves)
        delete c;
    curves.clear();
}

// Compares five points per segment and tries each whole-segment shift of B in both directions. The
// outputs are untouched if A has no segments or B has fewer than A.
void MatchClosedCurveSeam(const Curve* a, const CurveOrientationData& aOrientation, size_t aStartSegment,
                          const Curve* b, CurveOrientationData& bOrientation, size_t& bSeamSegment) {
    const size_t n = a ? a->GetSegmentCount() : 0;
    if (n == 0 || !b || b->GetSegmentCount() < n)
        return;
    auto samplesOf = [n](const Curve* curve, size_t first) {
        std::vector<Point3d> out;
        for (size_t k = 0; k < n; ++k) {
            const CurveSegment* segment = curve->GetSegment((first + k) % n);
            const IwExtent1d d = segment->GetDomain();
            // Fraction 1 is left out because it is the start of the next segment and would count
            // twice.
            for (double f : {0.0, 0.2, 0.4, 0.6, 0.8})
                out.push_back(PointOn(segment->GetIwCurve(), d.Evaluate(f)));
        }
        return out;
    };
    std::vector<Point3d> sa = samplesOf(a, aStartSegment % n);
    // Leaving the first sample in place keeps the start point while the rest turn round: 0 1 2 3 4
    // becomes 0 4 3 2 1.
    if (aOrientation.flipped)
        std::reverse(sa.begin() + 1, sa.end());
    const std::vector<Point3d> forwards = samplesOf(b, 0);
    std::vector<Point3d> backwards = forwards;
    std::reverse(backwards.begin() + 1, backwards.end());
    const size_t m = sa.size();
    double best = DBL_MAX;
    bool bestReversed = false;
    size_t bestShift = 0;
    for (bool reversed : {false, true}) {
        const std::vector<Point3d>& sb = reversed ? backwards : forwards;
        for (size_t k = 0; k < n; ++k) {
            double cost = 0;
            for (size_t i = 0; i < m; ++i)
                cost += PointDistance(sa[i], sb[(i + 5 * k) % m]);
            if (cost < best)
                best = cost, bestReversed = reversed, bestShift = k;
        }
    }
    bOrientation.flipped = bestReversed;
    // Turns a shift in the reversed list back into a segment of B. With n = 4 and shift 1,
    // backwards[5] is forwards[15], the start of segment 3 = 4 - 1.
    bSeamSegment = bestReversed && bestShift != 0 ? n - bestShift : bestShift;
    const IwExtent1d domain = b->GetDomain();
    bOrientation.seam =
        domain.GetLength() > 0
            ? (b->GetSegment(bSeamSegment)->GetDomain().GetMin() - domain.GetMin()) / domain.GetLength()
            : 0;
}

// Tries the cheapest way first: start at an existing joint, then turn a full circle, and only then
// cut the segment that holds t.
bool CollectSegmentsFromParameter(const Curve* curve, double t, bool reorder,
                                  std::vector<IwBSplineCurve*>& out) {
    const size_t n = curve ? curve->GetSegmentCount() : 0;
    if (n == 0)
        return false;
    auto copyRunFrom = [&](size_t first, std::vector<IwBSplineCurve*>& run) {
        for (size_t k = 0; k < n; ++k)
            run.push_back(CopyBSplineCurve(curve->GetSegment((first + k) % n)->GetIwCurve()));
    };
    // The common exit for the successful routes. A null anywhere frees the whole run, and this has
    // to come before MakeIntervalsContiguous, which dereferences every curve; out is extended only
    // after that.
    auto finish = [&](std::vector<IwBSplineCurve*>& run) {
        if (run.empty() || std::find(run.begin(), run.end(), nullptr) != run.end()) {
            DeleteCurveRun(run);
            return false;
        }
        MakeIntervalsContiguous(run);
        out.insert(out.end(), run.begin(), run.end());
        return true;
    };
    const Point3d p = curve->EvaluatePoint(t);
    for (size_t i = 0; i < n; ++i) {
        const CurveSegment* segment = curve->GetSegment(i);
        // For segment 0 this is the last segment, so a t at the very end of the domain also starts
        // the run at segment 0.
        const CurveSegment* previous = curve->GetSegment((i + n - 1) % n);
        const double tolerance = 0.2 * std::min(ToleranceForKernelObject(segment->GetIwCurve()),
                                                ToleranceForKernelObject(previous->GetIwCurve()));
        const IwExtent1d d = segment->GetDomain(), pd = previous->GetDomain();
        // The joint is matched by position or by parameter, so that t is not cut a hair away from
        // it, which would leave a sliver.
        if (PointDistance(p, segment->GetStartPoint()) < tolerance ||
            std::abs(t - d.GetMin()) <= 1e-10 * d.GetLength() ||
            std::abs(t - pd.GetMax()) <= 1e-10 * pd.GetLength()) {
            std::vector<IwBSplineCurve*> run;
            copyRunFrom(i, run);
            return finish(run);
        }
    }
    ParamPlane frame;
    double radius = 0;
    if (reorder && n == 1 && curve->IsClosed() && curve->GetArc(frame, radius)) {
        // A full circle started at t: a new circle on a turned copy of its frame (the input is not touched).
        Point3d x = p - frame.origin;
        // A point on the centre gives no direction for the x axis.
        if (IsZeroVector(x))
            return false;
        x.Normalize();
        // Taking z cross x keeps the frame right-handed and the normal unchanged, so the turned
        // circle runs the same way round.
        Point3d y = CrossProduct(frame.zAxis, x);
        y.Normalize();
        frame.Set(frame.origin, x, y, frame.zAxis);
        const IwBSplineCurve* old = curve->GetSegment(0)->GetIwCurve();
        std::vector<IwBSplineCurve*> run{CreateCircleCurve(frame, radius, 3)};
        if (!run[0])
            return false;
        // The interval starts at t with the old length: a length of 1 and t = 0.25 give [0.25,
        // 1.25].
        run[0]->EditParameterization(IwExtent1d(t, t + old->GetNaturalInterval().GetLength()));
        // The circle is newly built rather than copied, so this attribute has to be carried over
        // explicitly.
        CopyFaceuseAttribute(old, run[0]);
        return finish(run);
    }
    const int index = curve->FindSegmentAt(t);
    if (index < 0)
        return false;
    const IwBSplineCurve* holder = curve->GetSegment(static_cast<size_t>(index))->GetIwCurve();
    const IwExtent1d d = holder->GetNaturalInterval();
    holder->SnapToKnots(1e-10 * d.GetLength(), t);
    std::vector<IwBSplineCurve*> run;
    if (n > 1) {
        IwTArray<double> at;
        at.Add(t);
        IwTArray<IwCurve*> pieces;
        // Anything but exactly two pieces is a failure, and whatever was made is freed.
        if (holder->CreateByBreakingCurve(GetKernelContext(), at, pieces) != IW_SUCCESS ||
            pieces.GetSize() != 2) {
            for (size_t k = 0; k < pieces.GetSize(); ++k)
                delete pieces[k];
            return false;
        }
        auto* first = dynamic_cast<IwBSplineCurve*>(pieces[0]);
        auto* second = dynamic_cast<IwBSplineCurve*>(pieces[1]);
        if (!first || !second) {
            delete pieces[0];
            delete pieces[1];
            return false;
        }
        // The part after t opens the run and the part before it closes it, giving n + 1 curves.
        // With n = 3 and index 1 the order is the rest of 1, then 2, 0, and the beginning of 1.
        run.push_back(second);
        for (size_t k = 1; k < n; ++k)
            run.push_back(
                CopyBSplineCurve(curve->GetSegment((static_cast<size_t>(index) + k) % n)->GetIwCurve()));
        run.push_back(first);
        return finish(run);
    }
    // A single closed segment must stay one curve, so its start is moved instead of leaving two
    // pieces.
    if (curve->IsSingleSmoothClosed()) {
        IwBSplineCurve* moved = CopyBSplineCurve(holder);
        if (moved)
            MoveCurveSeam(moved, t);
        run.push_back(moved);
    } else {
        IwBSplineCurve* joined = nullptr;
        // On an error the pointer is cleared, so that finish sees a null and reports failure.
        if (holder->CreateBySplitAndJoinClosed(GetKernelContext(), t, joined) != IW_SUCCESS)
            joined = nullptr;
        run.push_back(joined);
    }
    return finish(run);
}

Curve* CreateCurveWithSeamNear(const Curve* curve, double t, bool reorder) {
    std::vector<IwBSplineCurve*> run;
    if (!CollectSegmentsFromParameter(curve, t, reorder, run) || run.empty())
        return nullptr;
    // The run is not freed here: its curves go to the new object.
    return CreateCurveObjectFromVector(run, const_cast<Curve*>(curve), false, true);
}

// Works in stages: collect oriented copies per section, match them segment by segment when the
// counts agree, join each section into one curve, and otherwise match the joined curves.
bool PrepareSectionCurves(const std::vector<Curve*>& curves, const std::vector<CurveOrientationData>& records,
                          double tolerance, int mode, int pointCount, std::vector<IwBSplineCurve*>& out,
                          std::vector<double>& parameters) {
    std::vector<std::vector<IwBSplineCurve*>> sections;
    std::vector<IwBSplineCurve*> joined;
    // Frees whatever both lists hold at that moment and returns false, so a failing step can
    // simply return its result.
    auto cleanUp = [&] {
        for (auto& section : sections)
            for (IwBSplineCurve* c : section)
                delete c;
        for (IwBSplineCurve* c : joined)
            delete c;
        return false;
    };
    const bool oriented = records.size() == curves.size();
    for (size_t i = 0; i < curves.size(); ++i) {
        sections.emplace_back();
        if (!CollectRailSegments(curves[i], oriented ? records[i] : CurveOrientationData(), sections.back()))
            return cleanUp();
    }
    if (sections.empty())
        return false;
    const size_t segments = sections.front().size();
    const bool segmentCompatible =
        segments > 1 &&
        std::all_of(sections.begin(), sections.end(), [&](const auto& s) { return s.size() == segments; });
    if (segmentCompatible)
        for (size_t k = 0; k < segments; ++k) {
            // The column shares pointers with sections. A successful match deletes the old curves
            // and puts new ones in column, so they are written back at once; otherwise sections
            // would keep dangling pointers for cleanUp.
            std::vector<IwBSplineCurve*> column;
            for (auto& section : sections)
                column.push_back(section[k]);
            MakeSectionCurvesCompatible(column, tolerance, mode, pointCount);
            for (size_t i = 0; i < sections.size(); ++i) {
                sections[i][k] = column[i];
                // Unit intervals put joint k at the same parameter in every section: three
                // segments give joined curves on [0, 3] with joints at 1 and 2.
                column[i]->EditParameterization(IwExtent1d(double(k), double(k + 1)));
            }
        }
    bool anyRational = false;
    for (auto& section : sections) {
        IwTArray<IwCurve*> parts;
        for (IwBSplineCurve* c : section)
            parts.Add(c);
        IwBSplineCurve* whole = nullptr;
        // The joining gap follows the tolerance but does not fall below 1e-6; a tolerance of
        // 0.0001 allows 0.001.
        const double gap = std::max(1e-6, 10 * tolerance);
        if (IwBSplineCurve::CreateByJoining(GetKernelContext(), parts, whole, gap) != IW_SUCCESS || !whole)
            return cleanUp();
        anyRational = anyRational || whole->IsRational();
        joined.push_back(whole);
    }
    // The joined curves stand on their own, so the parts are deleted, and the list is cleared so
    // they cannot be freed twice.
    for (auto& section : sections)
        for (IwBSplineCurve* c : section)
            delete c;
    sections.clear();
    if (segmentCompatible) {
        // Columns are matched separately, so one section may have gained weights from a rational
        // segment while another has none; making all of them rational gives one common form.
        if (anyRational)
            for (IwBSplineCurve* c : joined)
                MakeCurveRational(c);
    } else {
        // With unequal counts there are no shared joints, so the whole curves are matched and
        // parameters gets nothing.
        MakeSectionCurvesCompatible(joined, tolerance, mode, pointCount);
    }
    // The outputs are first touched here, after the last step that can return false.
    out.insert(out.end(), joined.begin(), joined.end());
    if (segmentCompatible)
        for (size_t k = 1; k < segments; ++k)
            parameters.push_back(double(k));
    return true;
}
