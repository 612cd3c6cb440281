// Point tracking: from the cursor in one viewport to the current point and the snaps that hold there.
#include <cmath>

#include "core/NumericFunctions.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/FacesUnderPoint.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"

namespace {

// Holding Alt suspends both grid snap and straight snaps for as long as the key is down.
bool AltDown() {
    return IsViewportKeyDown(vynmsg::VK_MENU);
}

// The settings callback wins over the grid object, and 1 is used when neither exists. The result
// can be zero or negative, so callers test it before they divide the plane by it.
double GridStep() {
    const PointPickerSettings& s = GetPointPickerSettings();
    if (s.gridSnapSize)
        return s.gridSnapSize();
    if (GridObject* grid = GetGridObject())
        return grid->Settings().snapSize;
    return 1;
}

bool IsOrthoView(const Viewport* viewport) {
    return viewport && viewport->IsPlanView();
}

// The comparisons are exact on purpose of the shortcut in SnapToGridInPlane: a frame that is off
// by even a rounding error takes the general path. An axis that points the opposite way still
// passes, because only the size of its component is tested.
bool IsWorldFrame(const ParamPlane& p) {
    auto unitAxis = [](const Point3d& v, int axis) {
        for (int k = 0; k < 3; ++k) {
            const double c = (&v.x)[k];
            if (k == axis ? std::fabs(c) != 1 : c != 0)
                return false;
        }
        return true;
    };
    return p.origin.x == 0 && p.origin.y == 0 && p.origin.z == 0 && unitAxis(p.xAxis, 0) &&
           unitAxis(p.yAxis, 1) && unitAxis(p.zAxis, 2);
}

} // namespace

bool PointPicker::GridSnapActive() const {
    return PickerDrawingAids().gridSnap && !AltDown();
}

void PointPicker::SnapToGridInPlane(const ParamPlane& plane, Point3d& point) const {
    if (!GridSnapActive())
        return;
    const double g = GridStep();
    // Written as a negated test so that a NaN step is refused together with zero and negative
    // ones.
    if (!(g > 0))
        return;
    if (IsWorldFrame(plane)) {
        // For the world frame the coordinates are rounded directly, which spares them the small
        // errors of a trip through local coordinates.
        point = {RoundToStep(point.x, g), RoundToStep(point.y, g), RoundToStep(point.z, g)};
        return;
    }
    // The grid belongs to the plane, so rounding happens in its local coordinates. The local z is
    // rounded as well, so a point off the plane moves to a grid level along the normal.
    const Point3d local = plane.ToLocal(point);
    point = plane.PointAt(RoundToStep(local.x, g), RoundToStep(local.y, g), RoundToStep(local.z, g));
}

// Grid steps are counted along the line from line.start, not from the world origin. For a line
// from (0,0,0) to (10,0,0) and a point (3.2,4,0), the distance handed to RoundToStep is 3.2, and
// the result lies on the line even if the point did not. A line of almost no length has no
// direction and leaves the point alone.
void PointPicker::SnapToGridOnLine(const Line3d& line, Point3d& point) const {
    if (!GridSnapActive())
        return;
    const double g = GridStep();
    Point3d d = line.end - line.start;
    if (!(g > 0) || VectorLengthSquared(d) < kZeroLengthSquared)
        return;
    d.Normalize();
    const double t = RoundToStep((point - line.start).Dot(d), g);
    point = line.start + d * t;
}

// A plane restriction replaces everything else. Otherwise the viewport's construction plane wins
// over the global one, which therefore matters only when there is no viewport. The result depends
// on the restriction and the base point, so TrackMouse computes it again after steps that may
// change them.
ParamPlane PointPicker::ComputeWorkingFrame(Viewport* viewport) const {
    if (m_restrictionMode == Restriction_Plane)
        return m_restrictionPlane;
    ParamPlane frame;
    const PointPickerSettings& s = GetPointPickerSettings();
    ParamPlane global;
    if (s.globalConstructionPlane && s.globalConstructionPlane(&global))
        frame = global;
    if (viewport)
        frame = viewport->GetConstructionPlane();
    Point3d through, base;
    bool move = false;
    if (m_restrictionMode == Restriction_PlaneThroughPoint) {
        through = m_restrictionPoint;
        move = true;
    } else if ((IsOrthoView(viewport) || PickerDrawingAids().drawPlanar) && GetBasePoint(&base)) {
        through = base;
        move = true;
    }
    if (move) {
        Point3d z = frame.zAxis;
        z.Normalize();
        // The plane moves along its normal only, so the grid keeps its place within the plane.
        // With the plane z = 0 at the origin and a through point (3,4,5), the origin becomes
        // (0,0,5), not (3,4,5). The normal must have length 1, or the shift would be scaled by its
        // squared length.
        frame.origin = frame.origin + z * (through - frame.origin).Dot(z);
    }
    return frame;
}

