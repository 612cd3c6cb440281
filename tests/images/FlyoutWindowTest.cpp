// Real flyouts over the main window: placed by their anchor, framed, over a viewport, and hidden as the
// focus leaves the flyout family (a click into a sub-flyout keeps both, into the main window hides both).
#include "ImageFiles.h"
#include "MainWindowFixture.h"

#include "ui/FlyoutBorder.h"
#include "ui/FlyoutWindow.h"
#include "ui/ScreenCapture.h"

#include <gtk/gtk.h>

namespace {

const char* kMenuPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Menu</title>
<style>html, body { margin: 0; } #item { width: 160px; height: 90px; background: #e8eef8; }</style></head>
<body><div id="item" onmousedown="window.pressed = (window.pressed || 0) + 1">Item</div></body></html>)";

bool Shown(const ComPtr<FlyoutWindow>& flyout) {
    return flyout && flyout->GetHwnd() && platform::IsWindowVisible(flyout->GetHwnd()) &&
           !flyout->GetWindowBitmap().IsEmpty();
}

platform::Rect RectOf(const ComPtr<FlyoutWindow>& flyout) {
    platform::Rect r;
    platform::GetWindowRect(flyout->GetHwnd(), r);
    return r;
}

// The menu page's item colour is on the screen at the point.
bool ShowsMenuPageAt(int x, int y) {
    DibBitmap pixel;
    return CaptureScreenRect({x, y, x + 1, y + 1}, pixel) && (pixel.GetPixel(0, 0) & 0xFFFFFF) == 0xE8EEF8;
}

int Pressed(const ComPtr<FlyoutWindow>& flyout) {
    Variant value;
    if (!flyout->GetPageHost() ||
        FAILED(flyout->GetPageHost()->GetView()->Evaluate("window.pressed || 0", &value)))
        return -1;
    return value.vt == VT_I4 ? value.lVal : value.vt == VT_R8 ? int(value.dblVal) : -1;
}

} // namespace

class Flyouts : public FlyoutPagesFixture {
protected:
    void SetUp() override {
        FlyoutPagesFixture::SetUp();
        if (!HasFatalFailure())
            menuUrl = WritePage("Menu.htm", kMenuPage);
    }
    std::u16string MenuUrl() const { return menuUrl; }
    std::u16string menuUrl;
};

TEST_F(Flyouts, AMenuOverAViewportIsFramedAndASubFlyoutStaysWhileItHasTheFocus) {
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    const PixelRect view = top->GetScreenRect();
    const platform::Rect anchor{view.left + 40, view.top + 40, view.left + 120, view.top + 62};
    ComPtr<FlyoutWindow> menu = CreateFlyout(main->GetHwnd(), MenuUrl(), anchor, 1, nullptr);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(uitest::WaitFor([&] { return Shown(menu); }));
    const FlyoutBorderImage* border = GetFlyoutBorderImage(u"FlyoutBorder.png");
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(menu->GetPlacement(), 1);
    const platform::Rect r = RectOf(menu);
    EXPECT_EQ(r.top, anchor.bottom) << "the connector touches the anchor";
    EXPECT_EQ(r.left, anchor.left - border->AllowanceLeft());
    EXPECT_GE(r.Width(), 160 + border->Piece(20).Width() + border->Piece(23).Width());
    EXPECT_TRUE(IsAnyFlyoutVisible());
    // The page shows inside the frame: its item's colour on the screen.
    const int pageLeft = r.left + menu->insetLeft, pageTop = r.top + menu->insetTop;
    EXPECT_TRUE(uitest::WaitFor([&] { return ShowsMenuPageAt(pageLeft + 20, pageTop + 20); }))
        << "the page is drawn over the frame";
    ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(menu) == 0; }));
    EXPECT_TRUE(
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "images_menu_over_viewport"));

    // A sub-flyout to the right of the menu's item, owned by the menu.
    const platform::Rect item{r.left + 20, r.top + 30, r.right - 20, r.top + 50};
    ComPtr<FlyoutWindow> sub = CreateFlyout(menu->GetHwnd(), MenuUrl(), item, 6, nullptr);
    ASSERT_TRUE(sub);
    ASSERT_TRUE(uitest::WaitFor([&] { return Shown(sub); }));
    EXPECT_TRUE(Shown(menu)) << "opening a sub-flyout keeps its owner";
    ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(sub) == 0; }));
    const platform::Rect s = RectOf(sub);
    EXPECT_GE(s.left, item.right - 1) << "to the right of the item";

    // A click into the sub-flyout keeps both. Sent once its page is on the screen there: on a busy machine
    // the click could otherwise reach the display before the window and land in the main window.
    const int subX = s.left + s.Width() / 2, subY = s.top + s.Height() / 2;
    ASSERT_TRUE(uitest::WaitFor([&] { return ShowsMenuPageAt(subX, subY); })) << "the sub-flyout is drawn";
    uitest::Click(subX, subY);
    ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(sub) == 1; }));
    uitest::Settle();
    EXPECT_TRUE(Shown(menu));
    EXPECT_TRUE(Shown(sub));

    // A click into the main window hides both.
    uitest::Click(view.left + view.Width() - 30, view.top + view.Height() - 30);
    ASSERT_TRUE(uitest::WaitFor([] { return GetOpenFlyouts().empty(); }));
    EXPECT_FALSE(IsAnyFlyoutVisible());
}

