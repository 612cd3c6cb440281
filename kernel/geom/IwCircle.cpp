/*
 * Builds an arc of a circle or ellipse as equal rational quadratic pieces. The constructor turns
 * unusable input away before it sets anything on the base class, then one loop lays down control
 * points and knots together, neighbouring pieces sharing their end point. SetExpert receives both
 * arrays at the end.
 */
#include "kernel/geom/IwCircle.h"

#include "kernel/geom/IwAxis2Placement.h"

#include <cmath>
#include <vector>

IwCircle::IwCircle(IwContext& context, const IwPoint3d& origin, const IwVector3d& xAxis,
                   const IwVector3d& yAxis, double startDegrees, double endDegrees, double radius1,
                   double radius2, long dim)
    : IwBSplineCurve(context) {
    IwAxis2Placement frame;
    double sweep = endDegrees - startDegrees;
    // The negated comparisons also turn away a NaN radius or angle.
    if (!(radius1 > 1e-12) || !(radius2 > 1e-12) || !(sweep > 0) || sweep > 360 + 1e-9 ||
        !frame.SetCanonical(origin, xAxis, yAxis) || (dim != 2 && dim != 3))
        return;
    const double a0 = startDegrees * M_PI / 180, a1 = endDegrees * M_PI / 180;
    // The 1e-9 keeps rounding from adding a piece: 270 degrees gives 3, while 100 gives 2 of 50
    // each.
    const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / 90.0 - 1e-9)));
    const double step = (a1 - a0) / pieces;
    const double w = std::cos(step / 2);
    auto at = [&](double a, double scale) {
        return frame.GetOrigin() + frame.GetXAxis() * (radius1 * std::cos(a) * scale) +
               frame.GetYAxis() * (radius2 * std::sin(a) * scale);
    };
    // The middle control point of a piece lies where the end tangents meet: at the mid angle,
    // 1 / cos(half step) out (an affine image of the circle's, so exact for ellipses too).
    std::vector<double> points;
    std::vector<double> knots = {a0, a0, a0};
    for (int k = 0; k < pieces; ++k) {
        double s = a0 + k * step;
        IwPoint3d p0 = at(s, 1), pm = at(s + step / 2, 1 / w);
        if (k == 0)
            points.insert(points.end(), {p0.x, p0.y, p0.z, 1.0});
        points.insert(points.end(), {pm.x * w, pm.y * w, pm.z * w, w});
        // The last piece ends on a1 itself, not on a sum of steps, so its knots match the a1 added
        // after the loop.
        IwPoint3d p1 = at(k + 1 == pieces ? a1 : s + step, 1);
        points.insert(points.end(), {p1.x, p1.y, p1.z, 1.0});
        double t = k + 1 == pieces ? a1 : s + step;
        knots.insert(knots.end(), {t, t});
    }
    // The third a1 clamps the end: n pieces have 2n + 1 points and 2n + 4 knots, as degree 2
    // needs.
    knots.push_back(a1);
    if (dim == 2) {
        std::vector<double> packed;
        for (size_t i = 0; i < points.size(); i += 4)
            packed.insert(packed.end(), {points[i], points[i + 1], points[i + 3]});
        SetExpert(2, 2, 5, 0, static_cast<long>(knots.size()), knots.data(), true, 3, packed.data());
    } else {
        SetExpert(3, 2, 5, 0, static_cast<long>(knots.size()), knots.data(), true, 4, points.data());
    }
}
