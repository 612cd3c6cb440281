/*
 * Cuts a surface into Bezier patches, chooses grid lines from how far the patches bend, and
 * evaluates points with unit normals. Build must succeed first, since the other methods index its
 * patches and knot breaks. Patches lie row by row with u running fastest, so patch (iu, iv) is at
 * iv * nsu + iu. A B-spline surface is evaluated through its patches; another kind uses a NURBS
 * form only for the patches and is itself evaluated for points.
 */
#include "mesher/PatchGrid.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/IwBSplineSurface.h"

namespace {

// Control points are stored multiplied by their weight, which is the fourth value, so dividing by
// it gives the position in space.
inline BasePoint3D<double> At(const BezierPatch& p, uint32_t i, uint32_t j) {
    const double* q = p.points + (size_t(j) * p.nu + i) * 4;
    return {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
}

// Total turning of a polygon of n points, legs of zero length skipped.
template <class F> double PolygonTurning(uint32_t n, F point) {
    // Sums the angles between successive legs, in radians. Four points along three sides of a
    // square make two quarter turns, so the total is pi.
    double total = 0;
    BasePoint3D<double> previous;
    bool have = false;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        BasePoint3D<double> leg = point(k + 1) - point(k);
        double l2 = VectorLengthSquared(leg);
        // The limit is on the squared length, so legs up to 1e-12 are skipped. The previous
        // direction survives the gap, and the turn across coincident points still counts.
        if (l2 <= 1e-24)
            continue;
        leg = leg * (1 / std::sqrt(l2));
        if (have)
            total += std::acos(std::clamp(leg.Dot(previous), -1.0, 1.0));
        previous = leg;
        have = true;
    }
    return total;
}

// Takes unit vectors; the clamp keeps rounding just beyond 1 from making acos return NaN.
double AngleBetween(const BasePoint3D<double>& a, const BasePoint3D<double>& b) {
    return std::acos(std::clamp(a.Dot(b), -1.0, 1.0));
}

} // namespace

// The angle is in radians and must be positive. Each direction takes the larger of its control
// polygon turning and its corner normal deviation, so bending that the four corners miss still
// counts.
void CountPatchPieces(const BezierPatch& patch, double angle, int& piecesU, int& piecesV) {
    double turnU = 0, turnV = 0;
    for (uint32_t j = 0; j < patch.nv; ++j)
        turnU = std::max(turnU, PolygonTurning(patch.nu, [&](uint32_t i) { return At(patch, i, j); }));
    for (uint32_t i = 0; i < patch.nu; ++i)
        turnV = std::max(turnV, PolygonTurning(patch.nv, [&](uint32_t j) { return At(patch, i, j); }));
    BasePoint3D<double> p, n[4];
    bool ok[4];
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // A corner without a normal, such as one at a pole, drops out of the comparisons below.
    for (int c = 0; c < 4; ++c)
        ok[c] = patch.EvaluatePointAndNormal(corners[c][0], corners[c][1], p, n[c]);
    double devU = 0, devV = 0;
    if (ok[0] && ok[1])
        devU = std::max(devU, AngleBetween(n[0], n[1]));
    if (ok[2] && ok[3])
        devU = std::max(devU, AngleBetween(n[2], n[3]));
    if (ok[0] && ok[2])
        devV = std::max(devV, AngleBetween(n[0], n[2]));
    if (ok[1] && ok[3])
        devV = std::max(devV, AngleBetween(n[1], n[3]));
    // Twist: normals across the diagonal.
    if (ok[0] && ok[3] && ok[1] && ok[2]) {
        // A diagonal crosses the patch in both directions, so each is charged half of the twist.
        double twist = std::max(AngleBetween(n[0], n[3]), AngleBetween(n[1], n[2]));
        devU = std::max(devU, twist * 0.5);
        devV = std::max(devV, twist * 0.5);
    }
    constexpr int kMaxPieces = 256;
    // With a turn of 0.5 and a limit of 0.2 the ratio 2.5 gives 3 pieces. Subtracting 1e-9 stops a
    // ratio of 3 with rounding noise from becoming 4, and a flat patch is raised to 1.
    piecesU = std::clamp(int(std::ceil(std::max(turnU, devU) / angle - 1e-9)), 1, kMaxPieces);
    piecesV = std::clamp(int(std::ceil(std::max(turnV, devV) / angle - 1e-9)), 1, kMaxPieces);
}

PatchGrid::~PatchGrid() = default;

// The surface pointer is kept for Evaluate, so the surface must outlive the use of this grid.
// Results of an earlier build are dropped even when this one fails.
bool PatchGrid::Build(const IwSurface* surface, IwContext& context) {
    m_surface = surface;
    m_patches.clear();
    m_ub.clear();
    m_vb.clear();
    m_owned.reset();
    if (!surface)
        return false;
    const IwBSplineSurface* bspline = nullptr;
    if (surface->IsKindOf(IW_BSPLINE_SURFACE)) {
        bspline = static_cast<const IwBSplineSurface*>(surface);
        m_bezier = true;
    } else {
        m_owned.reset(surface->CreateNurbsForm(context));
        bspline = m_owned.get();
        m_bezier = false;
    }
    if (!bspline || bspline->IsEmpty())
        return false;
    m_controlPoints = bspline->GetNumberControlPoints(IW_SP_U) * bspline->GetNumberControlPoints(IW_SP_V);
    ConvertSurfaceToBezierPatches(bspline, m_patches, &m_ub, &m_vb);
    // The patch count must equal the product of the span counts, or the row-by-row indexing would
    // pick wrong patches.
    return !m_patches.empty() && m_patches.size() == (m_ub.size() - 1) * (m_vb.size() - 1);
}

