// One of the four drawing windows of a view panel: a window of the class "VynViewport" with its camera, its
// construction plane, the point it looks at, tags and the view-controls page. Navigation (pan, zoom,
// rotate and their mouse loops), reset, fit and zoom area, picking and the message handling are members;
// they live in Viewport*.cpp beside this file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/ViewCamera.h"
#include "display/ViewportServices.h"
#include "geometry/BaseParamPlane.h"
#include "platform/Window.h"

class HitTestMap;
class ViewPanel;
struct DeviceRecord;
struct ViewportPaintCache;
class ViewportScript;

enum ViewportKind : int {
    ViewportKind_Top = 0,
    ViewportKind_Front = 1,
    ViewportKind_Right = 2,
    ViewportKind_3D = 3,
};

// What Viewport::GetNextMouseEvent reads.
enum MouseLoopEvent : int {
    MouseLoopEvent_LeftDown = 0,
    MouseLoopEvent_LeftUp = 1,
    MouseLoopEvent_MiddleDown = 2,
    MouseLoopEvent_MiddleUp = 3,
    MouseLoopEvent_RightDown = 4,
    MouseLoopEvent_RightUp = 5,
    MouseLoopEvent_Move = 6,
    MouseLoopEvent_Cancelled = 7,
    MouseLoopEvent_Timer = 8,
};

// Arguments of ResetViewports and Viewport::ResetOrFit.
enum ResetMode_Type : int {
    ResetMode_FitSelectedOrAllIfUnchanged = 0,
    ResetMode_FitSelectedOrAll = 1,
    ResetMode_FitAllOrReset = 2,
    ResetMode_Reset = 3,
    ResetMode_ResetDefaults = 4,
};

// Dispatch ids of the viewport's bindable properties.
enum ViewportProperty : int {
    ViewportProperty_UpDownAngle = 11,
    ViewportProperty_LeftRightAngle = 12,
    ViewportProperty_TiltAngle = 13,
    ViewportProperty_Projection = 14,
    ViewportProperty_FieldOfViewAngle = 15,
};

struct ViewportTag {
    int x = 0, y = 0;          // centre, client coordinates
    int width = 0, height = 0; // pixels
    std::u16string text;
    int state = 0; // 0 normal, 1 under the mouse, 2 flyout shown
};

inline constexpr const char16_t* kViewportWindowClass = u"VynViewport";
inline constexpr platform::UINT_PTR kViewportTimerId = 55;
inline constexpr std::uint32_t kViewportTimerMs = 20;

class Viewport : public platform::Window {
public:
    Viewport();
    ~Viewport() override;

    // Makes the window as a child of the parent, resets the view for the kind and applies the construction
    // plane.
    bool Create(platform::HWND parent, ViewPanel* panel, ViewportKind kind);

    ViewCamera& GetCamera() { return m_camera; }
    const ViewCamera& GetCamera() const { return m_camera; }
    ViewportKind GetKind() const { return m_kind; }
    bool Is3D() const { return m_kind == ViewportKind_3D; }
    ViewPanel* GetPanel() const { return m_panel; }
    const ParamPlane& GetConstructionPlane() const { return m_cplane; }
    void SetConstructionPlane(const ParamPlane& plane);
    const Point3d& GetTarget() const { return m_target; }
    void SetTarget(const Point3d& target) { m_target = target; }
    const Point3d& GetRememberedZoomPoint() const { return m_rememberedZoomPoint; }
    void SetRememberedZoomPoint(const Point3d& point) { m_rememberedZoomPoint = point; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }

    // The window's place on screen and whether it is shown; a child window is moved to the matching spot
    // of its parent's client area. The screen rectangle of a child follows its parent when that moves.
    void Place(const PixelRect& screen, bool visible);
    const PixelRect& GetScreenRect() const;
    bool IsVisible() const { return m_visible; }
    void ClientToScreen(int* x, int* y) const;
    void ScreenToClient(int* x, int* y) const;

    // Draws one frame (ViewportPaint.cpp): to the window, or off-screen at width × height with the device
    // record that holds the target handed back. False when no frame could be opened.
    bool Render(bool toScreen, int width, int height, DeviceRecord** record = nullptr);
    // The grid cache, the previous paint's time and the viewport's paint id.
    ViewportPaintCache& GetPaintCache();

    // Repainting: Invalidate marks the window, Update paints it when marked (WM_PAINT).
    void Invalidate();
    void Update();
    bool NeedsPaint() const { return m_needsPaint; }
    std::uint64_t GetPaintCount() const { return m_paintCount; }

    // Bindable property changes go to the listener (the script face's connection point).
    void SetPropertyChangeListener(std::function<void(int dispid)> listener) {
        m_propertyListener = std::move(listener);
    }
    void AnnounceChange(int dispid);
    // The script face (IVynViewport), made on first use by GetViewportScript; one reference is held.
    ViewportScript* GetScriptObject() const { return m_script; }
    void SetScriptObject(ViewportScript* script) { m_script = script; }

