/*
 * Turns the hits of the kernel's and Open CASCADE's intersectors, and of a bisection against
 * planes, into parameters on the curves. Calls on Curve objects unwrap them into kernel curves,
 * derive a tolerance from the objects' size and pass through the shared finders, whose solutions
 * CollectSolutionParameters flattens into lists. Lists for two curves are matched by index, so
 * code that filters one has to filter the other alike. PrepareSplitParameters then makes such a
 * list fit for cutting a curve. MinimizeOverCurveParameters stands apart: it searches one
 * parameter per curve for the lowest value of a caller's objective.
 */
#include "geometry/CurveIntersections.h"

#include <BRepBndLib.hxx>
#include <BRepIntCurveSurface_Inter.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/Face.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwCurveSearch.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"
#include "kernel/topo/IwFace.h"

namespace {

// Parameters a hair outside the curve's interval are moved onto its end; others are dropped.
bool WithinInterval(const IwCurve* curve, double& t) {
    // The slack grows with the interval but is at least 1e-9: on 0 to 200 it is 2e-7, so -1e-7
    // becomes 0 and -1e-6 is dropped. The negated test also rejects NaN, for which both
    // comparisons are false.
    const IwExtent1d iv = curve->GetNaturalInterval();
    const double slack = 1e-9 * std::max(1.0, iv.GetLength());
    if (!(t >= iv.GetMin() - slack && t <= iv.GetMax() + slack))
        return false;
    t = std::clamp(t, iv.GetMin(), iv.GetMax());
    return true;
}

// A copy of the curve flattened onto the frame's plane along its z axis (parallel projection moves the
// control points; weights stay). Null for a curve that is not a B-spline.
std::unique_ptr<IwBSplineCurve> ProjectAlongFrameNormal(const IwCurve* curve, const ParamPlane& frame) {
    const auto* bspline = dynamic_cast<const IwBSplineCurve*>(curve);
    if (!bspline || bspline->IsEmpty())
        return nullptr;
    std::unique_ptr<IwBSplineCurve> copy(bspline->CopyBSpline(GetKernelContext()));
    if (!copy)
        return nullptr;
    const IwPoint3d origin = ToIwPoint(frame.origin);
    IwVector3d normal = ToIwPoint(frame.zAxis);
    // The projection below subtracts the distance along the normal, which is right only for a
    // normal of unit length; a frame without a usable z axis gives no copy.
    if (!normal.Unitize())
        return nullptr;
    for (long i = 0; i < copy->GetNumberControlPoints(); ++i) {
        const IwPoint3d p = copy->GetControlPoint(i);
        // Takes away the part of p - origin that runs along the normal. With the origin at z = 2
        // and the normal along z, (1, 1, 5) is 3 above the plane and becomes (1, 1, 2).
        if (copy->SetControlPoint(i, p - normal * (p - origin).Dot(normal)) != IW_SUCCESS)
            return nullptr;
    }
    return copy;
}

BoundingBox3d ShapeBox(const TopoDS_Shape& shape) {
    Bnd_Box bounds;
    BRepBndLib::Add(shape, bounds);
    // A shape without geometry leaves the box void, and Bnd_Box::Get throws on a void box.
    if (bounds.IsVoid())
        return BoundingBox3d();
    // BRepBndLib keeps the shape's tolerance as the box's gap, which Get would add on each side;
    // clearing it keeps the tolerance from inflating the size that the intersection tolerance is
    // taken from.
    bounds.SetGap(0);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    return BoundingBox3d(Point3d(x0, y0, z0), Point3d(x1, y1, z1));
}

// Where the curve pierces the shape's faces; the parameters are appended in increasing order.
void ShapeCurveParameters(const IwCurve* curve, const TopoDS_Shape& shape, std::vector<double>& out) {
    if (!curve || shape.IsNull())
        return;
    // Hits are gathered in a local list and appended after the last Open CASCADE call, so a
    // failure inside it adds nothing to out.
    try {
        Handle(Geom_Curve) geom = curve->GetGeomCurve();
        if (geom.IsNull())
            return;
        const double tol = ToleranceOfTwoBoxes(ComputeObjectBoundingBox(curve), ShapeBox(shape), false);
        const IwExtent1d iv = curve->GetNaturalInterval();
        BRepIntCurveSurface_Inter inter;
        inter.Init(shape, GeomAdaptor_Curve(geom, iv.GetMin(), iv.GetMax()), tol);
        std::vector<double> found;
        for (; inter.More(); inter.Next()) {
            double t = inter.W();
            if (WithinInterval(curve, t))
                found.push_back(t);
        }
        // A curve through an edge shared by two faces can be reported once for each face. Sorting
        // puts such hits side by side, and a hit no further than the gap from the one before it is
        // left out. Only hits of this call are compared, not what out already held.
        std::sort(found.begin(), found.end());
        const double gap = 1e-9 * std::max(1.0, iv.GetLength());
        for (size_t i = 0; i < found.size(); ++i)
            if (i == 0 || found[i] - found[i - 1] > gap)
                out.push_back(found[i]);
    } catch (const Standard_Failure&) {
    }
}

} // namespace

