// A curve kept exactly in its OpenCASCADE form (lines, circles, conics, offsets...), so that its
// parametrisation, which the UV curves of its edge follow, stays as OpenCASCADE made it.
#pragma once

#include "kernel/geom/IwCurve.h"

class IwOcctCurve : public IwCurve {
public:
    IwOcctCurve(IwContext& crContext, const Handle(Geom_Curve) & hCurve);
    IwOcctCurve(IwContext& crContext, const Handle(Geom2d_Curve) & hCurve);

    IwStatus Copy(IwContext& crContext, IwCurve*& rpCopy) const override;
    long GetDim() const override { return m_h2d.IsNull() ? 3 : 2; }
    long GetDegree() const override { return 2; }
    bool IsRational() const override { return true; }
    bool IsPeriodic() const override;
    IwExtent1d GetNaturalInterval() const override;
    IwStatus Evaluate(double t, long lDerivatives, IwEvalSide_Type eSide,
                      IwVector3d* pResults) const override;
    IwStatus Transform(const IwTransform& crTransform) override;
    IwExtent3d CalculateBoundingBox() const override;

protected:
    Handle(Geom_Curve) BuildGeomCurve() const override;
    Handle(Geom2d_Curve) BuildGeom2dCurve() const override;

private:
    Handle(Geom_Curve) m_h3d;
    Handle(Geom2d_Curve) m_h2d;
};
