/*
 * Lets the user place a coordinate frame in two stages. In the first, a point picker moves the
 * origin and each update derives the axes from the construction plane or from the object under the
 * point. After initEditAxisStage, each wait instead hovers over the drawn handles, where a click
 * locks an axis and a drag moves the origin or turns the frame. In both stages SetFrame is the
 * common path: it stores the frame, redraws it and writes it to the bound targets. The reset
 * method returns to the first stage.
 */
#include "input/OrientationPicker.h"

#include <algorithm>
#include <cmath>

#include "core/StringsTable.h"
#include "display/DispatchCallback.h"
#include "display/ImageOverlay.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"
#include "input/FacesUnderPoint.h"
#include "objectmodel/AxisLabels.h"
#include "objectmodel/FactoryInterfaces.h"

using platform::WString;

namespace {

constexpr double kAxisPixels = 150.0;
// Scaled where it is used: the origin handle reacts within 2 * 12 = 24 pixels and an axis within 3
// * 12 = 36.
constexpr double kPickRadius = 12.0;

// A NaN component would slip past the zero-length tests, since comparing NaN with 0 is false, so
// directions are checked here as well.
bool Finite(const Point3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Returns a reference so that callers can overwrite the axis. Any index other than 0 or 1 gives
// the z axis, so the range must be checked beforehand.
Point3d& AxisOf(ParamPlane& frame, int axis) {
    return axis == 0 ? frame.xAxis : axis == 1 ? frame.yAxis : frame.zAxis;
}

// Rodrigues' rotation of v about the unit axis by the angle.
Point3d Rotate(const Point3d& v, const Point3d& axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // For v = (1,0,0), axis = (0,0,1) and a quarter turn, c is 0 and s is 1, which leaves the
    // cross product (0,1,0). The axis must have unit length.
    return v * c + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1 - c));
}

// The unit tangent of a curve snap's object at its parameter; false when it has none.
bool SnapTangent(ObjectSnapInfo snap, IVynGeomObject* object, bool other, Point3d* tangent) {
    GeomObjectBase* base = GetGeomObjectBaseOf(object);
    if (!base || (!IsCurveSegmentObject(base) && !IsCurveObject(base)))
        return false;
    // The snap is a by-value copy, so resolving its parameters leaves the caller's list as it was.
    if (!snap.ResolveCurveParameters())
        return false;
    const double t = other ? snap.otherParameter : snap.parameter;
    if (t == kSnapParameterNotComputed)
        return false;
    const Point3d d = IsCurveSegmentObject(base) ? static_cast<CurveSegment*>(base)->GetTangentAt(t, 0)
                                                 : static_cast<Curve*>(base)->EvaluateTangent(t, 0);
    if (!Finite(d) || d.Dot(d) == 0)
        return false;
    *tangent = d;
    return true;
}

// The reader lives in a function-local static, which is constructed on first use and so does not
// depend on the initialization order of other files.
CommandPageOptionReader& OptionReader() {
    static CommandPageOptionReader reader;
    return reader;
}

// The boolean "value" of a control of the running command's page; the fallback when there is none.
bool CommandPageOption(platform::WStringView id, bool fallback) {
    bool value = fallback;
    const CommandPageOptionReader& read = OptionReader();
    // A reader that reports failure may still have written to value, so the fallback itself is
    // returned.
    if (!read || !read(id, &value))
        return fallback;
    return value;
}

// The handle's label: "CPlane origin label", or the label of the axis the view names it by.
WString HandleLabel(int handle) {
    const core::StringsTable& strings = core::GetStringsTable();
    if (handle == OrientationHandle_Origin)
        return strings.GetText(u"CPlane origin label");
    static const char16_t* const kIds[] = {u"CPlane xaxis label", u"CPlane yaxis label",
                                           u"CPlane zaxis label"};
    // The first non-zero component picks the label and its sign: a direction of (0,-1,0) gives "-"
    // followed by the y label. A zero direction falls through to the label of the handle's own
    // index, which must then be 0 to 2.
    const Point3d direction = AxisLabelDirection(handle);
    const double components[] = {direction.x, direction.y, direction.z};
    for (int i = 0; i < 3; ++i)
        if (components[i] != 0)
            return (components[i] < 0 ? WString(u"-") : WString()) + strings.GetText(kIds[i]);
    return strings.GetText(kIds[handle]);
}

} // namespace

