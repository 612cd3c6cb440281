/*
 * Represents an offset surface by a base surface it owns and a signed distance, and takes its
 * domain and periodicity from the base. Changes to the domain or position are passed down to the
 * base between a pair of notifications. BuildGeomSurface lays an OpenCASCADE offset over the
 * base's own geometry, and CreateNurbsForm approximates that result with a B-spline.
 */
#include "kernel/geom/IwOffsetSurface.h"

#include "kernel/geom/IwBSplineSurface.h"

#include <GeomConvert_ApproxSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Standard_Failure.hxx>

IwOffsetSurface::IwOffsetSurface(IwContext& context, IwSurface* base, double distance)
    : IwSurface(context), m_base(base), m_distance(distance) {}

IwOffsetSurface::~IwOffsetSurface() {
    delete m_base;
}

IwStatus IwOffsetSurface::Copy(IwContext& context, IwSurface*& copy) const {
    IwSurface* base = nullptr;
    // A missing base is copied as a missing base. When copying the base fails, copy is left as it
    // was.
    if (m_base && m_base->Copy(context, base) != IW_SUCCESS)
        return IW_ERR_OUT_OF_MEMORY;
    auto* offset = new IwOffsetSurface(context, base, m_distance);
    offset->CopyAttributesFrom(*this);
    copy = offset;
    return IW_SUCCESS;
}

IwExtent2d IwOffsetSurface::GetNaturalUVDomain() const {
    // Without a base this is the single point (0, 0), which IsEmpty does not report as empty.
    return m_base ? m_base->GetNaturalUVDomain() : IwExtent2d(0, 0, 0, 0);
}

IwStatus IwOffsetSurface::SetNaturalUVDomain(const IwExtent2d& domain) {
    if (!m_base)
        return IW_ERR_EMPTY_OBJECT;
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    IwStatus status = m_base->SetNaturalUVDomain(domain);
    // Sent even when the base refuses the domain, so that each notification before a change has
    // its partner.
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return status;
}

bool IwOffsetSurface::IsPeriodic(IwSurfParamType direction) const {
    return m_base && m_base->IsPeriodic(direction);
}

void IwOffsetSurface::SetDistance(double distance) {
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    m_distance = distance;
    Notify(IW_NOTIFY_AFTER_CHANGE);
}

IwStatus IwOffsetSurface::Transform(const IwTransform& transform) {
    if (!m_base)
        return IW_ERR_EMPTY_OBJECT;
    double scale;
    if (!transform.IsSimilarity(&scale) || transform.Determinant3() < 0)
        return IW_ERR_NOT_SUPPORTED; // a reflection would turn the normal and the offset side around
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    IwStatus status = m_base->Transform(transform);
    // The distance is a length and scales with the base: 2 becomes 6 under a scaling by 3. It
    // stays as it was if the base could not be transformed.
    if (status == IW_SUCCESS)
        m_distance *= scale;
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return status;
}

IwBSplineSurface* IwOffsetSurface::CreateNurbsForm(IwContext& context) const {
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull())
        return nullptr;
    try {
        IwExtent2d d = GetNaturalUVDomain();
        // The underlying surface may be unbounded, as with a plane, so it is cut to the domain
        // before fitting. A domain without extent makes this constructor throw, which ends in
        // null.
        Handle(Geom_Surface) bounded =
            new Geom_RectangularTrimmedSurface(surface, d.GetUInterval().GetMin(), d.GetUInterval().GetMax(),
                                               d.GetVInterval().GetMin(), d.GetVInterval().GetMax());
        // Asks for tolerance 1e-4, C1 continuity both ways, degrees up to 9 and at most 100
        // segments.
        GeomConvert_ApproxSurface approx(bounded, 1e-4, GeomAbs_C1, GeomAbs_C1, 9, 9, 100, 0);
        if (!approx.HasResult())
            return nullptr;
        auto* result = new IwBSplineSurface(context);
        if (result->SetFromGeom(approx.Surface()) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

Handle(Geom_Surface) IwOffsetSurface::BuildGeomSurface() const {
    if (!m_base)
        return nullptr;
    Handle(Geom_Surface) base = m_base->GetGeomSurface();
    if (base.IsNull())
        return nullptr;
    try {
        // The last argument skips OpenCASCADE's continuity check on the base.
        return new Geom_OffsetSurface(base, m_distance, true);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
