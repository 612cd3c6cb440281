/*
 * Turns mouse events and typed values into picked 3D points and passes each new point on to bound
 * functions, factory inputs, frames and points. A mouse event first goes through TrackMouse; a
 * move then ends in FireBindings, while a click ends in PickPoint, which also appends to the
 * command's point history. A drag instead starts a construction line, and until that line is
 * finished the mouse edits the line and no binding fires. The active picker, the point history and
 * the latest construction line are shared by all pickers, and menu commands and drawing reach the
 * picker through hooks that look up the active one. BeginWait and EndWait must get the same nested
 * flag, since one pushes the history and the other pops it.
 */
#include "input/PointPicker.h"

#include <cmath>
#include <cwctype>

#include "display/PaintPicker.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportScript.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "factory/ActiveFactories.h"
#include "factory/DispatchGlue.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PickedPointHistory.h"
#include "input/SnapLocation.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/FactoryInterfaces.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/ViewObject.h"

using platform::WString;

namespace {

constexpr int kVkShift = 0x10;
constexpr const char16_t* kConstructionLineMenu = u"ConstructionLineMenu.htm";

PointPicker* g_activePicker = nullptr;

// The construction line made last by a picker; the document's removal of it ends it.
CComClassPtr<GeomObjectBase>& CurrentConstructionLineSlot() {
    // One slot for all pickers, so a line drawn during one pick can still be moved or rotated
    // during a later one.
    static CComClassPtr<GeomObjectBase> line;
    return line;
}

// With one of these two snaps alone, the base point moves as well as the picked one, and
// m_relocatedBasePoint replaces the usual base. A second snap in the list makes this false, and
// the base then stays where it was.
bool IsSingleRelocatingSnap(const std::vector<ObjectSnapInfo>& snaps) {
    return snaps.size() == 1 && (snaps[0].type == ObjectSnap_PerpPerp || snaps[0].type == ObjectSnap_TanTan);
}

bool KeyDown(int key) {
    return IsViewportKeyDown(key);
}

// The tag sits 16 pixels right of and 16 above the given position, with fractions cut off first:
// (100.7, 50.2) gives (116, 34). A null viewport gets no tag.
void PlaceMenuTag(Viewport* viewport, double x, double y) {
    if (!viewport)
        return;
    ViewportTag tag;
    tag.x = static_cast<int>(x) + 16;
    tag.y = static_cast<int>(y) - 16;
    tag.width = tag.height = 16;
    tag.text = kConstructionLineMenu;
    viewport->GetTags().push_back(tag);
    viewport->Invalidate();
}

} // namespace

ConstructionLine* GetCurrentConstructionLine() {
    CComClassPtr<GeomObjectBase>& slot = CurrentConstructionLineSlot();
    if (!slot)
        return nullptr;
    // A line that has left the database, for instance by deletion, is forgotten here at the next
    // request, so callers get null and need no check of their own.
    if (slot->GetDatabaseState() != ObjectDatabaseState_InDatabase) {
        slot = nullptr;
        return nullptr;
    }
    return AsConstructionLine(slot.Get());
}

// The comparison ignores case. A null or empty name means the default mode; an unknown name
// returns false and leaves the mode untouched.
bool StickToSurfacesModeFromName(const char16_t* name, std::int32_t* mode) {
    if (!name || !*name) {
        *mode = StickToSurfaces_Default;
        return true;
    }
    for (std::int32_t m = StickToSurfaces_Default; m <= StickToSurfaces_None; ++m) {
        const char16_t* candidate = StickToSurfacesModeName(m);
        const char16_t* a = name;
        const char16_t* b = candidate;
        while (*a && *b && std::towlower(*a) == std::towlower(*b))
            ++a, ++b;
        // Both strings must be used up, or a name would match its own prefix: "maxplanes" against
        // "max" stops with "planes" left over and goes on to the next candidate.
        if (!*a && !*b) {
            *mode = m;
            return true;
        }
    }
    return false;
}

const char16_t* StickToSurfacesModeName(std::int32_t mode) {
    // The order must follow the enum's values, because the mode is the index and
    // StickToSurfacesModeFromName searches through this same table.
    static const char16_t* const kNames[] = {u"default", u"max", u"maxplanes", u"min", u"none"};
    return mode >= 0 && mode <= 4 ? kNames[mode] : kNames[0];
}

PointPickerSettings& GetPointPickerSettings() {
    static PointPickerSettings settings;
    return settings;
}

// Looks for the settings in three places: the installed reader, then the drawing aids object, then
// built-in defaults. The defaults are static because the result is a reference.
const DrawingAidsSettings& PickerDrawingAids() {
    const PointPickerSettings& s = GetPointPickerSettings();
    if (s.drawingAids)
        return s.drawingAids();
    if (DrawingAidsObject* aids = GetDrawingAidsObject())
        return aids->Settings();
    static const DrawingAidsSettings defaults;
    return defaults;
}

PointPicker* PointPicker::GetActive() {
    return g_activePicker;
}

// Null ends picking but leaves the hooks installed; they then find no active picker and do
// nothing.
void PointPicker::SetActive(PointPicker* picker) {
    g_activePicker = picker;
    if (picker)
        InstallPointPickerHooks();
}

