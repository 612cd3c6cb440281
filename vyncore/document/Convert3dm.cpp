/*
 * Converts geometry between the 3DM archive's ON_ classes and the modelling kernel's Iw classes in
 * both directions, and turns archive objects into the document's geometry objects. Reading passes
 * through two working forms, NCurveData for curves and NetData for surfaces, whose full knot
 * vectors are clamped before the kernel receives them. BrepFromOnBrep builds vertices, edges and
 * then faces with their loops and shells, and OnBrepFromKernelBrep walks the same structure back.
 * ModelObjectToGeomObject chooses by object type; the shells of a solid with cavities wait in a
 * PendingSolidMap until all have arrived, and AddIncompleteSolids or ClearPendingSolids settles
 * what remains there.
 */
#include "document/Convert3dm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/KernelContext.h"
#include "core/Log.h"
#include "core/ObjectStream.h"
#include "document/UserData3dm.h"
#include "file3dm/ON_3dmObjectAttributes.h"
#include "file3dm/ON_ArcCurve.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_NurbsSurface.h"
#include "file3dm/ON_PlaneSurface.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"
#include "file3dm/ON_PolylineCurve.h"
#include "file3dm/ON_RevSurface.h"
#include "file3dm/ON_SumSurface.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/BRepCleanup.h"
#include "geometry/BRepTransforms.h"
#include "geometry/Curve.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/PointObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwSphere.h"
#include "kernel/geom/IwSurfOfRevolution.h"
#include "kernel/nlib/NBasis.h"
#include "kernel/topo/IwBrep.h"

namespace {

IwContext& Context() {
    return GetKernelContext();
}

// ---- NURBS working forms ----

// The record's full knot vector (the two superfluous end knots restored) and homogeneous points.
bool NCurveFromOn(const ON_NurbsCurve& nurbs, NCurveData& out) {
    // Fails on an invalid record, a degree outside 1 to kMax3dmConversionDegree, or a weight that
    // is not positive. After a failed weight check the output is partly filled, so callers must
    // not use it.
    if (!nurbs.IsValid() || nurbs.Degree() < 1 || nurbs.Degree() > kMax3dmConversionDegree)
        return false;
    out = NCurveData();
    out.degree = nurbs.Degree();
    out.dim = nurbs.Dimension() == 2 ? 2 : 3;
    out.rational = nurbs.IsRational();
    // An archive knot vector has two knots fewer than the kernel's, which needs point count +
    // degree + 1. Repeating the first and last knot makes up the difference: a cubic with 4 points
    // goes from {0,0,0,1,1,1} to {0,0,0,0,1,1,1,1}.
    const int kc = nurbs.KnotCount();
    out.knots.reserve(size_t(kc) + 2);
    out.knots.push_back(nurbs.Knot(0));
    for (int i = 0; i < kc; ++i)
        out.knots.push_back(nurbs.Knot(i));
    out.knots.push_back(nurbs.Knot(kc - 1));
    out.points.resize(size_t(nurbs.CVCount()));
    for (int i = 0; i < nurbs.CVCount(); ++i) {
        const double* cv = nurbs.CV(i);
        // A working point has fixed slots: x, y, z and the weight in slot 3. Coordinates the
        // record lacks stay 0 and a non-rational point keeps weight 1, so later code can read slot
        // 3 without asking whether the curve is rational.
        std::array<double, 4> p{0, 0, 0, 1};
        for (int d = 0; d < std::min(nurbs.Dimension(), 3); ++d)
            p[size_t(d)] = cv[d];
        if (out.rational) {
            // In the record the weight follows the last coordinate, so it is value 2 of a planar
            // point and value 3 of a spatial one. The negated comparison also turns away a weight
            // that is not a number; others divide by this value.
            p[3] = cv[nurbs.Dimension()];
            if (!(p[3] > 0.0))
                return false;
        }
        out.points[size_t(i)] = p;
    }
    return true;
}

// True when the first degree + 1 knots are equal and the last degree + 1 are too. The comparison
// is exact, so knots that differ by round-off count as unclamped. For degree 2, {0,0,0,1,1,1}
// passes and {0,1,2,3,4,5} does not. The vector must hold more than degree knots.
bool IsClamped(const std::vector<double>& knots, int degree) {
    const size_t n = knots.size();
    for (int i = 1; i <= degree; ++i)
        if (knots[size_t(i)] != knots[0] || knots[n - 1 - size_t(i)] != knots[n - 1])
            return false;
    return true;
}

// Builds a kernel curve that the caller owns, or returns null. An unclamped curve is first cut to
// its valid domain, which runs from knot [degree] to knot [point count]: for degree 3 with 7
// points, from knot 3 to knot 7. The clamping changes the caller's data, so its knots and points
// may differ afterwards.
IwBSplineCurve* KernelCurveFromN(NCurveData& data, int dim) {
    if (!IsClamped(data.knots, data.degree) &&
        !NClampToDomain(data, data.knots[size_t(data.degree)], data.knots[data.points.size()]))
        return nullptr;
    // The kernel takes packed values: dim coordinates, then the weight for a rational curve. A
    // planar rational point has 3 values, with the weight moved up from slot 3; for dim 2 a z
    // value in the working form is dropped.
    const long vpp = dim + (data.rational ? 1 : 0);
    std::vector<double> values;
    values.reserve(data.points.size() * size_t(vpp));
    for (const auto& p : data.points) {
        for (int d = 0; d < dim; ++d)
            values.push_back(p[size_t(d)]);
        if (data.rational)
            values.push_back(p[3]);
    }
    auto* curve = new IwBSplineCurve(Context());
    if (curve->SetExpert(dim, data.degree, 5, 0, long(data.knots.size()), data.knots.data(), data.rational,
                         vpp, values.data()) != IW_SUCCESS) {
        delete curve;
        return nullptr;
    }
    return curve;
}

// A rational quadratic arc whose knots at span ends equal the parameters of the linear angle map
// [t0, t1] -> [a0, a1]. Points in the frame (centre, x, y). Homogeneous, dimension dim.
NCurveData ArcNurbs(const double centre[3], const double x[3], const double y[3], double radius, double a0,
                    double a1, double t0, double t1, int dim, SurfaceParameterMap::Direction* map) {
    const double sweep = a1 - a0;
    // A span covers at most a quarter turn, which keeps the middle weight well above zero. The
    // small amount taken off before rounding up stops round-off from adding a span: a full circle
    // gives 4 spans, not 5, while 100 degrees gives 2 spans of 50.
    int spans = std::max(1, int(std::ceil(std::fabs(sweep) / (0.5 * g_onPi) - 1e-9)));
    const double dA = sweep / spans;
    // The middle point of a span gets the cosine of half the span's angle as weight and lies at
    // radius / w1, where the tangents of the two ends meet. For a quarter turn w1 is about 0.7071,
    // so that point is about 1.4142 radii from the centre.
    const double w1 = std::cos(0.5 * dA);
    NCurveData c;
    c.degree = 2;
    c.dim = dim;
    c.rational = true;
    c.knots = {t0, t0, t0};
    // Each inner span end is a double knot, so the curve passes through the point there. Four
    // spans over [0, 1] give 0,0,0, 0.25,0.25, 0.5,0.5, 0.75,0.75, 1,1,1: 12 knots for the 9
    // points made below, as degree 2 requires.
    for (int k = 1; k < spans; ++k) {
        double t = t0 + (t1 - t0) * k / spans;
        c.knots.push_back(t);
        c.knots.push_back(t);
    }
    c.knots.insert(c.knots.end(), {t1, t1, t1});
    // Gives a homogeneous point: the position is already multiplied by the weight in slot 3. Code
    // that needs the plain position has to divide again.
    auto at = [&](double angle, double r, double w) {
        std::array<double, 4> p{};
        for (int d = 0; d < 3; ++d)
            p[size_t(d)] = (centre[d] + r * (std::cos(angle) * x[d] + std::sin(angle) * y[d])) * w;
        if (dim == 2)
            p[2] = 0.0;
        p[3] = w;
        return p;
    };
    for (int k = 0; k < spans; ++k) {
        const double a = a0 + k * dA;
        c.points.push_back(at(a, radius, 1.0));
        c.points.push_back(at(a + 0.5 * dA, radius / w1, w1));
    }
    // The loop adds a start and a middle point per span, and neighbouring spans share their common
    // end. Only the last end is still to be added, which makes 2 * spans + 1 points.
    c.points.push_back(at(a1, radius, 1.0));
    // Records what SurfaceParameterMap::Direction::Map needs to turn an angle-linear parameter
    // into this curve's parameter. The stored value is the tangent of a quarter of the span's
    // angle, about 0.4142 for a quarter turn; Map gets the angle back as four times its
    // arctangent.
    if (map) {
        map->arc = true;
        map->t0 = t0;
        map->t1 = t1;
        map->spans = spans;
        map->halfSpanTan = std::tan(0.25 * std::fabs(dA));
    }
    return c;
}

// Moves the curve onto [t0, t1] without changing its shape. A null curve and an empty or reversed
// interval are passed over, so the curve then keeps the interval it has.
void Reparameterize(IwBSplineCurve* curve, double t0, double t1) {
    if (!curve || !(t0 < t1))
        return;
    IwExtent1d now = curve->GetNaturalInterval();
    if (now.GetMin() != t0 || now.GetMax() != t1)
        curve->EditParameterization(IwExtent1d(t0, t1));
}

IwBSplineCurve* CurveFromOnCurveImpl(const ON_Curve& curve, int dim);

// Takes over the pieces. A single piece is returned as it is; several are joined and then deleted
// whether or not the join worked, so the caller must not touch the pieces afterwards. Null means
// an empty list or a failed join.
IwBSplineCurve* JoinSegments(std::vector<IwBSplineCurve*>& pieces) {
    if (pieces.empty())
        return nullptr;
    if (pieces.size() == 1)
        return pieces.front();
    IwTArray<IwCurve*> list;
    for (IwBSplineCurve* c : pieces)
        list.Add(c);
    IwBSplineCurve* joined = nullptr;
    if (IwBSplineCurve::CreateByJoining(Context(), list, joined, 1e-6) != IW_SUCCESS)
        joined = nullptr;
    for (IwBSplineCurve* c : pieces)
        delete c;
    return joined;
}

IwBSplineCurve* CurveFromOnCurveImpl(const ON_Curve& curve, int dim) {
    // A dimension other than 2 or 3 means the curve's own choice: planar curves stay planar and
    // the rest become spatial.
    if (dim != 2 && dim != 3)
        dim = curve.Dimension() == 2 ? 2 : 3;
    if (const auto* line = dynamic_cast<const ON_LineCurve*>(&curve)) {
        IwBSplineCurve* c =
            CreateLineSegmentCurve(Point3d(line->m_line.from.x, line->m_line.from.y, line->m_line.from.z),
                                   Point3d(line->m_line.to.x, line->m_line.to.y, line->m_line.to.z), dim);
        // The new segment takes over the archive line's parameter interval, because edges and
        // trims refer to positions on the curve by parameter.
        Reparameterize(c, line->m_t.m_t[0], line->m_t.m_t[1]);
        return c;
    }
    if (const auto* arc = dynamic_cast<const ON_ArcCurve*>(&curve)) {
        const ON_Plane& pl = arc->m_arc.plane;
        const double centre[3] = {pl.origin.x, pl.origin.y, pl.origin.z};
        const double x[3] = {pl.xaxis.x, pl.xaxis.y, pl.xaxis.z};
        const double y[3] = {pl.yaxis.x, pl.yaxis.y, pl.yaxis.z};
        // An arc needs a radius above 1e-12, a parameter interval of positive length and a
        // positive angle. Otherwise null is returned before ArcNurbs divides by or spreads knots
        // over these values.
        if (!(arc->m_arc.radius > 1e-12) || !(arc->m_t.Length() > 0.0) ||
            !(arc->m_arc.m_angle.Length() > 0.0))
            return nullptr;
        NCurveData data = ArcNurbs(centre, x, y, arc->m_arc.radius, arc->m_arc.m_angle.m_t[0],
                                   arc->m_arc.m_angle.m_t[1], arc->m_t.m_t[0], arc->m_t.m_t[1], dim, nullptr);
        return KernelCurveFromN(data, dim);
    }
    if (const auto* poly = dynamic_cast<const ON_PolyCurve*>(&curve)) {
        std::vector<IwBSplineCurve*> pieces;
        for (int i = 0; i < poly->Count(); ++i) {
            IwBSplineCurve* piece =
                poly->SegmentCurve(i) ? CurveFromOnCurveImpl(*poly->SegmentCurve(i), dim) : nullptr;
            // One segment that cannot be converted fails the whole polycurve, and the pieces made
            // so far are deleted here because nobody else holds them. Nested polycurves come
            // through the same path by recursion.
            if (!piece) {
                for (IwBSplineCurve* c : pieces)
                    delete c;
                return nullptr;
            }
            // Each piece is moved onto its own stretch of the polycurve's parameters before
            // joining. With m_t = {0, 2, 5} the first piece runs over [0, 2] and the second over
            // [2, 5], so the pieces follow one another without a gap.
            if (size_t(i) + 1 < poly->m_t.size())
                Reparameterize(piece, poly->m_t[size_t(i)], poly->m_t[size_t(i) + 1]);
            pieces.push_back(piece);
        }
        return JoinSegments(pieces);
    }
    ON_NurbsCurve nurbs;
    // A curve that is already NURBS is read in place; other classes are asked for their NURBS
    // form. The local object holding that form is declared outside the branch, since form points
    // to it until NCurveFromOn has copied the values.
    const ON_NurbsCurve* form = dynamic_cast<const ON_NurbsCurve*>(&curve);
    if (!form) {
        if (!curve.GetNurbForm(nurbs))
            return nullptr;
        form = &nurbs;
    }
    NCurveData data;
    if (!NCurveFromOn(*form, data))
        return nullptr;
    return KernelCurveFromN(data, dim);
}

// ---- Surfaces ----

struct NetData {
    // Working form of a NURBS surface. In each pair, index 0 is the first parameter direction and
    // 1 the second. Knot vectors are full, with n + degree + 1 entries per direction, and points
    // carry their weight in slot 3.
    int degree[2] = {0, 0};
    bool rational = false;
    std::vector<double> knots[2];          // full
    std::vector<std::array<double, 4>> cv; // (i, j) at i * n1 + j, homogeneous
    int n[2] = {0, 0};
    // The second direction runs fastest: with n = {3, 4}, point (1, 2) is entry 1 * 4 + 2 = 6. The
    // position depends on n[1], so n must be set before any access, and changing n[1] makes the
    // existing entries unreadable.
    std::array<double, 4>& At(int i, int j) { return cv[size_t(i) * size_t(n[1]) + size_t(j)]; }
};

// Clamps one direction by clamping each row of points as a curve.
bool ClampNetDirection(NetData& net, int dir) {
    if (IsClamped(net.knots[dir], net.degree[dir]))
        return true;
    // Rows run along dir, one for each point of the other direction. Every row starts with the
    // same knots and is clamped to the same domain.
    const int other = 1 - dir;
    std::vector<NCurveData> rows;
    for (int r = 0; r < net.n[other]; ++r) {
        NCurveData c;
        c.degree = net.degree[dir];
        c.dim = 3;
        c.rational = net.rational;
        c.knots = net.knots[dir];
        for (int k = 0; k < net.n[dir]; ++k)
            c.points.push_back(dir == 0 ? net.At(k, r) : net.At(r, k));
        if (!NClampToDomain(c, c.knots[size_t(c.degree)], c.knots[c.points.size()]))
            return false;
        rows.push_back(std::move(c));
    }
    if (rows.empty())
        return false;
    // The result is built in a second net, because a changed point count alters where At finds an
    // entry. The first row's knots and count serve for all rows. The caller's net is replaced only
    // at the end, so a failed row leaves it unchanged.
    NetData clamped = net;
    clamped.knots[dir] = rows.front().knots;
    clamped.n[dir] = rows.front().Count();
    clamped.cv.assign(size_t(clamped.n[0]) * size_t(clamped.n[1]), {});
    for (int r = 0; r < net.n[other]; ++r)
        for (int k = 0; k < clamped.n[dir]; ++k)
            (dir == 0 ? clamped.At(k, r) : clamped.At(r, k)) = rows[size_t(r)].points[size_t(k)];
    net = std::move(clamped);
    return true;
}

// Clamps both directions in the caller's net, then packs it for the kernel. The caller owns the
// returned surface; null means that clamping failed or the kernel refused the data.
IwBSplineSurface* KernelSurfaceFromNet(NetData& net) {
    if (!ClampNetDirection(net, 0) || !ClampNetDirection(net, 1))
        return nullptr;
    const long vpp = net.rational ? 4 : 3;
    // The kernel's array has the first direction running fastest, the opposite of NetData. With n
    // = {3, 4} and 3 values per point the row stride is 9, and point (1, 2) starts at 2 * 9 + 1 *
    // 3 = 21. The stride is worked out after clamping, which may change the counts.
    const long rowStride = long(net.n[0]) * vpp;
    std::vector<double> values(size_t(rowStride) * size_t(net.n[1]));
    for (int i = 0; i < net.n[0]; ++i)
        for (int j = 0; j < net.n[1]; ++j) {
            const auto& p = net.At(i, j);
            double* out = values.data() + size_t(j) * size_t(rowStride) + size_t(i) * size_t(vpp);
            for (int d = 0; d < vpp; ++d)
                out[d] = p[size_t(d == 3 ? 3 : d)];
        }
    auto* surface = new IwBSplineSurface(Context());
    if (surface->SetExpert(net.degree[0], net.degree[1], 9, 0, long(net.knots[0].size()), net.knots[0].data(),
                           long(net.knots[1].size()), net.knots[1].data(), net.rational, vpp, rowStride,
                           values.data()) != IW_SUCCESS) {
        delete surface;
        return nullptr;
    }
    return surface;
}

bool NetFromOnNurbs(const ON_NurbsSurface& s, NetData& net) {
    // Only spatial surfaces are taken. As with curves, a degree out of range or a weight that is
    // not positive gives false, and the net may then be partly filled.
    if (!s.IsValid() || s.Dimension() != 3)
        return false;
    for (int dir = 0; dir < 2; ++dir) {
        if (s.Degree(dir) < 1 || s.Degree(dir) > kMax3dmConversionDegree)
            return false;
        net.degree[dir] = s.Degree(dir);
        net.n[dir] = s.CVCount(dir);
        const auto& k = s.m_knot[dir];
        net.knots[dir].clear();
        // The first and last knot are repeated in each direction, as NCurveFromOn does for curves,
        // to reach the full count.
        net.knots[dir].push_back(k.front());
        net.knots[dir].insert(net.knots[dir].end(), k.begin(), k.end());
        net.knots[dir].push_back(k.back());
    }
    net.rational = s.IsRational();
    net.cv.assign(size_t(net.n[0]) * size_t(net.n[1]), {});
    for (int i = 0; i < net.n[0]; ++i)
        for (int j = 0; j < net.n[1]; ++j) {
            const double* cv = s.CV(i, j);
            net.At(i, j) = {cv[0], cv[1], cv[2], net.rational ? cv[3] : 1.0};
            if (net.rational && !(cv[3] > 0.0))
                return false;
        }
    return true;
}

// A plane becomes a surface of degree 1 in both directions with four corner points. The knots come
// from the domain and the corners from the extents, two ranges that may differ: a domain of [0, 1]
// with extents of [-5, 5] gives knots {0,0,1,1} and corners at -5 and 5.
IwBSplineSurface* PlaneToKernel(const ON_PlaneSurface& plane) {
    NetData net;
    net.degree[0] = net.degree[1] = 1;
    net.n[0] = net.n[1] = 2;
    for (int dir = 0; dir < 2; ++dir) {
        const ON_Interval d = plane.Domain(dir);
        if (!(d.Length() > 0.0))
            return nullptr;
        net.knots[dir] = {d.m_t[0], d.m_t[0], d.m_t[1], d.m_t[1]};
    }
    net.cv.resize(4);
    const ON_Interval ex = plane.Extents(0), ey = plane.Extents(1);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            ON_3dPoint p = plane.m_plane.PointAt(ex.m_t[i], ey.m_t[j]);
            net.At(i, j) = {p.x, p.y, p.z, 1.0};
        }
    return KernelSurfaceFromNet(net);
}

