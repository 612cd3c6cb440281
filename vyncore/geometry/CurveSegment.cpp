/*
 * Builds segment objects around single kernel B-spline curves and answers end, tangent, parameter
 * and box queries on them. CreateCurveSegmentObject settles everything in a fixed order: box, then
 * shape, then a possible swap of the curve for an exact kernel line, and last the link from the
 * kernel object to the segment. Bulkier data hangs off one atomic pointer and is made on demand.
 * The ownership flag decides whether the destructor deletes the kernel curve or only detaches it.
 */
#include "geometry/CurveSegment.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwLine.h"

namespace {

// The box and shape of a two-point line, the most common segment (polylines, the edges of boxes), straight
// from its points: what the kernel's box and line test give it. False for any other curve, or one whose
// points coincide or are not finite, which take the general analysis.
bool AnalyseTwoPointLine(const IwBSplineCurve* curve, CompactBox3d& box, CurveShape_Type& shape) {
    // Degree 1 with two control points leaves a single straight span, so the two points alone fix
    // both box and shape.
    if (!curve || curve->GetDegree() != 1 || curve->GetNumberControlPoints() != 2 || curve->IsRational())
        return false;
    const IwPoint3d a = curve->GetControlPoint(0), b = curve->GetControlPoint(1);
    for (double v : {a.x, a.y, a.z, b.x, b.y, b.z})
        if (!std::isfinite(v))
            return false;
    if (!(a.DistanceBetween(b) > 1e-10))
        return false;
    // The ends may run in either direction on each axis: (5,0,0) to (2,3,0) gives min (2,0,0) and
    // max (5,3,0).
    box.min = Point3d(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    box.max = Point3d(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    box.valid = true;
    shape = CurveShape_Line;
    return true;
}

} // namespace

CurveSegment::CurveSegment(Curve* parent, IwBSplineCurve* curve, bool ownsCurve)
    : GeomObjectImpl(GeomObject_CurveSegment), m_curve(curve), m_ownsCurve(ownsCurve) {
    SetOwnerObject(parent);
}

Curve* CurveSegment::GetParent() const {
    return static_cast<Curve*>(GetOwnerObject());
}

CurveSegment::Extras* CurveSegment::GetExtras() const {
    if (Extras* extras = FoundExtras())
        return extras;
    Extras* made = new (std::nothrow) Extras();
    if (!made)
        return nullptr;
    Extras* expected = nullptr;
    // The exchange publishes the finished block to threads that load the pointer with acquire. On
    // failure it writes the winner's pointer into expected, which is then returned.
    if (m_extras.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    delete made; // another thread made them first
    return expected;
}

CurveSegment::~CurveSegment() {
    delete m_extras.load(std::memory_order_relaxed);
    // A curve deleted here takes its link to this object with it.
    if (m_curve && m_ownsCurve)
        delete m_curve;
    else if (m_curve)
        DetachKernelObject(m_curve);
}

// Once the parent is gone, neighbour, circle, ellipse and periodic queries answer null or false.
void CurveSegment::ClearParent() {
    SetOwnerObject(nullptr);
}

bool CurveSegment::IsTwoPointLine() const {
    return m_curve && m_curve->GetDegree() == 1 && m_curve->GetNumberControlPoints() == 2;
}

bool CurveSegment::IsDegenerate() const {
    return !m_curve || m_curve->IsDegenerate(1e-12);
}

// Goes by the detected shape, so a straight curve with more than two control points also gives its
// end-to-end line.
bool CurveSegment::GetLine(Line3d& line) const {
    if (m_shape != CurveShape_Line)
        return false;
    line = Line3d(GetStartPoint(), GetEndPoint());
    return true;
}

IwExtent1d CurveSegment::GetDomain() const {
    return m_curve ? m_curve->GetNaturalInterval() : IwExtent1d(0, 0);
}

Point3d CurveSegment::GetStartPoint() const {
    return m_curve && !m_curve->IsEmpty() ? FromIwPoint(m_curve->GetControlPoint(0)) : Point3d();
}

Point3d CurveSegment::GetEndPoint() const {
    return m_curve && !m_curve->IsEmpty()
               ? FromIwPoint(m_curve->GetControlPoint(m_curve->GetNumberControlPoints() - 1))
               : Point3d();
}

// The end tangents are evaluated from inside the domain: from above at its minimum, from below at
// its maximum.
Point3d CurveSegment::GetStartTangent() const {
    return EvaluateCurveTangent(m_curve, GetDomain().GetMin(), IW_EVAL_FROM_ABOVE);
}

Point3d CurveSegment::GetEndTangent() const {
    return EvaluateCurveTangent(m_curve, GetDomain().GetMax(), IW_EVAL_FROM_BELOW);
}

Point3d CurveSegment::GetTangentAt(double t, int side) const {
    return EvaluateCurveTangent(m_curve, t, side);
}

Point3d CurveSegment::EvaluatePoint(double t) const {
    IwPoint3d p;
    if (m_curve)
        m_curve->EvaluatePoint(t, p);
    return FromIwPoint(p);
}

bool CurveSegment::GetClosestParameter(const Point3d& p, double& t) const {
    return FindClosestCurveParameter(m_curve, p, t);
}

bool CurveSegment::GetParameterOfPoint(const Point3d& p, double& t) const {
    return FindCurveParameterOfPoint(m_curve, p, t);
}

// The box is written even when it is not valid, so callers must go by the result.
bool CurveSegment::GetBoundingBox(BoundingBox3d* box) const {
    if (!box)
        return false;
    *box = GetCompactBox().Expand();
    return m_boxValid;
}

CurveSegment* CreateCurveSegmentObject(Curve* parent, IwBSplineCurve* curve, bool doNotOwn, bool keepForm) {
    // The swap further down deletes the curve, which must not happen to a borrowed one.
    if (doNotOwn)
        keepForm = true;
    CurveSegment* segment = new (std::nothrow) CurveSegment(parent, curve, !doNotOwn);
    if (!segment)
        return nullptr;
    CompactBox3d box;
    CurveShape_Type shape = CurveShape_None;
    if (AnalyseTwoPointLine(curve, box, shape)) {
        segment->SetBox(box);
        segment->m_shape = shape;
    } else {
        // The box has to be set first, because DetectShape reads it to skip curves shrunk to a
        // point.
        segment->SetBox(ComputeObjectBoundingBox(curve));
        segment->DetectShape();
    }
    // The exact form of a two-point line.
    if (!keepForm && curve && curve->GetType() == IW_BSPLINE_CURVE && segment->m_shape == CurveShape_Line &&
        curve->GetNumberControlPoints() == 2) {
        IwLine* line = nullptr;
        IwExtent1d interval = curve->GetNaturalInterval();
        if (IwLine::CreateLineSegment(curve->GetContext(), curve->GetDim(), curve->GetControlPoint(0),
                                      curve->GetControlPoint(1), line) == IW_SUCCESS &&
            line) {
            // Keeps parameters unchanged across the swap: a curve on [2, 5] becomes a line on [2,
            // 5].
            line->EditParameterization(interval);
            line->CopyAttributesFrom(*curve);
            // The caller's pointer is dead from here on; the current curve is the one GetIwCurve
            // returns.
            delete curve;
            segment->m_curve = line;
        }
    }
    // Attached last, so that the link sits on the curve that is kept.
    if (segment->m_curve)
        segment->AttachKernelObject(segment->m_curve);
    return segment;
}
