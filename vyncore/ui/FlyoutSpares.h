// The spares of the flyouts: windows of flyout pages made and loaded ahead of their use, out of sight
// (FlyoutWindow.h tells when). Each is made for a home window (the main window, a dialog) and taken by the
// next flyout of its page in that window whose focus kind is the same; at most a few are kept, the oldest
// going first, and those of a home window go soon after it.
#pragma once

#include "ui/FlyoutWindow.h"

class FlyoutSpares {
public:
    // The spare of the page for the home window, taken for use by the owner at the anchor; null when there
    // is none.
    static ComPtr<FlyoutWindow> Take(platform::HWND home, platform::WStringView url, FlyoutFocus focus,
                                     platform::HWND owner, const platform::Rect& anchor, int placement,
                                     IDispatch* closeListener);
    // Makes and loads a spare of the page for the home window unless there is one; lastFrame is the
    // frame the last flyout of the page had (none: width 0).
    static void Prepare(platform::HWND home, platform::WStringView url, FlyoutFocus focus,
                        const FlyoutWindow::Frame& lastFrame = {});
    // The spare of the page for the home window whose page is loaded; null when there is none.
    static FlyoutWindow* FindReady(platform::HWND home, platform::WStringView url, FlyoutFocus focus);
    // The spare with the window; null when there is none.
    static FlyoutWindow* Find(platform::HWND hwnd);
    // Destroys every spare.
    static void Clear();
    // Destroys the spares whose home or own window is gone.
    static void Prune();
};

// The window a flyout family grows from: the first window of the owner chain that is no flyout.
platform::HWND FlyoutHomeWindow(platform::HWND owner);