void SetCommandPageOptionReader(CommandPageOptionReader reader) {
    OptionReader() = std::move(reader);
}

// Builds a right-handed frame whose z axis follows the direction and whose y axis points as far up
// as it can. A zero or non-finite direction returns false and leaves the output untouched.
bool FrameAlongDirection(const Point3d& origin, const Point3d& direction, const ParamPlane& cplane,
                         ParamPlane* frame) {
    Point3d z = direction;
    if (!Finite(z) || z.Dot(z) == 0)
        return false;
    z.Normalize();
    ParamPlane result;
    // Within one degree of vertical, world up has almost no part perpendicular to z, so the y axis
    // computed below would be unstable.
    if (std::fabs(z.z) > kCosOneDegree) {
        // Vertical: the plane of the construction plane (or the world) whose normal it is.
        result = BestPlaneForDirection(cplane, z, false);
    } else {
        // Removing the part of world up that lies along z leaves the upward perpendicular. For z =
        // (1,0,0), y is (0,0,1) and x = y cross z is (0,1,0).
        Point3d y = Point3d(0, 0, 1) - z * z.z;
        y.Normalize();
        result.Set({0, 0, 0}, CrossProduct(y, z), y, z);
    }
    // Negating both axes is a half turn about z, so the frame stays right-handed and z keeps its
    // direction. It can only apply to the near-vertical case, as the other branch gives a y axis
    // that already points up.
    if (result.yAxis.z < 0) {
        result.xAxis = -result.xAxis;
        result.yAxis = -result.yAxis;
    }
    result.origin = origin;
    *frame = result;
    return true;
}

// Starts from the construction plane moved to the point and replaces its axes when an object
// offers a direction. The aligned flag tells the caller whether that happened.
ParamPlane ObjectFrameAtPoint(const Point3d& point, const std::vector<ObjectSnapInfo>& snaps,
                              const ParamPlane& cplane, const Point3d* cameraZ, bool* aligned) {
    *aligned = false;
    ParamPlane frame = cplane;
    frame.origin = point;
    Point3d normal;
    // A surface normal takes precedence over curve tangents, and returning here skips the curve
    // snaps altogether.
    if (SurfaceNormalUnderPoint(snaps, point, &normal) && Finite(normal) && normal.Dot(normal) > 0) {
        frame = BestPlaneForDirection(cplane, normal, false);
        frame.origin = point;
        *aligned = true;
        return frame;
    }
    for (const ObjectSnapInfo& snap : snaps) {
        if (!IsSnapKindOnCurve(snap.type))
            continue;
        // A snap can refer to two objects, and both are tried. There is no early exit, so with
        // several usable tangents the last one decides the frame.
        for (bool other : {false, true}) {
            IVynGeomObject* object = other ? snap.otherObject.Get() : snap.object.Get();
            Point3d tangent;
            if (!object || !SnapTangent(snap, object, other, &tangent))
                continue;
            // A tangent can run either way along its curve; with a camera axis given, the one
            // facing the viewer is chosen.
            if (cameraZ && tangent.Dot(*cameraZ) < 0)
                tangent = -tangent;
            ParamPlane along;
            if (FrameAlongDirection(point, tangent, cplane, &along)) {
                frame = along;
                *aligned = true;
            }
        }
    }
    return frame;
}

// Clicking the locked axis releases it, and clicking another moves the lock: with 2 locked, axis 2
// gives none and axis 0 gives 0.
int ToggleLockedAxis(int locked, int axis) {
    return locked == axis ? OrientationHandle_None : axis;
}

