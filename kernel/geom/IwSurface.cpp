/*
 * Evaluates, measures and converts surfaces by handing the work to OpenCASCADE. A derived class
 * supplies the geometry through BuildGeomSurface and its parameter range through
 * GetNaturalUVDomain; GetGeomSurface caches the built form, and Notify drops it, so a change to
 * the surface must be notified before the next query can see it. The queries treat a null form as
 * an empty surface and turn OpenCASCADE exceptions into a status or a null pointer. The form
 * itself is untrimmed, so code that needs a bounded surface passes the domain along with it.
 */
#include "kernel/geom/IwSurface.h"

#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwOffsetSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/geom/IwSphere.h"

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/topo/IwTopology.h"

#include <BndLib_AddSurface.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomConvert.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>

IwSurface::IwSurface(IwContext& context) : IwObject(context) {}

IwSurface::~IwSurface() = default;

// The cached form goes before the base class passes the notification on, so a listener that asks
// for the form during the call gets a freshly built one. This happens for every kind of
// notification, so a form built between the before and after notices of one edit does not outlive
// the edit.
void IwSurface::Notify(IwNotification_Type notification, void* data) {
    m_geom.Reset();
    IwObject::Notify(notification, data);
    // The owner is touched only once the change is done, and a surface without an owner, such as a
    // copy, skips this.
    if (notification == IW_NOTIFY_AFTER_CHANGE && m_owner)
        m_owner->Touch();
}

// The builder is virtual and runs only when the cache is empty. It may give a null handle for an
// empty surface, so callers test the result before using it.
Handle(Geom_Surface) IwSurface::GetGeomSurface() const {
    return m_geom.Get([this] { return BuildGeomSurface(); });
}