// Sum surface: curve0(u) + curve1(v) - basepoint; exact when at most one curve is rational.
IwBSplineSurface* SumToKernel(const ON_SumSurface& sum) {
    // Both curves are brought into the working form first; a missing curve, or one without a NURBS
    // form, gives null.
    if (!sum.m_curve[0] || !sum.m_curve[1])
        return nullptr;
    NCurveData c[2];
    for (int k = 0; k < 2; ++k) {
        ON_NurbsCurve nurbs;
        const ON_NurbsCurve* form = dynamic_cast<const ON_NurbsCurve*>(sum.m_curve[k].get());
        if (!form) {
            if (!sum.m_curve[k]->GetNurbForm(nurbs))
                return nullptr;
            form = &nurbs;
        }
        if (!NCurveFromOn(*form, c[k]))
            return nullptr;
    }
    if (c[0].rational && c[1].rational)
        return nullptr;
    NetData net;
    // The surface takes its degrees, knots and counts straight from the two curves, one per
    // direction. Here at most one of them is rational, and its weights become the weights of the
    // surface.
    net.rational = c[0].rational || c[1].rational;
    for (int k = 0; k < 2; ++k) {
        net.degree[k] = c[k].degree;
        net.knots[k] = c[k].knots;
        net.n[k] = c[k].Count();
    }
    net.cv.resize(size_t(net.n[0]) * size_t(net.n[1]));
    for (int i = 0; i < net.n[0]; ++i)
        for (int j = 0; j < net.n[1]; ++j) {
            const auto& a = c[0].points[size_t(i)];
            const auto& b = c[1].points[size_t(j)];
            const double w = a[3] * b[3];
            std::array<double, 4> p{};
            for (int d = 0; d < 3; ++d) {
                // Positions may only be added as plain coordinates, so each point is first divided
                // by its weight, and the sum is multiplied by the combined weight again. For x
                // values 3 and 5 with a base point at 1, the net gets 7 times the weight.
                const double pa = a[size_t(d)] / a[3], pb = b[size_t(d)] / b[3];
                const double base =
                    d == 0 ? sum.m_basepoint.x : (d == 1 ? sum.m_basepoint.y : sum.m_basepoint.z);
                p[size_t(d)] = (pa + pb - base) * w;
            }
            p[3] = w;
            net.At(i, j) = p;
        }
    return KernelSurfaceFromNet(net);
}