// Points one axis of the frame toward the given point. Without a different locked axis the whole
// frame turns; with one, that axis stays fixed and the other two turn about it. The axes are
// expected to be orthonormal. False means the point gave no usable direction, and the frame is
// unchanged.
bool DragFrameAxis(ParamPlane& frame, int axis, int locked, const Point3d& point, const Point3d& planeZ) {
    if (axis < 0 || axis > 2)
        return false;
    Point3d direction = point - frame.origin;
    if (!Finite(direction) || direction.Dot(direction) == 0)
        return false;
    direction.Normalize();
    if (locked < 0 || locked > 2 || locked == axis) {
        const Point3d dragged = AxisOf(frame, axis);
        // The cross product is the axis of the smallest rotation that carries the dragged axis
        // onto the new direction.
        Point3d about = CrossProduct(dragged, direction);
        // The directions are parallel or opposite here, so the cross product defines no axis. When
        // opposite, a half turn about any perpendicular works; when parallel, the angle is about
        // zero and the choice hardly matters.
        if (about.Dot(about) < 1e-24) {
            // The plane's normal is preferred when it is perpendicular to the dragged axis,
            // because the half turn then stays in that plane.
            if (std::fabs(planeZ.Dot(dragged)) < 1e-9 && planeZ.Dot(planeZ) > 0)
                about = planeZ;
            else
                about = PerpendicularUnitVector(dragged);
        }
        about.Normalize();
        // Rounding can push the dot product of two unit vectors slightly beyond 1, where acos
        // would return NaN and spoil all three axes.
        const double angle = std::acos(std::clamp(dragged.Dot(direction), -1.0, 1.0));
        frame.xAxis = Rotate(frame.xAxis, about, angle);
        frame.yAxis = Rotate(frame.yAxis, about, angle);
        frame.zAxis = Rotate(frame.zAxis, about, angle);
        return true;
    }
    const Point3d fixed = AxisOf(frame, locked);
    // Removing the part along the locked axis keeps the two perpendicular. A point lying on the
    // locked axis leaves nothing to normalize and is refused below.
    Point3d dragged = direction - fixed * direction.Dot(fixed);
    if (dragged.Dot(dragged) < 1e-24)
        return false;
    dragged.Normalize();
    AxisOf(frame, axis) = dragged;
    // The three indices add up to 3, so dragging 0 with 2 locked leaves 1. The cyclic cross
    // product then gives y = z cross x, which keeps the frame right-handed whichever axis is the
    // third.
    const int third = 3 - axis - locked;
    AxisOf(frame, third) = CrossProduct(AxisOf(frame, (third + 1) % 3), AxisOf(frame, (third + 2) % 3));
    return true;
}

OrientationPicker::OrientationPicker() {
    // The service is optional; without it the world frame serves as both the starting frame and
    // the default one.
    const auto& get = GetDocumentServices().getConstructionPlane;
    m_frame = m_defaultFrame = get ? get() : MakeWorldFrame();
    // These callbacks point back to this object, so the destructor has to disconnect them: a point
    // picker that still holds one must not call into a destroyed object.
    CreateDispatchCallback(m_originCallback, this, &OrientationPicker::OnOriginUpdate);
    CreateDispatchCallback(m_hoverCallback, this, &OrientationPicker::OnHandleHover);
    CreateDispatchCallback(m_dragCallback, this, &OrientationPicker::OnHandleDrag);
    m_picker = NewPointPicker();
    ResetState();
}

OrientationPicker::~OrientationPicker() {
    // The document also holds the overlays, so they would stay on screen if they were not removed
    // here.
    HideFrame();
    DisconnectAndRelease(m_originCallback);
    DisconnectAndRelease(m_hoverCallback);
    DisconnectAndRelease(m_dragCallback);
}

