#include "kernel/ops/IwEdgeEdgeBlend.h"

#include <cmath>
#include <memory>
#include <vector>

#include <GeomAPI_Interpolate.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <GeomFill.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The stations along the edges at which G1 sections are made, at the least.
constexpr int kMinStations = 9;
// And at the most, doubling them until the blend meets the edges.
constexpr int kMaxStations = 2049;

// One edge-use's curve over its edge, in the use's direction.
struct UseCurve {
    const IwEdgeuse* use = nullptr;
    Handle(Geom_BSplineCurve) curve;
    double first = 0, last = 0; // the edge interval, first at the use's start
    bool reversed = false;

    // The edge parameter at the normalised station s along this use.
    double At(double s) const { return first + (last - first) * s; }
};

bool MakeUseCurve(const IwEdgeuse* pUse, UseCurve& rOut) {
    const IwEdge* pEdge = pUse ? pUse->GetEdge() : nullptr;
    if (!pEdge || pEdge->IsDegenerate())
        return false;
    Handle(Geom_Curve) hCurve = IwOcctCurve3d(pEdge->GetCurve());
    const IwExtent1d ivl = pEdge->GetInterval();
    if (hCurve.IsNull() || !(ivl.GetLength() > 0))
        return false;
    Handle(Geom_BSplineCurve) hB =
        GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(hCurve, ivl.GetMin(), ivl.GetMax()));
    if (hB.IsNull())
        return false;
    rOut.use = pUse;
    rOut.reversed = pUse->IsReversed();
    rOut.first = rOut.reversed ? ivl.GetMax() : ivl.GetMin();
    rOut.last = rOut.reversed ? ivl.GetMin() : ivl.GetMax();
    if (rOut.reversed)
        hB->Reverse();
    rOut.curve = hB;
    return true;
}

// The contact of a section on the use's face at edge parameter t: leaving the face across the edge.
bool ContactAt(const UseCurve& crUse, double t, IwFilletContact& rContact) {
    IwPoint3d point;
    IwVector3d binormal, tangent, normal;
    if (crUse.use->EvaluateBinormal(t, 0, point, binormal, tangent, normal) != IW_SUCCESS ||
        !(binormal.LengthSquared() > 1e-24))
        return false;
    rContact.point = point;
    // The binormal points into the face (the use runs anticlockwise about the normal), so the blend leaves
    // the face the other way.
    rContact.across = binormal.Unit() * -1.0;
    rContact.normal = normal.Unit();
    return true;
}

// The stations to start with: more where the first edge bends, one per 10° of its turning.
int FirstStationCount(const UseCurve& crA) {
    int nStations = kMinStations;
    {
        double turn = 0;
        gp_Pnt p;
        gp_Vec d0, d1;
        const double a = crA.curve->FirstParameter(), b = crA.curve->LastParameter();
        crA.curve->D1(a, p, d0);
        for (int i = 1; i <= 32; ++i) {
            crA.curve->D1(a + (b - a) * i / 32, p, d1);
            if (d0.Magnitude() > 1e-12 && d1.Magnitude() > 1e-12)
                turn += d0.Angle(d1);
            d0 = d1;
        }
        nStations = std::max(nStations, static_cast<int>(std::ceil(turn / (M_PI / 18))) + 1);
    }
    return nStations;
}

// G1 sections at n stations along both edges, their control points interpolated station by station: u the
// station (0 to 1 along the first use), v across.
Handle(Geom_BSplineSurface) SkinBlendSections(IwContext& crContext, const UseCurve& crA, const UseCurve& crB,
                                              bool bSecondBackwards, double dBulge, int nStations) {
    const IwBlendCurveCrossSectionFSG generator(1, dBulge > 0 ? dBulge : 1.0);
    std::vector<Handle(Geom_BSplineCurve)> sections;
    Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, nStations);
    for (int i = 0; i < nStations; ++i) {
        const double s = static_cast<double>(i) / (nStations - 1);
        IwFilletContact a, b;
        if (!ContactAt(crA, crA.At(s), a) || !ContactAt(crB, crB.At(bSecondBackwards ? 1 - s : s), b))
            return nullptr;
        std::unique_ptr<IwBSplineCurve> pSection(generator.CreateSection(crContext, a, b));
        if (!pSection)
            return nullptr;
        Handle(Geom_BSplineCurve) hSection =
            Handle(Geom_BSplineCurve)::DownCast(IwOcctCurve3d(pSection.get()));
        if (hSection.IsNull())
            return nullptr;
        // Keep our own copy: the section's form goes with the kernel curve.
        sections.push_back(Handle(Geom_BSplineCurve)::DownCast(hSection->Copy()));
        params->SetValue(i + 1, s);
    }
    const int nPoles = sections.front()->NbPoles();
    const int degree = sections.front()->Degree();
    for (const auto& hSection : sections)
        if (hSection->NbPoles() != nPoles || hSection->Degree() != degree || hSection->IsRational())
            return nullptr;
    // Each row of control points through its stations; same parameters give the same knots.
    std::vector<Handle(Geom_BSplineCurve)> rows;
    for (int j = 1; j <= nPoles; ++j) {
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, nStations);
        for (int i = 0; i < nStations; ++i)
            points->SetValue(i + 1, sections[static_cast<size_t>(i)]->Pole(j));
        GeomAPI_Interpolate interpolate(points, params, Standard_False, 1e-9);
        interpolate.Perform();
        if (!interpolate.IsDone())
            return nullptr;
        rows.push_back(interpolate.Curve());
    }
    const Handle(Geom_BSplineCurve)& r0 = rows.front();
    TColgp_Array2OfPnt poles(1, r0->NbPoles(), 1, nPoles);
    for (int j = 1; j <= nPoles; ++j) {
        if (rows[static_cast<size_t>(j - 1)]->NbPoles() != r0->NbPoles())
            return nullptr;
        for (int i = 1; i <= r0->NbPoles(); ++i)
            poles.SetValue(i, j, rows[static_cast<size_t>(j - 1)]->Pole(i));
    }
    TColStd_Array1OfReal vKnots(1, 2), uKnots(1, r0->NbKnots());
    TColStd_Array1OfInteger vMults(1, 2), uMults(1, r0->NbKnots());
    r0->Knots(uKnots);
    r0->Multiplicities(uMults);
    vKnots(1) = 0, vKnots(2) = 1, vMults(1) = vMults(2) = degree + 1;
    return new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, r0->Degree(), degree);
}

