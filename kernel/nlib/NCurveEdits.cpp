/*
 * Edits curve and surface records by copying them into working data, changing that and writing the
 * result back. Unclamping and point shaping keep the array sizes and write in place, while
 * clamping to a domain can change the sizes and goes through the record conversion with the
 * bracket. Surfaces reuse the curve edits: each line of one direction is edited as a curve and the
 * lines are reassembled. The working data holds homogeneous points, so moves in space are
 * multiplied by the weight. Translation and scaling skip the copy and change the record's points
 * directly.
 */
#include "kernel/nlib/NCurveEdits.h"

#include <cmath>
#include <vector>

namespace {

// Clamped here means that the first degree + 1 knots are exactly equal; there is no tolerance.
bool ClampedStart(const NCurveData& c) {
    for (int i = 1; i <= c.degree; ++i)
        if (c.knots[i] != c.knots[0])
            return false;
    return true;
}

bool ClampedEnd(const NCurveData& c) {
    const size_t last = c.knots.size() - 1;
    for (int i = 1; i <= c.degree; ++i)
        if (c.knots[last - i] != c.knots[last])
            return false;
    return true;
}

// The NURBS Book, algorithm A12.1, on homogeneous points; n is the last control point index.
void Unclamp(NCurveData& c) {
    const int p = c.degree;
    const int n = c.Count() - 1;
    std::vector<double>& U = c.knots;
    auto& P = c.points;
    if (p < 2 || n < p)
        return;
    // Both ends are tested before the first knot is rewritten. The left pass then changes only
    // knots below U[p] and the right pass only knots above U[n + 1], so the domain itself stays
    // fixed.
    const bool left = ClampedStart(c), right = ClampedEnd(c);
    auto blend = [](std::array<double, 4>& a, const std::array<double, 4>& b, double wa, double wb) {
        for (int k = 0; k < 4; ++k)
            a[k] = wa * a[k] + wb * b[k];
    };
    if (left) {
        for (int i = 0; i <= p - 2; ++i) {
            // The knot spacing is copied from the far end, and knots written in earlier steps are
            // read again when there are few spans. Cubic knots 0, 0, 0, 0, 1, 1, 1, 1 become -3,
            // -2, -1, 0 on the left and then 1, 2, 3, 4 on the right.
            U[p - i - 1] = U[p - i] - (U[n - i + 1] - U[n - i]);
            int k = p - 1;
            // j must run downwards, because P[j] is blended with the P[j + 1] already updated in
            // this pass. In the cubic example the first step has alpha = 0.5 and sets P[0] to 2
            // P[0] - P[1].
            for (int j = i; j >= 0; --j) {
                double alpha = (U[p] - U[k]) / (U[p + j + 1] - U[k]);
                blend(P[j], P[j + 1], 1.0 / (1.0 - alpha), -alpha / (1.0 - alpha));
                --k;
            }
        }
        // The outermost knot has no influence on the curve over its domain, so it needs no change
        // of control points.
        U[0] = U[1] - (U[n - p + 2] - U[n - p + 1]);
    }
    if (right) {
        for (int i = 0; i <= p - 2; ++i) {
            U[n + i + 2] = U[n + i + 1] + (U[p + i + 1] - U[p + i]);
            for (int j = i; j >= 0; --j) {
                double alpha = (U[n + 1] - U[n - j]) / (U[n - j + i + 2] - U[n - j]);
                // Mirror image of the left side: each point is extrapolated from its inner
                // neighbour, so alpha multiplies the old end point in the relation being inverted.
                blend(P[n - j], P[n - j - 1], 1.0 / alpha, -(1.0 - alpha) / alpha);
            }
        }
        U[n + p + 1] = U[n + p] + (U[2 * p] - U[2 * p - 1]);
    }
}

// One line of a surface as a curve: along u (column index varies) at row j, or along v at column i.
NCurveData SurfaceLine(const NSurfaceData& s, bool alongU, int index) {
    NCurveData c;
    c.degree = alongU ? s.udegree : s.vdegree;
    c.rational = s.rational;
    c.knots = alongU ? s.uknots : s.vknots;
    const int n = alongU ? s.nu : s.nv;
    c.points.resize(n);
    for (int k = 0; k < n; ++k)
        c.points[k] = alongU ? s.At(k, index) : s.At(index, k);
    return c;
}

// Applies a curve edit that depends only on the knots to every line of one direction.
template <class Edit> bool EditLines(NSurfaceData& s, bool alongU, Edit edit) {
    const int lines = alongU ? s.nv : s.nu;
    std::vector<NCurveData> out(lines);
    for (int l = 0; l < lines; ++l) {
        out[l] = SurfaceLine(s, alongU, l);
        if (!edit(out[l]))
            return false;
    }
    const int n = out[0].Count();
    NSurfaceData r = s;
    if (alongU) {
        r.nu = n;
        r.uknots = out[0].knots;
    } else {
        r.nv = n;
        r.vknots = out[0].knots;
    }
    r.points.assign(static_cast<size_t>(r.nu) * r.nv, {});
    for (int l = 0; l < lines; ++l)
        for (int k = 0; k < n; ++k)
            (alongU ? r.At(k, l) : r.At(l, k)) = out[l].points[k];
    s = std::move(r);
    return true;
}

} // namespace

