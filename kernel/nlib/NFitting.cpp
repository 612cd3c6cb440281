/*
 * Fits curves and surfaces through points by solving linear systems for the control points. The
 * usual path is to derive parameters from point spacing, build knots from the parameters, fill a
 * matrix with basis values, solve it and wrap the solution in a record from the bracket. Extra
 * rows impose derivatives or end tangents, and closed data uses wrapped unknowns on periodic knots
 * that are clamped afterwards. Surfaces run the same steps along u and then along v. Parameters
 * must increase strictly for the fits, and the argument last is the highest index, so arrays hold
 * last + 1 entries.
 */
#include "kernel/nlib/NFitting.h"

#include "kernel/nlib/NCurveEdits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Distance(const gw_point& a, const gw_point& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Parameters of a sequence of points given through an accessor; false when degenerate.
template <class Get> bool SequenceParameters(int count, int kind, Get get, std::vector<double>& out) {
    out.assign(count, 0.0);
    if (count < 2 || kind < 1 || kind > 3)
        return false;
    double total = 0;
    for (int i = 1; i < count; ++i) {
        double step = 1.0;
        if (kind != 1) {
            step = Distance(get(i - 1), get(i));
            if (kind == 3)
                step = std::sqrt(step);
        }
        total += step;
        out[i] = total;
    }
    // With kinds 2 and 3 the total is zero when the points all coincide, and there is nothing to
    // divide by.
    if (!(total > 0))
        return false;
    for (int i = 1; i < count; ++i)
        out[i] /= total;
    out[count - 1] = 1.0;
    return true;
}

bool StrictlyIncreasing(const double* values, int count) {
    // Written as a negated greater-than so that a NaN on either side fails as well.
    for (int i = 1; i < count; ++i)
        if (!(values[i] > values[i - 1]))
            return false;
    return true;
}

bool KnotsMatch(const gw_knots& knots, int pointCount, int degree) {
    if (knots.Count() != pointCount + degree + 1 || !knots.values)
        return false;
    for (int i = 1; i < knots.Count(); ++i)
        if (knots.values[i] < knots.values[i - 1])
            return false;
    // The domain runs from knot degree to knot pointCount and must not be empty. The count test
    // above makes both indices valid.
    return knots.values[degree] < knots.values[pointCount];
}

// Solves a collocation system whose rows are given, for the 3 coordinates of the right-hand sides.
bool SolveRows(const std::vector<double>& matrix, int n, std::vector<double>& rhs) {
    return NSolveDense(matrix, n, rhs, 3);
}

gw_curve* MakeCurve(const std::vector<double>& knots, int degree, const std::vector<double>& solution,
                    gw_Bracket& bracket) {
    NCurveData data;
    data.degree = degree;
    data.knots = knots;
    const int n = static_cast<int>(solution.size() / 3);
    data.points.resize(n);
    // The systems are solved for plain coordinates, so the curve is polynomial and its weights are
    // 1.
    for (int i = 0; i < n; ++i)
        data.points[i] = {solution[3 * i], solution[3 * i + 1], solution[3 * i + 2], 1.0};
    return NNewCurveRecord(data, bracket);
}

// Builds clamped knots whose interior values average degree consecutive parameters, so the knots
// follow the data and the interpolation system stays solvable for strictly increasing parameters.
// Parameters 0, 0.2, 0.6, 1 with degree 2 give 0, 0, 0, 0.4, 1, 1, 1. There must be more
// parameters than the degree, or the two end groups would overlap.
void AverageKnots(const std::vector<double>& params, int degree, std::vector<double>& knots) {
    const int n = static_cast<int>(params.size());
    knots.assign(n + degree + 1, 0.0);
    for (int i = 0; i <= degree; ++i) {
        knots[i] = params.front();
        knots[n + i] = params.back();
    }
    for (int j = 1; j < n - degree; ++j) {
        double sum = 0;
        for (int i = j; i < j + degree; ++i)
            sum += params[i];
        knots[j + degree] = sum / degree;
    }
}

