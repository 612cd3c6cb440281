// The curve solves that take a parameter: circles of a radius touching two curves, and the points of a
// curve at a distance from a point.
#include <algorithm>
#include <cmath>

#include "kernel/geom/IwCurve.h"

namespace {

// Seed parameters spread over the interval: its ends and equal steps between.
std::vector<double> Seeds(const IwExtent1d& interval, int count) {
    std::vector<double> out;
    for (int i = 0; i <= count; ++i)
        out.push_back(interval.GetMin() + interval.GetLength() * i / count);
    return out;
}

} // namespace

IwStatus IwCurve::GlobalCurveSolve(const IwExtent1d& interval, const IwCurve& other,
                                   const IwExtent1d& otherInterval, long operation, double tolerance,
                                   const double* parameter, const IwVector3d* direction, long,
                                   IwSolutionArray& solutions) const {
    if (operation != IW_SO_TOUCHING_CIRCLES || !parameter)
        return GlobalCurveSolve(interval, other, otherInterval, operation, tolerance, solutions);
    const double radius = *parameter;
    if (!(radius > 0) || !std::isfinite(radius))
        return IW_ERR_BAD_ARGUMENT;
    // Each seed pair settles on the circle whose sides face each other there, so seeds on every pair of
    // sides of the curves' meeting find every circle.
    const std::vector<double> seedsA = Seeds(interval, 16), seedsB = Seeds(otherInterval, 16);
    const double spanA = std::max(interval.GetLength(), 1e-300),
                 spanB = std::max(otherInterval.GetLength(), 1e-300);
    std::vector<IwSolution> found;
    for (double s : seedsA)
        for (double t : seedsB) {
            IwSolutionArray one;
            if (LocalCurveSolve(interval, other, otherInterval, IW_SO_TANGENT_CIRCLE, tolerance, s, t, 100,
                                radius, direction, one) != IW_SUCCESS ||
                one.IsEmpty())
                continue;
            const IwSolution& c = one[0];
            const bool known = std::any_of(found.begin(), found.end(), [&](const IwSolution& f) {
                return std::fabs(f.m_vEnd[0] - c.m_vEnd[0]) <= 1e-7 * spanA &&
                       std::fabs(f.m_vEnd[1] - c.m_vEnd[1]) <= 1e-7 * spanB;
            });
            if (!known)
                found.push_back(c);
        }
    for (const IwSolution& c : found)
        solutions.Add(c);
    return IW_SUCCESS;
}

IwStatus IwCurve::GlobalPointSolve(const IwExtent1d& interval, long operation, const IwPoint3d& point,
                                   double tolerance, const double* parameter, const IwVector3d* direction,
                                   long, IwSolutionArray& solutions) const {
    if (operation != IW_SO_AT_DISTANCE || !parameter)
        return GlobalPointSolve(interval, operation, point, tolerance, nullptr, direction, solutions);
    const double distance = *parameter;
    if (!(distance >= 0) || !std::isfinite(distance) || !(interval.GetLength() >= 0))
        return IW_ERR_BAD_ARGUMENT;
    const auto gap = [&](double t, double& value) {
        IwPoint3d p;
        if (EvaluatePoint(t, p) != IW_SUCCESS)
            return false;
        value = p.DistanceBetween(point) - distance;
        return std::isfinite(value);
    };
    // Sign changes of the gap between dense samples, each closed in on by bisection. The extrema of the
    // distance join the samples, so a dip below the distance between two samples is not missed.
    std::vector<double> samples = Seeds(interval, 256);
    IwSolutionArray extrema;
    if (GlobalPointSolve(interval, IW_SO_EXTREMA, point, 1e-12, nullptr, nullptr, extrema) == IW_SUCCESS)
        for (const IwSolution& e : extrema)
            if (!e.m_vEnd.empty() && e.m_vEnd[0] > interval.GetMin() && e.m_vEnd[0] < interval.GetMax())
                samples.push_back(e.m_vEnd[0]);
    std::sort(samples.begin(), samples.end());
    const double step = std::max(tolerance, 1e-15) * 1e-3;
    double previousT = samples[0], previous = 0;
    if (!gap(previousT, previous))
        return IW_ERR_OPERATION_FAILED;
    std::vector<double> roots;
    if (std::fabs(previous) <= tolerance)
        roots.push_back(previousT);
    for (size_t i = 1; i < samples.size(); ++i) {
        double value = 0;
        if (!gap(samples[i], value))
            return IW_ERR_OPERATION_FAILED;
        if (std::fabs(value) <= tolerance && std::fabs(value) <= std::fabs(previous)) {
            roots.push_back(samples[i]);
        } else if ((previous < 0) != (value < 0) && std::fabs(previous) > tolerance) {
            double lo = previousT, hi = samples[i], flo = previous;
            for (int k = 0; k < 200 && hi - lo > step * interval.GetLength(); ++k) {
                const double mid = 0.5 * (lo + hi);
                double fm = 0;
                if (!gap(mid, fm))
                    break;
                if ((fm < 0) == (flo < 0))
                    lo = mid, flo = fm;
                else
                    hi = mid;
            }
            roots.push_back(0.5 * (lo + hi));
        }
        previousT = samples[i];
        previous = value;
    }
    // One root per crossing: samples within tolerance on both sides of one root name it once.
    std::sort(roots.begin(), roots.end());
    double last = -HUGE_VAL;
    for (double t : roots) {
        if (t - last <= 1e-9 * std::max(1.0, interval.GetLength()))
            continue;
        last = t;
        IwSolution solution(const_cast<IwCurve*>(this), {t}, 0);
        solutions.Add(solution);
    }
    return IW_SUCCESS;
}
