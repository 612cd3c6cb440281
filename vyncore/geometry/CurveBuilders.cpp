/*
 * Turns plane frames, points and existing curves into new curve objects. Straight-sided shapes
 * become point lists for CreatePolylineObject; the other shapes and the derived copies are made as
 * kernel curves first. Builders with several segments collect them in order in a vector and end in
 * FromCurves, which creates the object and empties the vector, freeing the curves unless keepForm
 * handed them over. Derived builders work on copies of the source's segment curves. Cutting goes
 * through CreateCurveObjectSplitAt, which both SplitCurveObjectAtParameters and InsertCurveBreak
 * build on.
 */
#include "geometry/CurveBuilders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveOrientation.h"
#include "geometry/NLib.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clears the vector as well, so no dangling pointers stay behind and a second call has nothing
// left to free.
void DeleteAll(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* c : curves)
        delete c;
    curves.clear();
}

// Each curve after the first starts where the previous one ends, keeping its width.
void ChainIntervals(std::vector<IwBSplineCurve*>& curves) {
    for (size_t k = 1; k < curves.size(); ++k) {
        IwExtent1d prev = curves[k - 1]->GetNaturalInterval(), own = curves[k]->GetNaturalInterval();
        // The previous curve has already been moved when it is read, so the shifts add up. Ranges
        // [0, 2] and [5, 8] become [0, 2] and [2, 5].
        curves[k]->EditParameterization(IwExtent1d(prev.GetMax(), prev.GetMax() + own.GetLength()));
    }
}

// Takes over the curves: the vector comes back empty whichever path is taken, so a caller must not
// use its pointers afterwards. With keepForm false they are only read for the new object and then
// freed here.
Curve* FromCurves(std::vector<IwBSplineCurve*>& curves, const Curve* source, bool keepForm) {
    if (curves.empty())
        return nullptr;
    Curve* result = CreateCurveObjectFromVector(curves, const_cast<Curve*>(source), false, keepForm);
    // With keepForm the curves were taken as they are; the new segments own them.
    if (keepForm)
        curves.clear();
    DeleteAll(curves);
    return result;
}

Curve* FromOneCurve(IwBSplineCurve* curve, GeomObjectBase* source) {
    if (!curve)
        return nullptr;
    return CreateCurveObject(&curve, 1, source, false, false);
}

// The rectangle's origin and positive sizes on the side the signs point to.
ParamPlane NormalizeRectangle(const ParamPlane& plane, double& w, double& h) {
    ParamPlane p = plane;
    if (w < 0) {
        // A width of -4 moves the origin 4 back along X and becomes +4, so the same area is
        // covered. The axes stay as they are, which keeps the outline running counter-clockwise in
        // the plane.
        p.origin = p.origin + p.xAxis * w;
        w = -w;
    }
    if (h < 0) {
        p.origin = p.origin + p.yAxis * h;
        h = -h;
    }
    return p;
}

} // namespace

Curve* CreateRegularPolygonObject(const ParamPlane& plane, double radius, int sides, bool circumscribed) {
    // Fewer than three sides would enclose nothing, so such counts give a triangle.
    int n = std::max(sides, 3);
    std::vector<Point3d> points;
    // Circumscribed means that the edge midpoints, not the corners, lie on the circle: for four
    // sides and radius 1 the corners go out to 1 / cos 45° = 1.414. The half-step offset turns the
    // shape so that an edge midpoint falls on the X axis, where the inscribed form has a corner.
    double r = circumscribed ? radius / std::cos(kPi / n) : radius;
    double offset = circumscribed ? kPi / n : 0;
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n + offset;
        points.push_back(plane.PointAtUV(r * std::cos(a), r * std::sin(a)));
    }
    // The first point is repeated rather than computed again at 360 degrees, so the ends match
    // exactly and no rounding gap opens.
    points.push_back(points.front());
    return CreatePolylineObject(points.data(), points.size());
}