// Interpolation matrix of one direction: rows by parameter.
bool CollocationMatrix(const std::vector<double>& knots, int degree, const double* params, int n,
                       std::vector<double>& matrix) {
    matrix.assign(static_cast<size_t>(n) * n, 0.0);
    std::vector<std::vector<double>> basis;
    for (int r = 0; r < n; ++r) {
        // Only degree + 1 basis functions are non-zero at a parameter, starting at control point
        // first; the rest of the row stays zero.
        int first = NEvalBasis(knots, degree, n, params[r], 0, basis);
        for (int j = 0; j <= degree; ++j)
            matrix[static_cast<size_t>(r) * n + first + j] = basis[0][j];
    }
    return true;
}

} // namespace

gw_knots* S_getknt(int32_t count, gw_Bracket& bracket) {
    if (count < 1)
        return nullptr;
    double* values = bracket.AllocDoubles(count);
    // The bracket hands out doubles, so the size of the header is rounded up to whole doubles: 20
    // bytes would take 3.
    auto* knots = reinterpret_cast<gw_knots*>(bracket.AllocDoubles((sizeof(gw_knots) + 7) / 8));
    if (!values || !knots)
        return nullptr;
    std::fill(values, values + count, 0.0);
    // The record stores the highest index and not the count.
    knots->last = count - 1;
    knots->values = values;
    return knots;
}

int16_t N_fitcpa(const gw_point* points, int32_t last, int16_t /*dimFlag*/, int16_t kind, double* params) {
    if (!points || !params || last < 1)
        return GW_FAILURE;
    std::vector<double> out;
    // Works in a local vector, so params stays untouched on failure.
    if (!SequenceParameters(
            last + 1, kind, [&](int i) { return points[i]; }, out))
        return GW_FAILURE;
    std::copy(out.begin(), out.end(), params);
    return GW_SUCCESS;
}

int16_t N_fitkni(const double* params, int32_t last, int16_t degree, gw_knots& knots) {
    const int n = last + 1;
    // The caller sizes the knot record beforehand: n parameters and n control points need n +
    // degree + 1 knots.
    if (!params || degree < 1 || degree > last || knots.Count() != n + degree + 1 ||
        !StrictlyIncreasing(params, n))
        return GW_FAILURE;
    std::vector<double> out;
    AverageKnots(std::vector<double>(params, params + n), degree, out);
    std::copy(out.begin(), out.end(), knots.values);
    return GW_SUCCESS;
}

// Makes knots for a fit with a point and a derivative at each of n parameters, hence 2n control
// points and 2n + degree + 1 knots, as N_fitcfu expects. Only degrees 2 and 3 have a placement
// rule here.
int16_t N_fitkad(const double* u, int32_t last, int16_t degree, gw_knots& knots) {
    const int n = last + 1;
    if (!u || (degree != 2 && degree != 3) || n < 2 || knots.Count() != 2 * n + degree + 1 ||
        !StrictlyIncreasing(u, n))
        return GW_FAILURE;
    std::vector<double> k;
    for (int i = 0; i <= degree; ++i)
        k.push_back(u[0]);
    // Degree 2 puts a knot at each inner parameter and at the middle of each span. Parameters 0,
    // 1, 3 give 0, 0, 0, 0.5, 1, 2, 3, 3, 3, which is 2 * 3 + 3 = 9 knots.
    if (degree == 2) {
        for (int i = 0; i + 1 < n; ++i) {
            if (i > 0)
                k.push_back(u[i]);
            k.push_back(0.5 * (u[i] + u[i + 1]));
        }
    } else {
        // Degree 3 halves the two end spans and cuts the inner ones into thirds. Parameters 0, 1,
        // 3, 4 give the inner knots 0.5, 1.667, 2.333, 3.5, and with four at each end that makes
        // 12 = 2 * 4 + 4. Two parameters need no inner knot.
        if (n > 2) {
            k.push_back(0.5 * (u[0] + u[1]));
            for (int i = 1; i + 2 < n; ++i) {
                k.push_back((2 * u[i] + u[i + 1]) / 3);
                k.push_back((u[i] + 2 * u[i + 1]) / 3);
            }
            k.push_back(0.5 * (u[n - 2] + u[n - 1]));
        }
    }
    for (int i = 0; i <= degree; ++i)
        k.push_back(u[n - 1]);
    if (static_cast<int>(k.size()) != knots.Count())
        return GW_FAILURE;
    std::copy(k.begin(), k.end(), knots.values);
    return GW_SUCCESS;
}

