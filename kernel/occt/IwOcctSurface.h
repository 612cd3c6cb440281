// A surface kept exactly in its OpenCASCADE form (tori, surfaces of revolution and extrusion...), so that
// the UV curves of its face's edges stay valid.
#pragma once

#include "kernel/geom/IwSurface.h"

class IwOcctSurface : public IwSurface {
public:
    IwOcctSurface(IwContext& crContext, const Handle(Geom_Surface) & hSurface, const IwExtent2d& sDomain);

    IwStatus Copy(IwContext& crContext, IwSurface*& rpCopy) const override;
    IwExtent2d GetNaturalUVDomain() const override { return m_sDomain; }
    bool IsPeriodic(IwSurfParamType eDirection) const override;
    IwStatus Transform(const IwTransform& crTransform) override;
    IwStatus SetNaturalUVDomain(const IwExtent2d& sDomain) override;

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override { return m_h; }

private:
    Handle(Geom_Surface) m_h;
    IwExtent2d m_sDomain;
};
