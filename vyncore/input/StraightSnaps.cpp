/*
 * Builds guide lines through a base point, picks the one nearest the cursor and words its label.
 * CollectStraightSnaps turns the cursor into an angle in the working frame, rounds it to the angle
 * steps, then adds the lines along the frame normal, curve tangents, perpendiculars and surface
 * normal. ChooseStraightSnap takes that list and returns the nearest record first, followed by
 * those parallel to it. StraightSnapLabel relies on that order, because it reads the front record
 * for the axis name. No state is kept between calls; the inputs structure and the record lists
 * carry everything.
 */
#include "input/StraightSnaps.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/NumberText.h"
#include "core/NumericFunctions.h"
#include "core/StringsTable.h"
#include "display/ViewCamera.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/DrawingAidsObject.h"

using platform::WString;

namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr double kPiAndABit = 3.141592653590793; // pi + 1e-12
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kParallelCos = 0.9999999998476912788;
constexpr double kSinOneDegree = 0.01745240643728351;

WString Translate(const char16_t* id) {
    const WString& text = core::GetStringsTable().GetText(id);
    return text.empty() ? WString(id) : text;
}

// The screen line of a model segment: a point and a second point on it; false when degenerate.
bool ScreenLine(const ViewCamera& camera, const Point3d& from, const Point3d& to, Point2d* a, Point2d* b) {
    if (!camera.ProjectSegmentEnd(Line3d(from, to), a, b))
        return false;
    // Two ends less than 1e-12 pixels apart give no usable direction on screen, as when the model
    // segment points straight at the viewer.
    const double dx = b->x - a->x, dy = b->y - a->y;
    return dx * dx + dy * dy >= 1e-24;
}

// The unit tangent of a curve or segment object at a parameter, or the direction of a construction line;
// zero when there is none.
Point3d SnapObjectDirection(ObjectSnapInfo snap) {
    IVynGeomObject* object = snap.object.Get();
    if (ConstructionLine* line = QueryConstructionLine(object)) {
        Point3d d = line->GetLine().end - line->GetLine().start;
        if (VectorLengthSquared(d) < kZeroLengthSquared)
            return {};
        d.Normalize();
        return d;
    }
    GeomObjectBase* base = GetGeomObjectBaseOf(object);
    if (!base || (!IsCurveSegmentObject(base) && !IsCurveObject(base)))
        return {};
    // The snap is passed by value, so resolving and filling in its parameter here leaves the
    // caller's list alone.
    snap.ResolveCurveParameters();
    // If the parameter is still unknown, it is found from the snap's point; without a closest
    // parameter the object gives no direction.
    if (snap.parameter == kSnapParameterNotComputed) {
        double t = 0;
        const bool found = IsCurveSegmentObject(base)
                               ? static_cast<CurveSegment*>(base)->GetClosestParameter(snap.point, t)
                               : static_cast<Curve*>(base)->GetClosestParameter(snap.point, t);
        if (!found)
            return {};
        snap.parameter = t;
    }
    if (IsCurveSegmentObject(base))
        return static_cast<CurveSegment*>(base)->GetTangentAt(snap.parameter, 0);
    return static_cast<Curve*>(base)->EvaluateTangent(snap.parameter, 0);
}

} // namespace

double ScreenLineDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Two equal points define no line, so the distance to that point is returned instead of
    // dividing by zero.
    if (length == 0)
        return std::hypot(x - ax, y - ay);
    // The cross product divided by the line's length is the perpendicular distance. For a cursor
    // at (3, 4) and a line from (0, 0) to (10, 0) it is |3 * 0 - 4 * 10| / 10 = 4.
    return std::fabs((x - ax) * dy - (y - ay) * dx) / length;
}

bool IsStraightSnapAngleDisabled(const StraightSnapRecord& record, const StraightSnapInputs& in) {
    // With no list of disabled angles, or while a construction line is edited, nothing is disabled
    // here, not even the vertical. CollectStraightSnaps checks the vertical switch separately for
    // that reason.
    if (!in.disabledAngles || in.disabledAngles->empty() || in.lineEdit)
        return false;
    const Point3d local = record.frame.ToLocalDirection(record.direction);
    // A direction along the frame's normal has no angle in the plane, so the vertical switch
    // answers for it.
    if (local.x == 0 && local.y == 0)
        return in.disableVerticalStraightSnap;
    // The angle is brought into 0 to 360 before the comparison: a direction of (0, -1) gives -90
    // and becomes 270. The list must therefore hold 270, not -90.
    double degrees = std::atan2(local.y, local.x) * 180 / M_PI;
    if (degrees < 0)
        degrees += 360;
    // A tiny negative angle plus 360 rounds to 360, which has to match an entry of 0.
    if (std::fabs(degrees - 360) <= 1e-12)
        degrees = 0;
    for (double disabled : *in.disabledAngles)
        if (std::fabs(degrees - disabled) <= 1e-12)
            return true;
    return false;
}

