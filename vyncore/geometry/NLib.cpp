/*
 * Bridges the kernel's B-spline objects and the NLib routines for fitting, skinning, conics,
 * revolution and Gordon surfaces. An operation typically copies its input into gw_ records drawn
 * from a local gw_Bracket, lets NLib work on them, and then writes the result back into the object
 * or builds a new one before the bracket leaves scope. Where a function returns a result, failure
 * shows as false or null, and new curves and surfaces belong to the caller. GordonSurface ties the
 * builders together: it refits both curve families onto common parameters, skins each, fits the
 * grid of meeting points and passes the three surfaces to N_gordon.
 */
#include "geometry/NLib.h"

#include "core/KernelContext.h"
#include "core/Log.h"
#include "core/Tolerances.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/nlib/NConics.h"
#include "kernel/nlib/NCurveEdits.h"
#include "kernel/nlib/NErrors.h"
#include "kernel/nlib/NFitting.h"
#include "kernel/nlib/NRevolution.h"
#include "kernel/nlib/NSkinning.h"
#include "kernel/nlib/NSpiral.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

namespace {

gw_point Sub(const Point3d& a, const Point3d& b) {
    return PointToNLib(a - b);
}

// Kinds other than 0 and 1 share code 3, so an unknown kind is not refused.
int16_t KindCode(int kind) {
    return kind == 0 ? 1 : kind == 1 ? 2 : 3;
}

// Knots within tolerance of value become value.
void SnapKnotValues(double* knots, int count, double value, double tolerance) {
    for (int i = 0; i < count; ++i)
        if (std::abs(knots[i] - value) <= tolerance)
            knots[i] = value;
}

// Each border of the grid whose points all lie within tolerance of its first point becomes that point.
bool CollapseDegenerateGridBorders(std::vector<Point3d>& grid, size_t perRow, size_t rows, double tolerance) {
    // Rows come first, then columns: with 4 points per row and 3 rows the borders start at 0, 8, 0
    // and 3, the columns with step 4. A border is tested in full before it is written, so one that
    // fails keeps its points. Borders share corners, so a column is tested with corners the rows
    // may already have moved.
    bool any = false;
    auto collapse = [&](size_t start, size_t step, size_t count) {
        const Point3d first = grid[start];
        for (size_t k = 0; k < count; ++k)
            if (PointDistance(grid[start + k * step], first) > tolerance)
                return;
        for (size_t k = 0; k < count; ++k)
            grid[start + k * step] = first;
        any = true;
    };
    collapse(0, 1, perRow);
    collapse((rows - 1) * perRow, 1, perRow);
    collapse(0, perRow, rows);
    collapse(perRow - 1, perRow, rows);
    return any;
}

struct CurveDeleter {
    void operator()(IwBSplineCurve* c) const { delete c; }
};
struct SurfaceDeleter {
    void operator()(IwBSplineSurface* s) const { delete s; }
};
using CurvePtr = std::unique_ptr<IwBSplineCurve, CurveDeleter>;
using SurfacePtr = std::unique_ptr<IwBSplineSurface, SurfaceDeleter>;

Point3d Evaluate(const IwBSplineCurve& curve, double t) {
    IwPoint3d p;
    curve.EvaluatePoint(t, p);
    return {p.x, p.y, p.z};
}

// A smooth increasing map through the points (x[j], y[j]), x and y increasing: the natural cubic spline
// through them, or where that would turn back, the monotone cubic of Fritsch and Carlson. A family of
// network curves is carried onto common meeting parameters through such maps; the curves keep their
// shape and, being composed with a smooth map, stay easy to refit.
class ParameterMap {
public:
    // x and y must have the same length and x must increase strictly, because the steps h are
    // divisors. A single point gets slope zero but cannot be evaluated, since evaluation reads a
    // whole interval.
    ParameterMap(std::vector<double> x, std::vector<double> y) : m_x(std::move(x)), m_y(std::move(y)) {
        const size_t n = m_x.size();
        m_slope.assign(n, 0.0);
        if (n < 2)
            return;
        std::vector<double> h(n - 1), d(n - 1);
        for (size_t j = 0; j + 1 < n; ++j) {
            h[j] = m_x[j + 1] - m_x[j];
            d[j] = (m_y[j + 1] - m_y[j]) / h[j];
        }
        // Two points give the straight line: with both end slopes equal to the secant, the Hermite
        // cubic has no curvature left.
        if (n == 2) {
            m_slope = {d[0], d[0]};
            return;
        }
        // Natural spline: second derivatives M with M0 = Mn-1 = 0 (tridiagonal solve), then end slopes.
        std::vector<double> diag(n, 2.0), rhs(n, 0.0), upper(n, 0.0), lower(n, 0.0), second(n, 0.0);
        // The end rows read 1 * M = 0, which fixes the second derivative there to zero. For x = 0,
        // 1, 3 and y = 0, 1, 2 the secants are 1 and 0.5, so the inner row has weights 1/3 and 2/3
        // and right side 6 * (-0.5) / 3 = -1. That gives M1 = -0.5 and slopes of about 1.083,
        // 0.833 and 0.333.
        diag[0] = diag[n - 1] = 1;
        for (size_t j = 1; j + 1 < n; ++j) {
            lower[j] = h[j - 1] / (h[j - 1] + h[j]);
            upper[j] = h[j] / (h[j - 1] + h[j]);
            rhs[j] = 6 * (d[j] - d[j - 1]) / (h[j - 1] + h[j]);
        }
        for (size_t j = 1; j < n; ++j) {
            const double f = lower[j] / diag[j - 1];
            diag[j] -= f * upper[j - 1];
            rhs[j] -= f * rhs[j - 1];
        }
        for (size_t j = n; j-- > 0;)
            second[j] = (rhs[j] - (j + 1 < n ? upper[j] * second[j + 1] : 0)) / diag[j];
        for (size_t j = 0; j + 1 < n; ++j)
            m_slope[j] = d[j] - h[j] * (2 * second[j] + second[j + 1]) / 6;
        m_slope[n - 1] = d[n - 2] + h[n - 2] * (second[n - 2] + 2 * second[n - 1]) / 6;
        // The test evaluates the map itself, so the slopes have to be complete before it runs.
        // Only a spline that fails it is replaced by the monotone slopes below.
        if (Increasing())
            return;
        // Fritsch-Carlson: harmonic-mean slopes inside, one-sided ones at the ends, limited to 3 d.
        for (size_t j = 1; j + 1 < n; ++j)
            m_slope[j] = d[j - 1] * d[j] > 0
                             ? (h[j - 1] + h[j]) * 3 /
                                   ((2 * h[j] + h[j - 1]) / d[j - 1] + (h[j] + 2 * h[j - 1]) / d[j])
                             : 0.0;
        // With equal spacing and secants 1 and 3 the inner slope above is 6 / (3 + 1) = 1.5,
        // nearer the flatter side. The ends take the secant of their only interval.
        m_slope[0] = d[0], m_slope[n - 1] = d[n - 2];
        // A cubic whose end slopes lie between 0 and three times its secant cannot turn back. An
        // inner slope belongs to two intervals, so it is held to the limit of both.
        for (size_t j = 0; j + 1 < n; ++j) {
            m_slope[j] = std::min(m_slope[j], 3 * d[j]);
            m_slope[j + 1] = std::min(m_slope[j + 1], 3 * d[j]);
        }
    }