// Cubic knots for point and derivative data, with each inner parameter doubled. Double knots leave
// the curve continuous in its first derivative, so each span depends only on the data at its two
// ends. Parameters 0, 1, 3 give 0, 0, 0, 0, 1, 1, 3, 3, 3, 3.
int16_t N_fitkdh(const double* u, int32_t last, gw_knots& knots) {
    const int n = last + 1;
    if (!u || n < 2 || knots.Count() != 2 * n + 4 || !StrictlyIncreasing(u, n))
        return GW_FAILURE;
    int k = 0;
    for (int i = 0; i < 4; ++i)
        knots.values[k++] = u[0];
    for (int i = 1; i < last; ++i) {
        knots.values[k++] = u[i];
        knots.values[k++] = u[i];
    }
    for (int i = 0; i < 4; ++i)
        knots.values[k++] = u[last];
    return GW_SUCCESS;
}

int16_t N_fitciu(const gw_point* points, int32_t last, int16_t /*dimFlag*/, const double* params,
                 const gw_knots& knots, int16_t degree, gw_curve*& curve, gw_Bracket& bracket) {
    // Cleared first, so a failing call leaves a null curve behind.
    curve = nullptr;
    const int n = last + 1;
    if (!points || !params || degree < 1 || degree > last || !KnotsMatch(knots, n, degree) ||
        !StrictlyIncreasing(params, n))
        return GW_FAILURE;
    std::vector<double> k(knots.values, knots.values + knots.Count());
    std::vector<double> matrix;
    CollocationMatrix(k, degree, params, n, matrix);
    std::vector<double> rhs(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        rhs[3 * i] = points[i].x;
        rhs[3 * i + 1] = points[i].y;
        rhs[3 * i + 2] = points[i].z;
    }
    // The knots come from the caller and need not suit the parameters, so the solve can fail even
    // after the checks above. Knots from N_fitkni fit this system.
    if (!SolveRows(matrix, n, rhs))
        return GW_FAILURE;
    curve = MakeCurve(k, degree, rhs, bracket);
    return curve ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_fitcfu(const gw_point* points, const gw_point* derivatives, int32_t last, int16_t /*dimFlag*/,
                 const double* params, const gw_knots& knots, int16_t degree, gw_curve*& curve,
                 gw_Bracket& bracket) {
    curve = nullptr;
    const int count = last + 1;
    // A point and a derivative per parameter give two equations each, so there are twice as many
    // control points as points.
    const int n = 2 * count;
    if (!points || !derivatives || !params || last < 1 || degree < 1 || !KnotsMatch(knots, n, degree) ||
        !StrictlyIncreasing(params, count))
        return GW_FAILURE;
    std::vector<double> k(knots.values, knots.values + knots.Count());
    std::vector<double> matrix(static_cast<size_t>(n) * n, 0.0), rhs(3 * static_cast<size_t>(n));
    std::vector<std::vector<double>> basis;
    for (int i = 0; i < count; ++i) {
        int first = NEvalBasis(k, degree, n, params[i], 1, basis);
        for (int j = 0; j <= degree; ++j) {
            matrix[static_cast<size_t>(2 * i) * n + first + j] = basis[0][j];
            // Even rows match the position and odd rows the first derivative with respect to the
            // parameter. The derivatives therefore need their true length, not just a direction;
            // on parameters 0 to 1 a straight run of length 10 has derivative length 10.
            matrix[static_cast<size_t>(2 * i + 1) * n + first + j] = basis[1][j];
        }
        const gw_point& p = points[i];
        const gw_point& d = derivatives[i];
        rhs[6 * i] = p.x, rhs[6 * i + 1] = p.y, rhs[6 * i + 2] = p.z;
        rhs[6 * i + 3] = d.x, rhs[6 * i + 4] = d.y, rhs[6 * i + 5] = d.z;
    }
    if (!SolveRows(matrix, n, rhs))
        return GW_FAILURE;
    curve = MakeCurve(k, degree, rhs, bracket);
    return curve ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_fitcik(const gw_point* points, int32_t last, const double* params, const gw_point* startTangent,
                 const gw_point* endTangent, int16_t /*dimFlag*/, gw_knots* knotsOut, double /*shapeValue*/,
                 int16_t degree, gw_curve*& curve, gw_Bracket& bracket) {
    curve = nullptr;
    const int count = last + 1;
    if (!points || !params || last < 1 || degree < 1 || !StrictlyIncreasing(params, count))
        return GW_FAILURE;
    // A missing, zero-length or non-finite tangent is treated as not given, so the call goes on
    // without that condition.
    auto unit = [](const gw_point* t, gw_point& out) {
        if (!t)
            return false;
        double len = std::sqrt(t->x * t->x + t->y * t->y + t->z * t->z);
        if (!(len > 1e-300) || !std::isfinite(len))
            return false;
        out = {t->x / len, t->y / len, t->z / len};
        return true;
    };
    gw_point ts, te;
    const bool hasStart = unit(startTangent, ts), hasEnd = unit(endTangent, te);
    // Each usable tangent adds one equation and one control point. Five points with both tangents
    // give n = 7, and degree 3 then needs 11 knots.
    const int n = count + (hasStart ? 1 : 0) + (hasEnd ? 1 : 0);
    if (degree > n - 1)
        return GW_FAILURE;
    double chord = 0;
    for (int i = 1; i < count; ++i)
        chord += Distance(points[i - 1], points[i]);
    // Unit tangents are stretched to the average speed, polygon length over parameter range. A
    // polygon of length 10 on parameters 0 to 2 gives end derivatives of length 5.
    const double scale = chord / (params[last] - params[0]);
    // The end parameters are repeated for tangent rows, so that the averaged knots count those
    // equations too. Parameters 0, 0.5, 1 with both tangents become 0, 0, 0.5, 1, 1, and degree 3
    // gets the single inner knot 0.5.
    std::vector<double> extended;
    if (hasStart)
        extended.push_back(params[0]);
    extended.insert(extended.end(), params, params + count);
    if (hasEnd)
        extended.push_back(params[last]);
    std::vector<double> k;
    AverageKnots(extended, degree, k);
    std::vector<double> matrix(static_cast<size_t>(n) * n, 0.0), rhs(3 * static_cast<size_t>(n));
    std::vector<std::vector<double>> basis;
    int row = 0;
    // Appends one equation, with order 0 for a position and 1 for a derivative. Calls must add up
    // to exactly n rows, because matrix and rhs were sized for that.
    auto addRow = [&](double t, int order, const gw_point& value) {
        int first = NEvalBasis(k, degree, n, t, order, basis);
        for (int j = 0; j <= degree; ++j)
            matrix[static_cast<size_t>(row) * n + first + j] = basis[order][j];
        rhs[3 * row] = value.x, rhs[3 * row + 1] = value.y, rhs[3 * row + 2] = value.z;
        ++row;
    };
    addRow(params[0], 0, points[0]);
    if (hasStart)
        addRow(params[0], 1, {ts.x * scale, ts.y * scale, ts.z * scale});
    for (int i = 1; i < last; ++i)
        addRow(params[i], 0, points[i]);
    // The end tangent goes before the end point, mirroring the start. The rows then follow the
    // order of the control points, and the non-zero entries stay near the diagonal.
    if (hasEnd)
        addRow(params[last], 1, {te.x * scale, te.y * scale, te.z * scale});
    addRow(params[last], 0, points[last]);
    if (!SolveRows(matrix, n, rhs))
        return GW_FAILURE;
    if (knotsOut) {
        // The size depends on how many tangents were usable, so a record sized without them is
        // refused.
        if (knotsOut->Count() != static_cast<int>(k.size()))
            return GW_FAILURE;
        std::copy(k.begin(), k.end(), knotsOut->values);
    }
    curve = MakeCurve(k, degree, rhs, bracket);
    return curve ? GW_SUCCESS : GW_FAILURE;
}

int16_t N_fitspa(const gw_point* grid, int32_t lastU, int32_t lastV, int16_t /*dimFlag*/, int16_t kind,
                 double* uParams, double* vParams) {
    if (!grid || !uParams || !vParams || lastU < 1 || lastV < 1 || kind < 1 || kind > 3)
        return GW_FAILURE;
    const int nu = lastU + 1, nv = lastV + 1;
    // Averages the parameters of parallel lines into one set for the whole grid. Lines at 0, 0.2,
    // 1 and 0, 0.4, 1 give 0, 0.3, 1. The output is written before the final check, so it may hold
    // values after a failure.
    auto average = [&](int count, int lines, auto get, double* out) {
        std::vector<double> sum(count, 0.0), one;
        int used = 0;
        for (int l = 0; l < lines; ++l) {
            // A line collapsed to one point, such as the pole of a sphere, has no spacing to offer
            // and is left out; the division below uses the number of lines that counted.
            if (!SequenceParameters(
                    count, kind, [&](int i) { return get(l, i); }, one))
                continue;
            for (int i = 0; i < count; ++i)
                sum[i] += one[i];
            ++used;
        }
        if (used == 0)
            return false;
        for (int i = 0; i < count; ++i)
            out[i] = sum[i] / used;
        return StrictlyIncreasing(out, count);
    };
    // The grid is stored with u running fastest, so point (i, j) sits at j * nu + i. The v
    // parameters are computed only when u succeeded.
    bool ok = average(
                  nu, nv, [&](int row, int i) { return grid[static_cast<size_t>(row) * nu + i]; }, uParams) &&
              average(
                  nv, nu, [&](int col, int j) { return grid[static_cast<size_t>(j) * nu + col]; }, vParams);
    return ok ? GW_SUCCESS : GW_FAILURE;
}

// Interpolates in two passes: the u system is solved for the grid rows together, then the v system
// for the resulting control columns. A grid of 10 by 20 points thus needs systems of size 10 and
// 20 instead of one with 200 unknowns.
int16_t N_fitsiu(const gw_point* grid, int32_t lastU, int32_t lastV, int16_t /*dimFlag*/,
                 const double* uParams, const double* vParams, const gw_knots& uKnots, const gw_knots& vKnots,
                 int16_t udegree, int16_t vdegree, gw_surface*& surface, gw_Bracket& bracket) {
    surface = nullptr;
    const int nu = lastU + 1, nv = lastV + 1;
    if (!grid || !uParams || !vParams || udegree < 1 || vdegree < 1 || udegree > lastU || vdegree > lastV ||
        !KnotsMatch(uKnots, nu, udegree) || !KnotsMatch(vKnots, nv, vdegree) ||
        !StrictlyIncreasing(uParams, nu) || !StrictlyIncreasing(vParams, nv))
        return GW_FAILURE;
    std::vector<double> ku(uKnots.values, uKnots.values + uKnots.Count());
    std::vector<double> kv(vKnots.values, vKnots.values + vKnots.Count());
    // Rows in u first: for each row j, solve for nu points; then columns in v.
    std::vector<double> mu, mv;
    CollocationMatrix(ku, udegree, uParams, nu, mu);
    CollocationMatrix(kv, vdegree, vParams, nv, mv);
    std::vector<double> rows(static_cast<size_t>(nu) * nv * 3);
    // rhs for u: nu × (3 nv)
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const gw_point& p = grid[static_cast<size_t>(j) * nu + i];
            // The solver takes one row per unknown, so the data is regrouped with u as the slow
            // index, giving 3 * nv values per row.
            double* r = &rows[(static_cast<size_t>(i) * nv + j) * 3];
            r[0] = p.x, r[1] = p.y, r[2] = p.z;
        }
    if (!NSolveDense(mu, nu, rows, 3 * nv))
        return GW_FAILURE;
    // Now rows holds R(i, j); solve in v for each i: transpose to nv × (3 nu).
    std::vector<double> cols(rows.size());
    // The v solve needs v as the slow index, so the intermediate points are transposed; the final
    // copy below reads them back in that layout.
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
            for (int c = 0; c < 3; ++c)
                cols[(static_cast<size_t>(j) * nu + i) * 3 + c] =
                    rows[(static_cast<size_t>(i) * nv + j) * 3 + c];
    if (!NSolveDense(mv, nv, cols, 3 * nu))
        return GW_FAILURE;
    NSurfaceData data;
    data.udegree = udegree;
    data.vdegree = vdegree;
    data.nu = nu;
    data.nv = nv;
    data.uknots = ku;
    data.vknots = kv;
    data.points.resize(static_cast<size_t>(nu) * nv);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const double* c = &cols[(static_cast<size_t>(j) * nu + i) * 3];
            data.At(i, j) = {c[0], c[1], c[2], 1.0};
        }
    surface = NNewSurfaceRecord(data, bracket);
    return surface ? GW_SUCCESS : GW_FAILURE;
}