    // Standard views.
    int GetStandardViewNumber(bool reversed) const;
    bool IsReversed() const;
    void ResetView(bool resetDefaults);
    void SetReversed(bool reversed);
    // Fits or resets by mode; the result code is 1 fitted the selection, 2 fitted all, 3 reset, 4 reset to
    // the defaults. A given target is kept as the view's target.
    void ResetOrFit(int mode, int* result = nullptr, const Point3d* target = nullptr);
    void ZoomArea();

    // Camera moves.
    double TargetDepth() const;
    // In units of a tenth of the view's size.
    void Pan(double rightLeft, double upDown, double backForward);
    // A client point zooms about what lies under it.
    void Zoom(double factor, const Point2d* point, bool accelerate);
    // Radians; plain always turns by the World rule.
    void Rotate(double yaw, double pitch, double roll, bool plain);
    void WheelStep(int delta, bool small, const Point2d* clientPoint);
    void OnMouseWheel(platform::WPARAM wParam, platform::LPARAM lParam);

    // Mouse loops.
    MouseLoopEvent GetNextMouseEvent(Point2d* point, platform::UINT_PTR timerId,
                                     platform::MSG* copy = nullptr);
    // 0 dragged, 1 released, 2 cancelled; a radius of 0 means 15.
    int DragDetect(int x, int y, int radius, std::uint32_t delayMs, bool repost);
    bool TrackRubberBand(bool startGiven, bool centred, Point2d* start, Point2d* end,
                         const std::function<void(Viewport*, int, int, int, int)>& callback = {});
    void CheckCursorLeftPanel();
    void ZoomButtonDrag();
    void PanButtonDrag();
    void RotateButtonDrag();
    void ZoomDrag(int x, int y);
    void PanDrag(int x, int y);
    void RotateDrag(int x, int y);
    void PanOrRotateDrag(int x, int y);
    void RotateOrPanDrag(int x, int y);
    bool IsRubberBandShown() const { return m_rubberBandShown; }
    const int* GetRubberBand() const { return m_rubberBand; }
    // The rubber band's line style (a LineStyle_Type: 0 solid for a selection window, 2 dashed, the
    // default, for a crossing window and the zoom area).
    void SetRubberBandStyle(int style) { m_rubberBandStyle = style; }
    int GetRubberBandStyle() const { return m_rubberBandStyle; }
    bool IsCaptureCancelled() const { return m_captureCancelled; }

    // Tags.
    std::vector<ViewportTag>& GetTags() { return m_tags; }
    ViewportTag* FindTagAt(int x, int y);
    void RemoveTags(bool all);

    // View controls.
    bool IsViewControlsActive() const { return m_viewControlsActive; }
    void SetViewControlsActive(bool active) { m_viewControlsActive = active; }
    const PixelRect& GetViewControlsRect() const { return m_viewControlsRect; }
    // The content size of the view-controls page, when it has one (0 x 0: no page).
    void SetViewControlsPageSize(int width, int height);
    // The view-controls window, made by the interface; the viewport places it, shows it while the
    // cursor is over its rectangle and drops it with itself.
    void SetViewControls(std::unique_ptr<ViewControlsWindow> window);
    ViewControlsWindow* GetViewControls() const { return m_viewControls.get(); }
    // Hides the view-controls window when the cursor is no longer over its rectangle (the window tells
    // when the cursor leaves it), and lets the panel know when the cursor left the panel.
    void OnViewControlsLeft();
    // The view-controls page looks different now: the next paint takes its picture again.
    void RefreshViewControlsPicture();
    bool IsViewControlsShown() const { return m_viewControlsShown; }
    void SetViewControlButtonActive(const char16_t* id, bool active);
    const std::vector<std::pair<std::u16string, bool>>& GetViewControlButtonLog() const {
        return m_buttonLog;
    }

    // Picking and construction-plane queries.
    bool PickPointOnPlane(double x, double y, const ParamPlane& plane, Point3d* point) const;
    bool PickCPlanePoint(double x, double y, Point3d* point) const;
    bool ClosestPointOnLine(double x, double y, const Line3d& line, Point3d* point,
                            double* parameter = nullptr) const;
    bool IsPlanView() const;

    // The document revision this viewport last drew and the hit-test stamp.
    void InvalidateIfDocumentChanged();
    std::uint64_t GetDrawnRevision() const { return m_drawnRevision; }
    void StampHitTestMap(std::uint64_t key);
    void InvalidateHitTestMap();
    // The viewport's hit-test map (made with the viewport).
    HitTestMap& GetHitTestMap() const { return *m_hitTestMap; }
    std::uint64_t GetHitTestStamp() const { return m_hitTestStamp; }
    void SetHitTestStamp(std::uint64_t stamp) { m_hitTestStamp = stamp; }

