#include "kernel/ops/IwRevolvedSheet.h"

#include <cmath>
#include <memory>
#include <vector>

#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax2d.hxx>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwSurfOfRevolution.h"
#include "kernel/occt/IwOcctCurve.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwLoop.h"
#include "kernel/topo/IwRegion.h"
#include "kernel/topo/IwShell.h"
#include "kernel/topo/IwVertex.h"

namespace {

// The tolerance of the vertices, edges and faces made, and the distance within which a profile point
// lies on the axis or two curve ends meet.
constexpr double kTolerance = 1e-7;
// Control points other than curve ends on the axis keep at least this far from it.
constexpr double kAxisClearance = 1e-6;

struct Axis {
    IwPoint3d point;
    IwVector3d direction; // unit

    // The part of p - point square to the axis.
    IwVector3d Radial(const IwPoint3d& p) const {
        const IwVector3d v = p - point;
        return v - direction * v.Dot(direction);
    }
};

// A profile curve and its ends.
struct Piece {
    const IwBSplineCurve* pCurve;
    IwExtent1d interval;
    IwPoint3d start, end;
};

// The pieces when the curves follow one another end to start; rbClosed when the last ends at the first.
bool ChainOf(const IwTArray<IwCurve*>& crCurves, std::vector<Piece>& rPieces, bool& rbClosed) {
    for (size_t i = 0; i < crCurves.GetSize(); ++i) {
        const auto* pCurve = dynamic_cast<const IwBSplineCurve*>(crCurves[i]);
        if (!pCurve || pCurve->GetDim() != 3 || pCurve->GetNumberControlPoints() < 2)
            return false;
        Piece piece{pCurve, pCurve->GetNaturalInterval(), {}, {}};
        if (!(piece.interval.GetLength() > 0) ||
            pCurve->EvaluatePoint(piece.interval.GetMin(), piece.start) != IW_SUCCESS ||
            pCurve->EvaluatePoint(piece.interval.GetMax(), piece.end) != IW_SUCCESS)
            return false;
        if (!rPieces.empty() && rPieces.back().end.DistanceBetween(piece.start) > kTolerance)
            return false;
        rPieces.push_back(piece);
    }
    if (rPieces.empty())
        return false;
    // A lone curve closed on itself turns into a face whose two circles are one edge.
    rbClosed = rPieces.back().end.DistanceBetween(rPieces.front().start) <= kTolerance;
    return true;
}

// Whether the curve stays on one side of the axis, clear of it, but for the ends marked free (which lie on
// the axis): seen along the axis, its control points (whose hull holds the curve) lie on one side of a
// line through the axis, at least kAxisClearance from it.
bool ClearOfAxis(const IwBSplineCurve& crCurve, const Axis& crAxis, bool bStartFree, bool bEndFree) {
    const long n = crCurve.GetNumberControlPoints();
    auto bound = [&](long j) { return !((j == 0 && bStartFree) || (j == n - 1 && bEndFree)); };
    std::vector<IwVector3d> radial(static_cast<size_t>(n));
    IwVector3d side;
    for (long j = 0; j < n; ++j) {
        if (crCurve.IsRational() && !(crCurve.GetWeight(j) > 0))
            return false;
        radial[size_t(j)] = crAxis.Radial(crCurve.GetControlPoint(j));
        const double length = radial[size_t(j)].Length();
        if (bound(j) && length > 0)
            side = side + radial[size_t(j)] * (1 / length);
    }
    // No bound control point: the curve runs along the axis.
    if (!side.Unitize())
        return false;
    for (long j = 0; j < n; ++j)
        if (bound(j) && radial[size_t(j)].Dot(side) < kAxisClearance)
            return false;
    return true;
}

IwCurve* UVLine(IwContext& crContext, double u, double v, bool bAlongU) {
    return new IwOcctCurve(crContext, Handle(Geom2d_Curve)(new Geom2d_Line(gp_Ax2d(
                                          gp_Pnt2d(u, v), bAlongU ? gp_Dir2d(1, 0) : gp_Dir2d(0, 1)))));
}

IwCurve* CopyOf(IwContext& crContext, const IwCurve* pCurve) {
    IwCurve* pCopy = nullptr;
    if (pCurve->Copy(crContext, pCopy) != IW_SUCCESS)
        return nullptr;
    return pCopy;
}

} // namespace