void PatchGrid::ComputeGridLines(double angle, double u0, double u1, double v0, double v1,
                                 std::vector<double>& us, std::vector<double>& vs) const {
    size_t nsu = m_ub.size() - 1, nsv = m_vb.size() - 1;
    std::vector<int> pu(nsu, 1), pv(nsv, 1);
    // A grid line crosses the whole face, so each span takes the largest count among its patches
    // inside the window. Patches wholly outside do not refine it.
    for (size_t jv = 0; jv < nsv; ++jv) {
        if (m_vb[jv + 1] <= v0 || m_vb[jv] >= v1)
            continue;
        for (size_t iu = 0; iu < nsu; ++iu) {
            if (m_ub[iu + 1] <= u0 || m_ub[iu] >= u1)
                continue;
            int a, b;
            CountPatchPieces(m_patches[jv * nsu + iu], angle, a, b);
            pu[iu] = std::max(pu[iu], a);
            pv[jv] = std::max(pv[jv], b);
        }
    }
    // Maps breaks and subdivisions to 0..1 of the window, which needs hi > lo. Breaks 0, 1, 3 with
    // 2 and 1 pieces over 0.5 to 3 give -0.2, 0, 0.2, then 0.2 and 1; the filter leaves 0, 0.2, 1.
    auto lines = [](const std::vector<double>& breaks, const std::vector<int>& pieces, double lo, double hi,
                    std::vector<double>& out) {
        out.clear();
        out.push_back(0);
        double scale = 1 / (hi - lo);
        for (size_t k = 0; k + 1 < breaks.size(); ++k) {
            if (breaks[k + 1] <= lo || breaks[k] >= hi)
                continue;
            for (int p = 0; p <= pieces[k]; ++p) {
                double x =
                    p == pieces[k] ? breaks[k + 1] : breaks[k] + (breaks[k + 1] - breaks[k]) * p / pieces[k];
                double s = (x - lo) * scale;
                if (s > 1e-9 && s < 1 - 1e-9 && s - out.back() > 1e-9)
                    out.push_back(s);
            }
        }
        out.push_back(1);
    };
    lines(m_ub, pu, u0, u1, us);
    lines(m_vb, pv, v0, v1, vs);
}

// Takes surface parameters, not normalised ones. On false the normal is zero, though the point may
// already be set.
bool PatchGrid::Evaluate(double u, double v, BasePoint3D<double>& point, BasePoint3D<double>& normal) const {
    normal = {0, 0, 0};
    if (m_bezier) {
        size_t nsu = m_ub.size() - 1, nsv = m_vb.size() - 1;
        // upper_bound finds the first break above u, and the span is the one before it. For breaks
        // 0, 1, 2, u = 1 falls in span 1, and u = 2 is capped into span 1 as well.
        size_t iu = std::min<size_t>(std::upper_bound(m_ub.begin(), m_ub.end(), u) - m_ub.begin(), nsu);
        size_t iv = std::min<size_t>(std::upper_bound(m_vb.begin(), m_vb.end(), v) - m_vb.begin(), nsv);
        iu = iu ? iu - 1 : 0;
        iv = iv ? iv - 1 : 0;
        double s = std::clamp((u - m_ub[iu]) / (m_ub[iu + 1] - m_ub[iu]), 0.0, 1.0);
        double t = std::clamp((v - m_vb[iv]) / (m_vb[iv + 1] - m_vb[iv]), 0.0, 1.0);
        const BezierPatch& patch = m_patches[iv * nsu + iu];
        if (patch.EvaluatePointAndNormal(s, t, point, normal))
            return true;
        return false;
    }
    IwPoint3d p;
    IwVector3d du, dv;
    if (m_surface->Evaluate1stDerivatives(IwPoint2d(u, v), p, du, dv) != IW_SUCCESS)
        return false;
    point = {p.x, p.y, p.z};
    // The floor of 1e-300 keeps the thresholds above zero, so two vanishing derivatives still pass
    // the tests below.
    double scale = std::max({du.Length(), dv.Length(), 1e-300});
    double du0 = GetDomainU0(), du1 = GetDomainU1(), dv0 = GetDomainV0(), dv1 = GetDomainV1();
    // At a pole one derivative vanishes: take it a little way towards the middle of the domain.
    if (du.Length() < 1e-9 * scale) {
        double step = m_stepV;
        // Only the derivative comes from the shifted position; the point stays where it was asked
        // for.
        double v2 = v < 0.5 * (dv0 + dv1) ? v + step : v - step;
        IwPoint3d q;
        IwVector3d a, b;
        if (m_surface->Evaluate1stDerivatives(IwPoint2d(u, v2), q, a, b) != IW_SUCCESS)
            return false;
        du = a;
    }
    if (dv.Length() < 1e-9 * scale) {
        double step = m_stepU;
        double u2 = u < 0.5 * (du0 + du1) ? u + step : u - step;
        IwPoint3d q;
        IwVector3d a, b;
        if (m_surface->Evaluate1stDerivatives(IwPoint2d(u2, v), q, a, b) != IW_SUCCESS)
            return false;
        dv = b;
    }
    IwVector3d n = du.Cross(dv);
    double l = n.Length();
    // Written this way round, the test rejects NaN as well as zero length, which parallel
    // derivatives give.
    if (!(l > 0))
        return false;
    normal = {n.x / l, n.y / l, n.z / l};
    return true;
}
