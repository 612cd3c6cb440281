/*
 * Stores a cone as a frame, a radius at v = 0, a signed half angle and a (u, v) domain, and
 * derives height, apex and the OpenCASCADE surface from them on request. Changes to the domain or
 * placement are checked first, then made between a before-change and an after-change notification,
 * so a refused call leaves the cone as it was.
 */
#include "kernel/geom/IwCone.h"

#include "kernel/geom/IwAnalyticFrame.h"

#include <Geom_ConicalSurface.hxx>
#include <Standard_Failure.hxx>

#include <cmath>

IwCone::IwCone(IwContext& context, const IwAxis2Placement& frame, double radius, double halfAngle,
               const IwExtent2d& domain)
    : IwSurface(context), m_frame(frame), m_radius(radius), m_halfAngle(halfAngle), m_domain(domain) {}

IwStatus IwCone::Copy(IwContext& context, IwSurface*& copy) const {
    auto* cone = new IwCone(context, m_frame, m_radius, m_halfAngle, m_domain);
    cone->CopyAttributesFrom(*this);
    copy = cone;
    return IW_SUCCESS;
}

IwStatus IwCone::SetNaturalUVDomain(const IwExtent2d& domain) {
    // u may span one full turn at most; the 1e-12 slack lets a rounded 2 pi through.
    if (domain.IsEmpty() || domain.GetUInterval().GetLength() > 2 * M_PI + 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_domain = domain;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

bool IwCone::IsPeriodic(IwSurfParamType direction) const {
    return direction == IW_SP_U && std::abs(m_domain.GetUInterval().GetLength() - 2 * M_PI) < 1e-12;
}

double IwCone::GetHeight() const {
    return m_domain.GetVInterval().GetLength() * std::cos(m_halfAngle);
}

IwPoint3d IwCone::GetApex() const {
    // Radius r + v sin a vanishes at v = -r / sin a.
    double v = -m_radius / std::sin(m_halfAngle);
    // v is a slant length, so cos a turns it into height: r = 3 and a = 30 degrees give v = -6 and
    // an apex about 5.196 below the origin.
    return m_frame.GetOrigin() + m_frame.GetZAxis() * (v * std::cos(m_halfAngle));
}

IwStatus IwCone::Transform(const IwTransform& transform) {
    IwAxis2Placement frame = m_frame;
    double scale;
    bool reflected;
    if (!TransformFrame(transform, frame, scale, reflected))
        return IW_ERR_NOT_SUPPORTED;
    const IwExtent1d& v = m_domain.GetVInterval();
    // A reflection negates both v and the half angle, so v sin a keeps its value while v cos a
    // changes sign: v in [1, 3] at scale 2 becomes [-6, -2].
    IwExtent1d nv = reflected ? IwExtent1d(-v.GetMax() * scale, -v.GetMin() * scale)
                              : IwExtent1d(v.GetMin() * scale, v.GetMax() * scale);
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_frame = frame;
    m_radius *= scale;
    if (reflected)
        m_halfAngle = -m_halfAngle;
    m_domain.SetVInterval(nv);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

Handle(Geom_Surface) IwCone::BuildGeomSurface() const {
    try {
        // OpenCASCADE throws on a radius or angle it cannot take, which becomes a null handle
        // here.
        return new Geom_ConicalSurface(m_frame.ToAx3(), m_halfAngle, m_radius);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
