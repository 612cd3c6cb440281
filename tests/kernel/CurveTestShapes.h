// Kernel curves for the geometry tests: clamped B-splines from control points, and points on curves.
#pragma once

#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace test_curves {

using CurvePtr = std::unique_ptr<IwBSplineCurve>;

// A clamped curve through the control points (x, y, z) on uniform knots over [t0, t1]; weights when given.
inline CurvePtr MakeCurve(const std::vector<IwPoint3d>& points, long degree, double t0 = 0, double t1 = 1,
                          const std::vector<double>& weights = {}) {
    const long n = static_cast<long>(points.size());
    std::vector<double> knots;
    for (long i = 0; i <= degree; ++i)
        knots.push_back(t0);
    for (long i = 1; i < n - degree; ++i)
        knots.push_back(t0 + (t1 - t0) * i / (n - degree));
    for (long i = 0; i <= degree; ++i)
        knots.push_back(t1);
    const bool rational = !weights.empty();
    std::vector<double> values;
    for (long i = 0; i < n; ++i) {
        const double w = rational ? weights[i] : 1;
        values.insert(values.end(), {points[i].x * w, points[i].y * w, points[i].z * w});
        if (rational)
            values.push_back(w);
    }
    auto curve = std::make_unique<IwBSplineCurve>(GetKernelContext());
    EXPECT_EQ(curve->SetExpert(3, degree, 5, 0, static_cast<long>(knots.size()), knots.data(), rational,
                               rational ? 4 : 3, values.data()),
              IW_SUCCESS);
    return curve;
}

inline IwPoint3d At(const IwCurve& curve, double t) {
    IwPoint3d p;
    EXPECT_EQ(curve.EvaluatePoint(t, p), IW_SUCCESS);
    return p;
}

} // namespace test_curves
