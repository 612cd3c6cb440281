// The base of kernel surfaces: evaluation, domain, copy, transform and the OpenCASCADE form.
#pragma once

#include "kernel/IwObject.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwLazyHandle.h"
#include "kernel/geom/IwSolution.h"
#include "kernel/geom/IwTransform.h"
#include "kernel/geom/IwVector.h"

#include <Geom_Surface.hxx>

class IwBSplineSurface;
class IwCurve;

class IwTopology;

class IwSurface : public IwObject {
public:
    explicit IwSurface(IwContext& context);
    ~IwSurface() override;

    IwKind_Type GetType() const override { return IW_SURFACE; }
    bool IsKindOf(IwKind_Type kind) const override { return kind == IW_SURFACE || IwObject::IsKindOf(kind); }
    // Drops the cached OpenCASCADE form, then passes the notification on.
    void Notify(IwNotification_Type notification, void* data = nullptr) override;
    // The face that owns this surface, or null; a write into the
    // surface counts as an edit of the owner's B-rep. Copies have none.
    IwTopology* GetOwner() const { return m_owner; }
    void SetOwner(IwTopology* owner) { m_owner = owner; }

    // A copy in the given context, carrying copies of the attributes.
    virtual IwStatus Copy(IwContext& context, IwSurface*& copy) const = 0;

    virtual IwExtent2d GetNaturalUVDomain() const = 0;
    // The parametrisation repeats in the direction (full turn of a cylinder, a periodic net).
    virtual bool IsPeriodic(IwSurfParamType direction) const = 0;
    virtual bool IsRational() const { return false; }

    // Point and partial derivatives at uv, up to second order: results[0] S, [1] Su, [2] Sv, and with
    // derivatives = 2 also [3] Suu, [4] Suv, [5] Svv. Fails for an empty surface.
    IwStatus Evaluate(const IwPoint2d& uv, long derivatives, IwVector3d* results) const;
    IwStatus EvaluatePoint(const IwPoint2d& uv, IwPoint3d& point) const;
    IwStatus Evaluate1stDerivatives(const IwPoint2d& uv, IwPoint3d& point, IwVector3d& du,
                                    IwVector3d& dv) const;
    IwStatus Evaluate2ndDerivatives(const IwPoint2d& uv, IwPoint3d& point, IwVector3d& du, IwVector3d& dv,
                                    IwVector3d& duu, IwVector3d& duv, IwVector3d& dvv) const;
    // Unit normal Su × Sv; at a degenerate point (a pole) the limit from nearby parameters.
    // Fails when no normal can be found.
    IwStatus EvaluateNormal(const IwPoint2d& uv, IwVector3d& normal) const;

    // Applies the transform in place (notifies 3 before and 4 after). Analytic surfaces accept
    // similarities only; other transforms fail and leave them unchanged.
    virtual IwStatus Transform(const IwTransform& transform) = 0;
    // Changes the domain: trims or extends within what the surface allows.
    virtual IwStatus SetNaturalUVDomain(const IwExtent2d& domain) = 0;

    // The tight box of the surface over the domain.
    IwStatus CalculateBoundingBox(const IwExtent2d& domain, IwExtent3d& box) const;
    // Closest (IW_SO_MINIMIZE) or farthest (IW_SO_MAXIMIZE) points of the surface over the domain to the
    // point; every solution within tolerance of the best distance, (u, v) in m_vEnd. Appended.
    IwStatus GlobalPointSolve(const IwExtent2d& domain, long operation, const IwPoint3d& point,
                              double tolerance, const IwTArray<IwPoint2d>* guesses, long requestedType,
                              IwSolutionArray& solutions) const;
    // The curve of constant u (direction IW_SP_U: u = value, running along v) or constant v, as a new
    // B-spline curve over the domain, or null.
    IwStatus CreateIsoParametricCurve(IwContext& context, IwSurfParamType direction, double value,
                                      double tolerance, IwCurve*& curve) const;

    // The curves where the plane through the point with the normal cuts the surface over the domain, as new
    // 3-D B-spline curves and their matching curves in the surface's (u, v) parameters (2-D, same order),
    // fitted within the tolerance. angleDegrees is the angle below which a plane nearly tangent to the
    // surface is taken as not cutting it (0: every cut is kept). Appended; the caller owns them.
    IwStatus CreatePlanarSectionCurves(IwContext& context, const IwExtent2d& domain, const IwPoint3d& crPoint,
                                       const IwVector3d& crNormal, double tolerance, double angleDegrees,
                                       IwTArray<IwCurve*>& curves3d, IwTArray<IwCurve*>& curvesUV) const;
    // The 3-D curve over the interval carried into the surface's parameters over the domain: a new 2-D
    // B-spline curve and the largest distance between the curve and the surface along it (sampled).
    // Fails (curve null) when the curve cannot be projected.
    IwStatus DropCurve(IwContext& context, const IwExtent2d& domain, const IwCurve& crCurve,
                       const IwExtent1d& interval, double tolerance, IwCurve*& curveUV, double& deviation) const;
    // The curves over crDomain where the surface is seen edge-on: its normal perpendicular to crView (a
    // direction) in a parallel view, or to the line from the eye point crView in a perspective view. New
    // curves in crContext, within dTolerance of the surface's true silhouette, appended to rCurves.
    IwStatus CreateSilhouetteCurves(IwContext& crContext, const IwExtent2d& crDomain,
                                    const IwVector3d& crView, bool bPerspective, double dTolerance,
                                    IwTArray<IwCurve*>& rCurves) const;

    // The NURBS form over the natural domain: a new B-spline surface in the context, or null when the
    // surface has none.
    virtual IwBSplineSurface* CreateNurbsForm(IwContext& context) const;

    // The OpenCASCADE form (the untrimmed surface), built on first use (safely from several threads) and kept
    // until the next change;
    // null for an empty surface.
    Handle(Geom_Surface) GetGeomSurface() const;
    // An exact copy of crFrom takes over the form crFrom has built (no one writes into it), so shapes made
    // from crFrom show the copy as well.
    void ShareGeomForm(const IwSurface& crFrom) const { m_geom.ShareFrom(crFrom.m_geom); }

    // A kernel surface from an OpenCASCADE one: planes, cylinders, cones, spheres, offsets and B-splines
    // keep their kind; other kinds are converted to B-splines. domain sets the natural domain (taken from
    // the surface's bounds when null; an unbounded plane then gets [-1e5, 1e5]). Null on failure.
    static IwSurface* CreateFromGeom(IwContext& context, const Handle(Geom_Surface) & surface,
                                     const IwExtent2d* domain = nullptr);

protected:
    virtual Handle(Geom_Surface) BuildGeomSurface() const = 0;

private:
    IwLazyHandle<Geom_Surface> m_geom;
    IwTopology* m_owner = nullptr;
};
