/*
 * Builds the curve that a section becomes at a given parameter along a pair of rails. Setup stores
 * the sweep options and records, for each section, the frame spanning the rails at that section's
 * own parameter. PrepareProfile then selects one recorded frame as the current one, and
 * GetProfileCurveAt compares it with the frame at the requested parameter to stretch and place a
 * copy of the section. Both frames come from GetFrameAt, so they follow the same convention and
 * their coordinates can be compared directly.
 */
#include "factories/solids/TwoRailSweeper.h"

#include <cmath>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/FrameRoutines.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

void PointAndTangent(const IwCurve* curve, double t, Point3d& point, Point3d& tangent) {
    EvaluateCurvePointAndTangent(curve, t, IW_EVAL_FROM_ABOVE, point, tangent);
}

// Several hits are refused as well as none, since nothing here could choose between them; t and p
// are then left untouched.
bool SinglePlaneHit(const IwCurve* curve, const PlaneEquation& plane, double& t, Point3d& p) {
    std::vector<double> hits;
    FindCurvePlaneIntersectionParameters(curve, plane, hits);
    if (hits.size() != 1)
        return false;
    t = hits[0];
    IwPoint3d q;
    if (curve->EvaluatePoint(t, q) != IW_SUCCESS)
        return false;
    p = FromIwPoint(q);
    return true;
}

} // namespace

TwoRailFrame TwoRailFrameAt(const IwCurve* c1, const IwCurve* c2, double t, bool coplanar,
                            const Point3d& normal) {
    Point3d p1, t1, p2, t2;
    PointAndTangent(c1, t, p1, t1);
    PointAndTangent(c2, t, p2, t2);
    TwoRailFrame out;
    out.distance = (p2 - p1).Length();
    out.otherPoint = p2;
    Point3d x = p2 - p1;
    x.Normalize();
    Point3d y;
    if (coplanar) {
        y = normal;
    } else {
        y = CrossProduct(x, t1 + t2);
        // The cross product vanishes when the tangents cancel, as (0,1,0) and (0,-1,0) do, or when
        // their sum runs along x. Tangents from a nearby parameter then supply the Y direction,
        // while x, the origin and the distance still belong to t.
        if (IsZeroVector(y)) {
            double s = t;
            auto test = [c2, &x](const IwCurve* c, double u) {
                Point3d a, ta, b, tb;
                PointAndTangent(c, u, a, ta);
                PointAndTangent(c2, u, b, tb);
                return !IsZeroVector(CrossProduct(x, ta + tb));
            };
            if (SearchNearbyParameter(s, test, c1)) {
                Point3d a, ta, b, tb;
                PointAndTangent(c1, s, a, ta);
                PointAndTangent(c2, s, b, tb);
                y = CrossProduct(x, ta + tb);
            }
        }
        y.Normalize();
    }
    out.frame.Set((p1 + p2) * 0.5, x, y, CrossProduct(x, y));
    OrthonormalizeFrame(out.frame);
    return out;
}

bool IntersectRailsWithPlane(const IwCurve* rail2, double d, const Point3d& direction, const IwCurve* rail1,
                             double& t1, Point3d& p1, double& t2, Point3d& p2) {
    const IwExtent1d domain = rail1->GetNaturalInterval();
    // The comparison is exact, and at an end d serves as a curve parameter on both rails. Anywhere
    // else it is a distance along the direction, so the two readings agree only if rail 1's
    // parameter advances like that distance.
    if (d == domain.GetMin() || d == domain.GetMax()) {
        t1 = t2 = d;
        IwPoint3d a, b;
        if (rail1->EvaluatePoint(d, a) != IW_SUCCESS || rail2->EvaluatePoint(d, b) != IW_SUCCESS)
            return false;
        p1 = FromIwPoint(a);
        p2 = FromIwPoint(b);
        return true;
    }
    const PlaneEquation plane(FromIwPoint(rail1->GetStartPoint()) + direction * d, direction);
    return SinglePlaneHit(rail1, plane, t1, p1) && SinglePlaneHit(rail2, plane, t2, p2);
}

bool TwoRailSweeper::Setup(Curve* rail1, Curve* rail2, Curve* scalingRail,
                           const std::vector<IwBSplineCurve*>& sections,
                           const std::vector<double>& parameters, const std::vector<double>& joints,
                           bool keepTangent, int end, const Point3d& direction, const Point3d& tangent) {
    SetProfiles(rail1, rail2, scalingRail, sections, parameters, joints);
    // These options and the coplanar result must be set before the loop below, because GetFrameAt
    // reads them.
    maintainTangent = keepTangent;
    tangentEnd = end;
    sweepDirection = direction;
    profileTangent = tangent;
    Point3d origin;
    coplanar = GetCommonPlaneOfTwoObjects(rail1, rail2, origin, commonNormal);
    m_profileFrames.clear();
    if (!rail1 || !rail2 || m_sProfiles.IsEmpty())
        return false;
    // Each section is carried from the frame across the rails where it lies.
    for (size_t i = 0; i < m_sProfiles.GetSize() && i < m_profileParameters.size(); ++i) {
        const double t = m_profileParameters[i];
        const int s1 = rail1->FindSegmentAt(t);
        const int s2 = rail2->FindSegmentAt(t);
        // One segment index has to serve both rails, as the frame is evaluated at the same t on
        // the two segment curves.
        if (s1 < 0 || s1 != s2)
            return false;
        m_profileFrames[m_sProfiles[i]] = GetFrameAt(rail1->GetSegment(size_t(s1))->GetIwCurve(),
                                                     rail2->GetSegment(size_t(s2))->GetIwCurve(), t);
    }
    return true;
}

