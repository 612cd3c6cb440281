/*
 * Keeps one drawing window in step with its camera, construction plane, screen place and
 * view-controls page. Changes that alter the picture end in Invalidate, which sets a flag that
 * Update or the window system turns into a WM_PAINT, and OnPaint passes the frame to a hook shared
 * by all viewports. Sizes arrive through OnSize, which feeds the camera before the page is laid
 * out. The free functions at the end find the viewport behind a window and apply the global
 * construction plane, turning the ortho cameras with it. That plane and its flags come from
 * optional services, each with a fallback.
 */
#include "display/Viewport.h"
#include "display/HitTestMap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

#include "core/RegisteredNames.h"
#include "display/ViewFitting.h"
#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "display/ViewportPaint.h"
#include "display/ViewportScreenCopies.h"
#include "display/ViewportScript.h"
#include "document/GeometryDatabase.h"

namespace {

// A function-local static is built on first use, so the hook can be installed even while other
// static objects are still being constructed.
std::function<void(Viewport*)>& PaintHook() {
    static std::function<void(Viewport*)> hook;
    return hook;
}

} // namespace

Viewport::Viewport()
    : m_rememberedZoomPoint(DBL_MAX, DBL_MAX, DBL_MAX), m_hitTestMap(std::make_unique<HitTestMap>()) {}

Viewport::~Viewport() {
    // The page holds the script face as its vynViewport: it goes first.
    m_viewControls.reset();
    ReleaseViewportScript(m_script);
    ForgetScreenCopy(*this);
    if (GetHwnd())
        platform::DestroyWindow(GetHwnd());
}

// Returns false with nothing set when no window could be made. The kind has to be stored before
// ResetView, which picks the standard view from it.
bool Viewport::Create(platform::HWND parent, ViewPanel* panel, ViewportKind kind) {
    if (!(parent ? platform::Window::CreateChild(parent) : platform::Window::Create()))
        return false;
    // GetViewportFromWindow recognises a viewport by this name alone, so lookups by handle or
    // screen point fail until it is recorded.
    SetWindowClassName(GetHwnd(), kViewportWindowClass);
    m_panel = panel;
    m_kind = kind;
    ResetView(true);
    UpdateViewportConstructionPlane(this);
    return true;
}

void Viewport::SetConstructionPlane(const ParamPlane& plane) {
    m_cplane = plane;
    Invalidate();
}

// Takes screen coordinates. The window service gets them unchanged, while a plain child window is
// positioned relative to its parent's client origin, hence the subtraction.
void Viewport::Place(const PixelRect& screen, bool visible) {
    m_screenRect = screen;
    m_visible = visible;
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.placeWindow) {
        services.placeWindow(GetHwnd(), screen, visible);
    } else if (const platform::HWND parent = GetParent()) {
        int x = 0, y = 0;
        ViewportClientToScreen(parent, &x, &y);
        platform::SetWindowPos(GetHwnd(), screen.left - x, screen.top - y, screen.Width(), screen.Height(),
                               platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
        platform::ShowWindow(GetHwnd(), visible ? platform::SW_SHOWNOACTIVATE : platform::SW_HIDE);
    }
    // A pure move sends no size message, nor does a hidden or empty window. A viewport hidden
    // during a resize catches up when it is next placed visible, because the client size still
    // differs then.
    if (visible && !screen.IsEmpty() &&
        (screen.Width() != m_clientWidth || screen.Height() != m_clientHeight))
        platform::SendMessage(GetHwnd(), vynmsg::WM_SIZE, 0,
                              vynmsg::MakePointParam(screen.Width(), screen.Height()));
}

// For a child window the stored corner goes stale when the parent moves, so it is read anew on
// each call and only the width and height are kept. The returned reference is to that member, so a
// later call can change what it shows.
const PixelRect& Viewport::GetScreenRect() const {
    int x = 0, y = 0;
    if (GetParent() && ViewportClientToScreen(GetHwnd(), &x, &y))
        m_screenRect = {x, y, x + m_screenRect.Width(), y + m_screenRect.Height()};
    return m_screenRect;
}

void Viewport::ClientToScreen(int* x, int* y) const {
    const PixelRect& screen = GetScreenRect();
    *x += screen.left;
    *y += screen.top;
}

void Viewport::ScreenToClient(int* x, int* y) const {
    const PixelRect& screen = GetScreenRect();
    *x -= screen.left;
    *y -= screen.top;
}