    // The strict comparison leaves s = x[j+1] in the interval to its left, where t is exactly 1
    // and the result is y[j+1]; the map therefore reproduces its given points. Values outside the
    // range continue the first or last cubic.
    double operator()(double s) const {
        size_t j = 0;
        while (j + 2 < m_x.size() && s > m_x[j + 1])
            ++j;
        const double h = m_x[j + 1] - m_x[j], t = (s - m_x[j]) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * m_y[j] + (t3 - 2 * t2 + t) * h * m_slope[j] +
               (-2 * t3 + 3 * t2) * m_y[j + 1] + (t3 - t2) * h * m_slope[j + 1];
    }

private:
    // Samples 32 steps per interval, starting again from the given y. Equal neighbours count as a
    // failure, and so does a NaN, because the comparison is written as a negated greater-than.
    bool Increasing() const {
        for (size_t j = 0; j + 1 < m_x.size(); ++j) {
            double previous = m_y[j];
            for (int q = 1; q <= 32; ++q) {
                const double value = (*this)(m_x[j] + (m_x[j + 1] - m_x[j]) * q / 32);
                if (!(value > previous))
                    return false;
                previous = value;
            }
        }
        return true;
    }

    std::vector<double> m_x, m_y, m_slope;
};

// Refits the curves of one network family onto one common parameterisation: rows[i · m + j] is the
// parameter of curve i where it meets curve j of the other family. The new curves share their knots, pass
// through each meeting point at parameter out[j] (the mean of the rows) and stay within a thousandth of the
// tolerance of the curves between them, so that the surface built on them holds the network well within it.
bool PrepareNetworkCurves(const std::vector<IwBSplineCurve*>& curves, const std::vector<double>& rows,
                          size_t k, size_t m, double tolerance, int /*degree*/, int /*flag*/,
                          std::vector<double>& out, std::vector<IwBSplineCurve*>& prepared) {
    prepared.clear();
    out.assign(m, 0.0);
    // The common parameter of a meeting is the mean over the family. Two curves met at 0, 0.4, 1
    // and 0, 0.6, 1 give out = 0, 0.5, 1. The means have to increase strictly, as they become the
    // x values of the maps and the sample positions of the fit.
    for (size_t j = 0; j < m; ++j) {
        for (size_t i = 0; i < k; ++i)
            out[j] += rows[i * m + j];
        out[j] /= static_cast<double>(k);
        if (j > 0 && !(out[j] > out[j - 1]))
            return false;
    }
    std::vector<ParameterMap> maps;
    // Each map leads from the common parameter to the curve's own one: in the example above, 0.5
    // leads to 0.4 on the first curve and 0.6 on the second. Meetings that come in another order
    // along one curve make the whole family fail.
    for (size_t i = 0; i < k; ++i) {
        for (size_t j = 1; j < m; ++j)
            if (!(rows[i * m + j] > rows[i * m + j - 1]))
                return false;
        maps.emplace_back(out, std::vector<double>(rows.begin() + static_cast<std::ptrdiff_t>(i * m),
                                                   rows.begin() + static_cast<std::ptrdiff_t>((i + 1) * m)));
    }
    const double fitTolerance = 1e-3 * tolerance;
    // The curves must share one knot vector, so they are refitted together, and a single curve out
    // of tolerance sends the whole family to twice the sampling density. Three meeting points give
    // 9 samples at the first pass and 1025 at the last; if that still misses, the function fails.
    for (int per = 4; per <= 512; per *= 2) {
        std::vector<double> s;
        // The meeting parameters are themselves samples (q = 0), so the interpolation is pinned
        // there. The last one is added after the loop, which keeps a parameter from appearing
        // twice where two intervals join.
        for (size_t j = 0; j + 1 < m; ++j)
            for (int q = 0; q < per; ++q)
                s.push_back(out[j] + (out[j + 1] - out[j]) * q / per);
        s.push_back(out[m - 1]);
        const int last = static_cast<int>(s.size()) - 1;
        const int16_t degree = static_cast<int16_t>(std::min(3, last));
        gw_Bracket bracket;
        // Interpolating last + 1 points takes last + 1 control points and degree + 1 further
        // knots: 9 samples at degree 3 need 13 knots.
        gw_knots* knots = S_getknt(last + degree + 2, bracket);
        if (!knots || N_fitkni(s.data(), last, degree, *knots) == GW_FAILURE)
            return false;
        std::vector<CurvePtr> made;
        bool within = true;
        for (size_t i = 0; i < k && within; ++i) {
            std::vector<gw_point> pts;
            for (double v : s)
                pts.push_back(PointToNLib(Evaluate(*curves[i], maps[i](v))));
            gw_curve* fit = nullptr;
            if (N_fitciu(pts.data(), last, 1, s.data(), *knots, degree, fit, bracket) == GW_FAILURE)
                return false;
            CurvePtr c(CopyBSplineCurveFromData(3, *fit));
            if (!c)
                return false;
            // The fit interpolates the samples, so its error shows between them; it is measured at
            // the quarter points of each gap, against the original curve taken through the map.
            // The break leaves just the inner loop, and the cleared flag ends the outer ones.
            for (int q = 0; q < last && within; ++q)
                for (double f : {0.25, 0.5, 0.75}) {
                    const double at = s[q] + f * (s[q + 1] - s[q]);
                    if (PointDistance(Evaluate(*c, at), Evaluate(*curves[i], maps[i](at))) > fitTolerance) {
                        within = false;
                        break;
                    }
                }
            made.push_back(std::move(c));
        }
        // Ownership passes to prepared only once the whole family fits. A failed pass frees its
        // curves through made, so prepared stays empty when the function returns false.
        if (within) {
            for (CurvePtr& c : made)
                prepared.push_back(c.release());
            return true;
        }
    }
    return false;
}

} // namespace

