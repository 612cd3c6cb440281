// Silhouette curves of a surface: where its normal is perpendicular to the line of sight. The function
// g(u, v) = n · D (a parallel view along D) or n · (S - E) (a perspective view from the eye E), n the unit
// normal, is sampled on a grid over the domain; its zero set is followed cell by cell (marching squares,
// the saddle cells decided by their centre), every crossing found on its grid line by bisection, the
// chains densified where the chord strays from the surface's zero set, and each chain interpolated.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"

namespace {

struct Tracer {
    Handle(Geom_Surface) surface;
    IwExtent2d domain;
    gp_Vec view;      // the direction, or the eye point as a vector
    bool perspective; // view is the eye
    double tolerance;
    bool closedU = false, closedV = false;

    // NaN where no normal can be found.
    double G(double u, double v) const {
        gp_Pnt p;
        gp_Vec du, dv;
        surface->D1(u, v, p, du, dv);
        gp_Vec n = du.Crossed(dv);
        if (n.SquareMagnitude() < 1e-24) {
            // A pole: the normal from just inside the domain.
            const double cu = domain.GetUInterval().GetMid(), cv = domain.GetVInterval().GetMid();
            surface->D1(u + (cu - u) * 1e-6, v + (cv - v) * 1e-6, p, du, dv);
            n = du.Crossed(dv);
            if (n.SquareMagnitude() < 1e-30)
                return std::nan("");
        }
        n.Normalize();
        if (!perspective)
            return n.Dot(view);
        gp_Vec sight(gp_Pnt(view.XYZ()), p);
        const double d = sight.Magnitude();
        return d < 1e-12 ? std::nan("") : n.Dot(sight) / d;
    }

    gp_Pnt Point(double u, double v) const { return surface->Value(u, v); }

    // The zero of g between (u0, v0) and (u1, v1), where g changes sign.
    void Bisect(double u0, double v0, double g0, double u1, double v1, double& ru, double& rv) const {
        double a = 0, b = 1;
        for (int i = 0; i < 60 && b - a > 1e-14; ++i) {
            const double m = (a + b) / 2;
            const double gm = G(u0 + m * (u1 - u0), v0 + m * (v1 - v0));
            if (std::isnan(gm))
                break;
            if ((gm > 0) == (g0 > 0))
                a = m;
            else
                b = m;
        }
        const double m = (a + b) / 2;
        ru = u0 + m * (u1 - u0), rv = v0 + m * (v1 - v0);
    }

    // (u, v) moved onto g = 0 by Newton steps along the gradient; false when it does not settle.
    bool Settle(double& u, double& v) const {
        const double hu = 1e-7 * std::max(1.0, domain.GetUInterval().GetLength());
        const double hv = 1e-7 * std::max(1.0, domain.GetVInterval().GetLength());
        for (int i = 0; i < 12; ++i) {
            const double g = G(u, v);
            if (std::isnan(g))
                return false;
            if (std::abs(g) < 1e-13)
                return true;
            const double gu = (G(u + hu, v) - G(u - hu, v)) / (2 * hu);
            const double gv = (G(u, v + hv) - G(u, v - hv)) / (2 * hv);
            const double gg = gu * gu + gv * gv;
            if (!(gg > 1e-30))
                return false;
            u -= g * gu / gg, v -= g * gv / gg;
            u = std::clamp(u, domain.GetUInterval().GetMin(), domain.GetUInterval().GetMax());
            v = std::clamp(v, domain.GetVInterval().GetMin(), domain.GetVInterval().GetMax());
        }
        return std::abs(G(u, v)) < 1e-9;
    }

