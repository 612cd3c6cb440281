/*
 * Works out, with integer arithmetic alone, which side of its anchor a flyout goes to and how
 * large its window is there. PlaceFlyout tries up to four codes on copies of the caller's
 * placement and writes back the first that fits; otherwise it takes the connector off and leaves
 * the rest to PlaceFlyoutSimple, which looks only at the monitor. Callers must already have
 * counted the requested code's connector in the margins and size, because a change of side
 * subtracts it before adding another.
 */
#include "ui/FlyoutPlacement.h"

#include <algorithm>

namespace {

// Right and bottom are exclusive. Fits also passes the frame's far corner through here, so a frame
// must end at least one pixel before those edges: with bounds 0 to 1920 and no allowance, x 1720
// and width 200 is refused.
bool Inside(const platform::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Margin and size change by the same amount, so the page area between the margins keeps its size.
// A sign of −1 takes the connector off, +1 puts it on.
void AddConnector(FlyoutPlacement& p, const FlyoutFrameMetrics& m, int code, int sign) {
    const int t = sign * m.ConnectorThickness(code);
    if (code == 1 || code == 2)
        p.margins.top += t, p.height += t;
    else if (code == 3 || code == 4)
        p.margins.bottom += t, p.height += t;
    else if (code == 5 || code == 6)
        p.margins.left += t, p.width += t;
    else if (code == 7 || code == 8)
        p.margins.right += t, p.width += t;
}

void PositionFor(const platform::Rect& a, const FlyoutFrameMetrics& m, int code, int width, int height,
                 int& x, int& y) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
        // The allowance pushes the window past the anchor so that the frame itself lines up: with
        // the anchor's right at 300, an allowance of 5 and a width of 200, x is 105 and the window
        // ends at 305, the frame at 300.
        x = code == 1 || code == 3 ? a.left - m.allowanceLeft : a.right + m.allowanceRight - width;
        y = code <= 2 ? a.bottom : a.top - height;
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        x = code <= 6 ? a.right : a.left - width;
        y = code == 5 || code == 7 ? a.bottom + m.allowanceBottom - height : a.top - m.allowanceTop;
        break;
    default:
        x = a.left;
        y = a.bottom;
        break;
    }
}

bool Fits(const platform::Rect& bounds, const FlyoutFrameMetrics& m, int x, int y, int width, int height) {
    return Inside(bounds, x + m.allowanceLeft, y + m.allowanceTop) &&
           Inside(bounds, x + width - m.allowanceRight, y + height - m.allowanceBottom);
}

} // namespace

int MirrorFlyoutAlignment(int code) {
    // Slot 0 is only filler, as the range check keeps it from being read. Within 1–8, mirroring
    // twice gives the code back.
    static constexpr int mirror[9] = {2, 2, 1, 4, 3, 6, 5, 8, 7};
    return code >= 1 && code <= 8 ? mirror[code] : 2;
}

int MirrorFlyoutSide(int code) {
    static constexpr int mirror[9] = {2, 3, 4, 1, 2, 7, 8, 5, 6};
    return code >= 1 && code <= 8 ? mirror[code] : 2;
}

int FlyoutFrameMetrics::ConnectorThickness(int code) const {
    switch (code) {
    case 1:
    case 2:
        return connectorTop;
    case 3:
    case 4:
        return connectorBottom;
    case 5:
    case 6:
        return connectorLeft;
    case 7:
    case 8:
        return connectorRight;
    default:
        return 0;
    }
}

void PlaceFlyout(const platform::Rect& anchor, const FlyoutFrameMetrics& metrics,
                 const platform::Rect& bounds, const platform::Rect& monitor, FlyoutPlacement& placement) {
    const int requested = placement.code;
    // No connector is taken off here, since none belongs to such a code; the margins stay as they
    // came.
    if (requested < 1 || requested > 8) {
        placement.code = 0;
        PlaceFlyoutSimple(anchor, monitor, 0, placement.width, placement.height, placement.x, placement.y);
        return;
    }
    const int sideMirror = MirrorFlyoutSide(requested);
    // Code 1 gives 1, 2, 3, 4; code 6 gives 6, 5, 8, 7.
    const int tries[4] = {requested, MirrorFlyoutAlignment(requested), sideMirror,
                          MirrorFlyoutAlignment(sideMirror)};
    for (int i = 0; i < 4; ++i) {
        // Each try starts from the caller's values, so connector changes of a refused try don't
        // add up.
        FlyoutPlacement candidate = placement;
        if (i >= 2) {
            // Another side: the old connector's thickness goes, the new one's comes.
            AddConnector(candidate, metrics, requested, -1);
            // From code 1 with a top connector of 12 to code 3 with a bottom one of 8, a height of
            // 300 becomes 296.
            AddConnector(candidate, metrics, tries[i], +1);
        }
        candidate.code = tries[i];
        PositionFor(anchor, metrics, candidate.code, candidate.width, candidate.height, candidate.x,
                    candidate.y);
        if (Fits(bounds, metrics, candidate.x, candidate.y, candidate.width, candidate.height)) {
            placement = candidate;
            return;
        }
    }
    AddConnector(placement, metrics, requested, -1);
    placement.code = 0;
    // The placement now says code 0, but the requested code is still passed on so that its side is
    // tried first.
    PlaceFlyoutSimple(anchor, monitor, requested, placement.width, placement.height, placement.x,
                      placement.y);
}

void PlaceFlyoutSimple(const platform::Rect& anchor, const platform::Rect& monitor, int code, int& width,
                       int& height, int& x, int& y) {
    // The size is cut before any side is tested, which also keeps the clamping at the end from
    // having a negative range.
    width = std::min(width, monitor.Width());
    height = std::min(height, monitor.Height());
    enum Side { Above, Below, Left, Right };
    Side order[4] = {Below, Above, Left, Right};
    if (code == 3 || code == 4)
        order[0] = Above, order[1] = Below, order[2] = Left, order[3] = Right;
    else if (code == 5 || code == 6)
        order[0] = Right, order[1] = Left, order[2] = Below, order[3] = Above;
    else if (code == 7 || code == 8)
        order[0] = Left, order[1] = Right, order[2] = Below, order[3] = Above;
    bool placed = false;
    // Only the direction away from the anchor is tested here, and touching the monitor's edge
    // counts as room. The other direction is corrected after the loop.
    for (Side side : order) {
        if (side == Above && anchor.top - height >= monitor.top)
            x = anchor.left, y = anchor.top - height, placed = true;
        else if (side == Below && anchor.bottom + height <= monitor.bottom)
            x = anchor.left, y = anchor.bottom, placed = true;
        else if (side == Left && anchor.left - width >= monitor.left)
            x = anchor.left - width, y = anchor.top, placed = true;
        else if (side == Right && anchor.right + width <= monitor.right)
            x = anchor.right, y = anchor.top, placed = true;
        if (placed)
            break;
    }
    if (!placed) {
        x = monitor.left;
        y = monitor.top;
        return;
    }
    // Slides the flyout along the anchor back onto the monitor: with a monitor of 0 to 1920, a
    // width of 300 and an anchor at 1800, x becomes 1620.
    x = std::max(std::min(x, monitor.right - width), int(monitor.left));
    y = std::max(std::min(y, monitor.bottom - height), int(monitor.top));
}