void AddStraightSnapDirection(const ViewCamera& camera, double x, double y, const StraightSnapInputs& in,
                              const Point3d& direction, int kind, StraightSnapList& out) {
    Point2d a, b;
    // The direction is scaled far out so that its screen line is long enough to measure against.
    if (!ScreenLine(camera, in.base, in.base + direction * 1e5, &a, &b))
        return;
    StraightSnapRecord record;
    record.kind = kind;
    record.angle = 0;
    record.direction = direction;
    record.screenDist = ScreenLineDistance(x, y, a.x, a.y, b.x, b.y);
    record.frame = in.frame;
    if (!IsStraightSnapAngleDisabled(record, in))
        out.push_back(record);
}

void CollectStraightSnaps(const ViewCamera& camera, double x, double y, const StraightSnapInputs& in,
                          StraightSnapList& out) {
    out.clear();
    const DrawingAidsSettings& aids = *in.aids;
    if ((in.disableStraightSnap && !in.lineEdit) || !in.hasBase ||
        (!aids.straightSnap && !in.angleConstraintOn))
        return;
    const ParamPlane& frame = in.frame;
    if (!in.angleConstraintOn) {
        // Within 5 pixels of the base point, both across and down, the cursor's direction is too
        // uncertain to use, so no guides are offered. An angle constraint skips this test because
        // its guides must remain available.
        Point2d s;
        if (camera.ProjectPointInFront(in.base, &s) && std::fabs(x - s.x) < 5 && std::fabs(y - s.y) < 5)
            return;
    }

    // Angle steps.
    std::vector<std::pair<double, int>> steps;
    // A constraint replaces the regular step. The extra angles are added beside either one, except
    // during line editing.
    steps.emplace_back(in.angleConstraintOn ? in.angleConstraint : aids.straightSnapAngle * M_PI / 180,
                       StraightSnap_Angle);
    if (!in.lineEdit && in.extraAngles)
        for (const auto& extra : *in.extraAngles)
            steps.emplace_back(extra.first * M_PI / 180, StraightSnap_ExtraAngle);
    const PlaneEquation plane(in.base, frame.zAxis);
    const Line3d ray = camera.ScreenToWorldLine(x, y);
    double t = 0;
    // The cursor has an angle only where its ray meets the frame's plane through the base point.
    // In perspective a meeting point at negative t lies behind the ray's start and is refused.
    // Without a meeting point the angle steps are skipped, but the directions further down are
    // still tried.
    const bool meets = plane.IntersectSegment(ray, &t) && !(camera.IsPerspective() && t < 0);
    for (const auto& [step, kind] : steps) {
        if (!meets)
            break;
        const Point3d m = ray.PointAt(t);
        const Point3d local = frame.ToLocalDirection(m - in.base);
        double q = std::atan2(local.y, local.x);
        if (q < 0)
            q += kTwoPi;
        // Adding a full turn to a tiny negative angle can round to exactly a full turn, which is
        // the same direction as 0.
        if (q >= kTwoPi)
            q = 0;
        double s = step;
        // Signed angles count upwards in the first half turn and downwards in the second. A step
        // larger than a half turn reverses this, so that it is measured the long way round.
        if (in.signedAngles) {
            s = q <= kPiAndABit ? std::fabs(step) : -std::fabs(step);
            if (std::fabs(step) > kPiAndABit)
                s = -s;
        }
        double a = 0, limit = kTwoPi;
        if (s >= 0) {
            a = RoundToStep(q, s);
            if (a >= kTwoPi)
                a = 0;
        } else {
            // For a negative step the cursor angle is rewritten as its negative equivalent. With a
            // 15 degree step, a cursor at 350 degrees becomes -10 and rounds to -15, the same
            // direction as 345.
            q -= kTwoPi;
            a = RoundToStep(q, -s); // the multiples of s are those of -s
            if (a <= -kTwoPi)
                a = 0;
            limit = -kTwoPi;
        }
        // A full turn may be closer than the rounded multiple when the step does not divide 360.
        // With a step of 50 and the cursor at 356, the multiple 350 is 6 away and the full turn 4,
        // so the angle becomes 0.
        if (std::fabs(a - q) > std::fabs(limit - q))
            a = 0;
        Point3d direction;
        // Near the quarter turns the frame's own axes are used instead of cosine and sine, whose
        // rounding would leave small stray components. StraightSnapLabel compares directions with
        // the axis labels exactly and would miss them otherwise.
        if (std::fabs(a) <= 1e-9 || std::fabs(a - kTwoPi) <= 1e-9) {
            direction = frame.xAxis;
            a = 0;
        } else if (std::fabs(a - M_PI / 2) <= 1e-9) {
            direction = frame.yAxis;
            a = M_PI / 2;
        } else if (std::fabs(a - M_PI) <= 1e-9) {
            direction = -frame.xAxis;
            a = M_PI;
        } else if (std::fabs(a - kThreeHalfPi) <= 1e-9) {
            direction = -frame.yAxis;
            a = kThreeHalfPi;
        } else {
            direction = frame.xAxis * std::cos(a) + frame.yAxis * std::sin(a);
        }
        // The second point lies about as far from the base as the cursor's point on the plane, and
        // at least one unit away, so the segment keeps a usable length when the cursor is close to
        // the base.
        const double reach = std::max(1.0, (m - in.base).Length());
        Point2d sa, sb;
        if (!ScreenLine(camera, in.base, in.base + direction * reach, &sa, &sb))
            continue;
        StraightSnapRecord record;
        record.kind = kind;
        record.angle = a;
        record.direction = direction;
        record.screenDist = ScreenLineDistance(x, y, sa.x, sa.y, sb.x, sb.y);
        record.frame = frame;
        if (!IsStraightSnapAngleDisabled(record, in))
            out.push_back(record);
    }

    // Along the frame's normal.
    const bool verticalSkipped = !in.lineEdit && (in.disableVerticalStraightSnap || aids.drawPlanar);
    // Line editing overrides the vertical switch and planar drawing, but an angle constraint still
    // suppresses this guide.
    if (!verticalSkipped && aids.straightSnapEnableVertical && !in.angleConstraintOn)
        AddStraightSnapDirection(camera, x, y, in, frame.zAxis, StraightSnap_Vertical, out);

    // Tangent and perpendicular at the base point's curves.
    const bool noCurveSnaps = in.noTangentPerpendicularNormal && !in.lineEdit;
    const bool haveBaseSnaps = in.baseSnaps && !in.baseSnaps->empty();
    if (!noCurveSnaps && !in.angleConstraintOn && haveBaseSnaps &&
        (aids.straightSnapEnableTangent || aids.straightSnapEnablePerpendicular)) {
        for (const ObjectSnapInfo& snap : *in.baseSnaps) {
            Point3d tangent = SnapObjectDirection(snap);
            // Objects without a direction return a zero vector, which must be passed over before
            // normalizing.
            if (VectorLengthSquared(tangent) < kZeroLengthSquared)
                continue;
            tangent.Normalize();
            if (aids.straightSnapEnableTangent)
                AddStraightSnapDirection(camera, x, y, in, tangent, StraightSnap_Tangent, out);
            if (aids.straightSnapEnablePerpendicular) {
                // The cross product with the frame's normal is perpendicular to the curve and lies
                // in the frame's plane. It vanishes when the tangent runs along that normal, and
                // then no guide is added.
                Point3d perpendicular = CrossProduct(tangent, frame.zAxis);
                if (VectorLengthSquared(perpendicular) >= kZeroLengthSquared) {
                    perpendicular.Normalize();
                    AddStraightSnapDirection(camera, x, y, in, perpendicular, StraightSnap_Perpendicular,
                                             out);
                }
            }
        }
    }

    // The surface normal at the base point.
    if (!noCurveSnaps && !verticalSkipped && !in.angleConstraintOn && haveBaseSnaps &&
        aids.straightSnapEnableSurfaceNormal && in.baseSurfaceNormal) {
        Point3d normal;
        if (in.baseSurfaceNormal(&normal) && VectorLengthSquared(normal) >= kZeroLengthSquared) {
            normal.Normalize();
            bool add = true;
            if (in.orthoView && aids.straightSnapDisableSurfaceNormalInOrtho) {
                Point3d view = camera.GetDirection();
                view.Normalize();
                // For unit vectors this dot product is the sine of the angle between the normal
                // and the screen plane. With the ortho setting on, the normal is kept only if it
                // lies within one degree of that plane, where its line is seen nearly at full
                // length.
                add = std::fabs(normal.Dot(view)) < kSinOneDegree;
            }
            if (add)
                AddStraightSnapDirection(camera, x, y, in, normal, StraightSnap_Normal, out);
        }
    }
}

