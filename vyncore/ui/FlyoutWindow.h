// A flyout: a popup page shown beside an anchor rectangle (an entry pad below its field, a menu below
// its button) that does not take the keyboard from the window it belongs to. It lies below the anchor
// (codes 1, 2) or above it (codes 3, 4), turning to the other side when the screen has no room; its
// close listener (a page object with "OnFlyoutClosed") hears when it is gone, and with "OnFlyoutReady"
// (the flyout page's window) once its page is ready. The frame's border pictures are not drawn.
#pragma once

#include "ui/PopupHtmlWindow.h"

class FlyoutWindow final : public PopupHtmlWindow {
public:
    FlyoutWindow(const platform::Rect& anchor, int placement, IDispatch* closeListener);
    int GetPlacement() const { return m_placement; }
    const platform::Rect& GetAnchor() const { return m_anchor; }
    // Closes the flyout (WM_CLOSE).
    void Close();

private:
    void Position(bool alreadyPlaced) override;
    void OnShow() override;
    void OnContentReady() override;
    void OnWindowGone() override;

    platform::Rect m_anchor;
    int m_placement;
    ComPtr<IDispatch> m_listener;
};

// Opens the flyout page at the anchor (screen rectangle) for the owner window; null when it cannot.
ComPtr<FlyoutWindow> CreateFlyout(platform::HWND owner, platform::WStringView url,
                                  const platform::Rect& anchor, int placement, IDispatch* closeListener);
FlyoutWindow* FindFlyoutByHwnd(platform::HWND hwnd);
std::vector<ComPtr<FlyoutWindow>> GetOpenFlyouts();
bool IsAnyFlyoutVisible();
