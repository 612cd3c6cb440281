/*
 * Implements two script-callable waiting objects, one that picks a single point and one that
 * collects a stream of points. Each wraps a picker member that holds the picking state; the COM
 * methods check and convert script arguments, then set or read that state. During a wait, viewport
 * mouse messages go through a forwarding hook to the event-wait manager, which calls the waiting
 * object's mouse handlers, and these pass them to the picker. The picker ends the wait through
 * callbacks installed in the constructor. Point picks can nest, so the active one is saved and
 * restored around each wait. The descriptions at the end publish the methods by name.
 */
#include "input/PointPickerObject.h"

#include <cmath>

#include "com/BStr.h"
#include "display/ViewportScript.h"
#include "display/ViewportServices.h"
#include "factory/EventWaitManager.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/ScriptValueObjects.h"
#include "objectmodel/SettingsValues.h"

using platform::WString;

namespace {

// Non-owning. WaitForEvent sets it for the length of a wait and then puts the previous value back.
PointPickerObject* g_activeObject = nullptr;

// A null BSTR becomes an empty string, so the methods below can take an omitted name or label
// without a test of their own.
WString Text(BSTR text) {
    return text ? WString(BStrView(text)) : WString();
}

// E_INVALIDARG for a null point; else the result of reading its coordinates.
HRESULT ReadPoint(IVynPoint* point, Point3d* out) {
    if (!point)
        return E_INVALIDARG;
    return GetPointFromIVynPoint(point, out);
}

} // namespace

// Until the command machinery routes the viewports' mouse input to the waiting object, the pickers do.
static void RouteViewportInputToWaits() {
    // Runs at the start of every wait. Each hook is filled only while it is empty, so repeated
    // calls change nothing and a handler installed elsewhere keeps its place.
    ViewportServices& services = GetViewportServices();
    if (!services.forwardToWaitingObject)
        services.forwardToWaitingObject = [](std::uint32_t message, Viewport* viewport, int x, int y) {
            // The manager is looked up for each message instead of being captured, so the hook,
            // which stays installed after the wait, holds no pointer that could go stale.
            EventWaitManager* manager = GetEventWaitManager();
            if (!manager)
                return;
            // The button and move handlers receive 0 for their flags because the hook's signature
            // carries none; key state has to be read another way.
            switch (message) {
            case vynmsg::WM_LBUTTONDOWN:
                manager->OnLButtonDown(viewport, 0, x, y);
                break;
            case vynmsg::WM_LBUTTONUP:
                manager->OnLButtonUp(viewport, 0, x, y);
                break;
            case vynmsg::WM_MOUSEMOVE:
                manager->OnMouseMove(viewport, 0, x, y);
                break;
            // Cancel and leave concern the viewport as a whole, so the x and y of the hook are
            // dropped here.
            case vynmsg::WM_CANCELMODE:
                manager->OnCancelMode(viewport);
                break;
            case vynmsg::WM_MOUSELEAVE:
                manager->OnMouseLeave(viewport);
                break;
            default:
                break;
            }
        };
    // Tested apart from the forwarding hook, since either one may already have been set without
    // the other.
    if (!services.isWaiting)
        services.isWaiting = [] {
            // With no manager there can be no wait, so a null result answers false.
            EventWaitManager* manager = FindEventWaitManager();
            return manager && manager->IsWaiting();
        };
}

// With nested point picks this is the innermost one, because WaitForEvent replaces the pointer on
// entry. The pointer is borrowed, so don't keep it past the pick.
PointPickerObject* GetActivePointPicker() {
    return g_activeObject;
}

ComPtr<PointPickerObject> NewPointPicker() {
    return MakeCom<PointPickerObject>();
}

ComPtr<PointStreamPickerObject> NewPointStreamPicker() {
    return MakeCom<PointStreamPickerObject>();
}

// The cast goes through IVynPointPicker to name the path by which the IDispatch base is reached.
// The callback captures this, which holds because the picker is a member and dies with the object.
// InstallPointPickerHooks runs for each picker built, so it has to tolerate repeated calls.
PointPickerObject::PointPickerObject() : WaitableDispatch(kPointPickerWaitableKind) {
    m_picker.SetOwner(static_cast<IDispatch*>(static_cast<IVynPointPicker*>(this)), [this] { Finish(); });
    InstallPointPickerHooks();
}

