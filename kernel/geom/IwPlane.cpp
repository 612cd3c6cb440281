/*
 * Implements a bounded plane as a placement frame plus a (u, v) rectangle. The parameters are
 * lengths along the frame's axes, so a scaling transform has to change the rectangle as well as
 * the frame. The OpenCASCADE plane is infinite and carries only the frame, while the NURBS form
 * covers just the rectangle.
 */
#include "kernel/geom/IwPlane.h"

#include "kernel/geom/IwAnalyticFrame.h"
#include "kernel/geom/IwBSplineSurface.h"

#include <Geom_Plane.hxx>

IwPlane::IwPlane(IwContext& context, const IwAxis2Placement& frame, const IwExtent2d& domain)
    : IwSurface(context), m_frame(frame), m_domain(domain) {}

IwStatus IwPlane::Copy(IwContext& context, IwSurface*& copy) const {
    auto* plane = new IwPlane(context, m_frame, m_domain);
    plane->CopyAttributesFrom(*this);
    copy = plane;
    return IW_SUCCESS;
}

IwStatus IwPlane::SetNaturalUVDomain(const IwExtent2d& domain) {
    // A domain of zero width passes, since only crossed ends count as empty.
    if (domain.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_domain = domain;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwStatus IwPlane::Transform(const IwTransform& transform) {
    // Works on a copy, so a refused transform leaves the plane unchanged.
    IwAxis2Placement frame = m_frame;
    double scale;
    bool reflected;
    if (!TransformFrame(transform, frame, scale, reflected))
        return IW_ERR_NOT_SUPPORTED;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_frame = frame;
    // S'(u, v) = o' + u s x' + v s y': the same points at scaled parameters.
    const IwExtent1d& u = m_domain.GetUInterval();
    const IwExtent1d& v = m_domain.GetVInterval();
    // With scale 2, u in [0, 10] becomes [0, 20], and the point once at u = 10 is now at u = 20.
    m_domain = IwExtent2d(u.GetMin() * scale, v.GetMin() * scale, u.GetMax() * scale, v.GetMax() * scale);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return IW_SUCCESS;
}

IwBSplineSurface* IwPlane::CreateNurbsForm(IwContext& context) const {
    if (m_domain.IsEmpty())
        return nullptr;
    const IwExtent1d& u = m_domain.GetUInterval();
    const IwExtent1d& v = m_domain.GetVInterval();
    double net[12];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            IwPoint3d p =
                m_frame.LocalToGlobal({i ? u.GetMax() : u.GetMin(), j ? v.GetMax() : v.GetMin(), 0});
            // Points are stored with u running fastest, 3 doubles apart in u and 6 in v: the
            // corner i = 1, j = 1 starts at 9. The strides passed to SetExpert must match.
            double* o = net + 6 * j + 3 * i;
            o[0] = p.x, o[1] = p.y, o[2] = p.z;
        }
    // Using the domain ends as knots keeps each point at the same (u, v) as on the plane.
    double uk[4] = {u.GetMin(), u.GetMin(), u.GetMax(), u.GetMax()};
    double vk[4] = {v.GetMin(), v.GetMin(), v.GetMax(), v.GetMax()};
    auto* surface = new IwBSplineSurface(context);
    if (surface->SetExpert(1, 1, 9, 0, 4, uk, 4, vk, false, 3, 6, net) != IW_SUCCESS) {
        delete surface;
        return nullptr;
    }
    return surface;
}

Handle(Geom_Surface) IwPlane::BuildGeomSurface() const {
    return new Geom_Plane(m_frame.ToAx3());
}
