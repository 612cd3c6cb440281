#include "display/ViewportScreenCopies.h"

#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// When a copy was taken: what the viewport showed then.
struct Stamp {
    std::uint64_t revision = 0;
    Matrix4d worldToScreen;
    int width = 0, height = 0;

    bool operator==(const Stamp& other) const {
        return revision == other.revision && width == other.width && height == other.height &&
               std::memcmp(worldToScreen.m, other.worldToScreen.m, sizeof worldToScreen.m) == 0;
    }
};

struct ScreenCopy {
    int nesting = 0;
    bool hasCopy = false;
    bool restorePending = false;
    bool usable = true; // false once a nested save found the older copy out of date
    TextureBitmap pixels;
    PixelRect rect;
    Stamp stamp;
};

std::unordered_map<const Viewport*, ScreenCopy>& Copies() {
    static auto* copies = new std::unordered_map<const Viewport*, ScreenCopy>();
    return *copies;
}

Stamp StampOf(const Viewport& viewport) {
    Stamp stamp;
    stamp.revision = GetDatabaseRevision();
    stamp.worldToScreen = viewport.GetCamera().GetWorldToScreenMatrix();
    stamp.width = viewport.GetClientWidth();
    stamp.height = viewport.GetClientHeight();
    return stamp;
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void Drop(ScreenCopy& copy) {
    copy.hasCopy = false;
    copy.restorePending = false;
    copy.usable = true;
    copy.pixels = TextureBitmap{};
}

template <class F> void ForEachViewport(F f) {
    for (ViewPanel* panel : GetViewportManager().GetPanels())
        for (Viewport* viewport : panel->GetViewports())
            if (viewport)
                f(*viewport);
}

} // namespace

ScreenCopyServices& GetScreenCopyServices() {
    static ScreenCopyServices services;
    return services;
}

void SaveScreenCopy(Viewport& viewport, const PixelRect& screen) {
    ScreenCopy& copy = Copies()[&viewport];
    ++copy.nesting;
    if (!viewport.IsVisible() || !platform::IsWindowVisible(viewport.GetHwnd())) {
        Drop(copy);
        return;
    }
    // Whatever the viewport still owes the screen is drawn first, so the copy shows its frame.
    viewport.Update();
    const PixelRect meets = Intersect(viewport.GetScreenRect(), screen);
    if (meets.IsEmpty())
        return;
    const ScreenCopyServices& services = GetScreenCopyServices();
    const Stamp now = StampOf(viewport);
    // A pending restore of an older popup is no longer pending: the area is covered again.
    copy.restorePending = false;
    // An older copy taken before the viewport changed shows what is gone: the area repaints at the end.
    if (copy.hasCopy && !(copy.stamp == now))
        copy.usable = false;
    PixelRect united = meets;
    if (copy.hasCopy)
        united = {std::min(meets.left, copy.rect.left), std::min(meets.top, copy.rect.top),
                  std::max(meets.right, copy.rect.right), std::max(meets.bottom, copy.rect.bottom)};
    TextureBitmap pixels;
    if (!services.readScreen || !services.readScreen(united, pixels) || pixels.IsEmpty() ||
        pixels.width != std::uint32_t(united.Width()) || pixels.height != std::uint32_t(united.Height())) {
        Drop(copy);
        copy.usable = false;
        return;
    }
    if (copy.hasCopy) {
        // The older pixels win: they are what lay there before any popup.
        const int dx = copy.rect.left - united.left, dy = copy.rect.top - united.top;
        for (std::uint32_t y = 0; y < copy.pixels.height; ++y)
            std::memcpy(pixels.Row(std::uint32_t(dy) + y) + dx, copy.pixels.Row(y),
                        std::size_t(copy.pixels.width) * 4);
    } else {
        copy.stamp = now;
        copy.usable = true;
    }
    copy.pixels = std::move(pixels);
    copy.rect = united;
    copy.hasCopy = true;
}

void RestoreScreenCopy(Viewport& viewport) {
    auto found = Copies().find(&viewport);
    if (found == Copies().end())
        return;
    ScreenCopy& copy = found->second;
    if (copy.nesting == 0 || --copy.nesting > 0)
        return;
    if (!copy.hasCopy)
        return;
    if (viewport.IsVisible() && copy.usable && copy.stamp == StampOf(viewport)) {
        // Put back at the viewport's next paint: the popup's window is gone from the screen by then.
        copy.restorePending = true;
        return;
    }
    // Changed under the popup: the area (and the frame) is drawn again.
    Drop(copy);
    viewport.Invalidate();
}

void SaveScreenCopies(const PixelRect& screen) {
    ForEachViewport([&](Viewport& viewport) { SaveScreenCopy(viewport, screen); });
}

void ReleaseViewportBitmaps() {
    ForEachViewport([](Viewport& viewport) { RestoreScreenCopy(viewport); });
}

bool PaintFromScreenCopy(Viewport& viewport, bool invalid) {
    auto found = Copies().find(&viewport);
    if (found == Copies().end() || !found->second.restorePending)
        return false;
    ScreenCopy& copy = found->second;
    // Asked to draw, or changed since: the copy shows what is gone.
    if (invalid || !copy.usable || !(copy.stamp == StampOf(viewport))) {
        Drop(copy);
        return false;
    }
    // Kept for the paints that follow: the uncovered area may come in more than one exposure.
    const PixelRect window = viewport.GetScreenRect();
    const ScreenCopyServices& services = GetScreenCopyServices();
    return services.writeWindow && services.writeWindow(viewport.GetHwnd(), copy.rect.left - window.left,
                                                        copy.rect.top - window.top, copy.pixels);
}

ScreenCopyState GetScreenCopyState(const Viewport& viewport) {
    ScreenCopyState state;
    auto found = Copies().find(&viewport);
    if (found == Copies().end())
        return state;
    state.nesting = found->second.nesting;
    state.hasCopy = found->second.hasCopy;
    state.restorePending = found->second.restorePending;
    state.rect = found->second.rect;
    return state;
}

void ForgetScreenCopy(const Viewport& viewport) {
    Copies().erase(&viewport);
}
