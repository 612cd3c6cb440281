/*
 * Converts curves and surfaces between bracket records, vector-based working data and OpenCASCADE
 * B-splines, and computes on the working data. Control points stay multiplied by their weight
 * throughout, so sums and blends treat all four coordinates alike; the division by w comes at the
 * end of point evaluation and on the way into OpenCASCADE. Evaluation finds a knot span, fills the
 * basis table for it and blends the degree + 1 points it reaches. Clamping relies on knot
 * insertion, and degree elevation goes through OpenCASCADE and back. The routines share no state.
 * Most failures come back as false or null, with OpenCASCADE exceptions caught here.
 */
#include "kernel/nlib/NBasis.h"

#include <BSplCLib.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <math_Gauss.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>

#include <algorithm>
#include <cmath>

namespace {

// The coordinates are taken as stored, with no multiplication by the weight, so a rational record
// must already hold x·w, y·w, z·w. Slots 2 and 3 are read only for 3D and rational points;
// otherwise z becomes 0 and w becomes 1, which lets later code blend four coordinates without
// asking for the kind.
std::array<double, 4> ReadPoint(const double* p, bool rational, bool is2d) {
    std::array<double, 4> h{p[0], p[1], is2d ? 0.0 : p[2], rational ? p[3] : 1.0};
    return h;
}

// All four slots are written whatever the kind of point. Absent coordinates get the marker
// constants rather than the working values 0 and 1, so ReadPoint must be given the same flags to
// ignore them.
void WritePoint(const std::array<double, 4>& h, double* p, bool rational, bool is2d) {
    p[0] = h[0];
    p[1] = h[1];
    p[2] = is2d ? GW_NO_Z : h[2];
    p[3] = rational ? h[3] : GW_NO_WEIGHT;
}

// OpenCASCADE's knot form: distinct values with their multiplicities in two parallel arrays, both
// indexed from 1.
struct FlatKnots {
    TColStd_Array1OfReal knots;
    TColStd_Array1OfInteger mults;
};

// Merges runs of equal neighbours, so the flat list must be in non-decreasing order. For example 0
// 0 0 1 2 2 2 gives values 0 1 2 with multiplicities 3 1 3.
void SplitKnots(const std::vector<double>& flat, FlatKnots& out) {
    std::vector<double> values;
    std::vector<int> mults;
    for (double k : flat) {
        // The comparison is exact: knots that differ by rounding alone stay separate values with
        // their own multiplicities.
        if (!values.empty() && k == values.back())
            ++mults.back();
        else {
            values.push_back(k);
            mults.push_back(1);
        }
    }
    out.knots.Resize(1, static_cast<int>(values.size()), false);
    out.mults.Resize(1, static_cast<int>(values.size()), false);
    for (size_t i = 0; i < values.size(); ++i) {
        out.knots.SetValue(static_cast<int>(i) + 1, values[i]);
        out.mults.SetValue(static_cast<int>(i) + 1, mults[i]);
    }
}

// The inverse of SplitKnots: values 0 1 2 with multiplicities 3 1 3 give 0 0 0 1 2 2 2. The loop
// runs from Lower to Upper and so does not depend on the index base.
std::vector<double> JoinKnots(const TColStd_Array1OfReal& knots, const TColStd_Array1OfInteger& mults) {
    std::vector<double> flat;
    for (int i = knots.Lower(); i <= knots.Upper(); ++i)
        for (int m = 0; m < mults.Value(i); ++m)
            flat.push_back(knots.Value(i));
    return flat;
}

} // namespace

// Copies knots and points into vectors, so later changes to the data leave the record alone until
// NCurveToRecord writes them back.
NCurveData NCurveFromRecord(const gw_curve& record) {
    NCurveData data;
    data.degree = record.degree;
    data.dim = record.dim;
    data.rational = record.rational != 0;
    data.knots.assign(record.knots.values, record.knots.values + record.knots.Count());
    data.points.resize(record.cpts.Count());
    for (int i = 0; i < record.cpts.Count(); ++i)
        data.points[i] = ReadPoint(record.cpts.Point(i), data.rational, record.dim == 2);
    return data;
}