// The largest distance, halfway between stations, from the surface's borders to the contact points.
double BorderError(const Handle(Geom_BSplineSurface) & hSurface, const UseCurve& crA, const UseCurve& crB,
                   bool bSecondBackwards, int nStations) {
    double worst = 0;
    for (int i = 0; i + 1 < nStations; ++i) {
        const double s = (i + 0.5) / (nStations - 1);
        IwFilletContact a, b;
        if (!ContactAt(crA, crA.At(s), a) || !ContactAt(crB, crB.At(bSecondBackwards ? 1 - s : s), b))
            return 1e300;
        worst = std::max(worst, hSurface->Value(s, 0).Distance(a.point.ToPnt()));
        worst = std::max(worst, hSurface->Value(s, 1).Distance(b.point.ToPnt()));
    }
    return worst;
}

// Stations doubled until the borders meet the edges within the tolerance.
Handle(Geom_BSplineSurface) FitBlendSections(IwContext& crContext, const UseCurve& crA, const UseCurve& crB,
                                             bool bSecondBackwards, double dBulge, double dTolerance) {
    for (int n = FirstStationCount(crA); n <= kMaxStations; n = 2 * n - 1) {
        Handle(Geom_BSplineSurface) hSurface =
            SkinBlendSections(crContext, crA, crB, bSecondBackwards, dBulge, n);
        if (hSurface.IsNull())
            return nullptr;
        if (BorderError(hSurface, crA, crB, bSecondBackwards, n) <= dTolerance)
            return hSurface;
    }
    return nullptr;
}

} // namespace

IwStatus IwBrep::CreateEdgeEdgeBlend(const IwBrep* pBrep, IwContext& crContext,
                                     const IwEdgeEdgeBlend& crBlend, const IwEdgeuse* pFirst,
                                     const IwEdgeuse* pSecond, IwSurface*& rpSurface) {
    rpSurface = nullptr;
    if (!pBrep || !pFirst || !pSecond || pFirst->GetBrep() != pBrep || pSecond->GetBrep() != pBrep ||
        pFirst->GetEdge() == pSecond->GetEdge())
        return IW_ERR_BAD_ARGUMENT;
    if (crBlend.m_lSectionType != IW_FS_LINEAR && crBlend.m_lSectionType != IW_FS_BLEND)
        return IW_ERR_NOT_SUPPORTED;
    try {
        UseCurve a, b;
        if (!MakeUseCurve(pFirst, a) || !MakeUseCurve(pSecond, b))
            return IW_ERR_BAD_ARGUMENT;
        const gp_Pnt a0 = a.curve->StartPoint(), a1 = a.curve->EndPoint();
        const gp_Pnt b0 = b.curve->StartPoint(), b1 = b.curve->EndPoint();
        const bool backwards = a0.Distance(b1) + a1.Distance(b0) < a0.Distance(b0) + a1.Distance(b1);
        // Edges that lie on each other leave nothing to bridge.
        const double apart = std::max(backwards ? a0.Distance(b1) : a0.Distance(b0),
                                      backwards ? a1.Distance(b0) : a1.Distance(b1));
        if (!(apart > crBlend.m_dTolerance) &&
            a.curve->Value(0.5 * (a.curve->FirstParameter() + a.curve->LastParameter()))
                    .Distance(b.curve->Value(0.5 * (b.curve->FirstParameter() + b.curve->LastParameter()))) <=
                crBlend.m_dTolerance)
            return IW_ERR_BAD_ARGUMENT;
        Handle(Geom_Surface) hSurface;
        if (crBlend.m_lSectionType == IW_FS_LINEAR) {
            Handle(Geom_BSplineCurve) second = Handle(Geom_BSplineCurve)::DownCast(b.curve->Copy());
            if (backwards)
                second->Reverse();
            hSurface = GeomFill::Surface(a.curve, second);
        } else {
            hSurface = FitBlendSections(crContext, a, b, backwards, crBlend.m_dBulge, crBlend.m_dTolerance);
        }
        if (hSurface.IsNull())
            return IW_ERR_OPERATION_FAILED;
        Handle(Geom_BSplineSurface) hB = GeomConvert::SurfaceToBSplineSurface(hSurface);
        if (hB.IsNull())
            return IW_ERR_OPERATION_FAILED;
        rpSurface = IwSurfaceFromOcct(crContext, hB);
        return rpSurface ? IW_SUCCESS : IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