WString StraightSnapLabel(const StraightSnapList& active, bool signedAngles,
                          const std::vector<std::pair<double, WString>>* extraAngles,
                          const Point3d axisLabels[3]) {
    WString text;
    if (active.empty())
        return text;
    if (active.front().kind != StraightSnap_ExtraAngle && !signedAngles) {
        static const char16_t* const kIds[] = {u"StraightSnapX",    u"StraightSnapNegX", u"StraightSnapY",
                                               u"StraightSnapNegY", u"StraightSnapZ",    u"StraightSnapNegZ"};
        const Point3d& d = active.front().direction;
        for (int i = 0; i < 6; ++i) {
            // Even indices test the positive direction and odd ones the negative: i = 3 tests the
            // reverse of the second axis, which is "StraightSnapNegY".
            const Point3d axis = (i % 2 == 0) ? axisLabels[i / 2] : -axisLabels[i / 2];
            if (d.x == axis.x && d.y == axis.y && d.z == axis.z) {
                text = Translate(kIds[i]);
                break;
            }
        }
    }
    bool elevation = false, tangent = false, perpendicular = false, normal = false;
    for (const StraightSnapRecord& record : active) {
        switch (record.kind) {
        case StraightSnap_Angle:
            // An axis name found above takes precedence over the number. With signed angles a half
            // turn can come out as -180 and is shown as 180.
            if (text.empty()) {
                text = FormatNumber(record.angle * 180 / M_PI, 2);
                if (signedAngles && text == u"-180")
                    text = u"180";
            }
            break;
        case StraightSnap_ExtraAngle:
            if (extraAngles && !extraAngles->empty())
                text = extraAngles->front().second;
            break;
        case StraightSnap_Vertical:
            elevation = true;
            break;
        case StraightSnap_Tangent:
            tangent = true;
            break;
        case StraightSnap_Perpendicular:
            perpendicular = true;
            break;
        case StraightSnap_Normal:
            normal = true;
            break;
        default:
            break;
        }
    }
    // The elevation text is a fallback, used when neither an axis name nor an angle has described
    // the line.
    if (elevation && text.empty())
        text = Translate(u"StraightSnapElev");
    const std::pair<bool, const char16_t*> extras[] = {
        {tangent, u"StraightSnapTan"}, {perpendicular, u"StraightSnapPerp"}, {normal, u"StraightSnapNormal"}};
    for (const auto& [on, id] : extras) {
        if (!on)
            continue;
        if (!text.empty())
            text += u", ";
        text += Translate(id);
    }
    return text;
}