// Without this reset, GetActivePointPicker could return a destroyed object. The comparison leaves
// the pointer alone when another picker is the active one.
PointPickerObject::~PointPickerObject() {
    if (g_activeObject == this)
        g_activeObject = nullptr;
}

// Wraps the base wait with the state a point pick needs: the hooks, the picker's own begin and
// end, and the two active pointers. The steps after the base wait undo those before it, so a new
// step in the first half usually needs its partner in the second.
bool PointPickerObject::WaitForEvent() {
    // Read before the base wait starts, so that it reports an outer wait and not this one. The
    // same value goes to BeginWait and EndWait, which keeps the pair matched even if the manager's
    // state changes in between.
    EventWaitManager* manager = GetEventWaitManager();
    const bool nested = manager && manager->IsWaiting();
    RouteViewportInputToWaits();
    m_picker.BeginWait(nested);
    // The previous values live in locals, so nested calls form a stack: if A is waiting and B
    // starts, B saves A, and A is active again when B returns. The object and its inner picker are
    // tracked by two separate pointers, hence two saves.
    PointPickerObject* previousObject = g_activeObject;
    PointPicker* previousPicker = PointPicker::GetActive();
    g_activeObject = this;
    PointPicker::SetActive(&m_picker);
    // The qualified call runs the base wait itself; an unqualified one would call this override
    // again without end.
    const bool result = WaitableObject::WaitForEvent();
    // Restored before EndWait, so that anything EndWait calls already sees the outer pick as the
    // active one.
    g_activeObject = previousObject;
    PointPicker::SetActive(previousPicker);
    m_picker.EndWait(nested);
    return result;
}

// The mouse handlers drop the flags and pass on viewport and position. Whether an event completes
// the pick is left to the picker, which reports it through the Finish callback given in the
// constructor.
void PointPickerObject::OnLButtonDown(Viewport* viewport, std::uint32_t, int x, int y) {
    m_picker.OnMouseDown(viewport, x, y);
}

void PointPickerObject::OnLButtonUp(Viewport* viewport, std::uint32_t, int x, int y) {
    m_picker.OnMouseUp(viewport, x, y);
}

void PointPickerObject::OnMouseMove(Viewport* viewport, std::uint32_t, int x, int y) {
    m_picker.OnMouseMove(viewport, x, y);
}

void PointPickerObject::OnMouseLeave(Viewport*) {
    m_picker.OnMouseLeave();
}

// Bundles the picker's current point, cursor position, snaps and viewport into one result object.
// Detach gives the reference to the caller, who must release it. If no object could be made, the
// caller gets null together with E_OUTOFMEMORY.
HRESULT PointPickerObject::get_pt(IVynPickedPoint** point) {
    if (!point)
        return E_POINTER;
    // The viewport the point was picked in (none for a typed point).
    ComPtr<PickedPoint> picked =
        NewPickedPoint(m_picker.GetCurrentPoint(), m_picker.GetCursorX(), m_picker.GetCursorY(),
                       m_picker.GetCurrentSnaps(), GetViewportScript(m_picker.GetViewport()).Get());
    *point = picked.Detach();
    return *point ? S_OK : E_OUTOFMEMORY;
}

HRESULT PointPickerObject::get_cplane(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    return CreateScriptCoordinateFrame(m_picker.GetWorkingFrame(), frame);
}

HRESULT PointPickerObject::get_ptframe(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    return CreateScriptCoordinateFrame(m_picker.GetPointFrame(), frame);
}

HRESULT PointPickerObject::get_orientedptframe(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    return CreateScriptCoordinateFrame(m_picker.GetOrientedPointFrame(), frame);
}

HRESULT PointPickerObject::get_param(double* value) {
    return GetValueOut(value, m_picker.GetRestrictionParameter());
}

// The output is cleared first, so the early return for a missing base point leaves a defined null.
// The result carries cursor position 0, 0 and no viewport, as the base point is not tied to a
// cursor position here.
HRESULT PointPickerObject::get_basept(IVynPickedPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    Point3d base;
    std::vector<ObjectSnapInfo> snaps;
    if (!m_picker.GetBasePoint(&base, &snaps))
        return S_OK;
    *point = NewPickedPoint(base, 0, 0, snaps, nullptr).Detach();
    return S_OK;
}

// Appends a target and function name pair. Nothing looks for duplicates, so binding the same pair
// twice leaves two entries.
HRESULT PointPickerObject::bindFunc(IDispatch* target, BSTR funcName) {
    if (target)
        m_picker.boundFunctions.push_back({ComPtr<IDispatch>(target), Text(funcName)});
    return S_OK;
}