void Viewport::Invalidate() {
    m_needsPaint = true;
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.invalidateWindow)
        services.invalidateWindow(GetHwnd());
}

// With a window service the decision to paint is left to it. Otherwise the message is sent
// synchronously, and only when the window is marked, so a second call in a row does nothing.
void Viewport::Update() {
    const ViewportWindowServices& services = GetViewportWindowServices();
    if (services.updateWindow)
        services.updateWindow(GetHwnd());
    else if (m_needsPaint)
        platform::SendMessage(GetHwnd(), vynmsg::WM_PAINT, 0, 0);
}

void Viewport::OnPaint() {
    // Uncovered by a popup while nothing changed: the area comes back from its screen copy.
    if (PaintFromScreenCopy(*this, m_needsPaint))
        return;
    // Cleared before the hook runs, so an Invalidate made during painting survives and leads to
    // another frame. The revision is likewise taken first, so a document change during the paint
    // still counts as newer than what was drawn.
    m_needsPaint = false;
    ++m_paintCount;
    m_drawnRevision = GetDatabaseRevision();
    if (PaintHook())
        PaintHook()(this);
}

void Viewport::AnnounceChange(int dispid) {
    if (m_propertyListener)
        m_propertyListener(dispid);
}

int Viewport::GetStandardViewNumber(bool reversed) const {
    switch (m_kind) {
    case ViewportKind_Top:
        return reversed ? StandardView_Bottom : StandardView_Top;
    case ViewportKind_Front:
        return reversed ? StandardView_Back : StandardView_Front;
    case ViewportKind_Right:
        return reversed ? StandardView_Left : StandardView_Right;
    default:
        return StandardView_3D;
    }
}

// A camera normally looks against its plane's normal: a top view looks along (0,0,-1) at a plane
// with normal (0,0,1), giving -1. A positive product means it looks from behind. A camera without
// a size, or one turned off the normal, counts as not reversed.
bool Viewport::IsReversed() const {
    if (m_kind == ViewportKind_3D || !m_camera.IsSized())
        return false;
    const Point3d& d = m_camera.GetDirection();
    return VectorsParallel(d, m_cplane.zAxis) && d.Dot(m_cplane.zAxis) > 0;
}

// A reversed ortho view stays on its side unless the defaults are wanted, in which case the normal
// side is used without asking IsReversed. The target goes back to the world origin either way.
void Viewport::ResetView(bool resetDefaults) {
    const ParamPlane plane = GetViewportPlane(this);
    if (m_kind == ViewportKind_3D)
        m_camera.SetStandardView(plane, StandardView_3D, resetDefaults, resetDefaults);
    else
        m_camera.SetStandardView(plane, GetStandardViewNumber(!resetDefaults && IsReversed()), true,
                                 resetDefaults);
    m_target = {0, 0, 0};
}

void Viewport::SetReversed(bool reversed) {
    if (m_kind == ViewportKind_3D || IsReversed() == reversed)
        return;
    if (m_panel)
        m_panel->SetViewLabelReversed(m_kind, reversed);
    const Point3d old = m_camera.GetCameraPoint();
    m_camera.SetStandardView(GetViewportPlane(this), GetStandardViewNumber(reversed), false, false);
    // Keep the sideways position: only turn around.
    const Point3d& d = m_camera.GetDirection();
    // Only the depth along the new direction comes from the standard view. Turning a top view at
    // (5,7,50) to a bottom view whose standard camera is (0,0,-50) gives d = (0,0,1) and a depth
    // difference of 100, so the camera lands at (5,7,-50).
    m_camera.SetCameraLocation(old - d * (old - m_camera.GetCameraPoint()).Dot(d));
    Invalidate();
}

