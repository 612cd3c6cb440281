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
#include <GC_MakeSegment.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <memory>
#include <vector>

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

// A corner's sharp join may run out this many offset distances before an arc is used instead (nearly
// reversed tangents would send it far off).
constexpr double kLongestSharpJoin = 100.0;

IwCurve* SegmentBetween(IwContext& context, const gp_Pnt& a, const gp_Pnt& b) {
    return IwCurve::CreateFromGeom(context, GC_MakeSegment(a, b).Value());
}

// One segment's own offset, nothing cut from it: lines moved sideways exactly, other curves' offset curves
// approximated within a hundredth of the tolerance. side: the unit direction n × tangent, or its opposite.
struct SegmentOffset {
    IwCurve* curve = nullptr;
    gp_Pnt start, end;               // of the offset
    gp_Vec startTangent, endTangent; // unit, of the segment
    gp_Pnt corner;                   // the segment's end, where the next one starts
};

bool OffsetSegment(IwContext& context, const IwBSplineCurve& segment, const gp_Vec& n, double distance,
                   bool leftSide, double tolerance, SegmentOffset& out) {
    const IwExtent1d interval = segment.GetNaturalInterval();
    IwVector3d d0[2], d1[2];
    if (segment.Evaluate(interval.GetMin(), 1, IW_EVAL_FROM_ABOVE, d0) != IW_SUCCESS ||
        segment.Evaluate(interval.GetMax(), 1, IW_EVAL_FROM_BELOW, d1) != IW_SUCCESS ||
        d0[1].LengthSquared() < 1e-24 || d1[1].LengthSquared() < 1e-24)
        return false;
    out.startTangent = ToVec(d0[1]).Normalized();
    out.endTangent = ToVec(d1[1]).Normalized();
    out.corner = gp_Pnt(d1[0].x, d1[0].y, d1[0].z);
    const double side = leftSide ? 1.0 : -1.0;
    IwPoint3d a, b;
    if (segment.IsLine(8, 1e-9, &a, &b) && a.DistanceBetween(b) > 1e-12) {
        const gp_Vec step = n.Crossed(gp_Vec(a.ToPnt(), b.ToPnt()).Normalized()) * (side * distance);
        out.start = a.ToPnt().Translated(step);
        out.end = b.ToPnt().Translated(step);
        out.curve = SegmentBetween(context, out.start, out.end);
        return out.curve != nullptr;
    }
    // The offset curve's point is P + offset × (T × n) / |T × n|, and T × n = −(n × T).
    Handle(Geom_OffsetCurve) offset = new Geom_OffsetCurve(
        new Geom_TrimmedCurve(segment.GetGeomCurve(), interval.GetMin(), interval.GetMax()), -side * distance,
        gp_Dir(n));
    GeomConvert_ApproxCurve approx(offset, 0.01 * tolerance, GeomAbs_C2, 200, 9);
    if (!approx.HasResult() || approx.MaxError() > tolerance)
        return false;
    out.curve = IwCurve::CreateFromGeom(context, approx.Curve());
    out.start = approx.Curve()->StartPoint();
    out.end = approx.Curve()->EndPoint();
    return out.curve != nullptr;
}

// The arc about the corner from one offset's end to the next one's start, the short way round: the
// offsets of the corner point along every normal between the two segments'.
IwCurve* CornerArc(IwContext& context, const gp_Pnt& corner, const gp_Pnt& from, const gp_Pnt& to,
                   const gp_Vec& n) {
    const gp_Vec a(corner, from), b(corner, to);
    if (a.Magnitude() < 1e-12 || b.Magnitude() < 1e-12)
        return nullptr;
    const double turn = std::atan2(a.Crossed(b).Dot(n), a.Dot(b));
    const gp_Dir axis = turn >= 0 ? gp_Dir(n) : gp_Dir(n.Reversed());
    Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(corner, axis, gp_Dir(a)), a.Magnitude());
    return IwCurve::CreateFromGeom(context, new Geom_TrimmedCurve(circle, 0, std::abs(turn)));
}