// No hook captures a picker. Each asks for the active one when it is called, so the hooks stay
// valid when a picker is destroyed or replaced, and installing them again is harmless.
void InstallPointPickerHooks() {
    DrawingAidsPickerHooks& hooks = GetDrawingAidsPickerHooks();
    hooks.isPicking = [] { return PointPicker::GetActive() != nullptr; };
    hooks.repositionConstructionLine = [] {
        if (PointPicker* p = PointPicker::GetActive())
            p->RepositionConstructionLine(false);
    };
    hooks.reorientConstructionLine = [] {
        if (PointPicker* p = PointPicker::GetActive())
            p->RepositionConstructionLine(true);
    };
    hooks.rotateConstructionLine = [](double degrees) {
        if (PointPicker* p = PointPicker::GetActive())
            p->RotateConstructionLine(degrees);
    };
    hooks.setConstructionLineDivSnap = [](double divisions) {
        if (PointPicker* p = PointPicker::GetActive())
            p->SetConstructionLineDivSnap(divisions);
    };
    hooks.projectConstructionLine = [] {
        if (PointPicker* p = PointPicker::GetActive())
            p->ProjectConstructionLine();
    };
    hooks.refreshSnapCandidates = [] {
        if (PointPicker* p = PointPicker::GetActive())
            p->ClearSnapCaches();
    };
    // Hidden lines turned on or off change what can be snapped to as well.
    GetViewObjectHooks().refreshSnapCandidates = hooks.refreshSnapCandidates;
    GetViewportServices().hasActivePointPicker = [] { return PointPicker::GetActive() != nullptr; };
    // False tells the painter that no picker is waiting; the state is then left unfilled.
    SetPaintPickerProvider([](PaintPickerState& state) {
        const PointPicker* p = PointPicker::GetActive();
        if (!p)
            return false;
        FillPaintPickerState(*p, state);
        return true;
    });
}

// Copies what painting needs from the picker, so the state holds no reference to the picker's own
// lists. Labels and candidates are cleared first, since the caller may pass a state that was
// filled before.
void FillPaintPickerState(const PointPicker& p, PaintPickerState& state) {
    state.active = true;
    state.suppressesObjectSnaps = p.disableObjectSnap || p.onlyUseSnapFunc;
    state.placingConstructionLine = p.IsCreatingLine();
    state.pickingAlongConstructionLine = p.IsProjectionOn();
    state.hasCurrentPoint = p.HasPoint();
    state.currentPoint = p.GetCurrentPoint();
    state.pickedPoints = GetPickedPointHistory().points;
    state.labels.clear();
    const WString straight = p.DisplayStraightSnapLabel();
    if (!straight.empty() && p.HasPoint()) {
        PointLabelRecord label;
        label.text = straight;
        label.anchor = p.GetCurrentPoint();
        state.labels.push_back(label);
    }
    const std::vector<ObjectSnapInfo>& snaps = p.GetCurrentSnaps();
    // A lone Axis, On or OnSrf snap can lose its label here, but the same snap beside another one
    // keeps its part in the composed label.
    const bool singleSurface = p.SuppressSingleSurfaceSnapLabel() && snaps.size() == 1 &&
                               (snaps[0].type == ObjectSnap_Axis || snaps[0].type == ObjectSnap_On ||
                                snaps[0].type == ObjectSnap_OnSrf);
    const WString snapLabel = p.DisplaySnapLabel();
    if (!snapLabel.empty() && p.HasPoint() && !singleSurface) {
        PointLabelRecord label;
        label.text = snapLabel;
        label.anchor = p.GetCurrentPoint();
        state.labels.push_back(label);
    }
    state.snapCandidates.clear();
    // Keeps the snap kind a drag started from visible at the current point. It shows only when no
    // snap holds there or the single one has its label suppressed, so two snap labels never
    // overlap.
    const std::int32_t dragKind = p.dragStartSnapKind;
    if (p.HasPoint() &&
        (dragKind == ObjectSnap_End || dragKind == ObjectSnap_Mid || dragKind == ObjectSnap_Quad ||
         dragKind == ObjectSnap_Cen) &&
        (snaps.empty() || singleSurface)) {
        PointLabelRecord label;
        label.text = SnapKindName(dragKind);
        label.anchor = p.GetCurrentPoint();
        state.labels.push_back(label);
        state.snapCandidates.push_back(p.GetCurrentPoint());
    }
    // Only these kinds get a marker at their own point; a snap such as On or End adds none here.
    for (const ObjectSnapInfo& snap : snaps)
        if (snap.type == ObjectSnap_Tan || snap.type == ObjectSnap_Perp || snap.type == ObjectSnap_Int ||
            snap.type == ObjectSnap_StraightSnapInt || snap.type == ObjectSnap_SelfInt ||
            snap.type == ObjectSnap_CPlaneInt || snap.type == ObjectSnap_PerpPerp ||
            snap.type == ObjectSnap_TanTan || snap.type == ObjectSnap_Div)
            state.snapCandidates.push_back(snap.point);
}

const PickerDisplayState* GetPickerDisplayState() {
    return g_activePicker;
}

// The working frame starts as the global construction plane when a provider is installed and
// succeeds; otherwise it keeps its default value.
PointPicker::PointPicker() {
    ParamPlane global;
    const PointPickerSettings& s = GetPointPickerSettings();
    if (s.globalConstructionPlane && s.globalConstructionPlane(&global))
        m_workingFrame = global;
}

// The hooks and the drawing use the active pointer without owning it, so it must not outlast the
// picker.
PointPicker::~PointPicker() {
    if (g_activePicker == this)
        g_activePicker = nullptr;
}

// Wait lifecycle.

void PointPicker::BeginWait(bool nested) {
    // A picker can be waited on more than once, so whatever the last wait left behind is cleared:
    // the point, coordinate locks, projection and modifier keys. Base point, restrictions and
    // bindings are kept.
    m_picked = false;
    m_hasPoint = false;
    m_forceRetrack = false;
    m_locks[0] = m_locks[1] = m_locks[2] = false;
    m_typedOffset = {};
    m_viewport = nullptr;
    m_projectionOn = false;
    receivingTypedInput = false;
    shiftDown = controlDown = altDown = false;
    ClearBaseRelativeSnapCaches();
    InvalidateViewports();
    if (nested)
        GetPickedPointHistory().Push();
    // Must follow Push. Push puts the outer wait's pending distance and angle on the stack, so a
    // nested wait finds none here and the outer one gets them back from Pop.
    TakePendingConstraints();
}