void CollectSolutionParameters(const IwSolutionArray& solutions, std::vector<double>& outA,
                               std::vector<double>* outB) {
    for (size_t i = 0; i < solutions.GetSize(); ++i) {
        const IwSolution& s = solutions[i];
        if (s.m_vStart.empty() || s.m_vEnd.empty())
            continue;
        // A solution may carry a parameter for the first curve alone. Then outA grows and outB
        // does not, so callers that pair the lists by index have to compare their sizes first.
        const bool hasB = s.m_vStart.size() > 1 && s.m_vEnd.size() > 1;
        outA.push_back(s.m_vStart[0]);
        if (outB && hasB)
            outB->push_back(s.m_vStart[1]);
        // An overlap adds its end as a second entry: one from 0.2 to 0.5 on A and 0.6 to 0.9 on B
        // gives 0.2, 0.5 and 0.6, 0.9. Nothing in the lists marks the two as belonging together.
        if (s.m_eType == IW_ST_INTERVAL) {
            outA.push_back(s.m_vEnd[0]);
            if (outB && hasB)
                outB->push_back(s.m_vEnd[1]);
        }
    }
}

void FindCurveCurveIntersectionParameters(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                                          std::vector<double>* outB) {
    // A curve against itself would coincide along its whole length; self-intersections have their
    // own function.
    if (!a || !b || a == b)
        return;
    const double tol = ToleranceOfTwoBoxes(ComputeObjectBoundingBox(a), ComputeObjectBoundingBox(b), false);
    IwSolutionArray solutions;
    if (IwCurveIntersect(*a, a->GetNaturalInterval(), *b, b->GetNaturalInterval(), tol, solutions) !=
        IW_SUCCESS)
        return;
    CollectSolutionParameters(solutions, outA, outB);
}

void FindApparentIntersectionParameters(const IwCurve* a, const IwCurve* b, const ParamPlane& frame,
                                        std::vector<double>& outA) {
    if (!a || !b || a == b)
        return;
    // Parallel projection is affine, so moving the control points while knots and weights stay
    // moves each curve point to its own projection. That is why a parameter found on the flat copy
    // can be used on the original.
    std::unique_ptr<IwBSplineCurve> pa = ProjectAlongFrameNormal(a, frame);
    if (!pa)
        return;
    std::unique_ptr<IwBSplineCurve> pb = ProjectAlongFrameNormal(b, frame);
    if (!pb)
        return;
    // The projections keep the curves' parameters.
    FindCurveCurveIntersectionParameters(pa.get(), pb.get(), outA);
}

void FindCurveFaceIntersectionParameters(const IwCurve* curve, const IwFace* face, std::vector<double>& out) {
    if (!curve || !face || !face->GetBrep())
        return;
    try {
        const IwOcctImage& image = ToTopoDS(*face->GetBrep());
        // The Open CASCADE image is built for the whole B-rep, so the face is found by mapping the
        // image's faces back to kernel faces. A face that is not in the image adds nothing.
        for (const TopoDS_Face& f : image.m_faces)
            if (image.Find(f) == face) {
                ShapeCurveParameters(curve, f, out);
                return;
            }
    } catch (const Standard_Failure&) {
    }
}

