// The largest distance from one curve to another: how far a fitted curve strays from its source.
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Sample parameters over [a, b]: the ends, the knots inside and evenly spaced points in between.
std::vector<double> SampleParameters(const IwCurve& curve, double a, double b) {
    std::vector<double> breaks{a};
    if (const auto* spline = dynamic_cast<const IwBSplineCurve*>(&curve))
        for (double k : spline->GetKnots())
            if (k > a && k < b && k != breaks.back())
                breaks.push_back(k);
    breaks.push_back(b);
    const std::size_t spans = breaks.size() - 1;
    const int perSpan = std::max(8, static_cast<int>((64 + spans - 1) / spans));
    std::vector<double> out;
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
    if (!(a <= b) || !(otherStart <= otherEnd) || !std::isfinite(a) || !std::isfinite(b))
        return IW_ERR_BAD_ARGUMENT;
    const IwExtent1d otherInterval(otherStart, otherEnd);
    double worst = 0;
    for (double t : SampleParameters(*this, a, b)) {
        IwPoint3d p;
        if (EvaluatePoint(t, p) != IW_SUCCESS || !std::isfinite(p.x) || !std::isfinite(p.y) ||
            !std::isfinite(p.z))
            return IW_ERR_GENERAL;
        // A descent from the matching parameter first; only a far answer is confirmed globally.
        const double seed = b > a ? otherStart + (otherEnd - otherStart) * (t - a) / (b - a) : otherStart;
        IwSolutionArray local;
        if (other.LocalPointSolve(otherInterval, IW_SO_MINIMIZE, p, seed, local) != IW_SUCCESS)
            return IW_ERR_GENERAL;
        double distance = local.GetSize() ? local[0].m_dDistance : HUGE_VAL;
        if (!(distance <= tolerance)) {
            IwSolutionArray global;
            if (other.GlobalPointSolve(otherInterval, IW_SO_MINIMIZE, p, 1e-12, nullptr, nullptr, global) !=
                    IW_SUCCESS ||
                global.GetSize() == 0)
                return IW_ERR_GENERAL;
            distance = std::min(distance, global[0].m_dDistance);
        }
        worst = std::max(worst, distance);
    }
    maxDistance = worst;
    return IW_SUCCESS;
}