IwStatus BuildRevolvedSheet(IwBrep& rBrep, const IwTArray<IwCurve*>& crCurves, const IwPoint3d& crPoint,
                            const IwVector3d& crAxis, double dRadians) {
    if (!(crAxis.Length() > 0) || !(dRadians > 0) || dRadians > 2 * M_PI)
        return IW_ERR_BAD_ARGUMENT;
    const Axis axis{crPoint, crAxis.Unit()};
    const bool bFull = dRadians == 2 * M_PI;
    std::vector<Piece> pieces;
    bool bClosed = false;
    if (!ChainOf(crCurves, pieces, bClosed))
        return IW_ERR_NOT_SUPPORTED;
    const size_t nPieces = pieces.size();
    const size_t nPoints = bClosed ? nPieces : nPieces + 1;
    // The profile's vertices: piece i runs from point i to point i + 1 (mod nPoints).
    std::vector<IwPoint3d> points(nPoints);
    for (size_t i = 0; i < nPoints; ++i) {
        if (i == nPieces)
            points[i] = pieces[i - 1].end;
        else if (i == 0)
            points[i] = bClosed ? (pieces[0].start + pieces[nPieces - 1].end) * 0.5 : pieces[0].start;
        else
            points[i] = (pieces[i - 1].end + pieces[i].start) * 0.5;
    }
    std::vector<bool> onAxis(nPoints);
    for (size_t i = 0; i < nPoints; ++i) {
        onAxis[i] = axis.Radial(points[i]).Length() <= kTolerance;
    }
    for (size_t i = 0; i < nPieces; ++i) {
        const Piece& piece = pieces[i];
        const size_t k0 = i, k1 = (i + 1) % nPoints;
        // An end on the axis must be the curve's end control point as well.
        const bool bStartFree =
            onAxis[k0] && piece.pCurve->GetControlPoint(0).DistanceBetween(piece.start) <= kTolerance;
        const bool bEndFree =
            onAxis[k1] && piece.pCurve->GetControlPoint(piece.pCurve->GetNumberControlPoints() - 1)
                                  .DistanceBetween(piece.end) <= kTolerance;
        if (!ClearOfAxis(*piece.pCurve, axis, bStartFree, bEndFree))
            return IW_ERR_NOT_SUPPORTED;
    }

    IwContext& ctx = rBrep.GetBrepContext();
    const IwTransform turn = IwTransform::Rotation(axis.point, axis.direction, dRadians);
    try {
        // Vertices at angle 0 and, on a part turn, at the end angle (the same on the axis).
        std::vector<IwVertex*> first(nPoints), last(nPoints);
        for (size_t i = 0; i < nPoints; ++i) {
            first[i] = rBrep.NewVertex(points[i], kTolerance);
            last[i] =
                bFull || onAxis[i] ? first[i] : rBrep.NewVertex(turn.TransformPoint(points[i]), kTolerance);
        }
        // The circle (arc) each vertex turns along, or a degenerate edge on the axis, over [0, angle]: its
        // parameter is the angle.
        std::vector<IwEdge*> circles(nPoints);
        for (size_t i = 0; i < nPoints; ++i) {
            IwCurve* pCircle = nullptr;
            if (!onAxis[i]) {
                const IwVector3d radial = axis.Radial(points[i]);
                const IwPoint3d centre = points[i] - radial;
                pCircle = new IwOcctCurve(
                    ctx,
                    Handle(Geom_Curve)(new Geom_Circle(
                        gp_Ax2(centre.ToPnt(), gp_Dir(axis.direction.ToVec()), gp_Dir(radial.ToVec())),
                        radial.Length())),
                    0, dRadians);
            }
            circles[i] = rBrep.NewEdge(pCircle, IwExtent1d(0, dRadians), first[i], last[i], kTolerance);
        }
        IwShell* pShell = rBrep.GetInfiniteRegion()->NewShell();
        for (size_t i = 0; i < nPieces; ++i) {
            const Piece& piece = pieces[i];
            const size_t k0 = i, k1 = (i + 1) % nPoints;
            const double a = piece.interval.GetMin(), b = piece.interval.GetMax();
            IwEdge* pProfile =
                rBrep.NewEdge(CopyOf(ctx, piece.pCurve), piece.interval, first[k0], first[k1], kTolerance);
            IwEdge* pTurned = pProfile;
            if (!bFull) {
                IwCurve* pCopy = CopyOf(ctx, piece.pCurve);
                if (pCopy && pCopy->Transform(turn) != IW_SUCCESS) {
                    delete pCopy;
                    pCopy = nullptr;
                }
                pTurned = rBrep.NewEdge(pCopy, piece.interval, last[k0], last[k1], kTolerance);
            }
            if (!pProfile->GetCurve() || !pTurned->GetCurve())
                throw Standard_Failure("no copy of a profile curve");
            auto* pSurface = new IwSurfOfRevolution(ctx, CopyOf(ctx, piece.pCurve), axis.point,
                                                    axis.direction, 0, dRadians);
            IwFace* pFace = rBrep.NewFace(pSurface, nullptr, nullptr);
            pFace->SetTolerance(kTolerance);
            pFace->SetUVDomain(IwExtent2d(0, a, dRadians, b));
            // Anticlockwise round [0, angle] x [a, b]: the start circle, the turned profile, the end
            // circle back and the profile back.
            IwLoop* pLoop = pFace->NewLoop();
            pLoop->AppendEdgeuse(circles[k0], IW_OT_SAME, UVLine(ctx, 0, a, true));
            pLoop->AppendEdgeuse(pTurned, IW_OT_SAME, UVLine(ctx, dRadians, 0, false));
            pLoop->AppendEdgeuse(circles[k1], IW_OT_OPPOSITE, UVLine(ctx, 0, b, true));
            pLoop->AppendEdgeuse(pProfile, IW_OT_OPPOSITE, UVLine(ctx, 0, 0, false));
            pShell->PostInsert(pFace->GetFaceuse(0));
            pShell->PostInsert(pFace->GetFaceuse(1));
        }
        for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i)
            rBrep.GetEdge(i)->UpdateRadials();
        rBrep.NoteEdit();
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
    return IW_SUCCESS;
}