// The fitting modes fall through in order: the selection, then everything, then a plain reset when
// there is nothing to fit. The result code tells which step succeeded and also decides which
// property changes are announced.
void Viewport::ResetOrFit(int mode, int* result, const Point3d* target) {
    int code = 3;
    if (mode == ResetMode_Reset) {
        ResetView(false);
    } else if (mode == ResetMode_ResetDefaults) {
        // Has to come before ResetView, which would turn the camera without telling the panel to
        // change its view label; afterwards IsReversed would already be false and the label would
        // stay.
        SetReversed(false);
        ResetView(true);
        code = 4;
    } else {
        // Depth, camera point and view size are read before the target is replaced and the fit
        // moves the camera, since the fit needs the old depth and the comparison needs the old
        // view.
        const double depth = TargetDepth();
        const Point3d cameraPoint = m_camera.GetCameraPoint();
        const double viewSize = m_camera.GetViewSize();
        if (target)
            m_target = *target;
        bool done = false;
        if (mode == ResetMode_FitSelectedOrAllIfUnchanged || mode == ResetMode_FitSelectedOrAll) {
            if (ZoomToObjects(m_camera, true, target != nullptr, false, &m_target, depth, nullptr, nullptr)) {
                // In the if-unchanged mode, a selection that already fills the view moves nothing
                // beyond 1e-10, so control goes on to fit everything. Repeating the command thus
                // switches from the selection to the whole model.
                const bool changed = PointDistance(cameraPoint, m_camera.GetCameraPoint()) > 1e-10 ||
                                     std::fabs(viewSize - m_camera.GetViewSize()) > 1e-10;
                if (mode == ResetMode_FitSelectedOrAll || changed) {
                    code = 1;
                    done = true;
                }
            }
        }
        if (!done) {
            if (ZoomToObjects(m_camera, false, target != nullptr, false, &m_target, depth, nullptr,
                              nullptr)) {
                code = 2;
            } else {
                ResetView(false);
                code = 3;
            }
        }
    }
    Invalidate();
    if (code >= 3) {
        AnnounceChange(ViewportProperty_UpDownAngle);
        AnnounceChange(ViewportProperty_LeftRightAngle);
        AnnounceChange(ViewportProperty_TiltAngle);
    }
    if (code == 4) {
        AnnounceChange(ViewportProperty_FieldOfViewAngle);
        AnnounceChange(ViewportProperty_Projection);
    }
    if (result)
        *result = code;
}

// Small tags get a hit area of at least 40 pixels each way: a tag 10 wide centred at x = 100
// answers from 80 up to and including 119. Where tags overlap the first in the list wins. The
// pointer goes into the tag vector and is invalid once that changes.
ViewportTag* Viewport::FindTagAt(int x, int y) {
    for (ViewportTag& tag : m_tags) {
        const int w = tag.width < 40 ? 40 : tag.width, h = tag.height < 40 ? 40 : tag.height;
        const int left = tag.x - w / 2, top = tag.y - h / 2;
        if (x >= left && x < left + w && y >= top && y < top + h)
            return &tag;
    }
    return nullptr;
}

void Viewport::RemoveTags(bool all) {
    const std::size_t before = m_tags.size();
    // Without all, a tag whose flyout is shown stays.
    std::erase_if(m_tags, [&](const ViewportTag& tag) { return all || tag.state != 2; });
    if (m_tags.size() != before)
        Invalidate();
}

void Viewport::SetViewControlsPageSize(int width, int height) {
    m_viewControlsPageWidth = width;
    m_viewControlsPageHeight = height;
    OnSize(m_clientWidth, m_clientHeight);
}

void Viewport::SetViewControls(std::unique_ptr<ViewControlsWindow> window) {
    m_viewControls = std::move(window);
    m_viewControlsShown = false;
    if (m_viewControls)
        m_viewControls->Place(m_viewControlsRect, false);
}

// The cursor is looked up again because leaving the window need not mean leaving its rectangle;
// only a cursor truly outside hides the controls.
void Viewport::OnViewControlsLeft() {
    int x = 0, y = 0;
    ViewportGetCursorPos(&x, &y);
    ScreenToClient(&x, &y);
    if (m_viewControlsShown && !m_viewControlsRect.Contains(x, y)) {
        m_viewControlsShown = false;
        if (m_viewControls)
            m_viewControls->Place(m_viewControlsRect, false);
    }
    CheckCursorLeftPanel();
}

void Viewport::RefreshViewControlsPicture() {
    // No page can have this width, so the cached picture cannot match at the next paint.
    GetPaintCache().viewControlsWidth = -1;
    Invalidate();
}

void Viewport::SetViewControlButtonActive(const char16_t* id, bool active) {
    if (m_viewControlsPageWidth <= 0)
        return;
    m_buttonLog.emplace_back(id, active);
    if (m_viewControls)
        m_viewControls->SetButtonActive(id, active);
}

void Viewport::InvalidateIfDocumentChanged() {
    if (GetDatabaseRevision() > m_drawnRevision)
        Invalidate();
}