// Surface of revolution: every profile control point turned through the angle interval as a rational
// quadratic arc (exact). The angle direction keeps its span-end parameters; within a span the parameter
// follows the arc's half-angle map.
IwBSplineSurface* RevToKernel(const ON_RevSurface& rev, SurfaceParameterMap* map) {
    // The profile, the turning angle and the parameter interval must all be usable, and the axis
    // needs some length, since it is divided by that length below. Anything else gives null.
    if (!rev.m_curve || !(rev.m_angle.Length() > 0.0) || !(rev.m_t.Length() > 0.0))
        return nullptr;
    ON_3dVector axis{rev.m_axis.to.x - rev.m_axis.from.x, rev.m_axis.to.y - rev.m_axis.from.y,
                     rev.m_axis.to.z - rev.m_axis.from.z};
    const double axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    if (!(axisLength > 0.0))
        return nullptr;
    const double dir[3] = {axis.x / axisLength, axis.y / axisLength, axis.z / axisLength};
    const double from[3] = {rev.m_axis.from.x, rev.m_axis.from.y, rev.m_axis.from.z};

    // Each map starts as the identity. Only an arc profile fills profileMap, because its NURBS
    // form follows the half-angle inside a span; other profiles keep their own parameters and need
    // no mapping.
    SurfaceParameterMap::Direction angleMap, profileMap;
    NCurveData profile;
    if (const auto* arc = dynamic_cast<const ON_ArcCurve*>(rev.m_curve.get())) {
        const ON_Plane& pl = arc->m_arc.plane;
        const double c[3] = {pl.origin.x, pl.origin.y, pl.origin.z};
        const double x[3] = {pl.xaxis.x, pl.xaxis.y, pl.xaxis.z};
        const double y[3] = {pl.yaxis.x, pl.yaxis.y, pl.yaxis.z};
        profile = ArcNurbs(c, x, y, arc->m_arc.radius, arc->m_arc.m_angle.m_t[0], arc->m_arc.m_angle.m_t[1],
                           arc->m_t.m_t[0], arc->m_t.m_t[1], 3, &profileMap);
    } else {
        ON_NurbsCurve nurbs;
        const ON_NurbsCurve* form = dynamic_cast<const ON_NurbsCurve*>(rev.m_curve.get());
        if (!form) {
            if (!rev.m_curve->GetNurbForm(nurbs))
                return nullptr;
            form = &nurbs;
        }
        if (!NCurveFromOn(*form, profile))
            return nullptr;
    }
    // One arc pattern, turned about the axis for each profile point.
    const double unitX[3] = {1, 0, 0}, unitY[3] = {0, 1, 0}, zero[3] = {0, 0, 0};
    // The pattern is a unit circle about the origin in the xy plane, so a plain x and y of its
    // points can be used as the factors for xr and yr below. Its middle points lie outside the
    // unit circle, and the turned points must lie outside in the same ratio.
    NCurveData pattern = ArcNurbs(zero, unitX, unitY, 1.0, rev.m_angle.m_t[0], rev.m_angle.m_t[1],
                                  rev.m_t.m_t[0], rev.m_t.m_t[1], 3, &angleMap);
    NetData net;
    net.rational = true;
    net.degree[0] = 2;
    net.knots[0] = pattern.knots;
    net.n[0] = pattern.Count();
    net.degree[1] = profile.degree;
    net.knots[1] = profile.knots;
    net.n[1] = profile.Count();
    net.cv.resize(size_t(net.n[0]) * size_t(net.n[1]));
    for (int j = 0; j < net.n[1]; ++j) {
        const auto& hp = profile.points[size_t(j)];
        const double wp = hp[3];
        // The profile point is split into its foot on the axis, o, and the part square to the
        // axis, xr. For the z axis through the origin, (2, 0, 5) gives o = (0, 0, 5), xr = (2, 0,
        // 0) and yr = (0, 2, 0); the pattern point (0, 1) then yields (0, 2, 5). This needs a unit
        // axis, or yr would not be as long as xr.
        double p[3] = {hp[0] / wp, hp[1] / wp, hp[2] / wp};
        double rel[3] = {p[0] - from[0], p[1] - from[1], p[2] - from[2]};
        const double along = rel[0] * dir[0] + rel[1] * dir[1] + rel[2] * dir[2];
        double o[3], xr[3];
        for (int d = 0; d < 3; ++d) {
            o[d] = from[d] + along * dir[d];
            xr[d] = p[d] - o[d];
        }
        // yr = dir x xr: the turned position at angle a is o + cos(a) xr + sin(a) yr.
        const double yr[3] = {dir[1] * xr[2] - dir[2] * xr[1], dir[2] * xr[0] - dir[0] * xr[2],
                              dir[0] * xr[1] - dir[1] * xr[0]};
        for (int i = 0; i < net.n[0]; ++i) {
            const auto& q = pattern.points[size_t(i)];
            const double wa = q[3];
            const double ca = q[0] / wa, sa = q[1] / wa;
            std::array<double, 4> cv{};
            // The weight of a net point is the product of the arc's and the profile's weights,
            // which lets both directions keep their exact rational shape. A profile point on the
            // axis has xr = 0 and gives the same position for every i, a pole.
            const double w = wa * wp;
            for (int d = 0; d < 3; ++d)
                cv[size_t(d)] = (o[d] + ca * xr[d] + sa * yr[d]) * w;
            cv[3] = w;
            net.At(i, j) = cv;
        }
    }
    IwBSplineSurface* surface = KernelSurfaceFromNet(net);
    // The net is always built with the angle as first direction. For a transposed surface the
    // directions are swapped afterwards, and the two maps just below have to be swapped with them,
    // or trims would be mapped in the wrong coordinate.
    if (surface && rev.m_bTransposed && surface->SwapUV() != IW_SUCCESS) {
        delete surface;
        return nullptr;
    }
    if (map) {
        map->u = rev.m_bTransposed ? profileMap : angleMap;
        map->v = rev.m_bTransposed ? angleMap : profileMap;
    }
    return surface;
}

// ---- User data onto kernel attributes and back ----

std::array<uint32_t, 4> WordsFromUuid(const ON_UUID& id) {
    // Word 1 holds Data2 in its low half and Data3 in its high half: 0x1234 and 0x5678 become
    // 0x56781234. The last eight bytes are copied unchanged into words 2 and 3. UuidFromWords
    // relies on exactly this layout.
    std::array<uint32_t, 4> w{};
    std::memcpy(w.data(), &id.Data1, 4);
    uint32_t w1 = uint32_t(id.Data2) | uint32_t(id.Data3) << 16;
    w[1] = w1;
    std::memcpy(&w[2], id.Data4.data(), 8);
    return w;
}

// The inverse of WordsFromUuid; an id that goes through both comes back unchanged, so the two must
// be altered together.
ON_UUID UuidFromWords(const std::array<uint32_t, 4>& w) {
    ON_UUID id;
    id.Data1 = w[0];
    id.Data2 = uint16_t(w[1] & 0xFFFF);
    id.Data3 = uint16_t(w[1] >> 16);
    std::memcpy(id.Data4.data(), &w[2], 8);
    return id;
}

// The flag bits that are carried between archive user data and kernel attributes. The two loops
// below spell out the same three values, so a new bit has to be added in all three places.
constexpr uint32_t kSubObjectFlagBits = 0x1 | 0x2 | 0x8;

// Copies flags, optionally the id, and the history record from archive user data onto a kernel
// object. Bits are only switched on, never off. Surfaces are passed withId false, since
// BrepFromOnBrep puts the face's own id on the face instead.
void CarryUserDataToKernel(const ON_Object& from, IwObject* to, bool withId) {
    if (!to)
        return;
    for (uint32_t bit : {0x1u, 0x2u, 0x8u})
        if (TestFlagsUserData(from, int32_t(bit)))
            SetAttributeFlags(to, bit, true);
    ON_UUID id;
    if (withId && GetUUIDUserData(from, id))
        SetVectorAttribute(to, WordsFromUuid(id));
    // The sub-object's history record, packed as the B-rep object unpacks it: the byte count, then the
    // bytes four to a word, low byte first.
    const std::vector<uint8_t>* bytes = nullptr;
    if (GetObjectStateUserData(from, &bytes) && bytes && !bytes->empty()) {
        // Five bytes need 1 + (5 + 3) / 4 = 3 words: the count 5, one word with bytes 0 to 3 and
        // one with byte 4 in its lowest place. The count is needed because the padding zeros of
        // the last word cannot be told from data.
        std::vector<uint32_t> words(1 + (bytes->size() + 3) / 4, 0);
        words[0] = uint32_t(bytes->size());
        for (size_t i = 0; i < bytes->size(); ++i)
            words[1 + i / 4] |= uint32_t((*bytes)[i]) << (8 * (i % 4));
        SetObjectListAttribute(to, std::move(words), 0);
    }
}

void CarryKernelToUserData(const IwObject* from, ON_Object& to, bool withId) {
    if (!from)
        return;
    int32_t flags = 0;
    for (uint32_t bit : {0x1u, 0x2u, 0x8u})
        if (TestAttributeFlags(from, bit))
            flags |= int32_t(bit);
    // User data is attached only when some flag is set, so plain geometry is written without it.
    if (flags & int32_t(kSubObjectFlagBits))
        SetFlagsUserData(to, flags);
    std::array<uint32_t, 4> words{};
    if (withId && GetVectorAttribute(from, words))
        SetUUIDUserData(to, UuidFromWords(words));
}

// Maps a trim curve's control points through the surface's parameter map. That is exact for trims
// along which the mapped parameter stays fixed (iso-parametric trims, the usual ones on surfaces of
// revolution); any other trim is first cut into short pieces, so that the mapped control points follow
// the mapped curve closely (the error falls with the square of the pieces' length).
void MapTrimCurve(IwBSplineCurve* curve, const SurfaceParameterMap& map) {
    // Needed because the trims in the archive use an angle-linear parameter, while the converted
    // surface follows the half-angle inside each span. The curve is changed in place. Without a
    // mapped direction there is nothing to do.
    if (!curve || map.IsIdentity())
        return;
    // Looks for a control point whose mapped coordinate differs from that of the first point.
    // Movement in a direction without an arc does not matter, since that coordinate is left alone.
    // The tolerance grows with the size of the coordinates.
    bool varies = false;
    {
        double first[4];
        curve->GetHomogeneousControlPoint(0, first);
        for (long i = 1; i < curve->GetNumberControlPoints() && !varies; ++i) {
            double h[4];
            curve->GetHomogeneousControlPoint(i, h);
            const double eps = 1e-12 * (1 + std::fabs(first[0] / first[3]) + std::fabs(first[1] / first[3]));
            varies = (map.u.arc && std::fabs(h[0] / h[3] - first[0] / first[3]) > eps) ||
                     (map.v.arc && std::fabs(h[1] / h[3] - first[1] / first[3]) > eps);
        }
    }
    if (varies) {
        constexpr int kPiecesPerSpan = 64;
        // The knots are copied because the insertions below change the curve's own vector.
        // Repeated knots give empty spans, which are passed over; each real span gets 63 new
        // knots, so a span [0, 64] is cut at 1, 2 and so on up to 63.
        const std::vector<double> knots = curve->GetKnots();
        for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
            const double a = knots[k], b = knots[k + 1];
            if (!(b > a))
                continue;
            for (int j = 1; j < kPiecesPerSpan; ++j)
                curve->InsertOneKnot(a + (b - a) * j / kPiecesPerSpan);
        }
    }
    // The points are changed between the two notices, so that the kernel can tell that the curve's
    // data is no longer what it was.
    curve->Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (long i = 0; i < curve->GetNumberControlPoints(); ++i) {
        double h[4];
        curve->GetHomogeneousControlPoint(i, h);
        // The map works on plain coordinates: the weight is divided out, the parameter mapped and
        // the weight multiplied back. The weight itself stays the same.
        const double w = h[3];
        double s = h[0] / w, t = h[1] / w;
        if (map.u.arc)
            s = map.u.Map(s);
        if (map.v.arc)
            t = map.v.Map(t);
        const double out[4] = {s * w, t * w, 0.0, w};
        curve->SetHomogeneousControlPoint(i, out);
    }
    curve->Notify(IW_NOTIFY_AFTER_CHANGE);
}

// A copy restricted to [t0, t1] when that lies inside the curve's interval.
void RestrictTo(IwBSplineCurve* curve, const ON_Interval& proxy) {
    // Trims the given curve itself. An empty or reversed interval leaves it whole.
    if (!curve || !(proxy.m_t[0] < proxy.m_t[1]))
        return;
    IwExtent1d now = curve->GetNaturalInterval();
    const double eps = 1e-12 * std::max(1.0, std::fabs(now.GetLength()));
    // The interval is first clipped to the curve's own: a curve over [0, 10] with a proxy of [2,
    // 12] is cut to [2, 10]. A cut that would take off no more than round-off is not made, and
    // neither is one that would leave nothing.
    double a = std::max(proxy.m_t[0], now.GetMin()), b = std::min(proxy.m_t[1], now.GetMax());
    if (a > now.GetMin() + eps || b < now.GetMax() - eps)
        if (a < b)
            curve->Trim(IwExtent1d(a, b));
}

GUID ToGuid(const ON_UUID& id) {
    return GuidFromOnUuid(id);
}