    // Points of the chain between a and b added where the chord strays more than a quarter tolerance.
    void Densify(double ua, double va, double ub, double vb, int depth, std::vector<gp_Pnt2d>& out) const {
        if (depth < 10) {
            double um = (ua + ub) / 2, vm = (va + vb) / 2;
            const gp_Pnt chord = Point(um, vm);
            if (Settle(um, vm)) {
                const gp_Pnt pa = Point(ua, va), pb = Point(ub, vb), pm = Point(um, vm);
                const gp_Pnt mid((pa.XYZ() + pb.XYZ()) / 2);
                if (pm.Distance(mid) > tolerance / 4 || chord.Distance(pm) > tolerance / 4) {
                    Densify(ua, va, um, vm, depth + 1, out);
                    out.emplace_back(um, vm);
                    Densify(um, vm, ub, vb, depth + 1, out);
                }
            }
        }
    }
};

// Grid edges: horizontal (along u) edge (i, j) from node (i, j) to (i + 1, j), vertical from (i, j) to
// (i, j + 1). A key names one edge; on a closed direction the last column is the first.
struct Grid {
    int nu, nv;
    bool closedU, closedV;
    long Key(bool horizontal, int i, int j) const {
        if (closedU && i == nu)
            i = 0;
        if (closedV && j == nv)
            j = 0;
        return (long(horizontal) * (nu + 1) + i) * (nv + 2) + j;
    }
};

} // namespace