// A stamp of 0 marks an invalidated map and stays 0. A stamp of 12 with key 10 moves up to the
// current revision, while a stamp of 8 is older than the key and is left alone. The map itself is
// restamped in each case.
void Viewport::StampHitTestMap(std::uint64_t key) {
    if (m_hitTestStamp != 0 && m_hitTestStamp >= key)
        m_hitTestStamp = GetDatabaseRevision();
    m_hitTestMap->Restamp(key);
}

void Viewport::InvalidateHitTestMap() {
    m_hitTestStamp = 0;
    m_hitTestMap->Invalidate();
}

void Viewport::CheckCursorLeftPanel() {
    if (!m_panel)
        return;
    int x = 0, y = 0;
    ViewportGetCursorPos(&x, &y);
    if (!m_panel->GetScreenRect().Contains(x, y))
        m_panel->SetViewControlsViewport(nullptr);
}

// An empty size is ignored, so the camera and layout keep the last usable one.
// SetViewControlsPageSize calls this again with the stored size to redo the layout, which does
// nothing before the first real size.
void Viewport::OnSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    m_clientWidth = width;
    m_clientHeight = height;
    m_camera.SetSize(width, height);
    if (m_viewControlsPageWidth > 0 && m_viewControlsPageHeight > 0) {
        const int w = std::min(m_viewControlsPageWidth, width),
                  h = std::min(m_viewControlsPageHeight, height);
        // Centred, with 3 pixels left below. An 800 x 600 window with a 301 x 40 page gives left
        // 250, top 557, right 551 and bottom 597.
        m_viewControlsRect.left = (width - w + 1) / 2;
        m_viewControlsRect.top = height - h - 3;
        m_viewControlsRect.right = m_viewControlsRect.left + w;
        m_viewControlsRect.bottom = height - 3;
    } else {
        m_viewControlsRect = {};
        m_viewControlsShown = false;
    }
    if (m_viewControls)
        m_viewControls->Place(m_viewControlsRect, m_viewControlsShown);
}

// Angles of the view, measured about the target.

double Viewport::GetLeftRightAngle() const {
    // The angle is 0 with the camera on the target's -y side and a quarter turn on its +x side.
    // Directly above or below there is no heading, so 0 is returned.
    const Point3d d = m_camera.GetCameraPoint() - m_target;
    const double x = d.Dot(Point3d(0, -1, 0)), y = d.Dot(Point3d(1, 0, 0));
    if (x == 0 && y == 0)
        return 0;
    double a = std::atan2(y, x);
    // atan2 can give exactly -pi for a negative zero; folding it to +pi keeps the range above -pi
    // up to pi, so one view has one angle.
    return a <= -M_PI ? a + 2 * M_PI : a;
}

double Viewport::GetUpDownAngle() const {
    // atan2 of sine and cosine: acos would turn rounding noise of a straight-down view into 1e-8.
    const Point3d& d = m_camera.GetDirection();
    const Point3d down(0, 0, -1);
    // Gives 0 looking straight down, half pi looking level and pi looking straight up.
    return std::atan2(CrossProduct(d, down).Length(), d.Dot(down));
}

// Builds the upright frame for the current direction, m pointing up and n to the right, and
// measures how far the camera's up vector leans from m towards n.
double Viewport::GetTiltAngle() const {
    const Point3d& direction = m_camera.GetDirection();
    Point3d h = CrossProduct(direction, Point3d(0, 0, 1));
    // Looking straight up or down has no horizontal from the z axis, so y takes its place. Looking
    // down this makes m = (0,1,0), the same up vector SetAnglesFromTop starts from, so that view
    // has a tilt of 0.
    if (IsZeroVector(h))
        h = CrossProduct(direction, Point3d(0, 1, 0));
    h.Normalize();
    Point3d m = CrossProduct(h, direction);
    m.Normalize();
    Point3d n = CrossProduct(direction, m);
    n.Normalize();
    const Point3d& up = m_camera.GetUp();
    double a = std::atan2(up.Dot(n), up.Dot(m));
    return a <= -M_PI ? a + 2 * M_PI : a;
}