void PointPicker::TakePendingConstraints() {
    PickedPointHistory& history = GetPickedPointHistory();
    if (history.hasPendingDistance) {
        // The flag goes down before the call because SetDistanceConstraint raises it again when
        // there is still no base point. Clearing it afterwards would lose the typed value.
        history.hasPendingDistance = false;
        SetDistanceConstraint(history.pendingDistance);
    }
    if (history.hasPendingAngle) {
        history.hasPendingAngle = false;
        SetAngleConstraint(history.pendingAngle);
    }
}

void PointPicker::EndWait(bool nested) {
    // Puts back the outer wait's points, snaps and pending values; picks made in the nested wait
    // are dropped from the history.
    if (nested)
        GetPickedPointHistory().Pop();
    const PointPickerSettings& s = GetPointPickerSettings();
    if (!keepCommandDisplay && s.resetCommandDisplay)
        s.resetCommandDisplay();
}

// Base point and constraints.

bool PointPicker::GetBasePoint(Point3d* point, std::vector<ObjectSnapInfo>* snaps) const {
    // The first source that applies wins: a line being drawn, a line being moved, the explicit
    // base point, the start of a line restriction, the last picked point, then the point of a
    // plane restriction. The snap list is emptied up front, so the restriction cases return it
    // empty. False leaves the point unwritten.
    if (snaps)
        snaps->clear();
    if (disableBasePt)
        return false;
    const PickedPointHistory& history = GetPickedPointHistory();
    // While a line is drawn its start is the base, so a typed distance or angle measures the line
    // and not the span from the last pick.
    if (m_creatingLine) {
        *point = m_dragStart;
        if (snaps)
            *snaps = m_startSnaps;
        return true;
    }
    if (m_movingLine) {
        *point = m_lineStart;
        if (snaps)
            *snaps = m_startSnaps;
        return true;
    }
    if (m_hasExplicitBasePoint) {
        *point = m_explicitBasePoint;
        if (snaps)
            *snaps = m_basePointSnaps;
        return true;
    }
    // Ranks above the history: even after several picks, distances along a restricting line are
    // still measured from its start.
    if (m_restrictionMode == Restriction_Line) {
        *point = m_restrictionLineStart;
        return true;
    }
    // Points and snap lists run in parallel, one list for each point, so both last entries belong
    // to the same pick.
    if (!history.points.empty()) {
        *point = history.points.back();
        if (snaps)
            *snaps = history.snaps.back();
        return true;
    }
    // Ranks below the history: the plane's point is the base only until the first point is picked.
    if (m_restrictionMode == Restriction_PlaneThroughPoint) {
        *point = m_restrictionPoint;
        return true;
    }
    return false;
}

// A distance needs a base to measure from. Without one the value waits in the history until
// TakePendingConstraints applies it. Zero or a negative distance switches the constraint off.
void PointPicker::SetDistanceConstraint(double distance) {
    Point3d base;
    if (m_creatingLine || GetBasePoint(&base)) {
        // The constraint changes the result although the cursor has not moved, so the next
        // tracking must not be skipped.
        m_forceRetrack = true;
        m_distanceOn = distance > 0;
        m_distance = distance;
        return;
    }
    PickedPointHistory& history = GetPickedPointHistory();
    history.hasPendingDistance = true;
    history.pendingDistance = distance;
}

void PointPicker::SetAngleConstraint(double degrees) {
    Point3d base;
    if (IsLineEdit() || (GetBasePoint(&base) && !onlyUseSnapFunc)) {
        m_forceRetrack = true;
        // Zero switches the constraint off, so an angle of 0 degrees cannot be held this way.
        m_angleOn = degrees != 0;
        // Kept in radians here but in degrees while pending, so TakePendingConstraints can pass
        // the pending value back in and it is converted once: 90 becomes about 1.5708.
        m_angle = degrees * M_PI / 180;
        return;
    }
    PickedPointHistory& history = GetPickedPointHistory();
    history.hasPendingAngle = true;
    history.pendingAngle = degrees;
}

// Bindings.

void PointPicker::ClearBindings() {
    boundFunctions.clear();
    postUpdateFunctions.clear();
    pointTargets.clear();
    cplaneTargets.clear();
    frameTargets.clear();
    orientationTargets.clear();
    basePointTargets.clear();
}

void PointPicker::BindCallback(std::function<void(PointPicker*)> callback) {
    // Stored with an empty name, which makes CallFunctions invoke the object itself instead of a
    // named member. The lambda holds the picker by plain pointer, so it must not be called after
    // the picker is gone.
    boundFunctions.push_back(
        {MakeCom<FunctionDispatch>(
             [this, callback](std::int32_t, const Variant*, std::uint32_t) { callback(this); }, 0),
         {}});
}

void PointPicker::BindPostUpdateCallback(std::function<void(PointPicker*)> callback) {
    postUpdateFunctions.push_back(
        {MakeCom<FunctionDispatch>(
             [this, callback](std::int32_t, const Variant*, std::uint32_t) { callback(this); }, 0),
         {}});
}

void PointPicker::CallFunctions(const std::vector<BoundFunction>& functions) {
    // A copy: a function may change the lists it is called from.
    const std::vector<BoundFunction> calls = functions;
    // Each function receives the picker as its only argument. Results and error codes are ignored,
    // so one failing function does not stop those after it.
    const Variant argument = Variant::Dispatch(m_self);
    for (const BoundFunction& f : calls) {
        if (!f.target)
            continue;
        if (f.name.empty()) {
            // DISPPARAMS takes a pointer to a changeable argument, so every direct call gets its
            // own copy of the constant one.
            Variant arg = argument;
            DISPPARAMS params;
            params.rgvarg = &arg;
            params.cArgs = 1;
            Variant result;
            f.target->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                             nullptr, nullptr);
        } else {
            Variant result;
            InvokeByName(f.target.Get(), f.name, DISPATCH_METHOD, &argument, 1, &result);
        }
    }
}