// A solid read with cavities has every face-use in one shell: each connected set of faces becomes a shell of
// its own. The set with the largest box bounds the solid from outside; the others are cavities, whose far
// sides face void regions of their own.
void SplitSolidShells(IwBrep& brep, IwShell* solidShell, IwShell* outsideShell) {
    // Works on the shells BrepFromOnBrep has just filled: solidShell holds the side of each face
    // towards the material, outsideShell the opposite sides.
    IwTArray<IwFaceuse*> uses;
    solidShell->GetFaceuses(uses);
    if (uses.IsEmpty())
        return;
    std::vector<std::vector<IwFaceuse*>> parts;
    // Serves both as the record of visited face-uses and as the number of the part each belongs
    // to. A face-use reached from an earlier one is skipped, so each connected set is collected
    // once.
    std::unordered_map<const IwFaceuse*, size_t> partOf;
    for (IwFaceuse* use : uses) {
        if (partOf.count(use))
            continue;
        std::vector<IwFaceuse*> part;
        CollectConnectedFaceuses(use, part);
        for (IwFaceuse* u : part)
            partOf.emplace(u, parts.size());
        parts.push_back(std::move(part));
    }
    // One part needs no splitting. If the connected sets together do not have exactly as many
    // members as the shell, the walk did not match the shell's contents, and the shells are left
    // as they are.
    if (parts.size() < 2 || partOf.size() != uses.GetSize())
        return;
    // The length of a part's box diagonal, measured from its vertices only, so the bulge of a
    // curved face between them does not count. A part without vertices measures 0.
    auto diagonal = [](const std::vector<IwFaceuse*>& part) {
        IwExtent3d box;
        bool first = true;
        for (IwFaceuse* u : part) {
            IwTArray<IwVertex*> vertices;
            u->GetFace()->GetVertices(vertices);
            for (IwVertex* v : vertices) {
                const IwPoint3d& p = v->GetPoint();
                if (first) {
                    box = IwExtent3d(p, p);
                    first = false;
                } else {
                    box = IwExtent3d(IwPoint3d(std::min(box.GetMin().x, p.x), std::min(box.GetMin().y, p.y),
                                               std::min(box.GetMin().z, p.z)),
                                     IwPoint3d(std::max(box.GetMax().x, p.x), std::max(box.GetMax().y, p.y),
                                               std::max(box.GetMax().z, p.z)));
                }
            }
        }
        return first ? 0.0 : box.GetMin().DistanceBetween(box.GetMax());
    };
    // Starts from the first part and changes only for a strictly longer diagonal, so among equals
    // the earliest is kept as the outer one.
    size_t outer = 0;
    for (size_t i = 1; i < parts.size(); ++i)
        if (diagonal(parts[i]) > diagonal(parts[outer]))
            outer = i;
    IwRegion* region = solidShell->GetRegion();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i == outer)
            continue;
        // The cavity's inner side becomes another shell of the same solid region, while its far
        // side gets a shell in a new void region. A cube with one hollow ends with a solid region
        // of two shells, the infinite region and one void region.
        IwShell* inside = region->NewShell();
        IwShell* far = brep.NewRegion(true)->NewShell();
        for (IwFaceuse* u : parts[i]) {
            // Each face-use leaves its old shell before it enters the new one, and is inserted
            // only when that removal succeeded, so it cannot end up listed in two shells.
            if (solidShell->Remove(u) == IW_SUCCESS)
                inside->PostInsert(u);
            IwFaceuse* mate = u->GetOtherFaceuse();
            if (mate && outsideShell->Remove(mate) == IW_SUCCESS)
                far->PostInsert(mate);
        }
    }
    // The caller updated the radials before the face-uses changed shells, so it is done again for
    // all edges.
    for (size_t i = 0; i < brep.GetEdgeCount(); ++i)
        brep.GetEdge(i)->UpdateRadials();
}

} // namespace

// Turns a parameter that is linear in the angle into the NURBS arc's own parameter. Span ends and
// middles stay put, and points between them shift a little: with four quarter-turn spans over [0,
// 4], 0.5 stays 0.5 but 0.25 becomes about 0.2599. Without an arc, or with an empty interval, the
// value is returned unchanged.
double SurfaceParameterMap::Direction::Map(double t) const {
    if (!arc || !(t1 > t0))
        return t;
    const double h = (t1 - t0) / spans;
    int k = int(std::floor((t - t0) / h));
    // Keeps the span number in range: at t = t1 the division gives spans, one too many, and the
    // last span has to be used. Values outside the interval are handled by the nearest span.
    k = std::clamp(k, 0, spans - 1);
    const double s0 = t0 + k * h;
    const double f = (t - s0) / h; // linear in the angle within the span
    // The span's angle is 4 * atan(halfSpanTan); the local angle from the span's middle:
    const double spanAngle = 4.0 * std::atan(halfSpanTan);
    const double alpha = (f - 0.5) * spanAngle;
    // The tangent of half the local angle runs from -halfSpanTan to +halfSpanTan across the span;
    // dividing and shifting brings this to 0 to 1.
    const double w = 0.5 * (std::tan(0.5 * alpha) / halfSpanTan + 1.0);
    return s0 + w * h;
}

// Both types have the same four fields. They are copied as they stand, the first three as numbers
// and the last as eight bytes, so no byte order changes.
GUID GuidFromOnUuid(const ON_UUID& id) {
    GUID g;
    g.Data1 = id.Data1;
    g.Data2 = id.Data2;
    g.Data3 = id.Data3;
    std::memcpy(g.Data4, id.Data4.data(), 8);
    return g;
}

// The inverse of GuidFromOnUuid.
ON_UUID OnUuidFromGuid(const GUID& g) {
    ON_UUID id;
    id.Data1 = g.Data1;
    id.Data2 = g.Data2;
    id.Data3 = g.Data3;
    std::memcpy(id.Data4.data(), g.Data4, 8);
    return id;
}

// The caller owns the returned curve; null means the curve has no usable conversion. Pass 2 for
// trim curves and 3 for curves in space.
IwBSplineCurve* CurveFromOnNurbsCurve(const ON_Curve& curve, int dimension) {
    return CurveFromOnCurveImpl(curve, dimension);
}

// Picks the conversion by the surface's class and returns null for a class it does not know. The
// map is reset to the identity first, and only a surface of revolution fills it, so a caller can
// hand the map to MapTrimCurve whatever the surface was. The caller owns the result.
IwBSplineSurface* SurfaceFromOnSurface(const ON_Surface& surface, SurfaceParameterMap* map) {
    if (map)
        *map = SurfaceParameterMap();
    if (const auto* nurbs = dynamic_cast<const ON_NurbsSurface*>(&surface)) {
        NetData net;
        return NetFromOnNurbs(*nurbs, net) ? KernelSurfaceFromNet(net) : nullptr;
    }
    if (const auto* plane = dynamic_cast<const ON_PlaneSurface*>(&surface))
        return PlaneToKernel(*plane);
    if (const auto* sum = dynamic_cast<const ON_SumSurface*>(&surface))
        return SumToKernel(*sum);
    if (const auto* rev = dynamic_cast<const ON_RevSurface*>(&surface))
        return RevToKernel(*rev, map);
    return nullptr;
}

IwBrep* BrepFromOnBrep(const ON_Brep& on, std::string* why) {
    auto fail = [&](const std::string& reason) -> IwBrep* {
        if (why)
            *why = reason;
        return nullptr;
    };
    // This check has to come first: the loops below use the record's indices for curves, surfaces,
    // loops and trims and test them at most for being negative.
    std::string topology;
    if (!on.IsValidTopology(&topology))
        return fail("the B-rep's topology is invalid: " + topology);
    if (on.m_F.empty())
        return fail("the B-rep has no faces");
    const bool solid = on.IsSolid();
    auto brep = std::make_unique<IwBrep>(Context(), 0.001);
    brep->ReserveEntities(on.m_V.size(), on.m_E.size() + 4, on.m_F.size());
    // Vertices are made in the record's order, so that an archive vertex index can be passed
    // straight to GetVertex later. A tolerance that is unset, negative or not a number becomes 0.
    for (const ON_BrepVertex& v : on.m_V)
        brep->NewVertex(IwPoint3d(v.point.x, v.point.y, v.point.z),
                        v.m_tolerance == ON_UNSET_VALUE || !(v.m_tolerance >= 0) ? 0.0 : v.m_tolerance);
    // Kernel edges by archive edge index. The trims look them up here, since the pole edges added
    // later have no archive index.
    std::vector<IwEdge*> edges(on.m_E.size(), nullptr);
    for (size_t e = 0; e < on.m_E.size(); ++e) {
        const ON_BrepEdge& edge = on.m_E[e];
        const ON_Curve* c3 = edge.m_c3i >= 0 ? on.m_C3[size_t(edge.m_c3i)].get() : nullptr;
        if (!c3)
            return fail("edge " + std::to_string(e) + " has no 3D curve");
        IwBSplineCurve* curve = CurveFromOnNurbsCurve(*c3, 3);
        if (!curve)
            return fail("the 3D curve of edge " + std::to_string(e) + " cannot be converted");
        // The proxy domain is given in the parameters of the stored curve, so the cut comes before
        // the reversal. The other way round it would keep the wrong part.
        RestrictTo(curve, edge.m_proxy_domain);
        if (edge.m_bRev)
            curve->ReverseParameterization();
        CarryUserDataToKernel(*c3, curve, true);
        IwVertex* v0 = edge.m_vi[0] >= 0 ? brep->GetVertex(size_t(edge.m_vi[0])) : nullptr;
        IwVertex* v1 = edge.m_vi[1] >= 0 ? brep->GetVertex(size_t(edge.m_vi[1])) : nullptr;
        const double tol =
            edge.m_tolerance == ON_UNSET_VALUE || !(edge.m_tolerance >= 0) ? 0.0 : edge.m_tolerance;
        edges[e] = brep->NewEdge(curve, curve->GetNaturalInterval(), v0, v1, tol);
    }
    // A solid gets two shells: one in a new solid region for the inner sides of the faces, one in
    // the infinite region for their outer sides. A sheet has no inside, so both sides go into a
    // single shell of the infinite region.
    IwRegion* infinite = brep->GetInfiniteRegion();
    IwShell* sheetShell = nullptr;
    IwShell* solidShell = nullptr;
    IwShell* outsideShell = nullptr;
    if (solid) {
        IwRegion* region = brep->NewRegion(false);
        solidShell = region->NewShell();
        outsideShell = infinite->NewShell();
    } else {
        sheetShell = infinite->NewShell();
    }
    int madeFaces = 0;
    for (size_t f = 0; f < on.m_F.size(); ++f) {
        const ON_BrepFace& face = on.m_F[f];
        // A face without loops is left out without an error. The count of faces made tells further
        // down whether anything remained.
        if (face.m_li.empty())
            continue;
        const ON_Surface* s = face.m_si >= 0 ? on.m_S[size_t(face.m_si)].get() : nullptr;
        SurfaceParameterMap map;
        IwBSplineSurface* surface = s ? SurfaceFromOnSurface(*s, &map) : nullptr;
        if (!surface)
            return fail("the surface of face " + std::to_string(f) + " cannot be converted");
        CarryUserDataToKernel(*s, surface, false);
        IwFace* kf = brep->NewFace(surface, nullptr, nullptr);
        ++madeFaces;
        SetVectorAttribute(kf, WordsFromUuid(face.m_face_uuid));
        // A provisional domain, the whole surface; it is narrowed to the trims once the loops are
        // in place.
        kf->SetUVDomain(surface->GetNaturalUVDomain());
        for (int li : face.m_li) {
            const ON_BrepLoop& loop = on.m_L[size_t(li)];
            IwLoop* kl = kf->NewLoop();
            for (int ti : loop.m_ti) {
                const ON_BrepTrim& trim = on.m_T[size_t(ti)];
                const ON_Curve* c2 = trim.m_c2i >= 0 ? on.m_C2[size_t(trim.m_c2i)].get() : nullptr;
                if (!c2)
                    return fail("trim " + std::to_string(ti) + " has no 2D curve");
                IwBSplineCurve* uv = CurveFromOnNurbsCurve(*c2, 2);
                if (!uv)
                    return fail("the 2D curve of trim " + std::to_string(ti) + " cannot be converted");
                // The trim curve is cut first, as the proxy domain refers to its own parameter.
                // Mapping then moves its points in the surface's parameter plane and leaves the
                // curve's parameter alone; it also works only on the part that is kept.
                RestrictTo(uv, trim.m_proxy_domain);
                MapTrimCurve(uv, map);
                IwEdge* edge = nullptr;
                IwOrientationType orient = IW_OT_SAME;
                if (trim.m_ei < 0 || trim.m_type == ON_BrepTrimType_Type::Singular) {
                    // A pole of the surface: a degenerate edge at the trim's vertex.
                    IwVertex* v = trim.m_vi[0] >= 0 ? brep->GetVertex(size_t(trim.m_vi[0])) : nullptr;
                    if (!v) {
                        delete uv;
                        return fail("singular trim " + std::to_string(ti) + " has no vertex");
                    }
                    edge = brep->NewEdge(nullptr, uv->GetNaturalInterval(), v, v, 0.0);
                } else {
                    edge = edges[size_t(trim.m_ei)];
                    // Archive trims run along the loop, kernel trim curves along their edge. When
                    // the two directions differ, the curve is turned round and the use is marked
                    // as opposite, which keeps the loop's sense.
                    if (trim.m_bRev3d) {
                        uv->ReverseParameterization();
                        orient = IW_OT_OPPOSITE;
                    }
                    // An edge and its trim curves share one parameter interval: for an edge over
                    // [0, 10], a trim curve over [0, 1] is stretched to [0, 10]. This comes after
                    // the reversal, so that equal parameters mean corresponding ends.
                    const IwExtent1d interval = edge->GetInterval();
                    Reparameterize(uv, interval.GetMin(), interval.GetMax());
                }
                kl->AppendEdgeuse(edge, orient, uv);
            }
        }
        if (solid) {
            // A reversed face has its material on side 1 instead of side 0. The other side goes to
            // the outer shell, so the two shells hold opposite sides of the same faces.
            IwFaceuse* inside = kf->GetFaceuse(face.m_bRev ? 1 : 0);
            solidShell->PostInsert(inside);
            outsideShell->PostInsert(inside->GetOtherFaceuse());
        } else {
            // The order of the two insertions carries the face's orientation: OnBrepFromKernelBrep
            // takes the side listed first in a sheet as the face's outside.
            sheetShell->PostInsert(kf->GetFaceuse(face.m_bRev ? 1 : 0));
            sheetShell->PostInsert(kf->GetFaceuse(face.m_bRev ? 0 : 1));
        }
        // The face's domain from its trims.
        IwExtent2d fromTrims;
        IwTArray<IwLoopuse*> upward;
        kf->GetUpwardLoopuses(upward);
        // If one loop gives no usable box, the union would be too small, so the face then keeps
        // the surface's full domain.
        bool haveBox = !upward.IsEmpty();
        for (IwLoopuse* loopuse : upward) {
            IwExtent2d box;
            if (loopuse->CalculateUVBoundingBox(box) != IW_SUCCESS || box.IsEmpty()) {
                haveBox = false;
                break;
            }
            fromTrims.Union(box.GetMin());
            fromTrims.Union(box.GetMax());
        }
        if (haveBox)
            kf->SetUVDomain(fromTrims);
    }
    if (madeFaces == 0)
        return fail("no face of the B-rep could be made");
    // All faces are in place by now, so each edge can take account of every use before the shells
    // are regrouped below.
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i)
        brep->GetEdge(i)->UpdateRadials();
    if (!solid)
        RebuildBRepShells(brep.get());
    else
        SplitSolidShells(*brep, solidShell, outsideShell);
    return brep.release();
}

