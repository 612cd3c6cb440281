/*
 * Brings curves or surfaces to a common degree and knot vector and builds surfaces by
 * interpolating across matching control points. N_tooacc and N_tooatc rewrite a set of curves in
 * place; N_fitspr can then give the section parameters, and N_ascgsu (open) or N_ascgpu (closed)
 * solves for the surface. Both of these refuse curves that fail U_arecco, so differing curves must
 * be made compatible first. N_toosco does the same matching for surfaces, and N_gordon relies on
 * it to add and subtract control points directly.
 */
#include "kernel/nlib/NSkinning.h"

#include "kernel/nlib/NCurveEdits.h"
#include "kernel/nlib/NFitting.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Rescales the knots linearly so that the domain, from knots[degree] to knots[count], becomes [a,
// b]. For degree 1 and count 3, {0, 0, 1, 2, 2} mapped to [0, 1] gives {0, 0, 0.5, 1, 1}. The old
// domain must not be empty, as its length is the divisor.
void MapKnots(std::vector<double>& knots, int degree, int count, double a, double b) {
    const double a0 = knots[degree], b0 = knots[count];
    if (a0 == a && b0 == b)
        return;
    const double s = (b - a) / (b0 - a0);
    for (double& k : knots)
        k = a + (k - a0) * s;
    // Rounding in the scaling can miss b slightly, and SnapKnots uses these two entries as its
    // limits, so they are set exactly.
    knots[degree] = a;
    knots[count] = b;
}

// Distinct interior knot values with the highest multiplicity each has in one of the vectors; values
// within eps are the same (the first met wins).
struct KnotUnion {
    // Kept in the order met, not sorted; mults runs parallel to it.
    std::vector<double> values;
    std::vector<int> mults;

    double Snap(double k, double eps) const {
        for (double v : values)
            if (std::abs(v - k) <= eps)
                return v;
        return k;
    }
    // Counts runs of equal knots first and merges them afterwards, so the vector must be sorted. A
    // value that is double in one vector and single in another ends with multiplicity 2, not 3.
    void Add(const std::vector<double>& knots, double a, double b, double eps) {
        std::vector<double> vals;
        std::vector<int> ms;
        for (double k : knots) {
            // End knots stay out of the union; the callers see to it that the ends already agree.
            if (k <= a + eps || k >= b - eps)
                continue;
            double s = Snap(k, eps);
            if (!vals.empty() && vals.back() == s)
                ++ms.back();
            else {
                vals.push_back(s);
                ms.push_back(1);
            }
        }
        for (size_t i = 0; i < vals.size(); ++i) {
            // Exact comparison is enough here, because Snap returned the stored value itself if
            // one was near.
            auto it = std::find(values.begin(), values.end(), vals[i]);
            if (it == values.end()) {
                values.push_back(vals[i]);
                mults.push_back(ms[i]);
            } else {
                int& m = mults[it - values.begin()];
                m = std::max(m, ms[i]);
            }
        }
    }
};

// Snaps the interior knots of a vector onto the union's values (within eps), keeping the order.
void SnapKnots(std::vector<double>& knots, int degree, int count, const KnotUnion& u, double eps) {
    // Only knots strictly between the end groups of a clamped vector are touched, and the clamp
    // keeps a snapped value from leaving the domain.
    for (int i = degree + 1; i < count; ++i)
        knots[i] = std::clamp(u.Snap(knots[i], eps), knots[degree], knots[count]);
    std::sort(knots.begin() + degree + 1, knots.begin() + count);
}

