#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwTransform.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The trim curves of every use of the face's loops, each once (a use and its mate share one).
std::vector<IwCurve*> CollectTrimCurves(const IwFace& face) {
    std::vector<IwCurve*> curves;
    IwTArray<IwLoop*> loops;
    face.GetLoops(loops);
    for (size_t i = 0; i < loops.GetSize(); ++i)
        for (int side = 0; side < 2; ++side) {
            IwLoopuse* loopuse = loops[i]->GetLoopuse(side);
            if (!loopuse)
                continue;
            IwTArray<IwEdgeuse*> uses;
            loopuse->GetEdgeuses(uses);
            for (size_t k = 0; k < uses.GetSize(); ++k) {
                IwCurve* curve = uses[k]->GetUVTrimCurve();
                if (curve && std::find(curves.begin(), curves.end(), curve) == curves.end())
                    curves.push_back(curve);
            }
        }
    return curves;
}

// The NURBS form of an analytic surface keeps the trims only when it has the same domain and the same point
// at each parameter (planes do; the rational arcs of cylinders, cones and spheres do not).
bool SameParametrisation(const IwSurface& nurbs, const IwSurface& surface) {
    const IwExtent2d a = nurbs.GetNaturalUVDomain(), b = surface.GetNaturalUVDomain();
    if (a.GetMin().DistanceBetween(b.GetMin()) > 1e-12 || a.GetMax().DistanceBetween(b.GetMax()) > 1e-12)
        return false;
    IwExtent3d box;
    if (surface.CalculateBoundingBox(b, box) != IW_SUCCESS || !box.IsInitialized())
        return false;
    const double tolerance = 1e-9 * (1 + box.GetMax().DistanceBetween(box.GetMin()));
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            const IwPoint2d uv(b.GetUInterval().Evaluate(i / 4.0), b.GetVInterval().Evaluate(j / 4.0));
            IwPoint3d p, q;
            if (nurbs.EvaluatePoint(uv, p) != IW_SUCCESS || surface.EvaluatePoint(uv, q) != IW_SUCCESS ||
                p.DistanceBetween(q) > tolerance)
                return false;
        }
    return true;
}

} // namespace

IwStatus IwFace::SwapUV() {
    if (!m_pSurface || !m_apFaceuses[0] || !m_apFaceuses[1])
        return IW_ERR_EMPTY_OBJECT;
    if (!m_pSurface->IsKindOf(IW_BSPLINE_SURFACE)) {
        IwBSplineSurface* nurbs = m_pSurface->CreateNurbsForm(GetContext());
        if (!nurbs)
            return IW_ERR_NOT_SUPPORTED;
        if (!SameParametrisation(*nurbs, *m_pSurface)) {
            delete nurbs;
            return IW_ERR_NOT_SUPPORTED;
        }
        delete SetSurface(nurbs);
    }
    IwStatus status = static_cast<IwBSplineSurface*>(m_pSurface)->SwapUV();
    if (status != IW_SUCCESS)
        return status;
    // Trim curves mirror in the line u = v.
    IwTransform swap;
    swap(0, 0) = swap(1, 1) = 0;
    swap(0, 1) = swap(1, 0) = 1;
    for (IwCurve* curve : CollectTrimCurves(*this))
        if ((status = curve->Transform(swap)) != IW_SUCCESS)
            return status;
    const IwExtent2d domain = m_sUVDomain;
    m_sUVDomain = IwExtent2d(domain.GetVInterval(), domain.GetUInterval());
    // The mirrored loops run the other way round; the mate face-use's loops are now the upward ones.
    std::swap(m_apFaceuses[0], m_apFaceuses[1]);
    m_apFaceuses[0]->m_eOrient = IW_OT_SAME;
    m_apFaceuses[1]->m_eOrient = IW_OT_OPPOSITE;
    IwTArray<IwLoop*> loops;
    GetLoops(loops);
    for (size_t i = 0; i < loops.GetSize(); ++i)
        std::swap(loops[i]->m_apLoopuses[0], loops[i]->m_apLoopuses[1]);
    Touch();
    return IW_SUCCESS;
}