// Solves a closed fit with m distinct points, where u[last] only closes the period and has no row
// in rhs. The knots repeat with the period, and control points m apart share one unknown. The
// outputs are unrolled, with m + p rows for odd p and m + p + 1 for even p, and their knots are
// not clamped. Degree p must be below m.
bool NPeriodicFit(const double* u, int32_t last, int p, const std::vector<double>& rhs, int cols,
                  std::vector<double>& knots, std::vector<double>& rows) {
    const int m = last;
    if (!u || m < 2 || p < 1 || p >= m || !StrictlyIncreasing(u, last + 1) ||
        rhs.size() != static_cast<size_t>(m) * cols)
        return false;
    const double period = u[last] - u[0];
    std::vector<double> tau(m);
    // Odd degrees put the knots at the parameters, even degrees halfway between them. Degree 2
    // with even knots at the parameters would make each row the mean of two neighbouring unknowns,
    // which is singular for an even m.
    for (int i = 0; i < m; ++i)
        tau[i] = p % 2 ? u[i] : 0.5 * (u[i] + u[i + 1]);
    auto T = [&](int j) {
        // Integer division truncates towards zero, so negative j needs its own form to round down.
        // With m = 4, j = -1 gives q = -1 and tau[3] minus one period.
        int q = j >= 0 ? j / m : -((-j + m - 1) / m);
        return tau[j - q * m] + q * period;
    };
    // The offset places the domain over the data. For parameters 0 to 4 and degree 3 it is exactly
    // 0 to 4; degree 2 has knots at halves and a domain from -0.5 to 4.5, which takes one more
    // control point.
    const int a = p % 2 ? -p : -p - 1;
    const int n = p % 2 ? m + p : m + p + 1;
    knots.resize(n + p + 1);
    for (int j = 0; j <= n + p; ++j)
        knots[j] = T(a + j);
    // The remainder of a negative number is negative in C++, so m is added before the second one.
    // With m = 4 and a = -3, control points 0 and 4 both map to unknown 1.
    auto column = [&](int k) { return (((a + k) % m) + m) % m; };
    std::vector<double> matrix(static_cast<size_t>(m) * m, 0.0);
    std::vector<std::vector<double>> basis;
    for (int i = 0; i < m; ++i) {
        int first = NEvalBasis(knots, p, n, u[i], 0, basis);
        // Basis values are collected by unknown and not by control point, which makes the curve
        // close smoothly at the seam.
        for (int j = 0; j <= p; ++j)
            matrix[static_cast<size_t>(i) * m + column(first + j)] += basis[0][j];
    }
    std::vector<double> solution = rhs;
    if (!NSolveDense(matrix, m, solution, cols))
        return false;
    rows.resize(static_cast<size_t>(n) * cols);
    // Repeats the solved unknowns for the wrapped control points, so the rows match the knots as
    // an ordinary spline.
    for (int k = 0; k < n; ++k)
        std::copy_n(&solution[static_cast<size_t>(column(k)) * cols], cols,
                    &rows[static_cast<size_t>(k) * cols]);
    return true;
}

