// Screen copies and the clipboard for bitmaps: the screenshot of a part of the main window (script call
// `screenshot` of the view object), and a bitmap put on the desktop clipboard as an image.
#pragma once

#include "platform/Window.h"
#include "ui/DibBitmap.h"

// What a screenshot shows: 1 the view panel, 2 the last active viewport (the view panel when there is
// none or it is hidden), 3 top, 4 front, 5 right, 6 the 3D viewport (each of 3–6 the view panel while it
// shows one viewport alone), anything else the main window.
enum ScreenshotArea : int {
    ScreenshotArea_MainWindow = 0,
    ScreenshotArea_ViewPanel = 1,
    ScreenshotArea_LastViewport = 2,
    ScreenshotArea_Top = 3,
    ScreenshotArea_Front = 4,
    ScreenshotArea_Right = 5,
    ScreenshotArea_3D = 6,
};
// "viewpanel", "lastviewport", "top", "front", "right", "3D" (without regard to case) as 1–6; others 0.
int ScreenshotAreaFromName(platform::WStringView name);
// The window the area code names; null when there is none.
platform::HWND FindScreenshotWindow(int area);

// The bitmap (opaque, no alpha) becomes a copy of the area: a viewport's own rendered frame, any other
// window as it is on screen. With includeCursor the pointer's image is drawn at its place when the
// pointer is over the area. False, the bitmap empty, when the window is missing, hidden or empty.
bool CaptureScreenshot(int area, bool includeCursor, DibBitmap& bitmap);
// The screen's pixels in the rectangle (screen coordinates); false when they cannot be read.
bool CaptureScreenRect(const platform::Rect& screen, DibBitmap& bitmap);
// The window's client area on the screen; false for a window without a native peer.
bool GetWindowScreenRect(platform::HWND hwnd, platform::Rect& rect);

// Empties the clipboard and puts the bitmap on it as an image (offered in every picture format the
// desktop clipboard writes); an empty bitmap leaves the clipboard alone.
void CopyBitmapToClipboard(const DibBitmap& bitmap);