int16_t N_curunc(gw_curve& curve) {
    if (!gw_IsValidCurve(curve))
        return GW_FAILURE;
    NCurveData c = NCurveFromRecord(curve);
    Unclamp(c);
    for (int i = 0; i < c.Count(); ++i) {
        // Same sizes: write in place.
        double* p = curve.cpts.Point(i);
        p[0] = c.points[i][0];
        p[1] = c.points[i][1];
        // Planar records leave slot 2 alone, while the weight of a rational record stays in slot
        // 3.
        if (curve.dim != 2)
            p[2] = c.points[i][2];
        if (curve.rational)
            p[3] = c.points[i][3];
    }
    std::copy(c.knots.begin(), c.knots.end(), curve.knots.values);
    return GW_SUCCESS;
}

int16_t N_surunc(gw_surface& surface, int16_t code) {
    if (code < 1 || code > 3 || !gw_IsValidSurface(surface))
        return GW_FAILURE;
    NSurfaceData s = NSurfaceFromRecord(surface);
    auto edit = [](NCurveData& c) {
        Unclamp(c);
        return true;
    };
    // code is used as two bits. With 3, the v pass works on the points already changed by the u
    // pass. The edit cannot report failure, so the results need no test.
    if (code & 1)
        EditLines(s, true, edit);
    if (code & 2)
        EditLines(s, false, edit);
    for (int i = 0; i < s.nu; ++i)
        for (int j = 0; j < s.nv; ++j) {
            double* p = surface.Point(i, j);
            for (int k = 0; k < 3; ++k)
                p[k] = s.At(i, j)[k];
            if (surface.rational)
                p[3] = s.At(i, j)[3];
        }
    std::copy(s.uknots.begin(), s.uknots.end(), surface.uknots.values);
    std::copy(s.vknots.begin(), s.vknots.end(), surface.vknots.values);
    return GW_SUCCESS;
}