// The step says which list the target came from: 2 base point, 3 point, 4 construction plane, 5
// frame, 6 orientation. The target's type is tried as factory input, then frame, then point, and
// the first match ends the search. A reset empties factory inputs and leaves frames and points as
// they are.
void PointPicker::SetTarget(IDispatch* target, int step, bool reset) {
    if (ComPtr<IVynGeometryFactoryInput> input = QueryAs<IVynGeometryFactoryInput>(target)) {
        if (reset) {
            input->setValue(Variant());
            return;
        }
        std::int32_t type = 0;
        input->get_Type(&type);
        Point3d point = m_currentPoint;
        if (step == 2) {
            // Without a base point the target keeps its present value.
            if (!GetBasePoint(&point))
                return;
            if (IsSingleRelocatingSnap(m_currentSnaps))
                point = m_relocatedBasePoint;
        }
        // A point input accepts only a base point or a picked point; plane, frame and orientation
        // bindings leave it unchanged.
        if (type == FactoryInput_Point) {
            if (step == 2 || step == 3) {
                // Only the picked point carries the current snaps. A base point is passed without
                // snaps, as the current ones belong to the other end.
                ComPtr<PickedPoint> picked = NewPickedPoint(
                    point, m_cursorX, m_cursorY, step == 3 ? m_currentSnaps : std::vector<ObjectSnapInfo>{},
                    GetViewportScript(m_viewport).Get());
                input->setValue(Variant::Dispatch(static_cast<IVynPoint*>(picked.Get())));
            }
        } else if (type == FactoryInput_CoordinateFrame) {
            // Starts from the frame already in the input, or the working frame if it has none, so
            // several bindings can each set their part. Steps 2 and 3 move only the origin, 6
            // turns only the axes, 4 takes the whole working frame, and 5 takes its axes with the
            // origin at the current point.
            ParamPlane frame = m_workingFrame;
            Variant present;
            if (SUCCEEDED(input->getValue(&present)) && present.vt == VT_DISPATCH && present.pdispVal)
                if (ComPtr<IVynCoordinateFrame> presentFrame = QueryAs<IVynCoordinateFrame>(present.pdispVal))
                    ScriptFrameToParamPlane(presentFrame.Get(), &frame);
            if (step == 2 || step == 3)
                frame.origin = point;
            else if (step == 4)
                frame = m_workingFrame;
            else if (step == 5) {
                frame = m_workingFrame;
                frame.origin = m_currentPoint;
            } else {
                frame.xAxis = m_workingFrame.xAxis;
                frame.yAxis = m_workingFrame.yAxis;
                frame.zAxis = m_workingFrame.zAxis;
            }
            Variant value;
            CoordinateFrameToVariant(frame, &value);
            input->setValue(value);
        }
        return;
    }
    if (reset)
        return;
    if (ComPtr<IVynCoordinateFrame> frameTarget = QueryAs<IVynCoordinateFrame>(target)) {
        ParamPlane frame = m_workingFrame;
        if (step == 5)
            frame.origin = m_currentPoint;
        // An orientation binding turns the target but keeps its origin. If the target's frame
        // cannot be read, it gets the whole working frame.
        if (step == 6) {
            ParamPlane present;
            if (SUCCEEDED(ScriptFrameToParamPlane(frameTarget.Get(), &present))) {
                present.xAxis = m_workingFrame.xAxis;
                present.yAxis = m_workingFrame.yAxis;
                present.zAxis = m_workingFrame.zAxis;
                frame = present;
            }
        }
        SetScriptFrameFromParamPlane(frameTarget.Get(), frame);
        return;
    }
    if (ComPtr<IVynPoint> pointTarget = QueryAs<IVynPoint>(target)) {
        Point3d point = m_currentPoint;
        if (step == 2) {
            if (!GetBasePoint(&point))
                return;
            if (IsSingleRelocatingSnap(m_currentSnaps))
                point = m_relocatedBasePoint;
        }
        pointTarget->set(point.x, point.y, point.z);
    }
}

void PointPicker::FireBindings(bool reset) {
    // Repeated calls for an unchanged point cost nothing; a reset goes through regardless.
    if (!reset && !m_changedSinceNotify)
        return;
    // Cleared before anything is called, so a change made by a bound function is still pending for
    // the next call instead of being wiped out.
    m_changedSinceNotify = false;
    CallFunctions(boundFunctions);
    // The order is fixed: the position in this array plus 2 is the step SetTarget expects, so a
    // list moved here changes what its targets receive. Base points come first, so later lists add
    // to a frame input that already has its origin.
    const std::vector<ComPtr<IDispatch>>* lists[] = {&basePointTargets, &pointTargets, &cplaneTargets,
                                                     &frameTargets, &orientationTargets};
    bool any = false;
    for (int i = 0; i < 5; ++i) {
        // A copy, since setting a target may run code that changes the lists during the loop.
        const std::vector<ComPtr<IDispatch>> targets = *lists[i];
        any = any || !targets.empty();
        for (const ComPtr<IDispatch>& target : targets)
            if (target)
                SetTarget(target.Get(), i + 2, reset);
    }
    // One update after all targets are set, so factories do not rebuild for each input. The
    // post-update functions come after it and can rely on the updated factories.
    if (any)
        UpdateActiveFactories();
    CallFunctions(postUpdateFunctions);
}

// Picking.