std::unique_ptr<ON_NurbsCurve> OnNurbsCurveFromKernelCurve(const IwCurve* curve, const IwExtent1d* interval) {
    if (!curve)
        return nullptr;
    std::unique_ptr<IwCurve> converted;
    const IwBSplineCurve* bs =
        curve->IsKindOf(IW_BSPLINE_CURVE) ? static_cast<const IwBSplineCurve*>(curve) : nullptr;
    // Without an interval the whole curve is converted. The curve passed in is never changed: a
    // cut is made on a copy, which converted owns until the values have been read.
    const IwExtent1d natural = curve->GetNaturalInterval();
    IwExtent1d part = interval ? *interval : natural;
    if (bs) {
        const double eps = 1e-12 * std::max(1.0, std::fabs(natural.GetLength()));
        const double a = std::max(part.GetMin(), natural.GetMin()),
                     b = std::min(part.GetMax(), natural.GetMax());
        // Only a real cut makes a copy. An interval that covers the curve within round-off uses
        // the original as it stands.
        if (a < b && (a > natural.GetMin() + eps || b < natural.GetMax() - eps)) {
            std::unique_ptr<IwBSplineCurve> piece(bs->CopyBSpline(Context()));
            if (!piece || piece->Trim(IwExtent1d(a, b)) != IW_SUCCESS)
                return nullptr;
            converted = std::move(piece);
            bs = static_cast<const IwBSplineCurve*>(converted.get());
        }
    } else {
        // Curves that are not B-splines may have no bounds of their own, such as an infinite line.
        // A piece with ends in order and below 1e50 in size is required before the kernel is asked
        // for a B-spline of it.
        if (!(part.GetMin() < part.GetMax()) || std::fabs(part.GetMin()) > 1e50 ||
            std::fabs(part.GetMax()) > 1e50)
            return nullptr;
        converted.reset(
            curve->GetDim() == 2
                ? IwCurve::CreateFromGeom2d(Context(), curve->GetGeom2dCurve(), part.GetMin(), part.GetMax())
                : IwCurve::CreateFromGeom(Context(), curve->GetGeomCurve(), part.GetMin(), part.GetMax()));
        if (!converted || !converted->IsKindOf(IW_BSPLINE_CURVE))
            return nullptr;
        bs = static_cast<const IwBSplineCurve*>(converted.get());
    }
    const long n = bs->GetNumberControlPoints();
    const std::vector<double>& knots = bs->GetKnots();
    // The knot count must be points + degree + 1, since the two end knots are dropped below and
    // the rest has to fit the archive's form.
    if (n < 2 || knots.size() < 4 || long(knots.size()) != n + bs->GetDegree() + 1)
        return nullptr;
    const int dim = bs->GetDim() == 2 ? 2 : 3;
    auto out = std::make_unique<ON_NurbsCurve>(dim, bs->IsRational(), int(bs->GetDegree() + 1), int(n));
    for (long i = 0; i < n; ++i) {
        double h[4];
        bs->GetHomogeneousControlPoint(i, h);
        double* cv = out->CV(int(i));
        // Rational points stay homogeneous, as the archive stores them, with the weight after the
        // last coordinate. Otherwise the weight is divided out and not written.
        for (int d = 0; d < dim; ++d)
            cv[d] = bs->IsRational() ? h[d] : h[d] / h[3];
        if (bs->IsRational())
            cv[dim] = h[3];
    }
    // Drops the first and last knot, undoing what NCurveFromOn adds: {0,0,0,0,1,1,1,1} is stored
    // as {0,0,0,1,1,1}.
    out->m_knot.assign(knots.begin() + 1, knots.end() - 1);
    return out;
}

std::unique_ptr<ON_NurbsSurface> OnNurbsSurfaceFromKernelSurface(const IwSurface* surface,
                                                                 const IwExtent2d* domain) {
    if (!surface)
        return nullptr;
    std::unique_ptr<IwBSplineSurface> nurbs(surface->CreateNurbsForm(Context()));
    if (!nurbs || nurbs->IsEmpty())
        return nullptr;
    if (domain && !domain->IsEmpty()) {
        const IwExtent2d natural = nurbs->GetNaturalUVDomain();
        // The requested domain is clipped to the surface's own, so a face domain that reaches
        // beyond the surface cannot ask for more than there is.
        const IwExtent1d u(std::max(domain->GetUInterval().GetMin(), natural.GetUInterval().GetMin()),
                           std::min(domain->GetUInterval().GetMax(), natural.GetUInterval().GetMax()));
        const IwExtent1d v(std::max(domain->GetVInterval().GetMin(), natural.GetVInterval().GetMin()),
                           std::min(domain->GetVInterval().GetMax(), natural.GetVInterval().GetMax()));
        // Only a real cut: the surface keeps its own domain when the face covers it (within round-off).
        const double eps = 1e-9 * std::max(1.0, std::max(natural.GetUInterval().GetLength(),
                                                         natural.GetVInterval().GetLength()));
        const bool cut = u.GetMin() > natural.GetUInterval().GetMin() + eps ||
                         u.GetMax() < natural.GetUInterval().GetMax() - eps ||
                         v.GetMin() > natural.GetVInterval().GetMin() + eps ||
                         v.GetMax() < natural.GetVInterval().GetMax() - eps;
        if (cut && u.GetMin() < u.GetMax() && v.GetMin() < v.GetMax()) {
            // The cut is made on a copy. If it fails, the uncut surface is written instead; it
            // still holds the face, only with a larger domain.
            std::unique_ptr<IwBSplineSurface> part(nurbs->CopyBSpline(Context()));
            if (part && part->SetNaturalUVDomain(IwExtent2d(u, v)) == IW_SUCCESS)
                nurbs = std::move(part);
        }
    }
    const long nu = nurbs->GetNumberControlPoints(IW_SP_U), nv = nurbs->GetNumberControlPoints(IW_SP_V);
    const bool rational = nurbs->IsRational();
    auto out = std::make_unique<ON_NurbsSurface>(3, rational, int(nurbs->GetDegree(IW_SP_U) + 1),
                                                 int(nurbs->GetDegree(IW_SP_V) + 1), int(nu), int(nv));
    // Four values per point are fetched, with the first direction running fastest: for nu = 3,
    // point (1, 2) starts at 2 * 3 * 4 + 1 * 4 = 28. The reading loop below uses the same strides.
    std::vector<double> values(size_t(nu * nv * 4));
    if (nurbs->GetControlPointsExpert(1, 0, nu - 1, 0, nv - 1, 4, nu * 4, values.data()) != IW_SUCCESS)
        return nullptr;
    for (long i = 0; i < nu; ++i)
        for (long j = 0; j < nv; ++j) {
            const double* h = values.data() + size_t(j * nu * 4 + i * 4);
            double* cv = out->CV(int(i), int(j));
            for (int d = 0; d < 3; ++d)
                cv[d] = rational ? h[d] : h[d] / h[3];
            if (rational)
                cv[3] = h[3];
        }
    const std::vector<double>& ku = nurbs->GetKnots(IW_SP_U);
    const std::vector<double>& kv = nurbs->GetKnots(IW_SP_V);
    out->m_knot[0].assign(ku.begin() + 1, ku.end() - 1);
    out->m_knot[1].assign(kv.begin() + 1, kv.end() - 1);
    return out;
}

