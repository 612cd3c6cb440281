// Curves compared by dense sampling: the distance from a point to a curve (nearest of dense samples,
// refined by a ternary search) and the largest distance from one curve's samples to another curve.
#pragma once

#include <algorithm>
#include <cfloat>
#include <vector>

#include "geometry/Curve.h"

inline double DistanceToCurve(const Curve* curve, const Point3d& p) {
    const IwExtent1d domain = curve->GetDomain();
    constexpr int kSamples = 2000;
    auto distanceAt = [&](double s) { return PointDistance(curve->EvaluatePoint(domain.Evaluate(s)), p); };
    std::vector<double> d(kSamples + 1);
    for (int i = 0; i <= kSamples; ++i)
        d[i] = distanceAt(double(i) / kSamples);
    double best = *std::min_element(d.begin(), d.end());
    // Every local minimum is refined: where the curve passes near itself the nearest sample may lie on the
    // other branch.
    for (int i = 0; i <= kSamples; ++i) {
        if ((i > 0 && d[i - 1] < d[i]) || (i < kSamples && d[i + 1] < d[i]))
            continue;
        double lo = std::max(0, i - 1) / double(kSamples), hi = std::min(kSamples, i + 1) / double(kSamples);
        for (int k = 0; k < 60; ++k) {
            const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
            if (distanceAt(a) < distanceAt(b))
                hi = b;
            else
                lo = a;
        }
        best = std::min(best, distanceAt((lo + hi) / 2));
    }
    return best;
}

// Largest distance from samples of a to the curve b.
inline double OneWayDeviation(const Curve* a, const Curve* b, int samples = 300) {
    double worst = 0;
    const IwExtent1d domain = a->GetDomain();
    for (int i = 0; i <= samples; ++i)
        worst = std::max(worst, DistanceToCurve(b, a->EvaluatePoint(domain.Evaluate(double(i) / samples))));
    return worst;
}

inline double TwoWayDeviation(const Curve* a, const Curve* b) {
    return std::max(OneWayDeviation(a, b), OneWayDeviation(b, a));
}