void FindCurveBRepIntersectionParameters(const IwCurve* curve, IwBrep* brep, std::vector<double>& out) {
    if (!curve || !brep)
        return;
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        ShapeCurveParameters(curve, image.m_sShape, out);
    } catch (const Standard_Failure&) {
    }
}

// Finds hits at a much tighter tolerance than FindCurveCurveIntersectionParameters, then filters
// them one by one. Hits at an end of either curve are kept untested; interior ones are judged by
// whether the curves run along each other there.
void FindCurveCurveCrossings(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                             std::vector<double>& outB) {
    if (!a || !b)
        return;
    const IwExtent1d ia = a->GetNaturalInterval(), ib = b->GetNaturalInterval();
    IwSolutionArray solutions;
    const double size = std::max(ComputeObjectBoundingBox(a).GetDiagonalLength(),
                                 ComputeObjectBoundingBox(b).GetDiagonalLength());
    if (IwCurveIntersect(*a, ia, *b, ib, 1e-12 * std::max(1.0, size), solutions) != IW_SUCCESS)
        return;
    std::vector<double> ta, tb;
    CollectSolutionParameters(solutions, ta, &tb);
    // The filter below reads ta[i] and tb[i] as one place, which fails once a solution without a
    // second parameter has shifted one list.
    if (ta.size() != tb.size())
        return;
    auto tangents = [&](double sa, double sb, IwVector3d& da, IwVector3d& db) {
        a->EvaluateTangent(sa, IW_EVAL_FROM_ABOVE, da);
        b->EvaluateTangent(sb, IW_EVAL_FROM_ABOVE, db);
    };
    // The cosine of one degree, about 0.99985. The dot products compared with it are taken as
    // those of unit tangents, and their absolute value makes opposite directions count as parallel
    // too.
    const double parallel = std::cos(M_PI / 180);
    const double endGap = 1e-12;
    for (size_t i = 0; i < ta.size(); ++i) {
        const bool atEnd = std::abs(ta[i] - ia.GetMin()) <= endGap ||
                           std::abs(ta[i] - ia.GetMax()) <= endGap ||
                           std::abs(tb[i] - ib.GetMin()) <= endGap || std::abs(tb[i] - ib.GetMax()) <= endGap;
        bool keep = atEnd;
        if (!keep) {
            IwVector3d ra[3], rb[3];
            a->Evaluate(ta[i], 2, IW_EVAL_FROM_ABOVE, ra);
            b->Evaluate(tb[i], 2, IW_EVAL_FROM_ABOVE, rb);
            // A second derivative of exactly zero marks the curve as straight at this parameter;
            // it says nothing about the rest of the curve.
            const bool straightA = ra[2].LengthSquared() == 0, straightB = rb[2].LengthSquared() == 0;
            // Looks halfway, in both parameters, between this hit and a neighbouring one. Nearly
            // parallel tangents there are taken as a sign that the curves overlap between the two
            // hits, as with the start and end of one overlap.
            auto overlapsTowards = [&](size_t j) {
                IwVector3d da, db;
                tangents(0.5 * (ta[i] + ta[j]), 0.5 * (tb[i] + tb[j]), da, db);
                return std::abs(da.Dot(db)) > parallel;
            };
            if (straightA && straightB) {
                // Two straight pieces cross unless they run along each other.
                IwVector3d da, db;
                tangents(ta[i], tb[i], da, db);
                keep = std::abs(da.Dot(db)) <= parallel;
            } else if (straightA != straightB) {
                keep = true;
            } else {
                // Between two bent pieces a hit is dropped if an overlap seems to lead to the hit
                // before or after it; the first and last hits have a neighbour on one side only.
                keep = !((i > 0 && overlapsTowards(i - 1)) || (i + 1 < ta.size() && overlapsTowards(i + 1)));
            }
        }
        if (keep) {
            outA.push_back(ta[i]);
            outB.push_back(tb[i]);
        }
    }
}

