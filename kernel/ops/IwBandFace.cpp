#include "kernel/ops/IwBandFace.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec2d.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Tolerance of the face itself and the least of its edges and vertices.
constexpr double kLeastTolerance = 1e-7;
// Samples of an edge between two trace points when measuring how far its UV curve strays from it.
constexpr int kSamplesPerSpan = 6;

// An end of the band: its closed edge, whose UV curve starts at (u, v = min) and ends at (u, v = max).
struct BandEnd {
    Handle(Geom_Curve) curve;
    Handle(Geom2d_Curve) uvCurve;
    double first = 0, last = 0, u = 0;
    int spans = 1;
};

// The largest distance between the edge's curve and its UV curve on the surface, sampled.
double Deviation(const Handle(Geom_Surface) & surface, const BandEnd& end) {
    const int samples = kSamplesPerSpan * end.spans;
    double worst = 0;
    for (int k = 0; k <= samples; ++k) {
        const double t = end.first + (end.last - end.first) * k / samples;
        const gp_Pnt2d uv = end.uvCurve->Value(t);
        worst = std::max(worst, end.curve->Value(t).Distance(surface->Value(uv.X(), uv.Y())));
    }
    return worst;
}

bool MakeEnd(const Handle(Geom_Surface) & surface, const IwExtent2d& domain, const IwBandTrim& trim,
             bool upper, BandEnd& end) {
    const double v0 = domain.GetMin().y, v1 = domain.GetMax().y;
    if (!trim.pCurve) {
        end.u = upper ? domain.GetMax().x : domain.GetMin().x;
        end.curve = surface->UIso(end.u);
        end.uvCurve = new Geom2d_Line(gp_Pnt2d(end.u, 0), gp_Dir2d(0, 1));
        end.first = v0, end.last = v1;
        return !end.curve.IsNull();
    }
    const size_t n = trim.parameters.size();
    if (n < 4 || trim.uv.size() != n)
        return false;
    const double span = v1 - v0, slack = 1e-9 * std::max(1.0, span);
    if (std::abs(trim.uv.front().y - v0) > slack || std::abs(trim.uv.back().y - v1) > slack)
        return false;
    Handle(TColgp_HArray1OfPnt2d) points = new TColgp_HArray1OfPnt2d(1, int(n));
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, int(n));
    for (size_t i = 0; i < n; ++i) {
        const IwPoint2d& p = trim.uv[i];
        if (!(p.x >= domain.GetMin().x && p.x <= domain.GetMax().x) ||
            (i > 0 && !(trim.parameters[i] > trim.parameters[i - 1] && p.y > trim.uv[i - 1].y)))
            return false;
        // Both ends on the seam at the one point where the curve closes.
        const double v = i == 0 ? v0 : i + 1 == n ? v1 : p.y;
        points->SetValue(int(i) + 1, gp_Pnt2d(i + 1 == n ? trim.uv.front().x : p.x, v));
        parameters->SetValue(int(i) + 1, trim.parameters[i]);
    }
    end.curve = IwOcctCurve3d(trim.pCurve);
    if (end.curve.IsNull())
        return false;
    // The UV curve takes the curve's direction at every point as well: the surface's parameters may run
    // unevenly along it (a rational section's do), which points alone follow only coarsely.
    TColgp_Array1OfVec2d tangents(1, int(n));
    Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, int(n));
    for (int i = 1; i <= int(n); ++i) {
        gp_Pnt p, q;
        gp_Vec along, du, dv;
        end.curve->D1(parameters->Value(i), p, along);
        surface->D1(points->Value(i).X(), points->Value(i).Y(), q, du, dv);
        const double a = du.Dot(du), b = du.Dot(dv), c = dv.Dot(dv), det = a * c - b * b;
        if (!(std::abs(det) > 1e-300))
            return false;
        tangents.SetValue(i, gp_Vec2d((c * along.Dot(du) - b * along.Dot(dv)) / det,
                                      (a * along.Dot(dv) - b * along.Dot(du)) / det));
        flags->SetValue(i, Standard_True);
    }
    Geom2dAPI_Interpolate interpolate(points, parameters, Standard_False, 1e-12);
    interpolate.Load(tangents, flags, Standard_False);
    interpolate.Perform();
    if (!interpolate.IsDone())
        return false;
    end.uvCurve = interpolate.Curve();
    end.first = trim.parameters.front(), end.last = trim.parameters.back();
    end.u = trim.uv.front().x;
    end.spans = int(n - 1);
    return true;
}