void iwos_ErrorMessage(long error, const char* file, long line) {
    core::cdbg << file << " " << line << ": kernel error " << error << std::endl;
}

// Gives NLib a record it may change without touching the curve. The copy is allocated by the
// bracket, so callers keep the bracket in scope for as long as they use it. A null curve, a
// missing record and a failed allocation or copy end alike: a logged error 1001 and null.
gw_curve* IwCurveToNLib(const IwBSplineCurve* curve, gw_Bracket& bracket) {
    const gw_curve* own = curve ? curve->GetGwNurbPointer() : nullptr;
    gw_curve* copy =
        own ? bracket.AllocCurve(own->cpts.Count(), own->degree, own->dim, own->rational != 0) : nullptr;
    if (!copy || !gw_CopyCurveInto(*own, *copy)) {
        iwos_ErrorMessage(1001, __FILE__, __LINE__);
        return nullptr;
    }
    return copy;
}

// The surface counterpart of IwCurveToNLib, with the same rules for the bracket and for null.
gw_surface* IwSurfaceToNLib(const IwBSplineSurface* surface, gw_Bracket& bracket) {
    const gw_surface* own = surface ? surface->GetGwNurbPointer() : nullptr;
    gw_surface* copy =
        own ? bracket.AllocSurface(own->nu, own->nv, own->udegree, own->vdegree, own->rational != 0)
            : nullptr;
    if (!copy || !gw_CopySurfaceInto(*own, *copy)) {
        iwos_ErrorMessage(1001, __FILE__, __LINE__);
        return nullptr;
    }
    return copy;
}

gw_point PointToNLib(const Point3d& point) {
    return {point.x, point.y, point.z};
}

// A null curve is caught before the conversion, so it returns false without a logged error. The
// curve itself changes only after N_curunc has succeeded on the copy.
bool ApplyNLibCurunc(IwBSplineCurve* curve) {
    gw_Bracket bracket;
    gw_curve* record = curve ? IwCurveToNLib(curve, bracket) : nullptr;
    if (!record || N_curunc(*record) == GW_FAILURE)
        return false;
    return curve->SetFromGwNurbs(*record) == IW_SUCCESS;
}

// Directions 0 to 2 become NLib's codes 1 to 3; other values do nothing. With no return value, the
// caller cannot tell a failure from an unchanged surface.
void ApplyNLibSurunc(IwBSplineSurface* surface, int direction) {
    if (direction < 0 || direction > 2)
        return;
    gw_Bracket bracket;
    gw_surface* record = IwSurfaceToNLib(surface, bracket);
    if (record && N_surunc(*record, static_cast<int16_t>(direction + 1)) != GW_FAILURE)
        surface->SetFromGwNurbs(*record);
}

bool NLibIgesCopyCurve(IwBSplineCurve* curve) {
    gw_Bracket bracket;
    gw_curve* record = IwCurveToNLib(curve, bracket);
    if (!record)
        return false;
    const std::vector<double>& k = curve->GetKnots();
    const int d = record->degree;
    // The domain runs from the knot at index d to the one d + 1 places before the end of the
    // vector. For a cubic over 0 0 0 0 1 2 2 2 2 these are k[3] = 0 and k[5] = 2.
    const double domain[2] = {k[d], k[k.size() - d - 1]};
    if (N_igsccp(*record, domain, bracket) == GW_FAILURE)
        return false;
    return curve->SetFromGwNurbs(*record) == IW_SUCCESS;
}

bool NLibIgesCopySurface(IwBSplineSurface* surface) {
    gw_Bracket bracket;
    gw_surface* record = IwSurfaceToNLib(surface, bracket);
    if (!record)
        return false;
    const std::vector<double>& ku = surface->GetKnots(IW_SP_U);
    const std::vector<double>& kv = surface->GetKnots(IW_SP_V);
    const int du = record->udegree, dv = record->vdegree;
    // Same rule as for curves, applied to each direction with its own degree, as the two may
    // differ.
    const double u[2] = {ku[du], ku[ku.size() - du - 1]}, v[2] = {kv[dv], kv[kv.size() - dv - 1]};
    if (N_igsscp(*record, u, v, bracket) == GW_FAILURE)
        return false;
    return surface->SetFromGwNurbs(*record) == IW_SUCCESS;
}

bool NLibShapeCurve(IwBSplineCurve* curve, double t, const Point3d& target,
                    const std::vector<bool>* movable) {
    gw_Bracket bracket;
    gw_curve* record = IwCurveToNLib(curve, bracket);
    if (!record)
        return false;
    // One flag per control point, 1 meaning it may move. A movable list whose size differs from
    // the number of control points is ignored, which leaves them all free.
    std::vector<int16_t> flags(record->cpts.Count(), 1);
    if (movable && movable->size() == flags.size())
        for (size_t i = 0; i < flags.size(); ++i)
            flags[i] = (*movable)[i] ? 1 : 0;
    // NLib is given the displacement from the curve's present point at t, not the target itself.
    // Evaluating the curve is possible here because a null one has already been turned away by the
    // conversion.
    const gw_point d = Sub(target, Evaluate(*curve, t));
    double out1 = 0, out2 = 0, scratch[4] = {};
    if (N_shacca(*record, &t, 0, flags.data(), &d, &out1, &out2, 1, scratch, bracket) == GW_FAILURE)
        return false;
    return curve->SetFromGwNurbs(*record) == IW_SUCCESS;
}