void PointPicker::PickPoint() {
    // During a line edit a click ends the line and not the wait: nothing is appended to the
    // history and no binding fires.
    if (IsLineEdit()) {
        FinishConstructionLine();
        return;
    }
    m_picked = true;
    m_hasPoint = true;
    if (m_finish)
        m_finish();
    // Must come before Append. GetBasePoint reads the last point of the history, so bindings fired
    // later would receive the new point as its own base.
    FireBindings(false);
    PickedPointHistory& history = GetPickedPointHistory();
    // The snap holds only between the two moved points, so the previous pick is corrected to the
    // relocated base before the new point is added.
    if (IsSingleRelocatingSnap(m_currentSnaps) && !history.points.empty())
        history.points.back() = m_relocatedBasePoint;
    history.Append(m_currentPoint, m_currentSnaps);
    // A typed distance or angle holds for one pick; the next point starts unconstrained.
    m_distanceOn = m_angleOn = false;
    ClearBaseRelativeSnapCaches();
    InvalidateViewports();
}

// A typed point goes through the constraints like a tracked one. The change flag is set by hand
// because no mouse tracking did it, and without it PickPoint would fire no bindings.
void PointPicker::SetTypedPoint(const Point3d& point) {
    m_currentPoint = point;
    ApplyConstraints();
    m_changedSinceNotify = true;
    PickPoint();
}

// Fixes one coordinate of the current point; 0, 1 and 2 are x, y and z. The index counts on from
// x, so Point3d must keep its three members adjacent and in that order. An infinite or NaN value
// or another axis is ignored.
void PointPicker::SetCoordinate(int axis, double value) {
    if (!std::isfinite(value) || axis < 0 || axis > 2)
        return;
    (&m_currentPoint.x)[axis] = value;
    m_locks[axis] = true;
    // The third locked coordinate finishes the pick. Typing x = 1 and y = 2 only locks them; z = 3
    // then picks (1, 2, 3), as adjusted by the constraints.
    if (m_locks[0] && m_locks[1] && m_locks[2]) {
        ApplyConstraints();
        m_changedSinceNotify = true;
        PickPoint();
    }
}

// Goes back to an unrestricted picker without bindings. The explicit base point and the script
// snap points stay; ClearBasePoint and ClearSnapPoints remove those.
void PointPicker::Reset() {
    m_restrictionMode = Restriction_None;
    disableStraightSnap = disableVerticalStraightSnap = noTangentPerpendicularNormalStraightSnaps = false;
    disableObjectSnap = enableOnObjectSnap = allowMidObjectSnap = disableTanPerpObjectSnap = false;
    disableSnapToBasePt = false;
    stickToSurfacesMode = StickToSurfaces_Default;
    disabledStraightSnapAngles.clear();
    ClearBindings();
    snapFunctions.clear();
    snapPostFunctions.clear();
    onlyUseSnapFunc = false;
    m_restrictionObject = nullptr;
    m_distanceOn = m_angleOn = false;
    ClearSnapCaches();
}

void PointPicker::ClearCurrentSnaps() {
    m_currentSnaps.clear();
    m_previousStraightSnaps.clear();
    ClearSnapCaches();
}

void PointPicker::ClearSnapCaches() {
    m_caches.Clear();
}

// A pick, a set or cleared base point and the start or end of a construction line all call this,
// as each changes what GetBasePoint returns and with it the snaps measured from there.
void PointPicker::ClearBaseRelativeSnapCaches() {
    m_caches.ClearBaseRelative();
}

// Restrictions.

void PointPicker::RestrictToPlaneThroughPoint(const Point3d& point, bool projectAll) {
    m_restrictionMode = Restriction_PlaneThroughPoint;
    m_restrictionPoint = point;
    m_restrictionProjectAll = projectAll;
}

void PointPicker::RestrictToPlane(const ParamPlane& plane, bool projectAll) {
    m_restrictionMode = Restriction_Plane;
    m_restrictionPlane = plane;
    m_restrictionProjectAll = projectAll;
}

bool PointPicker::RestrictToLine(const Point3d& start, const Point3d& end, bool projectAll) {
    // Two points this close give no direction. The call is refused and a restriction set earlier
    // stays in force.
    if (PointDistance(start, end) <= 1e-12)
        return false;
    m_restrictionMode = Restriction_Line;
    m_restrictionLineStart = start;
    m_restrictionLineEnd = end;
    m_restrictionLineProjectAll = projectAll;
    return true;
}

void PointPicker::RestrictToObject(GeomObjectBase* object) {
    // Null lifts whatever restriction is set, not just one to an object.
    if (!object) {
        m_restrictionMode = Restriction_None;
        m_restrictionObject = nullptr;
        return;
    }
    // These are the same switches a script can set, and they outlast the restriction itself; Reset
    // turns them off again.
    disableStraightSnap = enableOnObjectSnap = disableTanPerpObjectSnap = true;
    m_restrictionMode = Restriction_Object;
    m_restrictionObject = object->GetScriptInterface();
}

void PointPicker::SetBasePoint(const Point3d& point, const std::vector<ObjectSnapInfo>* snaps) {
    // Passing no snaps leaves the list empty, so snaps of an earlier base point are never paired
    // with the new one.
    m_basePointSnaps.clear();
    if (snaps)
        m_basePointSnaps = *snaps;
    m_explicitBasePoint = point;
    m_hasExplicitBasePoint = true;
    ClearBaseRelativeSnapCaches();
}

void PointPicker::ClearBasePoint() {
    m_basePointSnaps.clear();
    m_hasExplicitBasePoint = false;
    ClearBaseRelativeSnapCaches();
}

bool PointPicker::HasRelocatedBasePoint() const {
    return IsSingleRelocatingSnap(m_currentSnaps);
}

ParamPlane PointPicker::GetPointFrame() const {
    ParamPlane frame = m_workingFrame;
    frame.origin = m_currentPoint;
    return frame;
}