// The caller's array must have room for 1, 3, 6 or 10 vectors for derivatives of 0, 1, 2 or 3.
// Results are stored only after the OpenCASCADE call has returned, so an exception there leaves
// the array as it was.
IwStatus IwSurface::Evaluate(const IwPoint2d& uv, long derivatives, IwVector3d* results) const {
    if (!results || derivatives < 0 || derivatives > 3)
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    try {
        gp_Pnt p;
        gp_Vec du, dv, duu, dvv, duv;
        if (derivatives == 0)
            surface->D0(uv.x, uv.y, p);
        else if (derivatives == 1)
            surface->D1(uv.x, uv.y, p, du, dv);
        else if (derivatives == 2)
            surface->D2(uv.x, uv.y, p, du, dv, duu, dvv, duv);
        else {
            gp_Vec duuu, dvvv, duuv, duvv;
            surface->D3(uv.x, uv.y, p, du, dv, duu, dvv, duv, duuu, dvvv, duuv, duvv);
            // D3 returns the pure third derivatives first, while the results run from uuu through
            // uuv and uvv to vvv, so the order is changed here. The second derivatives below are
            // reordered in the same way, with the mixed one in the middle.
            results[6] = IwVector3d::From(duuu), results[7] = IwVector3d::From(duuv),
            results[8] = IwVector3d::From(duvv), results[9] = IwVector3d::From(dvvv);
        }
        results[0] = IwVector3d::From(p);
        if (derivatives >= 1)
            results[1] = IwVector3d::From(du), results[2] = IwVector3d::From(dv);
        if (derivatives >= 2)
            results[3] = IwVector3d::From(duu), results[4] = IwVector3d::From(duv),
            results[5] = IwVector3d::From(dvv);
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

// With no derivatives asked for, Evaluate writes one element only, so the address of a single
// point is enough.
IwStatus IwSurface::EvaluatePoint(const IwPoint2d& uv, IwPoint3d& point) const {
    return Evaluate(uv, 0, &point);
}

// Evaluates into a local array first, so the three outputs keep their old values when the
// evaluation fails.
IwStatus IwSurface::Evaluate1stDerivatives(const IwPoint2d& uv, IwPoint3d& point, IwVector3d& du,
                                           IwVector3d& dv) const {
    IwVector3d r[3];
    IwStatus status = Evaluate(uv, 1, r);
    if (status == IW_SUCCESS)
        point = r[0], du = r[1], dv = r[2];
    return status;
}

IwStatus IwSurface::Evaluate2ndDerivatives(const IwPoint2d& uv, IwPoint3d& point, IwVector3d& du,
                                           IwVector3d& dv, IwVector3d& duu, IwVector3d& duv,
                                           IwVector3d& dvv) const {
    IwVector3d r[6];
    IwStatus status = Evaluate(uv, 2, r);
    if (status == IW_SUCCESS)
        point = r[0], du = r[1], dv = r[2], duu = r[3], duv = r[4], dvv = r[5];
    return status;
}

// Tries three ways in turn: the cross product of the first derivatives, OpenCASCADE's own normal,
// then points slightly inside the domain. The output is written only on success.
IwStatus IwSurface::EvaluateNormal(const IwPoint2d& uv, IwVector3d& normal) const {
    IwVector3d r[3];
    IwStatus status = Evaluate(uv, 1, r);
    if (status != IW_SUCCESS)
        return status;
    IwVector3d n = r[1].Cross(r[2]);
    // The squared length of the cross product is |Su|²|Sv|²sin², so for long derivatives this asks
    // for a sine above 1e-12, whatever the parameter scale. With perpendicular derivatives of
    // length 10 the left side is 1e4 against a limit of 1e-20. When the product is below 1 the
    // limit is absolute, which rejects derivatives that have nearly vanished.
    if (n.LengthSquared() > 1e-24 * std::max(1.0, r[1].LengthSquared() * r[2].LengthSquared())) {
        normal = n.Unit();
        return IW_SUCCESS;
    }
    // A degenerate point (a pole, a collapsed edge): the limit of the normal from inside the domain.
    Handle(Geom_Surface) surface = GetGeomSurface();
    try {
        IwExtent2d domain = GetNaturalUVDomain();
        GeomLProp_SLProps props(surface, uv.x, uv.y, 1, 1e-9);
        if (props.IsNormalDefined()) {
            normal = IwVector3d::From(props.Normal().XYZ());
            return IW_SUCCESS;
        }
        // Step towards the middle of the domain until a normal appears.
        IwPoint2d mid((domain.GetUInterval().GetMid()), domain.GetVInterval().GetMid());
        // The step is a fraction of the way to the middle and grows fourfold, from 1e-7 to about
        // 0.105 in at most eleven tries. Starting small keeps the answer close to the limit at uv,
        // and the larger steps get clear of a wider degenerate region.
        for (double s = 1e-7; s < 0.2; s *= 4) {
            IwPoint2d q = uv + (mid - uv) * s;
            IwVector3d d[3];
            if (Evaluate(q, 1, d) != IW_SUCCESS)
                break;
            IwVector3d m = d[1].Cross(d[2]);
            // The test is absolute here, because near a pole the cross product is small yet its
            // direction is already usable.
            if (m.LengthSquared() > 1e-24) {
                normal = m.Unit();
                return IW_SUCCESS;
            }
        }
    } catch (const Standard_Failure&) {
    }
    return IW_ERR_OPERATION_FAILED;
}

// The caller owns the returned surface. A null return covers an empty form, a failed conversion
// and a B-spline the kernel class does not accept.
IwBSplineSurface* IwSurface::CreateNurbsForm(IwContext& context) const {
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull())
        return nullptr;
    try {
        IwExtent2d d = GetNaturalUVDomain();
        // The cached form can be unbounded, as a cylinder is along its axis, and only a bounded
        // surface can be converted to a B-spline, so it is first cut to the natural domain.
        Handle(Geom_Surface) bounded =
            new Geom_RectangularTrimmedSurface(surface, d.GetUInterval().GetMin(), d.GetUInterval().GetMax(),
                                               d.GetVInterval().GetMin(), d.GetVInterval().GetMax());
        Handle(Geom_BSplineSurface) bspline = GeomConvert::SurfaceToBSplineSurface(bounded);
        auto* result = new IwBSplineSurface(context);
        if (result->SetFromGeom(bspline) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

// Strips a trim to find the underlying kind, builds the matching kernel class where there is one,
// and converts what is left to a B-spline. The caller owns the result.
IwSurface* IwSurface::CreateFromGeom(IwContext& context, const Handle(Geom_Surface) & surface,
                                     const IwExtent2d* domain) {
    if (surface.IsNull())
        return nullptr;
    try {
        Handle(Geom_Surface) basis = surface;
        double u0, u1, v0, v1;
        // The bounds are read from the surface as given, before the trim is removed below, so a
        // cylinder trimmed to heights 0 to 10 keeps that range as its domain.
        surface->Bounds(u0, u1, v0, v1);
        if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface))
            basis = trimmed->BasisSurface();
        // The extent takes both minimums first and then both maximums, unlike Bounds, which pairs
        // them by direction.
        IwExtent2d d = domain ? *domain : IwExtent2d(u0, v0, u1, v1);
        auto bound = [](double x, double fallback) { return Precision::IsInfinite(x) ? fallback : x; };
        if (!domain) {
            // Only the infinite ends are replaced. An untrimmed cylinder keeps its angles from 0
            // to 2π and gets heights from -1e5 to 1e5.
            d = IwExtent2d(bound(u0, -1e5), bound(v0, -1e5), bound(u1, 1e5), bound(v1, 1e5));
        }
        if (auto plane = Handle(Geom_Plane)::DownCast(basis))
            return new IwPlane(context, IwAxis2Placement::From(plane->Position()), d);
        if (auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(basis))
            return new IwCylinder(context, IwAxis2Placement::From(cylinder->Position()), cylinder->Radius(),
                                  d);
        if (auto cone = Handle(Geom_ConicalSurface)::DownCast(basis))
            return new IwCone(context, IwAxis2Placement::From(cone->Position()), cone->RefRadius(),
                              cone->SemiAngle(), d);
        if (auto sphere = Handle(Geom_SphericalSurface)::DownCast(basis))
            return new IwSphere(context, IwAxis2Placement::From(sphere->Position()), sphere->Radius(), d);
        // The basis is converted first by recursion, so an offset of a sphere becomes an offset
        // surface over a kernel sphere. An offset surface shares the parameters of its basis,
        // which is why one domain serves both.
        if (auto offset = Handle(Geom_OffsetSurface)::DownCast(basis)) {
            IwSurface* base = CreateFromGeom(context, offset->BasisSurface(), domain ? domain : nullptr);
            if (!base)
                return nullptr;
            auto* result = new IwOffsetSurface(context, base, offset->Offset());
            if (domain)
                result->SetNaturalUVDomain(*domain);
            return result;
        }
        Handle(Geom_BSplineSurface) bspline = Handle(Geom_BSplineSurface)::DownCast(basis);
        // A bare B-spline is taken as it is. A trimmed one goes through the conversion, because
        // its basis alone would bring back the part that was cut away; other kinds arrive here
        // with a null handle.
        if (bspline.IsNull() || surface != basis) {
            if (Precision::IsInfinite(u0) || Precision::IsInfinite(u1) || Precision::IsInfinite(v0) ||
                Precision::IsInfinite(v1)) {
                // An unbounded surface of another kind is converted only over a window the caller
                // names; the 1e5 fallback is not used for it.
                if (!domain)
                    return nullptr;
                bspline = GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(
                    surface, d.GetUInterval().GetMin(), d.GetUInterval().GetMax(), d.GetVInterval().GetMin(),
                    d.GetVInterval().GetMax()));
            } else {
                bspline = GeomConvert::SurfaceToBSplineSurface(surface);
            }
        }
        auto* result = new IwBSplineSurface(context);
        if (result->SetFromGeom(bspline) != IW_SUCCESS) {
            delete result;
            return nullptr;
        }
        return result;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

// The box is written only on success, and an empty domain is refused before OpenCASCADE sees it.
IwStatus IwSurface::CalculateBoundingBox(const IwExtent2d& domain, IwExtent3d& box) const {
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    if (domain.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    try {
        Bnd_Box bounds;
        GeomAdaptor_Surface adaptor(surface, domain.GetUInterval().GetMin(), domain.GetUInterval().GetMax(),
                                    domain.GetVInterval().GetMin(), domain.GetVInterval().GetMax());
        BndLib_AddSurface::AddOptimal(adaptor, 0.0, bounds);
        // Bnd_Box::Get widens the box by its gap, so the gap is cleared to keep the limits tight.
        bounds.SetGap(0.0);
        // Get throws on a void box, so this case is caught first.
        if (bounds.IsVoid())
            return IW_ERR_OPERATION_FAILED;
        double x0, y0, z0, x1, y1, z1;
        bounds.Get(x0, y0, z0, x1, y1, z1);
        box = IwExtent3d({x0, y0, z0}, {x1, y1, z1});
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

// Gathers candidates from the interior and the boundary, finds the best distance, keeps those
// within tolerance of it, and removes repeats before appending. The solutions keep the order in
// which they were found; they are not sorted by distance.
IwStatus IwSurface::GlobalPointSolve(const IwExtent2d& domain, long operation, const IwPoint3d& point,
                                     double tolerance, const IwTArray<IwPoint2d>*, long,
                                     IwSolutionArray& solutions) const {
    if (operation != IW_SO_MINIMIZE && operation != IW_SO_MAXIMIZE)
        return IW_ERR_NOT_SUPPORTED;
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    if (domain.IsEmpty())
        return IW_ERR_BAD_ARGUMENT;
    struct Candidate {
        double u, v, distance;
    };
    std::vector<Candidate> candidates;
    const IwExtent1d& du = domain.GetUInterval();
    const IwExtent1d& dv = domain.GetVInterval();
    try {
        // The projection yields points where the line to the given point is perpendicular to the
        // surface. On a bounded domain the extreme point may lie on an edge without that property,
        // so the edges are added below.
        GeomAPI_ProjectPointOnSurf projection(point.ToPnt(), surface, du.GetMin(), du.GetMax(), dv.GetMin(),
                                              dv.GetMax());
        for (int i = 1; i <= projection.NbPoints(); ++i) {
            double u, v;
            projection.Parameters(i, u, v);
            candidates.push_back({u, v, projection.Distance(i)});
        }
        // The domain's boundary: the closest points of its four edges.
        for (int side = 0; side < 4; ++side) {
            // Sides 0 and 1 run along u at the lowest and highest v; sides 2 and 3 run along v at
            // the lowest and highest u.
            bool alongU = side < 2;
            double fixed =
                alongU ? (side == 0 ? dv.GetMin() : dv.GetMax()) : (side == 2 ? du.GetMin() : du.GetMax());
            Handle(Geom_Curve) iso = alongU ? surface->VIso(fixed) : surface->UIso(fixed);
            const IwExtent1d& run = alongU ? du : dv;
            // Seventeen evenly spaced parameters are taken on each edge, both ends included, so
            // each corner enters twice and is merged later.
            for (int k = 0; k <= 16; ++k) {
                double t = run.Evaluate(k / 16.0);
                gp_Pnt p = iso->Value(t);
                candidates.push_back({alongU ? t : fixed, alongU ? fixed : t, p.Distance(point.ToPnt())});
            }
        }
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    if (candidates.empty())
        return IW_SUCCESS;
    const bool largest = operation == IW_SO_MAXIMIZE;
    double best = candidates.front().distance;
    for (const Candidate& c : candidates)
        best = largest ? std::max(best, c.distance) : std::min(best, c.distance);
    // The parameter gap grows with the domain: sides of 6 and 10 give 1.6e-8.
    const double gap = 1e-9 * std::max(1.0, du.GetLength() + dv.GetLength());
    std::vector<Candidate> kept;
    for (const Candidate& c : candidates) {
        // A negative tolerance counts as zero, so the best candidate itself still passes. When
        // minimising distances 5, 5.0004 and 6 with tolerance 0.001, the first two stay.
        if (std::abs(c.distance - best) > std::max(tolerance, 0.0))
            continue;
        bool duplicate = false;
        for (const Candidate& k : kept) {
            // Points of one place on the surface (a pole, a seam) count once.
            IwPoint3d a, b;
            EvaluatePoint({k.u, k.v}, a);
            EvaluatePoint({c.u, c.v}, b);
            duplicate = duplicate || (std::abs(k.u - c.u) <= gap && std::abs(k.v - c.v) <= gap) ||
                        a.DistanceBetween(b) <= std::max(tolerance, 1e-12);
        }
        // The first candidate at a place wins. Projected points come before edge samples, so a
        // projected point is preferred to a sample beside it.
        if (!duplicate)
            kept.push_back(c);
    }
    for (const Candidate& c : kept) {
        // The limit counts what the array already held, since solutions are appended to it.
        if (static_cast<long>(solutions.GetSize()) >= GetContext().GetMaxSolutions())
            break;
        solutions.Add(IwSolution(const_cast<IwSurface*>(this), {c.u, c.v}, c.distance));
    }
    return IW_SUCCESS;
}

// The direction names the parameter held constant, so the curve runs over the other one. The curve
// is null on every failure.
IwStatus IwSurface::CreateIsoParametricCurve(IwContext& context, IwSurfParamType direction, double value,
                                             double, IwCurve*& curve) const {
    curve = nullptr;
    Handle(Geom_Surface) surface = GetGeomSurface();
    if (surface.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    IwExtent2d domain = GetNaturalUVDomain();
    const IwExtent1d& fixed = direction == IW_SP_U ? domain.GetUInterval() : domain.GetVInterval();
    const IwExtent1d& run = direction == IW_SP_U ? domain.GetVInterval() : domain.GetUInterval();
    // The slack lets through a value that rounding has pushed just past an end: 1e-10 for a domain
    // 100 long, and never less than 1e-12.
    if (!fixed.Contains(value, 1e-12 * std::max(1.0, fixed.GetLength())))
        return IW_ERR_OUT_OF_RANGE;
    try {
        Handle(Geom_Curve) iso = direction == IW_SP_U ? surface->UIso(value) : surface->VIso(value);
        // The iso curve comes from the untrimmed form and may run beyond the domain, so the limits
        // of the running parameter are passed with it.
        curve = IwCurve::CreateFromGeom(context, iso, run.GetMin(), run.GetMax());
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return curve ? IW_SUCCESS : IW_ERR_OPERATION_FAILED;
}