TEST_F(Flyouts, AClickBackIntoTheMenuHidesOnlyItsSubFlyout) {
    const PixelRect view = panel->GetViewport(ViewportKind_3D)->GetScreenRect();
    const platform::Rect anchor{view.left + 40, view.top + 40, view.left + 120, view.top + 62};
    ComPtr<FlyoutWindow> menu = CreateFlyout(main->GetHwnd(), MenuUrl(), anchor, 1, nullptr);
    ASSERT_TRUE(uitest::WaitFor([&] { return Shown(menu) && Pressed(menu) == 0; }));
    const platform::Rect r = RectOf(menu);
    ComPtr<FlyoutWindow> sub = CreateFlyout(menu->GetHwnd(), MenuUrl(),
                                            {r.left + 20, r.top + 30, r.right - 20, r.top + 50}, 6, nullptr);
    ASSERT_TRUE(uitest::WaitFor([&] { return Shown(sub) && Pressed(sub) == 0; }));
    const int thickness =
        menu->GetPlacement() == 1 ? GetFlyoutBorderImage(u"FlyoutBorder.png")->ConnectorThickness(1) : 0;
    uitest::Click(r.left + 60, r.top + thickness + 40);
    ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(menu) == 1; }));
    ASSERT_TRUE(
        uitest::WaitFor([&] { return !sub->GetHwnd() || !platform::IsWindowVisible(sub->GetHwnd()); }));
    uitest::Settle();
    EXPECT_TRUE(Shown(menu));
    EXPECT_TRUE(uitest::WaitFor([] { return GetOpenFlyouts().size() == 1; }))
        << "the sub-flyout's window goes";
}