StraightSnapList ChooseStraightSnap(const ViewCamera& camera, double x, double y, const Point3d& base,
                                    const StraightSnapList& records) {
    StraightSnapList group;
    if (records.empty())
        return group;
    std::size_t winner = 0;
    // The strict comparison keeps the earlier record on a tie, so the order in which the guides
    // were collected matters.
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].screenDist < records[winner].screenDist)
            winner = i;
    group.push_back(records[winner]);
    Point3d wd = records[winner].direction;
    wd.Normalize();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == winner)
            continue;
        Point3d d = records[i].direction;
        d.Normalize();
        // The absolute value also accepts opposite directions, since both describe the same
        // infinite line. The limit allows a deviation of about 0.001 degree.
        if (std::fabs(d.Dot(wd)) <= kParallelCos)
            continue;
        // An angle-step direction replaces a nearly parallel one at the front, so the active guide
        // follows the exact step. The front record keeps its own kind.
        if (group.front().kind != StraightSnap_Angle && records[i].kind == StraightSnap_Angle) {
            group.front().direction = records[i].direction;
            group.front().screenDist = records[i].screenDist;
        }
        group.push_back(records[i]);
    }
    const Line3d ray = camera.ScreenToWorldLine(x, y);
    for (StraightSnapRecord& record : group) {
        const Line3d line(base, base + record.direction);
        // If the two lines have no closest pair, t becomes 0 and the base point serves as the
        // nearest point.
        double t = 0;
        if (!line.ClosestParameters(ray, &t))
            t = 0;
        record.nearest = line.PointAt(t);
        // Reversing the direction makes it point from the base towards the cursor's side. The
        // nearest point is already stored, so it is unaffected.
        if (t < 0)
            record.direction = -record.direction;
    }
    return group;
}
