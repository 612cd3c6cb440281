// Planar offsets of a chain of curves, through OpenCASCADE's wire offset; offset curves of B-splines come
// back as offset curves and are approximated by B-splines within the tolerance.
#include <BRepAdaptor_CompCurve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeOffset.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <memory>

#include "kernel/geom/IwCompositeCurve.h"

namespace {

gp_Vec ToVec(const IwVector3d& v) {
    return gp_Vec(v.x, v.y, v.z);
}

// The curve of an offset edge as a B-spline within tolerance (exact forms converted, offset curves and the
// rest approximated); null when it cannot be had.
IwCurve* EdgeToCurve(IwContext& context, const TopoDS_Edge& edge, double tolerance) {
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull() || !(last > first))
        return nullptr;
    Handle(Geom_Curve) basis = curve;
    while (basis->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
        basis = Handle(Geom_TrimmedCurve)::DownCast(basis)->BasisCurve();
    IwCurve* result = nullptr;
    if (basis->IsKind(STANDARD_TYPE(Geom_OffsetCurve))) {
        // Well inside the tolerance: the offset is only one step of what callers build.
        GeomConvert_ApproxCurve approx(new Geom_TrimmedCurve(curve, first, last), 0.01 * tolerance,
                                       GeomAbs_C2, 200, 9);
        if (!approx.HasResult())
            return nullptr;
        result = IwCurve::CreateFromGeom(context, approx.Curve());
    } else {
        result = IwCurve::CreateFromGeom(context, curve, first, last);
    }
    return result;
}

} // namespace

IwStatus IwCompositeCurve::CreateTrimmedOffsets(IwContext& context, double distance, const IwVector3d& normal,
                                                long cornerType, bool leftSide, bool /*trim*/,
                                                double tolerance, IwTArray<IwCurve*>& results) const {
    if (!(distance > 0) || normal.LengthSquared() < 1e-24 || GetSegmentCount() < 1)
        return IW_ERR_BAD_ARGUMENT;
    const IwVector3d n = normal.Unit();
    try {
        // The chain as a wire, its segments' OpenCASCADE forms end to end.
        BRepBuilderAPI_MakeWire wire;
        for (long i = 0; i < GetSegmentCount(); ++i) {
            std::unique_ptr<IwBSplineCurve> segment(CreateSegmentCopy(context, i));
            if (!segment)
                return IW_ERR_OPERATION_FAILED;
            const IwExtent1d interval = segment->GetNaturalInterval();
            // Straight segments go in as exact lines, which the offset can extend to meet at sharp corners.
            IwPoint3d a, b;
            const bool straight = segment->IsLine(8, 1e-9, &a, &b) && a.DistanceBetween(b) > 1e-12;
            BRepBuilderAPI_MakeEdge edge =
                straight
                    ? BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z))
                    : BRepBuilderAPI_MakeEdge(segment->GetGeomCurve(), interval.GetMin(), interval.GetMax());
            if (!edge.IsDone())
                return IW_ERR_OPERATION_FAILED;
            wire.Add(edge.Edge());
            if (!wire.IsDone())
                return IW_ERR_OPERATION_FAILED;
        }
        // The chain's side: a point along the chain and the direction to its left there.
        // The middle of the first segment: away from any corner.
        const IwExtent1d first = GetSegmentInterval(0);
        const double tMid = 0.5 * (first.GetMin() + first.GetMax());
        IwVector3d pd[2];
        if (Evaluate(tMid, 1, IW_EVAL_FROM_ABOVE, pd) != IW_SUCCESS || pd[1].LengthSquared() < 1e-24)
            return IW_ERR_OPERATION_FAILED;
        const gp_Vec left = ToVec(n).Crossed(ToVec(pd[1])).Normalized();
        const gp_Vec wanted = leftSide ? left : left.Reversed();
        const gp_Pnt mid(pd[0].x, pd[0].y, pd[0].z);

        const bool open = !IsClosedComposite() && !IsClosed(tolerance);
        const GeomAbs_JoinType join = cornerType == 1 ? GeomAbs_Arc : GeomAbs_Intersection;
        // A straight chain has no plane of its own: its offset is the chain moved sideways.
        if (IsLine(16, tolerance)) {
            for (long i = 0; i < GetSegmentCount(); ++i) {
                IwBSplineCurve* segment = CreateSegmentCopy(context, i);
                if (!segment)
                    return IW_ERR_OPERATION_FAILED;
                const gp_Vec step = wanted * distance;
                segment->Transform(IwTransform::Translation(IwVector3d(step.X(), step.Y(), step.Z())));
                results.Add(segment);
            }
            return IW_SUCCESS;
        }
        // The sign of the distance picks the side: try one and check where it went.
        for (double sign : {1.0, -1.0}) {
            BRepOffsetAPI_MakeOffset offset(wire.Wire(), join, open);
            offset.Perform(sign * distance);
            if (!offset.IsDone() || offset.Shape().IsNull())
                continue;
            // Edges made on the plane may carry only their curves on it.
            BRepLib::BuildCurves3d(offset.Shape(), std::max(0.01 * tolerance, 1e-7));
            // Which side: the offset's point nearest the chain's middle point.
            std::vector<TopoDS_Wire> wires;
            for (TopExp_Explorer x(offset.Shape(), TopAbs_WIRE); x.More(); x.Next())
                wires.push_back(TopoDS::Wire(x.Current()));
            double best = Precision::Infinite();
            gp_Vec towards;
            for (const TopoDS_Wire& w : wires)
                for (TopExp_Explorer x(w, TopAbs_EDGE); x.More(); x.Next()) {
                    double first = 0, last = 0;
                    Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(x.Current()), first, last);
                    if (c.IsNull())
                        continue;
                    GeomAPI_ProjectPointOnCurve project(mid, c, first, last);
                    if (project.NbPoints() > 0 && project.LowerDistance() < best) {
                        best = project.LowerDistance();
                        towards = gp_Vec(mid, project.NearestPoint());
                    }
                }
            if (wires.empty() || towards.Magnitude() < 1e-12 || towards.Dot(wanted) <= 0)
                continue;
            IwTArray<IwCurve*> made;
            for (const TopoDS_Wire& w : wires)
                for (BRepTools_WireExplorer x(w); x.More(); x.Next()) {
                    TopoDS_Edge edge = x.Current();
                    IwCurve* curve = EdgeToCurve(context, edge, tolerance);
                    if (!curve)
                        continue;
                    // Along the wire's direction.
                    if (edge.Orientation() == TopAbs_REVERSED) {
                        auto* spline = dynamic_cast<IwBSplineCurve*>(curve);
                        if (spline)
                            spline->ReverseParameterization();
                    }
                    made.Add(curve);
                }
            if (made.GetSize() == 0)
                return IW_ERR_OPERATION_FAILED;
            for (size_t i = 0; i < made.GetSize(); ++i)
                results.Add(made[i]);
            return IW_SUCCESS;
        }
        return IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
