/*
 * Turns mouse presses on the object frame's grips into geometry factory runs. A press goes to the
 * highlighted grip, drag detection separates click from drag, and a drag binds a point picker to a
 * factory input so that the picked point drives the preview until commit or cancel. The rotation
 * wheel is a loop instead: it waits for a press on a circle or on the centre, runs a nested drag,
 * and adds each finished turn to an accumulated matrix handed to the factory. The shared
 * ObjectFrame singleton carries the state between these steps, so flags set on it at the start are
 * cleared again at the end.
 */
#include "input/ObjectFrameDrags.h"

#include <cmath>

#include "core/Log.h"
#include "core/StringsTable.h"
#include "display/DispatchCallback.h"
#include "display/HitTestMap.h"
#include "display/ViewFitting.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "factories/curves/MoveFactories.h"
#include "factories/curves/ObjectFrameFactories.h"
#include "factories/curves/TransformFactoryBase.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/FrameRoutines.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "objectmodel/DrawingAidsObject.h"
#include "platform/Window.h"

namespace {

constexpr int kVkControl = 0x11;
constexpr int kVkLButton = 0x01;

// Gives null for a null factory or one not built on GeometryFactoryBase, so one test of the result
// covers both. The pointer is borrowed and lives no longer than the caller's reference.
GeometryFactoryBase* Base(IVynGeometryFactory* factory) {
    return dynamic_cast<GeometryFactoryBase*>(factory);
}

// As long as no service is installed, this reports that no command is running.
bool IsCommandRunningNow() {
    const auto& running = GetViewportServices().isCommandRunning;
    return running && running();
}

Variant BoolValue(bool on) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant DoubleValue(double d) {
    Variant v;
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

Variant IntValue(std::int32_t i) {
    Variant v;
    v.vt = VT_I4;
    v.lVal = i;
    return v;
}

// The z axis is derived after x and y are set, so the order in which the two axes are passed
// decides which way the normal points.
ParamPlane PlaneOf(const Point3d& origin, const Point3d& x, const Point3d& y) {
    ParamPlane plane(origin, x, y);
    plane.UpdateZAxis();
    return plane;
}

// The snap points a corner drag offers: mirror points, the other corners and the flat snaps.
void AddCornerSnapPoints(PointPicker& picker, const FrameRect& rect, int k, const Point3d& start,
                         bool whole) {
    ObjectFrame& frame = GetObjectFrame();
    const platform::WString& mirror = core::GetStringsTable().GetText(u"Mirror");
    const platform::WString& flat = core::GetStringsTable().GetText(u"Flat snap");
    const double w = rect.width, h = rect.height;
    // Mirroring applies to whole objects; when only control points are being edited, these two
    // points are not offered.
    if (whole) {
        Point3d x, y;
        bool xu = false, yu = false;
        GetMirrorSnapPoints(rect.plane, w, h, k, x, y, xu, yu);
        if (xu)
            picker.AddCustomSnapPoint(x, mirror);
        if (yu)
            picker.AddCustomSnapPoint(y, mirror);
    }
    const Point3d dragged = rect.PointAt(k);
    // About the centre, the other three corners serve as mirror targets. Corners that coincide
    // with the dragged one (1e-24 squared is a distance of 1e-12) are left out, as happens with a
    // rectangle of zero width or height.
    if (rect.fromCorner == 0)
        for (int j = 0; j < kRotationGrip; ++j)
            if (j != k && PointDistanceSquared(rect.PointAt(j), dragged) > 1e-24)
                picker.AddCustomSnapPoint(rect.PointAt(j), mirror);
    // Grips count along x first: 0 is bottom left, 1 bottom right, 2 top left and 3 top right.
    const bool left = k == 0 || k == 2, bottom = k == 0 || k == 1;
    if (w > 1e-12) {
        // The u at which the width shrinks to nothing: the opposite side when scaling from the
        // corner, the middle when scaling about the centre. For a width of 10 and grip 0 that is
        // 10 or 5; for grip 3 it is 0 or 5.
        const double u = rect.fromCorner == 1 ? (left ? w : 0) : w / 2;
        const Point3d target = rect.plane.PointAtUV(u, bottom ? 0 : h);
        // The target is carried onto the line through the actual press point, since the press need
        // not have hit the corner exactly. The snap then changes the width without changing the
        // height.
        const Line3d line(start, start + rect.plane.xAxis);
        if (line.ClosestPoint(target, &frame.flatSnapX)) {
            frame.flatSnapXActive = true;
            picker.AddCustomSnapPoint(frame.flatSnapX, flat);
        }
    }
    // The same for the height: a rectangle already flat in y has nothing to collapse and gets no
    // snap.
    if (h > 1e-12) {
        const double v = rect.fromCorner == 1 ? (bottom ? h : 0) : h / 2;
        const Point3d target = rect.plane.PointAtUV(left ? 0 : w, v);
        const Line3d line(start, start + rect.plane.yAxis);
        if (line.ClosestPoint(target, &frame.flatSnapY)) {
            frame.flatSnapYActive = true;
            picker.AddCustomSnapPoint(frame.flatSnapY, flat);
        }
    }
}

} // namespace

ObjectFrameDragServices& GetObjectFrameDragServices() {
    static ObjectFrameDragServices services;
    return services;
}

// Compares exactly, without a tolerance. That suits the test for an untouched accumulated
// rotation, which still holds the very values it was constructed with.
bool MatricesEqual(const Matrix4d& a, const Matrix4d& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
PixelPoint ToPixelPoint(double x, double y) {
    return {int(std::lround(x)), int(std::lround(y))};
}

// The array holds four values per row, so the rows start at 0, 4, 8 and 12, and the fourth value
// of each row is ignored. A factory without the common base is left alone.
void SetFrameInputFromMatrix(const Matrix4d& matrix, IVynGeometryFactory* factory) {
    GeometryFactoryBase* base = Base(factory);
    if (!base)
        return;
    ParamPlane frame;
    frame.origin = {matrix.m[12], matrix.m[13], matrix.m[14]};
    frame.xAxis = {matrix.m[0], matrix.m[1], matrix.m[2]};
    frame.yAxis = {matrix.m[4], matrix.m[5], matrix.m[6]};
    frame.zAxis = {matrix.m[8], matrix.m[9], matrix.m[10]};
    base->SetCoordinateFrameInput(1, frame);
    base->update();
}

// A mixed selection reports whole objects: one object without selected control points is enough.
// Callers that don't need the answer pass null.
ComPtr<ObjectList> CollectFrameObjects(bool* wholeObjects) {
    ComPtr<ObjectList> list = CreateObjectList();
    bool whole = false;
    for (const auto& held : GetGeometryDatabase()->GetObjectList()) {
        GeomObjectBase* object = held.Get();
        if (!object || object->IsHidden())
            continue;
        // Control points are tested first, so an object that is selected and also has selected
        // points counts as a point edit.
        const bool points = object->IsAnyControlPointSelected();
        if (!points && !object->IsSelected())
            continue;
        IVynGeomObject* face = nullptr;
        if (SUCCEEDED(object->GetIVynGeomObject(&face)) && face)
            list->Add(face);
        whole |= !points;
    }
    if (wholeObjects)
        *wholeObjects = whole;
    return list;
}

// Sets the factory's inputs by index, previews through the picker and ends in commit or cancel.
// Input 0 takes the objects, 1 to 3 the rectangle, 4 the grip, 5 the press point, 6 the moving
// point, 9 the from-corner mode and 10 the whole-objects flag. Every way out has to clear the
// dragging flag again.
void RunFrameGripDrag(Viewport* viewport, int x, int y, const char16_t* factoryName, bool ctrlDown,
                      const FrameRect& rect, int grip) {
    ObjectFrame& frame = GetObjectFrame();
    frame.dragging = true;
    // The rotation factory can turn the frame plane while it previews, through the rotator set in
    // InstallObjectFrameFollowing, so a cancelled drag needs the old plane back.
    const ParamPlane savedPlane = frame.framePlane;
    const bool savedRotated = frame.framePlaneRotated;
    ComPtr<IVynGeometryFactory> factory;
    if (FAILED(CreateFactory(factoryName, nullptr, &factory)) || !factory || !Base(factory.Get())) {
        frame.dragging = false;
        return;
    }
    GeometryFactoryBase* base = Base(factory.Get());
    if (ctrlDown) {
        if (auto* transform = dynamic_cast<TransformFactoryBase*>(base))
            transform->originalsMode = OriginalsShown;
        base->setInput(8, BoolValue(true));
    }
    bool whole = false;
    ComPtr<ObjectList> objects = CollectFrameObjects(&whole);
    base->SetObjectListInput(0, objects.Get());
    base->SetCoordinateFrameInput(1, rect.plane);
    base->setInput(2, DoubleValue(rect.width));
    base->setInput(3, DoubleValue(rect.height));
    base->setInput(4, IntValue(grip));
    Point3d start;
    if (!viewport->PickPointOnPlane(x, y, rect.plane, &start)) {
        // Nothing was previewed yet, but the inputs were set: cancel, so that no started preview can leave
        // the originals hidden.
        base->cancel();
        frame.dragging = false;
        return;
    }
    base->SetPointInput(5, start);
    AddActiveFactory(factory.Get());
    ComPtr<IVynGeometryFactoryInput> refPoint;
    // Input 6 is bound to the picker's result point below, which is how the cursor reaches the
    // factory during the wait.
    base->getInput(6, &refPoint);
    base->setInput(9, BoolValue(frame.fromCorner == 1));
    base->setInput(10, BoolValue(whole));

    const bool corner = grip >= 0 && grip < kRotationGrip;
    // The grip diagonally opposite is 3 - grip: 0 pairs with 3 and 1 with 2. A rotation, or a
    // scale about the centre, is anchored at the centre.
    frame.dragAnchor = corner && frame.fromCorner == 1 ? rect.PointAt(3 - grip) : rect.Center();
    frame.dragRect = rect;
    frame.dragGrip = grip;
    frame.dragIncludesWholeObjects = whole;
    // Cleared before AddCornerSnapPoints, which sets each flag only when it finds that snap point,
    // so that no flag survives from an earlier drag.
    frame.flatSnapXActive = frame.flatSnapYActive = false;

    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    if (refPoint)
        pickerObject->bindResultPt(refPoint.Get());
    // The button is already down when the drag begins, so its release ends the pick.
    picker.finishOnMouseUp = true;
    picker.disableVerticalStraightSnap = true;
    ParamPlane restriction = rect.plane;
    // A quarter turn of the axes: the new x is the old y and the new y is the old x reversed.
    // Angles in this plane therefore start at the frame's y axis, while the normal stays the same.
    if (!corner) {
        const Point3d oldX = restriction.xAxis;
        restriction.xAxis = restriction.yAxis;
        restriction.yAxis = -oldX;
    } else {
        const ParamPlane& cplane = viewport->GetConstructionPlane();
        // The cosine of one degree. Taking absolute values lets axes that point in opposite
        // directions count as parallel too.
        constexpr double kParallel = 0.9998476951563913;
        if (std::fabs(rect.plane.xAxis.Dot(cplane.xAxis)) > kParallel &&
            std::fabs(rect.plane.yAxis.Dot(cplane.yAxis)) > kParallel) {
            // The origin slides within the rectangle's plane to the foot of the construction
            // plane's origin, so the restriction itself stays the same plane. When both planes
            // coincide, the original origin is taken to keep rounding out of it.
            const Point3d projected = rect.plane.ProjectPoint(cplane.origin);
            restriction.origin = PointDistance(projected, cplane.origin) <= 1e-12 ? cplane.origin : projected;
        }
    }
    picker.RestrictToPlane(restriction, true);
    if (!corner) {
        picker.SetBasePoint(rect.Center());
        // Straight snaps about the centre read as angles, never as axis names.
        picker.signedAngles = true;
    } else {
        AddCornerSnapPoints(picker, rect, grip, start, whole);
        picker.BindPostUpdateCallback([](PointPicker*) {
            if (const auto& update = GetObjectFrameDragServices().updatePropertiesPanel)
                update(true);
        });
    }
    const bool finished = pickerObject->WaitForEvent() && !pickerObject->IsCancelled();
    // The saved plane goes back before Update() runs below, so that the frame is refreshed from
    // the plane it had before the drag.
    if (!finished) {
        frame.framePlane = savedPlane;
        frame.framePlaneRotated = savedRotated;
        base->cancel();
    } else {
        base->commit();
    }
    // Runs while the dragging flag is still set; OnRotationGripMouseDown keeps the same order
    // after the wheel.
    frame.Update();
    frame.flatSnapXActive = frame.flatSnapYActive = false;
    frame.dragging = false;
    InvalidateViewports();
}

void OnCornerGripMouseDown(int x, int y, Viewport* viewport, const FrameRect& rect, int grip) {
    // Read before drag detection, which waits on the mouse: what counts is the key at the moment
    // of the press.
    const bool ctrl = IsViewportKeyDown(kVkControl);
    // A result of 1 is a click and 0 a drag; with other results neither the mode nor the objects
    // change.
    switch (viewport->DragDetect(x, y, 0, 0, false)) {
    case 1: {
        ObjectFrame& frame = GetObjectFrame();
        frame.fromCorner = frame.fromCorner == 1 ? 0 : 1;
        InvalidateViewports();
        break;
    }
    case 0: {
        UndoManager& undo = GetUndoManager();
        undo.BeginCommandRecord();
        RunFrameGripDrag(viewport, x, y, u"objectframescale", ctrl, rect, grip);
        undo.EndCommandRecord(kCornerDragRecordName);
        break;
    }
    default:
        break;
    }
}

void OnRotationGripMouseDown(int x, int y, Viewport* viewport, const FrameRect& rect) {
    const bool ctrl = IsViewportKeyDown(kVkControl);
    // Here 1, a click, leads on to the wheel, and every other result runs the drag.
    if (viewport->DragDetect(x, y, 0, 0, false) != 1) {
        UndoManager& undo = GetUndoManager();
        undo.BeginCommandRecord();
        RunFrameGripDrag(viewport, x, y, u"objectframerotate", ctrl, rect, kRotationGrip);
        undo.EndCommandRecord(kRotationDragRecordName);
        return;
    }
    ClearObjectFrameHighlight();
    ComPtr<IVynGeometryFactory> factory;
    if (FAILED(CreateFactory(u"objectframerotatewheel", nullptr, &factory)) || !Base(factory.Get()))
        return;
    ComPtr<ObjectList> objects = CollectFrameObjects(nullptr);
    Base(factory.Get())->SetObjectListInput(0, objects.Get());
    UndoManager& undo = GetUndoManager();
    // Opened only once the factory exists, so that the early return above can't leave a record
    // open.
    undo.BeginCommandRecord();
    Matrix4d accumulated;
    RunRotationWheel(viewport, rect, factory.Get(), true, &accumulated);
    undo.EndCommandRecord(kRotationWheelRecordName);
    ObjectFrame& frame = GetObjectFrame();
    // The frame turns along only if something was rotated and the selection counter has moved on
    // from the value the frame last saw. The new plane comes from the rectangle as it was at the
    // press, turned by the whole accumulated rotation.
    if (!MatricesEqual(accumulated, Matrix4d()) && GetSelectionCounter() != frame.lastSelectionCounter) {
        frame.framePlane = TransformParamPlane(rect.plane, accumulated);
        frame.framePlaneRotated = true;
        frame.dragging = true;
        frame.Update();
        frame.dragging = false;
    }
}

void OnObjectFrameMouseDown(Viewport* viewport, int x, int y) {
    if (!viewport || IsCommandRunningNow() || !IsEditFrameShown())
        return;
    ObjectFrame& frame = GetObjectFrame();
    FrameRect rect;
    if (!frame.valid || !frame.GetFrameRect(viewport, rect))
        return;
    // Highlighting decides which grip was hit, not the coordinates. The first highlighted grip
    // takes the press and the rest are not looked at.
    for (int grip = 0; grip < kFrameGripCount; ++grip) {
        if (!rect.highlight[grip])
            continue;
        if (grip < kRotationGrip)
            OnCornerGripMouseDown(x, y, viewport, rect, grip);
        else
            OnRotationGripMouseDown(x, y, viewport, rect);
        return;
    }
}

void InstallObjectFrameFollowing() {
    // The frame follows the selection while the move factory drags it.
    SetDragObjectFrameMover([](const Point3d& translation) { OffsetObjectFrame(translation); });
    // ... and turns with it while the object-frame rotation turns the originals.
    SetObjectFrameRotator(&RotateObjectFramePlane);
}

// ---- The rotation wheel

void WheelCirclesForViewport(const Viewport* viewport, int* first, int* end) {
    // Without a viewport the answer is the same as for a non-orthogonal view, circles 3 to 5.
    const int kind = viewport ? int(viewport->GetKind()) : 3;
    if (kind >= 0 && kind <= 2) {
        *first = kind;
        *end = kind + 1;
    } else {
        *first = 3;
        *end = 6;
    }
}

// Moves the origin alone. Circles already built stay where they are until BuildWheelCircles runs
// again.
void SetWheelCenter(const Point3d& centre) {
    GetObjectFrame().wheelPlane.origin = centre;
    InvalidateViewports();
}

// Planes 0 to 2 follow the axes of the construction plane, or of a default plane when no service
// supplies one; 3 to 5 follow the wheel's own axes and so turn with it after each drag. The planes
// are filled in even when the radius is zero, but the circle slots are then emptied.
void BuildWheelCircles(ParamPlane planes[6]) {
    ObjectFrame& frame = GetObjectFrame();
    ParamPlane baseAxes;
    if (const auto& get = GetViewportServices().getConstructionPlane)
        baseAxes = get();
    const Point3d& c = frame.wheelPlane.origin;
    const ParamPlane& w = frame.wheelPlane;
    planes[0] = PlaneOf(c, baseAxes.xAxis, baseAxes.yAxis);
    planes[1] = PlaneOf(c, baseAxes.xAxis, baseAxes.zAxis);
    planes[2] = PlaneOf(c, baseAxes.yAxis, baseAxes.zAxis);
    planes[3] = PlaneOf(c, w.xAxis, w.yAxis);
    planes[4] = PlaneOf(c, w.xAxis, w.zAxis);
    planes[5] = PlaneOf(c, w.yAxis, w.zAxis);
    for (int i = 0; i < 6; ++i) {
        Curve* circle =
            frame.wheelRadius > 0 ? CreateCircleObject(planes[i], frame.wheelRadius, nullptr) : nullptr;
        if (circle)
            circle->SetDisplayMode(DisplayMode_FaintWireframe);
        frame.wheelCircles[i] = CComClassPtr<Curve>(circle);
    }
    IncrementDatabaseRevision();
}

namespace {

// The picker's snap post-function while the wheel waits for a click: which circle or whether the centre
// lies under the cursor.
struct WheelHoverState {
    // Result of the latest snap pass, read by RunRotationWheel after the pick. hotCircle indexes
    // both planes and the frame's circles and is -1 for none. pickedOnCircle stays false when an
    // object snap chose the circle, which makes the following drag keep object snaps on.
    PointPickerObject* picker = nullptr;
    DispatchCallbackHolder callback;
    int hotCircle = -1;
    bool centreHot = false;
    bool pickedOnCircle = false;
    ParamPlane planes[6];

    void Snap(Variant*, std::uint32_t) { Run(); }
    // Works in order of priority: first the centre, then the nearest circle if the centre is not
    // hit, and finally any object snap, which overrides the choice of circle.
    void Run() {
        ObjectFrame& frame = GetObjectFrame();
        PointPicker& p = picker->Picker();
        hotCircle = -1;
        pickedOnCircle = false;
        centreHot = false;
        frame.wheelCentreHot = false;
        Viewport* viewport = p.GetViewport();
        if (!viewport)
            return;
        const ViewCamera& camera = viewport->GetCamera();
        // The hit radius in pixels is one and a half times the snap radius, rounded down by the
        // integer division: a snap radius of 5 gives 15 / 2 = 7.
        const double r = double(std::uint32_t(PickerDrawingAids().objectSnapRadius * 3) / 2);
        const double cx = p.GetCursorX(), cy = p.GetCursorY();
        Point2d s;
        if (camera.ProjectPointInFront(frame.wheelPlane.origin, &s) && std::hypot(s.x - cx, s.y - cy) < r)
            centreHot = true;
        int first = 0, end = 0;
        WheelCirclesForViewport(viewport, &first, &end);
        Point3d hotPoint;
        if (!centreHot) {
            Line3d line = camera.ScreenToWorldLine(cx, cy);
            NormalizeLineDirection(line);
            // Starting at the hit radius makes it the limit as well: a circle must be strictly
            // closer than this, and on a tie the lower index wins.
            double best = r;
            for (int i = first; i < end; ++i) {
                Curve* circle = frame.wheelCircles[i].Get();
                double t = 0;
                Point3d onCircle;
                Point2d at;
                // The nearest point is found in space against the view ray, then judged by its
                // distance on screen. Circles that are missing, or whose point can't be projected
                // in front of the camera, are passed over.
                if (!circle ||
                    !ClosestCurvePointToRay(circle->GetIwCurve(), line.start, line.end - line.start, t,
                                            onCircle) ||
                    !camera.ProjectPointInFront(onCircle, &at))
                    continue;
                const double d = std::hypot(at.x - cx, at.y - cy);
                if (d < best) {
                    best = d;
                    hotCircle = i;
                    hotPoint = onCircle;
                }
            }
        }
        frame.wheelCentreHot = centreHot;
        const bool snapped = !p.GetCurrentSnaps().empty();
        for (int i = 0; i < 6; ++i)
            if (Curve* circle = frame.wheelCircles[i].Get())
                circle->SetFlag(GeomObjectFlag_Highlighted, i == hotCircle && !snapped);
        if (centreHot)
            p.SetSnapFuncPoint(frame.wheelPlane.origin, u"");
        // With an object snap active the press takes the viewport's first circle, 0 in a top view
        // or 3 in a perspective one, wherever the cursor is. The snapped point then becomes the
        // grab point.
        if (snapped) {
            hotCircle = first;
        } else if (hotCircle >= 0) {
            p.SetSnapFuncPoint(hotPoint, u"");
            pickedOnCircle = true;
        } else if (!centreHot) {
            // A press on empty space finishes the pick with nothing hot, which RunRotationWheel
            // takes as the request to close.
            VARIANT_BOOL inDown = VARIANT_FALSE;
            picker->get_inMouseDown(&inDown);
            if (inDown)
                picker->Finish();
        }
        RedrawViewports(viewport);
    }
};

// Held on the stack of RunWheelCircleDrag while the picker calls back into it. The current matrix
// covers this drag alone; the turns finished earlier are in accumulatedAtStart.
struct RotateDragState {
    PointPickerObject* picker = nullptr;
    ParamPlane rotationPlane;
    DispatchCallbackHolder callback;
    Matrix4d current;
    Matrix4d accumulatedAtStart;
    IVynGeometryFactory* factory = nullptr;

    // The plane's x axis points at the grab point, so the angle of the cursor in that plane is the
    // turn since the press. The factory receives the total, earlier turns first: after 30 degrees,
    // a drag of 45 about the same axis sends 75.
    void OnPickerUpdate() {
        PointPicker& p = picker->Picker();
        const Point3d local = rotationPlane.ToPlaneXY(p.GetCurrentPoint());
        const double angle = AngleOfVector2d(local.x, local.y);
        current = RotationMatrixAboutAxis(rotationPlane.origin, rotationPlane.zAxis, angle);
        Matrix4d combined;
        Matrix4d::Multiply(accumulatedAtStart, current, combined);
        SetFrameInputFromMatrix(combined, factory);
    }
};

// One turn about a circle's axis. True means the wheel stays open; false, after a cancel or an
// unusable grab point, closes it.
bool RunWheelCircleDrag(const ParamPlane& circlePlane, const Point3d& grab, bool copiesAllowed,
                        Matrix4d& accumulated, double& lastAngle, IVynGeometryFactory* wheelFactory,
                        const std::vector<ObjectSnapInfo>& centreSnaps, bool pickedOnCircle) {
    ObjectFrame& frame = GetObjectFrame();
    ComPtr<IVynGeometryFactory> copyFactory;
    IVynGeometryFactory* factory = wheelFactory;
    if (copiesAllowed && IsViewportKeyDown(kVkControl) &&
        SUCCEEDED(CreateFactory(u"objectframerotatewheel", nullptr, &copyFactory)) &&
        Base(copyFactory.Get())) {
        // With Ctrl a second factory takes over the wheel factory's objects and leaves the
        // originals untouched, so the copy is committed or cancelled apart from the wheel's own
        // rotation.
        GeometryFactoryBase* copy = Base(copyFactory.Get());
        ComPtr<IVynGeometryFactoryInput> objects;
        Variant value;
        if (SUCCEEDED(Base(wheelFactory)->getInput(0, &objects)) && objects &&
            SUCCEEDED(objects->getValue(&value)))
            copy->setInput(0, value);
        copy->setInput(2, BoolValue(true));
        if (auto* transform = dynamic_cast<TransformFactoryBase*>(copy))
            transform->originalsMode = OriginalsUntouched;
        factory = copyFactory.Get();
    }
    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    const Point3d centre = frame.wheelPlane.origin;
    // A grab point straight above the centre projects onto it and gives no direction to measure
    // from. This return comes before the callback is connected, so there is nothing to disconnect.
    Point3d x = circlePlane.ProjectPoint(grab) - centre;
    if (IsZeroVector(x))
        return false;
    x.Normalize();
    // The normal crossed with x completes a right-handed set, so positive angles turn about the
    // circle's own normal.
    Point3d y = CrossProduct(circlePlane.zAxis, x);
    y.Normalize();
    RotateDragState state;
    state.picker = pickerObject.Get();
    state.rotationPlane = PlaneOf(centre, x, y);
    state.accumulatedAtStart = accumulated;
    state.factory = factory;
    CreateDispatchCallback(state.callback.Get(), &state, &RotateDragState::OnPickerUpdate);
    pickerObject->bindFunc(state.callback.Dispatch(), nullptr);
    picker.RestrictToPlane(state.rotationPlane, true);
    picker.finishOnMouseUp = true;
    picker.disableVerticalStraightSnap = true;
    pickerObject->disableStraightSnapAngle(0);
    picker.signedAngles = true; // straight snaps read as angles
    const std::vector<ObjectSnapInfo> none;
    picker.SetBasePoint(centre, pickedOnCircle ? &none : &centreSnaps);
    if (pickedOnCircle)
        pickerObject->put_disableObjectSnap(VARIANT_TRUE);
    else
        picker.SetRadialIntersection(state.rotationPlane, grab);
    // The angle constraint of the previous drag carries over. It is kept in degrees while the
    // picker reports radians, and zero stands for none.
    if (lastAngle != 0)
        pickerObject->setAngleConstraint(lastAngle);
    bool finished = false;
    for (;;) {
        if (!pickerObject->WaitForEvent() || pickerObject->IsCancelled() ||
            pickerObject->result == WaitResult_Event)
            break;
        if (pickerObject->result == WaitResult_Finished) {
            finished = true;
            break;
        }
    }
    if (finished && picker.IsAngleConstraintOn())
        lastAngle = picker.GetAngleConstraintRadians() * 180 / 3.14159265358979323846;
    bool goOn = false;
    if (!copyFactory) {
        if (finished) {
            // The wheel turns with the objects, so its own three circles show the new axes at the
            // next pass.
            frame.wheelPlane = TransformParamPlane(frame.wheelPlane, state.current);
            InvalidateViewports();
            Matrix4d combined;
            Matrix4d::Multiply(accumulated, state.current, combined);
            accumulated = combined;
            goOn = true;
        } else {
            // Takes back the unfinished turn by sending the total from before this drag; earlier
            // turns stay.
            SetFrameInputFromMatrix(accumulated, factory);
        }
    } else if (finished) {
        // The copy already includes the earlier turns. Neither the total nor the wheel plane
        // changes, so the next drag starts from the same position.
        Base(factory)->commit();
        goOn = true;
    } else {
        Base(factory)->cancel();
    }
    // The callback points at the local state and must be cut before that goes out of scope.
    DisconnectAndRelease(state.callback.Get());
    return goOn;
}

void DragWheelCenter(IVynGeometryFactory* factory, std::vector<ObjectSnapInfo>& snaps) {
    ObjectFrame& frame = GetObjectFrame();
    const Point3d old = frame.wheelPlane.origin;
    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    picker.BindCallback([](PointPicker* p) {
        SetWheelCenter(p->GetCurrentPoint());
        // These planes are thrown away; the wheel loop fills its own set when it starts its next
        // pass.
        ParamPlane planes[6];
        BuildWheelCircles(planes);
    });
    // After a drag the button is still held and its release places the centre. After a click it is
    // already up, so the centre follows the cursor until the next pick.
    picker.finishOnMouseUp = IsViewportKeyDown(kVkLButton);
    GeometryFactoryBase* base = Base(factory);
    if (base)
        base->SetHitTestCreatedObjects(true);
    const bool ok = pickerObject->WaitForEvent() && !pickerObject->IsCancelled();
    if (base)
        base->SetHitTestCreatedObjects(false);
    // The snaps at the new centre are kept for the base point of later circle drags. A cancel
    // restores the centre and leaves the earlier snaps in place.
    if (ok)
        snaps = picker.GetCurrentSnaps();
    else
        SetWheelCenter(old);
}

} // namespace

// A 6 by 8 rectangle gives 5. One of no size in a parallel view of size 12 gives 2, while in a
// perspective view, or without a viewport, the radius stays near zero.
double ComputeWheelRadius(const Viewport* viewport, const FrameRect& rect) {
    const double radius = 0.5 * std::sqrt(rect.width * rect.width + rect.height * rect.height);
    if (radius < 1e-12 && viewport && !viewport->GetCamera().IsPerspective())
        return 0.16666666666666666 * viewport->GetCamera().GetViewSize();
    return radius;
}

// Each pass rebuilds the circles, waits for a press and hands it to a circle drag or a centre
// drag. Closing the wheel commits the factory however the loop ended, so a cancel ends the
// interaction but keeps the turns already finished.
void RunRotationWheel(Viewport* viewport, const FrameRect& rect, IVynGeometryFactory* factory,
                      bool copiesAllowed, Matrix4d* accumulatedOut) {
    ObjectFrame& frame = GetObjectFrame();
    frame.wheelShown = true;
    frame.wheelCentreHot = false;
    RegisterExtraViewGeometry(&frame);
    frame.wheelPlane = rect.plane;
    frame.wheelPlane.origin = rect.Center();
    frame.wheelRadius = ComputeWheelRadius(viewport, rect);
    std::vector<ObjectSnapInfo> centreSnaps;
    Matrix4d accumulated;
    double lastAngle = 0;
    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    GeometryFactoryBase* base = Base(factory);
    for (;;) {
        WheelHoverState hover;
        BuildWheelCircles(hover.planes);
        // The one picker serves all passes, so its callback and settings have to be given again
        // after each reset.
        pickerObject->reset();
        hover.picker = pickerObject.Get();
        CreateDispatchCallback(hover.callback.Get(), &hover, &WheelHoverState::Snap);
        pickerObject->addSnapPostFunc(hover.callback.Dispatch(), nullptr);
        PointPicker& picker = pickerObject->Picker();
        // Finishing on the press leaves the button down for the drag that follows, which ends on
        // the release.
        picker.finishOnMouseDown = true;
        picker.finishOnMouseUp = false;
        picker.disableStraightSnap = true;
        if (base)
            base->SetHitTestCreatedObjects(true);
        const bool waited = pickerObject->WaitForEvent();
        if (base)
            base->SetHitTestCreatedObjects(false);
        if (!waited || pickerObject->result != WaitResult_Finished)
            break;
        if (hover.hotCircle < 0 && !hover.centreHot)
            break;
        // A circle goes before the centre, because an object snap can set both at once.
        if (hover.hotCircle >= 0) {
            for (int i = 0; i < 6; ++i) {
                if (Curve* circle = frame.wheelCircles[i].Get())
                    circle->SetFlag(GeomObjectFlag_Highlighted, false);
                // Dropping the other circles leaves just the dragged one on display until the next
                // pass builds all six again.
                if (i != hover.hotCircle)
                    frame.wheelCircles[i] = CComClassPtr<Curve>();
            }
            if (!RunWheelCircleDrag(hover.planes[hover.hotCircle], picker.GetCurrentPoint(), copiesAllowed,
                                    accumulated, lastAngle, factory, centreSnaps, hover.pickedOnCircle))
                break;
        } else if (Viewport* under = picker.GetViewport()) {
            const PixelPoint at = ToPixelPoint(picker.GetCursorX(), picker.GetCursorY());
            const int detected = under->DragDetect(at.x, at.y, 0, 0, false);
            // A click and a drag both move the centre; DragWheelCenter tells them apart by whether
            // the button is still down.
            if (detected == 0 || detected == 1)
                DragWheelCenter(factory, centreSnaps);
        }
    }
    for (auto& circle : frame.wheelCircles)
        circle = CComClassPtr<Curve>();
    if (base)
        base->commit();
    if (const auto& reset = GetObjectFrameDragServices().resetCommandDisplay)
        reset();
    if (accumulatedOut)
        *accumulatedOut = accumulated;
    UnregisterExtraViewGeometry(&frame);
    frame.wheelShown = false;
    InvalidateViewports();
}
