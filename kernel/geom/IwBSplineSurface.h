// A NURBS surface. Its own gw_surface record is the master.
#pragma once

#include "kernel/geom/IwSurface.h"
#include "kernel/nlib/gw_Records.h"

#include <vector>

#include "kernel/geom/IwTArray.h"

class Geom_BSplineSurface;
class IwBSplineCurve;

class IwBSplineSurface : public IwSurface {
public:
    // An empty surface (no control points).
    explicit IwBSplineSurface(IwContext& context);
    IwBSplineSurface(IwContext& context, const gw_surface& record);
    ~IwBSplineSurface() override;

    // A new surface from a record, or null when the record is not a valid surface.
    static IwBSplineSurface* CreateFromRecord(IwContext& context, const gw_surface& record);

    IwKind_Type GetType() const override { return IW_BSPLINE_SURFACE; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_BSPLINE_SURFACE || IwSurface::IsKindOf(kind);
    }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    IwBSplineSurface* CopyBSpline(IwContext& context) const;
    IwBSplineSurface* CreateNurbsForm(IwContext& context) const override { return CopyBSpline(context); }

    IwExtent2d GetNaturalUVDomain() const override;
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    bool IsPeriodic(IwSurfParamType direction) const override;
    bool IsRational() const override { return m_record.rational != 0; }
    bool IsEmpty() const { return m_record.nu == 0; }
    IwStatus Transform(const IwTransform& transform) override;

    long GetDegree(IwSurfParamType direction) const {
        return direction == IW_SP_U ? m_record.udegree : m_record.vdegree;
    }
    long GetNumberControlPoints(IwSurfParamType direction) const {
        return direction == IW_SP_U ? m_record.nu : m_record.nv;
    }
    const std::vector<double>& GetKnots(IwSurfParamType direction) const {
        return direction == IW_SP_U ? m_uknots : m_vknots;
    }

    // Sets the whole surface. Knot vectors are full (endKnotForm 0: count = points + degree + 1) or lack
    // their first and last knot (endKnotForm 1). The net: point (i along u, j along v) starts at
    // net[j · rowStride + i · valuesPerPoint]; valuesPerPoint is 3 (x, y, z) or, for rational, 4
    // (x·w, y·w, z·w, w). Fails leaving the surface unchanged.
    IwStatus SetExpert(long udegree, long vdegree, long form, long endKnotForm, long uKnotCount,
                       const double* uKnots, long vKnotCount, const double* vKnots, bool rational,
                       long valuesPerPoint, long rowStride, const double* net);
    // Copies control points [u0, u1] × [v0, v1] into out with the same layout as SetExpert. form 1 gives
    // homogeneous points (x·w, y·w, z·w, w; w = 1 when not rational), form 0 x, y, z (the fourth value of a
    // 4-value slot is left unwritten).
    IwStatus GetControlPointsExpert(long form, long u0, long u1, long v0, long v1, long valuesPerPoint,
                                    long rowStride, double* out) const;
    IwPoint3d GetControlPoint(long i, long j) const;
    double GetWeight(long i, long j) const;

    // Exchanges the u and v directions (S'(v, u) = S(u, v)); the normal turns around.
    IwStatus SwapUV();
    // Reverses one direction over the same interval: S'(u, v) = S(a + b - u, v) for IW_SP_U.
    IwStatus ReverseParameterization(IwSurfParamType direction);

    // The surface's own record (write only with notifications; sizes fixed).
    gw_surface* GetGwNurbPointer() { return IsEmpty() ? nullptr : &m_record; }
    const gw_surface* GetGwNurbPointer() const { return IsEmpty() ? nullptr : &m_record; }
    IwStatus SetFromGwNurbs(const gw_surface& record);

    // The surface continued beyond one side by the length (measured in space): direction 0 extends in u,
    // 1 in v; side 0 the start, 1 the end. extensionType 3 or 4 continues it with matching curvature, 1
    // or 2 with matching tangent. A new surface (null on failure).
    IwStatus CreateExtendedSurface(IwContext& context, long direction, long side, double length, long extensionType,
                                   IwBSplineSurface*& extended) const;

    // Structural validity of the record.
    bool PassesValidityCheck() const { return !IsEmpty() && gw_IsValidSurface(m_record); }

    // The profile (u) turned about the z axis while its distance from the axis follows the rail (v):
    // S(u, v) = (k·Px(u)·Rx(v), k·Px(u)·Ry(v), Pz(u)), exact as a tensor product of the two nets (weights
    // multiplied). The profile's y and the rail's z are not used. Fails for empty curves or k = 0.
    static IwStatus CreateSwungSurface(IwContext& context, const IwBSplineCurve& profile,
                                       const IwBSplineCurve& rail, double scale, IwBSplineSurface*& surface);
    // The Coons patch of four boundaries given as two pairs of opposite sides: curves[0] and curves[1] run
    // the same way (along u) at v = 0 and v = 1, curves[2] and curves[3] (along v) at u = 0 and u = 1, the
    // corners shared within tolerance. Each boundary is first raised above three control points. The flag
    // and the inner list are not used. Fails when the corners do not meet.
    static IwStatus CreateCoonsPatch(IwContext& context, double tolerance, long flag,
                                     const IwTArray<IwBSplineCurve*>& curves,
                                     const IwTArray<IwBSplineCurve*>& inner, IwBSplineSurface*& surface);

    Handle(Geom_BSplineSurface) GetGeomBSpline() const;
    // Sets the surface from an OpenCASCADE B-spline (periodic directions are opened).
    IwStatus SetFromGeom(const Handle(Geom_BSplineSurface) & surface);

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    void Repoint();

    gw_surface m_record;
    std::vector<double> m_net; // nu columns of nv points, 4 values each (record convention)
    std::vector<double> m_uknots;
    std::vector<double> m_vknots;
};