Curve* CreateStarPolygonObject(const ParamPlane& plane, double outerRadius, double innerRadius, int count) {
    std::vector<Point3d> points;
    // Outer and inner corners alternate, starting with an outer one on the X axis. A count of 5
    // gives 10 corners 36 degrees apart.
    for (int i = 0; i < 2 * count; ++i) {
        double a = 2 * kPi * i / (2 * count);
        double r = i % 2 == 0 ? outerRadius : innerRadius;
        points.push_back(plane.PointAtUV(r * std::cos(a), r * std::sin(a)));
    }
    // A count of zero or less leaves the list empty, and front() below needs an element.
    if (points.empty())
        points.push_back(plane.PointAtUV(outerRadius, 0));
    points.push_back(points.front());
    return CreatePolylineObject(points.data(), points.size());
}

Curve* CreateRectangleObject(const ParamPlane& plane, double width, double height) {
    ParamPlane p = NormalizeRectangle(plane, width, height);
    // Counter-clockwise from the origin corner, with the first corner repeated to close the
    // outline.
    Point3d points[5] = {p.PointAtUV(0, 0), p.PointAtUV(width, 0), p.PointAtUV(width, height),
                         p.PointAtUV(0, height), p.PointAtUV(0, 0)};
    return CreatePolylineObject(points, 5);
}

Curve* CreateRoundedRectangleObject(const ParamPlane& plane, double width, double height, double radius) {
    if (radius < 0)
        return nullptr;
    // Arcs this small would be degenerate, so the corners are left sharp.
    if (radius < 1e-12)
        return CreateRectangleObject(plane, width, height);
    ParamPlane p = NormalizeRectangle(plane, width, height);
    // The radius is held to half the shorter side so that neighbouring arcs cannot overlap. For 10
    // by 4 with radius 3 it becomes 2, and the two vertical sides vanish.
    const double w = width, h = height, r = std::min({radius, w / 2, h / 2});
    std::vector<IwBSplineCurve*> pieces;
    // One missing piece would leave a gap in the outline, so a failure is remembered here and the
    // whole set is discarded at the end.
    bool failed = false;
    auto line = [&](double u0, double v0, double u1, double v1) {
        if (IwBSplineCurve* c = CreateLineSegmentCurve(p.PointAtUV(u0, v0), p.PointAtUV(u1, v1), 3))
            pieces.push_back(c);
        else
            failed = true;
    };
    // Moves the frame to the corner's centre but keeps its axes, so the angles, in degrees, mean
    // the same at all four corners.
    auto arc = [&](double cu, double cv, double a0, double a1) {
        ParamPlane frame = p;
        frame.origin = p.PointAtUV(cu, cv);
        if (IwBSplineCurve* c = CreateArcCurve(frame, r, a0, a1, 3))
            pieces.push_back(c);
        else
            failed = true;
    };
    // The pieces run counter-clockwise from the lower end of the right side, each starting where
    // the one before it ends; this order must be kept. Sides that the arcs have used up are left
    // out, as they would have no length.
    if (h - 2 * r > 1e-12)
        line(w, r, w, h - r);
    arc(w - r, h - r, 0, 90);
    if (w - 2 * r > 1e-12)
        line(w - r, h, r, h);
    arc(r, h - r, 90, 180);
    if (h - 2 * r > 1e-12)
        line(0, h - r, 0, r);
    arc(r, r, 180, 270);
    if (w - 2 * r > 1e-12)
        line(r, 0, w - r, 0);
    arc(w - r, r, 270, 360);
    if (failed) {
        DeleteAll(pieces);
        return nullptr;
    }
    return FromCurves(pieces, nullptr, false);
}

Curve* CreateLineObject(const Point3d& start, const Point3d& end) {
    return FromOneCurve(CreateLineSegmentCurve(start, end, 3), nullptr);
}

Curve* CreateLineObjectFromLine(const Line3d& line) {
    return CreateLineObject(line.start, line.end);
}

Curve* CreateCircleObject(const ParamPlane& plane, double radius, GeomObjectBase* propertySource) {
    return FromOneCurve(CreateCircleCurve(plane, radius, 3), propertySource);
}

Curve* CreateArcObject(const ParamPlane& plane, double radius, double startDegrees, double endDegrees,
                       GeomObjectBase* propertySource) {
    return FromOneCurve(CreateArcCurve(plane, radius, startDegrees, endDegrees, 3), propertySource);
}