// Same handling as bindFunc, but the entry goes to the separate post-update list, so the two kinds
// stay distinguishable to the picker.
HRESULT PointPickerObject::bindFuncPostUpdate(IDispatch* target, BSTR funcName) {
    if (target)
        m_picker.postUpdateFunctions.push_back({ComPtr<IDispatch>(target), Text(funcName)});
    return S_OK;
}

// Generates one binding method per use: member is the method's name and list is the PointPicker
// vector it appends to. Each body line ends in a backslash, so a line comment inside the body
// would swallow the rest of the definition.
#define VYN_BIND_TARGET(member, list)                                                                        \
    HRESULT PointPickerObject::member(IDispatch* target) {                                                   \
        if (target)                                                                                          \
            m_picker.list.push_back(ComPtr<IDispatch>(target));                                              \
        return S_OK;                                                                                         \
    }
// Each line ties a script method to its own list. A target bound through several of these methods
// is held in several lists at once.
VYN_BIND_TARGET(bindResultPt, pointTargets)
VYN_BIND_TARGET(bindResultCPlane, cplaneTargets)
VYN_BIND_TARGET(bindResultFrame, frameTargets)
VYN_BIND_TARGET(bindResultOrientation, orientationTargets)
VYN_BIND_TARGET(bindBasePt, basePointTargets)
#undef VYN_BIND_TARGET

HRESULT PointPickerObject::clearBindings() {
    m_picker.ClearBindings();
    return S_OK;
}

// The restrictions report an argument that cannot be read as E_INVALIDARG and keep the previous
// restriction; a readable but unusable one (a zero direction, two equal points) changes nothing.
HRESULT PointPickerObject::restrictToPlaneThroughPt(IVynPoint* point, VARIANT_BOOL projectAll) {
    // ReadPoint's own error code is replaced by E_INVALIDARG here, while addSnapPoint and its like
    // pass the code on. The comparison with 0 matters because VARIANT_TRUE is -1, not 1.
    Point3d p;
    if (FAILED(ReadPoint(point, &p)))
        return E_INVALIDARG;
    m_picker.RestrictToPlaneThroughPoint(p, projectAll != 0);
    return S_OK;
}

HRESULT PointPickerObject::restrictToPlane(IVynCoordinateFrame* frame, VARIANT_BOOL projectAll) {
    ParamPlane plane;
    // The null test comes first so that the conversion never sees a null frame. The picker is
    // called only after the conversion worked, which is what preserves the earlier restriction.
    if (!frame || FAILED(ScriptFrameToParamPlane(frame, &plane)))
        return E_INVALIDARG;
    m_picker.RestrictToPlane(plane, projectAll != 0);
    return S_OK;
}

HRESULT PointPickerObject::restrictToLinePtDir(IVynPoint* base, IVynPoint* direction,
                                               VARIANT_BOOL projectAll) {
    Point3d b, d;
    if (FAILED(ReadPoint(base, &b)) || FAILED(ReadPoint(direction, &d)))
        return E_INVALIDARG;
    // Must precede Normalize, since a zero vector has no direction to scale to unit length.
    if (IsZeroVector(d))
        return S_OK;
    d.Normalize();
    // The line is given by two points, so the unit direction is added to the base. Base (1, 2, 0)
    // with direction (0, 0, 5) normalizes to (0, 0, 1) and gives the line through (1, 2, 0) and
    // (1, 2, 1).
    m_picker.RestrictToLine(b, b + d, projectAll != 0);
    return S_OK;
}

HRESULT PointPickerObject::restrictToLinePtPt(IVynPoint* start, IVynPoint* end, VARIANT_BOOL projectAll) {
    Point3d a, b;
    if (FAILED(ReadPoint(start, &a)) || FAILED(ReadPoint(end, &b)))
        return E_INVALIDARG;
    // Coinciding points are not filtered here; they go to the picker, which takes the decision
    // about them.
    m_picker.RestrictToLine(a, b, projectAll != 0);
    return S_OK;
}