void OrientationPicker::ResetState() {
    if (m_picker) {
        PointPicker& picker = m_picker->Picker();
        // Makes the inner picker report its moves to OnOriginUpdate. Since reset clears the
        // picker's bindings, it must call this afterwards.
        m_picker->bindFunc(m_originCallback.Get(), nullptr);
        picker.stickToSurfacesMode = StickToSurfaces_Max;
        picker.keepCommandDisplay = true;
    }
    m_editAxisStage = false;
    m_aligned = false;
    m_hasBasePoint = false;
    m_baseSnaps.clear();
    m_shiftDown = m_controlDown = m_altDown = false;
}

void OrientationPicker::SetFrame(const ParamPlane& frame) {
    // The frame is stored first because both the drawing and the bindings read the member.
    m_frame = frame;
    ShowFrame();
    UpdateBindings();
}

void OrientationPicker::ShowFrame() {
    GeometryDatabase* document = GetGeometryDatabase();
    if (!document)
        return;
    // The overlay is replaced rather than edited, so the previous one has to leave the document
    // before its pointer is overwritten.
    if (m_overlay)
        document->RemoveLineOverlay(m_overlay);
    auto overlay = std::make_shared<LineOverlayData>();
    overlay->lengthPixels = kAxisPixels;
    for (int axis = 0; axis < 3; ++axis) {
        LineOverlaySegment segment;
        segment.start = m_frame.origin;
        // The end lies one axis vector from the origin and so only gives the direction; the drawn
        // length comes from lengthPixels.
        segment.end = m_frame.origin + AxisOf(m_frame, axis);
        segment.flags1 = axis == m_lockedAxis ? 1 : 0;
        segment.flags2 = axis == m_hoveredHandle ? 1 : 0;
        overlay->segments.push_back(segment);
    }
    m_overlay = overlay;
    document->AddLineOverlay(m_overlay);
    // The marker is removed on each redraw and made again only while an axis is locked, so it
    // follows both a changed lock and a moved origin.
    if (m_lockMarker)
        document->RemoveShapeOverlay(m_lockMarker);
    m_lockMarker.reset();
    if (m_lockedAxis >= 0 && m_lockedAxis < 3) {
        m_lockMarker = std::make_shared<ImageOverlay>();
        m_lockMarker->anchor = m_frame.origin;
        m_lockMarker->direction = AxisOf(m_frame, m_lockedAxis);
        m_lockMarker->lengthPixels = kAxisPixels;
        m_lockMarker->image = u"LockedAxisMarker.png";
        document->AddShapeOverlay(m_lockMarker);
    }
    InvalidateViewports();
}

void OrientationPicker::HideFrame() {
    // ShowFrame creates the overlay before any lock marker, so without an overlay there is no
    // marker to remove either.
    if (!m_overlay)
        return;
    if (GeometryDatabase* document = GetGeometryDatabase()) {
        document->RemoveLineOverlay(m_overlay);
        if (m_lockMarker)
            document->RemoveShapeOverlay(m_lockMarker);
    }
    m_overlay.reset();
    m_lockMarker.reset();
    InvalidateViewports();
}

// Writes the current frame to each bound target, which may be a factory input or a script
// coordinate frame.
void OrientationPicker::UpdateBindings() {
    for (const ComPtr<IDispatch>& target : m_bindings) {
        ComPtr<IVynGeometryFactoryInput> input;
        if (SUCCEEDED(
                target->QueryInterface(IID_IVynGeometryFactoryInput, reinterpret_cast<void**>(&input)))) {
            std::int32_t type = 0;
            if (input->get_Type(&type) == S_OK && type == FactoryInput_CoordinateFrame) {
                Variant value;
                if (CoordinateFrameToVariant(m_frame, &value) == S_OK)
                    input->setValue(value);
            }
            // A target that is a factory input is finished here even when its type does not take a
            // frame; it is not tried as a coordinate frame.
            continue;
        }
        ComPtr<IVynCoordinateFrame> frame;
        if (SUCCEEDED(target->QueryInterface(IID_IVynCoordinateFrame, reinterpret_cast<void**>(&frame))))
            SetScriptFrameFromParamPlane(frame.Get(), m_frame);
    }
}

