/*
 * Converts an edge's 3-D curve in two steps, placing it in world coordinates and then choosing a
 * conversion by its kind and range.
 */
#include "kernel/occt/IwOcctEdgeCurve.h"

#include <cmath>

#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"

IwCurve* IwCurveOfOcctEdge(IwContext& crContext, const TopoDS_Edge& crEdge, double dMinLength) {
    if (BRep_Tool::Degenerated(crEdge))
        return nullptr;
    TopLoc_Location location;
    double f = 0, l = 0;
    Handle(Geom_Curve) hCurve = BRep_Tool::Curve(crEdge, location, f, l);
    if (hCurve.IsNull() || !(f < l))
        return nullptr;
    // Transformed makes a new curve, so the edge's own stays untouched.
    if (!location.IsIdentity())
        hCurve = Handle(Geom_Curve)::DownCast(hCurve->Transformed(location.Transformation()));
    if (dMinLength > 0 && GCPnts_AbscissaPoint::Length(GeomAdaptor_Curve(hCurve, f, l)) < dMinLength)
        return nullptr;
    // Handled here because IwCurveFromOcct takes a B-spline whole: an edge over [0.2, 0.7] of a
    // curve on [0, 1] must pass its range.
    if (hCurve->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) {
        const bool bWhole =
            std::abs(f - hCurve->FirstParameter()) < 1e-12 && std::abs(l - hCurve->LastParameter()) < 1e-12;
        return bWhole ? IwCurve::CreateFromGeom(crContext, hCurve)
                      : IwCurve::CreateFromGeom(crContext, hCurve, f, l);
    }
    return IwCurveFromOcct(crContext, hCurve, f, l);
}
