// A circular cylinder: S(u, v) = origin + r (cos u · x + sin u · y) + v · z, u an angle in radians.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwSurface.h"

class IwBSplineSurface;

class IwCylinder : public IwSurface {
public:
    IwCylinder(IwContext& context, const IwAxis2Placement& frame, double radius, const IwExtent2d& domain);

    IwKind_Type GetType() const override { return IW_CYLINDER; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_CYLINDER || IwSurface::IsKindOf(kind);
    }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    IwExtent2d GetNaturalUVDomain() const override { return m_domain; }
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    bool IsPeriodic(IwSurfParamType direction) const override;
    IwStatus Transform(const IwTransform& transform) override;

    const IwAxis2Placement& GetPlacement() const { return m_frame; }
    double GetRadius() const { return m_radius; }
    double GetHeight() const { return m_domain.GetVInterval().GetLength(); }

    // Recognises a NURBS surface that is a cylinder within the recognition tolerance (see
    // IwPlane::IsNurbSurfacePlane): true with a new cylinder covering the same height, its u starting at the
    // surface's first corner. cylinder is null when false.
    static bool IsNurbSurfaceCylinder(IwContext& context, const IwBSplineSurface& surface,
                                      IwCylinder*& cylinder, double toleranceFactor);

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    IwAxis2Placement m_frame;
    double m_radius;
    IwExtent2d m_domain;
};
