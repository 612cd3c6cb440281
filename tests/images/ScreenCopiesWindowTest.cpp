// Viewports under flyouts keep a copy of the screen and paint the uncovered area back from it, while
// nothing changed under the popup; nested popups (a strip, then its flyout) unite their copies, the older
// pixels winning.
#include "ImageFiles.h"
#include "MainWindowFixture.h"

#include "display/ViewportScreenCopies.h"
#include "ui/FlyoutWindow.h"
#include "ui/ScreenCapture.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

const char* kPopupPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Popup</title>
<style>html, body { margin: 0; background: #c03030; } div { width: 150px; height: 100px; }</style></head>
<body><div></div></body></html>)";

std::array<double, 3> ScreenMean(const platform::Rect& r) {
    DibBitmap bitmap;
    return CaptureScreenRect(r, bitmap) ? imagetest::BlockMean(bitmap)
                                        : std::array<double, 3>{-1000, -1000, -1000};
}

using imagetest::Alike;

bool Shown(const ComPtr<FlyoutWindow>& f) {
    return f && f->GetHwnd() && platform::IsWindowVisible(f->GetHwnd());
}

} // namespace

class ScreenCopies : public FlyoutPagesFixture {
protected:
    void SetUp() override {
        FlyoutPagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        popupUrl = WritePage("Popup.htm", kPopupPage);
        top = panel->GetViewport(ViewportKind_Top);
        view = top->GetScreenRect();
    }
    // A popup page over the viewport below the anchor, framed as a flyout; waits until it shows red.
    ComPtr<FlyoutWindow> Open(platform::HWND owner, const platform::Rect& anchor, int code) {
        ComPtr<FlyoutWindow> f = CreateFlyout(owner, popupUrl, anchor, code, nullptr);
        EXPECT_TRUE(f);
        EXPECT_TRUE(uitest::WaitFor([&] {
            platform::Rect r;
            if (!Shown(f) || !platform::GetWindowRect(f->GetHwnd(), r))
                return false;
            const int x = r.left + f->insetLeft + 20, y = r.top + f->insetTop + 20;
            return Alike(ScreenMean({x, y, x + 4, y + 4}), {0xC0, 0x30, 0x30});
        }));
        return f;
    }
    std::u16string popupUrl;
    Viewport* top = nullptr;
    PixelRect view;
};

TEST_F(ScreenCopies, AStripThenAFlyoutPutBackThePixelsFromBeforeTheStrip) {
    const platform::Rect probe{view.left + 60, view.top + 80, view.left + 100, view.top + 110};
    uitest::Settle();
    const std::array<double, 3> before = ScreenMean(probe);

    // The strip: below an anchor, over the probe.
    ComPtr<FlyoutWindow> strip =
        Open(main->GetHwnd(), {view.left + 40, view.top + 40, view.left + 120, view.top + 60}, 1);
    ASSERT_TRUE(strip);
    ScreenCopyState state = GetScreenCopyState(*top);
    EXPECT_EQ(state.nesting, 1);
    EXPECT_TRUE(state.hasCopy);
    EXPECT_FALSE(Alike(ScreenMean(probe), before)) << "the strip covers the probe";

    // Its flyout to the right, partly over the viewport: the copies unite.
    platform::Rect s;
    platform::GetWindowRect(strip->GetHwnd(), s);
    ComPtr<FlyoutWindow> flyout =
        Open(strip->GetHwnd(), {s.left + 20, s.top + 30, s.right - 10, s.top + 50}, 6);
    ASSERT_TRUE(flyout);
    platform::Rect f;
    platform::GetWindowRect(flyout->GetHwnd(), f);
    state = GetScreenCopyState(*top);
    EXPECT_EQ(state.nesting, 2);
    EXPECT_LE(state.rect.left, s.left > view.left ? s.left : view.left);
    EXPECT_GE(state.rect.right, std::min(f.right, view.right));
    EXPECT_TRUE(
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "images_strip_and_flyout"));

    // Both go: two restores, and the pixels of before the strip come back without a new frame.
    uitest::Settle();
    const std::uint64_t paints = top->GetPaintCount();
    HideAllFlyouts();
    ASSERT_TRUE(uitest::WaitFor([&] { return GetOpenFlyouts().empty(); }));
    EXPECT_EQ(GetScreenCopyState(*top).nesting, 0);
    EXPECT_TRUE(GetScreenCopyState(*top).restorePending) << "the copy serves the paints of the uncovering";
    EXPECT_TRUE(uitest::WaitFor([&] { return Alike(ScreenMean(probe), before); }, 5000))
        << "the probe shows the viewport again";
    EXPECT_EQ(top->GetPaintCount(), paints) << "painted from the copy, not drawn again";
}

TEST_F(ScreenCopies, AViewportThatChangedUnderTheFlyoutDrawsItsFrame) {
    const std::uint64_t paints = top->GetPaintCount();
    ComPtr<FlyoutWindow> menu =
        Open(main->GetHwnd(), {view.left + 40, view.top + 40, view.left + 120, view.top + 60}, 1);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(GetScreenCopyState(*top).hasCopy);
    // The view is zoomed while the menu is up, quietly (no repaint asked): the copy shows the old view.
    ViewCamera& camera = top->GetCamera();
    const Matrix4d before = camera.GetWorldToScreenMatrix();
    camera.SetViewSize(camera.GetViewSize() * 2);
    ASSERT_NE(std::memcmp(before.m, camera.GetWorldToScreenMatrix().m, sizeof before.m), 0);
    HideAllFlyouts();
    ASSERT_TRUE(uitest::WaitFor([&] { return GetOpenFlyouts().empty(); }));
    EXPECT_FALSE(GetScreenCopyState(*top).hasCopy) << "the stale copy was dropped";
    EXPECT_TRUE(uitest::WaitFor([&] { return top->GetPaintCount() > paints; }))
        << "the viewport drew its frame";
}