// Runs on each update of the first stage's picker and rebuilds the frame from scratch, so nothing
// of the previous position's alignment carries over.
void OrientationPicker::OnOriginUpdate() {
    if (!m_picker)
        return;
    const PointPicker& picker = m_picker->Picker();
    const Point3d point = picker.GetCurrentPoint();
    const auto& get = GetDocumentServices().getConstructionPlane;
    // The construction plane is read anew each time, so a change made during the pick takes effect
    // at the next update.
    const ParamPlane cplane = get ? get() : MakeWorldFrame();
    // The page option only counts once the picker has a point; until then the frame aligns in any
    // case.
    const bool align = CommandPageOption(u"OrientationPickerAlignToObjects", true) || !picker.HasPoint();
    ParamPlane frame = cplane;
    frame.origin = point;
    // With alignment off, nothing below would clear the flag, and an old true would let the flip
    // option act on an unaligned frame.
    m_aligned = false;
    if (align) {
        Viewport* viewport = picker.GetViewport();
        Point3d cameraZ;
        if (viewport && viewport->Is3D())
            cameraZ = -viewport->GetCamera().GetDirection();
        // The camera axis is passed only for a 3D view. It is the reversed view direction, so it
        // points toward the viewer.
        frame = ObjectFrameAtPoint(point, picker.GetCurrentSnaps(), cplane,
                                   viewport && viewport->Is3D() ? &cameraZ : nullptr, &m_aligned);
    }
    if (m_aligned && CommandPageOption(u"FlipAlignedZAxis", false))
        frame.Flip();
    SetFrame(frame);
}

// Finds the handle under the cursor in screen space, redraws when it changes and snaps the picker
// to it. The wait of the second stage reads the handle found here once the button goes down.
void OrientationPicker::OnHandleHover() {
    if (!m_picker)
        return;
    PointPicker& picker = m_picker->Picker();
    Viewport* viewport = picker.GetViewport();
    if (!viewport)
        return;
    const ViewCamera& camera = viewport->GetCamera();
    const double cx = picker.GetCursorX(), cy = picker.GetCursorY();
    // The world length that covers the handle's pixel length at the origin, so the tested segments
    // match the drawn ones at any zoom.
    const double length = camera.WorldSizeOfPixels(m_frame.origin, kAxisPixels);
    Point2d origin;
    camera.ProjectPoints(1, &m_frame.origin, &origin);
    int hovered = OrientationHandle_None;
    Point3d snapPoint;
    const double ox = origin.x - cx, oy = origin.y - cy;
    // The origin is tested first and wins over the axes, which all start there and would otherwise
    // compete for the same pixels.
    if (ox * ox + oy * oy <= (2 * kPickRadius) * (2 * kPickRadius)) {
        hovered = OrientationHandle_Origin;
        snapPoint = m_frame.origin;
    } else {
        // Starting at the squared limit means an axis must be within reach to count at all, and
        // after that the nearest one wins.
        double best = (3 * kPickRadius) * (3 * kPickRadius);
        for (int axis = 0; axis < 3; ++axis) {
            const Point3d end = m_frame.origin + AxisOf(m_frame, axis) * length;
            Point2d tip;
            camera.ProjectPoints(1, &end, &tip);
            const double dx = tip.x - origin.x, dy = tip.y - origin.y;
            const double squared = dx * dx + dy * dy;
            // Projects the cursor onto the axis segment. With the origin at (100,100), the tip at
            // (200,100) and the cursor at (150,110), t is 5000 / 10000 = 0.5 and the squared
            // distance is 100. The clamp keeps t on the segment, and an axis seen end-on has zero
            // length, so it takes t = 0 instead of dividing by zero.
            const double t =
                squared > 0 ? std::clamp(((cx - origin.x) * dx + (cy - origin.y) * dy) / squared, 0.0, 1.0)
                            : 0;
            const double px = origin.x + dx * t - cx, py = origin.y + dy * t - cy;
            if (px * px + py * py < best) {
                best = px * px + py * py;
                hovered = axis;
                snapPoint = m_frame.origin + (end - m_frame.origin) * t;
            }
        }
    }
    // Redrawing only on a change avoids rebuilding the overlay on each mouse move.
    if (hovered != m_hoveredHandle) {
        m_hoveredHandle = hovered;
        ShowFrame();
    }
    if (hovered != OrientationHandle_None)
        picker.SetSnapFuncPoint(snapPoint, HandleLabel(hovered));
}