int16_t N_igsccp(gw_curve& curve, const double domain[2], gw_Bracket& bracket) {
    if (!domain || !gw_IsValidCurve(curve))
        return GW_FAILURE;
    NCurveData c = NCurveFromRecord(curve);
    if (!NClampToDomain(c, domain[0], domain[1]))
        return GW_FAILURE;
    // Knots of full multiplicity at the ends no longer have periodic spacing, so the flag is
    // dropped.
    curve.periodic = 0;
    return NCurveToRecord(c, curve, bracket) ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_igsscp(gw_surface& surface, const double uDomain[2], const double vDomain[2], gw_Bracket& bracket) {
    if (!uDomain || !vDomain || !gw_IsValidSurface(surface))
        return GW_FAILURE;
    NSurfaceData s = NSurfaceFromRecord(surface);
    // The v lines are taken from the surface already clamped in u, whose number of columns may
    // have changed. The record is still untouched if either direction fails.
    if (!EditLines(s, true, [&](NCurveData& c) { return NClampToDomain(c, uDomain[0], uDomain[1]); }) ||
        !EditLines(s, false, [&](NCurveData& c) { return NClampToDomain(c, vDomain[0], vDomain[1]); }))
        return GW_FAILURE;
    surface.uperiodic = surface.vperiodic = 0;
    return NSurfaceToRecord(s, surface, bracket) ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_shacca(gw_curve& curve, const double* t, int16_t order, const int16_t* flags,
                 const gw_point* displacement, double* residual, double* spare, int16_t count,
                 double* /*scratch*/, gw_Bracket& /*bracket*/) {
    if (!t || !displacement || order != 0 || count != 1 || !gw_IsValidCurve(curve))
        return GW_FAILURE;
    NCurveData c = NCurveFromRecord(curve);
    if (*t < c.DomainMin() || *t > c.DomainMax())
        return GW_FAILURE;
    std::vector<std::vector<double>> basis;
    int first = NEvalBasis(c.knots, c.degree, c.Count(), *t, 0, basis);
    // Rational basis R_i = N_i w_i / sum N_k w_k; the point moves by sum R_i d_i for Cartesian moves d_i.
    double denom = 0;
    // Fixed control points count in the denominator too, because their weights still shape the
    // rational basis.
    for (int j = 0; j <= c.degree; ++j)
        denom += basis[0][j] * c.points[first + j][3];
    if (!(denom > 0))
        return GW_FAILURE;
    std::vector<double> r(c.degree + 1, 0.0);
    double sum = 0;
    for (int j = 0; j <= c.degree; ++j) {
        // flags is indexed by control point number over the whole curve, not by position within
        // the span.
        if (flags && !flags[first + j])
            continue;
        r[j] = basis[0][j] * c.points[first + j][3] / denom;
        sum += r[j] * r[j];
    }
    if (!(sum > 1e-20))
        return GW_FAILURE;
    const gw_point before = NEvalPoint(c, *t);
    for (int j = 0; j <= c.degree; ++j) {
        if (r[j] == 0)
            continue;
        // Moves proportional to r[j] are the smallest that reach the target, since the sum of r[j]
        // * f is 1. Influences 0.25, 0.5, 0.25 give sum = 0.375 and factors 0.667, 1.333, 0.667.
        double f = r[j] / sum;
        auto& h = c.points[first + j];
        h[0] += f * displacement->x * h[3];
        h[1] += f * displacement->y * h[3];
        h[2] += f * displacement->z * h[3];
    }
    const gw_point after = NEvalPoint(c, *t);
    if (residual) {
        // The target is measured from the point evaluated before the move; z is left out for
        // planar curves.
        double dx = before.x + displacement->x - after.x, dy = before.y + displacement->y - after.y,
               dz = c.dim == 2 ? 0.0 : before.z + displacement->z - after.z;
        *residual = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    if (spare)
        *spare = 0;
    // Weights were not changed, so slot 3 is not written back.
    for (int i = 0; i < c.Count(); ++i) {
        double* p = curve.cpts.Point(i);
        p[0] = c.points[i][0];
        p[1] = c.points[i][1];
        if (curve.dim != 2)
            p[2] = c.points[i][2];
    }
    return GW_SUCCESS;
}

int16_t N_curtrn(gw_curve& curve, const gw_point& v) {
    for (int i = 0; i < curve.cpts.Count(); ++i) {
        double* p = curve.cpts.Point(i);
        // Stored coordinates are multiplied by the weight, so the shift must be too: x = 3 with
        // weight 2 is stored as 6, and a shift of 1 makes it 8, which is 4 after division.
        double w = curve.rational ? p[3] : 1.0;
        p[0] += v.x * w;
        p[1] += v.y * w;
        if (curve.dim != 2)
            p[2] += v.z * w;
    }
    return GW_SUCCESS;
}

int16_t N_cursca(gw_curve& curve, const gw_point& centre, double factor) {
    if (!std::isfinite(factor))
        return GW_FAILURE;
    for (int i = 0; i < curve.cpts.Count(); ++i) {
        double* p = curve.cpts.Point(i);
        double w = curve.rational ? p[3] : 1.0;
        // Divides the weight out, scales about the centre and multiplies it back in, so the weight
        // must not be zero. Stored 6 with weight 2, centre 1 and factor 2 becomes 10, which is x =
        // 5. A factor of 0 collapses the points onto the centre and a negative one mirrors them.
        p[0] = (centre.x + (p[0] / w - centre.x) * factor) * w;
        p[1] = (centre.y + (p[1] / w - centre.y) * factor) * w;
        if (curve.dim != 2)
            p[2] = (centre.z + (p[2] / w - centre.z) * factor) * w;
    }
    return GW_SUCCESS;
}