HRESULT PointPickerObject::restrictToObject(IVynGeomObject* object) {
    // Null is a request of its own and reaches the picker as null, so it must be handled before
    // the lookup below, where a null base means an error.
    if (!object) {
        m_picker.RestrictToObject(nullptr);
        return S_OK;
    }
    // The interface pointer has to lead back to a GeomObjectBase, the type the picker works with.
    // An object without one is refused and the current restriction stays.
    GeomObjectBase* base = GetGeomObjectBaseOf(object);
    if (!base)
        return E_INVALIDARG;
    m_picker.RestrictToObject(base);
    return S_OK;
}

HRESULT PointPickerObject::reset() {
    m_picker.Reset();
    return S_OK;
}

HRESULT PointPickerObject::clearCurrentSnaps() {
    m_picker.ClearCurrentSnaps();
    return S_OK;
}

// The angle is stored as given, with no wrapping or unit conversion: 370 stays 370. It goes into a
// different list from the one addStraightSnapAngle fills.
HRESULT PointPickerObject::disableStraightSnapAngle(double angleInDegrees) {
    m_picker.disabledStraightSnapAngles.push_back(angleInDegrees);
    return S_OK;
}

// Each entry is an angle with its label. Entries pile up in call order, and an angle added twice
// is stored twice.
HRESULT PointPickerObject::addStraightSnapAngle(double angleInDegrees, BSTR label) {
    m_picker.scriptStraightSnapAngles.emplace_back(angleInDegrees, Text(label));
    return S_OK;
}

// Empties only the angles added with addStraightSnapAngle; the disabled angles keep their entries.
HRESULT PointPickerObject::clearStraightSnapAngles() {
    m_picker.scriptStraightSnapAngles.clear();
    return S_OK;
}

// A failed read returns its own error code and adds nothing. The label is optional and may be
// null.
HRESULT PointPickerObject::addSnapPoint(IVynPoint* point, BSTR textLabel) {
    Point3d p;
    if (const HRESULT hr = ReadPoint(point, &p); FAILED(hr))
        return hr;
    m_picker.AddCustomSnapPoint(p, Text(textLabel));
    return S_OK;
}

HRESULT PointPickerObject::clearSnapPoints() {
    m_picker.ClearSnapPoints();
    return S_OK;
}

// A null function is skipped and still answers S_OK, as with the bindings, so a script gets no
// error for it.
HRESULT PointPickerObject::addSnapFunc(IDispatch* func, BSTR funcName) {
    if (func)
        m_picker.snapFunctions.push_back({ComPtr<IDispatch>(func), Text(funcName)});
    return S_OK;
}

// Post functions have their own list, apart from those of addSnapFunc, with the same null
// handling.
HRESULT PointPickerObject::addSnapPostFunc(IDispatch* func, BSTR funcName) {
    if (func)
        m_picker.snapPostFunctions.push_back({ComPtr<IDispatch>(func), Text(funcName)});
    return S_OK;
}

HRESULT PointPickerObject::clearSnapFuncs() {
    m_picker.ClearSnapFuncs();
    return S_OK;
}

// Null does not clear the point; it fails with E_INVALIDARG. Clearing takes a call to
// clearSnapFuncPoint.
HRESULT PointPickerObject::setSnapFuncPoint(IVynPoint* point, BSTR textLabel) {
    Point3d p;
    if (const HRESULT hr = ReadPoint(point, &p); FAILED(hr))
        return hr;
    m_picker.SetSnapFuncPoint(p, Text(textLabel));
    return S_OK;
}

HRESULT PointPickerObject::clearSnapFuncPoint() {
    m_picker.ClearSnapFuncPoint();
    return S_OK;
}

HRESULT PointPickerObject::setPt(IVynPoint* point) {
    Point3d p;
    // The checks run left to right, so the coordinates are tested only after a successful read. An
    // infinite or NaN coordinate would spoil later geometry, so a point such as (1, NaN, 0) is
    // dropped whole and the typed point is not set.
    if (point && SUCCEEDED(GetPointFromIVynPoint(point, &p)) && std::isfinite(p.x) && std::isfinite(p.y) &&
        std::isfinite(p.z))
        m_picker.SetTypedPoint(p);
    return S_OK;
}

// SetCoordinate takes the axis by index: 0 for x here, 1 for y and 2 for z in the next two
// methods.
HRESULT PointPickerObject::setX(double value) {
    m_picker.SetCoordinate(0, value);
    return S_OK;
}

HRESULT PointPickerObject::setY(double value) {
    m_picker.SetCoordinate(1, value);
    return S_OK;
}

HRESULT PointPickerObject::setZ(double value) {
    m_picker.SetCoordinate(2, value);
    return S_OK;
}

