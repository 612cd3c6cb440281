// The window procedure of a viewport window: painting, sizing, and the mouse divided between the waiting
// object of a running command, selection and navigation.
#include "core/RegisteredNames.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "platform/Window.h"

namespace {

// The hook is optional, so an unset one counts as no command running.
bool CommandRunning() {
    const ViewportServices& services = GetViewportServices();
    return services.isCommandRunning && services.isCommandRunning();
}

// True while a waiting object wants input; with no hook set the answer is no, and mouse events go
// to selection.
bool SomethingWaits() {
    const ViewportServices& services = GetViewportServices();
    return services.isWaiting && services.isWaiting();
}

// Hands a mouse event to the waiting object in client pixels. Without the hook the event is
// dropped.
void Forward(std::uint32_t message, Viewport* viewport, int x, int y) {
    const ViewportServices& services = GetViewportServices();
    if (services.forwardToWaitingObject)
        services.forwardToWaitingObject(message, viewport, x, y);
}

} // namespace

platform::LRESULT Viewport::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                       platform::LPARAM lParam) {
    // Unpacked for every message, but only the cases whose lParam holds a pair of words use the
    // result.
    const int x = vynmsg::PointParamX(lParam), y = vynmsg::PointParamY(lParam);
    // This message number is held in a variable, so it cannot be a case label and is tested before
    // the switch.
    if (message == core::g_msgViewportCommand) {
        switch (lParam) {
        case 0:
            ZoomButtonDrag();
            return 0;
        case 1:
            ZoomArea();
            return 0;
        case 2:
            PanButtonDrag();
            return 0;
        case 3:
            RotateButtonDrag();
            return 0;
        case 4:
            // Lets a sender that has only the window handle get the Viewport behind it.
            return reinterpret_cast<platform::LRESULT>(this);
        default:
            return 0;
        }
    }
    switch (message) {
    case vynmsg::WM_PAINT:
        OnPaint();
        return 0;
    case vynmsg::WM_SIZE:
        // The mask turns words that were read as signed back into 0..65535, since a size cannot be
        // negative.
        OnSize(x & 0xffff, y & 0xffff);
        return 0;
    case vynmsg::WM_LBUTTONDOWN:
        OnLButtonDown(wParam, x, y);
        return 0;
    // Only the waiting object needs a release here; the capture loops take their own releases from
    // the queue before they are dispatched.
    case vynmsg::WM_LBUTTONUP:
        Forward(message, this, x, y);
        return 0;
    case vynmsg::WM_RBUTTONDOWN:
        OnRButtonDown(wParam, x, y);
        return 0;
    case vynmsg::WM_MBUTTONDOWN:
        OnMButtonDown(x, y);
        return 0;
    case vynmsg::WM_MOUSEMOVE:
        OnMouseMove(x, y);
        return 0;
    case vynmsg::WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case vynmsg::WM_MOUSEWHEEL:
        OnMouseWheel(wParam, lParam);
        return 0;
    case vynmsg::WM_CANCELMODE:
    case vynmsg::WM_CAPTURECHANGED:
        // GetNextMouseEvent tests this flag after each dispatch, which is how a modal loop learns
        // that it lost the mouse. Both messages reach the waiting object as WM_CANCELMODE.
        m_captureCancelled = true;
        Forward(vynmsg::WM_CANCELMODE, this, 0, 0);
        return 0;
    default:
        return platform::Window::WindowProc(message, wParam, lParam);
    }
}