TwoRailFrame TwoRailSweeper::GetFrameAt(const IwCurve* c1, const IwCurve* c2, double t) const {
    if (!maintainTangent)
        return TwoRailFrameAt(c1, c2, t, coplanar, commonNormal);
    double t1 = t, t2 = t;
    Point3d p1, p2;
    if (!IntersectRailsWithPlane(c2, t, sweepDirection, c1, t1, p1, t2, p2)) {
        IwPoint3d a, b;
        c1->EvaluatePoint(t, a);
        c2->EvaluatePoint(t, b);
        p1 = FromIwPoint(a);
        p2 = FromIwPoint(b);
        // Drops the part of the offset that runs along a unit sweep direction, so both points
        // share a plane normal to it: with p1 (0,0,0), p2 (4,0,1) and direction Z, p2 becomes
        // (4,0,0).
        p2 = p2 - sweepDirection * (p2 - p1).Dot(sweepDirection);
    }
    TwoRailFrame out;
    out.distance = (p2 - p1).Length();
    out.otherPoint = tangentEnd == 0 ? p2 : p1;
    out.frame.Set(tangentEnd == 0 ? p1 : p2, profileTangent, CrossProduct(sweepDirection, profileTangent),
                  sweepDirection);
    OrthonormalizeFrame(out.frame);
    return out;
}

bool TwoRailSweeper::PrepareProfile(IwSweepProfile* profile) {
    auto found = m_profileFrames.find(profile);
    if (found == m_profileFrames.end())
        return false;
    // GetProfileCurveAt measures against this frame, so it must be selected for the same profile
    // beforehand.
    m_current = found->second;
    return true;
}

IwCurve* TwoRailSweeper::GetProfileCurveAt(IwSweepProfile* profile, double t) {
    if (!m_pRail1 || !m_pRail2)
        return nullptr;
    const TwoRailFrame g = GetFrameAt(m_pRail1->GetCurve(), m_pRail2->GetCurve(), t);
    const TwoRailFrame& s = m_current;
    auto* source = dynamic_cast<IwBSplineCurve*>(profile->GetCurve());
    IwBSplineCurve* copy = source ? CopyBSplineCurve(source) : nullptr;
    if (!copy)
        return nullptr;
    bool degenerate = false;
    double sx = 1, sy = 1, sz = 1;
    if (maintainTangent) {
        const double xs = s.frame.LocalX(s.otherPoint), ys = s.frame.LocalY(s.otherPoint);
        const double xg = g.frame.LocalX(g.otherPoint), yg = g.frame.LocalY(g.otherPoint);
        if (std::abs(xs) > 1e-12 && std::abs(ys) > 1e-12 && std::abs(xg) > 1e-12 && std::abs(yg) > 1e-12) {
            // Each axis gets its own ratio: a far point at local (2,1) in the section's frame and
            // (3,4) at t gives sx 1.5 and sy 4. The zero flattens the result into the frame's
            // plane.
            sx = xg / xs, sy = yg / ys, sz = 0;
        } else if (std::abs(xs) > 1e-12 && std::abs(xg) > 1e-12) {
            // The other rail's point lies on the kept tangent: only the reach along it changes.
            sx = xg / xs, sy = 1, sz = 1;
        } else {
            degenerate = true;
        }
    } else if (s.distance > 1e-12 && g.distance > 1e-12) {
        // With distances 2 and 3 the ratio is 1.5. The origin is midway between the rails, so ends
        // at local x -1 and 1 move to -1.5 and 1.5 and still meet them; Y and Z stay at 1 when the
        // height is kept.
        const double a = g.distance / s.distance;
        const double b = maintainHeight ? 1 : a;
        sx = a, sy = b, sz = b;
    } else {
        degenerate = true;
    }
    if (degenerate) {
        // No usable ratio exists, for instance where the rails meet, so the curve shrinks to a
        // point at the frame origin but keeps its control point count.
        std::vector<Point3d> points(size_t(copy->GetNumberControlPoints()), g.frame.origin);
        SetCurveControlPoints(copy, points);
        return copy;
    }
    // Into the profile frame's coordinates, scaled there, then placed in the frame at t.
    Matrix4d scaled, placed;
    Matrix4d::Multiply(PlaneToPlaneMatrix(s.frame, ParamPlane()), Matrix4d::Scale(sx, sy, sz), scaled);
    Matrix4d::Multiply(scaled, PlaneToPlaneMatrix(ParamPlane(), g.frame), placed);
    TransformIwCurve(copy, placed);
    // Runs after placement because it works on the curve as it lies in the frame at t.
    if (!maintainTangent && m_scalingRail && m_scalingRail->GetIwCurve())
        ApplyScalingRail(m_scalingRail->GetIwCurve(), g.frame, copy, false, true);
    return copy;
}
