#include "geometry/RationalFaceForms.h"

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctCurve.h"
#include "kernel/occt/IwOcctSurface.h"
#include "kernel/topo/IwBrep.h"

#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Standard_Failure.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr double kRelative = 1e-9;

// Equal arcs of at most 90 degrees over [a, b] with knots at their ends' angles, as the kernel gives the
// B-spline form of a circle or ellipse over a range: the parameter of such a form at angle t is Map(t).
struct ArcGrid {
    double a = 0, b = 0, step = 0;
    int pieces = 0;

    static ArcGrid Over(double a, double b) {
        ArcGrid grid;
        grid.a = a, grid.b = b;
        grid.pieces = std::max(1, int(std::ceil((b - a) / (M_PI / 2) - 1e-9)));
        grid.step = (b - a) / grid.pieces;
        return grid;
    }
    // Where t falls on a break between arcs, in steps from a; not an integer otherwise.
    bool IsBreak(double t) const {
        const double x = (t - a) / step;
        return std::abs(x - std::round(x)) <= 1e-7;
    }
    // The arcs' parameter at angle t: a break keeps its value; inside an arc of angle d about its middle m,
    // tan((t - m) / 2) = tan(d / 4) (2 s - 1) for the arc's own s in [0, 1].
    double Map(double t) const {
        if (IsBreak(t))
            return t;
        const int i = std::clamp(int(std::floor((t - a) / step)), 0, pieces - 1);
        const double t0 = a + i * step, middle = t0 + step / 2;
        return t0 + step * 0.5 * (1 + std::tan((t - middle) / 2) / std::tan(step / 4));
    }
    double KnotAt(int i) const { return i == pieces ? b : a + i * step; }
    // Knots (full vector) and the unit circle's control points (cos, sin) with their weights.
    void Form(std::vector<double>& knots, std::vector<double>& cosines, std::vector<double>& sines,
              std::vector<double>& weights) const {
        const double w = std::cos(step / 2);
        knots = {a, a, a};
        auto put = [&](double angle, double weight) {
            const double scale = 1 / weight;
            cosines.push_back(std::cos(angle) * scale);
            sines.push_back(std::sin(angle) * scale);
            weights.push_back(weight);
        };
        for (int k = 0; k < pieces; ++k) {
            const double t0 = a + k * step;
            put(t0, 1);
            put(t0 + step / 2, w);
            const double t1 = KnotAt(k + 1);
            knots.insert(knots.end(), {t1, t1});
        }
        put(b, 1);
        knots.push_back(b);
    }
};

bool Near(double x, double y, double scale) {
    return std::abs(x - y) <= kRelative * std::max(1.0, scale);
}

// A surface swept by a profile (rho, h) turning about the frame's Z: p = O + rho (cos u X + sin u Y) + h Z.
// The profile is a line in v (cylinders, cones) or a circle of centre (centreRho, 0) in angle v (spheres,
// tori).
struct Revolved {
    gp_Ax3 frame;
    bool arcProfile = false;
    double rho0 = 0, rhoPerV = 0, hPerV = 0; // line: rho = rho0 + v rhoPerV, h = v hPerV
    double centreRho = 0, radius = 0;        // arc: rho = centreRho + radius cos v, h = radius sin v

