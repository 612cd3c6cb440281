/*
 * Exposes viewports and view panels to scripts as COM objects. The two describe blocks register
 * the member names, default arguments and bindable properties; the methods below them check their
 * arguments, return E_FAIL when the viewport or panel pointer is null, and forward to the display
 * object. Angles are degrees on the script side and radians inside. A script object is made on
 * first request and stored on its viewport or panel, whose property changes it passes on to its
 * notification sinks. The release functions detach the script object before giving up a reference.
 */
#include "display/ViewportScript.h"

#include <cmath>

#include "core/RegisteredNames.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "geometry/ScriptValueObjects.h"

// Default and Bindable apply to the entry just above them. The index in Default counts parameters
// from 0, so Default(1, ...) after rotate is its angle. That default of 0 is turned into a real
// step inside rotate.
VYN_DESCRIBE_INTERFACE(IVynViewport) {
    using V = IVynViewport;
    b.At(1)
        .PropertyGet<&V::get_name>(u"name")
        .PropertyGet<&V::get_viewPanel>(u"viewPanel")
        .Method<&V::interactiveViewChange>(u"interactiveViewChange")
        .PropertyGet<&V::get_is3DView>(u"is3DView")
        .Method<&V::reset>(u"reset")
        .Method<&V::rotate>(u"rotate")
        .Default(1, Variant::Double(0))
        .Method<&V::pan>(u"pan")
        .Default(2, Variant::Double(0))
        .Method<&V::zoom>(u"zoom")
        .Method<&V::wheelZoom>(u"wheelZoom")
        .Default(1, Variant::Bool(false))
        .Method<&V::setAngles>(u"setAngles")
        .Default(0, Variant::Double(0))
        .Default(1, Variant::Double(0))
        .Default(2, Variant::Double(0))
        .Property<&V::get_upDownAngle, &V::put_upDownAngle>(u"upDownAngle")
        .Bindable()
        .Property<&V::get_leftRightAngle, &V::put_leftRightAngle>(u"leftRightAngle")
        .Bindable()
        .Property<&V::get_tiltAngle, &V::put_tiltAngle>(u"tiltAngle")
        .Bindable()
        .Property<&V::get_projection, &V::put_projection>(u"projection")
        .Bindable()
        .Property<&V::get_fieldOfViewAngle, &V::put_fieldOfViewAngle>(u"fieldOfViewAngle")
        .Bindable()
        .Property<&V::get_cameraPt, &V::put_cameraPt>(u"cameraPt")
        .Property<&V::get_targetPt, &V::put_targetPt>(u"targetPt")
        .PropertyGet<&V::get_cameraFrame>(u"cameraFrame")
        .PropertyGet<&V::get_targetFrame>(u"targetFrame")
        .Method<&V::setCameraAndTarget>(u"setCameraAndTarget")
        .Property<&V::get_cplane, &V::put_cplane>(u"cplane")
        .Method<&V::renderToClipboard>(u"renderToClipboard");
}

VYN_DESCRIBE_INTERFACE(IVynViewPanel) {
    using P = IVynViewPanel;
    b.At(1)
        .Property<&P::get_mode, &P::put_mode>(u"mode")
        .Bindable()
        .Method<&P::reverseView>(u"reverseView")
        .Property<&P::get_hideViewControls, &P::put_hideViewControls>(u"hideViewControls")
        .Bindable()
        .Method<&P::setSize>(u"setSize")
        .Method<&P::getViewport>(u"getViewport");
}

