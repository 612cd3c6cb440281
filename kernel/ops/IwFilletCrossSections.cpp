#include "kernel/ops/IwFilletCrossSections.h"

#include <cmath>
#include <vector>

#include "kernel/geom/IwBSplineCurve.h"

namespace {

// A clamped Bezier curve of the (weighted, w last) control points; null when the kernel refuses it.
IwBSplineCurve* NewBezier(IwContext& context, long degree, bool rational, const std::vector<double>& points) {
    std::vector<double> knots(static_cast<size_t>(2 * (degree + 1)));
    for (size_t i = 0; i < knots.size(); ++i)
        knots[i] = i <= static_cast<size_t>(degree) ? 0.0 : 1.0;
    auto* curve = new (std::nothrow) IwBSplineCurve(context);
    if (curve && curve->SetExpert(3, degree, 0, 0, static_cast<long>(knots.size()), knots.data(), rational,
                                  rational ? 4 : 3, points.data()) != IW_SUCCESS) {
        delete curve;
        curve = nullptr;
    }
    return curve;
}

} // namespace

IwBSplineCurve* IwCircularCrossSectionFSG::CreateSection(IwContext& context, const IwFilletContact& a,
                                                         const IwFilletContact& b) const {
    // The arc's middle control point is where the two tangent lines meet; its weight is cos of half the
    // arc's angle.
    const IwVector3d ta = a.across.Unit(), tb = b.across.Unit() * -1.0;
    const IwVector3d chord = b.point - a.point;
    const IwVector3d n = ta.Cross(tb);
    if (!(n.LengthSquared() > 1e-24) || !(chord.LengthSquared() > 1e-24))
        return nullptr;
    // a + s ta = b - u tb, solved in the plane of the two directions.
    const double c = ta.Dot(tb);
    const double da = chord.Dot(ta), db = chord.Dot(tb);
    const double det = 1 - c * c;
    if (!(det > 1e-12))
        return nullptr;
    const double s = (da - c * db) / det;
    if (!(s > 0))
        return nullptr;
    const IwPoint3d corner = a.point + ta * s;
    const double w = std::sqrt(0.5 * (1 + c));
    if (!(w > 1e-6))
        return nullptr;
    const std::vector<double> points = {a.point.x,    a.point.y,    a.point.z,    1,
                                        corner.x * w, corner.y * w, corner.z * w, w,
                                        b.point.x,    b.point.y,    b.point.z,    1};
    return NewBezier(context, 2, true, points);
}

IwBSplineCurve* IwLinearCrossSectionFSG::CreateSection(IwContext& context, const IwFilletContact& a,
                                                       const IwFilletContact& b) const {
    if (!((b.point - a.point).LengthSquared() > 1e-24))
        return nullptr;
    return NewBezier(context, 1, false, {a.point.x, a.point.y, a.point.z, b.point.x, b.point.y, b.point.z});
}

IwBSplineCurve* IwBlendCurveCrossSectionFSG::CreateSection(IwContext& context, const IwFilletContact& a,
                                                           const IwFilletContact& b) const {
    if (m_iContinuity < 1 || m_iContinuity > 3)
        return nullptr;
    // Along a face's normal section by arc length s from the contact: C' = T, C'' = κ N and
    // C''' = κ' N − κ² T. At b the blend arrives against b's across direction.
    const IwVector3d ta = a.across.Unit(), tb = b.across.Unit() * -1.0;
    IwTArray<IwVector3d> derivatives;
    if (m_iContinuity >= 2) {
        derivatives.Add(a.normal * a.curvature);
        derivatives.Add(b.normal * b.curvature);
    }
    if (m_iContinuity >= 3) {
        derivatives.Add(a.normal * a.curvatureRate - ta * (a.curvature * a.curvature));
        // Running backwards along b's section flips the sign of the odd derivative.
        derivatives.Add((b.normal * b.curvatureRate - b.across.Unit() * (b.curvature * b.curvature)) * -1.0);
    }
    IwBSplineCurve* curve = nullptr;
    if (IwBSplineCurve::CreateFairBlendCurve(context, m_dBulge, a.point, ta, b.point, tb,
                                             derivatives.GetSize() ? &derivatives : nullptr,
                                             curve) != IW_SUCCESS)
        return nullptr;
    return curve;
}
