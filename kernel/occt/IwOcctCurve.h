// A curve kept exactly in its OpenCASCADE form (lines, circles, conics, offsets...), so that its
// parametrisation, which the UV curves of its edge follow, stays as OpenCASCADE made it. It is a B-spline
// curve all the same: its record holds the NURBS form over its range (the same parametrisation for lines,
// the same shape for the others), made on first use. The exact form gives evaluation and the OpenCASCADE
// form until the record is written into (notification 4); from then on the record is the curve.
#pragma once

#include "kernel/geom/IwBSplineCurve.h"

class IwOcctCurve : public IwBSplineCurve {
public:
    // The curve over [dFirst, dLast]; without a range (dFirst >= dLast) over the curve's own bounds, and
    // with an empty record when those are infinite.
    IwOcctCurve(IwContext& crContext, const Handle(Geom_Curve) & hCurve, double dFirst = 0, double dLast = 0);
    IwOcctCurve(IwContext& crContext, const Handle(Geom2d_Curve) & hCurve, double dFirst = 0,
                double dLast = 0);

    void Notify(IwNotification_Type eNotification, void* pData = nullptr) override;
    IwStatus Copy(IwContext& crContext, IwCurve*& rpCopy) const override;
    long GetDim() const override;
    IwExtent1d GetNaturalInterval() const override;
    IwStatus Evaluate(double t, long lDerivatives, IwEvalSide_Type eSide,
                      IwVector3d* pResults) const override;
    IwStatus Transform(const IwTransform& crTransform) override;
    IwExtent3d CalculateBoundingBox() const override;
    using IwCurve::CalculateBoundingBox;

    // Whether the exact OpenCASCADE form still stands for the curve.
    bool HasExactForm() const { return !m_h3d.IsNull() || !m_h2d.IsNull(); }
    const Handle(Geom_Curve) & GetExact3d() const { return m_h3d; }
    const Handle(Geom2d_Curve) & GetExact2d() const { return m_h2d; }
    IwExtent1d GetRange() const { return m_sRange; }

protected:
    Handle(Geom_Curve) BuildGeomCurve() const override;
    Handle(Geom2d_Curve) BuildGeom2dCurve() const override;
    void FillPendingRecord() override;

private:
    IwOcctCurve(IwContext& crContext, const IwOcctCurve& crFrom);

    Handle(Geom_Curve) m_h3d;
    Handle(Geom2d_Curve) m_h2d;
    IwExtent1d m_sRange;
    bool m_bKeepExact = false; // set while our own writes run
    bool m_bFilling = false;   // set while the pending record is made
};