// Works in place and in two stages. The curves are first brought to the interval of curves[0], and
// this stays even when a later step fails; the NLib results are written back only after the whole
// set has succeeded.
bool MakeCurvesCompatible(const std::vector<IwBSplineCurve*>& curves, double tolerance, bool alternative) {
    if (curves.empty() || std::find(curves.begin(), curves.end(), nullptr) != curves.end())
        return false;
    const IwExtent1d interval = curves[0]->GetNaturalInterval();
    // This has to come before the records are made, since they are copies and would otherwise
    // carry the old intervals. The ends are compared exactly, so a curve already on the interval
    // is left alone.
    for (size_t i = 1; i < curves.size(); ++i)
        if (curves[i]->GetNaturalInterval().GetMin() != interval.GetMin() ||
            curves[i]->GetNaturalInterval().GetMax() != interval.GetMax())
            curves[i]->EditParameterization(interval);
    gw_Bracket bracket;
    std::vector<gw_curve*> records;
    for (IwBSplineCurve* c : curves) {
        records.push_back(IwCurveToNLib(c, bracket));
        if (!records.back())
            return false;
    }
    const int32_t last = static_cast<int32_t>(records.size()) - 1;
    // Records that U_arecco accepts need no further change, and the curves already match them, so
    // nothing is written back.
    if (U_arecco(records.data(), last))
        return true;
    const int16_t status = alternative ? N_tooatc(records.data(), last, tolerance, 3, 1, 0, bracket)
                                       : N_tooacc(records.data(), last, tolerance, bracket);
    if (status == GW_FAILURE)
        return false;
    for (size_t i = 0; i < curves.size(); ++i) {
        curves[i]->SetFromGwNurbs(*records[i]);
        curves[i]->FixupKnotVector(1e-12);
    }
    return true;
}

// The apex supplies both end tangents, each pointing along the direction of travel: start (0,0),
// apex (1,0) and end (1,1) give (1,0) and (0,1). Reversing one of the differences would describe
// another conic.
bool NLibConicShape(const Point3d& start, const Point3d& end, const Point3d& apex, const Point3d& through,
                    double& value) {
    gw_Bracket bracket;
    if (B_makcon(PointToNLib(start), Sub(apex, start), PointToNLib(end), Sub(end, apex), PointToNLib(through),
                 bracket, &value) == GW_FAILURE)
        return false;
    // A value beyond 1e8 in size counts as failure, and so does a NaN, for which the comparison is
    // false. The output has been written by then, so callers should go by the return value.
    return std::abs(value) <= 1e8;
}

// Takes its tangents from the apex as NLibConicShape does. A record that E_curinp objects to is
// dropped before a kernel curve is built from it.
IwBSplineCurve* NLibCreateConic(const Point3d& start, const Point3d& end, const Point3d& apex,
                                const Point3d& through) {
    gw_Bracket bracket;
    gw_curve* record = nullptr;
    if (N_conarc(PointToNLib(start), Sub(apex, start), PointToNLib(end), Sub(end, apex), PointToNLib(through),
                 record, bracket) == GW_FAILURE ||
        E_curinp(record, "NLibCreateConic"))
        return nullptr;
    return CopyBSplineCurveFromData(3, *record);
}

// Accepts a chain of degree 2 pieces (order 3) only if each is an ellipse with the centre and
// radii of the first. The frame then comes from the first piece, with its y and z axes chosen by
// the direction of travel. The outputs are written at the very end, so a refused chain leaves them
// untouched.
bool NLibConicFrame(const IwBSplineCurve* const* segments, size_t count, BaseParamPlane<double>& frame,
                    double& radius1, double& radius2) {
    if (count == 0 || !segments)
        return false;
    gw_point centre{}, a1{}, a2{};
    double r1 = 0, r2 = 0;
    for (size_t s = 0; s < count; ++s) {
        const gw_curve* piece = segments[s] ? segments[s]->GetGwNurbPointer() : nullptr;
        if (!piece || piece->order != 3)
            return false;
        int16_t type = 0;
        gw_point c, x, y;
        double q1, q2;
        if (N_contyp(*piece, &type) == GW_FAILURE || type != NCONIC_ELLIPSE ||
            N_congeo(*piece, &c, &x, &y, &q1, &q2) == GW_FAILURE)
            return false;
        if (s == 0) {
            centre = c, a1 = x, a2 = y, r1 = q1, r2 = q2;
            continue;
        }
        // The limit applies to the squared distance, so centres may differ by up to 1e-10.
        const double dx = c.x - centre.x, dy = c.y - centre.y, dz = c.z - centre.z;
        if (dx * dx + dy * dy + dz * dz > 1e-20)
            return false;
        // Pieces may report their two axes in either order: after radii 5 and 3, a piece with 3
        // and 5 passes.
        auto matches = [&](double q) { return std::abs(q - r1) <= 1e-12 || std::abs(q - r2) <= 1e-12; };
        if (!matches(q1) || !matches(q2))
            return false;
    }
    BaseParamPlane<double> f;
    f.origin = {centre.x, centre.y, centre.z};
    f.xAxis = {a1.x, a1.y, a1.z};
    f.yAxis = {a2.x, a2.y, a2.z};
    f.UpdateZAxis();
    // The cross product of the radius to the first control point and the first control leg shows
    // the sense of travel. Starting at (1,0,0) towards (0,-1,0) it is (0,0,-1); against a z axis
    // of (0,0,1) the test below flips y and z. Flipping both keeps the handedness of the frame and
    // makes the curve run from x towards y.
    const gw_curve* first = segments[0]->GetGwNurbPointer();
    double p0[3], p1[3];
    first->GetPoint(0, p0);
    first->GetPoint(1, p1);
    Point3d t = Point3d{p1[0], p1[1], p1[2]} - Point3d{p0[0], p0[1], p0[2]};
    Point3d r = Point3d{p0[0], p0[1], p0[2]} - f.origin;
    t.Normalize();
    r.Normalize();
    Point3d n = CrossProduct(r, t);
    n.Normalize();
    if (n.Dot(f.zAxis) < 0) {
        f.yAxis = -f.yAxis;
        f.zAxis = -f.zAxis;
    }
    frame = f;
    radius1 = r1;
    radius2 = r2;
    return true;
}

