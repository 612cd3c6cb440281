// The largest distance from one curve to another: how far a fitted curve strays from its source.
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Sample parameters over [a, b]: the ends, the knots inside and evenly spaced points in between.
std::vector<double> SampleParameters(const IwCurve& curve, double a, double b) {
    // The strict comparisons and the check against the last break drop repeated knots, which lie
    // next to each other in a knot vector, so a multiple knot adds no zero-length span.
    std::vector<double> breaks{a};
    if (const auto* spline = dynamic_cast<const IwBSplineCurve*>(&curve))
        for (double k : spline->GetKnots())
            if (k > a && k < b && k != breaks.back())
                breaks.push_back(k);
    breaks.push_back(b);
    const std::size_t spans = breaks.size() - 1;
    // Rounds 128 / spans up, with a floor of 16: 3 spans get 43 samples each, 10 spans get 16
    // rather than 13.
    const int perSpan = std::max(16, static_cast<int>((128 + spans - 1) / spans));
    std::vector<double> out;
    // Each span gives its start but not its end, which the next span supplies; b is added once
    // after the loop.
    for (std::size_t i = 0; i < spans; ++i)
        for (int j = 0; j < perSpan; ++j)
            out.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * j / perSpan);
    out.push_back(b);
    return out;
}

} // namespace

IwStatus IwCurve::CurveMaxDistanceBetween(const IwExtent1d& interval, const IwCurve& other, double otherStart,
                                          double otherEnd, long, double tolerance,
                                          double& maxDistance) const {
    const double a = interval.GetMin(), b = interval.GetMax();
    // The negated comparisons also reject NaN bounds. Equal bounds pass, and the curve is then
    // measured at a single point.
    if (!(a <= b) || !(otherStart <= otherEnd) || !std::isfinite(a) || !std::isfinite(b))
        return IW_ERR_BAD_ARGUMENT;
    const IwExtent1d otherInterval(otherStart, otherEnd);
    // Set by distanceAt, whose returned 0 is then meaningless, so the flag must be checked before
    // a result is used.
    bool failed = false;
    // The distance of this curve's point at t from the other curve: a descent from the matching parameter
    // first; only a far answer is confirmed globally.
    auto distanceAt = [&](double t) {
        IwPoint3d p;
        if (EvaluatePoint(t, p) != IW_SUCCESS || !std::isfinite(p.x) || !std::isfinite(p.y) ||
            !std::isfinite(p.z)) {
            failed = true;
            return 0.0;
        }
        // Maps t linearly onto the other interval: with [0, 2] against [10, 20], t = 0.5 seeds at
        // 12.5. A single-point interval would divide by zero, so it seeds at the start.
        const double seed = b > a ? otherStart + (otherEnd - otherStart) * (t - a) / (b - a) : otherStart;
        IwSolutionArray local;
        if (other.LocalPointSolve(otherInterval, IW_SO_MINIMIZE, p, seed, local) != IW_SUCCESS) {
            failed = true;
            return 0.0;
        }
        // With no local solution the infinite distance forces the global solve.
        double distance = local.GetSize() ? local[0].m_dDistance : HUGE_VAL;
        // A descent can settle in a local minimum and overstate the distance, which matters only
        // when the result exceeds half the tolerance.
        if (!(distance <= 0.5 * tolerance)) {
            IwSolutionArray global;
            if (other.GlobalPointSolve(otherInterval, IW_SO_MINIMIZE, p, 1e-12, nullptr, nullptr, global) !=
                    IW_SUCCESS ||
                global.GetSize() == 0) {
                failed = true;
                return 0.0;
            }
            distance = std::min(distance, global[0].m_dDistance);
        }
        return distance;
    };
    const std::vector<double> t = SampleParameters(*this, a, b);
    std::vector<double> d;
    for (double s : t) {
        d.push_back(distanceAt(s));
        if (failed)
            return IW_ERR_GENERAL;
    }
    double worst = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        worst = std::max(worst, d[i]);
        // A local peak among the samples is climbed between its neighbours (golden section).
        const bool peak = (i == 0 || d[i] >= d[i - 1]) && (i + 1 == t.size() || d[i] >= d[i + 1]);
        if (!peak || !(d[i] > 0.25 * tolerance))
            continue;
        // At the first or last sample the bracket covers only the one neighbouring gap.
        double lo = t[i == 0 ? 0 : i - 1], hi = t[i + 1 == t.size() ? i : i + 1];
        constexpr double kGolden = 0.6180339887498949;
        double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
        double f1 = distanceAt(x1), f2 = distanceAt(x2);
        // Each step keeps 0.618 of the bracket and reuses one of the two values, so 30 steps
        // narrow it to about 5e-7 of its width for one new evaluation each.
        for (int step = 0; step < 30 && !failed; ++step) {
            if (f1 > f2) {
                hi = x2, x2 = x1, f2 = f1, x1 = hi - kGolden * (hi - lo), f1 = distanceAt(x1);
            } else {
                lo = x1, x1 = x2, f1 = f2, x2 = lo + kGolden * (hi - lo), f2 = distanceAt(x2);
            }
        }
        if (failed)
            return IW_ERR_GENERAL;
        worst = std::max({worst, f1, f2});
    }
    maxDistance = worst;
    return IW_SUCCESS;
}