void OrientationPicker::OnHandleDrag() {
    if (!m_dragPicker)
        return;
    const PointPicker& drag = m_dragPicker->Picker();
    const Point3d point = drag.GetCurrentPoint();
    // Each update starts from the frame at the press, not from the last one shown, so rotations do
    // not add up as the mouse moves.
    ParamPlane frame = m_frameBeforeDrag;
    if (m_draggedHandle == OrientationHandle_Origin) {
        frame.origin = point;
    } else {
        Viewport* viewport = drag.GetViewport();
        const Point3d planeZ = viewport ? viewport->GetConstructionPlane().zAxis : Point3d(0, 0, 1);
        // A point that gives no direction, such as one on the origin, keeps the last frame on
        // screen.
        if (!DragFrameAxis(frame, m_draggedHandle, m_lockedAxis, point, planeZ))
            return;
    }
    SetFrame(frame);
}

void OrientationPicker::ClickAxis(int axis) {
    m_lockedAxis = ToggleLockedAxis(m_lockedAxis, axis);
    ShowFrame();
}

// Runs a nested point pick for the length of one drag, with OnHandleDrag updating the frame as the
// pointer moves. Returns only when the drag has finished or been cancelled.
void OrientationPicker::RunHandleDrag(int handle) {
    m_dragPicker = NewPointPicker();
    if (!m_dragPicker)
        return;
    PointPicker& drag = m_dragPicker->Picker();
    // The point picked last for the origin, with its snaps, serves as the base point; before there
    // is one, the frame's origin does.
    if (m_hasBasePoint)
        drag.SetBasePoint(m_basePoint, &m_baseSnaps);
    else
        drag.SetBasePoint(m_frame.origin);
    m_dragPicker->bindFunc(m_dragCallback.Get(), nullptr);
    drag.finishOnMouseUp = true;
    // With another axis locked, the dragged one can only turn about it, so the pick is kept to the
    // plane through the origin perpendicular to the lock. The axes are permuted cyclically to make
    // the locked one the plane's normal: for x it is (y, z, x). A locked z needs no change.
    if (m_lockedAxis >= 0 && handle != OrientationHandle_Origin && handle != m_lockedAxis) {
        ParamPlane plane = m_frame;
        if (m_lockedAxis == 0)
            plane.Set(m_frame.origin, m_frame.yAxis, m_frame.zAxis, m_frame.xAxis);
        else if (m_lockedAxis == 1)
            plane.Set(m_frame.origin, m_frame.zAxis, m_frame.xAxis, m_frame.yAxis);
        drag.RestrictToPlane(plane, true);
        drag.disableVerticalStraightSnap = true;
    }
    // Both members must be set before the wait, because the drag callback reads them while it
    // runs.
    m_draggedHandle = handle;
    m_frameBeforeDrag = m_frame;
    const bool finished = m_dragPicker->WaitForEvent() && m_dragPicker->result == WaitResult_Finished;
    // A cancelled drag goes through SetFrame so that the bound targets return to the old frame
    // along with the display.
    if (!finished) {
        SetFrame(m_frameBeforeDrag);
    } else if (handle == OrientationHandle_Origin) {
        m_hasBasePoint = true;
        m_basePoint = drag.GetCurrentPoint();
        m_baseSnaps = drag.GetCurrentSnaps();
    } else if (m_lockedAxis < 0) {
        // The first free drag of an axis locks it, so a following drag of another axis turns the
        // frame about it and keeps the direction just set.
        m_lockedAxis = handle;
        ShowFrame();
    }
    m_draggedHandle = OrientationHandle_None;
    m_dragPicker.Reset();
}