// The order of steps matters. Degrees are raised first because elevation also raises knot
// multiplicities, then the domains are matched and clamped, and only then can the knots be
// compared. The union must be complete before the first insertion, otherwise early curves would
// lack knots found in later ones.
bool CompatibleCurves(std::vector<NCurveData>& curves) {
    int degree = 0;
    for (const NCurveData& c : curves)
        degree = std::max(degree, c.degree);
    for (NCurveData& c : curves)
        if (!NElevateDegree(c, degree))
            return false;
    // The first curve sets the domain for all, so its own parameters do not change while the
    // others are rescaled.
    const double a = curves[0].DomainMin(), b = curves[0].DomainMax();
    const double eps = (b - a) * 1e-10;
    for (NCurveData& c : curves) {
        MapKnots(c.knots, c.degree, c.Count(), a, b);
        // Unclamped curves are clamped to their domain first, so that end knots agree.
        if (NKnotMultiplicity(c.knots, a) < degree + 1 || NKnotMultiplicity(c.knots, b) < degree + 1)
            if (!NClampToDomain(c, a, b))
                return false;
    }
    KnotUnion u;
    for (const NCurveData& c : curves)
        u.Add(c.knots, a, b, eps);
    for (NCurveData& c : curves) {
        SnapKnots(c.knots, c.degree, c.Count(), u, eps);
        // The multiplicity is capped at the degree, where a curve is already only continuous.
        for (size_t i = 0; i < u.values.size(); ++i)
            if (!NInsertKnot(c, u.values[i], std::min(u.mults[i], degree)))
                return false;
        // A single 3D curve makes the whole set 3D.
        for (const NCurveData& other : curves)
            if (other.dim == 3)
                c.dim = 3;
    }
    return true;
}

// Takes out interior knots that the shape does not need within tolerance. The result of each
// RemoveKnot call is ignored on purpose of the loop: a knot that cannot go simply stays.
bool RemoveKnots(NCurveData& c, double tolerance) {
    Handle(Geom_BSplineCurve) geom = NCurveToGeom(c);
    if (geom.IsNull())
        return false;
    try {
        // Runs from the last interior knot down to index 2, so a removal shifts only knots already
        // visited; indices 1 and NbKnots are the ends.
        for (int i = geom->NbKnots() - 1; i >= 2; --i)
            if (i < geom->NbKnots())
                geom->RemoveKnot(i, 0, tolerance);
    } catch (const Standard_Failure&) {
        return false;
    }
    return NCurveFromGeom(geom, c.dim, c);
}

// Works on copies and writes to the caller's records only after the whole set has become
// compatible, so an invalid curve or a failed insertion leaves the input as it was.
int16_t MakeCompatible(gw_curve** curves, int32_t last, double tolerance, bool removeFirst,
                       gw_Bracket& bracket) {
    if (!curves || last < 0)
        return GW_FAILURE;
    std::vector<NCurveData> data;
    for (int i = 0; i <= last; ++i) {
        if (!curves[i] || !gw_IsValidCurve(*curves[i]))
            return GW_FAILURE;
        data.push_back(NCurveFromRecord(*curves[i]));
        // A tolerance of zero or less skips the removal even when it is asked for.
        if (removeFirst && tolerance > 0 && !RemoveKnots(data.back(), tolerance))
            return GW_FAILURE;
    }
    if (!CompatibleCurves(data))
        return GW_FAILURE;
    for (int i = 0; i <= last; ++i)
        if (!NCurveToRecord(data[i], *curves[i], bracket))
            return GW_FAILURE;
    return GW_SUCCESS;
}

bool ElevateSurface(NSurfaceData& s, int ud, int vd) {
    if (ud == s.udegree && vd == s.vdegree)
        return true;
    Handle(Geom_BSplineSurface) g = NSurfaceToGeom(s);
    if (g.IsNull())
        return false;
    try {
        // IncreaseDegree can only raise a degree, hence the maximum with the present one. A
        // direction to be left alone is passed with its own degree.
        g->IncreaseDegree(std::max(ud, s.udegree), std::max(vd, s.vdegree));
    } catch (const Standard_Failure&) {
        return false;
    }
    return NSurfaceFromGeom(g, s);
}