    static bool From(const IwSurface* surface, Revolved& out) {
        const bool own =
            surface->IsKindOf(IW_CYLINDER) || surface->IsKindOf(IW_CONE) || surface->IsKindOf(IW_SPHERE);
        if (!own && !dynamic_cast<const IwOcctSurface*>(surface))
            return false;
        Handle(Geom_Surface) geom = surface->GetGeomSurface();
        while (!geom.IsNull() && geom->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
            geom = Handle(Geom_RectangularTrimmedSurface)::DownCast(geom)->BasisSurface();
        if (geom.IsNull())
            return false;
        if (auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(geom)) {
            out.frame = cylinder->Position();
            out.rho0 = cylinder->Radius(), out.hPerV = 1;
        } else if (auto cone = Handle(Geom_ConicalSurface)::DownCast(geom)) {
            out.frame = cone->Position();
            out.rho0 = cone->RefRadius();
            out.rhoPerV = std::sin(cone->SemiAngle()), out.hPerV = std::cos(cone->SemiAngle());
        } else if (auto sphere = Handle(Geom_SphericalSurface)::DownCast(geom)) {
            out.frame = sphere->Position();
            out.arcProfile = true, out.radius = sphere->Radius();
        } else if (auto torus = Handle(Geom_ToroidalSurface)::DownCast(geom)) {
            out.frame = torus->Position();
            out.arcProfile = true, out.centreRho = torus->MajorRadius(), out.radius = torus->MinorRadius();
        } else {
            return false;
        }
        return true;
    }

    // The rational form over the domain; null when the kernel refuses it.
    IwBSplineSurface* Form(IwContext& context, const ArcGrid& u, const ArcGrid* v, double v0,
                           double v1) const {
        std::vector<double> uKnots, cu, su, wu;
        u.Form(uKnots, cu, su, wu);
        std::vector<double> vKnots, rho, h, wv;
        if (v) {
            std::vector<double> cv, sv;
            v->Form(vKnots, cv, sv, wv);
            for (size_t j = 0; j < cv.size(); ++j) {
                // The profile circle's control points about its centre.
                rho.push_back(centreRho + radius * cv[j]);
                h.push_back(radius * sv[j]);
            }
        } else {
            vKnots = {v0, v0, v1, v1};
            for (double t : {v0, v1}) {
                rho.push_back(rho0 + t * rhoPerV);
                h.push_back(t * hPerV);
                wv.push_back(1);
            }
        }
        const gp_XYZ o = frame.Location().XYZ(), x = frame.XDirection().XYZ(), y = frame.YDirection().XYZ(),
                     z = frame.Direction().XYZ();
        const size_t nu = cu.size(), nv = rho.size();
        std::vector<double> net(4 * nu * nv);
        for (size_t j = 0; j < nv; ++j)
            for (size_t i = 0; i < nu; ++i) {
                // The net's point (i, j), stored weighted.
                const double w = wu[i] * wv[j];
                const gp_XYZ p = o + (x * cu[i] + y * su[i]) * rho[j] + z * h[j];
                double* q = &net[4 * (j * nu + i)];
                q[0] = p.X() * w, q[1] = p.Y() * w, q[2] = p.Z() * w, q[3] = w;
            }
        auto surface = std::make_unique<IwBSplineSurface>(context);
        if (surface->SetExpert(2, v ? 2 : 1, 9, 0, long(uKnots.size()), uKnots.data(), long(vKnots.size()),
                               vKnots.data(), true, 4, long(4 * nu), net.data()) != IW_SUCCESS)
            return nullptr;
        return surface.release();
    }
};

// How an edge's parameter fares when its curve goes over to its B-spline record: kept (lines, B-splines),
// taken over by the arcs of a circle or ellipse (grid over the curve's range), or free (no curve).
struct EdgeParameter {
    enum Kind { Kept, Arcs, Free, Unknown } kind = Unknown;
    ArcGrid grid;
    IwOcctCurve* conic = nullptr;
};

EdgeParameter ClassifyEdge(const IwEdge* edge) {
    EdgeParameter result;
    if (edge->IsDegenerate()) {
        result.kind = EdgeParameter::Free;
        return result;
    }
    IwCurve* curve = edge->GetCurve();
    if (!curve->IsKindOf(IW_BSPLINE_CURVE))
        return result;
    auto* occt = dynamic_cast<IwOcctCurve*>(curve);
    if (!occt || !occt->HasExactForm()) {
        result.kind = EdgeParameter::Kept;
        return result;
    }
    const Handle(Geom_Curve)& exact = occt->GetExact3d();
    if (exact.IsNull())
        return result;
    if (exact->IsKind(STANDARD_TYPE(Geom_Line))) {
        result.kind = EdgeParameter::Kept;
    } else if (exact->IsKind(STANDARD_TYPE(Geom_Circle)) || exact->IsKind(STANDARD_TYPE(Geom_Ellipse))) {
        const IwExtent1d range = occt->GetRange();
        if (!(range.GetLength() > 0))
            return result;
        result.kind = EdgeParameter::Arcs;
        result.grid = ArcGrid::Over(range.GetMin(), range.GetMax());
        result.conic = occt;
    }
    return result;
}

// A trim curve that is a line, by its points at the ends of the interval.
bool LineEnds(const IwCurve* trim, const IwExtent1d& interval, IwPoint3d& p0, IwPoint3d& p1) {
    auto* occt = dynamic_cast<const IwOcctCurve*>(trim);
    if (occt && occt->HasExactForm()) {
        if (occt->GetExact2d().IsNull() || !occt->GetExact2d()->IsKind(STANDARD_TYPE(Geom2d_Line)))
            return false;
    } else {
        auto* bspline = dynamic_cast<const IwBSplineCurve*>(trim);
        if (!bspline || bspline->IsEmpty() || bspline->GetDegree() != 1 ||
            bspline->GetNumberControlPoints() != 2 || bspline->GetWeight(0) != bspline->GetWeight(1))
            return false;
    }
    return trim->EvaluatePoint(interval.GetMin(), p0) == IW_SUCCESS &&
           trim->EvaluatePoint(interval.GetMax(), p1) == IW_SUCCESS;
}

// A circle or ellipse trim kept exactly over the same range as the edge's curve: its record has the
// edge's new parameter.
bool IsConicTrimOnGrid(const IwCurve* trim, const ArcGrid& grid) {
    auto* occt = dynamic_cast<const IwOcctCurve*>(trim);
    if (!occt || !occt->HasExactForm() || occt->GetExact2d().IsNull())
        return false;
    const Handle(Geom2d_Curve)& exact = occt->GetExact2d();
    if (!exact->IsKind(STANDARD_TYPE(Geom2d_Circle)) && !exact->IsKind(STANDARD_TYPE(Geom2d_Ellipse)))
        return false;
    const IwExtent1d range = occt->GetRange();
    return Near(range.GetMin(), grid.a, std::abs(grid.a)) && Near(range.GetMax(), grid.b, std::abs(grid.b));
}

IwBSplineCurve* NewLine(IwContext& context, const IwPoint3d& p0, const IwPoint3d& p1,
                        const IwExtent1d& interval) {
    const double knots[] = {interval.GetMin(), interval.GetMin(), interval.GetMax(), interval.GetMax()};
    const double points[] = {p0.x, p0.y, p1.x, p1.y};
    auto line = std::make_unique<IwBSplineCurve>(context);
    if (line->SetExpert(2, 1, 5, 0, 4, knots, false, 2, points) != IW_SUCCESS)
        return nullptr;
    return line.release();
}

// The B-spline record becomes the curve: its exact form (another parameter) is let go.
void LetGoOfExactForm(IwOcctCurve* curve) {
    if (!curve->HasExactForm() || curve->IsEmpty()) // IsEmpty makes the record
        return;
    curve->Notify(IW_NOTIFY_BEFORE_CHANGE);
    curve->Notify(IW_NOTIFY_AFTER_CHANGE);
}

struct Plan {
    std::vector<std::pair<IwFace*, IwBSplineSurface*>> surfaces;
    std::vector<std::pair<IwEdgeuse*, IwCurve*>> trims;
    std::map<IwEdge*, IwExtent1d> intervals;
    std::set<IwOcctCurve*> released;

