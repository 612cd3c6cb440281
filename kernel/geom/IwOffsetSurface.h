// A surface offset from a base surface along its unit normal: S(u, v) = B(u, v) + d · N(u, v).
#pragma once

#include "kernel/geom/IwSurface.h"

class IwOffsetSurface : public IwSurface {
public:
    // Takes ownership of the base surface.
    IwOffsetSurface(IwContext& context, IwSurface* base, double distance);
    ~IwOffsetSurface() override;

    IwKind_Type GetType() const override { return IW_OFFSET_SURFACE; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_OFFSET_SURFACE || IwSurface::IsKindOf(kind);
    }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    IwExtent2d GetNaturalUVDomain() const override;
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    bool IsPeriodic(IwSurfParamType direction) const override;
    IwStatus Transform(const IwTransform& transform) override;
    // An approximation within 1e-4 of the offset over its domain, or null.
    IwBSplineSurface* CreateNurbsForm(IwContext& context) const override;

    const IwSurface* GetBaseSurface() const { return m_base; }
    double GetDistance() const { return m_distance; }
    void SetDistance(double distance);

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    IwSurface* m_base;
    double m_distance;
};