// Inserts knots of one direction into a surface line by line.
bool InsertSurfaceKnots(NSurfaceData& s, bool alongU, const KnotUnion& u) {
    // Each line of control points across the other direction is treated as a curve of its own:
    // with alongU there are nv lines of nu points.
    const int lines = alongU ? s.nv : s.nu;
    std::vector<NCurveData> out(lines);
    for (int l = 0; l < lines; ++l) {
        NCurveData& c = out[l];
        c.degree = alongU ? s.udegree : s.vdegree;
        c.rational = s.rational;
        c.knots = alongU ? s.uknots : s.vknots;
        const int n = alongU ? s.nu : s.nv;
        for (int k = 0; k < n; ++k)
            c.points.push_back(alongU ? s.At(k, l) : s.At(l, k));
        for (size_t i = 0; i < u.values.size(); ++i)
            if (!NInsertKnot(c, u.values[i], std::min(u.mults[i], c.degree)))
                return false;
    }
    // The lines start from the same knots and receive the same insertions, so the count and knots
    // of the first hold for the rest. Two knots added along u turn a 4 by 3 grid into 6 by 3.
    const int n = out[0].Count();
    NSurfaceData r = s;
    (alongU ? r.nu : r.nv) = n;
    (alongU ? r.uknots : r.vknots) = out[0].knots;
    // The counts are updated first, because the new grid size is taken from them.
    r.points.assign(static_cast<size_t>(r.nu) * r.nv, {});
    for (int l = 0; l < lines; ++l)
        for (int k = 0; k < n; ++k)
            (alongU ? r.At(k, l) : r.At(l, k)) = out[l].points[k];
    s = std::move(r);
    return true;
}

// Tests for degree + 1 equal knots at both ends. The comparison is exact, so ends that differ by
// rounding count as unclamped.
bool IsClamped(const std::vector<double>& knots, int degree) {
    const size_t last = knots.size() - 1;
    for (int i = 1; i <= degree; ++i)
        if (knots[i] != knots[0] || knots[last - i] != knots[last])
            return false;
    return true;
}

} // namespace

// True when the curves have the same degree and knots, and with them the same number of control
// points. Rational flags and dimensions are not compared. The knot tolerance is 1e-12 for domains
// up to length 1 and grows with longer ones, to 1e-9 for a length of 1000.
bool U_arecco(gw_curve* const* curves, int32_t last) {
    if (!curves || last < 0 || !curves[0])
        return false;
    const gw_curve& a = *curves[0];
    const double span = a.knots.values[a.cpts.Count()] - a.knots.values[a.degree];
    for (int i = 1; i <= last; ++i) {
        const gw_curve* b = curves[i];
        if (!b || b->degree != a.degree || b->knots.Count() != a.knots.Count())
            return false;
        for (int k = 0; k < a.knots.Count(); ++k)
            if (std::abs(a.knots.values[k] - b->knots.values[k]) > 1e-12 * std::max(1.0, span))
                return false;
    }
    return true;
}

int16_t N_tooacc(gw_curve** curves, int32_t last, double tolerance, gw_Bracket& bracket) {
    return MakeCompatible(curves, last, tolerance, false, bracket);
}

// Removes spare knots from each curve before matching, which keeps the common knot vector short;
// each curve may move within the tolerance.
int16_t N_tooatc(gw_curve** curves, int32_t last, double tolerance, int16_t, int16_t, int16_t,
                 gw_Bracket& bracket) {
    return MakeCompatible(curves, last, tolerance, true, bracket);
}

