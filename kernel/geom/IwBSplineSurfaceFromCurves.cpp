// Surfaces built from curves by the kernel itself: swung surfaces and Coons patches.
#include <cmath>
#include <vector>

#include <GeomFill_BSplineCurves.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"

// Multiplies each profile point with each rail point in homogeneous form, so u takes the profile's
// degree and knots and v the rail's. With unit weights and scale 0.5, profile point (2, 0, 5) and
// rail point (3, 4, 0) give (3, 4, 5).
IwStatus IwBSplineSurface::CreateSwungSurface(IwContext& context, const IwBSplineCurve& profile,
                                              const IwBSplineCurve& rail, double scale,
                                              IwBSplineSurface*& surface) {
    surface = nullptr;
    if (profile.IsEmpty() || rail.IsEmpty() || !std::isfinite(scale) || scale == 0)
        return IW_ERR_BAD_ARGUMENT;
    const long nu = profile.GetNumberControlPoints(), nv = rail.GetNumberControlPoints();
    // One rational curve is enough to make the product rational, since the weights multiply.
    const bool rational = profile.IsRational() || rail.IsRational();
    std::vector<double> net(4 * static_cast<size_t>(nu) * nv);
    for (long j = 0; j < nv; ++j) {
        double r[4];
        rail.GetHomogeneousControlPoint(j, r);
        for (long i = 0; i < nu; ++i) {
            double p[4];
            profile.GetHomogeneousControlPoint(i, p);
            // Homogeneous product: (k·px·rx, k·px·ry, pz·rw, pw·rw) over the weight pw·rw.
            double* o = &net[4 * (static_cast<size_t>(j) * nu + i)];
            o[0] = scale * p[0] * r[0];
            o[1] = scale * p[0] * r[1];
            o[2] = p[2] * r[3];
            o[3] = p[3] * r[3];
            // SetExpert will read just x, y and z of a non-rational point, so the weight has to be
            // divided out here.
            if (!rational)
                o[0] /= o[3], o[1] /= o[3], o[2] /= o[3];
        }
    }
    const std::vector<double>& uk = profile.GetKnots();
    const std::vector<double>& vk = rail.GetKnots();
    auto* made = new IwBSplineSurface(context);
    // The net is laid out one row per rail point with u fastest, hence a row stride of 4 · nu
    // doubles. SetExpert copies everything, so the local net may go away afterwards.
    if (made->SetExpert(profile.GetDegree(), rail.GetDegree(), 9, 0, static_cast<long>(uk.size()), uk.data(),
                        static_cast<long>(vk.size()), vk.data(), rational, 4, 4 * nu,
                        net.data()) != IW_SUCCESS) {
        // The object is still owned here; surface stays null on failure.
        delete made;
        return IW_ERR_OPERATION_FAILED;
    }
    surface = made;
    return IW_SUCCESS;
}

namespace {

// A copy raised to degree 3 when it has fewer than four control points.
Handle(Geom_BSplineCurve) RaisedBoundary(const IwBSplineCurve* curve) {
    Handle(Geom_BSplineCurve) geom = curve ? curve->GetGeomBSpline() : Handle(Geom_BSplineCurve)();
    if (geom.IsNull())
        return geom;
    // Raising the degree alters the curve in place, so the boundary's own geometry must be left
    // out of it.
    geom = Handle(Geom_BSplineCurve)::DownCast(geom->Copy());
    // The Coons filling needs at least four poles per side. A straight line with 2 poles becomes a
    // cubic with 4.
    if (geom->NbPoles() <= 3 && geom->Degree() < 3)
        geom->IncreaseDegree(3);
    return geom;
}

} // namespace

// Checks that the four boundaries meet, arranges them as a closed loop for OpenCASCADE's filler,
// and converts the filled surface to a kernel surface.
IwStatus IwBSplineSurface::CreateCoonsPatch(IwContext& context, double tolerance, long,
                                            const IwTArray<IwBSplineCurve*>& curves,
                                            const IwTArray<IwBSplineCurve*>&, IwBSplineSurface*& surface) {
    surface = nullptr;
    if (curves.GetSize() != 4)
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom_BSplineCurve) c[4];
    for (int i = 0; i < 4; ++i)
        if ((c[i] = RaisedBoundary(curves[i])).IsNull())
            return IW_ERR_BAD_ARGUMENT;
    // Zero, negative and NaN tolerances fall back to 1e-6.
    const double tol = tolerance > 0 ? tolerance : 1e-6;
    // Corners: u-sides 0 (v = 0) and 1 (v = 1), v-sides 2 (u = 0) and 3 (u = 1).
    if (c[0]->StartPoint().Distance(c[2]->StartPoint()) > tol ||
        c[0]->EndPoint().Distance(c[3]->StartPoint()) > tol ||
        c[1]->StartPoint().Distance(c[2]->EndPoint()) > tol ||
        c[1]->EndPoint().Distance(c[3]->EndPoint()) > tol)
        return IW_ERR_BAD_ARGUMENT;
    try {
        // The loop the filler expects: around the patch, end to start.
        Handle(Geom_BSplineCurve) top = Handle(Geom_BSplineCurve)::DownCast(c[1]->Reversed());
        Handle(Geom_BSplineCurve) left = Handle(Geom_BSplineCurve)::DownCast(c[2]->Reversed());
        GeomFill_BSplineCurves fill(c[0], c[3], top, left, GeomFill_CoonsStyle);
        Handle(Geom_BSplineSurface) result = fill.Surface();
        if (result.IsNull())
            return IW_ERR_OPERATION_FAILED;
        auto* made = new IwBSplineSurface(context);
        // SetFromGeom copies the poles and knots, so the new surface does not depend on the
        // filler's result.
        if (made->SetFromGeom(result) != IW_SUCCESS) {
            delete made;
            return IW_ERR_OPERATION_FAILED;
        }
        surface = made;
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
