// Surfaces cut by planes, curves carried into a surface's parameters, and B-spline surfaces extended
// beyond a side.
#include <algorithm>
#include <cmath>

#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Curve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomConvert.hxx>
#include <GeomInt_IntSS.hxx>
#include <GeomLib.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BoundedSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <gp_Pln.hxx>

#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"

namespace {

// Limits a surface to the given parameter rectangle without changing its parameters, so (u, v)
// found on the result holds on the full surface too. The constructor throws on bounds it cannot
// accept, so the call belongs inside a try block.
Handle(Geom_Surface) TrimmedTo(const Handle(Geom_Surface) & surface, const IwExtent2d& domain) {
    return new Geom_RectangularTrimmedSurface(surface, domain.GetMin().x, domain.GetMax().x,
                                              domain.GetMin().y, domain.GetMax().y);
}

} // namespace

// Intersects the trimmed surface with the plane and appends each accepted piece as a pair, so that
// the same index in both arrays names the same cut. The arrays are not cleared first, and pairs
// added before a later failure stay in them. A plane that misses the surface gives success with
// nothing added.
IwStatus IwSurface::CreatePlanarSectionCurves(IwContext& context, const IwExtent2d& domain,
                                              const IwPoint3d& crPoint, const IwVector3d& crNormal,
                                              double tolerance, double angleDegrees,
                                              IwTArray<IwCurve*>& curves3d,
                                              IwTArray<IwCurve*>& curvesUV) const {
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull() || crNormal.Length() < 1e-14 || tolerance <= 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        Handle(Geom_Plane) plane = new Geom_Plane(
            gp_Pln(gp_Pnt(crPoint.x, crPoint.y, crPoint.z), gp_Dir(crNormal.x, crNormal.y, crNormal.z)));
        GeomInt_IntSS intersection;
        // The flags ask for approximated curves and for parameter curves on the first surface
        // only. The trimmed surface must therefore stay the first argument, as LineOnS1 is read
        // below.
        intersection.Perform(TrimmedTo(surface, domain), plane, tolerance, Standard_True, Standard_True,
                             Standard_False);
        if (!intersection.IsDone())
            return IW_ERR_OPERATION_FAILED;
        for (Standard_Integer i = 1; i <= intersection.NbLines(); ++i) {
            Handle(Geom_Curve) line = intersection.Line(i);
            if (line.IsNull())
                continue;
            // A zero or negative angle turns this filter off. Otherwise the cut is judged at its
            // middle parameter alone, not along its length.
            if (angleDegrees > 0) {
                // A cut where the plane lies almost along the surface is not a clean section.
                gp_Pnt p;
                gp_Vec d;
                line->D1(0.5 * (line->FirstParameter() + line->LastParameter()), p, d);
                // The 3D curve carries no surface parameters, so its midpoint is projected back to
                // find the (u, v) where the normal is taken. If there is no foot or no normal, the
                // cut is kept.
                GeomAPI_ProjectPointOnSurf foot(p, surface);
                if (foot.NbPoints() > 0) {
                    Standard_Real u, v;
                    foot.LowerDistanceParameters(u, v);
                    gp_Pnt q;
                    gp_Vec du, dv;
                    surface->D1(u, v, q, du, dv);
                    gp_Vec n = du.Crossed(dv);
                    const gp_Vec pn(crNormal.x, crNormal.y, crNormal.z);
                    if (n.Magnitude() > 1e-14 && pn.Magnitude() > 1e-14) {
                        // The sine ignores which way either normal points: normals 5° or 175°
                        // apart both give 5°, and a limit of 10° drops the cut. The cap at 1.0
                        // keeps rounding from making asin return NaN.
                        const double sine = n.Normalized().Crossed(pn.Normalized()).Magnitude();
                        if (std::asin(std::min(1.0, sine)) * 180 / M_PI < angleDegrees)
                            continue;
                    }
                }
            }
            IwCurve* c3 =
                IwCurve::CreateFromGeom(context, line, line->FirstParameter(), line->LastParameter());
            IwCurve* c2 = nullptr;
            if (intersection.HasLineOnS1(i)) {
                Handle(Geom2d_Curve) uv = intersection.LineOnS1(i);
                c2 = IwCurve::CreateFromGeom2d(context, uv, uv->FirstParameter(), uv->LastParameter());
            }
            // Both curves are needed to keep the arrays in step, so a half-made pair is released
            // and skipped without failing the whole call. Deleting a null pointer does nothing.
            if (!c3 || !c2) {
                delete c3;
                delete c2;
                continue;
            }
            curves3d.Add(c3);
            curvesUV.Add(c2);
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return IW_SUCCESS;
}

// On success the (u, v) curve shares its parameter with the 3D curve, so equal t means
// corresponding points. The deviation is the largest 3D distance found at the check points,
// including any distance by which the curve itself lies off the surface.
IwStatus IwSurface::DropCurve(IwContext& context, const IwExtent2d& domain, const IwCurve& crCurve,
                              const IwExtent1d& interval, double tolerance, IwCurve*& curveUV,
                              double& deviation) const {
    curveUV = nullptr;
    deviation = 0;
    Handle(Geom_Surface) surface = GetGeomSurface();
    Handle(Geom_Curve) curve = crCurve.GetGeomCurve();
    if (surface.IsNull() || curve.IsNull() || !(interval.GetMax() > interval.GetMin()) || tolerance <= 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        // The curve's points carried to their nearest surface points, each solve started from the previous
        // answer so that a closed direction is not crossed at its seam; then a curve through the (u, v)
        // points on the curve's own parameters, densified until it stays within the tolerance of the
        // projection between its points.
        const double u0 = domain.GetMin().x, u1 = domain.GetMax().x, v0 = domain.GetMin().y,
                     v1 = domain.GetMax().y;
        // Each pass starts again with twice as many intervals, from 16 up to 1024, so there are at
        // most seven passes. Nothing is reused from a coarser pass.
        for (int count = 16; count <= 1024; count *= 2) {
            Handle(TColgp_HArray1OfPnt2d) uv = new TColgp_HArray1OfPnt2d(1, count + 1);
            Handle(TColStd_HArray1OfReal) at = new TColStd_HArray1OfReal(1, count + 1);
            double lastU = 0, lastV = 0;
            for (int k = 0; k <= count; ++k) {
                const double t = interval.GetMin() + (interval.GetMax() - interval.GetMin()) * k / count;
                // Only feet inside the given domain are looked for. One curve point without a foot
                // there ends the whole call, since the fit needs a value at each parameter.
                GeomAPI_ProjectPointOnSurf foot(curve->Value(t), surface, u0, u1, v0, v1);
                if (foot.NbPoints() == 0)
                    return IW_ERR_OPERATION_FAILED;
                Standard_Real u, v;
                foot.LowerDistanceParameters(u, v);
                // The first point has no predecessor and takes the nearest foot as it comes, which
                // also decides the side of the seam on which a curve starting there begins.
                if (k > 0) {
                    // Of the solutions the one nearest the previous (u, v).
                    double best = std::hypot(u - lastU, v - lastV);
                    for (Standard_Integer i = 1; i <= foot.NbPoints(); ++i) {
                        Standard_Real a, b;
                        foot.Parameters(i, a, b);
                        // Only feet practically as near as the best one may compete, so continuity
                        // never pulls the curve to a distant part of the surface. After u = 6.2, a
                        // foot at u = 6.28 wins over an equally near one at u = 0.
                        if (foot.Distance(i) <= foot.LowerDistance() + tolerance &&
                            std::hypot(a - lastU, b - lastV) < best)
                            best = std::hypot(a - lastU, b - lastV), u = a, v = b;
                    }
                }
                lastU = u, lastV = v;
                uv->SetValue(k + 1, gp_Pnt2d(u, v));
                at->SetValue(k + 1, t);
            }
            // The interpolation is not periodic and takes the curve's own parameters. Neighbouring
            // (u, v) points closer than 1e-12 make the constructor throw, which ends in the
            // failure status below.
            Geom2dAPI_Interpolate fit(uv, at, Standard_False, 1e-12);
            fit.Perform();
            if (!fit.IsDone())
                return IW_ERR_OPERATION_FAILED;
            Handle(Geom2d_BSplineCurve) made = fit.Curve();
            // Reset in each pass, so that the value handed back belongs to the curve that is
            // returned and not to a coarser attempt.
            deviation = 0;
            double gap = 0;
            for (int k = 0; k < 2 * count; ++k) {
                // The checks fall strictly between the interpolated points, where the fit is free
                // to stray. With 16 intervals they sit at odd multiples of 1/64 of the range,
                // while the points sit at multiples of 4/64.
                const double t =
                    interval.GetMin() + (interval.GetMax() - interval.GetMin()) * (k + 0.5) / (2 * count);
                const gp_Pnt2d q = made->Value(t);
                const double fitted = surface->Value(q.X(), q.Y()).Distance(curve->Value(t));
                deviation = std::max(deviation, fitted);
                GeomAPI_ProjectPointOnSurf foot(curve->Value(t), surface, u0, u1, v0, v1);
                // Subtracting the distance of the true projection leaves only the error of the
                // fit. A curve 0.5 above the surface with a fitted distance of 0.501 has a gap of
                // 0.001, and more points could never remove the 0.5.
                if (foot.NbPoints() > 0)
                    gap = std::max(gap, fitted - foot.LowerDistance());
            }
            // The last pass is accepted whatever its gap, so success does not promise that the
            // tolerance was met. Callers that depend on it must look at the deviation.
            if (gap <= tolerance || count == 1024) {
                curveUV =
                    IwCurve::CreateFromGeom2d(context, made, made->FirstParameter(), made->LastParameter());
                break;
            }
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return curveUV ? IW_SUCCESS : IW_ERR_OPERATION_FAILED;
}

// Lengthens the surface past one end of one parameter direction: direction 0 is u and any other
// value v, side 0 is the start and any other value the end. The result is a new object, and the
// output is null on every failure.
IwStatus IwBSplineSurface::CreateExtendedSurface(IwContext& context, long direction, long side, double length,
                                                 long extensionType, IwBSplineSurface*& extended) const {
    extended = nullptr;
    if (IsEmpty() || !(length > 0) || extensionType < 1 || extensionType > 4)
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom_BSplineSurface) surface = GetGeomBSpline();
    if (surface.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    try {
        // The extension replaces the handle it is given, so it works on a copy and this surface
        // keeps its geometry.
        Handle(Geom_BoundedSurface) bounded = Handle(Geom_BSplineSurface)::DownCast(surface->Copy());
        // Types 1 and 2 join the added part with first-order continuity, types 3 and 4 with
        // second-order.
        const Standard_Integer continuity = extensionType >= 3 ? 2 : 1;
        GeomLib::ExtendSurfByLength(bounded, length, continuity, direction == 0, side != 0);
        Handle(Geom_BSplineSurface) result = Handle(Geom_BSplineSurface)::DownCast(bounded);
        if (result.IsNull())
            return IW_ERR_OPERATION_FAILED;
        auto* made = new IwBSplineSurface(context);
        if (made->SetFromGeom(result) != IW_SUCCESS) {
            delete made;
            return IW_ERR_OPERATION_FAILED;
        }
        extended = made;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return IW_SUCCESS;
}