IwBSplineCurve* NLibSpiral(const double values[4], bool reverse, double tolerance) {
    gw_Bracket bracket;
    gw_curve* record = nullptr;
    int32_t flags = 0;
    // The tolerance goes in by pointer, so a local copy keeps the caller's value from being
    // affected.
    double tol = tolerance;
    // Only a successful fit gives a curve; any other status leaves the record unusable.
    if (N_appcSpiral(values, reverse ? -1 : 1, &flags, &tol, record, bracket) != GW_SUCCESS || !record)
        return nullptr;
    return CopyBSplineCurveFromData(3, *record);
}

// A null profile is handled by the conversion, and the test on the record comes first in the
// condition, so NLib is not called without one.
IwBSplineSurface* NLibRevolveCurve(const IwBSplineCurve* profile, const Point3d& axisPoint,
                                   const Point3d& axisDirection, double angleDegrees, long spanCount) {
    gw_Bracket bracket;
    gw_curve* record = IwCurveToNLib(profile, bracket);
    gw_surface* surface = nullptr;
    if (!record || N_APPREV2(*record, PointToNLib(axisPoint), PointToNLib(axisDirection), angleDegrees,
                             static_cast<int32_t>(spanCount), surface, bracket) == GW_FAILURE)
        return nullptr;
    return CopyBSplineSurfaceFrom(*surface);
}

// The vector is resized before the input is checked, so it has count entries even when the call
// fails. At least two points are needed.
bool FitCurveParameters(const Point3d* points, size_t count, int kind, std::vector<double>& parameters) {
    parameters.resize(count);
    if (!points || count < 2)
        return false;
    std::vector<gw_point> pts;
    for (size_t i = 0; i < count; ++i)
        pts.push_back(PointToNLib(points[i]));
    return N_fitcpa(pts.data(), static_cast<int32_t>(count) - 1, 1, KindCode(kind), parameters.data()) !=
           GW_FAILURE;
}