// Settles a left press in order: a held tag, Alt navigation, then selection or the waiting object.
// Each stage either returns or lets the press go on to the next.
void Viewport::OnLButtonDown(platform::WPARAM flags, int x, int y) {
    GetViewportManager().SetLastActiveViewport(this);
    const ViewportServices& services = GetViewportServices();
    if (services.focusMainWindow)
        services.focusMainWindow();
    const bool alt = IsViewportKeyDown(vynmsg::VK_MENU);
    // Read before the loops below take the capture themselves, so it tells whether someone else
    // held the mouse at the time of the press.
    const bool captured = ViewportGetCapture() != nullptr;
    // A press held on a tag shows its flyout; released soon, it is an ordinary click.
    if (!captured && !alt && FindTagAt(x, y)) {
        ViewportSetCapture(GetHwnd());
        m_captureCancelled = false;
        // The timer separates a click from a hold: a release within 250 ms is a click, otherwise
        // the timer event decides.
        platform::SetTimer(GetHwnd(), kViewportTimerId, 250);
        bool proceed = false;
        for (bool done = false; !done;) {
            platform::MSG msg;
            switch (GetNextMouseEvent(nullptr, kViewportTimerId, &msg)) {
            // Here proceed stays false, so the press is dropped altogether.
            case MouseLoopEvent_LeftDown:
            case MouseLoopEvent_Cancelled:
                done = true;
                break;
            case MouseLoopEvent_LeftUp:
                // The loop has taken the release off the queue. Posting it back lets the click
                // handling that follows see a complete press and release.
                platform::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
                proceed = true;
                done = true;
                break;
            case MouseLoopEvent_Timer: {
                // The tag is looked up again because messages dispatched while waiting may have
                // changed the tags. If it is gone, has no text or is already in state 2, the press
                // goes on as an ordinary one.
                ViewportTag* tag = FindTagAt(x, y);
                proceed = !tag || tag->text.empty() || tag->state == 2;
                if (tag && !proceed) {
                    tag->state = 2; // the flyout itself is the main window's to show
                    Invalidate();
                }
                done = true;
                break;
            }
            default:
                break;
            }
        }
        // The capture and timer must be given up before going on, since the drag code below takes
        // its own.
        ViewportReleaseCapture();
        platform::KillTimer(GetHwnd(), kViewportTimerId);
        if (!proceed)
            return;
    }
    RemoveAllTags();
    if (alt) {
        // Zero means drag, so without an active point picker Alt navigates at once. With one, a
        // press that stays within 15 pixels gives 1 and falls through as a click, its release
        // having been posted back.
        int decision = 0;
        if (services.hasActivePointPicker && services.hasActivePointPicker())
            decision = DragDetect(x, y, 15, 0, true);
        if (decision == 2)
            return;
        if (decision == 0) {
            // Control wins over Shift. A view that is not 3D takes the last branch, where
            // PanOrRotateDrag can only pan.
            if (flags & vynmsg::MK_CONTROL)
                ZoomDrag(x, y);
            else if (Is3D() && !(flags & vynmsg::MK_SHIFT))
                RotateOrPanDrag(x, y);
            else
                PanOrRotateDrag(x, y);
            return;
        }
    }
    // A press goes to selection only when nobody else has a claim on the mouse.
    if (!CommandRunning() && !SomethingWaits() && !captured) {
        if (services.selectionMouseDown)
            services.selectionMouseDown(this, x, y);
    } else {
        Forward(vynmsg::WM_LBUTTONDOWN, this, x, y);
    }
}

// A right drag navigates; a right click confirms, cancels, ends a wait or repeats the last
// command, whichever applies first.
void Viewport::OnRButtonDown(platform::WPARAM flags, int x, int y) {
    if (!ViewportGetCapture()) {
        ViewportTag* tag = FindTagAt(x, y);
        if (tag && tag->state == 2)
            return;
    }
    const int result = DragDetect(x, y, 15, 0, false);
    if (result == 0) {
        const bool ctrl = (flags & vynmsg::MK_CONTROL) != 0, shift = (flags & vynmsg::MK_SHIFT) != 0;
        const bool alt = IsViewportKeyDown(vynmsg::VK_MENU);
        // Zoom needs exactly one of Control and Alt. With both held, a 3D view goes to
        // RotateOrPanDrag instead.
        if ((ctrl && !shift && !alt) || (alt && !shift && !ctrl))
            ZoomDrag(x, y);
        else if (Is3D() && !(shift && !ctrl && !alt))
            RotateOrPanDrag(x, y);
        else
            PanOrRotateDrag(x, y);
        return;
    }
    // A cancelled press gives 2 and must not act as a click.
    if (result != 1)
        return;
    const ViewportServices& services = GetViewportServices();
    // A hook that returns true has used up the click, so the later meanings are not tried.
    if (services.pressDoneButton && services.pressDoneButton())
        return;
    if (services.pressCancelElement && services.pressCancelElement())
        return;
    if (SomethingWaits()) {
        if (services.endWait)
            services.endWait(6);
        return;
    }
    if (!CommandRunning() && services.repeatLastCommand)
        services.repeatLastCommand();
}

