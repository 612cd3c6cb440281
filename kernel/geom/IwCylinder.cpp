/*
 * Holds a cylinder as a frame, a radius and a domain with u as angle and v as length along the
 * axis. Edits validate first, then change members between the two notifications, so a refused edit
 * alters and announces nothing. The Open CASCADE surface takes only frame and radius, so it is not
 * trimmed to the domain.
 */
#include "kernel/geom/IwCylinder.h"

#include "kernel/geom/IwAnalyticFrame.h"

#include <Geom_CylindricalSurface.hxx>

#include <cmath>

IwCylinder::IwCylinder(IwContext& context, const IwAxis2Placement& frame, double radius,
                       const IwExtent2d& domain)
    : IwSurface(context), m_frame(frame), m_radius(radius), m_domain(domain) {}

IwStatus IwCylinder::Copy(IwContext& context, IwSurface*& copy) const {
    auto* cylinder = new IwCylinder(context, m_frame, m_radius, m_domain);
    cylinder->CopyAttributesFrom(*this);
    copy = cylinder;
    return IW_SUCCESS;
}

IwStatus IwCylinder::SetNaturalUVDomain(const IwExtent2d& domain) {
    // Only u is capped, at one full turn plus slack for rounding; v may have any length.
    if (domain.IsEmpty() || domain.GetUInterval().GetLength() > 2 * M_PI + 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_domain = domain;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

bool IwCylinder::IsPeriodic(IwSurfParamType direction) const {
    return direction == IW_SP_U && std::abs(m_domain.GetUInterval().GetLength() - 2 * M_PI) < 1e-12;
}

IwStatus IwCylinder::Transform(const IwTransform& transform) {
    IwAxis2Placement frame = m_frame;
    double scale;
    bool reflected;
    if (!TransformFrame(transform, frame, scale, reflected))
        return IW_ERR_NOT_SUPPORTED;
    // With scale 2, v from 1 to 3 becomes 2 to 6, or -6 to -2 when reflected; u, an angle, is not
    // scaled.
    const IwExtent1d& v = m_domain.GetVInterval();
    // A reflection reverses the axis: v runs the other way.
    IwExtent1d nv = reflected ? IwExtent1d(-v.GetMax() * scale, -v.GetMin() * scale)
                              : IwExtent1d(v.GetMin() * scale, v.GetMax() * scale);
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_frame = frame;
    m_radius *= scale;
    m_domain.SetVInterval(nv);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

Handle(Geom_Surface) IwCylinder::BuildGeomSurface() const {
    // The negated test also rejects a NaN radius.
    if (!(m_radius > 0))
        return nullptr;
    return new Geom_CylindricalSurface(m_frame.ToAx3(), m_radius);
}
