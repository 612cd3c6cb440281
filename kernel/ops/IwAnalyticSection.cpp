#include "kernel/ops/IwAnalyticSection.h"

#include <cmath>

#include <ElCLib.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <IntAna_IntConicQuad.hxx>
#include <IntAna_QuadQuadGeo.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwAnalyticFaces.h"

namespace {

// Points closer than this are one crossing (a vertex met through both its edges).
constexpr double kMerge = 1e-6;
// A crossing point of an edge belongs to a section curve it lies this near.
constexpr double kOnCurve = 1e-5;

// The curves where the plane of one face meets the surface of the other; false when they are no clean
// lines, circles or ellipses (one surface, a tangent plane, a parabola...).
bool SurfaceCurves(const IwAnalyticFace& crPlane, const IwAnalyticFace& crOther,
                   std::vector<IwConic>& rCurves) {
    const double dAngle = Precision::Angular(), dTol = Precision::Confusion();
    IntAna_QuadQuadGeo inter;
    switch (crOther.Type()) {
    case GeomAbs_Plane:
        inter.Perform(crPlane.Plane(), crOther.Plane(), dAngle, dTol);
        break;
    case GeomAbs_Cylinder:
        inter.Perform(crPlane.Plane(), crOther.Cylinder(), dAngle, dTol);
        break;
    case GeomAbs_Cone:
        inter.Perform(crPlane.Plane(), crOther.Cone(), dAngle, dTol);
        break;
    case GeomAbs_Sphere:
        inter.Perform(crPlane.Plane(), crOther.Sphere());
        break;
    default:
        return false;
    }
    if (!inter.IsDone())
        return false;
    const int n = inter.NbSolutions();
    switch (inter.TypeInter()) {
    case IntAna_Empty:
    case IntAna_Point: // a touching point: no curve
        return true;
    case IntAna_Line:
        // One line off a plane is a plane touching the cylinder or cone along it.
        if (crOther.Type() != GeomAbs_Plane && n != 2)
            return false;
        for (int i = 1; i <= n; ++i)
            rCurves.push_back(IwConic::Line(inter.Line(i)));
        return true;
    case IntAna_Circle:
        for (int i = 1; i <= n; ++i)
            rCurves.push_back(IwConic::Circle(inter.Circle(i)));
        return true;
    case IntAna_Ellipse:
        for (int i = 1; i <= n; ++i)
            rCurves.push_back(IwConic::Ellipse(inter.Ellipse(i)));
        return true;
    default:
        return false;
    }
}

// Where the curve, lying on both surfaces, crosses the edges of crFace: where those edges meet the
// other face's surface. False when an edge lies in that surface or the curve touches an edge.
bool Crossings(const IwConic& crCurve, const IwAnalyticFace& crFace, const IwAnalyticFace& crOther,
               std::vector<IwConicCrossing>& rCrossings) {
    Bnd_Box otherBox = crOther.Box();
    otherBox.Enlarge(kOnCurve);
    const IntAna_Quadric quadric = crOther.Quadric();
    auto distance = [&](const gp_Pnt& p) { return crOther.SurfaceDistance(p); };
    for (const IwAnalyticEdge& e : crFace.Edges()) {
        if (e.sBox.IsOut(otherBox))
            continue;
        std::vector<double> params;
        if (!IwEdgeMeetsSurface(e, quadric, distance, params))
            return false;
        for (double t : params) {
            const gp_Pnt p = e.sConic.Value(t);
            if (crCurve.Distance(p) > kOnCurve)
                continue; // on another curve of the same two surfaces
            const double s = crCurve.Parameter(p);
            if (IwNearlyTangent(crCurve.Tangent(s), e.sConic.Tangent(t)))
                return false;
            rCrossings.push_back({s, p});
        }
    }
    return true;
}

// The pieces of one section curve of two faces.
bool CurvePieces(const IwConic& crCurve, const IwAnalyticFace& crA, const IwAnalyticFace& crB,
                 double dMinLength, std::vector<IwCurvePiece>& rPieces) {
    std::vector<IwConicCrossing> crossings;
    if (!Crossings(crCurve, crA, crB, crossings) || !Crossings(crCurve, crB, crA, crossings))
        return false;
    double lo = 0, hi = 2 * M_PI;
    if (!crCurve.IsPeriodic()) {
        if (crossings.empty())
            return true; // a line crossing no boundary misses the bounded faces
        lo = hi = crossings.front().t;
        for (const IwConicCrossing& c : crossings)
            lo = std::min(lo, c.t), hi = std::max(hi, c.t);
    } else if (!crossings.empty()) {
        lo = crossings.front().t, hi = lo + 2 * M_PI;
        for (IwConicCrossing& c : crossings)
            c.t = ElCLib::InPeriod(c.t, lo, hi);
    }
    std::vector<std::pair<double, double>> ranges;
    auto classify = [&](const gp_Pnt& p) {
        const TopAbs_State a = crA.Classify(p);
        if (a == TopAbs_OUT)
            return a;
        const TopAbs_State b = crB.Classify(p);
        return b == TopAbs_OUT ? b : a == TopAbs_IN ? b : a;
    };
    const Handle(Geom_Curve) hCurve = crCurve.MakeGeom();
    if (!IwInsidePieces(GeomAdaptor_Curve(hCurve), crossings, lo, hi, kMerge, dMinLength, classify, ranges))
        return false;
    for (const auto& [f, l] : ranges)
        rPieces.push_back({hCurve, f, l});
    return true;
}

} // namespace

bool IwAnalyticSection(IwContext& crContext, const TopoDS_Shape& crA, const TopoDS_Shape& crB,
                       double dMinLength, IwTArray<IwCurve*>& rCurves) {
    std::vector<IwAnalyticFace> facesA, facesB;
    if (!IwReadAnalyticFaces(crA, facesA) || !IwReadAnalyticFaces(crB, facesB))
        return false;
    std::vector<IwCurvePiece> pieces;
    for (const IwAnalyticFace& a : facesA) {
        Bnd_Box box = a.Box();
        box.Enlarge(kOnCurve);
        for (const IwAnalyticFace& b : facesB) {
            if (box.IsOut(b.Box()))
                continue;
            const IwAnalyticFace* pPlane = a.Type() == GeomAbs_Plane   ? &a
                                           : b.Type() == GeomAbs_Plane ? &b
                                                                       : nullptr;
            if (!pPlane)
                return false;
            std::vector<IwConic> curves;
            if (!SurfaceCurves(*pPlane, pPlane == &a ? b : a, curves))
                return false;
            for (const IwConic& c : curves)
                if (!CurvePieces(c, a, b, dMinLength, pieces))
                    return false;
        }
    }
    return IwAddPieceCurves(crContext, pieces, rCurves);
}