// A page opened again finds a window of it loaded ahead, out of sight: it shows as a fresh page (its script
// state from its load, not from the last showing), placed by its new anchor and code with its frame, its
// page on the screen and the keyboard (a click into the main window hides it); a sub-flyout taken so gets
// its owner (a click back into the menu hides only the sub-flyout). The window waiting for the next
// opening is no open flyout.
TEST_F(Flyouts, AnOpeningThatFindsItsPageLoadedAheadShowsAFreshPageAtItsNewPlace) {
    const PixelRect view = panel->GetViewport(ViewportKind_Top)->GetScreenRect();
    const FlyoutBorderImage* border = GetFlyoutBorderImage(u"FlyoutBorder.png");
    ASSERT_NE(border, nullptr);
    platform::Rect screen, work;
    ASSERT_TRUE(platform::gtk::GetMonitorRects(main->GetHwnd(), screen, work));
    const platform::Rect inView{view.left + 40, view.top + 40, view.left + 120, view.top + 62};
    struct Case {
        const char* what;
        platform::Rect anchor;
        int code, expectedCode;
        bool withSub;
    };
    const Case cases[] = {
        {"the first opening", inView, 1, 1, false},
        {"again at the same anchor, with a sub-flyout", inView, 1, 1, true},
        {"at the screen's bottom, turned above",
         {view.left + 40, screen.bottom - 30, view.left + 120, screen.bottom - 8},
         1,
         3,
         false},
        {"to the right of a tall element",
         {view.left + 40, view.top + 40, view.left + 120, view.top + 150},
         6,
         6,
         false},
    };
    platform::Rect first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) {
            ASSERT_TRUE(uitest::WaitFor([&] { return IsFlyoutPrepared(main->GetHwnd(), MenuUrl()); }))
                << "the page is loaded ahead after a showing";
        }
        ComPtr<FlyoutWindow> menu = CreateFlyout(main->GetHwnd(), MenuUrl(), c.anchor, c.code, nullptr);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(uitest::WaitFor([&] { return Shown(menu) && !menu->IsParked(); }));
        EXPECT_EQ(menu->GetPlacement(), c.expectedCode);
        const platform::Rect r = RectOf(menu);
        if (&c == &cases[0])
            first = r;
        if (c.anchor == inView) {
            EXPECT_EQ(r.Width(), first.Width()) << "the size of the page loaded at once";
            EXPECT_EQ(r.Height(), first.Height());
        }
        if (c.expectedCode == 1) {
            EXPECT_EQ(r.top, c.anchor.bottom);
            EXPECT_EQ(r.left, c.anchor.left - border->AllowanceLeft());
        } else if (c.expectedCode == 3) {
            EXPECT_EQ(r.bottom, c.anchor.top);
            EXPECT_EQ(r.left, c.anchor.left - border->AllowanceLeft());
        } else {
            EXPECT_EQ(r.left, c.anchor.right);
            EXPECT_EQ(r.top, c.anchor.top - border->AllowanceTop());
            EXPECT_GE(r.Height(), c.anchor.Height() + border->AllowanceTop() + border->AllowanceBottom());
        }
        EXPECT_TRUE(IsAnyFlyoutVisible());
        const int pageLeft = r.left + menu->insetLeft, pageTop = r.top + menu->insetTop;
        EXPECT_TRUE(uitest::WaitFor([&] { return ShowsMenuPageAt(pageLeft + 20, pageTop + 20); }))
            << "the page shows inside the frame";
        ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(menu) == 0; })) << "a fresh page";
        if (c.expectedCode == 3) {
            EXPECT_TRUE(uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()),
                                                     "images_menu_loaded_ahead"));
        }
        uitest::Click(pageLeft + 20, pageTop + 20);
        ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(menu) == 1; }));

        if (c.withSub) {
            ASSERT_TRUE(uitest::WaitFor([&] { return IsFlyoutPrepared(menu->GetHwnd(), MenuUrl()); }));
            ComPtr<FlyoutWindow> sub = CreateFlyout(
                menu->GetHwnd(), MenuUrl(), {r.left + 20, r.top + 30, r.right - 20, r.top + 50}, 6, nullptr);
            ASSERT_TRUE(sub);
            ASSERT_TRUE(uitest::WaitFor([&] { return Shown(sub) && !sub->IsParked() && Pressed(sub) == 0; }));
            EXPECT_EQ(sub->GetOwner(), menu->GetHwnd());
            EXPECT_GE(RectOf(sub).left, r.right - 21) << "to the right of the item";
            uitest::Click(pageLeft + 20, pageTop + 20);
            ASSERT_TRUE(uitest::WaitFor([&] { return Pressed(menu) == 2; }));
            ASSERT_TRUE(uitest::WaitFor([] { return GetOpenFlyouts().size() == 1; }))
                << "the sub-flyout goes";
            uitest::Settle();
            EXPECT_TRUE(Shown(menu));
        }

        uitest::Click(view.left + view.Width() - 30, view.top + view.Height() - 30);
        ASSERT_TRUE(uitest::WaitFor([] { return GetOpenFlyouts().empty(); })) << "the focus left the flyout";
        EXPECT_FALSE(IsAnyFlyoutVisible());
    }
}

// The click that takes the focus from a menu may open another flyout before the menu has heard where the
// focus went: the new flyout stays (it takes the focus when it shows), the menu goes.
TEST_F(Flyouts, AFlyoutOpenedAsTheFocusLeavesAMenuStays) {
    const PixelRect view = panel->GetViewport(ViewportKind_Top)->GetScreenRect();
    const platform::Rect anchor{view.left + 40, view.top + 40, view.left + 120, view.top + 62};
    ComPtr<FlyoutWindow> menu = CreateFlyout(main->GetHwnd(), MenuUrl(), anchor, 1, nullptr);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(uitest::WaitFor([&] { return Shown(menu) && !menu->IsParked() && Pressed(menu) == 0; }));
    struct Opening {
        platform::HWND owner;
        std::u16string url;
        platform::Rect anchor;
        ComPtr<FlyoutWindow> flyout;
    } next{main->GetHwnd(),
           MenuUrl(),
           {view.left + 200, view.top + 40, view.left + 280, view.top + 62},
           nullptr};
    // Run just after the menu's own focus-out handler, as the click's own handling would.
    g_signal_connect_after(platform::gtk::GetWidget(menu->GetHwnd()), "focus-out-event",
                           G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                               auto* o = static_cast<Opening*>(data);
                               if (!o->flyout)
                                   o->flyout = CreateFlyout(o->owner, o->url, o->anchor, 1, nullptr);
                               return FALSE;
                           }),
                           &next);
    uitest::Click(view.left + view.Width() - 30, view.top + view.Height() - 30);
    ASSERT_TRUE(
        uitest::WaitFor([&] { return next.flyout && Shown(next.flyout) && !next.flyout->IsParked(); }));
    uitest::Settle();
    EXPECT_TRUE(Shown(next.flyout)) << "the flyout opened as the focus left stays";
    EXPECT_TRUE(uitest::WaitFor([&] { return GetOpenFlyouts().size() == 1; })) << "the menu goes";
    EXPECT_EQ(GetOpenFlyouts()[0], next.flyout);
}