Curve* CreateArcObjectThroughPoints(const Point3d& first, const Point3d& through, const Point3d& last,
                                    GeomObjectBase* propertySource) {
    ParamPlane frame;
    double radius = 0, a0 = 0, a1 = 0;
    // The angles are measured in the frame found here, so the frame, radius and angles have to be
    // passed on together.
    if (!ArcFrom3Points(first, through, last, frame, radius, a0, a1))
        return nullptr;
    return CreateArcObject(frame, radius, a0, a1, propertySource);
}

Curve* CreateEllipseObject(const ParamPlane& frame, double radiusX, double radiusY) {
    return FromOneCurve(CreateEllipseCurve(frame.origin, frame.xAxis, frame.yAxis, radiusX, radiusY, 3),
                        nullptr);
}

Curve* CreateClosedCurveFromControlPoints(const Point3d* points, int count, int degree) {
    return FromOneCurve(PeriodicCurveFromControlPoints(points, count, degree), nullptr);
}

Curve* CreateClosedRationalCurveFromControlPoints(const HomogeneousPoint* points, int count, int degree) {
    return FromOneCurve(PeriodicCurveFromHomogeneousControlPoints(points, count, degree, false), nullptr);
}

Curve* CreateCurveObjectFromIwCurve(IwBSplineCurve* curve, GeomObjectBase* propertySource, bool doNotOwn,
                                    bool keepForm) {
    if (!curve)
        return nullptr;
    return CreateCurveObject(&curve, 1, propertySource, doNotOwn, keepForm);
}

Curve* CreateReversedCurveObject(const Curve* curve) {
    if (!curve)
        return nullptr;
    std::vector<IwBSplineCurve*> pieces;
    const auto& segments = curve->GetSegments();
    // Both the order of the segments and the direction of each one are turned round: A to B to C
    // becomes C to B to A. The index is unsigned, so it is tested before it is decremented.
    for (size_t i = segments.size(); i-- > 0;)
        if (IwBSplineCurve* copy = CopyBSplineCurve(segments[i]->GetIwCurve())) {
            ReverseCurveParameterization(copy);
            pieces.push_back(copy);
        }
    return FromCurves(pieces, curve, false);
}

Curve* CreateTransformedCurveObject(const Curve* curve, const Matrix4d& matrix) {
    if (!curve)
        return nullptr;
    std::vector<IwBSplineCurve*> pieces;
    for (const auto& segment : curve->GetSegments())
        if (IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve())) {
            // The matrix is applied to the copy, which leaves the source's own kernel curve
            // untouched.
            TransformIwCurve(copy, matrix);
            pieces.push_back(copy);
        }
    return FromCurves(pieces, curve, false);
}

Curve* CreateCurveObjectSplitAt(const Curve* curve, const IwExtent1d& interval) {
    if (!curve)
        return nullptr;
    const double lo = interval.GetMin(), hi = interval.GetMax();
    std::vector<IwBSplineCurve*> pieces;
    for (const auto& segment : curve->GetSegments()) {
        IwExtent1d d = segment->GetDomain();
        double p0 = d.GetMin(), p1 = d.GetMax();
        // The segments must be in ascending parameter order: the first one that starts at or after
        // the end of the interval finishes the search. For segments [0, 1] and [1, 2] and the
        // interval [0.5, 1], the second segment stops the loop and only [0.5, 1] of the first is
        // used.
        if (hi - 1e-12 <= p0)
            break;
        if (p1 - 1e-12 <= lo)
            continue;
        double a = std::max(p0, lo), b = std::min(p1, hi);
        // Limits within 1e-12 of a segment end are snapped onto it. The exact comparison before
        // the trim then recognises a whole segment and leaves it uncut, and no sliver is produced
        // beside a joint.
        if (std::abs(a - p0) <= 1e-12)
            a = p0;
        if (std::abs(a - p1) <= 1e-12)
            a = p1;
        if (std::abs(b - p0) <= 1e-12)
            b = p0;
        if (std::abs(b - p1) <= 1e-12)
            b = p1;
        if (!(p0 <= a && b <= p1 && b - a > 1e-12))
            continue;
        IwBSplineCurve* copy = CopyBSplineCurve(segment->GetIwCurve());
        if (!copy)
            continue;
        // The limits go to the kernel curve unconverted, so its parameters have to agree with the
        // segment's domain. If the trim fails, this segment is dropped and the others are still
        // used.
        if ((a != p0 || b != p1) && copy->Trim(IwExtent1d(a, b)) != IW_SUCCESS) {
            delete copy;
            continue;
        }
        pieces.push_back(copy);
    }
    return FromCurves(pieces, curve, true);
}