int16_t N_fitcpu(const gw_point* points, int32_t last, const double* params, int16_t degree, gw_curve*& curve,
                 gw_Bracket& bracket) {
    curve = nullptr;
    if (!points || !params || last < 2 || degree < 1 || degree >= last)
        return GW_FAILURE;
    std::vector<double> rhs;
    // The loop stops before points[last], which is taken to be the first point again and is never
    // read.
    for (int i = 0; i < last; ++i) {
        rhs.push_back(points[i].x);
        rhs.push_back(points[i].y);
        rhs.push_back(points[i].z);
    }
    NCurveData data;
    std::vector<double> rows;
    if (!NPeriodicFit(params, last, degree, rhs, 3, data.knots, rows))
        return GW_FAILURE;
    data.degree = degree;
    for (size_t k = 0; k < rows.size() / 3; ++k)
        data.points.push_back({rows[3 * k], rows[3 * k + 1], rows[3 * k + 2], 1.0});
    // Turns the unrolled periodic form into a clamped curve over the given parameters. For even
    // degrees this also cuts off the half span at each end.
    if (!NClampToDomain(data, params[0], params[last]))
        return GW_FAILURE;
    curve = NNewCurveRecord(data, bracket);
    return curve ? GW_SUCCESS : GW_FAILURE;
}