namespace {

ON_3dPoint OnPoint(const IwPoint3d& p) {
    return {p.x, p.y, p.z};
}

// Grows the box to hold the point; an empty (invalid) box becomes the point.
void GrowBox(ON_BoundingBox& box, const ON_3dPoint& p) {
    if (!box.IsValid()) {
        box.m_min = box.m_max = p;
        return;
    }
    box.m_min = {std::min(box.m_min.x, p.x), std::min(box.m_min.y, p.y), std::min(box.m_min.z, p.z)};
    box.m_max = {std::max(box.m_max.x, p.x), std::max(box.m_max.y, p.y), std::max(box.m_max.z, p.z)};
}

// Cylinders, cones, spheres and surfaces of revolution as the archive's surface of revolution over the
// face's domain. Their angle parameter is the kernel's (a NURBS form cannot keep it: its parameter
// follows the half-angle within each span), so the face's trim curves stay where they are. Null for any
// other surface.
std::unique_ptr<ON_RevSurface> OnRevSurfaceFromKernelSurface(const IwSurface* surface,
                                                             const IwExtent2d& domain) {
    // Each branch supplies a profile over the domain's other direction, an axis and an angle
    // interval. Null tells OnBrepFromKernelBrep to fall back on the NURBS form.
    if (!surface || domain.IsEmpty())
        return nullptr;
    auto rev = std::make_unique<ON_RevSurface>();
    const IwExtent1d u = domain.GetUInterval(), v = domain.GetVInterval();
    // Used where the angle is the first parameter. The axis runs from the frame's origin along its
    // z axis, and the angle and parameter intervals are made equal, so a parameter value is itself
    // the angle.
    auto placed = [&](const IwAxis2Placement& frame) {
        rev->m_axis = {OnPoint(frame.GetOrigin()), OnPoint(frame.GetOrigin() + frame.GetZAxis())};
        rev->m_angle = rev->m_t = {u.GetMin(), u.GetMax()};
    };
    auto line = [&](const IwPoint3d& a, const IwPoint3d& b) {
        auto profile = std::make_unique<ON_LineCurve>(OnPoint(a), OnPoint(b));
        profile->m_t = {v.GetMin(), v.GetMax()};
        rev->m_curve = std::move(profile);
    };
    if (const auto* cylinder = dynamic_cast<const IwCylinder*>(surface)) {
        const IwAxis2Placement& f = cylinder->GetPlacement();
        // The profile of a cylinder is a line parallel to the axis at angle 0, with v as the
        // height. Radius 2 and v over [0, 5] in a standard frame give the line from (2, 0, 0) to
        // (2, 0, 5).
        const IwPoint3d rim = f.GetOrigin() + f.GetXAxis() * cylinder->GetRadius();
        line(rim + f.GetZAxis() * v.GetMin(), rim + f.GetZAxis() * v.GetMax());
        placed(f);
    } else if (const auto* cone = dynamic_cast<const IwCone*>(surface)) {
        const IwAxis2Placement& f = cone->GetPlacement();
        const double r = cone->GetRadius(), a = cone->GetHalfAngle();
        // On a cone, v is measured along the slanted line, not along the axis. With radius 1 and a
        // half-angle of 30 degrees, v = 2 lies at distance 1 + 2 * 0.5 = 2 from the axis and at
        // height 2 * 0.866 = 1.732.
        auto at = [&](double t) {
            return f.GetOrigin() + f.GetXAxis() * (r + t * std::sin(a)) + f.GetZAxis() * (t * std::cos(a));
        };
        line(at(v.GetMin()), at(v.GetMax()));
        placed(f);
    } else if (const auto* sphere = dynamic_cast<const IwSphere*>(surface)) {
        const IwAxis2Placement& f = sphere->GetPlacement();
        // The profile of a sphere is an arc in the plane of the frame's x and z axes, with v as
        // the angle above the equator: v = 0 lies on the x axis, and a quarter turn up or down
        // reaches a pole.
        auto profile = std::make_unique<ON_ArcCurve>();
        profile->m_arc.plane.origin = OnPoint(f.GetOrigin());
        const IwVector3d x = f.GetXAxis(), z = f.GetZAxis(), normal = x.Cross(z);
        profile->m_arc.plane.xaxis = {x.x, x.y, x.z};
        profile->m_arc.plane.yaxis = {z.x, z.y, z.z};
        profile->m_arc.plane.zaxis = {normal.x, normal.y, normal.z};
        profile->m_arc.plane.UpdateEquation();
        profile->m_arc.radius = sphere->GetRadius();
        profile->m_arc.m_angle = profile->m_t = {v.GetMin(), v.GetMax()};
        rev->m_curve = std::move(profile);
        placed(f);
    } else if (const auto* turned = dynamic_cast<const IwSurfOfRevolution*>(surface)) {
        // A transposed surface has the angle in v and the profile in u, so the two intervals are
        // picked accordingly and the same flag is written. The profile is cut to the face's range.
        const IwExtent1d angle = turned->IsTransposed() ? v : u, along = turned->IsTransposed() ? u : v;
        rev->m_curve = OnNurbsCurveFromKernelCurve(turned->GetProfile(), &along);
        if (!rev->m_curve)
            return nullptr;
        const IwPoint3d from = turned->GetAxisPoint();
        rev->m_axis = {OnPoint(from), OnPoint(from + turned->GetAxisDirection())};
        rev->m_angle = rev->m_t = {angle.GetMin(), angle.GetMax()};
        rev->m_bTransposed = turned->IsTransposed();
    } else {
        return nullptr;
    }
    // The box of the surface's control net over the domain holds the surface.
    if (std::unique_ptr<ON_NurbsSurface> net = OnNurbsSurfaceFromKernelSurface(surface, &domain))
        for (int i = 0; i < net->CVCount(0); ++i)
            for (int j = 0; j < net->CVCount(1); ++j) {
                const double* cv = net->CV(i, j);
                const double w = net->IsRational() ? cv[3] : 1.0;
                GrowBox(rev->m_bbox, {cv[0] / w, cv[1] / w, cv[2] / w});
            }
    return rev;
}

ON_SurfaceIso_Type TrimIso(const ON_NurbsCurve& c, const ON_Interval& du, const ON_Interval& dv) {
    // Only a straight line with two points is recognised as lying along a parameter line. A curve
    // of higher degree or with more points is reported as NotIso even if it happens to be
    // straight.
    if (c.Degree() != 1 || c.CVCount() != 2)
        return ON_SurfaceIso_Type::NotIso;
    auto pt = [&](int i) {
        const double* cv = c.CV(i);
        double w = c.IsRational() ? cv[2] : 1.0;
        return std::array<double, 2>{cv[0] / w, cv[1] / w};
    };
    auto a = pt(0), b = pt(1);
    // The tolerance is scaled by the domain but never falls below 1e-12. Constant u gives WIso at
    // the domain's low end, EIso at its high end and XIso between; constant v gives SIso, NIso and
    // YIso in the same way. For u over [0, 6], a line from (6, 0) to (6, 1) is EIso.
    const double tu = 1e-12 * std::max(1.0, du.Length()), tv = 1e-12 * std::max(1.0, dv.Length());
    if (std::fabs(a[0] - b[0]) <= tu) {
        if (std::fabs(a[0] - du.m_t[0]) <= tu)
            return ON_SurfaceIso_Type::WIso;
        if (std::fabs(a[0] - du.m_t[1]) <= tu)
            return ON_SurfaceIso_Type::EIso;
        return ON_SurfaceIso_Type::XIso;
    }
    if (std::fabs(a[1] - b[1]) <= tv) {
        if (std::fabs(a[1] - dv.m_t[0]) <= tv)
            return ON_SurfaceIso_Type::SIso;
        if (std::fabs(a[1] - dv.m_t[1]) <= tv)
            return ON_SurfaceIso_Type::NIso;
        return ON_SurfaceIso_Type::YIso;
    }
    return ON_SurfaceIso_Type::NotIso;
}

// The box of the control points in the parameter plane, with z at 0. With positive weights the
// curve lies inside it, though the box may be larger than the curve. The first point sets both
// corners, since the others can only widen an existing box.
ON_BoundingBox CurveBox2d(const ON_NurbsCurve& c) {
    ON_BoundingBox box;
    for (int i = 0; i < c.CVCount(); ++i) {
        const double* cv = c.CV(i);
        double w = c.IsRational() ? cv[c.Dimension()] : 1.0;
        ON_3dPoint p{cv[0] / w, cv[1] / w, 0.0};
        if (i == 0) {
            box.m_min = box.m_max = p;
        } else {
            box.m_min.x = std::min(box.m_min.x, p.x);
            box.m_min.y = std::min(box.m_min.y, p.y);
            box.m_max.x = std::max(box.m_max.x, p.x);
            box.m_max.y = std::max(box.m_max.y, p.y);
        }
    }
    return box;
}

// Returns -1 for an object that is not in the map, the value that stands for no index in the
// archive records built below.
int IndexOf(const std::unordered_map<const void*, int>& map, const void* key) {
    auto it = map.find(key);
    return it == map.end() ? -1 : it->second;
}

} // namespace

std::unique_ptr<ON_Brep> OnBrepFromKernelBrep(const IwBrep* brep, std::string* why) {
    auto fail = [&](const std::string& reason) -> std::unique_ptr<ON_Brep> {
        if (why)
            *why = reason;
        return nullptr;
    };
    if (!brep || brep->GetFaceCount() == 0)
        return fail("the B-rep has no faces");
    auto on = std::make_unique<ON_Brep>();
    // Kernel objects are looked up by address to find their archive index. The kernel's own edge
    // numbers will not do, since degenerate edges are left out and the later ones move up: if edge
    // 0 is a pole, edge 1 is written as 0.
    std::unordered_map<const void*, int> vertexIndex, edgeIndex;
    for (size_t i = 0; i < brep->GetVertexCount(); ++i) {
        const IwVertex* v = brep->GetVertex(i);
        ON_BrepVertex ov;
        ov.m_vertex_index = int(on->m_V.size());
        ov.point = {v->GetPoint().x, v->GetPoint().y, v->GetPoint().z};
        ov.m_tolerance = v->GetTolerance();
        vertexIndex[v] = ov.m_vertex_index;
        on->m_V.push_back(ov);
    }
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        const IwEdge* e = brep->GetEdge(i);
        if (e->IsDegenerate())
            continue; // poles become singular trims
        // The curve is cut to the edge's interval before it is stored, so the domain and the proxy
        // domain written below are both simply its whole range.
        const IwExtent1d interval = e->GetInterval();
        std::unique_ptr<ON_NurbsCurve> c3 = OnNurbsCurveFromKernelCurve(e->GetCurve(), &interval);
        if (!c3)
            return fail("the curve of edge " + std::to_string(i) + " cannot be trimmed to the edge");
        CarryKernelToUserData(e->GetCurve(), *c3, true);
        ON_BrepEdge oe;
        oe.m_edge_index = int(on->m_E.size());
        oe.m_c3i = int(on->m_C3.size());
        oe.m_domain = oe.m_proxy_domain = c3->Domain();
        oe.m_vi[0] = IndexOf(vertexIndex, e->GetStartVertex());
        oe.m_vi[1] = IndexOf(vertexIndex, e->GetEndVertex());
        oe.m_tolerance = e->GetTolerance();
        on->m_C3.push_back(std::move(c3));
        edgeIndex[e] = oe.m_edge_index;
        on->m_E.push_back(oe);
    }
    for (ON_BrepEdge& e : on->m_E)
        for (int k = 0; k < 2; ++k)
            if (e.m_vi[k] >= 0) {
                auto& list = on->m_V[size_t(e.m_vi[k])].m_ei;
                if (k == 0 || e.m_vi[0] != e.m_vi[1])
                    list.push_back(e.m_edge_index);
            }
    for (size_t f = 0; f < brep->GetFaceCount(); ++f) {
        const IwFace* face = brep->GetFace(f);
        // The surface over the face's domain: poles and seams then lie on the sides of its domain.
        const IwExtent2d faceDomain = face->GetUVDomain();
        // The analytic form is tried first because it keeps the angle parameter and with it the
        // trim curves. The NURBS form is the fallback, and a face whose surface has neither fails
        // the whole conversion.
        std::unique_ptr<ON_Surface> surface = OnRevSurfaceFromKernelSurface(face->GetSurface(), faceDomain);
        if (!surface)
            surface = OnNurbsSurfaceFromKernelSurface(face->GetSurface(), &faceDomain);
        if (!surface)
            return fail("the surface of face " + std::to_string(f) + " has no NURBS form");
        CarryKernelToUserData(face->GetSurface(), *surface, false);
        // The sides of the written surface's domain, against which the trims are classified below.
        const ON_Interval du = surface->Domain(0), dv = surface->Domain(1);
        ON_BrepFace of;
        of.m_face_index = int(on->m_F.size());
        of.m_si = int(on->m_S.size());
        std::array<uint32_t, 4> words{};
        if (GetVectorAttribute(face, words))
            of.m_face_uuid = UuidFromWords(words);
        // The side that faces a solid region, or the first side listed in a sheet, is the face's outside.
        const IwFaceuse* up = face->GetFaceuse(0);
        const IwFaceuse* down = face->GetFaceuse(1);
        auto inSolid = [](const IwFaceuse* use) {
            return use && use->GetShell() && use->GetShell()->GetRegion() &&
                   !use->GetShell()->GetRegion()->IsVoid();
        };
        // Mirrors BrepFromOnBrep, where a reversed face puts side 1 into the solid. With no solid
        // on either side, the shell of side 1 is searched: the face is reversed if side 1 is
        // listed before side 0. When side 1 has no shell, the face stays unreversed.
        if (inSolid(down) && !inSolid(up))
            of.m_bRev = true;
        else if (!inSolid(up) && !inSolid(down) && down && down->GetShell()) {
            IwTArray<IwFaceuse*> uses;
            down->GetShell()->GetFaceuses(uses);
            for (IwFaceuse* u : uses) {
                if (u == down) {
                    of.m_bRev = true;
                    break;
                }
                if (u == up)
                    break;
            }
        }
        on->m_S.push_back(std::move(surface));
        IwTArray<IwLoopuse*> loopuses;
        face->GetUpwardLoopuses(loopuses);
        for (size_t l = 0; l < loopuses.GetSize(); ++l) {
            ON_BrepLoop ol;
            ol.m_loop_index = int(on->m_L.size());
            ol.m_fi = of.m_face_index;
            // The first loop listed is written as the outer boundary and the later ones as holes,
            // so the order GetUpwardLoopuses gives is significant.
            ol.m_type = l == 0 ? ON_BrepLoopType_Type::Outer : ON_BrepLoopType_Type::Inner;
            IwTArray<IwEdgeuse*> uses;
            loopuses[l]->GetEdgeuses(uses);
            for (IwEdgeuse* use : uses) {
                // A use's UV curve runs over its edge's interval.
                const IwCurve* uvCurve = use->GetUVTrimCurve();
                const IwExtent1d useInterval = use->GetEdge()->GetInterval();
                std::unique_ptr<ON_NurbsCurve> c2 = OnNurbsCurveFromKernelCurve(uvCurve, &useInterval);
                if (!c2)
                    return fail("a trim curve of face " + std::to_string(f) + " has no NURBS form");
                // A trim curve that came back with three coordinates is flattened to the first
                // two. For a rational one the weight moves from slot 3 to slot 2, where a planar
                // point keeps it.
                if (c2->Dimension() != 2) {
                    auto flat =
                        std::make_unique<ON_NurbsCurve>(2, c2->IsRational(), c2->Order(), c2->CVCount());
                    for (int i = 0; i < c2->CVCount(); ++i) {
                        flat->CV(i)[0] = c2->CV(i)[0];
                        flat->CV(i)[1] = c2->CV(i)[1];
                        if (c2->IsRational())
                            flat->CV(i)[2] = c2->CV(i)[3];
                    }
                    flat->m_knot = c2->m_knot;
                    c2 = std::move(flat);
                }
                // Trim curves run along the loop.
                if (use->IsReversed()) {
                    // The reversal takes a round trip through a kernel copy, so the curve held by
                    // the edge-use itself is not changed. It is the counterpart of the reversal
                    // that BrepFromOnBrep makes for a trim with m_bRev3d set.
                    std::unique_ptr<IwBSplineCurve> k(CurveFromOnNurbsCurve(*c2, 2));
                    if (!k || k->ReverseParameterization() != IW_SUCCESS)
                        return fail("a trim curve of face " + std::to_string(f) + " cannot be reversed");
                    c2 = OnNurbsCurveFromKernelCurve(k.get());
                    if (!c2)
                        return fail("a trim curve of face " + std::to_string(f) + " cannot be reversed");
                }
                ON_BrepTrim ot;
                ot.m_trim_index = int(on->m_T.size());
                ot.m_c2i = int(on->m_C2.size());
                ot.m_proxy_domain = c2->Domain();
                ot.m_li = ol.m_loop_index;
                ot.m_iso = TrimIso(*c2, du, dv);
                ot.m_pbox = CurveBox2d(*c2);
                ot.m_tolerance[0] = ot.m_tolerance[1] = 0.0;
                const IwEdge* edge = use->GetEdge();
                const IwVertex* sv = use->GetStartVertex();
                const IwVertex* ev = use->GetEndVertex();
                ot.m_vi[0] = IndexOf(vertexIndex, sv);
                ot.m_vi[1] = IndexOf(vertexIndex, ev);
                if (edge->IsDegenerate()) {
                    ot.m_type = ON_BrepTrimType_Type::Singular;
                    // A pole lies on a side of the surface's domain: the side nearest to the trim.
                    if (ot.m_iso != ON_SurfaceIso_Type::SIso && ot.m_iso != ON_SurfaceIso_Type::NIso &&
                        ot.m_iso != ON_SurfaceIso_Type::WIso && ot.m_iso != ON_SurfaceIso_Type::EIso) {
                        const ON_3dPoint a = c2->PointAt(c2->Domain().m_t[0]),
                                         b = c2->PointAt(c2->Domain().m_t[1]);
                        const double mu = 0.5 * (a.x + b.x), mv = 0.5 * (a.y + b.y);
                        // Compares the trim's extents relative to the domain to see which way it
                        // mostly runs, then picks the side nearer to its middle. With u over [0,
                        // 6] and v over [0, 3], a trim from (0, 2.9) to (6, 2.9) runs along u, and
                        // its middle is nearer to v = 3, so it gets NIso.
                        if (std::fabs(a.y - b.y) * du.Length() <= std::fabs(a.x - b.x) * dv.Length())
                            ot.m_iso = std::fabs(mv - dv.m_t[0]) <= std::fabs(mv - dv.m_t[1])
                                           ? ON_SurfaceIso_Type::SIso
                                           : ON_SurfaceIso_Type::NIso;
                        else
                            ot.m_iso = std::fabs(mu - du.m_t[0]) <= std::fabs(mu - du.m_t[1])
                                           ? ON_SurfaceIso_Type::WIso
                                           : ON_SurfaceIso_Type::EIso;
                    }
                    ot.m_ei = -1;
                    // A pole starts and ends at one vertex, so a missing end vertex takes over the
                    // start.
                    if (ot.m_vi[1] < 0)
                        ot.m_vi[1] = ot.m_vi[0];
                } else {
                    ot.m_ei = IndexOf(edgeIndex, edge);
                    ot.m_bRev3d = use->IsReversed();
                    // An edge missing from the map was never written, and a trim without its edge
                    // would make the record invalid.
                    if (ot.m_ei < 0)
                        return fail("a trim of face " + std::to_string(f) + " names an unknown edge");
                    ON_BrepEdge& oe = on->m_E[size_t(ot.m_ei)];
                    oe.m_ti.push_back(ot.m_trim_index);
                    // Boundary until a second use is seen; seams use one edge twice in one face.
                    ot.m_type = ON_BrepTrimType_Type::Boundary;
                }
                // The curve is moved away here, so everything that reads it (domain, side, box and
                // pole test) has to come before this line.
                on->m_C2.push_back(std::move(c2));
                ol.m_ti.push_back(ot.m_trim_index);
                on->m_T.push_back(ot);
            }
            of.m_li.push_back(ol.m_loop_index);
            on->m_L.push_back(std::move(ol));
        }
        on->m_F.push_back(std::move(of));
    }
    // A second pass, because the type of a trim depends on all uses of its edge. Two trims in the
    // same face make a seam, trims in different faces are mated. If an edge has two trims in one
    // face and one in another, the first two become Seam and the third Mated. An edge with one
    // trim keeps Boundary.
    for (ON_BrepEdge& e : on->m_E) {
        if (e.m_ti.size() < 2)
            continue;
        for (int ti : e.m_ti) {
            ON_BrepTrim& t = on->m_T[size_t(ti)];
            bool seam = false;
            for (int other : e.m_ti)
                if (other != ti &&
                    on->m_L[size_t(on->m_T[size_t(other)].m_li)].m_fi == on->m_L[size_t(t.m_li)].m_fi)
                    seam = true;
            t.m_type = seam ? ON_BrepTrimType_Type::Seam : ON_BrepTrimType_Type::Mated;
        }
    }
    // Bounding box of the B-rep.
    IwExtent3d box;
    // If the kernel cannot give a box, the record's own box is left as it was created and the
    // conversion goes on.
    if (brep->CalculateBoundingBox(box) == IW_SUCCESS) {
        GrowBox(on->m_bbox, OnPoint(box.GetMin()));
        GrowBox(on->m_bbox, OnPoint(box.GetMax()));
    }
    std::string topology;
    // The same kind of check that reading starts with, so a record this function returns has
    // passed the test BrepFromOnBrep applies to its topology.
    if (!on->IsValidTopology(&topology))
        return fail("the written B-rep would be invalid: " + topology);
    return on;
}

