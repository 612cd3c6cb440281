// A flyout: a borderless popup page that grows out of an element of the interface (a menu below its
// button, an entry pad below its field). It is an override-redirect window (the window manager neither
// frames nor places it) whose frame is drawn from the border image around the page, with a connector that
// reaches to the anchor; the window's shape is the frame's alpha, and the screen below shows through the
// frame's translucent parts. It is placed beside the anchor by the placement code (FlyoutPlacement.h),
// turning to another side or alignment where the monitor has no room.
//
// Use (a menu, say):
//     ComPtr<FlyoutWindow> menu = CreateFlyout(ownerHwnd, u"MyMenu.htm", buttonScreenRect, 1, listener);
// The flyout opens hidden, loads its page, then sizes itself to the page plus its frame, places, paints
// and shows itself. A flyout that takes the focus (the default) is hidden with all flyouts below it as
// soon as the focus leaves the flyout family: the focus going to a flyout it owns keeps it; to one of its
// owners hides only the flyouts below that one; anywhere else hides them all. An entry flyout
// (FlyoutFocus::KeepOwnerFocus) never takes the keyboard from its field and closes when its owner says.
//
// A flyout shows at once when its page was loaded ahead: after a flyout of a page is shown, another window
// of the same page is made and loaded at idle (a spare, FlyoutSpares.h), sized to its page and mapped far
// off the screen so that its page is laid out and painted, and the next CreateFlyout of that page takes
// it instead of loading the page again: the window is framed off the screen, then moved to its place
// (one that must change size for its new anchor is unmapped and shown there as one loaded now). A
// spare is no open flyout: GetOpenFlyouts and IsAnyFlyoutVisible leave it out. PrepareFlyout makes one
// before the first use.
//
// The close listener (any object with "OnFlyoutClosed") is told once when the flyout is hidden or gone,
// and with "OnFlyoutReady" (the page's window object) once its page is ready. The flyout's own page may
// set on its body's style "--flyoutBorderImage" (an image of the UI folder in place of
// "FlyoutBorder.png"; "none" for no frame) and "--flyoutMargin" (top right bottom left, pixels between
// the frame and the page).
#pragma once

#include "ui/DibBitmap.h"
#include "ui/FlyoutPlacement.h"
#include "ui/PopupHtmlWindow.h"

struct FlyoutBorderImage;

enum class FlyoutFocus { Take, KeepOwnerFocus };

class FlyoutWindow final : public PopupHtmlWindow {
public:
    FlyoutWindow(const platform::Rect& anchor, int placement, IDispatch* closeListener,
                 FlyoutFocus focus = FlyoutFocus::Take);
    ~FlyoutWindow() override;
    // The code asked for until the flyout is placed, then the code used.
    int GetPlacement() const { return m_placement; }
    const platform::Rect& GetAnchor() const { return m_anchor; }
    bool TakesFocus() const { return m_focus == FlyoutFocus::Take; }
    FlyoutFocus GetFocusKind() const { return m_focus; }
    // Made ahead of its use and not used yet (out of sight, not in the open list).
    bool IsSpare() const { return m_spare; }
    // Out of sight off the screen: a spare, or one taken for use and not on its place yet.
    bool IsParked() const { return m_parked; }
    // The number of its opening (CreateFlyout numbers them).
    unsigned GetOpening() const { return m_opening; }
    // The window's picture: the screen below it with the frame drawn over (empty without a frame).
    const DibBitmap& GetWindowBitmap() const { return m_bitmap; }
    // Hides the flyout, tells its listener and closes its window soon after (from the loop).
    void Hide();
    // Closes the flyout (WM_CLOSE).
    void Close();
    // Tells the close listener, once.
    void NotifyClosed();
    // Gives the flyout the keyboard (when it takes the focus at all): at its showing and at each press
    // into it, since the window manager gives an override-redirect window none.
    void TakeFocus();

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

private:
    // A window's size and the part of it its frame takes.
    struct Frame {
        int width = 0, height = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    friend class FlyoutSpares;
    friend ComPtr<FlyoutWindow> CreateFlyout(platform::HWND, platform::WStringView, const platform::Rect&,
                                             int, IDispatch*, FlyoutFocus);
    // Moves the window far off the screen, where it is mapped once its page has its size (OnContentReady)
    // and its page is laid out and painted unseen.
    void Park();
    // A spare taken for use: its anchor, code, listener and owner, then shown (once its page is ready).
    void UseFor(platform::HWND owner, const platform::Rect& anchor, int placement, IDispatch* closeListener);
    // A parked window goes to its place, painted and with the focus.
    void MoveToPlace();
    void Position(bool alreadyPlaced) override;
    void Show() override;
    void OnShow() override;
    void OnContentReady() override;
    void OnWindowGone() override;
    void OnWindowMade() override;

    // Sizes, places and paints the flyout with its frame (false: no usable border image).
    bool PlaceWithFrame(const FlyoutBorderImage& image, const FlyoutMargins& extra);
    static int OnDraw(void* widget, void* cr, void* self);
    static int OnFocusOut(void* widget, void* event, void* self);
    static int OnMap(void* widget, void* event, void* self);

    platform::Rect m_anchor;
    int m_placement;
    FlyoutFocus m_focus;
    ComPtr<IDispatch> m_listener;
    bool m_closedNotified = false;
    bool m_screenCopiesSaved = false;
    bool m_pressWatched = false;
    bool m_spare = false;
    bool m_parked = false;
    // A spare's: the frame the last flyout of its page had.
    Frame m_lastFrame;
    unsigned m_opening = 0;
    // Where a parked window goes when shown (its top-left corner on the screen).
    int m_placeX = 0, m_placeY = 0;
    DibBitmap m_bitmap;
};

// Hides every flyout owned by the owner (directly or through other flyouts), then opens the flyout page
// at the anchor (screen rectangle) for the owner window; null when it cannot.
ComPtr<FlyoutWindow> CreateFlyout(platform::HWND owner, platform::WStringView url,
                                  const platform::Rect& anchor, int placement, IDispatch* closeListener,
                                  FlyoutFocus focus = FlyoutFocus::Take);
FlyoutWindow* FindFlyoutByHwnd(platform::HWND hwnd);
std::vector<ComPtr<FlyoutWindow>> GetOpenFlyouts();
bool IsAnyFlyoutVisible();
// Loads the page ahead for the next CreateFlyout of it for the owner (or a flyout in the owner's window),
// unless a window of it is ready or loading already.
void PrepareFlyout(platform::HWND owner, platform::WStringView url, FlyoutFocus focus = FlyoutFocus::Take);
// The same for each page, once the loop is idle (nothing when the owner is gone by then).
void PrepareFlyoutsWhenIdle(platform::HWND owner, std::vector<platform::WString> urls, FlyoutFocus focus);
// A window of the page is loaded ahead for the owner's window (the next CreateFlyout of it takes it).
bool IsFlyoutPrepared(platform::HWND owner, platform::WStringView url, FlyoutFocus focus = FlyoutFocus::Take);
// Hides every flyout (each tells its listener and closes soon after).
void HideAllFlyouts();
// Hides the flyouts the window owns, and those they own, and so on (not the window itself).
void HideOwnedFlyouts(platform::HWND hwnd);
// Destroys every flyout at once, and the spares (at shutdown).
void DestroyAllFlyouts();
