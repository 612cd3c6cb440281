// Curves projected onto faces of a B-rep: to their closest points (OpenCASCADE's normal projection) or
// along a direction (our exact projection of conics onto planes and walls along the direction, otherwise
// OpenCASCADE's projection of a wire along a direction), the pieces turned into free curves.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_NormalProjection.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <cmath>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctEdgeCurve.h"
#include "kernel/occt/IwOcctFaceFilter.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/ops/IwAnalyticProjection.h"
#include "kernel/ops/IwFaceHoles.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Pieces shorter than this are left out.
constexpr double kMinPieceLength = 1e-9;

// The faces' shapes (the whole image when none are named); false when a face is not this B-rep's.
bool TargetShape(const IwBrep& crBrep, const IwTArray<IwFace*>& crFaces, TopoDS_Shape& rShape) {
    // ToTopoDS takes a non-const B-rep, hence the cast in this const helper.
    const IwOcctImage& image = ToTopoDS(const_cast<IwBrep&>(crBrep));
    // An empty list means the whole B-rep, so a caller that has filtered its faces down to none
    // gets every face as a target.
    if (crFaces.GetSize() == 0) {
        rShape = image.m_sShape;
        return true;
    }
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (IwFace* pFace : crFaces) {
        // Ownership is checked before the search through the image, so a null entry or a face of
        // another B-rep fails the whole call and is not skipped. rShape is written only once every
        // named face has been found.
        if (!pFace || pFace->GetBrep() != &crBrep)
            return false;
        bool bFound = false;
        // The image knows which of our faces each of its shapes stands for, but not the reverse,
        // so the shape is found by trying them in turn. The cost grows with named faces times
        // image faces.
        for (const TopoDS_Face& f : image.m_faces)
            if (image.Find(f) == pFace) {
                builder.Add(compound, f);
                bFound = true;
                break;
            }
        if (!bFound)
            return false;
    }
    rShape = compound;
    return true;
}

// The edge covers the curve's whole natural interval and keeps its parameters. False when the
// curve has no OpenCASCADE form or when no edge can be built on that interval; both callers report
// this as a bad argument.
bool CurveEdge(const IwCurve* pCurve, TopoDS_Edge& rEdge) {
    Handle(Geom_Curve) h = IwOcctCurve3d(pCurve);
    if (h.IsNull())
        return false;
    IwExtent1d d = pCurve->GetNaturalInterval();
    BRepBuilderAPI_MakeEdge make(h, d.GetMin(), d.GetMax());
    if (!make.IsDone())
        return false;
    rEdge = make.Edge();
    return true;
}

// The explorer visits an edge once for each place it is used, so an edge shared by two wires would
// give two curves. Edges for which no curve comes back are passed over. The new curves belong to
// whoever holds rCurves.
void CollectEdgeCurves(IwContext& crContext, const TopoDS_Shape& crShape, IwTArray<IwCurve*>& rCurves) {
    for (TopExp_Explorer it(crShape, TopAbs_EDGE); it.More(); it.Next())
        if (IwCurve* pCurve = IwCurveOfOcctEdge(crContext, TopoDS::Edge(it.Current()), kMinPieceLength))
            rCurves.Add(pCurve);
}

// Emptying the list after the deletion keeps it from holding dangling pointers.
void DeleteCurves(IwTArray<IwCurve*>& rCurves) {
    for (IwCurve* pCurve : rCurves)
        IwDeleteCurve(pCurve);
    rCurves.RemoveAll();
}

// Hands the curves over by copying the pointers behind whatever rCurves already holds. crCurves
// still lists them afterwards, so it must not go to DeleteCurves once this has run.
IwStatus Deliver(const IwTArray<IwCurve*>& crCurves, IwTArray<IwCurve*>& rCurves) {
    for (IwCurve* p : crCurves)
        rCurves.Add(p);
    return IW_SUCCESS;
}

} // namespace