// The camera is first put straight above the target at its present distance, which makes the
// angles absolute rather than added to the current view. A non-finite angle leaves the view
// untouched.
void Viewport::SetAnglesFromTop(double leftRight, double upDown, double tilt) {
    if (!std::isfinite(leftRight) || !std::isfinite(upDown) || !std::isfinite(tilt))
        return;
    const double d = PointDistance(m_camera.GetCameraPoint(), m_target);
    m_camera.SetCameraFrame(m_target + Point3d(0, 0, d), {0, 0, -1}, {0, 1, 0});
    Rotate(leftRight, upDown, tilt, true);
}

// Lookups.

namespace {

std::map<platform::HWND, std::u16string>& ClassNames() {
    static std::map<platform::HWND, std::u16string> names;
    return names;
}

} // namespace

void SetWindowClassName(platform::HWND hwnd, std::u16string_view name) {
    ClassNames()[hwnd] = std::u16string(name);
}

// Asking about a window that no longer exists also drops its entry, so a later window given the
// same handle does not inherit the name. Names are cut at 1023 characters.
std::u16string GetWindowClassName(platform::HWND hwnd) {
    if (!platform::IsWindow(hwnd)) {
        ClassNames().erase(hwnd);
        return {};
    }
    auto it = ClassNames().find(hwnd);
    return it == ClassNames().end() ? std::u16string() : it->second.substr(0, 1023);
}

// The order of the checks matters: the reply to the message is cast straight to a pointer, so it
// may only be sent to a window of this process that carries the viewport class name.
Viewport* GetViewportFromWindow(platform::HWND hwnd) {
    if (!hwnd || !platform::GetWindowObject(hwnd))
        return nullptr; // not a window of this process
    if (GetWindowClassName(hwnd) != kViewportWindowClass)
        return nullptr;
    return reinterpret_cast<Viewport*>(platform::SendMessage(hwnd, core::g_msgViewportCommand, 0, 4));
}

// Tries the window itself, its parent and its grandparent, so a point over a control nested in a
// viewport still finds it.
Viewport* GetViewportAtScreenPoint(int x, int y) {
    platform::HWND hwnd = ViewportWindowFromPoint(x, y);
    for (int level = 0; level < 3 && hwnd; ++level) {
        if (Viewport* viewport = GetViewportFromWindow(hwnd))
            return viewport;
        hwnd = platform::GetParent(hwnd);
    }
    return nullptr;
}

Viewport* GetViewportUnderCursor() {
    int x = 0, y = 0;
    ViewportGetCursorPos(&x, &y);
    return GetViewportAtScreenPoint(x, y);
}

void SetViewportPaintHook(std::function<void(Viewport*)> paint) {
    PaintHook() = std::move(paint);
}

bool HasViewportPaintHook() {
    return bool(PaintHook());
}