void FindCurvePlaneIntersectionParameters(const IwCurve* curve, const PlaneEquation& plane,
                                          std::vector<double>& out) {
    if (!curve)
        return;
    // Dividing by the normal's length turns the plane's value into a signed distance, so the
    // tolerances below mean lengths whatever the scale of the equation. A zero normal defines no
    // plane and would divide by zero.
    double len = plane.Normal().Length();
    if (len <= 0)
        return;
    IwExtent1d iv = curve->GetNaturalInterval();
    IwTArray<double> params;
    IwTArray<IwPoint3d> points;
    if (curve->TessellateByBisection(iv, 0, 5, 0, &params, &points) != IW_SUCCESS || params.GetSize() < 2)
        return;
    auto value = [&](double t) {
        IwPoint3d p;
        curve->EvaluatePoint(t, p);
        return plane.Evaluate(FromIwPoint(p)) / len;
    };
    const double tol = 0.1 * ToleranceForKernelObject(curve);
    std::vector<double> found;
    // Parameters arrive in increasing order, so comparing with the last one kept is enough to drop
    // repeats.
    auto add = [&](double t) {
        if (found.empty() || std::abs(found.back() - t) > 1e-9 * std::max(1.0, iv.GetLength()))
            found.push_back(t);
    };
    for (size_t i = 0; i + 1 < params.GetSize(); ++i) {
        double t0 = params[i], t1 = params[i + 1];
        double v0 = value(t0), v1 = value(t1);
        // A sample practically on the plane is itself the hit, and its span is not bisected. A
        // curve lying in the plane therefore yields its sample parameters rather than a start and
        // an end.
        if (std::abs(v0) <= tol * 1e-3) {
            add(t0);
            continue;
        }
        // Without a change of sign there is nothing to bisect. A span that ends on the plane is
        // also passed over, because that point is added as the start of the next span or by the
        // check after the loop.
        if ((v0 < 0) == (v1 < 0) || std::abs(v1) <= tol * 1e-3)
            continue;
        // Halves the span while keeping the sign change inside it: t0 stays on the side of v0 and
        // t1 on the other. For distances -1 at 0 and 3 at 1 on a straight run, the middle gives 1,
        // so t1 becomes 0.5, and the span closes in on 0.25. The limit of 100 rounds ends the loop
        // even if rounding stops the span from shrinking.
        for (int k = 0; k < 100 && t1 - t0 > 1e-14 * std::max(1.0, std::abs(t1)); ++k) {
            double m = 0.5 * (t0 + t1), vm = value(m);
            if ((vm < 0) == (v0 < 0))
                t0 = m, v0 = vm;
            else
                t1 = m;
        }
        add(0.5 * (t0 + t1));
    }
    // The loop tests only the starts of spans, so the curve's last sample needs its own test.
    double last = params[params.GetSize() - 1];
    if (std::abs(value(last)) <= tol * 1e-3)
        add(last);
    out.insert(out.end(), found.begin(), found.end());
}

