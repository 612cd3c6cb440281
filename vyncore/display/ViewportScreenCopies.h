// Screen copies of the viewports under popups (flyout menus, button strips). Before a popup is shown,
// every viewport it covers keeps a copy of the screen pixels under it; when the popup goes, the viewport
// paints that area back from the copy instead of drawing its frame again, but only while the document's
// revision, the camera and the viewport's size are those the copy was taken at: a viewport that changed
// under the popup draws its frame. Saves nest (a strip, then its menu): the copies unite, the older
// pixels winning (they are what lay there before any popup), and only the last restore puts them back.
#pragma once

#include "display/Direct3D.h"
#include "display/ViewportServices.h"

#include <functional>

class Viewport;

// What the copies need of the window system, installed by the UI: the screen's pixels in a rectangle
// (screen coordinates), and pixels put into a viewport's window at a client position.
struct ScreenCopyServices {
    std::function<bool(const PixelRect& screen, TextureBitmap& pixels)> readScreen;
    std::function<bool(platform::HWND viewport, int x, int y, const TextureBitmap& pixels)> writeWindow;
};
ScreenCopyServices& GetScreenCopyServices();

void SaveScreenCopy(Viewport& viewport, const PixelRect& screen);
void RestoreScreenCopy(Viewport& viewport);
// Every viewport of every panel.
void SaveScreenCopies(const PixelRect& screen);
void ReleaseViewportBitmaps();

// From the viewport's paint: true when a restored copy, still valid, was put back and stands for the
// frame, so nothing needs drawing. A paint that was asked for (invalid) or a viewport that changed drops
// the copy. The copy serves every paint until then (an uncovered area may come in several exposures).
bool PaintFromScreenCopy(Viewport& viewport, bool invalid);

// The viewport is going: its copy goes too.
void ForgetScreenCopy(const Viewport& viewport);

// What a viewport holds now (for code that watches it): the nesting count, whether a copy exists and its
// screen rectangle.
struct ScreenCopyState {
    int nesting = 0;
    bool hasCopy = false;
    bool restorePending = false;
    PixelRect rect;
};
ScreenCopyState GetScreenCopyState(const Viewport& viewport);