    // Angles of the view (radians).
    double GetLeftRightAngle() const;
    double GetUpDownAngle() const;
    double GetTiltAngle() const;
    void SetAnglesFromTop(double leftRight, double upDown, double tilt);

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    // Messages.
    void OnSize(int width, int height);
    void OnPaint();
    void OnLButtonDown(platform::WPARAM flags, int x, int y);
    void OnRButtonDown(platform::WPARAM flags, int x, int y);
    void OnMButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseLeave();

private:
    void EndLoop(bool timer);
    // The modal loop of a view-controls button: the button shows active while it runs, and every timer tick
    // hands the cursor's offset from where the loop started to the tick.
    void ButtonDrag(const char16_t* button, bool clearHighlights,
                    const std::function<void(double dx, double dy)>& tick);
    void BeginLoop(bool clearHighlights);
    void MovePair(const Point3d& offset);

    ViewCamera m_camera;
    ParamPlane m_cplane;
    ViewPanel* m_panel = nullptr;
    ViewportKind m_kind = ViewportKind_3D;
    Point3d m_target{0, 0, 0};
    Point3d m_rememberedZoomPoint;
    int m_clientWidth = 0, m_clientHeight = 0;
    mutable PixelRect m_screenRect;
    bool m_visible = false;
    bool m_needsPaint = false;
    std::uint64_t m_paintCount = 0;
    bool m_trackingLeave = false;
    bool m_captureCancelled = false;
    // The move that ended a drag detection: the drag loop that follows starts with it, so that a drag
    // whose moves the toolkit merged into one still moves the view all the way.
    bool m_detectedMovePending = false;
    Point2d m_detectedMove;
    bool m_rubberBandShown = false;
    int m_rubberBand[4] = {0, 0, 0, 0};
    int m_rubberBandStyle = 2;
    std::vector<ViewportTag> m_tags;
    bool m_viewControlsActive = false;
    bool m_viewControlsShown = false;
    int m_viewControlsPageWidth = 0, m_viewControlsPageHeight = 0;
    PixelRect m_viewControlsRect;
    std::vector<std::pair<std::u16string, bool>> m_buttonLog;
    std::unique_ptr<ViewControlsWindow> m_viewControls;
    std::uint64_t m_drawnRevision = 0;
    std::uint64_t m_hitTestStamp = 0;
    std::unique_ptr<HitTestMap> m_hitTestMap;
    std::function<void(int)> m_propertyListener;
    std::shared_ptr<ViewportPaintCache> m_paintCache;
    ViewportScript* m_script = nullptr;
};

// The window class a window was made with (windows of this process); empty when none was given.
void SetWindowClassName(platform::HWND hwnd, std::u16string_view name);
std::u16string GetWindowClassName(platform::HWND hwnd);
// The viewport behind a window of this process whose class is exactly "VynViewport"; null otherwise.
Viewport* GetViewportFromWindow(platform::HWND hwnd);
// The viewport whose window, or whose window's parent or grandparent, lies under the screen point.
Viewport* GetViewportAtScreenPoint(int x, int y);
Viewport* GetViewportUnderCursor();
// Where a viewport's paint goes; until the painter is installed nothing is drawn.
void SetViewportPaintHook(std::function<void(Viewport*)> paint);
bool HasViewportPaintHook();
// The plane for standard views: the global construction plane for the 3D viewport or when it applies to
// all views with the ortho views turned to it, else the world frame.
ParamPlane GetViewportPlane(const Viewport* viewport);
// The construction plane a viewport works in: the global one where it applies, else the plane the view
// looks at (top: world xy, front: xz facing -y, right: yz facing +x).
ParamPlane GetDefaultViewportConstructionPlane(const Viewport* viewport);
// The global plane applied to one viewport: the 3D view takes the plane as it is; an ortho view keeps its own
// standard frame at the plane's origin when the plane's x and y axes are those of a standard frame, else it
// takes the plane turned to its side (top: the plane; front: x, z, -y; right: y, z, x). The grid is
// rebuilt and an ortho view's camera turns to the plane.
void SetViewportConstructionPlane(const ParamPlane& plane, Viewport* viewport);
// Applies the global plane by its flags: only the 3D view, every view turned to it, or every view with the
// ortho views kept standard (a view looking across the plane then draws on the plane itself).
void UpdateViewportConstructionPlane(Viewport* viewport);
// The first plane whose normal matches the direction (within a degree; either way, or the same way): the
// construction plane's xy, xz and yz planes, then the world's top, front and right planes; else a plane
// through the origin with the direction as its normal.
ParamPlane BestPlaneForDirection(const ParamPlane& cplane, const Point3d& direction, bool eitherWay);
// The construction plane of the factory job the worker process computes (world until set).
void SetWorkerConstructionPlane(const ParamPlane& plane);
// The worker's job plane in the worker process; else the active viewport's plane, or the world plane.
ParamPlane GetActiveConstructionPlane();
// Wheel routing for the main window, frames and popups.
void RouteMouseWheelToViewport(platform::WPARAM wParam, platform::LPARAM lParam);
// Resets the wheel-acceleration state shared by all viewports.
void ResetWheelAcceleration();