// Curves are compared segment by segment, whereas a B-rep or face is met by the curve's single
// kernel curve. The casts of the latter two are checked, so an object whose kind does not match
// its class adds nothing.
void GetCurveIntersectionParameters(const Curve* curve, const GeomObjectBase* other, bool allowApparent,
                                    const ParamPlane& frame, std::vector<double>& out) {
    if (!curve || !other || other == curve)
        return;
    switch (other->GetKind()) {
    case GeomObject_Curve: {
        const auto* b = static_cast<const Curve*>(other);
        bool interior = false;
        for (const auto& sa : curve->GetSegments())
            for (const auto& sb : b->GetSegments()) {
                // Remembers where this pair's hits begin, since out may hold parameters from other
                // pairs or from the caller that belong to other intervals.
                const size_t before = out.size();
                FindCurveCurveIntersectionParameters(sa->GetIwCurve(), sb->GetIwCurve(), out);
                const IwExtent1d iv =
                    sa->GetIwCurve() ? sa->GetIwCurve()->GetNaturalInterval() : IwExtent1d();
                // Hits within a ten-millionth of the segment's length from its ends do not count
                // as interior: on 0 to 10 the margin is 1e-6. Curves that merely meet at their
                // ends can thus still get apparent intersections, while one interior hit on any
                // pair rules them out.
                const double margin = iv.GetLength() * 1e-7;
                for (size_t i = before; i < out.size(); ++i)
                    interior = interior || (out[i] - iv.GetMin() > margin && iv.GetMax() - out[i] > margin);
            }
        if (!allowApparent || interior)
            return;
        const PlaneEquation plane(frame.origin, frame.zAxis);
        // For two curves in the frame's plane the view along its normal shows nothing new, and the
        // projected search would only repeat the real hits.
        if (curve->IsInPlane(plane) && b->IsInPlane(plane))
            return;
        for (const auto& sa : curve->GetSegments())
            for (const auto& sb : b->GetSegments())
                FindApparentIntersectionParameters(sa->GetIwCurve(), sb->GetIwCurve(), frame, out);
        return;
    }
    case GeomObject_BRep:
        if (const auto* brep = dynamic_cast<const BRep*>(other))
            FindCurveBRepIntersectionParameters(curve->GetIwCurve(), brep->GetIwBrep(), out);
        return;
    case GeomObject_Face:
        if (const auto* face = dynamic_cast<const Face*>(other))
            FindCurveFaceIntersectionParameters(curve->GetIwCurve(), face->GetIwFace(), out);
        return;
    default:
        return;
    }
}

void GetCurveIntersectionParameters(const Curve* curve, const GeomObjectBase* other,
                                    std::vector<double>& out) {
    // The frame is only read for apparent intersections, which are switched off here, so a default
    // one will do.
    GetCurveIntersectionParameters(curve, other, false, ParamPlane(), out);
}

void GetCurveSelfIntersectionParameters(const Curve* curve, std::vector<double>& out) {
    const IwBSplineCurve* kc = curve ? curve->GetIwCurve() : nullptr;
    if (!kc)
        return;
    const double tol = 0.1 * ToleranceForObject(curve);
    const IwExtent1d iv = kc->GetNaturalInterval();
    IwSolutionArray solutions;
    if (IwCurveSelfIntersect(*kc, iv, tol, solutions) != IW_SUCCESS)
        return;
    std::vector<double> found;
    for (size_t i = 0; i < solutions.GetSize(); ++i) {
        const IwSolution& s = solutions[i];
        // One solution holds both parameters of the meeting place on the same curve, and an
        // overlap holds two such pairs. All go into one list, so the pairing is lost to the
        // caller.
        found.push_back(s.m_vStart[0]);
        found.push_back(s.m_vStart[1]);
        if (s.m_eType == IW_ST_INTERVAL) {
            found.push_back(s.m_vEnd[0]);
            found.push_back(s.m_vEnd[1]);
        }
    }
    const bool closed = curve->IsClosed();
    const Point3d start = curve->EvaluatePoint(iv.GetMin()), end = curve->EvaluatePoint(iv.GetMax());
    const double endGap = iv.GetLength() * 1e-12;
    for (double t : found) {
        // The ends of a closed curve meet by definition. Hits are dropped when their parameter is
        // at an end, and also when their point lies within the tolerance of the start or end
        // point, so a later pass through the seam point is dropped as well. Open curves keep each
        // hit.
        if (closed) {
            if (std::abs(t - iv.GetMin()) <= endGap || std::abs(t - iv.GetMax()) <= endGap)
                continue;
            const Point3d p = curve->EvaluatePoint(t);
            if (PointDistance(p, start) < tol || PointDistance(p, end) < tol)
                continue;
        }
        out.push_back(t);
    }
}

void GetCurvePlaneIntersectionParameters(const Curve* curve, const PlaneEquation& plane,
                                         std::vector<double>& out) {
    if (curve)
        FindCurvePlaneIntersectionParameters(curve->GetIwCurve(), plane, out);
}