void SplitCurveObjectAtParameters(const Curve* curve, std::vector<double> parameters,
                                  std::vector<Curve*>& out) {
    if (!curve || parameters.empty())
        return;
    if (!PrepareSplitParameters(parameters, curve))
        return;
    // The curve the cuts are made on: the given one, or its reseamed copy when the seam is moved
    // below.
    CComClassPtr<Curve> source(const_cast<Curve*>(curve));
    IwExtent1d d = curve->GetDomain();
    // With no cut at the seam of a closed curve, the seam would act as an extra cut. On [0, 10]
    // with cuts at 2 and 6 the plain way gives three pieces; starting the curve at 2 instead gives
    // two, one of them running across the old seam. If reseaming fails, the plain way is used.
    if (curve->IsClosed() && parameters.front() != d.GetMin() && parameters.back() != d.GetMax()) {
        CComClassPtr<Curve> reseamed(ReseamCurveObject(curve, parameters.front()));
        if (reseamed) {
            std::vector<double> moved;
            for (double t : parameters) {
                double s = t;
                // Parameters of the old curve do not apply to the reseamed one, so each cut is
                // carried across by its point in space, with the closest parameter as the
                // fallback.
                Point3d p = curve->EvaluatePoint(t);
                if (!reseamed->GetParameterOfPoint(p, s))
                    reseamed->GetClosestParameter(p, s);
                moved.push_back(s);
            }
            IwExtent1d nd = reseamed->GetDomain();
            for (double& t : moved)
                t = std::clamp(t, nd.GetMin(), nd.GetMax());
            // The new seam is the first cut: both domain ends.
            moved.front() = nd.GetMin();
            moved.push_back(nd.GetMax());
            std::sort(moved.begin(), moved.end());
            // Cuts that land on the same parameter would enclose an empty interval.
            moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
            parameters = moved;
            source = reseamed;
            d = nd;
        }
    }
    // From here the list holds the end of each piece. A cut at the domain start would end an empty
    // piece, so it is removed, and the domain end is added so that the last piece is not lost.
    if (!parameters.empty() && parameters.front() == d.GetMin())
        parameters.erase(parameters.begin());
    if (parameters.empty() || parameters.back() != d.GetMax())
        parameters.push_back(d.GetMax());
    double previous = d.GetMin();
    for (double t : parameters) {
        if (Curve* piece = CreateCurveObjectSplitAt(source.Get(), IwExtent1d(previous, t))) {
            // Properties come from the curve the caller passed in, even when the piece was cut
            // from the reseamed copy. Pieces are appended, so anything already in the output list
            // stays there.
            GeomObjectBase::CopyObjectProperties(const_cast<Curve*>(curve), piece);
            out.push_back(piece);
        }
        previous = t;
    }
}

Curve* InsertCurveBreak(const Curve* curve, double x) {
    if (!curve)
        return nullptr;
    IwExtent1d d = curve->GetDomain();
    // A break at an end would split off nothing, so the result is a plain copy.
    if (x <= d.GetMin() + 1e-12 || x >= d.GetMax() - 1e-12)
        return CopyCurveObject(curve);
    // Cutting at x and putting both parts back together leaves the shape alone and adds a segment
    // joint: one segment on [0, 1] broken at 0.4 becomes [0, 0.4] and [0.4, 1]. If x already is a
    // joint, the segments stay as they were.
    CComClassPtr<Curve> first(CreateCurveObjectSplitAt(curve, IwExtent1d(d.GetMin(), x)));
    CComClassPtr<Curve> second(CreateCurveObjectSplitAt(curve, IwExtent1d(x, d.GetMax())));
    IwTArray<IwBSplineCurve*> copies;
    if (first)
        first->CopySegmentCurves(copies);
    if (second)
        second->CopySegmentCurves(copies);
    std::vector<IwBSplineCurve*> pieces;
    for (size_t i = 0; i < copies.GetSize(); ++i)
        pieces.push_back(copies[i]);
    return FromCurves(pieces, curve, true);
}

