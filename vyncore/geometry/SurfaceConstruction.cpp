/*
 * Builds surfaces from sets of curves and reworks existing ones in place. Skinning and the Gordon
 * surface check and prepare their input, then hand it to the toolkit wrappers; the Gordon path
 * first turns rational curves into cubics with the same parametrisation, because the caller's
 * crossing parameters must stay valid on them. Closing and flattening change the surface handed in
 * and answer with a bool, while the builders answer with a new surface or null.
 */
#include "geometry/SurfaceConstruction.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"

IwBSplineSurface* SkinSurfaceThroughCurves(const std::vector<IwBSplineCurve*>& curves, int degree,
                                           bool closed, const std::vector<double>* parameters) {
    if (curves.size() < 2)
        return nullptr;
    // At least 1 and at most one less than the number of curves: 3 curves with degree 5 give 2,
    // and degree 0 gives 1.
    degree = std::max(1, std::min(degree, static_cast<int>(curves.size()) - 1));
    return SkinCurvesToSurface(curves, degree, closed, false, parameters);
}

bool MakeSurfaceClosed(IwBSplineSurface* surface) {
    if (!surface || surface->IsEmpty())
        return false;
    if (!WrapPeriodicSurfaceControlPoints(surface, 0))
        return false;
    return NLibIgesCopySurface(surface);
}

bool FlattenNearlyPlanarSurface(IwBSplineSurface* surface) {
    gw_surface* record = surface ? surface->GetGwNurbPointer() : nullptr;
    if (!record)
        return false;
    const double tolerance = GetGeometryTolerance();
    std::vector<Point3d> points;
    int nu = 0, nv = 0;
    if (!GetSurfaceControlPoints(surface, points, nu, nv) || points.size() < 3)
        return false;
    BoundingBox3d box;
    box.SetFromPoints(points.data(), points.size());
    // The size test comes before the fit, as almost any tiny net would pass for planar: with a
    // tolerance of 0.01, a net whose diagonal is 0.1 or less is left alone.
    if (!box.valid || PointDistance(box.min, box.max) <= 10 * tolerance)
        return false;
    Point3d origin, normal;
    if (!FitPlaneToPointSet(points, tolerance, origin, normal) || normal.Normalize() <= 0)
        return false;
    surface->Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (int32_t i = 0; i < record->nu; ++i)
        for (int32_t j = 0; j < record->nv; ++j) {
            double* q = record->Point(i, j);
            // Rational points are stored multiplied by their weight, so x, y and z are divided by
            // it before the projection and multiplied again afterwards.
            const double w = record->rational ? q[3] : 1.0;
            Point3d p(q[0] / w, q[1] / w, q[2] / w);
            // Takes off the part along the normal, which must have unit length for this: with
            // origin 0 and normal (0,0,1) the point (2,3,0.004) becomes (2,3,0).
            p = p - normal * (p - origin).Dot(normal);
            q[0] = p.x * w, q[1] = p.y * w, q[2] = p.z * w;
        }
    surface->Notify(IW_NOTIFY_AFTER_CHANGE);
    return true;
}

namespace {

// A non-rational cubic through samples of the curve at the same parameters, closer than the tolerance to
// it; null when no fit gets there.
IwBSplineCurve* FitNonRational(const IwBSplineCurve* curve, double tolerance) {
    const IwExtent1d iv = curve->GetNaturalInterval();
    const double t0 = iv.GetMin(), t1 = iv.GetMax();
    // Knot spans, to sample each span alike.
    std::vector<double> spans;
    // Repeated knots fall together and knots outside the natural interval are dropped:
    // 0,0,0,1,1,2,2,2 over 0 to 2 gives 0,1,2.
    for (double k : curve->GetKnots())
        if (k >= t0 && k <= t1 && (spans.empty() || k - spans.back() > 1e-12 * (t1 - t0)))
            spans.push_back(k);
    if (spans.size() < 2)
        return nullptr;
    // Doubles the sampling from 4 to 256 per span until the fit is close enough; a fit that fails
    // altogether also moves on to the denser round.
    for (int perSpan = 4; perSpan <= 256; perSpan *= 2) {
        std::vector<Point3d> points;
        std::vector<double> params;
        for (size_t s = 0; s + 1 < spans.size(); ++s)
            for (int k = 0; k < perSpan; ++k) {
                // Stops short of the span's end, which the next span supplies as its first sample;
                // the last end is added after the loop. Two spans at 4 samples give 9 points, with
                // no parameter twice.
                const double t = spans[s] + (spans[s + 1] - spans[s]) * k / perSpan;
                IwPoint3d p;
                curve->EvaluatePoint(t, p);
                points.push_back(FromIwPoint(p));
                params.push_back(t);
            }
        IwPoint3d end;
        curve->EvaluatePoint(t1, end);
        points.push_back(FromIwPoint(end));
        params.push_back(t1);
        std::unique_ptr<IwBSplineCurve> fit(FitCurveThroughPoints(points.data(), nullptr, points.size(), 3,
                                                                  false, 1, params.data(), nullptr, nullptr));
        if (!fit)
            continue;
        // Checked half way between the samples, at the same parameters.
        double worst = 0;
        for (size_t k = 0; k + 1 < params.size(); ++k) {
            const double t = 0.5 * (params[k] + params[k + 1]);
            IwPoint3d a, b;
            curve->EvaluatePoint(t, a);
            fit->EvaluatePoint(t, b);
            worst = std::max(worst, (a - b).Length());
        }
        if (worst <= tolerance)
            return fit.release();
    }
    return nullptr;
}

} // namespace

IwBSplineSurface* CreateGordonSurface(const std::vector<IwBSplineCurve*>& uCurves,
                                      const std::vector<IwBSplineCurve*>& vCurves,
                                      const std::vector<double>& uParameters,
                                      const std::vector<double>& vParameters, bool uClosed, bool vClosed) {
    if (uCurves.size() < 2 || vCurves.size() < 2 || uParameters.size() != uCurves.size() * vCurves.size() ||
        vParameters.size() != uParameters.size())
        return nullptr;
    // Non-rational stand-ins for rational curves.
    std::vector<std::unique_ptr<IwBSplineCurve>> fits;
    auto prepare = [&](const std::vector<IwBSplineCurve*>& curves, std::vector<IwBSplineCurve*>& out) {
        for (IwBSplineCurve* c : curves) {
            if (!c)
                return false;
            if (!c->IsRational()) {
                out.push_back(c);
                continue;
            }
            IwBSplineCurve* fit = FitNonRational(c, 0.01 * GetGeometryTolerance());
            if (!fit)
                return false;
            fits.emplace_back(fit);
            out.push_back(fit);
        }
        return true;
    };
    std::vector<IwBSplineCurve*> u, v;
    if (!prepare(uCurves, u) || !prepare(vCurves, v))
        return nullptr;
    // The toolkit's first curves run along v (ours V), its second along u (ours U); its grids are indexed
    // second-curve-major as ours are U-major.
    return GordonSurface(v, u, vParameters, uParameters, vClosed, uClosed);
}