// Works on the caller's list in place, and the list stays changed even when the answer is false.
bool PrepareSplitParameters(std::vector<double>& params, const Curve* curve) {
    if (params.empty() || !curve)
        return false;
    const IwBSplineCurve* kc = curve->GetIwCurve();
    if (!kc)
        return false;
    IwExtent1d iv = kc->GetNaturalInterval();
    // The snapping and merging distance is relative: on an interval of length 10 it is 1e-7.
    const double t0 = iv.GetMin(), t1 = iv.GetMax(), k = (t1 - t0) * 1e-8;
    for (double& t : params)
        kc->SnapToKnots(k, t);
    // Snapping can move values past each other, so sorting has to follow it; the range test and
    // the merging both rely on the order.
    std::sort(params.begin(), params.end());
    if (params.front() < t0 || params.back() > t1)
        return false;
    if (params.size() > 1) {
        const double tol = 5 * ToleranceForObject(curve);
        for (size_t i = 1; i < params.size(); ++i) {
            double a = params[i - 1], b = params[i];
            // A merged value is overwritten with the one before it, so the next value is compared
            // with the one that stays. On 0 to 1, 0.5 and 0.5 + 4e-9 both become 0.5.
            if (b - a < k) {
                params[i] = a;
                continue;
            }
            Point3d pa = curve->EvaluatePoint(a), pb = curve->EvaluatePoint(b),
                    pm = curve->EvaluatePoint(0.5 * (a + b));
            // Parameters may be far apart while the curve hardly moves between them. The middle
            // point is tested as well, because a loop that returns to its start has close ends but
            // is a real piece worth keeping.
            if (PointDistance(pa, pb) <= tol && PointDistance(pa, pm) <= tol && PointDistance(pb, pm) <= tol)
                params[i] = a;
        }
        // Merged entries are exact copies and stand next to each other, which is what std::unique
        // needs.
        params.erase(std::unique(params.begin(), params.end()), params.end());
    }
    // A single cut opens a closed curve but leaves it in one piece; two different places are
    // needed to divide it.
    if (curve->IsClosed() && params.size() == 1)
        return false;
    if (params.size() == 1 && (params[0] == t0 || params[0] == t1))
        return false;
    // Cutting at both ends and nowhere else gives back the whole curve. The comparison is exact,
    // so a value just inside an end still counts as a cut.
    if (params.size() == 2 && params[0] == t0 && params[1] == t1)
        return false;
    return true;
}

namespace {

// Closed curves whose ends join smoothly can be searched across their seam.
bool IsSmoothlyClosed(const IwCurve* curve) {
    if (curve->IsPeriodic())
        return true;
    const IwExtent1d iv = curve->GetNaturalInterval();
    IwPoint3d s, e;
    IwVector3d ts, te;
    if (curve->EvaluatePoint(iv.GetMin(), s) != IW_SUCCESS ||
        curve->EvaluatePoint(iv.GetMax(), e) != IW_SUCCESS)
        return false;
    if (s.DistanceBetween(e) > 1e-12 * std::max(1.0, s.Length()))
        return false;
    // Each tangent is taken from inside the interval: from above at the start, from below at the
    // end. A zero tangent gives no direction to compare, so such a curve counts as not smooth.
    curve->EvaluateTangent(iv.GetMin(), IW_EVAL_FROM_ABOVE, ts);
    curve->EvaluateTangent(iv.GetMax(), IW_EVAL_FROM_BELOW, te);
    return ts.LengthSquared() > 0 && ts.DistanceBetween(te) < 1e-9;
}

// The curve with copies of itself shifted by one period joined before and after it.
std::unique_ptr<IwBSplineCurve> ExtendByPeriods(const IwCurve* curve) {
    const auto* bspline = dynamic_cast<const IwBSplineCurve*>(curve);
    if (!bspline)
        return nullptr;
    IwContext& context = GetKernelContext();
    const IwExtent1d iv = bspline->GetNaturalInterval();
    const double period = iv.GetLength();
    std::unique_ptr<IwBSplineCurve> before(bspline->CopyBSpline(context)),
        after(bspline->CopyBSpline(context));
    // Shifting the copies by one period makes the intervals abut: a curve on 0 to 10 gets copies
    // on -10 to 0 and 10 to 20, and the parameters of the middle part stay those of the original.
    if (!before || !after ||
        before->EditParameterization(IwExtent1d(iv.GetMin() - period, iv.GetMax() - period)) != IW_SUCCESS ||
        after->EditParameterization(IwExtent1d(iv.GetMin() + period, iv.GetMax() + period)) != IW_SUCCESS)
        return nullptr;
    IwTArray<IwCurve*> parts;
    parts.Add(before.get());
    parts.Add(const_cast<IwBSplineCurve*>(bspline));
    parts.Add(after.get());
    IwBSplineCurve* joined = nullptr;
    if (IwBSplineCurve::CreateByJoining(context, parts, joined, 1e-9 * std::max(1.0, period)) != IW_SUCCESS)
        return nullptr;
    return std::unique_ptr<IwBSplineCurve>(joined);
}

} // namespace