ParamPlane PointPicker::GetOrientedPointFrame() const {
    ParamPlane frame = GetPointFrame();
    // In a parallel view whose plane axes are parallel to the frame's, the view's own axes are
    // used, so the frame is oriented as the user sees it. The origin stays at the current point.
    if (m_viewport && !m_viewport->GetCamera().IsPerspective()) {
        const ParamPlane& view = m_viewport->GetConstructionPlane();
        if (VectorsParallel(frame.xAxis, view.xAxis) && VectorsParallel(frame.yAxis, view.yAxis)) {
            frame.xAxis = view.xAxis;
            frame.yAxis = view.yAxis;
            frame.zAxis = view.zAxis;
        }
    }
    return frame;
}

// Script snaps.

void PointPicker::AddCustomSnapPoint(const Point3d& point, platform::WStringView label) {
    m_scriptSnapPoints.push_back({point, WString(label)});
}

void PointPicker::ClearSnapPoints() {
    m_scriptSnapPoints.clear();
    // The index refers to the list just emptied; left as it was, it could select an unrelated
    // point added later.
    m_chosenScriptSnapPoint = -1;
}

void PointPicker::SetSnapFuncPoint(const Point3d& point, platform::WStringView label) {
    m_snapFuncPoint = {point, WString(label)};
    m_snapFuncPointSet = true;
}

// Either output may be null when the caller needs only the other. An index past the end returns
// false and writes nothing.
bool PointPicker::GetCustomSnapPoint(std::size_t index, Point3d* point, WString* label) const {
    if (index >= m_scriptSnapPoints.size())
        return false;
    if (point)
        *point = m_scriptSnapPoints[index].point;
    if (label)
        *label = m_scriptSnapPoints[index].label;
    return true;
}

bool PointPicker::GetSnapFuncPoint(Point3d* point, WString* label) const {
    if (!m_snapFuncPointSet)
        return false;
    if (point)
        *point = m_snapFuncPoint.point;
    if (label)
        *label = m_snapFuncPoint.label;
    return true;
}

void PointPicker::ClearSnapFuncs() {
    snapFunctions.clear();
    snapPostFunctions.clear();
    m_snapFuncPointSet = false;
}

// Drops only the point a snap function supplied; the functions stay registered, unlike in
// ClearSnapFuncs.
void PointPicker::ClearSnapFuncPoint() {
    m_snapFuncPointSet = false;
    m_snapFuncPoint.label.clear();
}

void PointPicker::SetRadialIntersection(const ParamPlane& frame, const Point3d& point) {
    // The circle lies in the frame's plane, centred on its origin, and passes through the point's
    // projection. With the world frame and the point (3, 4, 7) the projection is (3, 4, 0) and the
    // radius 5.
    const Point3d onPlane = frame.ProjectPoint(point);
    const double r = PointDistance(onPlane, frame.origin);
    // Written as a negation so that a NaN radius is refused along with a zero one. The previous
    // radial curve then stays.
    if (!(r > 1e-12))
        return;
    Curve* circle = CreateCircleObject(frame, r, nullptr);
    if (!circle)
        return;
    m_radialCurve = circle->GetScriptInterface();
    ClearSnapCaches();
}

// Mouse handling.

void PointPicker::OnMouseMove(Viewport* viewport, int x, int y) {
    // While a value is being typed, mouse moves must not shift the point under it.
    if (receivingTypedInput)
        return;
    const PointPickerSettings& settings = GetPointPickerSettings();
    // With no point under the cursor the text fields are emptied and the bound targets keep their
    // last values.
    if (!TrackMouse(viewport, x, y)) {
        if (settings.clearPointTextFields)
            settings.clearPointTextFields();
        return;
    }
    if (settings.setPointTextFields) {
        Point3d base;
        const PickedPointHistory& history = GetPickedPointHistory();
        if (GetBasePoint(&base)) {
            const double distance = PointDistance(base, m_currentPoint);
            const Point3d local = m_workingFrame.ToLocalDirection(m_currentPoint - base);
            // The angle is measured in the working frame's xy plane and brought into 0 to 360.
            // Straight down gives -90 and so 270; with signed angles it goes back to -90.
            double angle = std::atan2(local.y, local.x) * 180 / M_PI;
            if (angle < 0)
                angle += 360;
            // A tiny negative angle such as -1e-14 becomes 360 after the addition; it is shown as
            // 0.
            if (std::fabs(angle - 360) <= 1e-12)
                angle = 0;
            if (signedAngles && angle > 180)
                angle -= 360;
            settings.setPointTextFields(m_currentPoint, &distance, &angle);
        } else {
            // Without a base there is nothing to measure, so the fields show the values typed in
            // advance, or none.
            settings.setPointTextFields(m_currentPoint,
                                        history.hasPendingDistance ? &history.pendingDistance : nullptr,
                                        history.hasPendingAngle ? &history.pendingAngle : nullptr);
        }
    }
    if (IsLineEdit())
        FollowConstructionLine();
    else
        FireBindings(false);
    if (viewport)
        viewport->Invalidate();
}

void PointPicker::OnMouseDown(Viewport* viewport, int x, int y) {
    if (receivingTypedInput)
        return;
    inMouseDown = true;
    if (TrackMouse(viewport, x, y)) {
        // Read before DragDetect, which may wait for the mouse, so the stored modifiers are those
        // held at the press even if a key is released meanwhile.
        const bool shift = KeyDown(kVkShift), ctrl = KeyDown(vynmsg::VK_CONTROL),
                   alt = KeyDown(vynmsg::VK_MENU);
        auto storeModifiers = [&] {
            shiftDown = shift;
            controlDown = ctrl;
            altDown = alt;
        };
        // Picks at the press itself; drag detection is skipped, so no construction line can be
        // started in this mode.
        if (finishOnMouseDown) {
            storeModifiers();
            PickPoint();
        } else if (IsLineEdit() || onlyUseSnapFunc) {
            PickPoint();
        } else {
            // A result of 1 is taken as a click and picks; 0 is taken as a drag and starts a
            // construction line; any other value does neither. Without a viewport the press counts
            // as a click.
            const int decision = viewport ? viewport->DragDetect(x, y, 15, 220, false) : 1;
            if (decision == 1) {
                storeModifiers();
                PickPoint();
            } else if (decision == 0) {
                StartConstructionLine();
            }
        }
    }
    inMouseDown = false;
}

