// A circular cone: S(u, v) = origin + (r + v sin a)(cos u · x + sin u · y) + v cos a · z, with r the
// radius at v = 0 and a the half angle (0 < |a| < pi/2); v runs along the slant.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwSurface.h"

class IwBSplineSurface;

class IwCone : public IwSurface {
public:
    IwCone(IwContext& context, const IwAxis2Placement& frame, double radius, double halfAngle,
           const IwExtent2d& domain);

    IwKind_Type GetType() const override { return IW_CONE; }
    bool IsKindOf(IwKind_Type kind) const override { return kind == IW_CONE || IwSurface::IsKindOf(kind); }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    IwExtent2d GetNaturalUVDomain() const override { return m_domain; }
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    bool IsPeriodic(IwSurfParamType direction) const override;
    IwStatus Transform(const IwTransform& transform) override;

    const IwAxis2Placement& GetPlacement() const { return m_frame; }
    double GetRadius() const { return m_radius; }
    double GetHalfAngle() const { return m_halfAngle; }
    // Height along the axis covered by the v domain.
    double GetHeight() const;
    IwPoint3d GetApex() const;

    // Recognises a NURBS surface that is a cone (not a cylinder) within the recognition tolerance: true with
    // a new cone covering the same heights, v from the lowest one. cone is null when false.
    static bool IsNurbSurfaceCone(IwContext& context, const IwBSplineSurface& surface, IwCone*& cone,
                                  double toleranceFactor);

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    IwAxis2Placement m_frame;
    double m_radius;
    double m_halfAngle;
    IwExtent2d m_domain;
};