// At a kink the tangent depends on the side: fromBelow asks for the derivative from smaller
// parameters, otherwise from larger ones. The result is a zero vector when the curve cannot be
// converted or its derivative vanishes, so callers must allow for that. Each call converts the
// whole curve.
IwVector3d CurveUnitTangentAt(const IwBSplineCurve* curve, double t, bool fromBelow) {
    std::unique_ptr<ON_NurbsCurve> nurbs = OnNurbsCurveFromKernelCurve(curve);
    if (!nurbs)
        return {};
    ON_3dVector d = nurbs->DerivativeAt(t, fromBelow ? -1 : 1);
    IwVector3d v(d.x, d.y, d.z);
    if (v.LengthSquared() > 0.0)
        v.Unitize();
    return v;
}

// ---- Model objects ----

namespace {

void FinishObject(GeomObjectBase* object, const ON_Object& source, const ON_3dmObjectAttributes& attributes,
                  bool hidden, bool locked, bool selected, const ModelObjectTarget& target) {
    object->SetHidden(hidden);
    object->SetLocked(locked);
    // Hidden or locked objects are not selected, even if the file marks them so.
    if (selected && !hidden && !locked)
        object->SetSelected(true);
    object->SetId(ToGuid(attributes.m_uuid));
    object->SetFlag2(GeomObjectFlag2_UpdateWithHistory, TestFlagsUserData(source, kFlagsUserData_History));
    platform::WString text;
    if (GetHistoryUserData(source, text) && !text.empty())
        object->SetHistoryData(text);
    // The state is restored before style and name are looked at, because the tests below only fill
    // in what is still missing: the layer index is used for a negative style index, the archive
    // name for an empty name. For a foreign file the layer index replaces the style in any case.
    const std::vector<uint8_t>* bytes = nullptr;
    if (GetObjectStateUserData(source, &bytes) && bytes && !bytes->empty())
        DeserializeHistory(object, *bytes, true);
    if (object->GetStyleIndex() < 0 || target.foreignFile)
        object->SetStyleIndex(attributes.m_layer_index, true);
    if (object->GetName().empty() && !attributes.m_name.empty())
        object->SetName(attributes.m_name);
}

void Append(const ModelObjectTarget& target, GeomObjectBase* object) {
    if (target.objects)
        target.objects->emplace_back(object);
}

void ScaleCurve(IwBSplineCurve* curve, double scale) {
    if (curve && scale != 1.0)
        curve->Transform(IwTransform::Scaling(scale));
}

void ScaleBrep(IwBrep* brep, double scale) {
    if (brep && scale != 1.0) {
        TransformIwBrep(brep, Matrix4d::Scale(scale, scale, scale));
    }
}

// Flattens nested polycurves into their leaf segments with their parameter intervals.
void CollectSegments(const ON_PolyCurve& poly, std::vector<std::pair<const ON_Curve*, ON_Interval>>& out) {
    for (int i = 0; i < poly.Count(); ++i) {
        const ON_Curve* seg = poly.SegmentCurve(i);
        if (!seg)
            continue;
        if (const auto* inner = dynamic_cast<const ON_PolyCurve*>(seg)) {
            CollectSegments(*inner, out);
            continue;
        }
        // The segment's interval comes from the polycurve's parameter list. If that list is too
        // short, the segment's own domain is used.
        ON_Interval d = size_t(i) + 1 < poly.m_t.size()
                            ? ON_Interval(poly.m_t[size_t(i)], poly.m_t[size_t(i) + 1])
                            : seg->Domain();
        out.emplace_back(seg, d);
    }
}

ModelObjectConversion AddModelCurve(const ON_Curve& curve, const ON_Object& source,
                                    const ON_3dmObjectAttributes& attributes, bool hidden, bool locked,
                                    bool selected, double scale, const ModelObjectTarget& target) {
    ModelObjectConversion result;
    // The converted segments are collected first and become one object only when all of them
    // worked; failed remembers that at least one did not.
    std::vector<IwBSplineCurve*> pieces;
    bool failed = false;
    auto finish = [&](Curve* object) {
        FinishObject(object, source, attributes, hidden, locked, selected, target);
        Append(target, object);
        ++result.made;
    };
    if (const auto* poly = dynamic_cast<const ON_PolyCurve*>(&curve)) {
        std::vector<std::pair<const ON_Curve*, ON_Interval>> segments;
        CollectSegments(*poly, segments);
        for (auto& [seg, domain] : segments) {
            IwBSplineCurve* c = CurveFromOnNurbsCurve(*seg, 3);
            if (!c) {
                failed = true;
                continue;
            }
            Reparameterize(c, domain.m_t[0], domain.m_t[1]);
            ScaleCurve(c, scale);
            pieces.push_back(c);
        }
    } else if (const auto* pl = dynamic_cast<const ON_PolylineCurve*>(&curve)) {
        for (int i = 0; i + 1 < pl->PointCount(); ++i) {
            const ON_3dPoint& a = pl->m_pline[size_t(i)];
            const ON_3dPoint& b = pl->m_pline[size_t(i) + 1];
            // Two equal neighbouring points give no line. The step counts as failed, which means
            // the rest of the polyline is added as separate curves instead of one.
            if (a == b) {
                failed = true;
                continue;
            }
            IwBSplineCurve* c = CreateLineSegmentCurve(Point3d(a.x, a.y, a.z), Point3d(b.x, b.y, b.z), 3);
            if (!c) {
                failed = true;
                continue;
            }
            if (size_t(i) + 1 < pl->m_t.size())
                Reparameterize(c, pl->m_t[size_t(i)], pl->m_t[size_t(i) + 1]);
            ScaleCurve(c, scale);
            pieces.push_back(c);
        }
    } else {
        if (IwBSplineCurve* c = CurveFromOnNurbsCurve(curve, 3)) {
            ScaleCurve(c, scale);
            pieces.push_back(c);
        } else {
            failed = true;
        }
    }
    if (pieces.empty()) {
        result.result = ModelObjectConversion_Failed;
        result.why = "the curve cannot be converted";
        return result;
    }
    if (!failed) {
        // Reached only when every segment was converted. A null object is not an error yet: the
        // pieces go on to the loop below.
        Curve* object = CreateCurveObject(pieces.data(), pieces.size(), nullptr, false, true);
        if (object) {
            finish(object);
            result.result = ModelObjectConversion_Converted;
            return result;
        }
    }
    // Some segment failed (or joining refused): each segment that worked becomes a curve of its own.
    for (IwBSplineCurve*& c : pieces) {
        if (!c)
            continue;
        // FinishObject is not called for these pieces: it would give each of them the same id,
        // name and history. They take the style index, hidden and locked states only.
        Curve* object = CreateCurveObject(&c, 1, nullptr, false, true);
        if (object) {
            if (object->GetStyleIndex() < 0 || target.foreignFile)
                object->SetStyleIndex(attributes.m_layer_index, true);
            object->SetHidden(hidden);
            object->SetLocked(locked);
            Append(target, object);
            ++result.made;
        } else {
            delete c;
        }
    }
    // A partial success still counts as converted but carries a reason, so the caller can report
    // it: with 3 of 4 segments usable, made is 3 and why is set.
    result.result = result.made > 0 ? ModelObjectConversion_Converted : ModelObjectConversion_Failed;
    result.why = "some segments of the curve cannot be converted";
    return result;
}

BRep* MakeBRepObject(IwBrep* brep) {
    return CreateBRepObject(brep, nullptr, nullptr, true);
}

void FinishBRep(BRep* object, const ON_Object* source, const ON_3dmObjectAttributes& attributes,
                const GUID& id, bool hidden, bool locked, bool selected, bool history,
                const platform::WString& historyText, const std::vector<uint8_t>& stateBytes,
                const ModelObjectTarget& target) {
    // With a source object, flags and history are read from its user data. Without one, they come
    // from the arguments, which PendingSolid kept while the shells were arriving; the steps then
    // follow the same order as in FinishObject.
    if (source) {
        FinishObject(object, *source, attributes, hidden, locked, selected, target);
    } else {
        object->SetHidden(hidden);
        object->SetLocked(locked);
        if (selected && !hidden && !locked)
            object->SetSelected(true);
        object->SetFlag2(GeomObjectFlag2_UpdateWithHistory, history);
        if (!historyText.empty())
            object->SetHistoryData(historyText);
        if (!stateBytes.empty())
            DeserializeHistory(object, stateBytes, true);
        if (object->GetStyleIndex() < 0 || target.foreignFile)
            object->SetStyleIndex(attributes.m_layer_index, true);
        if (object->GetName().empty() && !attributes.m_name.empty())
            object->SetName(attributes.m_name);
    }
    // Set last in both cases, so the id passed in overrides the one FinishObject takes from the
    // attributes.
    object->SetId(id);
    Append(target, object);
}

// Merges the cavities into the outer shell's B-rep: one solid region bounded by every shell.
IwBrep* AssembleSolidWithCavities(PendingSolid& pending) {
    IwBrep* outer = pending.outer;
    IwTArray<IwRegion*> regions;
    outer->GetRegions(regions);
    IwRegion* solid = nullptr;
    // Takes the first region that is bounded and not void. If there is none, null is returned
    // before anything has been merged, so the caller can still use the shells one by one.
    for (IwRegion* r : regions)
        if (!r->IsInfiniteRegion() && !r->IsVoid()) {
            solid = r;
            break;
        }
    if (!solid)
        return nullptr;
    IwRegion* infinite = outer->GetInfiniteRegion();
    // The outer shell's outside has to be noted before merging, because afterwards the infinite
    // region also holds the cavities' outward shells and they could no longer be told apart.
    IwTArray<IwShell*> keep;
    infinite->GetShells(keep);
    IwShell* firstOutside = keep.GetSize() > 0 ? keep[0] : nullptr;
    // Each cavity's contents are merged into the outer B-rep and the cavity is then deleted; the
    // list is cleared so that no dangling pointer remains in it.
    for (IwBrep* cavity : pending.cavities) {
        outer->MergeBrep(cavity);
        delete cavity;
    }
    pending.cavities.clear();
    IwTArray<IwShell*> shells;
    infinite->GetShells(shells);
    // The shells the cavities brought into the infinite region face the material, so they move to
    // the solid region. For a ball with one hollow, the solid region ends with two shells and the
    // infinite region with one.
    for (IwShell* shell : shells)
        if (shell != firstOutside && infinite->Remove(shell) == IW_SUCCESS)
            solid->PostInsert(shell);
    // The regions are read again since merging added some. Bounded regions other than the solid
    // one are the hollows and are marked void.
    outer->GetRegions(regions);
    for (IwRegion* r : regions)
        if (r != solid && !r->IsInfiniteRegion())
            r->SetVoid(true);
    return outer;
}

} // namespace

