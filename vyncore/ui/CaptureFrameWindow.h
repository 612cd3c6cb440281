// The drop-down strip of a button that has a menu: a small popup window placed exactly over (beside) the
// button, drawn from the button's strip images in one of three states (normal, highlighted under the
// pointer, launched while the button's menu is open). While the pointer is over it the strip holds the
// pointer (a grab); a click tells its listener (which opens or closes the menu), and when the grab goes to
// someone else outside the launched state the strip destroys itself and tells its listener it is gone.
//
// Every time the strip is placed, the viewports keep a copy of the screen under it; every copy is given
// back when the strip goes, however it goes, so the viewports repaint nothing and keep no stale copies.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

class CaptureFrameListener {
public:
    virtual ~CaptureFrameListener() = default;
    virtual void OnClicked() = 0;
    virtual void OnDismissed() = 0;
    // The pointer came onto the strip (the button's window hears no leave of its own then).
    virtual void OnEntered() {}
};

class CaptureFrameWindow : public std::enable_shared_from_this<CaptureFrameWindow> {
public:
    enum State { Normal = 0, Highlight = 1, Launched = 2 };

    // The strip of a button of the owner's window (its root window owns the strip); hidden until placed.
    CaptureFrameWindow(platform::HWND owner, CaptureFrameListener* listener);
    ~CaptureFrameWindow();
    CaptureFrameWindow(const CaptureFrameWindow&) = delete;
    CaptureFrameWindow& operator=(const CaptureFrameWindow&) = delete;

    // The image names of states 0, 1, 2 and the icon drawn centred over them.
    void SetImages(platform::WStringView normal, platform::WStringView highlight,
                   platform::WStringView launched, platform::WStringView icon);
    // Keeps the screen under the rectangle (screen coordinates) in the viewports, then moves the strip
    // there and shows it without activating it. False when the strip is gone.
    bool Place(const platform::Rect& rect);
    // Returns the previous state; a change repaints at once; the launched state lets a held grab go.
    int SetState(int state);
    int GetState() const { return m_state; }
    bool IsCaptured() const { return m_captured; }
    bool IsDestroyed() const { return m_destroyed; }
    const platform::Rect& GetRect() const { return m_rect; }
    bool Contains(int x, int y) const;
    // Takes the pointer and tracks it (nothing in the launched state or when already held).
    void TakeCapture();
    // Destroys the window, gives the viewports back every copy kept for it; no listener call.
    void DestroyAndReset();
    // Forgets the listener (its button went).
    void ClearListener() { m_listener = nullptr; }

    // How many screen copies the strip keeps at the moment (given back at destroy).
    int GetSavedCopyCount() const { return m_savedCopies; }

    // What the strip's window reports, in screen coordinates.
    void OnPaint(cairo_t* cr);
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    // The grab went elsewhere (taken by another window, or let go).
    void OnCaptureChanged();

    GtkWidget* GetWidget() const { return m_window; }

private:
    void ReleaseCapture();

    GtkWidget* m_window = nullptr;
    CaptureFrameListener* m_listener;
    platform::WString m_images[3];
    platform::WString m_icon;
    platform::Rect m_rect;
    int m_state = Normal;
    bool m_captured = false;
    bool m_destroyed = false;
    int m_savedCopies = 0;
};

// How the strips keep and give back the viewports' screen copies (one save per placement, one release
// per save); tests count them. Null entries do nothing.
struct ScreenCopyHandlers {
    std::function<void(const platform::Rect& rect)> save;
    std::function<void()> release;
};
void SetScreenCopyHandlers(ScreenCopyHandlers handlers);
