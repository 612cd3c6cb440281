// A sphere: S(u, v) = origin + r cos v (cos u · x + sin u · y) + r sin v · z, u in [0, 2pi],
// v in [-pi/2, pi/2] (the poles at the ends of v).
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwSurface.h"

class IwBSplineSurface;

class IwSphere : public IwSurface {
public:
    IwSphere(IwContext& context, const IwAxis2Placement& frame, double radius, const IwExtent2d& domain);
    // The whole sphere.
    IwSphere(IwContext& context, const IwAxis2Placement& frame, double radius);

    IwKind_Type GetType() const override { return IW_SPHERE; }
    bool IsKindOf(IwKind_Type kind) const override { return kind == IW_SPHERE || IwSurface::IsKindOf(kind); }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    IwExtent2d GetNaturalUVDomain() const override { return m_domain; }
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    bool IsPeriodic(IwSurfParamType direction) const override;
    IwStatus Transform(const IwTransform& transform) override;

    const IwAxis2Placement& GetPlacement() const { return m_frame; }
    IwPoint3d GetCenter() const { return m_frame.GetOrigin(); }
    double GetRadius() const { return m_radius; }

    // The whole sphere on the frame (origin the centre) with the radius; null for radius ≤ 0.
    static IwSphere* CreateCanonical(IwContext& context, const IwAxis2Placement& frame, double radius);
    // Recognises a NURBS surface that is (part of) a sphere within the recognition tolerance: true with a new
    // whole sphere, its z axis through the surface's poles when it has them. sphere is null when false.
    static bool IsNurbSurfaceSphere(IwContext& context, const IwBSplineSurface& surface, IwSphere*& sphere,
                                    double toleranceFactor);

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    IwAxis2Placement m_frame;
    double m_radius;
    IwExtent2d m_domain;
};