// Works in two stages: first it widens a window around each start value until the cost has a low
// point inside, then it halves all windows together. It finds a minimum near the start values, not
// necessarily the lowest on the curves.
bool MinimizeOverCurveParameters(const std::vector<const IwCurve*>& original, std::vector<double>& params,
                                 CurveParameterObjective& objective) {
    const size_t n = original.size();
    if (n == 0 || params.size() != n)
        return false;
    // The search runs on periodic extensions of smoothly closed curves; the objective sees those.
    std::vector<std::unique_ptr<IwBSplineCurve>> extensions;
    // Holds plain pointers, some of them into extensions, which has to outlive them. The objective
    // must not keep these pointers after the call. Results are parameters on these curves and are
    // not folded back into the original interval.
    std::vector<const IwCurve*> curves = original;
    std::vector<double> ownLength(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!curves[i])
            return false;
        ownLength[i] = curves[i]->GetNaturalInterval().GetLength();
        if (!IsSmoothlyClosed(curves[i]))
            continue;
        std::unique_ptr<IwBSplineCurve> extended = ExtendByPeriods(curves[i]);
        if (!extended)
            return false;
        curves[i] = extended.get();
        extensions.push_back(std::move(extended));
    }
    std::vector<double> values = params;
    std::vector<double> lo(n), hi(n);
    auto pointAt = [&](size_t i, double t) {
        IwPoint3d p;
        curves[i]->EvaluatePoint(t, p);
        return FromIwPoint(p);
    };
    // Tries evenly spaced values for curve i while the others stay fixed; the first of equal costs
    // wins. It leaves values[i] at the last value tried, so callers have to set it again
    // afterwards.
    auto sample = [&](size_t i, double left, double right, int count, double& bestT, int& bestK) {
        double best = 0;
        bestK = -1;
        std::vector<double> costs(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) {
            values[i] = left + (count > 1 ? (right - left) * j / (count - 1) : 0);
            costs[static_cast<size_t>(j)] = objective.Value(curves, values);
            if (bestK < 0 || costs[static_cast<size_t>(j)] < best)
                best = costs[static_cast<size_t>(j)], bestK = j, bestT = values[i];
        }
        return costs;
    };
    for (size_t i = 0; i < n; ++i) {
        if (!curves[i])
            return false;
        IwExtent1d iv = curves[i]->GetNaturalInterval();
        double a = iv.GetMin(), b = iv.GetMax(), u = values[i], D = ownLength[i];
        // Starts at 1% of the curve's own length and shrinks until a step moves the point by less
        // than 0.001. A step that moves it by 0.5 is divided by 500, one that moves it by 0.0015
        // by 2.
        double v = 0.01 * D;
        for (int k = 0; k < 20 && v > 0; ++k) {
            double dist = PointDistance(pointAt(i, std::clamp(u + v, a, b)), pointAt(i, u));
            if (dist < 0.001)
                break;
            v = v / std::max(2.0, 1000 * dist);
        }
        // A curve with an interval of zero length would give a zero step, and the window below
        // could never grow.
        if (!(v > 0))
            v = 1e-9 * std::max(1.0, D);
        double s = v, L = a, R = b;
        for (int guard = 0; guard < 10000; ++guard) {
            L = std::max(a, u - s);
            R = std::min(b, u + s);
            double t = u;
            int k = -1;
            std::vector<double> costs = sample(i, L, R, 30, t, k);
            // A sample strictly below both neighbours shows that the window encloses a low point.
            // The first and last samples have one neighbour only and cannot show this.
            bool interiorMin = false;
            for (int j = 1; j <= 28 && !interiorMin; ++j)
                interiorMin = costs[static_cast<size_t>(j)] < costs[static_cast<size_t>(j - 1)] &&
                              costs[static_cast<size_t>(j)] < costs[static_cast<size_t>(j + 1)];
            if (interiorMin || (L <= a && R >= b))
                break;
            // The half-width grows from v to 2.2 v, then 3.64 v, so windows stay small near the
            // start but still reach far. The search also ends once the window covers the whole
            // curve.
            s = 1.2 * s + v;
        }
        // Puts back the start value that sampling moved, so that the next curve's window is
        // measured with this one at its start.
        values[i] = u;
        lo[i] = L;
        hi[i] = R;
    }
    // Each pass halves each window, so after 18 passes it is 262144 times narrower.
    for (int pass = 0; pass < 18; ++pass) {
        for (size_t i = 0; i < n; ++i)
            values[i] = 0.5 * (lo[i] + hi[i]);
        for (size_t i = 0; i < n; ++i) {
            double mid = 0.5 * (lo[i] + hi[i]), tl = mid, tr = mid;
            int kl = 0, kr = 0;
            std::vector<double> left = sample(i, lo[i], mid, 30, tl, kl);
            std::vector<double> right = sample(i, mid, hi[i], 30, tr, kr);
            double bestLeft = left[static_cast<size_t>(kl)], bestRight = right[static_cast<size_t>(kr)];
            // Keeps the half with the lower best sample; equal halves go to the right. The value
            // then stays at the old middle while the other curves are sampled, and moves to the
            // new middle in the next pass.
            if (bestLeft < bestRight)
                hi[i] = mid;
            else
                lo[i] = mid;
            values[i] = mid;
        }
    }
    for (size_t i = 0; i < n; ++i)
        values[i] = 0.5 * (lo[i] + hi[i]);
    // The caller's start values are overwritten only after the objective has accepted the result.
    if (!objective.Accept(curves, values))
        return false;
    params = values;
    return true;
}