IwStatus IwSurface::CreateSilhouetteCurves(IwContext& crContext, const IwExtent2d& crDomain,
                                           const IwVector3d& crView, bool bPerspective, double dTolerance,
                                           IwTArray<IwCurve*>& rCurves) const {
    if (!(dTolerance > 0) || (!bPerspective && crView.Length() < 1e-12))
        return IW_ERR_BAD_ARGUMENT;
    Handle(Geom_Surface) hSurface = GetGeomSurface();
    if (hSurface.IsNull())
        return IW_ERR_EMPTY_OBJECT;
    IwTArray<IwCurve*> made;
    try {
        Tracer t{hSurface, crDomain, gp_Vec(crView.x, crView.y, crView.z), bPerspective, dTolerance};
        if (!bPerspective)
            t.view.Normalize();
        const IwExtent1d& U = crDomain.GetUInterval();
        const IwExtent1d& V = crDomain.GetVInterval();
        // Closed when the first and last iso lines meet.
        auto meets = [&](bool alongU) {
            for (int k = 0; k <= 4; ++k) {
                const double s = k / 4.0;
                gp_Pnt a = alongU ? t.Point(U.GetMin(), V.Evaluate(s)) : t.Point(U.Evaluate(s), V.GetMin());
                gp_Pnt b = alongU ? t.Point(U.GetMax(), V.Evaluate(s)) : t.Point(U.Evaluate(s), V.GetMax());
                if (a.Distance(b) > dTolerance * 1e-3)
                    return false;
            }
            return true;
        };
        t.closedU = meets(true), t.closedV = meets(false);
        const int nu = 96, nv = 96;
        Grid grid{nu, nv, t.closedU, t.closedV};
        // Nodes slightly off the round parameters, so that symmetric zero sets do not run along grid lines.
        std::vector<double> us(nu + 1), vs(nv + 1);
        for (int i = 0; i <= nu; ++i)
            us[i] = i == 0 || i == nu ? U.Evaluate(double(i) / nu) : U.Evaluate((i + 0.0123) / nu);
        for (int j = 0; j <= nv; ++j)
            vs[j] = j == 0 || j == nv ? V.Evaluate(double(j) / nv) : V.Evaluate((j + 0.0171) / nv);
        std::vector<double> g((nu + 1) * (nv + 1));
        auto at = [&](int i, int j) -> double& { return g[i * (nv + 1) + j]; };
        for (int i = 0; i <= nu; ++i)
            for (int j = 0; j <= nv; ++j) {
                double value = t.G(us[i], vs[j]);
                if (value == 0)
                    value = 1e-300;
                at(i, j) = value;
            }
        // Crossings on grid edges, by key.
        std::map<long, gp_Pnt2d> crossing;
        auto cross = [&](bool horizontal, int i, int j) -> long {
            const long key = grid.Key(horizontal, i, j);
            if (!crossing.count(key)) {
                const int i1 = horizontal ? i + 1 : i, j1 = horizontal ? j : j + 1;
                double u = 0, v = 0;
                t.Bisect(us[i], vs[j], at(i, j), us[i1], vs[j1], u, v);
                crossing[key] = gp_Pnt2d(u, v);
            }
            return key;
        };
        // Segments between crossing keys, cell by cell.
        std::multimap<long, long> links;
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                const double c[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                if (std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2]) || std::isnan(c[3]))
                    continue;
                // Edges of the cell in order: bottom, right, top, left.
                long keys[4];
                int count = 0;
                for (int e = 0; e < 4; ++e)
                    if ((c[e] > 0) != (c[(e + 1) % 4] > 0)) {
                        switch (e) {
                        case 0:
                            keys[count] = cross(true, i, j);
                            break;
                        case 1:
                            keys[count] = cross(false, i + 1, j);
                            break;
                        case 2:
                            keys[count] = cross(true, i, j + 1);
                            break;
                        default:
                            keys[count] = cross(false, i, j);
                            break;
                        }
                        ++count;
                    }
                auto link = [&](long a, long b) {
                    links.emplace(a, b);
                    links.emplace(b, a);
                };
                if (count == 2)
                    link(keys[0], keys[1]);
                else if (count == 4) {
                    const double centre = t.G((us[i] + us[i + 1]) / 2, (vs[j] + vs[j + 1]) / 2);
                    // Corner 0 is joined to the centre when they share a sign: cut off corners 1 and 3.
                    if ((centre > 0) == (c[0] > 0))
                        link(keys[0], keys[1]), link(keys[2], keys[3]);
                    else
                        link(keys[3], keys[0]), link(keys[1], keys[2]);
                }
            }
        // Chains: start at the ends (a key with one link), then the loops that are left.
        std::map<long, int> degree;
        for (const auto& l : links)
            ++degree[l.first];
        std::map<long, bool> used;
        auto walk = [&](long start) {
            std::vector<long> chain{start};
            used[start] = true;
            long current = start, previous = -1;
            for (;;) {
                long next = -1;
                auto range = links.equal_range(current);
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second != previous && !used[it->second]) {
                        next = it->second;
                        break;
                    }
                if (next < 0) {
                    // A loop closes back on its start.
                    for (auto it = range.first; it != range.second; ++it)
                        if (it->second == start && chain.size() > 2 && previous != start) {
                            chain.push_back(start);
                            break;
                        }
                    break;
                }
                used[next] = true;
                chain.push_back(next);
                previous = current, current = next;
            }
            return chain;
        };
        std::vector<std::vector<long>> chains;
        for (const auto& d : degree)
            if (d.second == 1 && !used[d.first])
                chains.push_back(walk(d.first));
        for (const auto& d : degree)
            if (!used[d.first])
                chains.push_back(walk(d.first));
        for (const std::vector<long>& chain : chains) {
            if (chain.size() < 2)
                continue;
            std::vector<gp_Pnt2d> uv;
            for (size_t k = 0; k < chain.size(); ++k) {
                const gp_Pnt2d& p = crossing[chain[k]];
                if (k > 0) {
                    const gp_Pnt2d q = uv.back();
                    // Across the seam of a closed direction the chain continues on the other side.
                    if (std::abs(p.X() - q.X()) > U.GetLength() / 2 ||
                        std::abs(p.Y() - q.Y()) > V.GetLength() / 2)
                        uv.push_back(p);
                    else
                        t.Densify(q.X(), q.Y(), p.X(), p.Y(), 0, uv), uv.push_back(p);
                } else
                    uv.push_back(p);
            }
            std::vector<gp_Pnt> points;
            for (const gp_Pnt2d& p : uv) {
                gp_Pnt q = t.Point(p.X(), p.Y());
                if (points.empty() || q.Distance(points.back()) > dTolerance * 1e-2)
                    points.push_back(q);
            }
            const bool closed = chain.front() == chain.back() && points.size() > 3;
            if (closed && points.front().Distance(points.back()) <= dTolerance * 1e-2)
                points.pop_back();
            if (points.size() < 2)
                continue;
            Handle(TColgp_HArray1OfPnt) poles = new TColgp_HArray1OfPnt(1, int(points.size()));
            for (size_t k = 0; k < points.size(); ++k)
                poles->SetValue(int(k) + 1, points[k]);
            GeomAPI_Interpolate interpolate(poles, closed, 1e-9 * std::max(1.0, dTolerance));
            interpolate.Perform();
            if (!interpolate.IsDone())
                continue;
            if (IwCurve* pCurve = IwCurveFromOcct(crContext, interpolate.Curve()))
                made.Add(pCurve);
        }
    } catch (const Standard_Failure&) {
        for (IwCurve* p : made)
            IwDeleteCurve(p);
        return IW_ERR_OPERATION_FAILED;
    }
    for (IwCurve* p : made)
        rCurves.Add(p);
    return IW_SUCCESS;
}
