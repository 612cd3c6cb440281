// A plane: S(u, v) = origin + u · x + v · y over a finite (u, v) domain.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwSurface.h"

class IwPlane : public IwSurface {
public:
    IwPlane(IwContext& context, const IwAxis2Placement& frame, const IwExtent2d& domain);

    IwKind_Type GetType() const override { return IW_PLANE; }
    bool IsKindOf(IwKind_Type kind) const override { return kind == IW_PLANE || IwSurface::IsKindOf(kind); }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    IwExtent2d GetNaturalUVDomain() const override { return m_domain; }
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    bool IsPeriodic(IwSurfParamType) const override { return false; }
    IwStatus Transform(const IwTransform& transform) override;
    IwBSplineSurface* CreateNurbsForm(IwContext& context) const override;

    const IwAxis2Placement& GetPlacement() const { return m_frame; }
    IwVector3d GetNormal() const { return m_frame.GetZAxis(); }

    // True when the surface is a plane: every control point within the recognition tolerance of the plane of
    // its corners. The tolerance is toleranceFactor × 1e-6 × (1 + the size of the net's box). The frame gets
    // that plane.
    static bool IsNurbSurfacePlane(const IwBSplineSurface& surface, double toleranceFactor,
                                   IwAxis2Placement* frame);

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    IwAxis2Placement m_frame;
    IwExtent2d m_domain;
};