StraightSnapInputs PointPicker::MakeStraightSnapInputs(Viewport* viewport) const {
    StraightSnapInputs in;
    in.aids = &PickerDrawingAids();
    in.frame = m_workingFrame;
    // This must come before the lambda below, which copies in.base when it is created.
    in.hasBase = GetBasePoint(&in.base);
    in.lineEdit = IsLineEdit();
    in.disableStraightSnap = disableStraightSnap;
    in.disableVerticalStraightSnap = disableVerticalStraightSnap;
    in.noTangentPerpendicularNormal = noTangentPerpendicularNormalStraightSnaps;
    in.angleConstraintOn = m_angleOn;
    in.angleConstraint = m_angle;
    in.signedAngles = signedAngles;
    // The angle lists and the drawing aids are passed as pointers, and the lambda holds this, so
    // the inputs must not outlive the picker or be kept for later use.
    in.disabledAngles = &disabledStraightSnapAngles;
    in.extraAngles = &scriptStraightSnapAngles;
    in.orthoView = IsOrthoView(viewport);
    in.baseSurfaceNormal = [this, base = in.base](Point3d* normal) {
        Point3d unused;
        std::vector<ObjectSnapInfo> snaps;
        if (!GetBasePoint(&unused, &snaps))
            return false;
        return SurfaceNormalUnderPoint(snaps, base, normal);
    };
    return in;
}