namespace {

constexpr double kToRadians = M_PI / 180;
constexpr double kToDegrees = 180 / M_PI;

// A function-local static is constructed on first use, so the hook can be installed from another
// file's start-up code whatever the initialisation order. It is empty until set.
std::function<HRESULT(Viewport*, int, int)>& RenderHook() {
    static std::function<HRESULT(Viewport*, int, int)> hook;
    return hook;
}

// Folds ASCII letters only; other characters pass unchanged, independent of locale.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Only text is lowered, so name must be given in lower case. The lengths must agree first:
// "ZoomArea" matches u"zoomarea" but not u"zoom".
bool IsNamed(BSTR text, std::u16string_view name) {
    const platform::WStringView view = BStrView(text);
    if (view.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (Lower(view[i]) != name[i])
            return false;
    return true;
}

// Null or empty text yields a null BSTR with S_OK, which COM treats as an empty string. Otherwise
// the caller owns the new string.
HRESULT NewString(const char16_t* text, BSTR* out) {
    *out = nullptr;
    if (!text || !*text)
        return S_OK;
    *out = SysAllocString(platform::WStringView(text));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// Returns from the enclosing method, so it fits only functions returning HRESULT. It expands to
// several statements and declares v and camera, so it cannot be the body of an unbraced if or
// appear twice in one scope. The cast to void keeps methods that use only v free of
// unused-variable warnings.
#define VYN_VIEWPORT_OR_FAIL                                                                                 \
    if (!m_viewport)                                                                                         \
        return E_FAIL;                                                                                       \
    Viewport& v = *m_viewport;                                                                               \
    ViewCamera& camera = v.GetCamera();                                                                      \
    (void)camera

HRESULT ViewportScript::get_name(BSTR* name) {
    if (!name)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    // Reversal only matters for the three orthographic kinds: a reversed Front view is "Back",
    // while the remaining kinds stay "3D" either way.
    const bool reversed = v.IsReversed();
    const char16_t* text = u"3D";
    switch (v.GetKind()) {
    case ViewportKind_Top:
        text = reversed ? u"Bottom" : u"Top";
        break;
    case ViewportKind_Front:
        text = reversed ? u"Back" : u"Front";
        break;
    case ViewportKind_Right:
        text = reversed ? u"Left" : u"Right";
        break;
    default:
        break;
    }
    return NewString(text, name);
}

HRESULT ViewportScript::get_viewPanel(IVynViewPanel** panel) {
    if (!panel)
        return E_POINTER;
    *panel = nullptr;
    VYN_VIEWPORT_OR_FAIL;
    // A viewport without a panel gives S_OK and a null result. Detach passes the reference on to
    // the caller, who must release it.
    if (v.GetPanel())
        *panel = GetViewPanelScript(v.GetPanel()).Detach();
    return S_OK;
}

HRESULT ViewportScript::interactiveViewChange(BSTR type) {
    if (!type || SysStringLen(type) == 0)
        return E_INVALIDARG;
    VYN_VIEWPORT_OR_FAIL;
    // The index in this array is what the message carries, so the order is a contract with its
    // handler: zoom 0, zoomarea 1, pan 2, rotate 3.
    const std::u16string_view names[4] = {u"zoom", u"zoomarea", u"pan", u"rotate"};
    for (int i = 0; i < 4; ++i)
        if (IsNamed(type, names[i])) {
            // The loop starts when the message arrives, after the script call has returned.
            platform::PostMessage(v.GetHwnd(), core::g_msgViewportCommand, 0, i);
            return S_OK;
        }
    return E_INVALIDARG;
}

HRESULT ViewportScript::get_is3DView(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    *value = v.Is3D() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ViewportScript::reset() {
    VYN_VIEWPORT_OR_FAIL;
    v.ResetOrFit(ResetMode_FitSelectedOrAllIfUnchanged);
    // Comes after the fit, so that the linked views are synchronised with the new view and not the
    // old one.
    SyncLinkedOrthoViews(&v);
    return S_OK;
}

HRESULT ViewportScript::rotate(BSTR direction, double angleDegrees) {
    VYN_VIEWPORT_OR_FAIL;
    // Views that are not 3D and missing or unknown directions are ignored with S_OK, so a script
    // does not stop on them.
    if (!v.Is3D() || !direction || SysStringLen(direction) == 0)
        return S_OK;
    // An angle of 0, also the registered default, means a 6 degree step: rotate("up", 0) passes a
    // pitch of about -0.1047 radians. A negative angle turns the opposite way.
    const double angle = (angleDegrees == 0 ? 6 : angleDegrees) * kToRadians;
    double yaw = 0, pitch = 0;
    if (IsNamed(direction, u"up"))
        pitch = -angle;
    else if (IsNamed(direction, u"down"))
        pitch = angle;
    else if (IsNamed(direction, u"left"))
        yaw = -angle;
    else if (IsNamed(direction, u"right"))
        yaw = angle;
    else
        return S_OK;
    v.Rotate(yaw, pitch, 0, false);
    return S_OK;
}

HRESULT ViewportScript::pan(double rightLeft, double upDown, double backwardsForwards) {
    VYN_VIEWPORT_OR_FAIL;
    v.Pan(rightLeft, upDown, backwardsForwards);
    return S_OK;
}

HRESULT ViewportScript::zoom(double factor) {
    VYN_VIEWPORT_OR_FAIL;
    // Zero, negative, infinite and NaN factors are ignored, still with S_OK.
    if (factor > 0 && std::isfinite(factor))
        v.Zoom(factor, nullptr, false);
    return S_OK;
}

HRESULT ViewportScript::wheelZoom(VARIANT_BOOL forward, VARIANT_BOOL smallStep) {
    VYN_VIEWPORT_OR_FAIL;
    // 120 is one notch of a Windows mouse wheel, its sign giving the direction. The flags are
    // compared with 0 because VARIANT_TRUE is -1, not 1.
    v.WheelStep(forward != 0 ? 120 : -120, smallStep != 0, nullptr);
    return S_OK;
}

HRESULT ViewportScript::setAngles(double upDown, double leftRight, double tilt) {
    if (!std::isfinite(upDown) || !std::isfinite(leftRight) || !std::isfinite(tilt))
        return E_INVALIDARG;
    VYN_VIEWPORT_OR_FAIL;
    // The order changes here: scripts give up-down first, SetAnglesFromTop takes left-right first.
    v.SetAnglesFromTop(leftRight * kToRadians, upDown * kToRadians, tilt * kToRadians);
    return S_OK;
}

// Changes one angle and passes the other two back as they are. The index which follows the
// argument order of SetAnglesFromTop: 0 left-right, 1 up-down, 2 tilt.
HRESULT ViewportScript::PutAngle(int which, double degrees) {
    if (!std::isfinite(degrees))
        return E_INVALIDARG;
    VYN_VIEWPORT_OR_FAIL;
    double angles[3] = {v.GetLeftRightAngle(), v.GetUpDownAngle(), v.GetTiltAngle()};
    const double value = degrees * kToRadians;
    // The tolerance absorbs rounding from the degree and radian conversions, so writing back a
    // value just read does not count as a change.
    if (std::fabs(value - angles[which]) <= 1e-12)
        return S_OK;
    angles[which] = value;
    v.SetAnglesFromTop(angles[0], angles[1], angles[2]);
    return S_OK;
}

HRESULT ViewportScript::get_upDownAngle(double* value) {
    if (!value)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    *value = v.GetUpDownAngle() * kToDegrees;
    return S_OK;
}

HRESULT ViewportScript::put_upDownAngle(double value) {
    return PutAngle(1, value);
}

HRESULT ViewportScript::get_leftRightAngle(double* value) {
    if (!value)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    *value = v.GetLeftRightAngle() * kToDegrees;
    return S_OK;
}

HRESULT ViewportScript::put_leftRightAngle(double value) {
    return PutAngle(0, value);
}

HRESULT ViewportScript::get_tiltAngle(double* value) {
    if (!value)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    *value = v.GetTiltAngle() * kToDegrees;
    return S_OK;
}

HRESULT ViewportScript::put_tiltAngle(double value) {
    return PutAngle(2, value);
}

HRESULT ViewportScript::get_projection(BSTR* value) {
    if (!value)
        return E_INVALIDARG;
    VYN_VIEWPORT_OR_FAIL;
    return NewString(camera.IsPerspective() ? u"Perspective" : u"Parallel", value);
}

HRESULT ViewportScript::put_projection(BSTR value) {
    if (!value || SysStringLen(value) == 0)
        return E_INVALIDARG;
    VYN_VIEWPORT_OR_FAIL;
    if (!v.Is3D())
        return S_OK;
    const bool parallel = IsNamed(value, u"parallel"), perspective = IsNamed(value, u"perspective");
    // Unknown names are ignored, and so is the projection already in use, which would otherwise
    // refit the view and lose the user's position.
    if ((!parallel && !perspective) || camera.IsPerspective() == perspective)
        return S_OK;
    if (perspective)
        camera.SetPerspective();
    else
        camera.SetParallel();
    // The view size is an angular measure in perspective and a plain length in parallel
    // projection, so the old size cannot be carried over and the view is fitted anew.
    v.ResetOrFit(ResetMode_FitAllOrReset);
    v.Invalidate();
    v.AnnounceChange(ViewportProperty_Projection);
    // The field of view is announced too, because its reported value depends on the projection.
    v.AnnounceChange(ViewportProperty_FieldOfViewAngle);
    return S_OK;
}

// In perspective the view size is the extent seen at distance 1, so a size of 2 gives 2 * atan(1)
// = 90 degrees. In parallel projection the result is the view size itself, not an angle.
HRESULT ViewportScript::get_fieldOfViewAngle(double* value) {
    if (!value)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    *value =
        camera.IsPerspective() ? 2 * std::atan(camera.GetViewSize() / 2) * kToDegrees : camera.GetViewSize();
    return S_OK;
}

HRESULT ViewportScript::put_fieldOfViewAngle(double value) {
    VYN_VIEWPORT_OR_FAIL;
    if (camera.IsPerspective()) {
        // Uses the same expression as the getter, so a value read and written back compares equal
        // exactly and nothing is redrawn.
        if (value == 2 * std::atan(camera.GetViewSize() / 2) * kToDegrees)
            return S_OK;
        const double a = value * kToRadians;
        // The upper limit lies just below pi, where the tangent of the half angle would grow
        // without bound. For 90 degrees the size becomes 2 * tan(45 degrees) = 2.
        if (std::isfinite(a) && a >= 1e-12 && a <= 3.141592653588793)
            camera.SetViewSize(2 * std::tan(a / 2));
    } else {
        if (value == camera.GetViewSize())
            return S_OK;
        camera.SetViewSize(value); // refuses sizes that are not finite and above 0
    }
    v.Invalidate();
    v.AnnounceChange(ViewportProperty_FieldOfViewAngle);
    return S_OK;
}

HRESULT ViewportScript::get_cameraPt(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    return CreateScriptPoint(camera.GetCameraPoint(), point);
}

HRESULT ViewportScript::put_cameraPt(IVynPoint* point) {
    VYN_VIEWPORT_OR_FAIL;
    Point3d p;
    if (GetPointFromIVynPoint(point, &p) != S_OK)
        return S_OK;
    // The distance must be measured before the camera moves. The target is then set the same
    // distance ahead, so direction and distance survive: a camera at (0, 0, 10) looking down at
    // the origin and moved to (5, 0, 10) gets the target (5, 0, 0).
    const double d = PointDistance(camera.GetCameraPoint(), v.GetTarget());
    camera.SetCameraLocation(p);
    v.SetTarget(camera.GetCameraPoint() + camera.GetDirection() * d);
    v.Invalidate();
    return S_OK;
}

HRESULT ViewportScript::get_targetPt(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    return CreateScriptPoint(v.GetTarget(), point);
}

HRESULT ViewportScript::put_targetPt(IVynPoint* point) {
    VYN_VIEWPORT_OR_FAIL;
    Point3d p;
    if (GetPointFromIVynPoint(point, &p) != S_OK)
        return S_OK;
    // The mirror of put_cameraPt: the target is placed and the camera follows, set back by the
    // distance measured beforehand.
    const double d = PointDistance(camera.GetCameraPoint(), v.GetTarget());
    v.SetTarget(p);
    camera.SetCameraLocation(p - camera.GetDirection() * d);
    v.Invalidate();
    return S_OK;
}

HRESULT ViewportScript::get_cameraFrame(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    return CreateScriptCoordinateFrame(ParamPlane(camera.GetCameraPoint(), camera.GetRight(), camera.GetUp()),
                                       frame);
}

HRESULT ViewportScript::get_targetFrame(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    // Has the same right and up axes as the camera frame; only the origin differs.
    return CreateScriptCoordinateFrame(ParamPlane(v.GetTarget(), camera.GetRight(), camera.GetUp()), frame);
}

HRESULT ViewportScript::setCameraAndTarget(IVynPoint* cameraPoint, IVynPoint* targetPoint) {
    VYN_VIEWPORT_OR_FAIL;
    Point3d c, t;
    // Both points are read before anything is changed, so one bad point leaves the whole view as
    // it was.
    if (GetPointFromIVynPoint(cameraPoint, &c) != S_OK || GetPointFromIVynPoint(targetPoint, &t) != S_OK)
        return S_OK;
    Point3d direction = t - c;
    // A length of 0 means the two points coincide and define no viewing direction.
    if (direction.Normalize() == 0)
        return S_OK;
    v.SetTarget(t);
    // World Z is given as the up direction, so any earlier tilt is not carried over.
    camera.SetCameraFrame(c, direction, {0, 0, 1});
    v.Invalidate();
    return S_OK;
}

HRESULT ViewportScript::get_cplane(IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    VYN_VIEWPORT_OR_FAIL;
    return CreateScriptCoordinateFrame(v.GetConstructionPlane(), frame);
}

HRESULT ViewportScript::put_cplane(IVynCoordinateFrame* frame) {
    VYN_VIEWPORT_OR_FAIL;
    ParamPlane plane;
    // A null or unreadable frame is ignored with S_OK and the current plane stays.
    if (!frame || ScriptFrameToParamPlane(frame, &plane) != S_OK)
        return S_OK;
    v.SetConstructionPlane(plane);
    return S_OK;
}

HRESULT ViewportScript::renderToClipboard(std::int32_t width, std::int32_t height) {
    VYN_VIEWPORT_OR_FAIL;
    // Reports E_NOTIMPL until SetRenderToClipboardHook has installed a renderer. Width and height
    // reach it as given.
    if (!RenderHook())
        return E_NOTIMPL;
    return RenderHook()(&v, width, height);
}

#undef VYN_VIEWPORT_OR_FAIL

HRESULT ViewPanelScript::get_mode(BSTR* mode) {
    if (!mode)
        return E_POINTER;
    if (!m_panel)
        return E_FAIL;
    // A mode without a name gives an allocated empty string, so here a null result can only mean
    // that memory ran out.
    const char16_t* name = ViewPanelModeName(m_panel->GetMode());
    *mode = SysAllocString(platform::WStringView(name ? name : u""));
    return *mode ? S_OK : E_OUTOFMEMORY;
}

HRESULT ViewPanelScript::put_mode(BSTR mode) {
    if (!m_panel)
        return E_FAIL;
    const int value = ViewPanelModeFromName(BStrView(mode));
    // Unlike an unknown projection name, an unknown mode is reported as an error.
    if (value == ViewPanelMode_None)
        return E_INVALIDARG;
    m_panel->SetMode(value);
    return S_OK;
}

HRESULT ViewPanelScript::reverseView(BSTR name) {
    if (!m_panel)
        return E_FAIL;
    const std::u16string text(BStrView(name));
    // The copy cannot express a null name, so null is passed on separately and stays distinct from
    // an empty name.
    return m_panel->ReverseView(name ? text.c_str() : nullptr);
}

HRESULT ViewPanelScript::get_hideViewControls(VARIANT_BOOL* hide) {
    if (!hide)
        return E_POINTER;
    if (!m_panel)
        return E_FAIL;
    *hide = m_panel->GetHideViewControls() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ViewPanelScript::put_hideViewControls(VARIANT_BOOL hide) {
    if (!m_panel)
        return E_FAIL;
    return m_panel->PutHideViewControls(hide != 0);
}

HRESULT ViewPanelScript::setSize(std::uint32_t width, std::uint32_t height) {
    if (!m_panel)
        return E_FAIL;
    return m_panel->SetSize(width, height);
}

HRESULT ViewPanelScript::getViewport(BSTR name, IVynViewport** viewport) {
    if (!viewport)
        return E_POINTER;
    *viewport = nullptr;
    if (!m_panel)
        return E_FAIL;
    const std::u16string text(BStrView(name));
    Viewport* found = nullptr;
    const HRESULT hr = m_panel->GetViewportByName(text.c_str(), &found);
    // The lookup's own result is returned; the output stays null unless a viewport was found.
    if (hr == S_OK && found)
        *viewport = GetViewportScript(found).Detach();
    return hr;
}

// Returns the viewport's single script object, making it on the first call, so repeated requests
// give scripts the same object.
ComPtr<ViewportScript> GetViewportScript(Viewport* viewport) {
    if (!viewport)
        return {};
    if (!viewport->GetScriptObject()) {
        ComPtr<ViewportScript> made = MakeCom<ViewportScript>(viewport);
        // The listener captures a plain pointer and holds no reference. It is valid only as long
        // as the script object lives, which the reference handed to SetScriptObject provides for.
        ViewportScript* raw = made.Get();
        viewport->SetPropertyChangeListener(
            [raw](int dispid) { raw->GetPropertyNotifySinks().FireOnChanged(dispid); });
        viewport->SetScriptObject(made.Detach());
    }
    return ComPtr<ViewportScript>(viewport->GetScriptObject());
}

// Follows the same scheme as GetViewportScript: one object per panel, owned through the reference
// stored there.
ComPtr<ViewPanelScript> GetViewPanelScript(ViewPanel* panel) {
    if (!panel)
        return {};
    if (!panel->GetScriptObject()) {
        ComPtr<ViewPanelScript> made = MakeCom<ViewPanelScript>(panel);
        ViewPanelScript* raw = made.Get();
        panel->SetPropertyChangeListener(
            [raw](int dispid) { raw->GetPropertyNotifySinks().FireOnChanged(dispid); });
        panel->SetScriptObject(made.Detach());
    }
    return ComPtr<ViewPanelScript>(panel->GetScriptObject());
}

// Replaces any earlier hook; an empty function makes renderToClipboard report E_NOTIMPL again.
void SetRenderToClipboardHook(std::function<HRESULT(Viewport*, int, int)> hook) {
    RenderHook() = std::move(hook);
}

// Gives up one reference to the script object; null is accepted. Detach must come first, since
// Release may destroy the object. Scripts holding references of their own can keep it alive beyond
// this call.
void ReleaseViewportScript(ViewportScript* script) {
    if (script) {
        script->Detach();
        script->Release();
    }
}

void ReleaseViewPanelScript(ViewPanelScript* script) {
    if (script) {
        script->Detach();
        script->Release();
    }
}
