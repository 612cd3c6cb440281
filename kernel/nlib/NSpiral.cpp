/*
 * Evaluates a spiral about the z axis in closed form and fits a cubic B-spline to it. SpiralAt
 * gives point and tangent at an angle; N_spiralPoint turns a fraction into that angle and keeps
 * the point. N_appcSpiral samples points and tangents at evenly spaced angles, interpolates them,
 * measures the deviation between the samples and doubles the spans until the fit is close enough.
 */
#include "kernel/nlib/NSpiral.h"

#include "kernel/nlib/NFitting.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Point and derivative with respect to the angle theta in [0, 2π · turns].
void SpiralAt(const double values[4], int direction, double theta, gw_point& p, gw_point& d) {
    const double total = kTwoPi * values[3];
    const double s = theta / total;
    const double r = values[1] + (values[2] - values[1]) * s;
    const double dr = (values[2] - values[1]) / total, dz = values[0] / total;
    const double c = std::cos(theta), sn = direction * std::sin(theta);
    p = {r * c, r * sn, values[0] * s};
    // sn already carries direction, so the x term takes the plain sine, while the y term
    // multiplies the cosine by direction again.
    d = {dr * c - r * std::sin(theta), dr * sn + r * direction * c, dz};
}

} // namespace

gw_point N_spiralPoint(const double values[4], int16_t direction, double s) {
    gw_point p, d;
    SpiralAt(values, direction, s * kTwoPi * values[3], p, d);
    return p;
}

int16_t N_appcSpiral(const double values[4], int16_t direction, const int32_t* flags, double* tolerance,
                     gw_curve*& curve, gw_Bracket& bracket) {
    curve = nullptr;
    if (!values || !tolerance || (flags && *flags != 0) || (direction != 1 && direction != -1))
        return GW_FAILURE;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(values[i]))
            return GW_FAILURE;
    if (!(values[3] > 0) || values[1] < 0 || values[2] < 0 ||
        (values[1] == 0 && values[2] == 0 && values[0] == 0))
        return GW_FAILURE;
    const double tol = *tolerance > 0 ? *tolerance : 1e-6;
    const double total = kTwoPi * values[3];
    // Starts with eight spans per turn, 45 degrees each, and at least two: 1.5 turns give 12, 0.1
    // turns give 2.
    int spans = std::max(2, static_cast<int>(std::ceil(values[3] * 8)));
    for (int attempt = 0; attempt < 12; ++attempt, spans *= 2) {
        gw_Bracket local;
        const int n = spans + 1;
        std::vector<gw_point> pts(n), ders(n);
        std::vector<double> params(n);
        for (int i = 0; i < n; ++i) {
            params[i] = total * i / spans;
            SpiralAt(values, direction, params[i], pts[i], ders[i]);
        }
        params[n - 1] = total;
        // n points and n tangents are 2n conditions and so 2n control points; a cubic adds 4
        // knots. With 9 samples that is 18 points and 22 knots.
        gw_knots* knots = S_getknt(2 * n + 4, local);
        gw_curve* fit = nullptr;
        if (!knots || N_fitkdh(params.data(), n - 1, *knots) == GW_FAILURE ||
            N_fitcfu(pts.data(), ders.data(), n - 1, 1, params.data(), *knots, 3, fit, local) == GW_FAILURE)
            return GW_FAILURE;
        const NCurveData data = NCurveFromRecord(*fit);
        double worst = 0;
        for (int i = 0; i < spans; ++i)
            for (double f : {0.25, 0.5, 0.75}) {
                // Both curves are compared at the same angle, so a drift along the spiral counts
                // as deviation too.
                const double t = params[i] + f * (params[i + 1] - params[i]);
                gw_point p, d;
                SpiralAt(values, direction, t, p, d);
                const gw_point q = NEvalPoint(data, t);
                worst = std::max(worst, std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) +
                                                  (p.z - q.z) * (p.z - q.z)));
            }
        if (worst <= tol || attempt == 11) {
            if (worst > tol)
                return GW_FAILURE;
            // The result goes into the caller's bracket because local frees its blocks when the
            // attempt ends.
            curve = NNewCurveRecord(data, bracket);
            *tolerance = worst;
            return curve ? GW_SUCCESS : GW_FAILURE;
        }
    }
    return GW_FAILURE;
}
