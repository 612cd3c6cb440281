/*
 * Converts between conic arcs and rational quadratic pieces of three weighted control points,
 * using a small 3D vector type. Going forward, a point on the arc yields the middle weight, and
 * the arc record is built from it with end weights 1. Going back, a piece is classified by its
 * normalised middle weight, and an elliptic one is then resolved into centre, axes and radii.
 * Collinearity tolerances scale with the edge lengths. Comparisons written as a negated
 * greater-than also turn NaN into a failure.
 */
#include "kernel/nlib/NConics.h"

#include <cmath>

namespace {

struct V {
    double x, y, z;
};
V operator-(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V operator+(V a, V b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V operator*(double s, V a) {
    return {s * a.x, s * a.y, s * a.z};
}
double Dot(V a, V b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V Cross(V a, V b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Len(V a) {
    return std::sqrt(Dot(a, a));
}
V FromPoint(const gw_point& p) {
    return {p.x, p.y, p.z};
}
gw_point ToPoint(V v) {
    return {v.x, v.y, v.z};
}

// The three control points and weights of a quadratic piece; false for other records.
bool ReadPiece(const gw_curve& piece, V p[3], double w[3]) {
    if (piece.degree != 2 || piece.cpts.Count() != 3 || !gw_IsValidCurve(piece))
        return false;
    for (int i = 0; i < 3; ++i) {
        double xyz[3];
        piece.GetPoint(i, xyz, &w[i]);
        p[i] = {xyz[0], xyz[1], xyz[2]};
    }
    // Positive end weights keep the square root of w[0] * w[2] real and non-zero for the callers.
    return w[0] > 0 && w[2] > 0;
}

} // namespace

int16_t B_makcon(const gw_point& p0g, const gw_point& t0g, const gw_point& p2g, const gw_point& /*t2*/,
                 const gw_point& pointg, gw_Bracket& /*bracket*/, double* weight) {
    if (!weight)
        return GW_FAILURE;
    // The apex comes from p0 + t0 alone, so t0 must carry the full length to the apex and not just
    // a direction.
    const V p0 = FromPoint(p0g), p2 = FromPoint(p2g), apex = p0 + FromPoint(t0g), q = FromPoint(pointg);
    // Barycentric coordinates of q in the triangle (p0, apex, p2).
    const V e1 = apex - p0, e2 = p2 - p0, d = q - p0;
    const V n = Cross(e1, e2);
    const double area2 = Dot(n, n);
    const double scale = std::max(Dot(e1, e1), Dot(e2, e2));
    // area2 is a length to the fourth power, hence the squared scale.
    if (!(area2 > 1e-24 * scale * scale))
        return GW_FAILURE;
    if (std::abs(Dot(d, n)) / std::sqrt(area2) > 1e-9 * std::sqrt(scale))
        return GW_FAILURE;
    const double b1 = Dot(Cross(d, e2), n) / area2; // weight of the apex
    const double b2 = Dot(Cross(e1, d), n) / area2; // weight of p2
    const double b0 = 1.0 - b1 - b2;
    // A point on the conic satisfies b1 * b1 = 4 w * w * b0 * b2, so b0 and b2 need the same sign.
    // For the quarter circle from (1, 0) to (0, 1) with apex (1, 1) and its middle point, b0 = b2
    // = 0.293 and b1 = 0.414, which gives w = 0.707. When both are negative the result is negated.
    if (!(b0 * b2 > 0))
        return GW_FAILURE;
    *weight = b1 / (2.0 * std::sqrt(b0 * b2)) * (b0 < 0 ? -1.0 : 1.0);
    return std::isfinite(*weight) ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_conarc(const gw_point& p0, const gw_point& t0, const gw_point& p2, const gw_point& t2,
                 const gw_point& point, gw_curve*& curve, gw_Bracket& bracket) {
    curve = nullptr;
    double w = 0;
    if (B_makcon(p0, t0, p2, t2, point, bracket, &w) == GW_FAILURE || !(w > 0))
        return GW_FAILURE;
    NCurveData c;
    c.degree = 2;
    c.rational = true;
    c.knots = {0, 0, 0, 1, 1, 1};
    const V apex = FromPoint(p0) + FromPoint(t0);
    // Points are stored homogeneous, so the apex is multiplied by its weight; the ends have weight
    // 1 and stay as they are.
    c.points = {{p0.x, p0.y, p0.z, 1.0}, {apex.x * w, apex.y * w, apex.z * w, w}, {p2.x, p2.y, p2.z, 1.0}};
    curve = NNewCurveRecord(c, bracket);
    return curve ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_contyp(const gw_curve& piece, int16_t* type) {
    V p[3];
    double w[3];
    if (!type || !ReadPiece(piece, p, w))
        return GW_FAILURE;
    const V n = Cross(p[1] - p[0], p[2] - p[0]);
    const double scale = std::max(Dot(p[1] - p[0], p[1] - p[0]), Dot(p[2] - p[0], p[2] - p[0]));
    // Collinear points count as an answer with a success status, so callers have to look at the
    // type as well.
    if (!(Dot(n, n) > 1e-24 * scale * scale)) {
        *type = NCONIC_DEGENERATE;
        return GW_SUCCESS;
    }
    // The quotient removes a common factor in the weights: 2, 2, 2 gives k = 1, a parabola.
    const double k = w[1] / std::sqrt(w[0] * w[2]); // the normalised middle weight
    if (std::abs(k - 1.0) <= 1e-12)
        *type = NCONIC_PARABOLA;
    else
        *type = k < 1.0 ? NCONIC_ELLIPSE : NCONIC_HYPERBOLA;
    return GW_SUCCESS;
}

int16_t N_congeo(const gw_curve& piece, gw_point* centre, gw_point* axis1, gw_point* axis2, double* radius1,
                 double* radius2) {
    V p[3];
    double w[3];
    int16_t type = 0;
    if (!centre || !axis1 || !axis2 || !radius1 || !radius2 || N_contyp(piece, &type) == GW_FAILURE ||
        type != NCONIC_ELLIPSE || !ReadPiece(piece, p, w))
        return GW_FAILURE;
    // Normal form: end weights 1, middle weight k.
    const double k = w[1] / std::sqrt(w[0] * w[2]);
    const V m = 0.5 * (p[0] + p[2]);
    // For the quarter circle above, m is (0.5, 0.5) and k * k is 0.5, so c = 2 * ((0.5, 0.5) - 0.5
    // * (1, 1)) = (0, 0).
    const V c = (1.0 / (1.0 - k * k)) * (m - (k * k) * p[1]);
    // Conjugate semi-diameters: U = p0 - c, V along the start tangent, scaled through the shoulder point.
    const V u = p[0] - c;
    const V dir = (1.0 / Len(p[1] - p[0])) * (p[1] - p[0]);
    const V shoulder = (1.0 / (1.0 + k)) * (m + k * p[1]);
    const V s = shoulder - c;
    // s = alpha u + beta dir.
    const double uu = Dot(u, u), ud = Dot(u, dir), dd = 1.0;
    const double det = uu * dd - ud * ud;
    if (!(det > 1e-300))
        return GW_FAILURE;
    const double su = Dot(s, u), sd = Dot(s, dir);
    // Cramer's rule on the dot products of u and dir. alpha is the cosine of the shoulder's angle,
    // so dividing beta by the sine gives the length of v; the quarter circle has 0.707 for both
    // and length 1.
    const double alpha = (su * dd - sd * ud) / det, beta = (uu * sd - ud * su) / det;
    if (!(std::abs(alpha) < 1.0))
        return GW_FAILURE;
    const V v = (std::abs(beta) / std::sqrt(1.0 - alpha * alpha)) * dir;
    // Principal axes of x(t) = u cos t + v sin t.
    const double g11 = Dot(u, u), g12 = Dot(u, v), g22 = Dot(v, v);
    // The squared distance from the centre varies with 2t, and atan2 selects its maximum, so a1 is
    // the longer axis. With g11 = 1, g22 = 4, g12 = 0, t0 is pi / 2 and a1 = v.
    const double t0 = 0.5 * std::atan2(2.0 * g12, g11 - g22);
    const V a1 = std::cos(t0) * u + std::sin(t0) * v;
    const V a2 = -std::sin(t0) * u + std::cos(t0) * v;
    const double r1 = Len(a1), r2 = Len(a2);
    if (!(r1 > 0) || !(r2 > 0))
        return GW_FAILURE;
    *centre = ToPoint(c);
    *axis1 = ToPoint((1.0 / r1) * a1);
    *axis2 = ToPoint((1.0 / r2) * a2);
    *radius1 = r1;
    *radius2 = r2;
    return GW_SUCCESS;
}