void IntersectKernelCurvePlane(const IwCurve* curve, const PlaneEquation& plane, std::vector<double>& out) {
    FindCurvePlaneIntersectionParameters(curve, plane, out);
}

void IntersectKernelCurves(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                           std::vector<double>& outB) {
    FindCurveCurveIntersectionParameters(a, b, outA, &outB);
}

void FindClosestRailPoints(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                           std::vector<double>& outB) {
    const size_t before = outA.size();
    std::vector<double> hitsA, hitsB;
    FindCurveCurveIntersectionParameters(a, b, hitsA, &hitsB);
    // Copies only complete pairs, so the caller's lists grow by the same amount.
    for (size_t i = 0; i < hitsA.size() && i < hitsB.size(); ++i) {
        outA.push_back(hitsA[i]);
        outB.push_back(hitsB[i]);
    }
    double ta = 0, tb = 0;
    // The closest approach is searched only if no pair was added above. The null tests are needed
    // here because the intersection call simply finds nothing for a null curve.
    if (outA.size() == before && a && b && FindClosestCurveParameters(a, b, ta, tb)) {
        outA.push_back(ta);
        outB.push_back(tb);
    }
}

void Curve::IntersectPlane(const PlaneEquation& plane, std::vector<double>& out) const {
    GetCurvePlaneIntersectionParameters(this, plane, out);
}