namespace {

// The interpolating curve through the points at the parameters over the knots, by Gaussian elimination
// of the banded collocation matrix. Collocation matrices that satisfy the Schoenberg-Whitney conditions
// are totally positive, so no pivoting is needed and the elimination stays inside the band: linear in the
// number of points. Null when a pivot vanishes (the caller then takes the general solve).
IwBSplineCurve* InterpolateBanded(const std::vector<gw_point>& points, const std::vector<double>& params,
                                  const gw_knots& knotRecord, int degree) {
    const int n = static_cast<int>(points.size());
    const std::vector<double> knots(knotRecord.values, knotRecord.values + knotRecord.Count());
    // A solvable square system needs exactly one knot span layout of n + degree + 1 knots; another
    // count goes back to the caller, which has the general solve to turn to.
    if (static_cast<int>(knots.size()) != n + degree + 1)
        return nullptr;
    // A basis row holds degree + 1 values in an array of 16, hence the upper limit of 15.
    if (degree < 1 || degree > 15)
        return nullptr;
    std::vector<int> first(static_cast<size_t>(n));
    std::vector<std::array<double, 16>> rows(static_cast<size_t>(n));
    int below = 0, above = 0;
    // The parameters increase, so the knot span only moves forwards; the basis by Cox-de Boor.
    int span = degree;
    for (int i = 0; i < n; ++i) {
        const double t = params[static_cast<size_t>(i)];
        // Stopping at n - 1 keeps the last parameter in the last real span instead of running into
        // the repeated end knots. With degree 3, 5 points and knots 0 0 0 0 0.5 1 1 1 1, t = 0.5
        // moves the span to 4 and t = 1 stays there.
        while (span < n - 1 && t >= knots[static_cast<size_t>(span + 1)])
            ++span;
        std::array<double, 16>& N = rows[static_cast<size_t>(i)];
        std::array<double, 16> left{}, right{};
        // Raises the degree in place, with saved carrying the part that belongs to the next
        // function. For degree 1 between knots 0 and 1 at t = 0.25, left is 0.25 and right 0.75,
        // so the row becomes 0.75, 0.25. Repeated knots can make a denominator zero; that term
        // then counts as zero.
        N[0] = 1;
        for (int j = 1; j <= degree; ++j) {
            left[static_cast<size_t>(j)] = t - knots[static_cast<size_t>(span + 1 - j)];
            right[static_cast<size_t>(j)] = knots[static_cast<size_t>(span + j)] - t;
            double saved = 0;
            for (int r = 0; r < j; ++r) {
                const double denominator =
                    right[static_cast<size_t>(r + 1)] + left[static_cast<size_t>(j - r)];
                const double temp = denominator != 0 ? N[static_cast<size_t>(r)] / denominator : 0;
                N[static_cast<size_t>(r)] = saved + right[static_cast<size_t>(r + 1)] * temp;
                saved = left[static_cast<size_t>(j - r)] * temp;
            }
            N[static_cast<size_t>(j)] = saved;
        }
        // The row's nonzero entries fill columns start to start + degree. In the example above the
        // last point (i = 4) starts at column 1 and needs 3 places below the diagonal, while the
        // first needs 3 above it.
        const int start = span - degree;
        first[static_cast<size_t>(i)] = start;
        below = std::max(below, i - start);
        above = std::max(above, start + degree - i);
    }
    // Band storage: row i holds columns i - below .. i + above (fill-in stays there without pivoting).
    const int width = below + above + 1;
    std::vector<double> band(static_cast<size_t>(n) * static_cast<size_t>(width), 0.0);
    // Valid only for columns inside the band of row i; the diagonal sits at offset below. With
    // below = above = 3, the element (4, 1) is the first of the 7 stored for row 4.
    auto at = [&](int i, int j) -> double& {
        return band[static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(j - i + below)];
    };
    std::vector<double> rhs(static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k <= degree; ++k) {
            const int j = first[static_cast<size_t>(i)] + k;
            if (j >= 0 && j < n)
                at(i, j) = rows[static_cast<size_t>(i)][static_cast<size_t>(k)];
        }
        rhs[3 * static_cast<size_t>(i)] = points[static_cast<size_t>(i)].x;
        rhs[3 * static_cast<size_t>(i) + 1] = points[static_cast<size_t>(i)].y;
        rhs[3 * static_cast<size_t>(i) + 2] = points[static_cast<size_t>(i)].z;
    }
    for (int k = 0; k < n; ++k) {
        const double pivot = at(k, k);
        // An absolute limit works because the matrix is built from basis values, which lie between
        // 0 and 1. The negated form also rejects a NaN pivot.
        if (!(std::fabs(pivot) > 1e-14))
            return nullptr;
        // Rows further down than below have nothing in column k, and the pivot row ends at k +
        // above; these two bounds make the cost grow linearly with n.
        for (int i = k + 1; i <= std::min(n - 1, k + below); ++i) {
            const double f = at(i, k) / pivot;
            if (f == 0)
                continue;
            for (int j = k; j <= std::min(n - 1, k + above); ++j)
                at(i, j) -= f * at(k, j);
            for (int c = 0; c < 3; ++c)
                rhs[3 * static_cast<size_t>(i) + static_cast<size_t>(c)] -=
                    f * rhs[3 * static_cast<size_t>(k) + static_cast<size_t>(c)];
        }
    }
    // Back substitution from the last row up: row k needs the rows after it already solved. The
    // right side is overwritten and ends up holding the control points as x, y, z triples, ready
    // for SetExpert.
    for (int k = n - 1; k >= 0; --k) {
        for (int j = k + 1; j <= std::min(n - 1, k + above); ++j)
            for (int c = 0; c < 3; ++c)
                rhs[3 * static_cast<size_t>(k) + static_cast<size_t>(c)] -=
                    at(k, j) * rhs[3 * static_cast<size_t>(j) + static_cast<size_t>(c)];
        for (int c = 0; c < 3; ++c)
            rhs[3 * static_cast<size_t>(k) + static_cast<size_t>(c)] /= at(k, k);
    }
    // An overflow or NaN that slipped past the pivots is caught here, before a curve is made from
    // it.
    for (double v : rhs)
        if (!std::isfinite(v))
            return nullptr;
    auto* curve = new (std::nothrow) IwBSplineCurve(GetKernelContext());
    if (!curve)
        return nullptr;
    if (curve->SetExpert(3, degree, 0, 0, static_cast<long>(knots.size()), knots.data(), false, 3,
                         rhs.data()) != IW_SUCCESS) {
        delete curve;
        return nullptr;
    }
    return curve;
}

} // namespace

// Chooses one of four fits, in this order: periodic for closed points, derivatives at the points,
// end tangents, and plain interpolation. Parameters given by the caller must hold count values and
// are used as they are; otherwise NLib computes them from the points.
IwBSplineCurve* FitCurveThroughPoints(const Point3d* points, const Point3d* derivatives, size_t count,
                                      int degree, bool closed, int kind, const double* parameters,
                                      const Point3d* startTangent, const Point3d* endTangent) {
    if (!points || count < 2 || degree <= 0 || (derivatives && degree != 2 && degree != 3))
        return nullptr;
    if (count < 3)
        closed = false;
    const int32_t n = static_cast<int32_t>(count);
    // A closed fit interpolates periodically over the count - 1 distinct points; with derivatives the
    // repeated end data close it.
    const bool periodic = closed && !derivatives;
    // The degree must stay below the number of points interpolated, and a periodic fit has one
    // fewer, since the last repeats the first. Four points allow degree 3 when open but degree 2
    // when periodic.
    degree = std::min(degree, periodic ? n - 2 : n - 1);
    if (closed || degree < 2)
        startTangent = endTangent = nullptr;
    // Checked again because the line above may have lowered the degree: two points bring it down
    // to 1, so a fit with derivatives needs at least three.
    if (derivatives && degree < 2)
        return nullptr;
    gw_Bracket bracket;
    std::vector<gw_point> p, d;
    for (size_t i = 0; i < count; ++i)
        p.push_back(PointToNLib(points[i]));
    if (derivatives)
        for (size_t i = 0; i < count; ++i)
            d.push_back(PointToNLib(derivatives[i]));
    std::vector<double> params(count);
    if (parameters)
        std::copy(parameters, parameters + count, params.begin());
    else if (N_fitcpa(p.data(), n - 1, 1, KindCode(kind), params.data()) == GW_FAILURE)
        return nullptr;
    const int16_t deg = static_cast<int16_t>(degree);
    gw_curve* record = nullptr;
    int16_t status = GW_FAILURE;
    if (periodic) {
        status = N_fitcpu(p.data(), n - 1, params.data(), deg, record, bracket);
    } else if (derivatives) {
        // Points and derivatives together set 2n conditions and so need 2n control points: 5
        // points at degree 3 take 14 knots, against 9 for the plain fit below.
        gw_knots* knots = S_getknt(deg + 2 * n + 1, bracket);
        if (knots && N_fitkad(params.data(), n - 1, deg, *knots) != GW_FAILURE)
            status = N_fitcfu(p.data(), d.data(), n - 1, 1, params.data(), *knots, deg, record, bracket);
    } else if (startTangent || endTangent) {
        // NLib gets null for a tangent that was not given; the zero vector is only a placeholder
        // and is not passed on.
        const gw_point s = startTangent ? PointToNLib(*startTangent) : gw_point{};
        const gw_point e = endTangent ? PointToNLib(*endTangent) : gw_point{};
        status = N_fitcik(p.data(), n - 1, params.data(), startTangent ? &s : nullptr,
                          endTangent ? &e : nullptr, 1, nullptr, 0.0, deg, record, bracket);
    } else {
        gw_knots* knots = S_getknt(deg + n + 1, bracket);
        if (knots && N_fitkni(params.data(), n - 1, deg, *knots) != GW_FAILURE) {
            // The banded solve is tried first for its linear cost. When it declines, N_fitciu
            // solves the same interpolation over the same parameters and knots, so the fallback
            // does not change what is asked for.
            if (IwBSplineCurve* banded = InterpolateBanded(p, params, *knots, deg))
                return banded;
            status = N_fitciu(p.data(), n - 1, 1, params.data(), *knots, deg, record, bracket);
        }
    }
    // The status starts as a failure, so a branch that could not get its knots also ends here.
    if (status == GW_FAILURE || !record)
        return nullptr;
    return CopyBSplineCurveFromData(3, *record);
}

