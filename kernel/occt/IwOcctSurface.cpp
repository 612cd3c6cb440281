#include "kernel/occt/IwOcctSurface.h"

#include <gp_Trsf.hxx>

IwOcctSurface::IwOcctSurface(IwContext& crContext, const Handle(Geom_Surface) & hSurface,
                             const IwExtent2d& sDomain)
    : IwSurface(crContext), m_h(hSurface), m_sDomain(sDomain) {}

IwStatus IwOcctSurface::Copy(IwContext& crContext, IwSurface*& rpCopy) const {
    // The form is shared: it is never written into (Transform makes a new one).
    IwOcctSurface* pCopy = new IwOcctSurface(crContext, m_h, m_sDomain);
    pCopy->CopyAttributesFrom(*this);
    rpCopy = pCopy;
    return IW_SUCCESS;
}

bool IwOcctSurface::IsPeriodic(IwSurfParamType eDirection) const {
    return eDirection == IW_SP_U ? m_h->IsUPeriodic() : m_h->IsVPeriodic();
}

IwStatus IwOcctSurface::Transform(const IwTransform& crTransform) {
    double dScale = 1;
    if (!crTransform.IsSimilarity(&dScale))
        return IW_ERR_NOT_SUPPORTED;
    gp_Trsf sTrsf;
    sTrsf.SetValues(crTransform(0, 0), crTransform(0, 1), crTransform(0, 2), crTransform(0, 3),
                    crTransform(1, 0), crTransform(1, 1), crTransform(1, 2), crTransform(1, 3),
                    crTransform(2, 0), crTransform(2, 1), crTransform(2, 2), crTransform(2, 3));
    // A new form: the old one may be shared with copies and with OpenCASCADE shapes made from it.
    Handle(Geom_Surface) hMoved = Handle(Geom_Surface)::DownCast(m_h->Transformed(sTrsf));
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_h = hMoved;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwOcctSurface::SetNaturalUVDomain(const IwExtent2d& sDomain) {
    if (sDomain.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_sDomain = sDomain;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}
