/*
 * Turns a polynomial profile curve about an axis into a polynomial B-spline surface. N_APPREV2
 * drops each control point onto the axis with G_prjpab, has N_appcu2 fit one arc of the unit
 * circle, and then scales and turns that arc's control points onto the circle of each profile
 * point. The surface therefore takes its u knots from the profile and its v knots from the arc.
 * Results are allocated in the caller's bracket.
 */
#include "kernel/nlib/NRevolution.h"

#include "kernel/nlib/NErrors.h"
#include "kernel/nlib/NFitting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
// An absolute distance: a control point this close to the axis is replaced by its foot, since its
// radial direction would be mostly rounding noise.
constexpr double kOnAxis = 1e-7;

struct V {
    double x = 0, y = 0, z = 0;
};
V Sub(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V Add(V a, V b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V Mul(double s, V a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V Cross(V a, V b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V P(const gw_point& p) {
    return {p.x, p.y, p.z};
}
gw_point G(V v) {
    return {v.x, v.y, v.z};
}

// Records the error and returns the failure status in one step for N_APPREV2; the two helpers
// below return a bare status.
int16_t Fail() {
    E_seterr(14, "N_APPREV2");
    return GW_FAILURE;
}

} // namespace

int16_t G_prjpab(const gw_point& point, const gw_point& a, const gw_point& b, gw_point* foot) {
    const V d = Sub(P(b), P(a));
    const double dd = Dot(d, d);
    if (!foot || !(dd > 0))
        return GW_FAILURE;
    // The position along the line, 0 at a and 1 at b, is not clamped. For a = (0,0,0), b = (2,0,0)
    // and point (3,1,0), t = 6/4 = 1.5 and the foot is (3,0,0), beyond b.
    const double t = Dot(Sub(P(point), P(a)), d) / dd;
    *foot = G(Add(P(a), Mul(t, d)));
    return GW_SUCCESS;
}

int16_t N_appcu2(const gw_point& centre, const gw_point& x, const gw_point& y, double r, double startAngle,
                 double endAngle, const gw_point& start, const gw_point& end, int16_t degree,
                 int32_t lastSpan, gw_curve*& arc, gw_Bracket& bracket) {
    arc = nullptr;
    if ((degree != 2 && degree != 3) || lastSpan < 0 || !(endAngle > startAngle) || !(r > 0))
        return GW_FAILURE;
    // A span holds at most a quarter turn: the tangent length of a cubic span, 4/3 tan(span / 4), grows
    // without bound towards a full turn, and longer quadratic spans stray as far.
    const int32_t quarters = static_cast<int32_t>(std::ceil((endAngle - startAngle) / (0.5 * kPi) - 1e-9));
    // A full turn has 4 quarters, so lastSpan becomes at least 3 and n at least 5. The 1e-9 keeps
    // an exact quarter turn from rounding up to two spans.
    lastSpan = std::max(lastSpan, quarters - 1);
    const int n = lastSpan + 2;
    std::vector<gw_point> pts(n), ders(n);
    std::vector<double> params(n);
    const V c = P(centre), xa = P(x), ya = P(y);
    // Hermite spans take the tangent length of the best cubic arc (4/3 tan(span / 4) per unit radius)
    // rather than the angle's own derivative: the deviation falls from order span^4 to span^6.
    const double step = (endAngle - startAngle) / (n - 1);
    // For a quarter turn this is 4 tan(pi/8) / (pi/2), about 1.0548, so cubic derivatives are some
    // 5 percent longer than the true ones.
    const double scale = degree == 3 ? 4.0 * std::tan(step / 4.0) / step : 1.0;
    for (int i = 0; i < n; ++i) {
        const double t = startAngle + (endAngle - startAngle) * i / (n - 1);
        params[i] = t;
        pts[i] = G(Add(c, Add(Mul(r * std::cos(t), xa), Mul(r * std::sin(t), ya))));
        ders[i] = G(Add(Mul(-r * scale * std::sin(t), xa), Mul(r * scale * std::cos(t), ya)));
    }
    // Set directly because the interpolated value can miss endAngle by rounding. The caller's end
    // points likewise replace the computed ones, which lets a full circle close exactly.
    params[n - 1] = endAngle;
    pts[0] = start;
    pts[n - 1] = end;
    // Cubic arcs join as Hermite pieces: each span then carries the accuracy of its own end data.
    gw_knots* knots = S_getknt(2 * n + degree + 1, bracket);
    // The knot count allows for 2 n control points, one for each point and one for each
    // derivative.
    if (!knots || (degree == 3 ? N_fitkdh(params.data(), n - 1, *knots)
                               : N_fitkad(params.data(), n - 1, degree, *knots)) == GW_FAILURE)
        return GW_FAILURE;
    return N_fitcfu(pts.data(), ders.data(), n - 1, 1, params.data(), *knots, degree, arc, bracket);
}

int16_t N_APPREV2(const gw_curve& profile, const gw_point& axisPoint, const gw_point& axisDirection,
                  double angleDegrees, int32_t spans, gw_surface*& surface, gw_Bracket& bracket) {
    surface = nullptr;
    if (profile.rational || !gw_IsValidCurve(profile) || !(angleDegrees > 0) || angleDegrees > 360 ||
        spans < 1)
        return Fail();
    NCurveData prof = NCurveFromRecord(profile); // a 2D profile reads with z = 0
    prof.dim = 3;
    const V a = P(axisPoint);
    V dir = P(axisDirection);
    const double len = std::sqrt(Dot(dir, dir));
    if (!(len > 0))
        return Fail();
    // Unit length matters below: th is a cross product with dir, and any other length would turn
    // the circles into ellipses.
    dir = Mul(1.0 / len, dir);
    const int np = prof.Count();
    std::vector<V> feet(np), radial(np);
    std::vector<double> radius(np);
    int ref = -1;
    for (int i = 0; i < np; ++i) {
        const V p{prof.points[i][0], prof.points[i][1], prof.points[i][2]};
        gw_point foot;
        if (G_prjpab(G(p), axisPoint, G(Add(a, dir)), &foot) == GW_FAILURE)
            return Fail();
        feet[i] = P(foot);
        radial[i] = Sub(p, feet[i]);
        radius[i] = std::sqrt(Dot(radial[i], radial[i]));
        if (radius[i] > kOnAxis && (ref < 0 || radius[i] > radius[ref]))
            ref = i;
    }
    // ref is still -1 when no control point lies off the axis, so there is nothing to revolve.
    if (ref < 0)
        return Fail();
    const bool full = angleDegrees == 360;
    const double theta = angleDegrees * kPi / 180.0;
    // The unit circle arc of the reference point in its own frame (centre 0, x = (1, 0, 0), y = (0, 1, 0)).
    const gw_point origin{0, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0};
    const gw_point cs{1, 0, 0}, ce = full ? cs : gw_point{std::cos(theta), std::sin(theta), 0};
    gw_curve* unitArc = nullptr;
    // The helper takes the index of the last span and may use more spans than asked, so the size
    // of the v direction is read from the arc it returns.
    if (N_appcu2(origin, ex, ey, 1.0, 0.0, theta, cs, ce, 3, spans - 1, unitArc, bracket) == GW_FAILURE)
        return Fail();
    const NCurveData arcData = NCurveFromRecord(*unitArc);
    const int na = arcData.Count();
    NSurfaceData s;
    s.udegree = prof.degree;
    s.vdegree = arcData.degree;
    s.nu = np;
    s.nv = na;
    s.uknots = prof.knots;
    s.vknots = arcData.knots;
    s.points.resize(static_cast<size_t>(np) * na);
    for (int i = 0; i < np; ++i) {
        if (radius[i] <= kOnAxis) {
            for (int j = 0; j < na; ++j)
                s.At(i, j) = {feet[i].x, feet[i].y, feet[i].z, 1.0};
            continue;
        }
        // Each point turns on its own circle: its radial and tangential directions.
        const V rh = Mul(1.0 / radius[i], radial[i]);
        // With dir along z and rh along x this gives y, so the turn follows the right-hand rule
        // about dir.
        const V th = Cross(dir, rh);
        for (int j = 0; j < na; ++j) {
            const auto& q = arcData.points[j];
            const V p = Add(feet[i], Add(Mul(radius[i] * q[0], rh), Mul(radius[i] * q[1], th)));
            s.At(i, j) = {p.x, p.y, p.z, 1.0};
        }
        // The first column copies the profile point instead of the computed one, so that edge
        // carries no rounding. For a full turn the last column copies it again and the seam closes
        // exactly.
        s.At(i, 0) = prof.points[i];
        s.At(i, 0)[3] = 1.0;
        if (full)
            s.At(i, na - 1) = s.At(i, 0);
    }
    surface = NNewSurfaceRecord(s, bracket);
    return surface ? GW_SUCCESS : Fail();
}