// code is a bit mask: 1 matches the u direction, 2 the v direction and 3 both. The surfaces are
// rewritten in place, but only after each of them has been processed without failure.
int16_t N_toosco(gw_surface** surfaces, int32_t last, int16_t code, gw_Bracket& bracket) {
    if (!surfaces || last < 0 || code < 1 || code > 3)
        return GW_FAILURE;
    std::vector<NSurfaceData> data;
    int ud = 0, vd = 0;
    for (int i = 0; i <= last; ++i) {
        if (!surfaces[i] || !gw_IsValidSurface(*surfaces[i]))
            return GW_FAILURE;
        data.push_back(NSurfaceFromRecord(*surfaces[i]));
        ud = std::max(ud, data.back().udegree);
        vd = std::max(vd, data.back().vdegree);
        // Unlike the curve version, nothing here clamps the ends, so unclamped input has to be
        // refused.
        if (!IsClamped(data.back().uknots, data.back().udegree) ||
            !IsClamped(data.back().vknots, data.back().vdegree))
            return GW_FAILURE;
    }
    for (NSurfaceData& s : data)
        if (!ElevateSurface(s, (code & 1) ? ud : s.udegree, (code & 2) ? vd : s.vdegree))
            return GW_FAILURE;
    for (int dir = 0; dir < 2; ++dir) {
        if (!(code & (dir + 1)))
            continue;
        const bool alongU = dir == 0;
        auto knotsOf = [&](NSurfaceData& s) -> std::vector<double>& { return alongU ? s.uknots : s.vknots; };
        auto degreeOf = [&](const NSurfaceData& s) { return alongU ? s.udegree : s.vdegree; };
        auto countOf = [&](const NSurfaceData& s) { return alongU ? s.nu : s.nv; };
        // Read as plain values before any mapping; the first surface's domain is the one the
        // others are scaled to.
        const double a = knotsOf(data[0])[degreeOf(data[0])], b = knotsOf(data[0])[countOf(data[0])];
        const double eps = (b - a) * 1e-10;
        KnotUnion u;
        for (NSurfaceData& s : data) {
            MapKnots(knotsOf(s), degreeOf(s), countOf(s), a, b);
            u.Add(knotsOf(s), a, b, eps);
        }
        // A second pass, because the union is complete only when each surface has added its knots.
        for (NSurfaceData& s : data) {
            SnapKnots(knotsOf(s), degreeOf(s), countOf(s), u, eps);
            if (!InsertSurfaceKnots(s, alongU, u))
                return GW_FAILURE;
        }
    }
    for (int i = 0; i <= last; ++i)
        if (!NSurfaceToRecord(data[i], *surfaces[i], bracket))
            return GW_FAILURE;
    return GW_SUCCESS;
}

// Gives one parameter per section, from 0 to 1. Each column of matching points is measured across
// the sections, scaled to length 1, and the columns are averaged. With three sections, one column
// with steps 1 and 3 gives 0.25 for the middle and another with steps 1 and 1 gives 0.5, so the
// result is 0.375. points holds the sections one after another.
int16_t N_fitspr(const gw_point* points, int32_t lastSection, int32_t lastPoint, int16_t /*dimFlag*/,
                 int16_t kind, int16_t /*flag*/, double* params) {
    if (!points || !params || lastSection < 1 || lastPoint < 0 || kind < 1 || kind > 3)
        return GW_FAILURE;
    const int ns = lastSection + 1, np = lastPoint + 1;
    std::vector<double> sum(ns, 0.0), one(ns);
    int used = 0;
    for (int k = 0; k < np; ++k) {
        double total = 0;
        one[0] = 0;
        for (int s = 1; s < ns; ++s) {
            double step = 1.0;
            if (kind != 1) {
                const gw_point& a = points[static_cast<size_t>(s - 1) * np + k];
                const gw_point& b = points[static_cast<size_t>(s) * np + k];
                step = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                 (a.z - b.z) * (a.z - b.z));
                if (kind == 3)
                    step = std::sqrt(step);
            }
            total += step;
            one[s] = total;
        }
        // A column whose points all coincide, as at a pole, has no length to divide by and takes
        // no part in the average.
        if (!(total > 0))
            continue;
        for (int s = 0; s < ns; ++s)
            sum[s] += one[s] / total;
        ++used;
    }
    if (used == 0)
        return GW_FAILURE;
    for (int s = 0; s < ns; ++s) {
        params[s] = sum[s] / used;
        // Coinciding neighbour sections would give equal parameters and a singular fit later, so
        // they fail here.
        if (s > 0 && !(params[s] > params[s - 1]))
            return GW_FAILURE;
    }
    return GW_SUCCESS;
}