Curve* CreateClampedSegmentsCopy(const Curve* curve) {
    if (!curve)
        return nullptr;
    std::vector<IwBSplineCurve*> pieces;
    for (const auto& segment : curve->GetSegments()) {
        IwBSplineCurve* form = nullptr;
        if (!segment->GetEditableForm(&form) || !form)
            form = CopyBSplineCurve(segment->GetIwCurve());
        // A clamped start means that the curve begins at its first control point; only forms
        // without it are converted.
        if (form && !IsStartClamped(form))
            NLibIgesCopyCurve(form);
        if (form)
            pieces.push_back(form);
    }
    return FromCurves(pieces, curve, true);
}

Curve* MergeCollinearLineSegments(const Curve* curve) {
    if (!curve)
        return nullptr;
    const auto& segments = curve->GetSegments();
    const size_t n = segments.size();
    std::vector<bool> used(n, false);
    std::vector<IwBSplineCurve*> pieces;
    auto lineOf = [&](size_t i, Line3d& line) { return segments[i]->GetLine(line); };
    auto continues = [](const Line3d& a, const Line3d& b) {
        // Without a length the first line has no direction to compare against. The tests below ask
        // that b lies on a's line, starts at a's end and leads further on. A line from 0 to 2
        // followed by one from 2 back to 1 is therefore not merged.
        if (PointDistanceSquared(a.start, a.end) < kZeroLengthSquared)
            return false;
        return a.DistanceSquaredTo(b.start) <= kZeroLengthSquared &&
               a.DistanceSquaredTo(b.end) <= kZeroLengthSquared &&
               PointDistanceSquared(a.end, b.start) <= kZeroLengthSquared &&
               (b.end - a.end).Dot(a.Direction()) > 0;
    };
    Line3d first, last;
    // On a closed curve the seam may sit in the middle of a straight run, which the forward pass
    // below could not see. That run is merged first and becomes the first piece, so the new curve
    // starts at the beginning of the run.
    if (curve->IsClosed() && n > 1 && lineOf(0, first) && lineOf(n - 1, last) && continues(last, first)) {
        used[0] = used[n - 1] = true;
        Line3d merged(last.start, first.end);
        // Grows the run backwards from the second last segment down to index 1, since 0 and n - 1
        // are already part of it.
        for (size_t i = n - 1; i-- > 1;) {
            Line3d l;
            if (used[i] || !lineOf(i, l) || !continues(l, merged))
                break;
            used[i] = true;
            merged.start = l.start;
        }
        for (size_t i = 1; i < n; ++i) {
            Line3d l;
            if (used[i] || !lineOf(i, l) || !continues(merged, l))
                break;
            used[i] = true;
            merged.end = l.end;
        }
        if (IwBSplineCurve* c = CreateLineSegmentCurve(merged.start, merged.end, 3))
            pieces.push_back(c);
    }
    for (size_t i = 0; i < n; ++i) {
        if (used[i])
            continue;
        Line3d run;
        if (!lineOf(i, run)) {
            if (IwBSplineCurve* c = CopyBSplineCurve(segments[i]->GetIwCurve()))
                pieces.push_back(c);
            continue;
        }
        size_t j = i + 1;
        for (; j < n; ++j) {
            Line3d l;
            if (used[j] || !lineOf(j, l) || !continues(run, l))
                break;
            // The next line is tested against the whole run so far, not just against the segment
            // before it.
            run.end = l.end;
        }
        if (IwBSplineCurve* c = CreateLineSegmentCurve(run.start, run.end, 3))
            pieces.push_back(c);
        // Steps to the last segment of the run; the loop's own increment then moves on to the
        // first one not yet handled.
        i = j - 1;
    }
    return FromCurves(pieces, curve, false);
}

Curve* CreateExactLineSegmentsCopy(const Curve* curve) {
    if (!curve)
        return nullptr;
    std::vector<IwBSplineCurve*> pieces;
    for (const auto& segment : curve->GetSegments()) {
        IwBSplineCurve* c = nullptr;
        // Straight segments that are not stored as plain two-point lines are rebuilt from their
        // end points. They keep their domain, so the parameter ranges of the neighbouring segments
        // still follow on.
        if (segment->IsLine() && !segment->IsTwoPointLine()) {
            c = CreateLineSegmentCurve(segment->GetStartPoint(), segment->GetEndPoint(), 3);
            if (c)
                c->EditParameterization(segment->GetDomain());
        } else {
            c = CopyBSplineCurve(segment->GetIwCurve());
        }
        if (c)
            pieces.push_back(c);
    }
    return FromCurves(pieces, curve, true);
}