// Lays a surface through the sections in the order given. The skinning degree is cut to what the
// number of sections allows: 4 sections permit degree 3 when open and 2 when periodic.
IwBSplineSurface* SkinCurvesToSurface(const std::vector<IwBSplineCurve*>& curves, int degree, bool closed,
                                      bool direction, const std::vector<double>* parameters) {
    if (curves.size() < 2 || degree <= 0 || std::find(curves.begin(), curves.end(), nullptr) != curves.end())
        return nullptr;
    if (curves.size() < 3)
        closed = false;
    if (parameters && parameters->size() != curves.size())
        return nullptr;
    // A closed ring of degree 1 is closed by its repeated section; higher degrees skin periodically.
    const bool periodic = closed && degree != 1;
    const int32_t ns = static_cast<int32_t>(curves.size());
    const int16_t t = static_cast<int16_t>(std::min(degree, periodic ? ns - 2 : ns - 1));
    gw_Bracket bracket;
    std::vector<gw_curve*> records;
    for (IwBSplineCurve* c : curves) {
        records.push_back(IwCurveToNLib(c, bracket));
        if (!records.back())
            return nullptr;
    }
    std::vector<double> params;
    if (parameters) {
        params = *parameters;
    } else {
        // Without given parameters, they are derived from the control points, laid out section
        // after section as a grid. That needs the same number of control points in each section,
        // so a mismatch fails here.
        const int np = records[0]->cpts.Count();
        std::vector<gw_point> cps;
        for (gw_curve* r : records) {
            if (r->cpts.Count() != np)
                return nullptr;
            for (int i = 0; i < np; ++i) {
                double xyz[3];
                r->GetPoint(i, xyz);
                cps.push_back({xyz[0], xyz[1], xyz[2]});
            }
        }
        params.resize(ns);
        if (N_fitspr(cps.data(), ns - 1, np - 1, 2, 3, 1, params.data()) == GW_FAILURE)
            return nullptr;
    }
    gw_surface* record = nullptr;
    // Code 1 places the sections along u and code 2 along v; GordonSurface relies on this when it
    // lines up the two skinned surfaces.
    const int16_t code = direction ? 2 : 1;
    if (periodic) {
        if (N_ascgpu(records.data(), ns - 1, t, code, params.data(), record, bracket) == GW_FAILURE)
            return nullptr;
    } else {
        gw_knots* knots = S_getknt(ns + t + 1, bracket);
        if (!knots || N_fitkni(params.data(), ns - 1, t, *knots) == GW_FAILURE ||
            N_ascgsu(records.data(), ns - 1, 0, 0, t, code, params.data(), *knots, record, bracket) ==
                GW_FAILURE)
            return nullptr;
    }
    return CopyBSplineSurfaceFrom(*record);
}

IwBSplineSurface* FitSurfaceThroughGrid(const Point3d* points, size_t count, size_t n, int udegree,
                                        int vdegree, bool closedU, bool closedV,
                                        const std::vector<double>* uParameters,
                                        const std::vector<double>* vParameters) {
    if (!points || count <= 1 || n <= 1 || udegree <= 0 || vdegree <= 0)
        return nullptr;
    if ((uParameters && uParameters->size() != count) || (vParameters && vParameters->size() != n))
        return nullptr;
    if (n < 3)
        closedV = false;
    if (count < 3)
        closedU = false;
    // The grid holds n rows of count points, with u running along a row. It is copied because
    // collapsing the poles moves points, and the caller's array has to stay as it is.
    std::vector<Point3d> grid(points, points + count * n);
    const double tolerance = ToleranceForPoints(points, count * n);
    // Which borders are poles (first row, last row, first column, last column).
    bool pole[4] = {false, false, false, false};
    {
        // Recorded separately since the collapse below only tells whether some border was a pole,
        // while the exact placement after the fit needs to know which.
        auto isPole = [&](size_t start, size_t step, size_t items) {
            for (size_t k = 0; k < items; ++k)
                if (PointDistance(grid[start + k * step], grid[start]) > tolerance)
                    return false;
            return true;
        };
        pole[0] = isPole(0, 1, count);
        pole[1] = isPole((n - 1) * count, 1, count);
        pole[2] = isPole(0, count, n);
        pole[3] = isPole(count - 1, count, n);
    }
    CollapseDegenerateGridBorders(grid, count, n, tolerance);
    const int16_t du = static_cast<int16_t>(std::min<size_t>(udegree, closedU ? count - 2 : count - 1));
    const int16_t dv = static_cast<int16_t>(std::min<size_t>(vdegree, closedV ? n - 2 : n - 1));
    gw_Bracket bracket;
    std::vector<gw_point> g;
    for (const Point3d& p : grid)
        g.push_back(PointToNLib(p));
    std::vector<double> up(count), vp(n);
    // The computed parameters are skipped only when both sets are given. With just one, both are
    // computed and the given one then replaces its counterpart.
    if (!(uParameters && vParameters) &&
        N_fitspa(g.data(), static_cast<int32_t>(count) - 1, static_cast<int32_t>(n) - 1, 1, 3, up.data(),
                 vp.data()) == GW_FAILURE)
        return nullptr;
    if (uParameters)
        up = *uParameters;
    if (vParameters)
        vp = *vParameters;
    gw_surface* record = nullptr;
    if (N_fitsic(g.data(), static_cast<int32_t>(count) - 1, static_cast<int32_t>(n) - 1, up.data(), vp.data(),
                 du, dv, closedU, closedV, record, bracket) == GW_FAILURE)
        return nullptr;
    // Interpolated constant data are constant: pole borders of open directions get the pole exactly.
    auto setRow = [&](bool alongU, int index, const Point3d& p) {
        const int items = alongU ? record->nu : record->nv;
        for (int k = 0; k < items; ++k) {
            double* q = alongU ? record->Point(k, index) : record->Point(index, k);
            q[0] = p.x, q[1] = p.y, q[2] = p.z;
        }
    };
    if (!closedV && pole[0])
        setRow(true, 0, grid[0]);
    if (!closedV && pole[1])
        setRow(true, record->nv - 1, grid[(n - 1) * count]);
    if (!closedU && pole[2])
        setRow(false, 0, grid[0]);
    if (!closedU && pole[3])
        setRow(false, record->nu - 1, grid[count - 1]);
    return CopyBSplineSurfaceFrom(*record);
}

