/*
 * Implements a sphere patch as a frame, a radius and a rectangle of longitude u and latitude v.
 * The OpenCASCADE sphere is built from the frame and radius alone, so the rectangle is known only
 * to this object.
 */
#include "kernel/geom/IwSphere.h"

#include "kernel/geom/IwAnalyticFrame.h"

#include <Geom_SphericalSurface.hxx>

#include <cmath>

IwSphere::IwSphere(IwContext& context, const IwAxis2Placement& frame, double radius, const IwExtent2d& domain)
    : IwSurface(context), m_frame(frame), m_radius(radius), m_domain(domain) {}

IwSphere::IwSphere(IwContext& context, const IwAxis2Placement& frame, double radius)
    : IwSphere(context, frame, radius, IwExtent2d(0, -M_PI / 2, 2 * M_PI, M_PI / 2)) {}

IwStatus IwSphere::Copy(IwContext& context, IwSurface*& copy) const {
    auto* sphere = new IwSphere(context, m_frame, m_radius, m_domain);
    sphere->CopyAttributesFrom(*this);
    copy = sphere;
    return IW_SUCCESS;
}

IwStatus IwSphere::SetNaturalUVDomain(const IwExtent2d& domain) {
    const IwExtent1d& v = domain.GetVInterval();
    // Only the length of u is limited, so a turn may start anywhere, such as [pi, 3 pi]. Latitudes
    // must stay between the poles.
    if (domain.IsEmpty() || domain.GetUInterval().GetLength() > 2 * M_PI + 1e-12 ||
        v.GetMin() < -M_PI / 2 - 1e-12 || v.GetMax() > M_PI / 2 + 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_domain = domain;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

bool IwSphere::IsPeriodic(IwSurfParamType direction) const {
    // Only a full turn in u is periodic; v ends at the poles.
    return direction == IW_SP_U && std::abs(m_domain.GetUInterval().GetLength() - 2 * M_PI) < 1e-12;
}

IwStatus IwSphere::Transform(const IwTransform& transform) {
    IwAxis2Placement frame = m_frame;
    double scale;
    bool reflected;
    if (!TransformFrame(transform, frame, scale, reflected))
        return IW_ERR_NOT_SUPPORTED;
    const IwExtent1d& v = m_domain.GetVInterval();
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_frame = frame;
    m_radius *= scale;
    // A reflection reverses latitude in the new frame: v in [0, pi/2] becomes [-pi/2, 0]. v refers
    // into m_domain, so both ends are read into the new interval before it is stored.
    if (reflected)
        m_domain.SetVInterval(IwExtent1d(-v.GetMax(), -v.GetMin()));
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

Handle(Geom_Surface) IwSphere::BuildGeomSurface() const {
    // Also refuses a NaN radius.
    if (!(m_radius > 0))
        return nullptr;
    return new Geom_SphericalSurface(m_frame.ToAx3(), m_radius);
}