HRESULT PointPickerObject::setBasePt(IVynPoint* point) {
    Point3d p;
    if (const HRESULT hr = ReadPoint(point, &p); FAILED(hr))
        return hr;
    // A point that came from an earlier pick brings its snaps along, so they stay attached to the
    // new base point. For any other point the lookup gives null and the base point is set without
    // snaps. The address passed belongs to the caller's point object.
    PickedPoint* picked = AsPickedPoint(point);
    m_picker.SetBasePoint(p, picked ? &picked->GetSnaps() : nullptr);
    return S_OK;
}

HRESULT PointPickerObject::clearBasePt() {
    m_picker.ClearBasePoint();
    return S_OK;
}

HRESULT PointPickerObject::get_hasRelocatedBasePt(VARIANT_BOOL* v) {
    return GetBoolOut(v, m_picker.HasRelocatedBasePoint());
}

// Returns the stored value whether or not a relocation took place, so hasRelocatedBasePt has to be
// asked to know if it means anything.
HRESULT PointPickerObject::get_relocatedBasePt(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    return CreateScriptPoint(m_picker.GetRelocatedBasePointValue(), point);
}

HRESULT PointPickerObject::setDistanceConstraint(double distance) {
    // Written so that NaN also ends up as 0, because a comparison with NaN is false. For example
    // 2.5 passes through, while -3 and NaN both become 0.
    m_picker.SetDistanceConstraint(distance > 0 ? distance : 0);
    return S_OK;
}

// The angle goes to the picker in degrees, without conversion or limits, and zero and negative
// values pass through as well.
HRESULT PointPickerObject::setAngleConstraint(double angleDegrees) {
    m_picker.SetAngleConstraint(angleDegrees);
    return S_OK;
}

HRESULT PointPickerObject::setRadialIntersection(IVynCoordinateFrame* frame, IVynPoint* point) {
    ParamPlane plane;
    Point3d p;
    // Both inputs must be read before the picker is touched, so a bad point never leaves a new
    // plane paired with an old point.
    if (!frame || !point || FAILED(ScriptFrameToParamPlane(frame, &plane)) ||
        FAILED(GetPointFromIVynPoint(point, &p)))
        return S_OK;
    m_picker.SetRadialIntersection(plane, p);
    return S_OK;
}

HRESULT PointPickerObject::put_stickToSurfacesMode(BSTR mode) {
    const WString name = Text(mode);
    std::int32_t value = 0;
    // The lookup writes value only for use on success, so an unknown name leaves the current mode
    // in place.
    if (StickToSurfacesModeFromName(name.c_str(), &value))
        m_picker.stickToSurfacesMode = value;
    return S_OK;
}

// The string is newly allocated, and by BSTR convention the caller frees it with SysFreeString. A
// null output pointer gives E_INVALIDARG here, where the object getters give E_POINTER.
HRESULT PointPickerObject::get_stickToSurfacesMode(BSTR* mode) {
    if (!mode)
        return E_INVALIDARG;
    *mode = SysAllocString(platform::WStringView(StickToSurfacesModeName(m_picker.stickToSurfacesMode)));
    return *mode ? S_OK : E_OUTOFMEMORY;
}