// Fits one direction for cols values per row at once. The number of result rows can differ from
// count: an open fit returns count rows with clamped knots, while a closed one with count 5 and
// degree 3 returns 4 + 3 = 7 rows with periodic knots. Callers should take the size from rows.
bool NFitDirection(const double* params, int count, int degree, bool closed,
                   const std::vector<double>& values, int cols, std::vector<double>& knots,
                   std::vector<double>& rows) {
    if (closed) {
        // The last row repeats the first on closed data and would make a second equation for the
        // same point, so it is dropped.
        std::vector<double> distinct(values.begin(),
                                     values.begin() + static_cast<ptrdiff_t>(count - 1) * cols);
        return NPeriodicFit(params, count - 1, degree, distinct, cols, knots, rows);
    }
    if (degree >= count || !StrictlyIncreasing(params, count))
        return false;
    AverageKnots(std::vector<double>(params, params + count), degree, knots);
    std::vector<double> matrix;
    CollocationMatrix(knots, degree, params, count, matrix);
    rows = values;
    return NSolveDense(matrix, count, rows, cols);
}

// Interpolates a grid with either direction open or closed. Closed directions must include the
// closing line, and its points are ignored. Knots are derived here from the parameters instead of
// being passed in.
int16_t N_fitsic(const gw_point* grid, int32_t lastU, int32_t lastV, const double* uParams,
                 const double* vParams, int16_t udegree, int16_t vdegree, bool closedU, bool closedV,
                 gw_surface*& surface, gw_Bracket& bracket) {
    surface = nullptr;
    const int nu = lastU + 1, nv = lastV + 1;
    if (!grid || !uParams || !vParams || nu < 2 || nv < 2 || udegree < 1 || vdegree < 1)
        return GW_FAILURE;
    // Along u: rows of the system are the u indices, columns the v rows × 3.
    std::vector<double> values(static_cast<size_t>(nu) * nv * 3);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const gw_point& p = grid[static_cast<size_t>(j) * nu + i];
            double* r = &values[(static_cast<size_t>(i) * nv + j) * 3];
            r[0] = p.x, r[1] = p.y, r[2] = p.z;
        }
    std::vector<double> ku, kv, ru, rv;
    if (!NFitDirection(uParams, nu, udegree, closedU, values, 3 * nv, ku, ru))
        return GW_FAILURE;
    // Taken from the result, since a closed u fit adds control points: 9 points in u with degree 3
    // give 8 + 3 = 11.
    const int cu = static_cast<int>(ru.size() / (3 * static_cast<size_t>(nv)));
    // Along v: transpose to v-major.
    std::vector<double> tv(static_cast<size_t>(cu) * nv * 3);
    for (int i = 0; i < cu; ++i)
        for (int j = 0; j < nv; ++j)
            for (int c = 0; c < 3; ++c)
                tv[(static_cast<size_t>(j) * cu + i) * 3 + c] = ru[(static_cast<size_t>(i) * nv + j) * 3 + c];
    // The v fit runs on the control points from u, so its column count uses cu and not nu.
    if (!NFitDirection(vParams, nv, vdegree, closedV, tv, 3 * cu, kv, rv))
        return GW_FAILURE;
    const int cv = static_cast<int>(rv.size() / (3 * static_cast<size_t>(cu)));
    NSurfaceData s;
    s.udegree = udegree;
    s.vdegree = vdegree;
    s.nu = cu;
    s.nv = cv;
    s.uknots = ku;
    s.vknots = kv;
    s.points.resize(static_cast<size_t>(cu) * cv);
    for (int i = 0; i < cu; ++i)
        for (int j = 0; j < cv; ++j) {
            const double* c = &rv[(static_cast<size_t>(j) * cu + i) * 3];
            s.At(i, j) = {c[0], c[1], c[2], 1.0};
        }
    gw_surface* record = NNewSurfaceRecord(s, bracket);
    if (!record)
        return GW_FAILURE;
    // Closed directions still have periodic knots, so the new record is clamped to the parameter
    // range in both directions.
    const double ud[2] = {uParams[0], uParams[lastU]}, vd[2] = {vParams[0], vParams[lastV]};
    if (N_igsscp(*record, ud, vd, bracket) == GW_FAILURE)
        return GW_FAILURE;
    // Handed out only after clamping, so a failure there still leaves the caller with null.
    surface = record;
    return GW_SUCCESS;
}
