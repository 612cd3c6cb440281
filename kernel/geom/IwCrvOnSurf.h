// A curve lying on a surface: a (u, v) curve mapped through the surface, evaluated exactly with its
// derivatives. It refers to both curves without owning them; they must outlive it.
#pragma once

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"

inline constexpr IwKind_Type IW_CRV_ON_SURF = static_cast<IwKind_Type>(14010);

class IwCrvOnSurf : public IwCurve {
public:
    // uvCurve: a curve whose x and y are the surface's u and v.
    IwCrvOnSurf(IwContext& context, const IwCurve& uvCurve, const IwSurface& surface);

    IwKind_Type GetType() const override { return IW_CRV_ON_SURF; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_CRV_ON_SURF || IwCurve::IsKindOf(kind);
    }

    const IwCurve& GetUVCurve() const { return m_uvCurve; }
    const IwSurface& GetSurface() const { return m_surface; }

    // A copy in the context referring to the same two curves.
    IwStatus Copy(IwContext& context, IwCurve*& copy) const override;
    long GetDim() const override { return 3; }
    long GetDegree() const override { return m_uvCurve.GetDegree(); }
    bool IsRational() const override { return m_uvCurve.IsRational() || m_surface.IsRational(); }
    bool IsPeriodic() const override { return m_uvCurve.IsPeriodic(); }
    IwExtent1d GetNaturalInterval() const override { return m_uvCurve.GetNaturalInterval(); }
    // Up to the second derivative; more fails with IW_ERR_NOT_SUPPORTED.
    IwStatus Evaluate(double t, long derivatives, IwEvalSide_Type side, IwVector3d* results) const override;
    // The curve follows its surface: moving it alone is not possible.
    IwStatus Transform(const IwTransform&) override { return IW_ERR_NOT_SUPPORTED; }
    // The surface's box over the (u, v) curve's box.
    IwExtent3d CalculateBoundingBox() const override;
    using IwCurve::CalculateBoundingBox;

protected:
    // No OpenCASCADE form: solves that need one fail with IW_ERR_EMPTY_OBJECT.
    Handle(Geom_Curve) BuildGeomCurve() const override { return {}; }
    Handle(Geom2d_Curve) BuildGeom2dCurve() const override { return {}; }

private:
    const IwCurve& m_uvCurve;
    const IwSurface& m_surface;
};