// clang-format off
HRESULT PointPickerObject::put_disableStraightSnap(VARIANT_BOOL v) { m_picker.disableStraightSnap = v != 0; return S_OK; }
// The setters in this block store v != 0, so any nonzero VARIANT_BOOL counts as true, and the
// getters turn the bool back through GetBoolOut. Formatting is off to keep each accessor on one
// line, which makes a wrong field name easy to spot.
HRESULT PointPickerObject::get_disableStraightSnap(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.disableStraightSnap); }
HRESULT PointPickerObject::put_disableVerticalStraightSnap(VARIANT_BOOL v) { m_picker.disableVerticalStraightSnap = v != 0; return S_OK; }
HRESULT PointPickerObject::get_disableVerticalStraightSnap(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.disableVerticalStraightSnap); }
HRESULT PointPickerObject::put_disableObjectSnap(VARIANT_BOOL v) { m_picker.disableObjectSnap = v != 0; return S_OK; }
HRESULT PointPickerObject::get_disableObjectSnap(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.disableObjectSnap); }
HRESULT PointPickerObject::put_enableOnObjectSnap(VARIANT_BOOL v) { m_picker.enableOnObjectSnap = v != 0; return S_OK; }
HRESULT PointPickerObject::get_enableOnObjectSnap(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.enableOnObjectSnap); }
HRESULT PointPickerObject::put_allowMidObjectSnap(VARIANT_BOOL v) { m_picker.allowMidObjectSnap = v != 0; return S_OK; }
HRESULT PointPickerObject::get_allowMidObjectSnap(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.allowMidObjectSnap); }
HRESULT PointPickerObject::put_disableTanPerpObjectSnap(VARIANT_BOOL v) { m_picker.disableTanPerpObjectSnap = v != 0; return S_OK; }
HRESULT PointPickerObject::get_disableTanPerpObjectSnap(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.disableTanPerpObjectSnap); }
HRESULT PointPickerObject::put_finishOnMouseDown(VARIANT_BOOL v) { m_picker.finishOnMouseDown = v != 0; return S_OK; }
HRESULT PointPickerObject::get_finishOnMouseDown(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.finishOnMouseDown); }
HRESULT PointPickerObject::put_finishOnMouseUp(VARIANT_BOOL v) { m_picker.finishOnMouseUp = v != 0; return S_OK; }
HRESULT PointPickerObject::get_finishOnMouseUp(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.finishOnMouseUp); }
HRESULT PointPickerObject::put_onlyUseSnapFunc(VARIANT_BOOL v) { m_picker.onlyUseSnapFunc = v != 0; return S_OK; }
HRESULT PointPickerObject::get_onlyUseSnapFunc(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.onlyUseSnapFunc); }
HRESULT PointPickerObject::put_disableBasePt(VARIANT_BOOL v) { m_picker.disableBasePt = v != 0; return S_OK; }
HRESULT PointPickerObject::get_disableBasePt(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.disableBasePt); }
HRESULT PointPickerObject::put_disableSnapToBasePt(VARIANT_BOOL v) { m_picker.disableSnapToBasePt = v != 0; return S_OK; }
HRESULT PointPickerObject::get_disableSnapToBasePt(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.disableSnapToBasePt); }
HRESULT PointPickerObject::put_resetOnMouseLeave(VARIANT_BOOL v) { m_picker.resetOnMouseLeave = v != 0; return S_OK; }
HRESULT PointPickerObject::get_resetOnMouseLeave(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.resetOnMouseLeave); }
// From here on there are getters only: the key and mouse state comes from the picker and a script
// cannot set it.
HRESULT PointPickerObject::get_shiftDown(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.shiftDown); }
HRESULT PointPickerObject::get_controlDown(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.controlDown); }
HRESULT PointPickerObject::get_altDown(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.altDown); }
HRESULT PointPickerObject::get_inMouseDown(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.inMouseDown); }
HRESULT PointPickerObject::get_inMouseUp(VARIANT_BOOL* v) { return GetBoolOut(v, m_picker.inMouseUp); }
// clang-format on

// The point-stream picker.

PointStreamPickerObject::PointStreamPickerObject() : WaitableDispatch(kPointStreamPickerWaitableKind) {
    // The first callback ends the wait normally, the second cancels it. Both capture this, which
    // holds because the stream is a member of the object.
    m_stream.SetOwner([this] { Finish(); },
                      [this] {
                          // The test keeps a wait that is already cancelled from being cancelled
                          // again. Naming WaitableObject skips this class's own Cancel and with it
                          // the ReleaseCapture call, as the request comes from the stream itself.
                          if (!IsCancelled())
                              WaitableObject::Cancel(CancelReason_Other);
                      });
}

// The stream is prepared before the base wait begins, so it is ready for the first mouse message.
// Unlike the point picker, it keeps no record of an outer wait and does not change the active
// point picker.
bool PointStreamPickerObject::WaitForEvent() {
    RouteViewportInputToWaits();
    m_stream.BeginWait();
    return WaitableObject::WaitForEvent();
}

// The mouse capture is given up first, so that code reacting to the cancel finds the mouse free.
void PointStreamPickerObject::Cancel(std::uint32_t reason) {
    m_stream.ReleaseCapture();
    WaitableObject::Cancel(reason);
}

void PointStreamPickerObject::OnLButtonDown(Viewport* viewport, std::uint32_t, int x, int y) {
    m_stream.OnLButtonDown(viewport, x, y);
}

void PointStreamPickerObject::OnLButtonUp(Viewport* viewport, std::uint32_t, int x, int y) {
    m_stream.OnLButtonUp(viewport, x, y);
}