// Returns the index of the projected point closest to the cursor within the object snap radius, or
// -1. It uses m_viewport and the stored cursor, so TrackMouse has to set those first.
int PointPicker::NearestScreenPointIndex(const Point3d* points, std::size_t count) const {
    if (!m_viewport)
        return -1;
    const ViewCamera& camera = m_viewport->GetCamera();
    const double radius = PickerDrawingAids().objectSnapRadius;
    int best = -1;
    double bestDistance = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Point2d s;
        if (!camera.ProjectPointInFront(points[i], &s))
            continue;
        // A point outside the client area cannot be picked, even if the cursor is near the edge
        // and within the radius.
        if (s.x < 0 || s.y < 0 || s.x > m_viewport->GetClientWidth() - 1 ||
            s.y > m_viewport->GetClientHeight() - 1)
            continue;
        const double d = (s.x - m_cursorX) * (s.x - m_cursorX) + (s.y - m_cursorY) * (s.y - m_cursorY);
        // Squared distances are compared and the radius is inclusive: with radius 10, an offset of
        // (6,8) gives 100 and counts. On a tie the earlier point stays, because a later one must
        // be strictly closer.
        if (d <= radius * radius && (best < 0 || d < bestDistance)) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

bool PointPicker::EvaluateScriptSnaps(Viewport* viewport) {
    // Both results are reset before the early return, so a choice from the last cursor position
    // never survives into this one.
    m_chosenScriptSnapPoint = -1;
    m_snapFuncPointSet = false;
    if ((snapFunctions.empty() && m_scriptSnapPoints.empty()) || IsLineEdit())
        return false;
    if (!snapFunctions.empty()) {
        m_workingFrame = ComputeWorkingFrame(viewport);
        // A snap function may edit snapFunctions while it runs, so the loop uses a copy.
        const std::vector<BoundFunction> functions = snapFunctions;
        for (const BoundFunction& f : functions) {
            // Functions are called one at a time, and the first one after which a point is set
            // ends the search. The fixed snap points are looked at only if no function gave a
            // point.
            CallFunctions({f});
            if (m_snapFuncPointSet) {
                StoreCurrentPoint(m_snapFuncPoint.point);
                m_currentSnaps.clear();
                // The list has to be empty here, because AddStraightSnapsThroughPoint, which
                // TrackMouse calls next, does nothing when it already holds records.
                m_previousStraightSnaps.clear();
                return true;
            }
        }
    }
    if (!m_scriptSnapPoints.empty() && viewport) {
        std::vector<Point3d> points;
        points.reserve(m_scriptSnapPoints.size());
        for (const LabelledPoint& p : m_scriptSnapPoints)
            points.push_back(p.point);
        const int best = NearestScreenPointIndex(points.data(), points.size());
        if (best >= 0) {
            m_chosenScriptSnapPoint = best;
            StoreCurrentPoint(m_scriptSnapPoints[best].point);
            m_currentSnaps.clear();
            m_previousStraightSnaps.clear();
            return true;
        }
    }
    return false;
}

bool PointPicker::ActivateStraightSnap(const StraightSnapList& group, bool wasActive, Point3d* point) {
    // Emptied before the tests, so every refusal below leaves no active straight snap behind.
    m_previousStraightSnaps.clear();
    if (AltDown() || (disableStraightSnap && !IsLineEdit()) || group.empty() || m_projectionOn ||
        m_restrictionMode == Restriction_Line)
        return false;
    Point3d base;
    const DrawingAidsSettings& aids = PickerDrawingAids();
    if (!GetBasePoint(&base) || (!aids.straightSnap && !m_angleOn))
        return false;
    const double threshold =
        wasActive ? aids.straightSnapKeepActiveDistance : aids.straightSnapActivateDistance;
    if (!(group.front().screenDist <= threshold || m_angleOn))
        return false;
    StraightSnapList active = group;
    Point3d p = active.front().nearest;
    if (GridSnapActive()) {
        const double g = GridStep();
        const Point3d& d = active.front().direction;
        const ParamPlane& frame = m_workingFrame;
        // Gives 0, 1 or 2 for a direction exactly along x, y or z, in either sense, and -1 for any
        // other.
        auto isAxis = [](const Point3d& v) {
            int ones = 0;
            for (int k = 0; k < 3; ++k) {
                const double c = (&v.x)[k];
                if (std::fabs(c) == 1)
                    ++ones;
                else if (c != 0)
                    return -1;
            }
            if (ones != 1)
                return -1;
            return v.x != 0 ? 0 : v.y != 0 ? 1 : 2;
        };
        const int axis = isAxis(d);
        const bool worldOrigin = frame.origin.x == 0 && frame.origin.y == 0 && frame.origin.z == 0;
        Point3d normal = frame.zAxis;
        normal.Normalize();
        // On a line along a world axis only that one coordinate is rounded. The other two stay as
        // they are, which keeps the point on the line.
        if (g > 0 && worldOrigin && axis >= 0) {
            (&p.x)[axis] = RoundToStep((&p.x)[axis], g);
        } else if (g > 0 && active.front().kind == StraightSnap_Vertical) {
            // A vertical snap rounds the height above the base point, not the world height, so a
            // base at height 0.3 and a step of 1 allow 0.3, 1.3, 2.3 and so on.
            const double height = RoundToStep((p - base).Dot(normal), g);
            // A slanted line in the plane seldom passes through grid nodes, so the point goes to
            // where the line crosses a grid line. Take base local (0.2,0), direction (0.6,0.8),
            // nearest point at local offset (3,4) and step 1. If x = 3.2 rounds to 3, gx is 2.8
            // and the crossing is at 2.8 / 0.6 = 4.67 along the line; y = 4 gives 4 / 0.8 = 5. The
            // crossing closer to the cursor on screen wins.
            p = base + normal * height;
        } else if (g > 0 && std::fabs(d.Dot(normal)) <= 1e-12 && m_viewport) {
            const Point3d local = frame.ToLocalDirection(p - base), ld = frame.ToLocalDirection(d);
            const Point3d baseLocal = frame.ToLocal(base);
            std::vector<Point3d> crossings;
            // A line almost parallel to one set of grid lines would meet them very far away, or
            // divide by zero, so that set is skipped.
            if (std::fabs(ld.x) > 1e-7) {
                const double gx = RoundToStep(baseLocal.x + local.x, g) - baseLocal.x;
                crossings.push_back(base + d * (gx / ld.x));
            }
            if (std::fabs(ld.y) > 1e-7) {
                const double gy = RoundToStep(baseLocal.y + local.y, g) - baseLocal.y;
                crossings.push_back(base + d * (gy / ld.y));
            }
            double best = 1e300;
            for (const Point3d& c : crossings) {
                Point2d s;
                m_viewport->GetCamera().ProjectPoints(1, &c, &s);
                const double dist =
                    (s.x - m_cursorX) * (s.x - m_cursorX) + (s.y - m_cursorY) * (s.y - m_cursorY);
                if (dist < best) {
                    best = dist;
                    p = c;
                }
            }
        }
    }
    // Besides being this call's result, a non-empty list is what the next TrackMouse reads as "was
    // active".
    m_previousStraightSnaps = std::move(active);
    *point = p;
    return true;
}

bool PointPicker::PointUnderCursor(Viewport* viewport, Point3d* point) {
    if (!viewport)
        return false;
    // The projection line comes before any restriction and takes no grid snap. A line restriction
    // snaps along its line, and all else falls on the working frame, so m_workingFrame must be
    // current.
    if (m_projectionOn) {
        return viewport->ClosestPointOnLine(m_cursorX, m_cursorY, m_projectionLine, point);
    }
    if (m_restrictionMode == Restriction_Line) {
        const Line3d line(m_restrictionLineStart, m_restrictionLineEnd);
        if (!viewport->ClosestPointOnLine(m_cursorX, m_cursorY, line, point))
            return false;
        SnapToGridOnLine(line, *point);
        return true;
    }
    if (!viewport->PickPointOnPlane(m_cursorX, m_cursorY, m_workingFrame, point))
        return false;
    SnapToGridInPlane(m_workingFrame, *point);
    return true;
}

// Records the straight snap lines that happen to pass through a point found by other means, such
// as an object snap. It adds nothing if a straight snap is already active, or if the point is the
// base itself, which lies on every one of these lines.
void PointPicker::AddStraightSnapsThroughPoint(const Point3d& point) {
    Point3d base;
    if (m_straightSnaps.empty() || !m_previousStraightSnaps.empty() || !GetBasePoint(&base) ||
        PointDistanceSquared(base, point) < 1e-24)
        return;
    for (const StraightSnapRecord& record : m_straightSnaps) {
        const Line3d line(base, base + record.direction);
        double t = 0;
        const Point3d d = record.direction;
        const double len2 = d.Dot(d);
        if (len2 < kZeroLengthSquared)
            continue;
        // Dividing by the squared length lets the direction have any length: for direction (2,0,0)
        // and an offset of (6,0,0), t is 12 / 4 = 3, and the line gives back the same offset.
        t = (point - base).Dot(d) / len2;
        if (PointDistance(line.PointAt(t), point) <= 1e-12)
            m_previousStraightSnaps.push_back(record);
    }
}

// A locked coordinate keeps its earlier value, while the others take the new one.
void PointPicker::StoreCurrentPoint(const Point3d& point) {
    for (int k = 0; k < 3; ++k)
        if (!m_locks[k])
            (&m_currentPoint.x)[k] = (&point.x)[k];
}

bool PointPicker::TrackMouse(Viewport* viewport, double x, double y) {
    // An unchanged position in the same viewport reuses the last result, so changes to the
    // picker's settings show only once m_forceRetrack is set or the cursor moves.
    if (!m_forceRetrack && m_hasPoint && viewport == m_viewport && x == m_cursorX && y == m_cursorY)
        return true;
    m_caches.Validate();
    m_viewport = viewport;
    m_cursorX = x;
    m_cursorY = y;
    m_forceRetrack = false;
    m_changedSinceNotify = true;
    // Must be read before the list is cleared two lines down, since it selects the keep distance
    // in ActivateStraightSnap.
    const bool wasActive = !m_previousStraightSnaps.empty();
    m_currentSnaps.clear();
    m_previousStraightSnaps.clear();
    m_singleOnSurfaceSnap = false;
    m_projectionRecorded = false;
    m_workingFrame = ComputeWorkingFrame(viewport);

    if (viewport) {
        StraightSnapInputs in = MakeStraightSnapInputs(viewport);
        CollectStraightSnaps(viewport->GetCamera(), x, y, in, m_straightSnaps);
    } else {
        m_straightSnaps.clear();
    }

    // Saved first, because EvaluateScriptSnaps clears the flag.
    const bool hadSnapFuncPoint = m_snapFuncPointSet;
    if (EvaluateScriptSnaps(viewport)) {
        // The script's point is final. Object snaps are still evaluated to find those that hold
        // there, and the point is put back afterwards in case that step changed it. This path
        // returns without ApplyConstraints.
        const Point3d required = m_currentPoint;
        if (viewport)
            EvaluateObjectSnaps(viewport, {}, false, &required);
        m_currentPoint = required;
        AddStraightSnapsThroughPoint(required);
        m_hasPoint = true;
        m_workingFrame = ComputeWorkingFrame(viewport);
        return true;
    }
    if (onlyUseSnapFunc) {
        // Redraws only if there was something to remove from the screen, so further moves without
        // a point cost no repaint.
        if (hadSnapFuncPoint || m_hasPoint) {
            m_hasPoint = false;
            InvalidateViewports();
        }
        return false;
    }

    StraightSnapList group;
    Point3d activation;
    bool activated = false;
    Point3d base;
    if (viewport && GetBasePoint(&base)) {
        group = ChooseStraightSnap(viewport->GetCamera(), x, y, base, m_straightSnaps);
        activated = ActivateStraightSnap(group, wasActive, &activation);
    }
    // Kept aside because the object snap step may change the list; it is restored below when no
    // object snap is chosen.
    const StraightSnapList active = m_previousStraightSnaps;
    const bool snapped = viewport && EvaluateObjectSnaps(viewport, group, activated, nullptr);

    if (!snapPostFunctions.empty()) {
        // Cleared so that only a point set by these functions counts. They run after the object
        // snaps, and a point they set replaces both kinds of snap and skips the constraints.
        m_snapFuncPointSet = false;
        CallFunctions(snapPostFunctions);
        if (m_snapFuncPointSet) {
            StoreCurrentPoint(m_snapFuncPoint.point);
            m_currentSnaps.clear();
            m_previousStraightSnaps.clear();
            m_hasPoint = true;
            return true;
        }
    }

    Point3d point;
    if (!snapped || m_currentSnaps.empty()) {
        m_previousStraightSnaps = active;
        if (activated) {
            point = activation;
        } else {
            if (!PointUnderCursor(viewport, &point))
                return false;
            // ActivateStraightSnap refuses to work under a line restriction, so the straight snaps
            // that meet the restricted point are recorded here instead.
            if (m_restrictionMode == Restriction_Line && !m_projectionOn)
                AddStraightSnapsThroughPoint(point);
        }
    } else {
        point = m_currentSnaps.front().point;
        // Done before the projection below, so the straight snaps are matched against the snapped
        // position itself.
        AddStraightSnapsThroughPoint(point);
        const Point3d before = point;
        if (m_projectionOn || (m_restrictionMode == Restriction_Line && m_restrictionLineProjectAll)) {
            const Line3d line =
                m_projectionOn ? m_projectionLine : Line3d(m_restrictionLineStart, m_restrictionLineEnd);
            const Point3d d = line.end - line.start;
            // For a line from (0,0,0) to (10,0,0) and a snap at (4,3,0), t is 40 / 100 = 0.4 and
            // the point becomes (4,0,0). The move is recorded only if it is longer than 1e-12.
            const double t = (point - line.start).Dot(d) / d.Dot(d);
            point = line.PointAt(t);
            if (PointDistanceSquared(before, point) > 1e-24) {
                m_projectionRecorded = true;
                m_projectionFrom = before;
                m_projectionTo = point;
            }
        } else if (GetBasePoint(&base) &&
                   ((PickerDrawingAids().objectSnapProjectInOrthoViews && IsOrthoView(viewport)) ||
                    PickerDrawingAids().drawPlanar)) {
            Point3d z = viewport->GetConstructionPlane().zAxis;
            z.Normalize();
            // The snap is moved along the construction plane's normal to the level of the base
            // point. With a vertical normal, a base at height 2 and a snap at height 5, the
            // distance is 3 and the point drops to height 2.
            const double distance = (point - base).Dot(z);
            if (std::fabs(distance) > 1e-12) {
                point = point - z * distance;
                m_projectionRecorded = true;
                m_projectionFrom = before;
                m_projectionTo = point;
            }
        }
    }
    StoreCurrentPoint(point);
    m_hasPoint = true;
    // ApplyConstraints takes its normal from this frame, so the frame is brought up to date first.
    m_workingFrame = ComputeWorkingFrame(viewport);
    ApplyConstraints();
    return true;
}

// The steps build on each other: restriction, line rotation, fixed distance, then typed offset.
// Each starts from the point the one before it left, so changing their order changes the result.
void PointPicker::ApplyConstraints() {
    if (!IsLineEdit()) {
        if (m_restrictionProjectAll && m_restrictionMode == Restriction_PlaneThroughPoint) {
            Point3d z = m_workingFrame.zAxis;
            z.Normalize();
            m_currentPoint = m_currentPoint - z * (m_currentPoint - m_restrictionPoint).Dot(z);
        } else if (m_restrictionProjectAll && m_restrictionMode == Restriction_Plane) {
            m_currentPoint = m_restrictionPlane.ProjectPoint(m_currentPoint);
        } else if (m_restrictionMode == Restriction_Object && m_restrictionObject) {
            GeomObjectBase* target = GetGeomObjectBaseOf(m_restrictionObject.Get());
            bool onIt = false;
            for (ObjectSnapInfo& snap : m_currentSnaps) {
                GeomObjectBase* o = GetGeomObjectBaseOf(snap.object.Get());
                // A snap on a part of the target counts as well, as the part's owner is compared
                // too. If its parameter can be resolved, the point is already on the object and is
                // not moved.
                if (o && (o == target || o->GetOwnerObject() == target)) {
                    snap.ResolveCurveParameters();
                    if (snap.parameter != kSnapParameterNotComputed) {
                        m_restrictionParameter = snap.parameter;
                        onIt = true;
                        break;
                    }
                }
            }
            if (!onIt && target) {
                const Point3d before = m_currentPoint;
                double t = 0;
                bool moved = false;
                if (Curve* curve = AsKind<Curve>(target)) {
                    if (curve->GetClosestParameter(m_currentPoint, t)) {
                        m_currentPoint = curve->EvaluatePoint(t);
                        moved = true;
                    }
                } else if (CurveSegment* segment = AsKind<CurveSegment>(target)) {
                    if (segment->GetClosestParameter(m_currentPoint, t)) {
                        m_currentPoint = segment->EvaluatePoint(t);
                        moved = true;
                    }
                } else if (Face* face = AsKind<Face>(target)) {
                    Point3d closest;
                    IwPoint2d uv;
                    if (face->ClosestPoint(m_currentPoint, &closest, &uv, nullptr)) {
                        m_currentPoint = closest;
                        // Only the first surface parameter of a face is kept as the restriction
                        // parameter.
                        t = uv.x;
                        moved = true;
                    }
                }
                if (moved) {
                    m_restrictionParameter = t;
                    // The move is shown as a projection only when it started from an object snap,
                    // not from a free cursor point.
                    if (!m_currentSnaps.empty()) {
                        m_projectionRecorded = true;
                        m_projectionFrom = before;
                        m_projectionTo = m_currentPoint;
                    }
                }
            }
        }
    }
    if (m_movingLine && m_rotateMode) {
        if (ConstructionLine* line = GetCurrentConstructionLine()) {
            (void)line;
            // Rotating keeps the line's length: with the start at (0,0,0), length 5 and the cursor
            // point at (6,8,0), the point becomes (3,4,0). A point on the start gives no direction
            // and is left as it is.
            const double length = PointDistance(m_lineStart, m_lineEnd);
            Point3d d = m_currentPoint - m_lineStart;
            if (VectorLengthSquared(d) > 1e-24) {
                d.Normalize();
                m_currentPoint = m_lineStart + d * length;
            }
        }
    }
    Point3d base;
    if (m_distanceOn && GetBasePoint(&base)) {
        // The fixed distance keeps the direction from the base and replaces the length. From base
        // (1,0,0) towards (4,4,0) with distance 10, the unit direction is (0.6,0.8,0) and the
        // point becomes (7,8,0).
        Point3d d = m_currentPoint - base;
        if (VectorLengthSquared(d) >= kZeroLengthSquared) {
            d.Normalize();
            m_currentPoint = base + d * m_distance;
        }
    }
    // The offset comes last, so it is added in full to the constrained point. It is read along the
    // axes of the global construction plane if there is one, and along the world axes otherwise.
    if (!IsLineEdit() && (m_typedOffset.x != 0 || m_typedOffset.y != 0 || m_typedOffset.z != 0)) {
        ParamPlane global;
        const PointPickerSettings& s = GetPointPickerSettings();
        if (s.globalConstructionPlane && s.globalConstructionPlane(&global))
            m_currentPoint = m_currentPoint + global.LocalToWorldDirection(m_typedOffset);
        else
            m_currentPoint = m_currentPoint + m_typedOffset;
    }
}