// An array whose count already matches is overwritten in place; otherwise the record is pointed at
// new bracket memory first. Both arrays must have their final size before the copying at the end,
// which writes through the record's own pointers.
bool NCurveToRecord(const NCurveData& data, gw_curve& record, gw_Bracket& bracket) {
    const int n = data.Count();
    if (n != record.cpts.Count()) {
        // Four doubles a point, even for a 2D or polynomial curve, because WritePoint fills all
        // four slots.
        double* pts = bracket.AllocDoubles(4 * static_cast<size_t>(n));
        if (!pts)
            return false;
        record.cpts.points = pts;
        // The record keeps the index of the last element, not the count, hence n - 1 here and the
        // same for the knots.
        record.cpts.last = n - 1;
    }
    if (static_cast<int>(data.knots.size()) != record.knots.Count()) {
        double* knots = bracket.AllocDoubles(data.knots.size());
        if (!knots)
            return false;
        record.knots.values = knots;
        record.knots.last = static_cast<int32_t>(data.knots.size()) - 1;
    }
    record.degree = static_cast<int16_t>(data.degree);
    // Degree and order are stored separately and must change together: a cubic has degree 3 and
    // order 4.
    record.order = static_cast<int16_t>(data.degree + 1);
    record.dim = static_cast<int16_t>(data.dim);
    record.rational = data.rational ? 1 : 0;
    std::copy(data.knots.begin(), data.knots.end(), record.knots.values);
    for (int i = 0; i < n; ++i)
        WritePoint(data.points[i], record.cpts.Point(i), data.rational, data.dim == 2);
    return true;
}

// Allocates by the data's sizes, then lets NCurveToRecord fill the record and replace any array
// whose count still differs. The memory comes from the bracket.
gw_curve* NNewCurveRecord(const NCurveData& data, gw_Bracket& bracket) {
    gw_curve* record = bracket.AllocCurve(data.Count(), static_cast<int16_t>(data.degree),
                                          static_cast<int16_t>(data.dim), data.rational);
    if (!record || !NCurveToRecord(data, *record, bracket))
        return nullptr;
    return record;
}

NSurfaceData NSurfaceFromRecord(const gw_surface& record) {
    NSurfaceData data;
    data.udegree = record.udegree;
    data.vdegree = record.vdegree;
    data.rational = record.rational != 0;
    data.nu = record.nu;
    data.nv = record.nv;
    data.uknots.assign(record.uknots.values, record.uknots.values + record.uknots.Count());
    data.vknots.assign(record.vknots.values, record.vknots.values + record.vknots.Count());
    // nu and nv must be set before this loop, since At uses nv as its row stride to find a point.
    data.points.resize(static_cast<size_t>(record.nu) * record.nv);
    for (int i = 0; i < record.nu; ++i)
        for (int j = 0; j < record.nv; ++j)
            data.At(i, j) = ReadPoint(record.Point(i, j), data.rational, false);
    return data;
}

bool NSurfaceToRecord(const NSurfaceData& data, gw_surface& record, gw_Bracket& bracket) {
    // Both counts are compared, not their product: changing a 4 × 6 net to 6 × 4 takes a new array
    // although both hold 24 points.
    if (data.nu != record.nu || data.nv != record.nv) {
        double* net = bracket.AllocDoubles(4 * static_cast<size_t>(data.nu) * data.nv);
        if (!net)
            return false;
        record.net = net;
        record.nu = data.nu;
        record.nv = data.nv;
    }
    // The same resize-or-reuse step for either knot direction. It returns false when the bracket
    // gives no memory, and the caller then stops before any degree or point is written.
    auto fitKnots = [&](const std::vector<double>& source, gw_knots& target) {
        if (static_cast<int>(source.size()) != target.Count()) {
            double* values = bracket.AllocDoubles(source.size());
            if (!values)
                return false;
            target.values = values;
            target.last = static_cast<int32_t>(source.size()) - 1;
        }
        std::copy(source.begin(), source.end(), target.values);
        return true;
    };
    if (!fitKnots(data.uknots, record.uknots) || !fitKnots(data.vknots, record.vknots))
        return false;
    record.udegree = static_cast<int16_t>(data.udegree);
    record.vdegree = static_cast<int16_t>(data.vdegree);
    record.rational = data.rational ? 1 : 0;
    for (int i = 0; i < data.nu; ++i)
        for (int j = 0; j < data.nv; ++j)
            WritePoint(data.At(i, j), record.Point(i, j), data.rational, false);
    return true;
}