// Interpolates the sections with one linear system: the control points of the surface are chosen
// so that at params[s] it reproduces section s. Direction 1 runs the sections along u, direction 2
// along v.
int16_t N_ascgsu(gw_curve* const* curves, int32_t last, int16_t, int16_t, int16_t degree, int16_t direction,
                 const double* params, const gw_knots& knots, gw_surface*& surface, gw_Bracket& bracket) {
    surface = nullptr;
    const int ns = last + 1;
    if (!curves || !params || last < 1 || degree < 1 || degree > last || (direction != 1 && direction != 2) ||
        knots.Count() != ns + degree + 1 || !U_arecco(curves, last))
        return GW_FAILURE;
    for (int s = 0; s < ns; ++s)
        if (!gw_IsValidCurve(*curves[s]) || (s > 0 && !(params[s] > params[s - 1])))
            return GW_FAILURE;
    std::vector<NCurveData> sections;
    bool rational = false;
    for (int s = 0; s < ns; ++s) {
        sections.push_back(NCurveFromRecord(*curves[s]));
        rational = rational || sections.back().rational;
    }
    const int np = sections[0].Count();
    std::vector<double> k(knots.values, knots.values + knots.Count());
    std::vector<double> matrix(static_cast<size_t>(ns) * ns, 0.0);
    std::vector<std::vector<double>> basis;
    // Row r holds the basis functions at params[r]. Only degree + 1 of them can be nonzero,
    // starting at column first, and the others keep their zero.
    for (int r = 0; r < ns; ++r) {
        int first = NEvalBasis(k, degree, ns, params[r], 0, basis);
        for (int j = 0; j <= degree; ++j)
            matrix[static_cast<size_t>(r) * ns + first + j] = basis[0][j];
    }
    // One row per section with 4 np columns, so a single solve handles each component of each
    // control point. The solution replaces the right-hand side.
    std::vector<double> rhs(static_cast<size_t>(ns) * np * 4);
    for (int s = 0; s < ns; ++s)
        for (int p = 0; p < np; ++p)
            for (int c = 0; c < 4; ++c)
                rhs[(static_cast<size_t>(s) * np + p) * 4 + c] = sections[s].points[p][c];
    if (!NSolveDense(matrix, ns, rhs, 4 * np))
        return GW_FAILURE;
    NSurfaceData data;
    data.rational = rational;
    const bool skinU = direction == 1;
    data.udegree = skinU ? degree : sections[0].degree;
    data.vdegree = skinU ? sections[0].degree : degree;
    data.uknots = skinU ? k : sections[0].knots;
    data.vknots = skinU ? sections[0].knots : k;
    data.nu = skinU ? ns : np;
    data.nv = skinU ? np : ns;
    data.points.resize(static_cast<size_t>(ns) * np);
    for (int s = 0; s < ns; ++s)
        for (int p = 0; p < np; ++p) {
            const double* h = &rhs[(static_cast<size_t>(s) * np + p) * 4];
            // Interpolation can overshoot, so positive section weights may still produce a control
            // weight of zero or less, which is rejected.
            if (rational && !(h[3] > 0))
                return GW_FAILURE;
            (skinU ? data.At(s, p) : data.At(p, s)) = {h[0], h[1], h[2], rational ? h[3] : 1.0};
        }
    surface = NNewSurfaceRecord(data, bracket);
    return surface ? GW_SUCCESS : GW_FAILURE;
}

// Weighted sum of two points by component. out may be the same array as a or b, since each
// component is read before it is written.
void A_circpt(const double* a, double wa, const double* b, double wb, double* out) {
    for (int c = 0; c < 3; ++c)
        out[c] = a[c] * wa + b[c] * wb;
}