// One round of the second stage: wait for a press, then treat it as a click or a drag. False means
// the wait itself ended; true lets the script loop call again.
bool OrientationPicker::WaitEditAxisStage() {
    PointPicker& picker = m_picker->Picker();
    // The picker is set up again on each round. Clearing first drops the origin callback of the
    // first stage and keeps the hover callback from being added twice.
    picker.ClearSnapFuncs();
    m_picker->clearBindings();
    picker.ClearCurrentSnaps();
    m_picker->addSnapFunc(m_hoverCallback.Get(), nullptr);
    picker.onlyUseSnapFunc = true;
    picker.finishOnMouseDown = true;
    if (!m_picker->WaitForEvent())
        return false;
    // An event other than a press, or a press away from the handles, changes nothing here but
    // still returns true so that the script can look at the event.
    if (m_picker->result != WaitResult_Finished || m_hoveredHandle == OrientationHandle_None)
        return true;
    // Copied because further mouse moves during drag detection can change the hovered handle.
    const int handle = m_hoveredHandle;
    Viewport* viewport = picker.GetViewport();
    const int x = static_cast<int>(std::lround(picker.GetCursorX())),
              y = static_cast<int>(std::lround(picker.GetCursorY()));
    // A result of 1 is handled as a click and 2 as nothing to do, while any other value starts the
    // drag. Without a viewport the press counts as a click.
    const int detected = viewport ? viewport->DragDetect(x, y, 15, 220, false) : 1;
    if (detected == 2)
        return true;
    if (detected == 1) {
        // The origin has no axis to lock, so a click on it has no effect.
        if (handle != OrientationHandle_Origin)
            ClickAxis(handle);
        return true;
    }
    RunHandleDrag(handle);
    return true;
}