// The surface counterpart of NNewCurveRecord: sizes come from the data, and the same fill routine
// serves new and existing records.
gw_surface* NNewSurfaceRecord(const NSurfaceData& data, gw_Bracket& bracket) {
    gw_surface* record = bracket.AllocSurface(data.nu, data.nv, static_cast<int16_t>(data.udegree),
                                              static_cast<int16_t>(data.vdegree), data.rational);
    if (!record || !NSurfaceToRecord(data, *record, bracket))
        return nullptr;
    return record;
}

// Binary search over the domain knots. With degree 2, count 4 and knots 0 0 0 1 2 2 2, t = 1
// starts from low 2 and high 4, tests knot 3 and returns 3; t = 0 returns 2.
int NFindSpan(const std::vector<double>& knots, int degree, int count, double t) {
    // The spans are half open, so the domain's end belongs to none of them; it is given to the
    // last one, count - 1. In the example above t = 2 returns 3, not 4. Larger t gets the same
    // span, which extends the last polynomial piece.
    if (t >= knots[count])
        return std::max(degree, count - 1 > degree ? count - 1 : degree);
    if (t <= knots[degree])
        return degree;
    int low = degree, high = count;
    // Throughout the loop knots[low] <= t < knots[high], so low ends on the last of several equal
    // knots and the span found has length above zero.
    while (high - low > 1) {
        int mid = (low + high) / 2;
        if (t < knots[mid])
            high = mid;
        else
            low = mid;
    }
    return low;
}

// Builds a triangular table degree by degree, reads the basis values from its last column, then
// forms derivatives from the same table. Entry j of each row belongs to control point first + j,
// where first is the returned index. A t outside the domain is not refused: the end span's
// polynomials are used.
int NEvalBasis(const std::vector<double>& knots, int p, int count, double t, int order,
               std::vector<std::vector<double>>& values) {
    int span = NFindSpan(knots, p, count, t);
    // The NURBS Book, algorithm A2.3.
    std::vector<std::vector<double>> ndu(p + 1, std::vector<double>(p + 1, 0.0));
    std::vector<double> left(p + 1), right(p + 1);
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            // Below the diagonal ndu keeps knot differences, on and above it basis values, with
            // column j holding degree j. The derivative part needs both halves.
            ndu[j][r] = right[r + 1] + left[j - r];
            // A zero knot difference makes the quotient count as 0, the usual convention for
            // repeated knots; without the test it would be a division by zero.
            double temp = ndu[j][r] != 0 ? ndu[r][j - 1] / ndu[j][r] : 0.0;
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    values.assign(order + 1, std::vector<double>(p + 1, 0.0));
    for (int j = 0; j <= p; ++j)
        values[0][j] = ndu[j][p];
    // Two rows are enough because the coefficients of derivative k depend only on those of k - 1;
    // s1 is the previous row and s2 the one being filled, swapped after each order.
    std::vector<std::vector<double>> a(2, std::vector<double>(p + 1, 0.0));
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= order; ++k) {
            double d = 0.0;
            int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = ndu[pk + 1][rk] != 0 ? a[s1][0] / ndu[pk + 1][rk] : 0.0;
                d = a[s2][0] * ndu[rk][pk];
            }
            // These limits keep rk + j inside the part of the table that holds degree p - k
            // functions. The first and last coefficients are handled separately before and after
            // the loop, as each has only one neighbour.
            int j1 = rk >= -1 ? 1 : -rk;
            int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = ndu[pk + 1][rk + j] != 0 ? (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j] : 0.0;
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = ndu[pk + 1][r] != 0 ? -a[s1][k - 1] / ndu[pk + 1][r] : 0.0;
                d += a[s2][k] * ndu[r][pk];
            }
            // Derivatives above the degree are zero, and their rows keep the zeros from assign.
            if (k <= p)
                values[k][r] = d;
            std::swap(s1, s2);
        }
    }
    // The table gives derivatives without the factor p! / (p - k)!, which is applied here. For a
    // cubic the factors are 3, 6, 6, then 0 for higher orders.
    double factor = p;
    for (int k = 1; k <= order; ++k) {
        for (int j = 0; j <= p; ++j)
            values[k][j] *= factor;
        factor *= (p - k);
    }
    return span - p;
}