// The sharp join of a corner the offsets open away from: both carried on along their tangents until they
// meet. False (nothing added) where they meet too far off or run parallel.
bool SharpJoin(IwContext& context, const SegmentOffset& before, const SegmentOffset& after, const gp_Vec& n,
               double distance, IwTArray<IwCurve*>& joins) {
    // before.end + t T1 = after.start - u T2, in the plane: cross both sides with T2 and take the normal
    // part.
    const gp_Vec t1 = before.endTangent, t2 = after.startTangent;
    const double denominator = t1.Crossed(t2).Dot(n);
    if (std::abs(denominator) < 1e-9)
        return false;
    const double t = gp_Vec(before.end, after.start).Crossed(t2).Dot(n) / denominator;
    const gp_Pnt meet = before.end.Translated(t1 * t);
    if (t < 0 || meet.Distance(after.start) > kLongestSharpJoin * distance ||
        t > kLongestSharpJoin * distance || gp_Vec(meet, after.start).Dot(t2) < 0)
        return false;
    IwCurve* first = SegmentBetween(context, before.end, meet);
    IwCurve* second = SegmentBetween(context, meet, after.start);
    if (!first || !second) {
        delete first;
        delete second;
        return false;
    }
    joins.Add(first);
    joins.Add(second);
    return true;
}

} // namespace

IwStatus IwCompositeCurve::CreateUntrimmedOffsets(IwContext& context, double distance,
                                                  const IwVector3d& normal, long cornerType, bool leftSide,
                                                  double tolerance, IwTArray<IwCurve*>& results) const {
    const gp_Vec n = ToVec(normal.Unit());
    std::vector<SegmentOffset> offsets;
    IwTArray<IwCurve*> made;
    const auto fail = [&] {
        for (const SegmentOffset& o : offsets)
            delete o.curve;
        for (size_t i = 0; i < made.GetSize(); ++i)
            delete made[i];
        return IW_ERR_OPERATION_FAILED;
    };
    for (long i = 0; i < GetSegmentCount(); ++i) {
        std::unique_ptr<IwBSplineCurve> segment(CreateSegmentCopy(context, i));
        SegmentOffset offset;
        if (!segment || !OffsetSegment(context, *segment, n, distance, leftSide, tolerance, offset))
            return fail();
        offsets.push_back(offset);
    }
    const bool closed = IsClosedComposite() || IsClosed(tolerance);
    for (size_t i = 0; i < offsets.size(); ++i) {
        made.Add(offsets[i].curve);
        offsets[i].curve = nullptr;
        if (i + 1 == offsets.size() && !closed)
            break;
        const SegmentOffset& before = offsets[i];
        const SegmentOffset& after = offsets[(i + 1) % offsets.size()];
        if (before.end.Distance(after.start) <= tolerance)
            continue;
        // The offsets open away from each other where the chain turns away from the offset's side.
        const double turn = before.endTangent.Crossed(after.startTangent).Dot(n);
        const bool opening = leftSide ? turn < 0 : turn > 0;
        if (cornerType != 1 && opening && SharpJoin(context, before, after, n, distance, made))
            continue;
        IwCurve* arc = CornerArc(context, before.corner, before.end, after.start, n);
        if (!arc)
            return fail();
        made.Add(arc);
    }
    for (size_t i = 0; i < made.GetSize(); ++i)
        results.Add(made[i]);
    return IW_SUCCESS;
}

IwStatus IwCompositeCurve::CreateTrimmedOffsets(IwContext& context, double distance, const IwVector3d& normal,
                                                long cornerType, bool leftSide, bool trim, double tolerance,
                                                IwTArray<IwCurve*>& results) const {
    if (!(distance > 0) || normal.LengthSquared() < 1e-24 || GetSegmentCount() < 1)
        return IW_ERR_BAD_ARGUMENT;
    if (!trim && !IsLine(16, tolerance)) {
        try {
            return CreateUntrimmedOffsets(context, distance, normal, cornerType, leftSide, tolerance,
                                          results);
        } catch (const Standard_Failure&) {
            return IW_ERR_OPERATION_FAILED;
        }
    }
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