void PointStreamPickerObject::OnMouseMove(Viewport* viewport, std::uint32_t, int x, int y) {
    m_stream.OnMouseMove(viewport, x, y);
}

// Reached through the WM_CANCELMODE case of the forwarding hook; the stream decides what becomes
// of the points and the wait.
void PointStreamPickerObject::OnCancelMode(Viewport*) {
    m_stream.OnCancelMode();
}

// Covers endings that do not pass through Cancel. Since both methods release, ReleaseCapture has
// to bear a call when nothing is captured.
void PointStreamPickerObject::OnWaitEnd() {
    m_stream.ReleaseCapture();
}

// Narrowed to 32 bits to match the index type of getPoint and getPoint2D.
HRESULT PointStreamPickerObject::get_numPoints(std::uint32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<std::uint32_t>(m_stream.NumPoints());
    return S_OK;
}

HRESULT PointStreamPickerObject::getPoint(std::uint32_t whichPoint, IVynPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Valid indices run from 0 to the count less one: with three points 2 works and 3 is refused,
    // and with none even 0 is refused. The output was set to null above, so a refused call leaves
    // no stray pointer.
    if (whichPoint >= m_stream.NumPoints())
        return E_INVALIDARG;
    return CreateScriptPoint(m_stream.GetPoints()[whichPoint], point);
}

HRESULT PointStreamPickerObject::getPoint2D(std::uint32_t whichPoint, IVynPoint2D** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (whichPoint >= m_stream.NumPoints())
        return E_INVALIDARG;
    // The index was checked against the number of points, yet this reads the screen list, so the
    // stream must keep both lists equally long. The pair holds x first and y second.
    const auto& s = m_stream.GetScreenPoints()[whichPoint];
    return CreateScriptPoint2D(double(s.first), double(s.second), point);
}

HRESULT PointStreamPickerObject::bind(IDispatch* target) {
    if (target)
        m_stream.targets.push_back(ComPtr<IDispatch>(target));
    return S_OK;
}

// Drops the bound targets only; the collected points remain readable.
HRESULT PointStreamPickerObject::clearBindings() {
    m_stream.targets.clear();
    return S_OK;
}