// Returns the blend before division by w, for callers that need the weight as well as the point.
std::array<double, 4> NEvalHomogeneous(const NCurveData& curve, double t) {
    std::vector<std::vector<double>> basis;
    int first = NEvalBasis(curve.knots, curve.degree, curve.Count(), t, 0, basis);
    std::array<double, 4> h{0, 0, 0, 0};
    for (int j = 0; j <= curve.degree; ++j)
        for (int c = 0; c < 4; ++c)
            h[c] += basis[0][j] * curve.points[first + j][c];
    return h;
}

gw_point NEvalPoint(const NCurveData& curve, double t) {
    std::array<double, 4> h = NEvalHomogeneous(curve, t);
    // For a polynomial curve w is the sum of the basis values, 1 up to rounding, so the same
    // division serves both kinds.
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// Tensor product: each direction is evaluated on its own, and point (fu + a, fv + b) is weighted
// by the product of its two basis values. Only (udegree + 1)·(vdegree + 1) points take part.
gw_point NEvalSurfacePoint(const NSurfaceData& s, double u, double v) {
    std::vector<std::vector<double>> bu, bv;
    int fu = NEvalBasis(s.uknots, s.udegree, s.nu, u, 0, bu);
    int fv = NEvalBasis(s.vknots, s.vdegree, s.nv, v, 0, bv);
    std::array<double, 4> h{0, 0, 0, 0};
    for (int a = 0; a <= s.udegree; ++a)
        for (int b = 0; b <= s.vdegree; ++b)
            for (int c = 0; c < 4; ++c)
                h[c] += bu[0][a] * bv[0][b] * s.At(fu + a, fv + b)[c];
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// Scans the whole vector rather than one run. With a tolerance of 0 only exactly equal knots
// count.
int NKnotMultiplicity(const std::vector<double>& knots, double value, double tolerance) {
    int m = 0;
    for (double k : knots)
        if (std::abs(k - value) <= tolerance)
            ++m;
    return m;
}

// Adds knots without changing the shape: each new knot brings one new control point, and only
// points near t are recomputed. For degree 2 with knots 0 0 0 1 1 1, inserting 0.5 once turns P0
// P1 P2 into P0, (P0 + P1)/2, (P1 + P2)/2, P2.
bool NInsertKnot(NCurveData& curve, double t, int times) {
    const int p = curve.degree;
    const int n = curve.Count();
    if (t < curve.knots[p] || t > curve.knots[n])
        return false;
    int s = NKnotMultiplicity(curve.knots, t);
    // times is the wanted total, not the number to add: for degree 3 with one copy present, times
    // = 3 inserts two. Enough copies already present counts as success and leaves the curve as it
    // is.
    int r = std::min(times, p) - s;
    if (r <= 0)
        return true;
    // The NURBS Book, algorithm A5.1, on homogeneous points.
    int k =
        static_cast<int>(std::upper_bound(curve.knots.begin(), curve.knots.end(), t) - curve.knots.begin()) -
        1;
    // k is the last knot not above t, so k - s lies just before the first copy of t. It is used
    // below as a control point index and must not pass n - 1.
    if (k > n - 1 + s)
        return false;
    std::vector<std::array<double, 4>> q(n + r);
    std::vector<double> uq(curve.knots.size() + r);
    for (int i = 0; i <= k; ++i)
        uq[i] = curve.knots[i];
    for (int i = 1; i <= r; ++i)
        uq[k + i] = t;
    for (int i = k + 1; i < static_cast<int>(curve.knots.size()); ++i)
        uq[i + r] = curve.knots[i];
    // Points up to k - p and from k - s onward do not depend on the change. The first group keeps
    // its indices and the second moves up by r; the gap between them is filled from rw.
    for (int i = 0; i <= k - p; ++i)
        q[i] = curve.points[i];
    for (int i = k - s; i < n; ++i)
        q[i + r] = curve.points[i];
    std::vector<std::array<double, 4>> rw(p + 1);
    for (int i = 0; i <= p - s; ++i)
        rw[i] = curve.points[k - p + i];
    int l = 0;
    for (int j = 1; j <= r; ++j) {
        l = k - p + j;
        for (int i = 0; i <= p - j - s; ++i) {
            // The divisor is above zero: knot i + k + 1 lies after the last copy of t, and l + i
            // is at most k - s, before the first copy.
            double alpha = (t - curve.knots[l + i]) / (curve.knots[i + k + 1] - curve.knots[l + i]);
            for (int c = 0; c < 4; ++c)
                rw[i][c] = alpha * rw[i + 1][c] + (1.0 - alpha) * rw[i][c];
        }
        // Each round fixes one final point at either end of the gap, and the remaining entries of
        // rw feed the next round.
        q[l] = rw[0];
        q[k + r - j - s] = rw[p - j - s];
    }
    // When fewer than p - s knots are inserted, the last round leaves inner points in rw that
    // belong between the two ends.
    for (int i = l + 1; i < k - s; ++i)
        q[i] = rw[i - l];
    curve.points = std::move(q);
    curve.knots = std::move(uq);
    return true;
}

// Raises a and b to multiplicity p, where the curve passes through a control point, then cuts out
// the points and knots between them. The insertions work on the curve itself but keep its shape;
// the cut piece replaces it only after the size checks.
bool NClampToDomain(NCurveData& curve, double a, double b) {
    const int p = curve.degree;
    // Written as !(a < b) so that a NaN bound is refused along with an empty or reversed interval.
    if (!(a < b) || a < curve.DomainMin() || b > curve.DomainMax())
        return false;
    if (!NInsertKnot(curve, a, p) || !NInsertKnot(curve, b, p))
        return false;
    // After insertion a and b have multiplicity p or more. The piece starts at the control point before the
    // last p copies of a and ends where the first p copies of b end.
    const auto& k = curve.knots;
    // For degree 2 with knots 0 0 0 1 1 1 cut to [0.25, 0.5], the knots become 0 0 0 .25 .25 .5 .5
    // 1 1 1. Then lastA = 4, firstB = 5, first = 2 and lastKnot = 6, which keeps points 2 to 4.
    const int lastA = static_cast<int>(std::upper_bound(k.begin(), k.end(), a) - k.begin()) - 1;
    const int firstB = static_cast<int>(std::lower_bound(k.begin(), k.end(), b) - k.begin());
    const int first = lastA - p;
    const int lastKnot = firstB + p - 1;
    // Exact comparison works because insertion stores a and b themselves, not computed values.
    if (lastA < 0 || k[lastA] != a || firstB >= static_cast<int>(k.size()) || k[firstB] != b ||
        lastKnot >= static_cast<int>(k.size()))
        return false;
    if (first < 0 || lastKnot < 0)
        return false;
    // Control points first .. lastKnot - p - 1 + 1: the run of b ends at lastKnot; the clamped curve's last
    // control point has index lastKnot - p.
    int lastPoint = lastKnot - p;
    if (lastPoint - first < p)
        return false;
    NCurveData out;
    out.degree = p;
    out.dim = curve.dim;
    out.rational = curve.rational;
    out.points.assign(curve.points.begin() + first, curve.points.begin() + lastPoint + 1);
    // The copied range brings p copies of a and p of b; one extra at each end makes the p + 1 of a
    // clamped curve. In the example this gives .25 .25 .25 .5 .5 .5, six knots for three points.
    out.knots.push_back(a);
    for (int i = first + 1; i <= lastKnot; ++i)
        out.knots.push_back(curve.knots[i]);
    out.knots.push_back(b);
    if (static_cast<int>(out.knots.size()) != out.Count() + p + 1)
        return false;
    curve = std::move(out);
    return true;
}

namespace {

// Gaussian elimination with partial pivoting restricted to the band of a banded matrix (fill-in widens the
// upper band by the lower one). O(n · kl · (kl + ku)).
bool SolveBanded(std::vector<double>& a, int n, int kl, int ku, std::vector<double>& rhs, int m) {
    // The matrix is still stored in full, row by row; the band only shortens the loops. Both the
    // matrix and rhs are overwritten, rhs ending up as the solution.
    auto A = [&](int r, int c) -> double& { return a[static_cast<size_t>(r) * n + c]; };
    // A pivot row comes from at most kl rows below k and reaches ku columns past its own diagonal,
    // so after a swap row k can extend kl + ku columns to the right.
    const int upper = std::min(n - 1, ku + kl);
    double scale = 0;
    for (double v : a)
        scale = std::max(scale, std::abs(v));
    if (!(scale > 0))
        return false;
    for (int k = 0; k < n; ++k) {
        const int last = std::min(n - 1, k + kl);
        int pivot = k;
        for (int r = k + 1; r <= last; ++r)
            if (std::abs(A(r, k)) > std::abs(A(pivot, k)))
                pivot = r;
        // The pivot is judged against the largest entry, so scaling the whole matrix does not
        // change the verdict. The negated test also refuses a NaN pivot.
        if (!(std::abs(A(pivot, k)) > 1e-14 * scale))
            return false;
        const int cend = std::min(n - 1, k + upper);
        if (pivot != k) {
            // Columns left of k are already eliminated and are not read again, so the swap can
            // start at k.
            for (int c = k; c <= cend; ++c)
                std::swap(A(k, c), A(pivot, c));
            for (int c = 0; c < m; ++c)
                std::swap(rhs[static_cast<size_t>(k) * m + c], rhs[static_cast<size_t>(pivot) * m + c]);
        }
        for (int r = k + 1; r <= last; ++r) {
            const double f = A(r, k) / A(k, k);
            if (f == 0)
                continue;
            for (int c = k; c <= cend; ++c)
                A(r, c) -= f * A(k, c);
            for (int c = 0; c < m; ++c)
                rhs[static_cast<size_t>(r) * m + c] -= f * rhs[static_cast<size_t>(k) * m + c];
        }
    }
    // Back substitution from the last row up: the rhs rows below k already hold solved values when
    // row k needs them.
    for (int k = n - 1; k >= 0; --k) {
        const int cend = std::min(n - 1, k + upper);
        for (int c = 0; c < m; ++c) {
            double v = rhs[static_cast<size_t>(k) * m + c];
            for (int j = k + 1; j <= cend; ++j)
                v -= A(k, j) * rhs[static_cast<size_t>(j) * m + c];
            v /= A(k, k);
            if (!std::isfinite(v))
                return false;
            rhs[static_cast<size_t>(k) * m + c] = v;
        }
    }
    return true;
}

} // namespace

// The matrix is passed by value because the banded path eliminates inside it. On failure rhs may
// already be partly overwritten, so callers should not use it after false.
bool NSolveDense(std::vector<double> matrix, int n, std::vector<double>& rhs, int m) {
    if (n <= 0)
        return false;
    // Collocation matrices are banded; large ones are solved within their band.
    int kl = 0, ku = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (matrix[static_cast<size_t>(r) * n + c] != 0) {
                // The widths come from the non-zero entries themselves, so one entry far from the
                // diagonal widens the band and can send the system to the full solver.
                kl = std::max(kl, r - c);
                ku = std::max(ku, c - r);
            }
    // 2·kl + ku + 1 is the row width including fill-in. With n = 100 and kl = ku = 3 it is 10,
    // below 50, so the band is used; a system of 32 or fewer unknowns takes the full path.
    if (n > 32 && 2 * kl + ku + 1 < n / 2)
        return SolveBanded(matrix, n, kl, ku, rhs, m);
    math_Matrix a(1, n, 1, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a(i + 1, j + 1) = matrix[static_cast<size_t>(i) * n + j];
    try {
        // The matrix is factorised once here and the factors serve each column of rhs. The
        // threshold is absolute and tiny, so nearly singular systems can pass it; the finite check
        // below catches results that overflow.
        math_Gauss gauss(a, 1e-300);
        if (!gauss.IsDone())
            return false;
        math_Vector b(1, n), x(1, n);
        for (int c = 0; c < m; ++c) {
            for (int i = 0; i < n; ++i)
                b(i + 1) = rhs[static_cast<size_t>(i) * m + c];
            gauss.Solve(b, x);
            for (int i = 0; i < n; ++i) {
                if (!std::isfinite(x(i + 1)))
                    return false;
                rhs[static_cast<size_t>(i) * m + c] = x(i + 1);
            }
        }
    } catch (const Standard_Failure&) {
        return false;
    }
    return true;
}

// OpenCASCADE takes Cartesian poles with separate weights, so each point is divided by its w. Its
// constructor checks knots, multiplicities and degree and throws on a bad combination, which
// becomes a null handle here.
Handle(Geom_BSplineCurve) NCurveToGeom(const NCurveData& curve) {
    const int n = curve.Count();
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
        const auto& h = curve.points[i];
        poles.SetValue(i + 1, gp_Pnt(h[0] / h[3], h[1] / h[3], h[2] / h[3]));
        weights.SetValue(i + 1, h[3]);
    }
    FlatKnots k;
    SplitKnots(curve.knots, k);
    try {
        if (curve.rational)
            return new Geom_BSplineCurve(poles, weights, k.knots, k.mults, curve.degree, false);
        return new Geom_BSplineCurve(poles, k.knots, k.mults, curve.degree, false);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

// Poles are multiplied by their weights again to restore the working form. The result is built
// aside, so curve is untouched when false is returned.
bool NCurveFromGeom(const Handle(Geom_BSplineCurve) & geom, int dim, NCurveData& curve) {
    // A periodic B-spline has fewer poles than its flat knots would need under the rule knots =
    // points + degree + 1, which the working form relies on.
    if (geom.IsNull() || geom->IsPeriodic())
        return false;
    NCurveData out;
    out.degree = geom->Degree();
    out.dim = dim;
    // OpenCASCADE reports a curve as rational only when its weights differ, so a rational curve
    // with equal weights comes back as polynomial with w = 1 and the same shape.
    out.rational = geom->IsRational();
    out.knots = JoinKnots(geom->Knots(), geom->Multiplicities());
    for (int i = 1; i <= geom->NbPoles(); ++i) {
        gp_Pnt p = geom->Pole(i);
        double w = out.rational ? geom->Weight(i) : 1.0;
        out.points.push_back({p.X() * w, p.Y() * w, p.Z() * w, w});
    }
    curve = std::move(out);
    return true;
}

// Rows of the pole array run along u and columns along v, matching At(i, j) with both indices
// raised by one.
Handle(Geom_BSplineSurface) NSurfaceToGeom(const NSurfaceData& s) {
    TColgp_Array2OfPnt poles(1, s.nu, 1, s.nv);
    TColStd_Array2OfReal weights(1, s.nu, 1, s.nv);
    for (int i = 0; i < s.nu; ++i)
        for (int j = 0; j < s.nv; ++j) {
            const auto& h = s.At(i, j);
            poles.SetValue(i + 1, j + 1, gp_Pnt(h[0] / h[3], h[1] / h[3], h[2] / h[3]));
            weights.SetValue(i + 1, j + 1, h[3]);
        }
    FlatKnots ku, kv;
    SplitKnots(s.uknots, ku);
    SplitKnots(s.vknots, kv);
    try {
        if (s.rational)
            return new Geom_BSplineSurface(poles, weights, ku.knots, kv.knots, ku.mults, kv.mults, s.udegree,
                                           s.vdegree);
        return new Geom_BSplineSurface(poles, ku.knots, kv.knots, ku.mults, kv.mults, s.udegree, s.vdegree);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

bool NSurfaceFromGeom(const Handle(Geom_BSplineSurface) & geom, NSurfaceData& s) {
    if (geom.IsNull() || geom->IsUPeriodic() || geom->IsVPeriodic())
        return false;
    NSurfaceData out;
    out.udegree = geom->UDegree();
    out.vdegree = geom->VDegree();
    // Weights may vary along one direction only, so either flag is enough to require them.
    out.rational = geom->IsURational() || geom->IsVRational();
    out.nu = geom->NbUPoles();
    out.nv = geom->NbVPoles();
    out.uknots = JoinKnots(geom->UKnots(), geom->UMultiplicities());
    out.vknots = JoinKnots(geom->VKnots(), geom->VMultiplicities());
    out.points.resize(static_cast<size_t>(out.nu) * out.nv);
    for (int i = 0; i < out.nu; ++i)
        for (int j = 0; j < out.nv; ++j) {
            gp_Pnt p = geom->Pole(i + 1, j + 1);
            double w = out.rational ? geom->Weight(i + 1, j + 1) : 1.0;
            out.At(i, j) = {p.X() * w, p.Y() * w, p.Z() * w, w};
        }
    s = std::move(out);
    return true;
}

// The current degree succeeds without work and a lower one is refused.
bool NElevateDegree(NCurveData& curve, int newDegree) {
    if (newDegree <= curve.degree)
        return newDegree == curve.degree;
    Handle(Geom_BSplineCurve) geom = NCurveToGeom(curve);
    if (geom.IsNull())
        return false;
    try {
        // Throws when the degree exceeds OpenCASCADE's maximum; curve has not been changed by
        // then.
        geom->IncreaseDegree(newDegree);
    } catch (const Standard_Failure&) {
        return false;
    }
    // Passing curve as both source of dim and target is fine, since dim is taken by value and the
    // target is replaced last.
    return NCurveFromGeom(geom, curve.dim, curve);
}