void PointPicker::OnMouseUp(Viewport* viewport, int x, int y) {
    if (receivingTypedInput)
        return;
    inMouseUp = true;
    // The release ends a line begun by dragging. If tracking fails at the release, the edit goes
    // on and a later click or release can finish it.
    if (IsLineEdit()) {
        if (TrackMouse(viewport, x, y)) {
            FinishConstructionLine();
            InvalidateViewports();
        }
    } else if (finishOnMouseUp && TrackMouse(viewport, x, y)) {
        // Here the keys held at the release count, not those at the press.
        shiftDown = KeyDown(kVkShift);
        controlDown = KeyDown(vynmsg::VK_CONTROL);
        altDown = KeyDown(vynmsg::VK_MENU);
        PickPoint();
    }
    inMouseUp = false;
}

void PointPicker::OnMouseLeave() {
    // Moving from one viewport into another is not leaving, so nothing happens while some viewport
    // is under the cursor. A line edit is never interrupted.
    if (!resetOnMouseLeave || IsLineEdit() || GetViewportUnderCursor())
        return;
    Point3d base;
    if (GetBasePoint(&base)) {
        m_currentPoint = base;
        m_currentSnaps.clear();
        m_previousStraightSnaps.clear();
        // Fires as a reset, which empties bound factory inputs so that no preview built from the
        // last point remains.
        FireBindings(true);
    }
}

// Construction lines.

void PointPicker::StartConstructionLine() {
    m_creatingLine = true;
    m_dragStart = m_lineStart = m_lineEnd = m_currentPoint;
    m_startSnaps = std::move(m_currentSnaps);
    // The list was moved from just above, which leaves its content unspecified, so it is cleared
    // explicitly.
    m_currentSnaps.clear();
    m_hasPoint = false;
    m_locks[0] = m_locks[1] = m_locks[2] = false;
    ClearBaseRelativeSnapCaches();
    // Distance and angle of the interrupted pick are set aside, since the line has its own.
    // FinishConstructionLine puts them back.
    m_parkedDistanceOn = m_distanceOn;
    m_parkedDistance = m_distance;
    m_parkedAngleOn = m_angleOn;
    m_parkedAngle = m_angle;
    m_distanceOn = m_angleOn = false;
    // Must come after the constraints are cleared, or it would be undone. A distance of 50 typed
    // before the first pick had no base and was pending; the drag start now supplies one, so it
    // sets the length of this line.
    TakePendingConstraints();
}

void PointPicker::FollowConstructionLine() {
    if (m_creatingLine) {
        // A PerpPerp or TanTan snap moves the start too. It is worked out afresh from the drag
        // start on each move, so the start returns when the snap ends.
        m_lineStart = IsSingleRelocatingSnap(m_currentSnaps) ? m_relocatedBasePoint : m_dragStart;
        m_lineEnd = m_currentPoint;
    } else if (m_movingLine) {
        if (ConstructionLine* line = GetCurrentConstructionLine()) {
            // For a line from (0, 0, 0) to (10, 0, 0) and the cursor at (2, 3, 0), moving gives
            // (2, 3, 0) to (12, 3, 0). Rotating keeps the start and puts the end at (2, 3, 0), so
            // the length may change.
            if (!m_rotateMode)
                line->SetLine(Line3d(m_currentPoint, m_currentPoint + (m_lineEnd - m_lineStart)));
            else if (PointDistanceSquared(m_currentPoint, m_lineStart) > 1e-24)
                line->SetLine(Line3d(m_lineStart, m_currentPoint));
        }
    }
    InvalidateViewports();
}

void PointPicker::FinishConstructionLine() {
    if (m_creatingLine) {
        m_creatingLine = false;
        m_lineStart = IsSingleRelocatingSnap(m_currentSnaps) ? m_relocatedBasePoint : m_dragStart;
        // A drag that ends exactly where it began makes no line, but the parked constraints below
        // are still restored.
        if (m_currentPoint.x != m_lineStart.x || m_currentPoint.y != m_lineStart.y ||
            m_currentPoint.z != m_lineStart.z) {
            m_lineEnd = m_currentPoint;
            CComClassPtr<GeomObjectBase> line(CreateConstructionLine(Line3d(m_lineStart, m_lineEnd), true));
            if (line) {
                GetGeometryDatabase()->AddObject(line.Get());
                CurrentConstructionLineSlot() = line;
                PlaceMenuTag(m_viewport, m_cursorX, m_cursorY);
            }
        }
        m_distanceOn = m_parkedDistanceOn;
        m_distance = m_parkedDistance;
        m_angleOn = m_parkedAngleOn;
        m_angle = m_parkedAngle;
    } else if (m_movingLine) {
        m_movingLine = false;
        if (ConstructionLine* line = GetCurrentConstructionLine()) {
            FollowConstructionLine();
            ClearSnapCaches();
            PlaceMenuTag(m_viewport, m_cursorX, m_cursorY);
            // Reverses what RepositionConstructionLine set, so the line can be hit and snapped to
            // again. The snap cache and hit-test map are renewed because they were built without
            // it.
            line->SetFlag(GeomObjectFlag_HitTestOff, false);
            ClearActivePointPickerSnapCache();
            InvalidateHitTestMap();
        }
    }
    // The point and snaps belonged to the line edit and must not count as the state of the pick
    // that now resumes.
    m_currentSnaps.clear();
    m_previousStraightSnaps.clear();
    m_hasPoint = false;
    m_locks[0] = m_locks[1] = m_locks[2] = false;
    ClearBaseRelativeSnapCaches();
    // The interrupted pick gets a current point at once from the resting cursor, without waiting
    // for a mouse move.
    ReplayMouseMove();
}