// Both parameter arrays are indexed [j * h + i] for the meeting of first[i] and second[j]; one
// holds the parameter on first[i], the other that on second[j]. In the result, the curves of first
// lie at constant u and those of second at constant v.
IwBSplineSurface* GordonSurface(const std::vector<IwBSplineCurve*>& first,
                                const std::vector<IwBSplineCurve*>& second,
                                const std::vector<double>& firstParameters,
                                const std::vector<double>& secondParameters, bool closedSecond,
                                bool closedFirst) {
    const size_t h = first.size(), l = second.size();
    if (h < 2 || l < 2 || firstParameters.size() != h * l || secondParameters.size() != h * l ||
        std::find(first.begin(), first.end(), nullptr) != first.end() ||
        std::find(second.begin(), second.end(), nullptr) != second.end())
        return nullptr;
    std::vector<IwObject*> all(first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    const double tolerance = 10 * ToleranceForObjectList2(all, false);
    std::vector<double> rowsA(h * l), rowsB(h * l);
    for (size_t j = 0; j < l; ++j)
        for (size_t i = 0; i < h; ++i) {
            // PrepareNetworkCurves expects one row per curve, so the values for first are
            // transposed while those for second already have that layout. With h = 2 and l = 3,
            // the meeting i = 1, j = 0 moves from index 1 to index 3.
            rowsA[i * l + j] = firstParameters[j * h + i];
            rowsB[j * h + i] = secondParameters[j * h + i];
        }
    std::vector<double> pA, pB;
    std::vector<IwBSplineCurve*> preparedA, preparedB;
    auto cleanup = [&]() {
        for (IwBSplineCurve* c : preparedA)
            delete c;
        for (IwBSplineCurve* c : preparedB)
            delete c;
    };
    // The outputs cross over: refitting first yields pB, the places along v where the second
    // family sits, and refitting second yields pA for u. If the second call fails, the curves from
    // the first still need freeing.
    if (!PrepareNetworkCurves(first, rowsA, h, l, tolerance, 2, 1, pB, preparedA) ||
        !PrepareNetworkCurves(second, rowsB, l, h, tolerance, 2, 1, pA, preparedB)) {
        cleanup();
        return nullptr;
    }
    // The families may miss each other slightly, so the grid takes the midpoint of the two
    // original curves at each meeting. Rows run over first, matching the count = h, n = l passed
    // to the surface fit.
    std::vector<Point3d> grid;
    for (size_t j = 0; j < l; ++j)
        for (size_t i = 0; i < h; ++i)
            grid.push_back(MidPoint(Evaluate(*first[i], firstParameters[j * h + i]),
                                    Evaluate(*second[j], secondParameters[j * h + i])));
    // The three surfaces have to agree in parameters and closure to be combined: pA with
    // closedFirst in u, pB with closedSecond in v.
    SurfacePtr s1(SkinCurvesToSurface(preparedA, 3, closedFirst, false, &pA));
    SurfacePtr s2(SkinCurvesToSurface(preparedB, 3, closedSecond, true, &pB));
    SurfacePtr s3(FitSurfaceThroughGrid(grid.data(), h, l, 3, 3, closedFirst, closedSecond, &pA, &pB));
    // The prepared curves have served their purpose; freeing them before the checks covers each
    // exit that follows.
    cleanup();
    if (!s1 || !s2 || !s3)
        return nullptr;
    gw_Bracket bracket;
    gw_surface* records[3] = {IwSurfaceToNLib(s1.get(), bracket), IwSurfaceToNLib(s2.get(), bracket),
                              IwSurfaceToNLib(s3.get(), bracket)};
    if (!records[0] || !records[1] || !records[2])
        return nullptr;
    // Knots meant to equal a meeting parameter can differ by rounding between the three surfaces.
    // Setting those within 1e-8 of the range (2e-8 for a range of 2) to the same value gives
    // N_gordon matching knots instead of near duplicates.
    const double su = (pA.back() - pA.front()) * 1e-8, sv = (pB.back() - pB.front()) * 1e-8;
    for (gw_surface* r : records) {
        for (double a : pA)
            SnapKnotValues(r->uknots.values, r->uknots.Count(), a, su);
        for (double b : pB)
            SnapKnotValues(r->vknots.values, r->vknots.Count(), b, sv);
    }
    gw_surface* result = nullptr;
    if (N_gordon(records[0], records[1], records[2], result, bracket) == GW_FAILURE)
        return nullptr;
    return CopyBSplineSurfaceFrom(*result);
}