ModelObjectConversion ModelObjectToGeomObject(const ON_Object& object,
                                              const ON_3dmObjectAttributes& attributes, bool hidden,
                                              bool locked, bool selected, double scale,
                                              PendingSolidMap& pendingSolids,
                                              const ModelObjectTarget& target) {
    ModelObjectConversion result;
    // The reported type picks the branch and the cast confirms it. If the two disagree, the branch
    // is left and the object ends up as unsupported at the bottom.
    switch (object.ObjectType()) {
    case ON_ObjectType_Type::Point: {
        const auto* point = dynamic_cast<const ON_Point*>(&object);
        if (!point)
            break;
        PointObject* p = CreatePointObject(
            Point3d(point->point.x * scale, point->point.y * scale, point->point.z * scale));
        if (!p) {
            result.result = ModelObjectConversion_Failed;
            result.why = "the point object cannot be made";
            return result;
        }
        FinishObject(p, object, attributes, hidden, locked, selected, target);
        Append(target, p);
        result.result = ModelObjectConversion_Converted;
        result.made = 1;
        return result;
    }
    case ON_ObjectType_Type::Curve: {
        const auto* curve = dynamic_cast<const ON_Curve*>(&object);
        if (!curve)
            break;
        if (curve->Dimension() != 3 && curve->Dimension() != 2) {
            result.result = ModelObjectConversion_Failed;
            result.why = "the curve has dimension " + std::to_string(curve->Dimension());
            return result;
        }
        return AddModelCurve(*curve, object, attributes, hidden, locked, selected, scale, target);
    }
    case ON_ObjectType_Type::Surface:
    case ON_ObjectType_Type::Brep: {
        std::string why;
        IwBrep* brep = nullptr;
        const ON_Brep* onBrep = dynamic_cast<const ON_Brep*>(&object);
        // A bare surface is wrapped in a B-rep, so everything below deals with one kind of shape.
        // An object that is neither a B-rep nor a surface is left to the unsupported case.
        if (onBrep) {
            brep = BrepFromOnBrep(*onBrep, &why);
        } else if (const auto* surface = dynamic_cast<const ON_Surface*>(&object)) {
            IwBSplineSurface* s = SurfaceFromOnSurface(*surface);
            if (s) {
                brep = MakeBRepFromSurface(s);
                if (!brep)
                    why = "no B-rep can be made from the surface";
            } else {
                why = "the surface cannot be converted";
            }
        } else {
            break;
        }
        if (!brep) {
            result.result = ModelObjectConversion_Failed;
            result.why = why;
            return result;
        }
        // Scaling comes before a shell is put aside, so shells that arrive at different times are
        // already in the same units when they are merged.
        ScaleBrep(brep, scale);
        int32_t cavityCount = 0;
        ON_UUID outerId;
        if (GetOuterShellUserData(object, cavityCount) && cavityCount > 0) {
            // The outer shell is filed under its own id and a cavity under the id of its outer
            // shell. Both find the same entry, so they may arrive in any order. A second outer
            // shell with the same id replaces the first, which is deleted.
            PendingSolid& pending = pendingSolids[attributes.m_uuid];
            delete pending.outer;
            pending.outer = brep;
            pending.hidden = hidden;
            pending.locked = locked;
            pending.selected = selected;
            pending.history = TestFlagsUserData(object, kFlagsUserData_History);
            pending.expectedCavities = cavityCount;
            GetHistoryUserData(object, pending.historyText);
            const std::vector<uint8_t>* bytes = nullptr;
            if (GetObjectStateUserData(object, &bytes) && bytes)
                pending.stateBytes = *bytes;
            // Only the address is kept, so the caller's attributes must stay alive until the solid
            // has been assembled or the map has been emptied.
            pending.attributes = &attributes;
        } else if (GetCavityUserData(object, outerId)) {
            PendingSolid& pending = pendingSolids[outerId];
            pending.cavities.push_back(brep);
            // A cavity that comes first lends its states to the entry for the time being; the
            // outer shell overwrites them when it arrives.
            if (!pending.outer) {
                pending.hidden = hidden;
                pending.locked = locked;
                pending.selected = selected;
            }
        } else {
            BRep* b = MakeBRepObject(brep);
            if (!b) {
                result.result = ModelObjectConversion_Failed;
                result.why = "the B-rep object cannot be made";
                return result;
            }
            FinishObject(b, object, attributes, hidden, locked, selected, target);
            Append(target, b);
            result.result = ModelObjectConversion_Converted;
            result.made = 1;
            return result;
        }
        // Assemble a solid whose shells have all arrived.
        const ON_UUID key = cavityCount > 0 ? attributes.m_uuid : outerId;
        auto it = pendingSolids.find(key);
        // With two cavities expected, the outer shell and one cavity still give Pending, and the
        // second cavity completes the solid. Until the outer shell is there, the expected number
        // is not known, so its presence is tested first.
        if (it != pendingSolids.end() && it->second.outer &&
            int32_t(it->second.cavities.size()) >= it->second.expectedCavities) {
            // The entry is moved out and erased before the work starts, so the map no longer
            // refers to shells that are merged or deleted below.
            PendingSolid pending = std::move(it->second);
            pendingSolids.erase(it);
            IwBrep* assembled = AssembleSolidWithCavities(pending);
            if (!assembled) {
                // No solid region to put the cavities in: keep the shells apart.
                PendingSolidMap single;
                single[key] = std::move(pending);
                result.made = AddIncompleteSolids(single, target);
                result.result =
                    result.made > 0 ? ModelObjectConversion_Converted : ModelObjectConversion_Failed;
                return result;
            }
            BRep* b = MakeBRepObject(assembled);
            if (!b) {
                result.result = ModelObjectConversion_Failed;
                result.why = "the B-rep object cannot be made";
                return result;
            }
            // The last shell to arrive may be a cavity, so the attributes kept from the outer
            // shell are preferred to those of the current object.
            const ON_3dmObjectAttributes& outerAttributes =
                pending.attributes ? *pending.attributes : attributes;
            FinishBRep(b, nullptr, outerAttributes, ToGuid(key), pending.hidden, pending.locked,
                       pending.selected, pending.history, pending.historyText, pending.stateBytes, target);
            result.result = ModelObjectConversion_Converted;
            result.made = 1;
            return result;
        }
        // Nothing was added to the target yet: the shell now belongs to the map, and the caller
        // must later finish or clear it.
        result.result = ModelObjectConversion_Pending;
        return result;
    }
    default:
        break;
    }
    result.result = ModelObjectConversion_Unsupported;
    result.why = std::string("objects of class ") + object.ClassName() + " are not represented";
    return result;
}

// For the shells still waiting when no more objects will come: each becomes an object of its own
// instead of being lost. Returns how many were made and empties the map.
int AddIncompleteSolids(PendingSolidMap& pendingSolids, const ModelObjectTarget& target) {
    int made = 0;
    ON_3dmObjectAttributes defaults;
    for (auto& [id, pending] : pendingSolids) {
        // An entry with cavities but no outer shell has no attributes, so default ones are used
        // for it.
        const ON_3dmObjectAttributes& attributes = pending.attributes ? *pending.attributes : defaults;
        if (pending.outer) {
            if (BRep* b = MakeBRepObject(pending.outer)) {
                FinishBRep(b, nullptr, attributes, ToGuid(id), pending.hidden, pending.locked,
                           pending.selected, pending.history, pending.historyText, pending.stateBytes,
                           target);
                ++made;
            }
            pending.outer = nullptr;
        }
        for (IwBrep*& cavity : pending.cavities) {
            if (BRep* b = MakeBRepObject(cavity)) {
                // A cavity gets no id and no history text or state, because these belong to the
                // outer shell; two objects under one id could not be told apart.
                FinishBRep(b, nullptr, attributes, GUID_NULL, pending.hidden, pending.locked,
                           pending.selected, pending.history, {}, {}, target);
                ++made;
            }
            cavity = nullptr;
        }
    }
    pendingSolids.clear();
    return made;
}

// Drops waiting shells without making objects of them. The map holds plain pointers, so emptying
// it alone would leak the B-reps. Entries whose shells were already handed on must have null
// pointers here, or they would be deleted twice.
void ClearPendingSolids(PendingSolidMap& pendingSolids) {
    for (auto& [id, pending] : pendingSolids) {
        delete pending.outer;
        for (IwBrep* c : pending.cavities)
            delete c;
    }
    pendingSolids.clear();
}