void PointPicker::ReplayMouseMove() {
    Viewport* viewport = GetViewportUnderCursor();
    if (!viewport)
        return;
    int x = 0, y = 0;
    ViewportGetCursorPos(&x, &y);
    viewport->ScreenToClient(&x, &y);
    // The cursor may stand exactly where it was last tracked, so tracking is forced.
    m_forceRetrack = true;
    OnMouseMove(viewport, x, y);
}

void PointPicker::RepositionConstructionLine(bool rotate) {
    ConstructionLine* line = GetCurrentConstructionLine();
    // Another line edit must end first, as both would use the same start, end and start snaps.
    if (!line || IsLineEdit())
        return;
    m_movingLine = true;
    m_rotateMode = rotate;
    m_lineStart = line->GetLine().start;
    m_lineEnd = line->GetLine().end;
    m_startSnaps.clear();
    // Out of hit testing and snapping while it moves.
    line->SetFlag(GeomObjectFlag_HitTestOff, true);
    // The cache may still hold snaps to the line; with them the line would snap to its own old
    // position.
    ClearActivePointPickerSnapCache();
    // The projection uses a stored copy of the line, which would no longer match once the line
    // moves.
    m_projectionOn = false;
    InvalidateHitTestMap();
}

void PointPicker::RotateConstructionLine(double degrees) {
    ConstructionLine* line = GetCurrentConstructionLine();
    if (!line || IsLineEdit())
        return;
    // The rotation axis is the plane normal of the viewport whose construction line tag is in
    // state 2. Without such a tag the last tracked viewport serves, and with neither nothing is
    // rotated.
    Viewport* viewport = nullptr;
    for (ViewPanel* panel : GetViewportManager().GetPanels())
        for (int kind = ViewportKind_Top; kind <= ViewportKind_3D && !viewport; ++kind) {
            Viewport* v = panel->GetViewport(static_cast<ViewportKind>(kind));
            for (const ViewportTag& tag : v ? v->GetTags() : std::vector<ViewportTag>{})
                if (tag.state == 2 && tag.text == kConstructionLineMenu)
                    viewport = v;
        }
    if (!viewport)
        viewport = m_viewport;
    if (!viewport)
        return;
    Point3d axis = viewport->GetConstructionPlane().zAxis;
    // The rotation formula holds only for an axis of unit length.
    axis.Normalize();
    const Line3d l = line->GetLine();
    const Point3d v = l.end - l.start;
    // Turning (10, 0, 0) by 90 degrees about (0, 0, 1) has cosine 0 and sine 1, which leaves just
    // the cross product, (0, 10, 0). The start and the length stay the same.
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // Rodrigues' rotation of the end about the axis through the start.
    const Point3d rotated = v * c + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1 - c));
    line->SetLine(Line3d(l.start, l.start + rotated));
    ClearActivePointPickerSnapCache();
    InvalidateHitTestMap();
    InvalidateViewports();
}

void PointPicker::SetConstructionLineDivSnap(double divisions) {
    ConstructionLine* line = GetCurrentConstructionLine();
    if (!line || IsLineEdit())
        return;
    line->SetDivisionSnap(true, divisions);
    ClearActivePointPickerSnapCache();
}

void PointPicker::ProjectConstructionLine() {
    ConstructionLine* line = GetCurrentConstructionLine();
    if (!line)
        return;
    m_projectionOn = true;
    // A copy, so the projection still works if the line is deleted later. BeginWait and
    // RepositionConstructionLine switch it off.
    m_projectionLine = line->GetLine();
    m_forceRetrack = true;
}

// Display state.

WString PointPicker::DisplaySnapLabel() const {
    // An object snap outranks the snap function's point; only with no such snap is the function's
    // label shown. Next comes a chosen script point, if its index is still in range, and then the
    // composed label.
    if (m_snapFuncPointSet && m_currentSnaps.empty())
        return m_snapFuncPoint.label;
    if (m_chosenScriptSnapPoint >= 0 && m_chosenScriptSnapPoint < static_cast<int>(m_scriptSnapPoints.size()))
        return m_scriptSnapPoints[m_chosenScriptSnapPoint].label;
    return ComposeSnapLabel(m_currentSnaps);
}

WString PointPicker::DisplayStraightSnapLabel() const {
    // Straight-snap labels are named against the world axes, not those of the working frame.
    const Point3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return StraightSnapLabel(m_previousStraightSnaps, signedAngles, &scriptStraightSnapAngles, axes);
}

bool PointPicker::DisplayProjection(Point3d* from, Point3d* to) const {
    if (!m_projectionRecorded)
        return false;
    *from = m_projectionFrom;
    *to = m_projectionTo;
    return true;
}

bool PointPicker::DisplayConstructionLine(Line3d* line) const {
    // Only a line still being drawn needs this, as it is not an object yet. A line being moved is
    // already in the document and is updated directly.
    if (!m_creatingLine)
        return false;
    *line = Line3d(m_lineStart, m_lineEnd);
    return true;
}

bool PointPicker::DisplayRelocatedBasePoint(Point3d* point) const {
    // The stored point means something only while such a snap holds, so the snap is checked and
    // not the point.
    if (!IsSingleRelocatingSnap(m_currentSnaps))
        return false;
    *point = m_relocatedBasePoint;
    return true;
}
