/*
 * Joins two points with one Bezier span stored as a B-spline on [0, 1]. Each end fixes half of the
 * control points: the position, the tangent direction and, when derivatives are supplied, second
 * and third derivatives too. The points are solved outward-in from the two ends, then handed to a
 * new curve through SetExpert.
 */
#include "kernel/geom/IwBSplineCurve.h"

#include <cmath>

IwStatus IwBSplineCurve::CreateFairBlendCurve(IwContext& context, double bulge, const IwPoint3d& p0,
                                              const IwVector3d& t0, const IwPoint3d& p1, const IwVector3d& t1,
                                              const IwTArray<IwVector3d>* derivatives,
                                              IwBSplineCurve*& curve) {
    curve = nullptr;
    const size_t extra = derivatives ? derivatives->GetSize() : 0;
    // The negated test also turns away a NaN bulge. Derivatives must come in start/end pairs,
    // hence 0, 2 or 4 vectors.
    if (!(bulge > 0) || (extra != 0 && extra != 2 && extra != 4))
        return IW_ERR_BAD_ARGUMENT;
    const double d = p0.DistanceBetween(p1);
    if (!(d > 0) || t0.LengthSquared() == 0 || t1.LengthSquared() == 0)
        return IW_ERR_BAD_ARGUMENT;
    // Four extra vectors give c = 3 and n = 7: eight control points, four set by each end, so none
    // is left free or set twice.
    const int c = 1 + static_cast<int>(extra / 2); // derivatives matched at each end
    const int n = 2 * c + 1;                       // degree
    // The end speed grows with the gap, so the shape scales with the distance. With bulge 1, d = 6
    // and degree 3, each inner handle is 6 / 3 = 2 long.
    const double lambda = bulge * d;
    const IwVector3d u0 = t0.Unit(), u1 = t1.Unit();
    const IwVector3d zero(0, 0, 0);
    // The array order is second derivative at start, at end, then third derivative at start, at
    // end.
    const IwVector3d k0 = c > 1 ? (*derivatives)[0] : zero, k1 = c > 1 ? (*derivatives)[1] : zero;
    const IwVector3d j0 = c > 2 ? (*derivatives)[2] : zero, j1 = c > 2 ? (*derivatives)[3] : zero;
    // Bezier end derivatives: C' = n ΔB, C'' = n(n−1) Δ²B, C''' = n(n−1)(n−2) Δ³B, with the blend's
    // derivatives λ T, λ² K and λ³ J at each end.
    std::vector<IwPoint3d> b(static_cast<size_t>(n + 1));
    const double f1 = n, f2 = n * (n - 1.0), f3 = n * (n - 1.0) * (n - 2.0);
    b[0] = p0;
    b[1] = b[0] + u0 * (lambda / f1);
    b[static_cast<size_t>(n)] = p1;
    b[static_cast<size_t>(n - 1)] = p1 - u1 * (lambda / f1);
    // Solves the second difference for its one unknown point, so the first-derivative points must
    // already be in place; the third-derivative step below needs these in turn.
    if (c > 1) {
        b[2] = k0 * (lambda * lambda / f2) + b[1] * 2 - b[0];
        b[static_cast<size_t>(n - 2)] = k1 * (lambda * lambda / f2) + b[static_cast<size_t>(n - 1)] * 2 - p1;
    }
    if (c > 2) {
        b[3] = j0 * (lambda * lambda * lambda / f3) + b[2] * 3 - b[1] * 3 + b[0];
        // Backwards from the end: Δ³ at 1 is Bn − 3Bn−1 + 3Bn−2 − Bn−3.
        b[static_cast<size_t>(n - 3)] = p1 - b[static_cast<size_t>(n - 1)] * 3 +
                                        b[static_cast<size_t>(n - 2)] * 3 -
                                        j1 * (lambda * lambda * lambda / f3);
    }
    std::vector<double> knots(static_cast<size_t>(2 * (n + 1)));
    for (size_t i = 0; i < knots.size(); ++i)
        knots[i] = i < static_cast<size_t>(n + 1) ? 0.0 : 1.0;
    std::vector<double> points;
    for (const IwPoint3d& q : b)
        points.insert(points.end(), {q.x, q.y, q.z});
    // The new curve belongs to this function until SetExpert succeeds, after which the caller gets
    // it through curve.
    auto* result = new IwBSplineCurve(context);
    if (result->SetExpert(3, n, 0, 0, static_cast<long>(knots.size()), knots.data(), false, 3,
                          points.data()) != IW_SUCCESS) {
        delete result;
        return IW_ERR_OPERATION_FAILED;
    }
    curve = result;
    return IW_SUCCESS;
}
