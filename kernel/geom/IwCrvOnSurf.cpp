/*
 * Evaluates a (u, v) curve through a surface by the chain rule: the curve gives u, v and their
 * derivatives at t, the surface gives its partials there, and the two are combined. The bounding
 * box takes the same path, with boxes in place of points.
 */
#include "kernel/geom/IwCrvOnSurf.h"

#include <new>

IwCrvOnSurf::IwCrvOnSurf(IwContext& context, const IwCurve& uvCurve, const IwSurface& surface)
    : IwCurve(context), m_uvCurve(uvCurve), m_surface(surface) {}

IwStatus IwCrvOnSurf::Copy(IwContext& context, IwCurve*& copy) const {
    copy = new (std::nothrow) IwCrvOnSurf(context, m_uvCurve, m_surface);
    return copy ? IW_SUCCESS : IW_ERR_OUT_OF_MEMORY;
}

IwStatus IwCrvOnSurf::Evaluate(double t, long derivatives, IwEvalSide_Type side, IwVector3d* results) const {
    if (derivatives < 0 || derivatives > 2 || !results)
        return derivatives > 2 ? IW_ERR_NOT_SUPPORTED : IW_ERR_BAD_ARGUMENT;
    IwVector3d c[3];
    IwStatus status = m_uvCurve.Evaluate(t, derivatives, side, c);
    if (status != IW_SUCCESS)
        return status;
    // Filled as S, Su, Sv, Suu, Suv, Svv, the order the sums below rely on.
    IwVector3d s[6];
    status = m_surface.Evaluate(IwPoint2d(c[0].x, c[0].y), derivatives, s);
    if (status != IW_SUCCESS)
        return status;
    results[0] = s[0];
    if (derivatives >= 1) {
        const double du = c[1].x, dv = c[1].y;
        results[1] = s[1] * du + s[2] * dv;
        if (derivatives == 2) {
            const double ddu = c[2].x, ddv = c[2].y;
            // The first three terms come from the surface's bending, the last two from the (u, v)
            // curve's own acceleration.
            results[2] = s[3] * (du * du) + s[4] * (2 * du * dv) + s[5] * (dv * dv) + s[1] * ddu + s[2] * ddv;
        }
    }
    return IW_SUCCESS;
}

IwExtent3d IwCrvOnSurf::CalculateBoundingBox() const {
    IwExtent3d uvBox;
    IwExtent3d box;
    if (m_uvCurve.CalculateBoundingBox(m_uvCurve.GetNaturalInterval(), uvBox) != IW_SUCCESS)
        return box;
    // The curve may fill little of this rectangle, so the resulting box can be larger than the
    // curve needs.
    const IwExtent2d domain(uvBox.GetMin().x, uvBox.GetMin().y, uvBox.GetMax().x, uvBox.GetMax().y);
    if (m_surface.CalculateBoundingBox(domain, box) != IW_SUCCESS)
        return IwExtent3d();
    return box;
}