// Only movement beyond 15 pixels counts; a plain middle click does nothing.
void Viewport::OnMButtonDown(int x, int y) {
    if (DragDetect(x, y, 15, 0, false) == 0)
        PanOrRotateDrag(x, y);
}

void Viewport::OnMouseMove(int x, int y) {
    // A real move replaces the one DragDetect saved, which would otherwise be replayed later as
    // stale.
    m_detectedMovePending = false;
    const bool captured = ViewportGetCapture() != nullptr;
    if (!GetViewportWindowServices().getCursorPos) {
        int sx = x, sy = y;
        ClientToScreen(&sx, &sy);
        SetHeadlessCursorPos(sx, sy);
    }
    // Under capture no tag counts as hovered, so a tag in state 1 falls back to 0. State 2 is left
    // alone by the loop below.
    ViewportTag* under = captured ? nullptr : FindTagAt(x, y);
    for (ViewportTag& tag : m_tags) {
        if (&tag == under && tag.state == 0) {
            tag.state = 1;
            Invalidate();
        } else if (&tag != under && tag.state == 1) {
            tag.state = 0;
            Invalidate();
        }
    }
    const ViewportServices& services = GetViewportServices();
    const bool idle = !CommandRunning() && !SomethingWaits() && !captured;
    if (idle) {
        if (services.updateHighlightAtPoint)
            services.updateHighlightAtPoint(this, x, y);
    } else {
        Forward(vynmsg::WM_MOUSEMOVE, this, x, y);
    }
    // While something waits the point fields are left untouched. A running command that waits for
    // nothing still gets them updated.
    if (idle || !SomethingWaits()) {
        Point3d point;
        if (PickCPlanePoint(x, y, &point)) {
            if (services.setPointTextFields)
                services.setPointTextFields(point);
        } else if (services.clearPointTextFields) {
            services.clearPointTextFields();
        }
    }
    const bool showControls = GetViewNavigationSettings().ShowViewControls;
    if (m_panel)
        m_panel->SetViewControlsViewport(showControls ? this : nullptr);
    // The controls are placed only when their visibility flips, not on every move, and a captured
    // mouse neither shows nor hides them.
    if (!captured && !m_viewControlsRect.IsEmpty()) {
        const bool show = showControls && m_viewControlsRect.Contains(x, y);
        if (show && !m_viewControlsShown) {
            Update();
            m_viewControlsShown = true;
            if (m_viewControls)
                m_viewControls->Place(m_viewControlsRect, true);
        } else if (!show && m_viewControlsShown) {
            m_viewControlsShown = false;
            if (m_viewControls)
                m_viewControls->Place(m_viewControlsRect, false);
        }
    }
    m_trackingLeave = true;
}

void Viewport::OnMouseLeave() {
    CheckCursorLeftPanel();
    const ViewportServices& services = GetViewportServices();
    // Highlights stay while a command runs, and the views are redrawn only if the hook reports
    // that something was cleared.
    if (!CommandRunning() && services.clearAllHighlights && services.clearAllHighlights())
        InvalidateViewports();
    Forward(vynmsg::WM_MOUSELEAVE, this, 0, 0);
    m_trackingLeave = false;
}
