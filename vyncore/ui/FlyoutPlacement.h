// Where a flyout goes beside its anchor. Placement codes (flyout relative to the anchor):
//   0 below, then by the fallback order, left edges aligned, no connector
//   1 below, left edges    2 below, right edges     (connector on the flyout's top side)
//   3 above, left edges    4 above, right edges     (bottom side)
//   5 right, bottom edges  6 right, top edges       (left side)
//   7 left, bottom edges   8 left, top edges        (right side)
#pragma once

#include "platform/Window.h"

// 1↔2, 3↔4, 5↔6, 7↔8; anything else 2.
int MirrorFlyoutAlignment(int code);
// 1↔3, 2↔4, 5↔7, 6↔8; anything else 2.
int MirrorFlyoutSide(int code);

// What placing needs of the border image: its outer allowances and the connector's thickness per code.
struct FlyoutFrameMetrics {
    int allowanceLeft = 0, allowanceTop = 0, allowanceRight = 0, allowanceBottom = 0;
    int connectorTop = 0, connectorBottom = 0, connectorLeft = 0,
        connectorRight = 0; // codes 1–2, 3–4, 5–6, 7–8
    int ConnectorThickness(int code) const;
};

struct FlyoutMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The flyout's placement: code, margins (insets of the page, connector included) and size in; the code
// used, the margins and size for it, and the window's top-left corner out.
struct FlyoutPlacement {
    int code = 0;
    FlyoutMargins margins;
    int width = 0, height = 0;
    int x = 0, y = 0;
};

// Tries the code, its alignment mirror, its side mirror and that one's alignment mirror, keeping the first
// whose frame (without the allowances) lies inside the bounds; when none does, code 0 without connector
// and the simple placement. Bounds: the monitor, cut to the main window when that is asked and they meet.
void PlaceFlyout(const platform::Rect& anchor, const FlyoutFrameMetrics& metrics,
                 const platform::Rect& bounds, const platform::Rect& monitor, FlyoutPlacement& placement);
// Below, above, left or right (in the code's order) wherever the monitor has room; the size cut to the
// monitor; at the monitor's top-left corner when no side has room.
void PlaceFlyoutSimple(const platform::Rect& anchor, const platform::Rect& monitor, int code, int& width,
                       int& height, int& x, int& y);
