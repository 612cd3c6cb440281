/*
 * Translates dock names to values and back, and cuts docked panels out of a shrinking rectangle.
 * PlaceDocked is called once per panel with the same remaining rectangle, so the order of the
 * calls decides the layout.
 */
#include "ui/DockLayout.h"

#include <algorithm>

namespace {
// Indexed by Dock_Type, so the order must follow the enum.
constexpr const char16_t* kDockNames[] = {u"", u"top", u"left", u"right", u"bottom", u"fill"};
}

int ParseDockValue(platform::WStringView text) {
    for (int dock = Dock_Top; dock <= Dock_Fill; ++dock)
        if (platform::EqualsNoCase(text, kDockNames[dock]))
            return dock;
    return Dock_None;
}

platform::WString DockName(int dock) {
    return dock >= Dock_Top && dock <= Dock_Fill ? platform::WString(kDockNames[dock]) : platform::WString();
}

platform::Rect PlaceDocked(int dock, platform::Rect& remaining, int width, int height) {
    platform::Rect r = remaining;
    if (remaining.Width() <= 0 || remaining.Height() <= 0)
        return platform::Rect{};
    width = std::min(width, remaining.Width());
    height = std::min(height, remaining.Height());
    switch (dock) {
    case Dock_Top:
        // With {0, 0, 800, 600} left, a top panel of height 50 gets {0, 0, 800, 50} and leaves {0,
        // 50, 800, 600}; a left panel of width 200 then gets {0, 50, 200, 600}.
        r.bottom = r.top + height;
        remaining.top += height;
        break;
    case Dock_Left:
        r.right = r.left + width;
        remaining.left += width;
        break;
    case Dock_Right:
        r.left = r.right - width;
        remaining.right -= width;
        break;
    case Dock_Bottom:
        r.top = r.bottom - height;
        remaining.bottom -= height;
        break;
    case Dock_Fill:
        remaining = platform::Rect{remaining.left, remaining.top, remaining.left, remaining.top};
        break;
    default:
        return platform::Rect{};
    }
    return r;
}