// Results gather in a local list and reach rCurves only at the end, so a failure leaves the
// caller's list as it was.
IwStatus IwBrep::CreateNormalProjectionCurves(IwContext& crContext, const IwCurve* pCurve,
                                              const IwTArray<IwFace*>& crFaces, double dTolerance,
                                              IwTArray<IwCurve*>& rCurves) const {
    // Written as a negated comparison so that a NaN tolerance is refused along with zero and
    // negative ones.
    if (!pCurve || !(dTolerance > 0))
        return IW_ERR_BAD_ARGUMENT;
    IwTArray<IwCurve*> curves;
    try {
        TopoDS_Shape target;
        TopoDS_Edge edge;
        if (!TargetShape(*this, crFaces, target))
            return IW_ERR_BAD_ARGUMENT;
        if (!CurveEdge(pCurve, edge))
            return IW_ERR_BAD_ARGUMENT;
        BRepOffsetAPI_NormalProjection projection(target);
        projection.Add(edge);
        // The 2-D tolerance is a thousandth of the 3-D one but at least 1e-7: 0.01 gives 1e-5,
        // while 1e-5 would give 1e-8 and is raised to 1e-7. The last two arguments cap the degree
        // and the number of segments of the approximated curves.
        projection.SetParams(dTolerance, std::max(1e-7, dTolerance * 1e-3), GeomAbs_C2, 14, 16);
        // Cuts the projected curves at the boundaries of the faces; without it they could run on
        // over the underlying surfaces.
        projection.SetLimit(true);
        projection.Build();
        if (!projection.IsDone())
            return IW_ERR_OPERATION_FAILED;
        CollectEdgeCurves(crContext, projection.Projection(), curves);
    } catch (const Standard_Failure&) {
        // An exception can come while edges are being converted, when some curves already exist
        // and nobody else owns them.
        DeleteCurves(curves);
        return IW_ERR_OPERATION_FAILED;
    }
    for (IwCurve* p : curves)
        rCurves.Add(p);
    return IW_SUCCESS;
}

// Narrows the target to faces near the swept curve, tries the exact projection on those, and falls
// back on the general one. Missing the faces is a success that adds nothing, not an error.
IwStatus IwBrep::CreateParallelProjectionCurves(IwContext& crContext, const IwCurve* pCurve,
                                                const IwVector3d& crDirection,
                                                const IwTArray<IwFace*>& crFaces, double dTolerance,
                                                IwTArray<IwCurve*>& rCurves) const {
    // The direction is normalised further down, which fails for a zero vector, so very short ones
    // are refused here.
    if (!pCurve || crDirection.Length() < 1e-12 || !(dTolerance > 0))
        return IW_ERR_BAD_ARGUMENT;
    IwTArray<IwCurve*> curves;
    try {
        TopoDS_Shape target;
        TopoDS_Edge edge;
        if (!TargetShape(*this, crFaces, target))
            return IW_ERR_BAD_ARGUMENT;
        if (!CurveEdge(pCurve, edge))
            return IW_ERR_BAD_ARGUMENT;
        TopoDS_Wire wire = BRepBuilderAPI_MakeWire(edge).Wire();
        // Only faces whose boxes meet the curve's box swept along the line across the target can be hit.
        Bnd_Box targetBox, swept;
        BRepBndLib::Add(target, targetBox, false);
        BRepBndLib::Add(edge, swept, false);
        // Reading the corners of a void box raises an exception, which would turn an empty target
        // into a failed operation; it is answered here as nothing hit.
        if (targetBox.IsVoid() || swept.IsVoid())
            return IW_SUCCESS;
        const gp_Vec along = gp_Vec(crDirection.x, crDirection.y, crDirection.z).Normalized() *
                             (std::sqrt(targetBox.SquareExtent()) + std::sqrt(swept.SquareExtent()));
        double x0, y0, z0, x1, y1, z1;
        // The corners are read once, before the loop enlarges the box, so both passes shift the
        // original box and not the one already grown.
        swept.Get(x0, y0, z0, x1, y1, z1);
        for (double sign : {1.0, -1.0}) {
            // Bnd_Box is aligned with the axes, so adding its shifted least and greatest corners
            // takes in the whole shifted box. Both signs are used because the projection runs
            // along a line, not a ray.
            swept.Add(gp_Pnt(x0 + sign * along.X(), y0 + sign * along.Y(), z0 + sign * along.Z()));
            swept.Add(gp_Pnt(x1 + sign * along.X(), y1 + sign * along.Y(), z1 + sign * along.Z()));
        }
        target = IwOcctFacesMeetingBox(target, swept, dTolerance);
        if (target.IsNull())
            return IW_SUCCESS;
        // Holes of the faces outside the sweep play no part in the projection.
        target = IwFacesWithoutHolesOutside(target, swept, dTolerance);
        const gp_Dir direction(crDirection.x, crDirection.y, crDirection.z);
        const IwExtent1d range = pCurve->GetNaturalInterval();
        // Stays false when the exact projection throws, so that trouble there leads on to the
        // general projection and does not fail the call.
        bool bExact = false;
        try {
            bExact = IwAnalyticParallelProjection(crContext, IwOcctCurve3d(pCurve), range.GetMin(),
                                                  range.GetMax(), direction, target, kMinPieceLength, curves);
        } catch (const Standard_Failure&) {
        }
        if (bExact)
            return Deliver(curves, rCurves);
        BRepProj_Projection projection(wire, target, direction);
        if (!projection.IsDone())
            return IW_SUCCESS; // the curve misses the faces
        // The shape holds all the projected wires together, so one pass collects the pieces on
        // every face.
        CollectEdgeCurves(crContext, projection.Shape(), curves);
    } catch (const Standard_Failure&) {
        DeleteCurves(curves);
        return IW_ERR_OPERATION_FAILED;
    }
    return Deliver(curves, rCurves);
}