// Forms s1 + s2 - s3 on the control points. This equals the sum of the surfaces only because
// N_toosco first gives them the same degrees and knots, and it rewrites the three inputs
// themselves in doing so. Heights 5, 4 and 3 at one control point give 6.
int16_t N_gordon(gw_surface* s1, gw_surface* s2, gw_surface* s3, gw_surface*& result, gw_Bracket& bracket) {
    result = nullptr;
    if (!s1 || !s2 || !s3 || s1->rational || s2->rational || s3->rational)
        return GW_FAILURE;
    gw_surface* all[3] = {s1, s2, s3};
    if (N_toosco(all, 2, 3, bracket) == GW_FAILURE)
        return GW_FAILURE;
    if (s2->nu != s1->nu || s3->nu != s1->nu || s2->nv != s1->nv || s3->nv != s1->nv)
        return GW_FAILURE;
    // The copy supplies the common degrees and knots; its control points are then overwritten.
    result = bracket.CopySurface(s1);
    if (!result)
        return GW_FAILURE;
    for (int i = 0; i < s1->nu; ++i)
        for (int j = 0; j < s1->nv; ++j) {
            double sum[3];
            A_circpt(s1->Point(i, j), 1.0, s2->Point(i, j), 1.0, sum);
            A_circpt(sum, 1.0, s3->Point(i, j), -1.0, result->Point(i, j));
        }
    return GW_SUCCESS;
}

// The closed counterpart of N_ascgsu. The last section stands for the first one again, which
// leaves last distinct sections, and the degree must be below that number.
int16_t N_ascgpu(gw_curve* const* curves, int32_t last, int16_t degree, int16_t direction,
                 const double* params, gw_surface*& surface, gw_Bracket& bracket) {
    surface = nullptr;
    if (!curves || !params || last < 2 || degree < 1 || degree >= last ||
        (direction != 1 && direction != 2) || !U_arecco(curves, last))
        return GW_FAILURE;
    std::vector<NCurveData> sections;
    bool rational = false;
    for (int s = 0; s <= last; ++s) {
        if (!gw_IsValidCurve(*curves[s]))
            return GW_FAILURE;
        sections.push_back(NCurveFromRecord(*curves[s]));
        rational = rational || sections.back().rational;
    }
    const int np = sections[0].Count();
    std::vector<double> values;
    for (int s = 0; s <= last; ++s)
        for (int p = 0; p < np; ++p)
            values.insert(values.end(), sections[s].points[p].begin(), sections[s].points[p].end());
    std::vector<double> knots, rows;
    if (!NFitDirection(params, last + 1, degree, true, values, 4 * np, knots, rows))
        return GW_FAILURE;
    // The periodic solution repeats rows to cover the domain, so the number of control rows comes
    // from the result and not from the number of sections.
    const int nsk = static_cast<int>(rows.size() / (4 * static_cast<size_t>(np)));
    const bool skinU = direction == 1;
    NSurfaceData data;
    data.rational = rational;
    data.udegree = skinU ? degree : sections[0].degree;
    data.vdegree = skinU ? sections[0].degree : degree;
    data.uknots = skinU ? knots : sections[0].knots;
    data.vknots = skinU ? sections[0].knots : knots;
    data.nu = skinU ? nsk : np;
    data.nv = skinU ? np : nsk;
    data.points.resize(static_cast<size_t>(nsk) * np);
    for (int s = 0; s < nsk; ++s)
        for (int p = 0; p < np; ++p) {
            const double* h = &rows[(static_cast<size_t>(s) * np + p) * 4];
            if (rational && !(h[3] > 0))
                return GW_FAILURE;
            (skinU ? data.At(s, p) : data.At(p, s)) = {h[0], h[1], h[2], rational ? h[3] : 1.0};
        }
    gw_surface* record = NNewSurfaceRecord(data, bracket);
    if (!record)
        return GW_FAILURE;
    // The ranges are the parameter span of the sections and the domain of the section curves,
    // passed in u, v order, so they swap with the direction.
    const double skin[2] = {params[0], params[last]};
    const double along[2] = {sections[0].DomainMin(), sections[0].DomainMax()};
    if (N_igsscp(*record, skinU ? skin : along, skinU ? along : skin, bracket) == GW_FAILURE)
        return GW_FAILURE;
    // Assigned only after the last step has succeeded, so a failure leaves the caller with null.
    surface = record;
    return GW_SUCCESS;
}