Curve* CreateLengthParameterizedCopy(const Curve* curve) {
    if (!curve)
        return nullptr;
    std::vector<IwBSplineCurve*> pieces;
    for (const auto& segment : curve->GetSegments())
        if (IwBSplineCurve* c = CopyBSplineCurve(segment->GetIwCurve())) {
            ParameterizeByControlPolygonLength(c);
            pieces.push_back(c);
        }
    // Each segment was given its new range independently, so the ranges have to be placed end to
    // end again.
    ChainIntervals(pieces);
    return FromCurves(pieces, curve, true);
}

namespace {

// The largest distance from points along the changed curve to the original.
double LargestDeviation(const IwBSplineCurve& changed, const IwBSplineCurve& original) {
    double worst = 0;
    const IwExtent1d iv = changed.GetNaturalInterval();
    // 33 samples evenly spaced in the parameter, both ends included; deviations between the
    // samples are not seen.
    for (int i = 0; i <= 32; ++i) {
        IwPoint3d p;
        changed.EvaluatePoint(iv.Evaluate(i / 32.0), p);
        IwSolutionArray found;
        // A failed search counts as the largest possible distance, so the caller rejects the
        // change instead of accepting it unchecked.
        if (original.GlobalPointSolve(original.GetNaturalInterval(), IW_SO_MINIMIZE, p, 1e-12, nullptr,
                                      nullptr, found) != IW_SUCCESS ||
            found.GetSize() == 0)
            return DBL_MAX;
        worst = std::max(worst, found[0].m_dDistance);
    }
    return worst;
}

} // namespace

Curve* JoinCurvesToObject(std::vector<IwBSplineCurve*> curves) {
    curves.erase(std::remove(curves.begin(), curves.end(), nullptr), curves.end());
    if (curves.empty())
        return nullptr;
    for (IwBSplineCurve*& c : curves) {
        EnsureBSplineCurve(c);
        ParameterizeByControlPolygonLength(c);
    }
    const double cos3 = std::cos(3 * kPi / 180);
    std::vector<IwBSplineCurve*> result{curves[0]};
    for (size_t k = 1; k < curves.size(); ++k) {
        IwBSplineCurve* next = curves[k];
        // A reference into the vector, so assigning the joined curve replaces the stored entry.
        // Growing the vector invalidates it, which is why it is not used after a push_back.
        IwBSplineCurve*& last = result.back();
        Point3d t1 = EvaluateCurveTangent(last, last->GetNaturalInterval().GetMax(), IW_EVAL_FROM_BELOW);
        Point3d t2 = EvaluateCurveTangent(next, next->GetNaturalInterval().GetMin(), IW_EVAL_FROM_ABOVE);
        // The dot product measures the angle only for unit tangents; the limit is cos 3° = 0.9986.
        // A vanishing tangent gives no direction to compare, so the curves stay separate.
        if (IsZeroVector(t1) || IsZeroVector(t2) || t1.Dot(t2) < cos3) {
            result.push_back(next);
            continue;
        }
        // The start of the next curve turns onto the last one's tangent only when that moves it by no more
        // than the tolerance; a visible corner stays two segments.
        IwBSplineCurve* turned = CopyBSplineCurve(next);
        SetCurveStartDirection(turned, t1);
        if (!turned || LargestDeviation(*turned, *next) > GetGeometryTolerance()) {
            delete turned;
            result.push_back(next);
            continue;
        }
        // From here the turned copy stands in for the input curve, also when the join below fails
        // and it is stored as a segment of its own.
        delete next;
        next = turned;
        IwBSplineCurve* joined = nullptr;
        if (IwBSplineCurve::CreateByJoiningTwoCurves(GetKernelContext(), *last, *next, joined) ==
                IW_SUCCESS &&
            joined) {
            delete last;
            delete next;
            last = joined;
        } else {
            delete joined;
            result.push_back(next);
        }
    }
    // Joining worked on each curve's own range; only now, with the final set of segments, are the
    // ranges strung together.
    ChainIntervals(result);
    return FromCurves(result, nullptr, true);
}