// u on the trim at v, between its trace points (the end's own u without a curve).
double UAt(const IwBandTrim& trim, double u, double v) {
    if (!trim.pCurve)
        return u;
    const auto above = std::lower_bound(trim.uv.begin(), trim.uv.end(), v,
                                        [](const IwPoint2d& p, double value) { return p.y < value; });
    if (above == trim.uv.begin())
        return above->x;
    if (above == trim.uv.end())
        return trim.uv.back().x;
    const IwPoint2d& below = *(above - 1);
    return below.x + (above->x - below.x) * (v - below.y) / (above->y - below.y);
}

// The lower trim stays below the upper one all round, at each's trace points.
bool Apart(const IwBandTrim& lower, double lowerU, const IwBandTrim& upper, double upperU) {
    if (!(lowerU < upperU))
        return false;
    for (const IwPoint2d& p : lower.uv)
        if (!(p.x < UAt(upper, upperU, p.y)))
            return false;
    for (const IwPoint2d& p : upper.uv)
        if (!(UAt(lower, lowerU, p.y) < p.x))
            return false;
    return true;
}

} // namespace

IwBrep* MakeBandFace(IwContext& crContext, IwSurface* pSurface, const IwBandTrim crTrims[2],
                     double dTolerance) {
    std::unique_ptr<IwSurface> pOwned(pSurface);
    if (!pSurface)
        return nullptr;
    try {
        Handle(Geom_Surface) surface = IwOcctSurfaceOf(pSurface);
        if (surface.IsNull())
            return nullptr;
        const IwExtent2d domain = pSurface->GetNaturalUVDomain();
        const double v0 = domain.GetMin().y, v1 = domain.GetMax().y;
        for (int k = 0; k <= 8; ++k) {
            const double u = domain.GetMin().x + (domain.GetMax().x - domain.GetMin().x) * k / 8;
            if (surface->Value(u, v0).Distance(surface->Value(u, v1)) > dTolerance)
                return nullptr;
        }
        BandEnd ends[2];
        for (int side = 0; side < 2; ++side)
            if (!MakeEnd(surface, domain, crTrims[side], side == 1, ends[side]))
                return nullptr;
        if (!Apart(crTrims[0], ends[0].u, crTrims[1], ends[1].u))
            return nullptr;

        BRep_Builder builder;
        TopoDS_Face face;
        builder.MakeFace(face, surface, kLeastTolerance);
        TopoDS_Vertex vertices[2];
        TopoDS_Edge edges[2];
        for (int side = 0; side < 2; ++side) {
            const BandEnd& end = ends[side];
            const double deviation = Deviation(surface, end);
            if (deviation > dTolerance)
                return nullptr;
            const double tolerance = std::max(kLeastTolerance, 1.5 * deviation);
            const gp_Pnt start = end.curve->Value(end.first), seam = surface->Value(end.u, v0);
            builder.MakeVertex(vertices[side], start,
                               std::max({tolerance, 1.5 * start.Distance(end.curve->Value(end.last)),
                                         1.5 * start.Distance(seam)}));
            BRepBuilderAPI_MakeEdge make(end.curve, vertices[side], vertices[side], end.first, end.last);
            if (!make.IsDone())
                return nullptr;
            edges[side] = make.Edge();
            builder.UpdateEdge(edges[side], end.uvCurve, face, tolerance);
            builder.UpdateEdge(edges[side], tolerance);
        }
        // The seam, the iso-curve v = min between the ends, used both ways: along v = min and back along
        // v = max.
        Handle(Geom_Curve) seamCurve = surface->VIso(v0);
        BRepBuilderAPI_MakeEdge make(seamCurve, vertices[0], vertices[1], ends[0].u, ends[1].u);
        if (!make.IsDone())
            return nullptr;
        TopoDS_Edge seam = make.Edge();
        builder.UpdateEdge(seam, new Geom2d_Line(gp_Pnt2d(0, v0), gp_Dir2d(1, 0)),
                           new Geom2d_Line(gp_Pnt2d(0, v1), gp_Dir2d(1, 0)), face, kLeastTolerance);
        // Anticlockwise round the band in (u, v): along the seam, up the upper end, back along the seam
        // on v = max and down the lower end.
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        builder.Add(wire, seam);
        builder.Add(wire, edges[1]);
        builder.Add(wire, seam.Reversed());
        builder.Add(wire, edges[0].Reversed());
        wire.Closed(Standard_True);
        builder.Add(face, wire);

        std::unique_ptr<IwBrep> pBrep(FromTopoDS(crContext, face));
        if (!pBrep || pBrep->GetFaceCount() != 1)
            return nullptr;
        // The face keeps the surface it was given; its UV curves follow that surface's parameters, which
        // the converted copy shares.
        IwDeleteSurface(pBrep->GetFace(0)->SetSurface(pOwned.release()));
        return pBrep.release();
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
