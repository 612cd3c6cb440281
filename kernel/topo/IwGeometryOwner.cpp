/*
 * Sets or clears the owner pointer of a curve or surface, telling the two apart by kind before the
 * cast; an object of another kind is left alone.
 */
#include "kernel/topo/IwGeometryOwner.h"

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"

void IwLinkGeometryOwner(IwObject* pGeometry, IwTopology* pOwner) {
    if (!pGeometry)
        return;
    if (pGeometry->IsKindOf(IW_CURVE))
        static_cast<IwCurve*>(pGeometry)->SetOwner(pOwner);
    else if (pGeometry->IsKindOf(IW_SURFACE))
        static_cast<IwSurface*>(pGeometry)->SetOwner(pOwner);
}

void IwUnlinkGeometryOwner(IwObject* pGeometry, const IwTopology* pOwner) {
    if (!pGeometry)
        return;
    if (pGeometry->IsKindOf(IW_CURVE)) {
        auto* pCurve = static_cast<IwCurve*>(pGeometry);
        // An owner that lets go clears just its own link, so a curve since linked to a different
        // edge keeps the newer one.
        if (!pOwner || pCurve->GetOwner() == pOwner)
            pCurve->SetOwner(nullptr);
    } else if (pGeometry->IsKindOf(IW_SURFACE)) {
        auto* pSurface = static_cast<IwSurface*>(pGeometry);
        if (!pOwner || pSurface->GetOwner() == pOwner)
            pSurface->SetOwner(nullptr);
    }
}