// Publishes the interface to scripts by name, in the order the header declares it. Default takes a
// zero-based parameter index: for bindFunc index 1 is funcName, and for restrictToLinePtDir index
// 2 is projectAll. When a signature changes, its default index has to be checked too.
VYN_DESCRIBE_INTERFACE(IVynPointPicker) {
    using P = IVynPointPicker;
    b.At(6)
        .PropertyGet<&P::get_pt>(u"pt")
        .PropertyGet<&P::get_cplane>(u"cplane")
        .PropertyGet<&P::get_ptframe>(u"ptframe")
        .PropertyGet<&P::get_orientedptframe>(u"orientedptframe")
        .PropertyGet<&P::get_param>(u"param")
        .PropertyGet<&P::get_basept>(u"basept")
        .Method<&P::bindFunc>(u"bindFunc")
        .Default(1, Variant::String(u""))
        .Method<&P::bindFuncPostUpdate>(u"bindFuncPostUpdate")
        .Default(1, Variant::String(u""))
        .Method<&P::bindResultPt>(u"bindResultPt")
        .Method<&P::bindResultCPlane>(u"bindResultCPlane")
        .Method<&P::bindResultFrame>(u"bindResultFrame")
        .Method<&P::bindResultOrientation>(u"bindResultOrientation")
        .Method<&P::bindBasePt>(u"bindBasePt")
        .Method<&P::clearBindings>(u"clearBindings")
        .Method<&P::restrictToPlaneThroughPt>(u"restrictToPlaneThroughPt")
        .Default(1, Variant::Bool(false))
        .Method<&P::restrictToPlane>(u"restrictToPlane")
        .Default(1, Variant::Bool(false))
        .Method<&P::restrictToLinePtDir>(u"restrictToLinePtDir")
        .Default(2, Variant::Bool(false))
        .Method<&P::restrictToLinePtPt>(u"restrictToLinePtPt")
        .Default(2, Variant::Bool(false))
        .Method<&P::restrictToObject>(u"restrictToObject")
        .Method<&P::reset>(u"reset")
        .Method<&P::clearCurrentSnaps>(u"clearCurrentSnaps")
        .Property<&P::get_disableStraightSnap, &P::put_disableStraightSnap>(u"disableStraightSnap")
        .Property<&P::get_disableVerticalStraightSnap, &P::put_disableVerticalStraightSnap>(
            u"disableVerticalStraightSnap")
        .Method<&P::disableStraightSnapAngle>(u"disableStraightSnapAngle")
        .Method<&P::addStraightSnapAngle>(u"addStraightSnapAngle")
        .Default(1, Variant::String(u""))
        .Method<&P::clearStraightSnapAngles>(u"clearStraightSnapAngles")
        .Method<&P::addSnapPoint>(u"addSnapPoint")
        .Default(1, Variant::String(u""))
        .Method<&P::clearSnapPoints>(u"clearSnapPoints")
        .Property<&P::get_disableObjectSnap, &P::put_disableObjectSnap>(u"disableObjectSnap")
        .Property<&P::get_enableOnObjectSnap, &P::put_enableOnObjectSnap>(u"enableOnObjectSnap")
        .Property<&P::get_allowMidObjectSnap, &P::put_allowMidObjectSnap>(u"allowMidObjectSnap")
        .Property<&P::get_disableTanPerpObjectSnap, &P::put_disableTanPerpObjectSnap>(
            u"disableTanPerpObjectSnap")
        .Property<&P::get_finishOnMouseDown, &P::put_finishOnMouseDown>(u"finishOnMouseDown")
        .Property<&P::get_finishOnMouseUp, &P::put_finishOnMouseUp>(u"finishOnMouseUp")
        .Method<&P::addSnapFunc>(u"addSnapFunc")
        .Default(1, Variant::String(u""))
        .Method<&P::addSnapPostFunc>(u"addSnapPostFunc")
        .Default(1, Variant::String(u""))
        .Method<&P::clearSnapFuncs>(u"clearSnapFuncs")
        .Method<&P::setSnapFuncPoint>(u"setSnapFuncPoint")
        .Default(1, Variant::String(u""))
        .Method<&P::clearSnapFuncPoint>(u"clearSnapFuncPoint")
        .Property<&P::get_onlyUseSnapFunc, &P::put_onlyUseSnapFunc>(u"onlyUseSnapFunc")
        .Method<&P::setPt>(u"setPt")
        .Method<&P::setX>(u"setX")
        .Method<&P::setY>(u"setY")
        .Method<&P::setZ>(u"setZ")
        .Method<&P::setBasePt>(u"setBasePt")
        .Method<&P::clearBasePt>(u"clearBasePt")
        .Property<&P::get_disableBasePt, &P::put_disableBasePt>(u"disableBasePt")
        .Property<&P::get_disableSnapToBasePt, &P::put_disableSnapToBasePt>(u"disableSnapToBasePt")
        .Property<&P::get_resetOnMouseLeave, &P::put_resetOnMouseLeave>(u"resetOnMouseLeave")
        .PropertyGet<&P::get_hasRelocatedBasePt>(u"hasRelocatedBasePt")
        .PropertyGet<&P::get_relocatedBasePt>(u"relocatedBasePt")
        .PropertyGet<&P::get_shiftDown>(u"shiftDown")
        .PropertyGet<&P::get_controlDown>(u"controlDown")
        .PropertyGet<&P::get_altDown>(u"altDown")
        .PropertyGet<&P::get_inMouseDown>(u"inMouseDown")
        .PropertyGet<&P::get_inMouseUp>(u"inMouseUp")
        .Method<&P::setDistanceConstraint>(u"setDistanceConstraint")
        .Method<&P::setAngleConstraint>(u"setAngleConstraint")
        .Method<&P::setRadialIntersection>(u"setRadialIntersection")
        .Property<&P::get_stickToSurfacesMode, &P::put_stickToSurfacesMode>(u"stickToSurfacesMode");
}

// Same scheme as above for the stream's members. No defaults are needed, since each argument here
// is required.
VYN_DESCRIBE_INTERFACE(IVynPointStreamPicker) {
    using S = IVynPointStreamPicker;
    // Starts at the same number as the point picker's description; both interfaces derive directly
    // from IVynWaitableObject.
    b.At(6)
        .PropertyGet<&S::get_numPoints>(u"numPoints")
        .Method<&S::getPoint>(u"getPoint")
        .Method<&S::getPoint2D>(u"getPoint2D")
        .Method<&S::bind>(u"bind")
        .Method<&S::clearBindings>(u"clearBindings");
}