HRESULT OrientationPicker::waitForEvent(VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    if (!m_picker)
        return E_FAIL;
    if (m_editAxisStage) {
        *result = WaitEditAxisStage() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    const bool ended = m_picker->WaitForEvent();
    PointPicker& picker = m_picker->Picker();
    if (ended) {
        // The modifier keys are copied from the picker so that the script can read them after the
        // wait.
        m_shiftDown = picker.shiftDown;
        m_controlDown = picker.controlDown;
        m_altDown = picker.altDown;
        if (m_picker->result == WaitResult_Finished) {
            m_hasBasePoint = true;
            m_basePoint = picker.GetCurrentPoint();
            m_baseSnaps = picker.GetCurrentSnaps();
        } else if (m_picker->result == WaitResult_Event && m_picker->eventText == u"done") {
            // On "done" the default frame is applied and the wait reports true. With
            // noDefaultFrame set, the frame stays as it is and the result remains false, though
            // the call still succeeds.
            if (m_noDefaultFrame)
                return S_OK;
            SetFrame(m_defaultFrame);
        }
    }
    *result = ended ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// This and the next three methods forward to the inner picker, which is the object actually
// waiting and so holds the event and cancel state.
HRESULT OrientationPicker::get_event(BSTR* text) {
    return m_picker ? m_picker->get_event(text) : E_FAIL;
}
HRESULT OrientationPicker::get_cancelReason(BSTR* text) {
    return m_picker ? m_picker->get_cancelReason(text) : E_FAIL;
}
HRESULT OrientationPicker::cancel() {
    return m_picker ? m_picker->cancel() : E_FAIL;
}
HRESULT OrientationPicker::allowNestedCancel(VARIANT_BOOL allow) {
    return m_picker ? m_picker->allowNestedCancel(allow) : E_FAIL;
}

// Null or an object that cannot be read as a frame is ignored: the earlier default stays and the
// call still succeeds.
HRESULT OrientationPicker::setDefaultFrame(IDispatch* frame) {
    ComPtr<IVynCoordinateFrame> readable;
    ParamPlane plane;
    if (frame &&
        SUCCEEDED(frame->QueryInterface(IID_IVynCoordinateFrame, reinterpret_cast<void**>(&readable))) &&
        ScriptFrameToParamPlane(readable.Get(), &plane) == S_OK)
        m_defaultFrame = plane;
    return S_OK;
}
HRESULT OrientationPicker::put_noDefaultFrame(VARIANT_BOOL value) {
    m_noDefaultFrame = value != 0;
    return S_OK;
}
HRESULT OrientationPicker::get_noDefaultFrame(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = m_noDefaultFrame ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT OrientationPicker::get_frame(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    return CreateScriptCoordinateFrame(m_frame, frame);
}

// Only switches the mode; the next waitForEvent call does the waiting. If the frame was aligned to
// an object, its z axis starts out locked, so dragging x or y keeps that direction.
HRESULT OrientationPicker::initEditAxisStage() {
    m_editAxisStage = true;
    if (m_aligned) {
        m_lockedAxis = OrientationHandle_Z;
        ShowFrame();
    }
    return S_OK;
}

// The target is kept referenced until clearBindings and gets its first value at the next SetFrame,
// not at the moment of binding. Null is ignored.
HRESULT OrientationPicker::bindResultFrame(IDispatch* target) {
    if (target)
        m_bindings.emplace_back(target);
    return S_OK;
}
HRESULT OrientationPicker::clearBindings() {
    m_bindings.clear();
    return S_OK;
}

// Returns to the first stage for another pick. The bound targets, the default frame and the
// noDefaultFrame setting are kept.
HRESULT OrientationPicker::reset() {
    HideFrame();
    if (m_picker) {
        PointPicker& picker = m_picker->Picker();
        picker.ClearCurrentSnaps();
        picker.ClearSnapFuncs();
        m_picker->clearBindings();
        // Undoes what the second stage set; left on, the picker would accept only snap function
        // points and finish at the press.
        picker.onlyUseSnapFunc = false;
        picker.finishOnMouseDown = false;
        picker.Reset();
    }
    m_hoveredHandle = m_lockedAxis = OrientationHandle_None;
    // Comes after the picker has been cleared, because it binds the origin callback that clearing
    // would remove.
    ResetState();
    return S_OK;
}

// Generates the read-only modifier getters. Their values come from the last first-stage wait that
// returned true and are cleared by reset.
#define VYN_ORIENTATION_FLAG(name, field)                                                                    \
    HRESULT OrientationPicker::get_##name(VARIANT_BOOL* value) {                                             \
        if (!value)                                                                                          \
            return E_POINTER;                                                                                \
        *value = field ? VARIANT_TRUE : VARIANT_FALSE;                                                       \
        return S_OK;                                                                                         \
    }
VYN_ORIENTATION_FLAG(shiftDown, m_shiftDown)
VYN_ORIENTATION_FLAG(controlDown, m_controlDown)
VYN_ORIENTATION_FLAG(altDown, m_altDown)

ComPtr<OrientationPicker> CreateOrientationPicker() {
    return MakeCom<OrientationPicker>();
}

// Lists the members under the names scripts use. Only noDefaultFrame can be assigned; the other
// properties are read-only.
VYN_DESCRIBE_INTERFACE(IVynOrientationPicker) {
    using O = IVynOrientationPicker;
    b.At(6)
        .Method<&O::setDefaultFrame>(u"setDefaultFrame")
        .Property<&O::get_noDefaultFrame, &O::put_noDefaultFrame>(u"noDefaultFrame")
        .PropertyGet<&O::get_frame>(u"frame")
        .Method<&O::initEditAxisStage>(u"initEditAxisStage")
        .Method<&O::bindResultFrame>(u"bindResultFrame")
        .Method<&O::clearBindings>(u"clearBindings")
        .Method<&O::reset>(u"reset")
        .PropertyGet<&O::get_shiftDown>(u"shiftDown")
        .PropertyGet<&O::get_controlDown>(u"controlDown")
        .PropertyGet<&O::get_altDown>(u"altDown");
}
