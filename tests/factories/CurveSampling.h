// Curves compared by dense sampling: the distance from a point to a curve (nearest of dense samples,
// refined by a ternary search) and the largest distance from one curve's samples to another curve.
#pragma once

#include <algorithm>
#include <cfloat>

#include "geometry/Curve.h"

inline double DistanceToCurve(const Curve* curve, const Point3d& p) {
    const IwExtent1d domain = curve->GetDomain();
    constexpr int kSamples = 2000;
    auto distanceAt = [&](double s) { return PointDistance(curve->EvaluatePoint(domain.Evaluate(s)), p); };
    int best = 0;
    double bestDistance = distanceAt(0);
    for (int i = 1; i <= kSamples; ++i)
        if (const double d = distanceAt(double(i) / kSamples); d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    double lo = std::max(0, best - 1) / double(kSamples),
           hi = std::min(kSamples, best + 1) / double(kSamples);
    for (int k = 0; k < 80; ++k) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (distanceAt(a) < distanceAt(b))
            hi = b;
        else
            lo = a;
    }
    return std::min(bestDistance, distanceAt((lo + hi) / 2));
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