    // An edge on arcs takes its curve's record with the parameter of its ends there.
    IwExtent1d TakeArcs(IwEdge* edge, const EdgeParameter& parameter) {
        const IwExtent1d old = edge->GetInterval();
        const IwExtent1d interval(parameter.grid.Map(old.GetMin()), parameter.grid.Map(old.GetMax()));
        intervals[edge] = interval;
        released.insert(parameter.conic);
        return interval;
    }

    ~Plan() {
        for (auto& s : surfaces)
            delete s.second;
        for (auto& t : trims)
            delete t.second;
    }
};

// The trim curve of a use on a curved face, as a line on the face's rational form; null when there is
// none exactly.
IwCurve* TrimOnRationalForm(IwContext& context, IwEdgeuse* use, const ArcGrid& u, const ArcGrid* v,
                            Plan& plan) {
    IwEdge* edge = use->GetEdge();
    const EdgeParameter parameter = ClassifyEdge(edge);
    const IwExtent1d interval = edge->GetInterval();
    IwPoint3d p0, p1;
    if (parameter.kind == EdgeParameter::Unknown || !LineEnds(use->GetUVTrimCurve(), interval, p0, p1))
        return nullptr;
    const double length = interval.GetLength();
    const double scale = std::max({1.0, std::abs(p0.x), std::abs(p0.y), std::abs(p1.x), std::abs(p1.y)});
    const bool alongU = !Near(p0.x, p1.x, scale), alongV = !Near(p0.y, p1.y, scale);
    auto mapped = [&](const IwPoint3d& p) { return IwPoint3d(u.Map(p.x), v ? v->Map(p.y) : p.y, 0); };
    IwExtent1d newInterval = interval;
    switch (parameter.kind) {
    case EdgeParameter::Free:
        break; // a pole or apex: only the line's ends matter
    case EdgeParameter::Kept:
        // A ruling of a cylinder or cone: the profile's line keeps its parameter.
        if (v || alongU || !alongV)
            return nullptr;
        break;
    case EdgeParameter::Arcs: {
        // Along an angle of the face, at the same speed, on arcs that break where the face's do.
        if (alongU == alongV || (alongV && !v))
            return nullptr;
        const ArcGrid& face = alongU ? u : *v;
        const double start = alongU ? p0.x : p0.y, end = alongU ? p1.x : p1.y;
        const double slope = (end - start) / length;
        if (!Near(std::abs(slope), 1, 1) || !Near(parameter.grid.step, face.step, 1))
            return nullptr;
        if (!face.IsBreak(start + slope * (parameter.grid.a - interval.GetMin())))
            return nullptr;
        newInterval = plan.TakeArcs(edge, parameter);
        break;
    }
    case EdgeParameter::Unknown:
        return nullptr;
    }
    IwBSplineCurve* line = NewLine(context, mapped(p0), mapped(p1), newInterval);
    if (line)
        line->CopyAttributesFrom(*use->GetUVTrimCurve());
    return line;
}

// Whether a trim on a plane or B-spline face keeps its meaning when the edge's curve goes over to its
// record; conic trims of arc edges are let go of their exact forms with it.
bool TrimKeepsItsParameter(IwEdgeuse* use, Plan& plan) {
    const EdgeParameter parameter = ClassifyEdge(use->GetEdge());
    switch (parameter.kind) {
    case EdgeParameter::Kept:
    case EdgeParameter::Free:
        return true;
    case EdgeParameter::Arcs: {
        auto* trim = dynamic_cast<IwOcctCurve*>(use->GetUVTrimCurve());
        if (!IsConicTrimOnGrid(trim, parameter.grid))
            return false;
        plan.TakeArcs(use->GetEdge(), parameter);
        plan.released.insert(trim);
        return true;
    }
    case EdgeParameter::Unknown:
        return false;
    }
    return false;
}

// The new surface is the old one at the arcs' parameters.
bool SameSurface(const IwSurface* old, const IwBSplineSurface* form, const IwExtent2d& domain,
                 const ArcGrid& u, const ArcGrid* v) {
    for (double s : {0.21, 0.5, 0.83}) {
        const double a = domain.GetUInterval().Evaluate(s), b = domain.GetVInterval().Evaluate(1 - s);
        IwPoint3d p, q;
        if (old->EvaluatePoint({a, b}, p) != IW_SUCCESS ||
            form->EvaluatePoint({u.Map(a), v ? v->Map(b) : b}, q) != IW_SUCCESS)
            return false;
        const double size = std::max({1.0, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
        if (p.DistanceBetween(q) > 1e-9 * size)
            return false;
    }
    return true;
}

} // namespace

bool MakeRationalFaceForms(IwBrep* brep) {
    if (!brep)
        return false;
    IwContext& context = brep->GetBrepContext();
    Plan plan;
    try {
        IwTArray<IwFace*> faces;
        brep->GetFaces(faces);
        for (IwFace* face : faces) {
            const IwSurface* surface = face->GetSurface();
            if (!surface)
                return false;
            const bool curved = !surface->IsKindOf(IW_PLANE) && !surface->IsKindOf(IW_BSPLINE_SURFACE);
            Revolved revolved;
            if (curved && !Revolved::From(surface, revolved))
                return false;
            const IwExtent2d domain = face->GetUVDomain();
            const IwExtent1d& du = domain.GetUInterval();
            const IwExtent1d& dv = domain.GetVInterval();
            ArcGrid u, v;
            IwBSplineSurface* form = nullptr;
            if (curved) {
                if (domain.IsEmpty() || !(du.GetLength() > 0 && dv.GetLength() > 0) ||
                    du.GetLength() > 2 * M_PI * (1 + kRelative) ||
                    (revolved.arcProfile && dv.GetLength() > 2 * M_PI * (1 + kRelative)))
                    return false;
                u = ArcGrid::Over(du.GetMin(), du.GetMax());
                v = ArcGrid::Over(dv.GetMin(), dv.GetMax());
                form =
                    revolved.Form(context, u, revolved.arcProfile ? &v : nullptr, dv.GetMin(), dv.GetMax());
                if (!form)
                    return false;
                plan.surfaces.emplace_back(face, form);
                if (!SameSurface(surface, form, domain, u, revolved.arcProfile ? &v : nullptr))
                    return false;
                form->CopyAttributesFrom(*surface);
            }
            IwTArray<IwLoop*> loops;
            face->GetLoops(loops);
            std::vector<const IwCurve*> seen;
            for (IwLoop* loop : loops)
                for (int k = 0; k < 2; ++k) {
                    IwLoopuse* loopuse = loop->GetLoopuse(k);
                    if (!loopuse)
                        continue;
                    IwTArray<IwEdgeuse*> uses;
                    loopuse->GetEdgeuses(uses);
                    for (IwEdgeuse* use : uses) {
                        const IwCurve* trim = use->GetUVTrimCurve();
                        if (!trim)
                            return false;
                        if (std::find(seen.begin(), seen.end(), trim) != seen.end())
                            continue;
                        seen.push_back(trim);
                        if (!curved) {
                            if (!TrimKeepsItsParameter(use, plan))
                                return false;
                            continue;
                        }
                        IwCurve* line =
                            TrimOnRationalForm(context, use, u, revolved.arcProfile ? &v : nullptr, plan);
                        if (!line)
                            return false;
                        plan.trims.emplace_back(use, line);
                    }
                }
        }
    } catch (const Standard_Failure&) {
        return false;
    }
    // Every part has its exact form: put them in.
    brep->Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (IwOcctCurve* curve : plan.released)
        LetGoOfExactForm(curve);
    for (auto& [edge, interval] : plan.intervals)
        if (!(edge->GetInterval() == interval)) {
            edge->Notify(IW_NOTIFY_BEFORE_CHANGE);
            edge->SetInterval(interval);
            edge->Notify(IW_NOTIFY_AFTER_CHANGE);
        }
    for (auto& [use, trim] : plan.trims) {
        use->SetUVTrimCurve(trim);
        trim = nullptr;
    }
    for (auto& [face, surface] : plan.surfaces) {
        face->Notify(IW_NOTIFY_BEFORE_CHANGE);
        delete face->SetSurface(surface);
        face->Notify(IW_NOTIFY_AFTER_CHANGE);
        surface = nullptr;
    }
    brep->Notify(IW_NOTIFY_AFTER_CHANGE);
    return true;
}