namespace {

// Without the service the plane does not apply to all views, whereas OrientOrthoViews defaults to
// true; with neither installed only the 3D view takes the global plane.
bool ApplyPlaneToAllViews() {
    const ViewportServices& services = GetViewportServices();
    return services.constructionPlaneForAllViews && services.constructionPlaneForAllViews();
}

bool OrientOrthoViews() {
    const auto& orient = GetViewportServices().constructionPlaneOrientOrthoViews;
    return !orient || orient();
}

ParamPlane GlobalConstructionPlane() {
    const auto& get = GetViewportServices().getConstructionPlane;
    return get ? get() : MakeWorldFrame();
}

ParamPlane StandardFrameOfKind(ViewportKind kind) {
    switch (kind) {
    case ViewportKind_Front:
        return ParamPlane({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    case ViewportKind_Right:
        return ParamPlane({0, 0, 0}, {0, 1, 0}, {0, 0, 1});
    default:
        return MakeWorldFrame();
    }
}

// The squared length is compared, so the axes may differ by less than 1e-12.
bool SameAxis(const Point3d& a, const Point3d& b) {
    const Point3d d = a - b;
    return d.Dot(d) < 1e-24;
}

// The plane's x and y axes are those of the top, front or right frame.
bool HasStandardOrientation(const ParamPlane& plane) {
    for (ViewportKind kind : {ViewportKind_Top, ViewportKind_Front, ViewportKind_Right}) {
        const ParamPlane frame = StandardFrameOfKind(kind);
        if (SameAxis(plane.xAxis, frame.xAxis) && SameAxis(plane.yAxis, frame.yAxis))
            return true;
    }
    return false;
}

// Turns an ortho view's camera to the plane, keeping how far it stood from the plane when it only moved.
void ReorientViewCamera(bool reversed, Viewport* viewport, const ParamPlane& plane) {
    if (viewport->Is3D())
        return;
    ViewCamera& camera = viewport->GetCamera();
    const Point3d oldDirection = camera.GetDirection();
    const Point3d oldCamera = camera.GetCameraPoint();
    camera.SetStandardView(plane, viewport->GetStandardViewNumber(reversed), false, false);
    // When the direction is kept, the camera keeps its sideways position but is set 50 units in
    // front of the plane. For a top view with the plane at z = 10, a camera at (5,7,80) projects
    // to (5,7,10) and ends at (5,7,60). Otherwise it stays where the standard view put it.
    if (camera.IsSized() && VectorsParallel(camera.GetDirection(), oldDirection)) {
        // This is already the new plane, because SetViewportConstructionPlane stores it before
        // turning the camera.
        const ParamPlane& own = viewport->GetConstructionPlane();
        const Point3d onPlane = oldCamera - own.zAxis * (oldCamera - own.origin).Dot(own.zAxis);
        camera.SetCameraLocation(onPlane - camera.GetDirection() * 50.0);
    }
    viewport->Invalidate();
}

} // namespace

ParamPlane GetViewportPlane(const Viewport* viewport) {
    if ((viewport && viewport->Is3D()) || (ApplyPlaneToAllViews() && OrientOrthoViews()))
        return GlobalConstructionPlane();
    return MakeWorldFrame();
}

ParamPlane GetDefaultViewportConstructionPlane(const Viewport* viewport) {
    if (viewport->Is3D() || ApplyPlaneToAllViews())
        return GlobalConstructionPlane();
    return StandardFrameOfKind(viewport->GetKind());
}

void SetViewportConstructionPlane(const ParamPlane& plane, Viewport* viewport) {
    // Read before the plane is replaced, since IsReversed compares the camera with the stored
    // plane.
    const bool reversed = viewport->IsReversed();
    ParamPlane result = plane;
    ParamPlane cameraPlane = plane;
    if (!viewport->Is3D()) {
        // The drawing plane and the camera plane differ from here on. The camera is given a
        // top-style plane because the standard view number already picks the side, while the
        // drawing plane has to face this view. A plane with front axes at (0,0,5) leaves a top
        // view drawing on world xy at that origin.
        if (HasStandardOrientation(plane)) {
            result = StandardFrameOfKind(viewport->GetKind());
            result.origin = plane.origin;
            cameraPlane = MakeWorldFrame();
            cameraPlane.origin = plane.origin;
        } else if (viewport->GetKind() == ViewportKind_Front) {
            // This order of axes, like the one for the right view, keeps the frame right-handed: x
            // cross z is -y, and y cross z is x.
            result.Set(plane.origin, plane.xAxis, plane.zAxis, -plane.yAxis);
        } else if (viewport->GetKind() == ViewportKind_Right) {
            result.Set(plane.origin, plane.yAxis, plane.zAxis, plane.xAxis);
        }
    }
    viewport->SetConstructionPlane(result);
    viewport->GetPaintCache().InvalidateGrid();
    ReorientViewCamera(reversed, viewport, cameraPlane);
}

void UpdateViewportConstructionPlane(Viewport* viewport) {
    const bool all = ApplyPlaneToAllViews();
    if (viewport->Is3D() || !all || OrientOrthoViews()) {
        SetViewportConstructionPlane(GetViewportPlane(viewport), viewport);
        return;
    }
    // The plane applies to every view but the ortho views stay standard: a view that looks across the
    // plane (not along it) draws on the plane itself.
    SetViewportConstructionPlane(MakeWorldFrame(), viewport);
    const ParamPlane plane = GlobalConstructionPlane();
    // The camera has just been turned to its standard view, so this is the sine of the angle
    // between its direction and the plane, and more than one degree (about 0.0175) is required.
    // With a plane tilted 30 degrees about x, the front view gives 0.5 and draws on it, while the
    // right view gives 0 and keeps its standard plane.
    const double along = std::fabs(viewport->GetCamera().GetDirection().Dot(plane.zAxis));
    if (along > std::sin(M_PI / 180.0)) {
        // Set directly, because SetViewportConstructionPlane would also turn the camera away from
        // the standard view.
        viewport->SetConstructionPlane(plane);
        viewport->GetPaintCache().InvalidateGrid();
    }
}
