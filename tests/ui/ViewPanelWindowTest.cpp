// The view panel of the main window in the real toolkit: four viewport windows with their own X11
// windows showing their frames, found under the pointer, and navigated by real pointer input (XTest): the
// cameras move exactly as the same navigation on a panel without windows predicts.
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "display/Direct3D.h"
#include "display/ViewPanel.h"
#include "display/ViewportManager.h"
#include "display/ViewportScript.h"
#include "document/GeometryDatabase.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"
#include "ui/UIWindow.h"
#include "ui/ViewControlsPage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gdk/gdk.h>
#include <vector>

namespace {

// The mean colour (r, g, b) of a 40 x 40 block: of the screen at a point, and of what the viewport draws
// there (client point) when rendered off the screen. The grid's fine lines make single pixels depend on
// rounding; the mean over a block does not.
constexpr int kBlock = 40;
std::array<double, 3> ScreenBlock(int x, int y) {
    std::array<double, 3> sum{};
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, kBlock, kBlock);
    if (!pixbuf)
        return {-1000, -1000, -1000};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int row = 0; row < kBlock; ++row)
        for (int col = 0; col < kBlock; ++col)
            for (int c = 0; c < 3; ++c)
                sum[c] += pixels[row * stride + col * channels + c];
    g_object_unref(pixbuf);
    for (double& v : sum)
        v /= kBlock * kBlock;
    return sum;
}

std::array<double, 3> RenderedBlock(Viewport* v, int x, int y) {
    DeviceRecord* record = nullptr;
    TextureBitmap bitmap;
    if (!v->Render(false, v->GetClientWidth(), v->GetClientHeight(), &record) || !record ||
        !Direct3D::CopyRenderTargetToBitmap(*record, bitmap) || bitmap.IsEmpty())
        return {1000, 1000, 1000};
    std::array<double, 3> sum{};
    for (int row = 0; row < kBlock; ++row)
        for (int col = 0; col < kBlock; ++col) {
            const std::uint32_t p = bitmap.Row(std::uint32_t(y + row))[x + col];
            sum[0] += (p >> 16) & 0xFF, sum[1] += (p >> 8) & 0xFF, sum[2] += p & 0xFF;
        }
    for (double& value : sum)
        value /= kBlock * kBlock;
    return sum;
}

bool BlocksAlike(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    for (int c = 0; c < 3; ++c)
        if (std::fabs(a[c] - b[c]) > 2)
            return false;
    return true;
}

struct Centre {
    int x, y;
};
Centre CentreOf(const PixelRect& r) {
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

// Real pointer input injected from the loop itself, so that it also reaches the mouse loops a press
// starts: each step goes once the input of the one before became a posted mouse message (one at a time,
// so that GDK never merges two motions).
class InputScript {
public:
    explicit InputScript(std::vector<std::function<void()>> steps) : m_steps(std::move(steps)) {
        m_source = g_timeout_add(2, &InputScript::Tick, this);
    }
    ~InputScript() {
        if (m_source)
            g_source_remove(m_source);
    }
    bool Done() const { return m_next == m_steps.size() && Seen(); }

private:
    bool Seen() const { return platform::gtk::GetPostedMouseMessageCount() > m_countBefore; }
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<InputScript*>(data);
        if (self->m_next > 0 && !self->Seen())
            return TRUE;
        if (self->m_next == self->m_steps.size()) {
            self->m_source = 0;
            return FALSE;
        }
        self->m_countBefore = platform::gtk::GetPostedMouseMessageCount();
        self->m_steps[self->m_next++]();
        return TRUE;
    }
    std::vector<std::function<void()>> m_steps;
    std::size_t m_next = 0;
    std::uint64_t m_countBefore = 0;
    guint m_source = 0;
};

// The view-controls page a viewport holds (a page window inside the viewport's window); null when none.
std::shared_ptr<UIWindow> ViewControlsOf(Viewport* v) {
    for (auto& window : GetUIWindows())
        if (platform::GetParent(window->GetHwnd()) == v->GetHwnd())
            return window;
    return nullptr;
}

std::string PageText(UIWindow& page, const std::string& script) {
    Variant value;
    if (FAILED(page.GetView()->Evaluate(script, &value)) || value.vt != VT_BSTR)
        return "(no text)";
    return platform::ToUtf8(value.StringView());
}

// Input in stages, injected from the loop (so also from inside the mouse loop a stage starts): each stage
// acts once and the next waits until the stage's condition holds. A stage whose condition does not hold
// within 20 s ends the script with the bail-out action (so that a mouse loop still ends).
class StagedInput {
public:
    struct Stage {
        std::function<void()> act;
        std::function<bool()> until;
    };
    StagedInput(std::vector<Stage> stages, std::function<void()> bail)
        : m_stages(std::move(stages)), m_bail(std::move(bail)) {
        m_source = g_timeout_add(5, &StagedInput::Tick, this);
    }
    ~StagedInput() {
        if (m_source)
            g_source_remove(m_source);
    }
    bool Ended() const { return m_source == 0; }
    bool Done() const { return Ended() && m_next == m_stages.size(); }
    std::size_t Reached() const { return m_next; }

private:
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<StagedInput*>(data);
        if (self->m_busy)
            return TRUE;
        self->m_busy = true;
        if (self->m_acted && self->m_stages[self->m_next].until()) {
            self->m_acted = false;
            ++self->m_next;
        }
        if (!self->m_acted && self->m_next < self->m_stages.size()) {
            self->m_acted = true;
            self->m_started = g_get_monotonic_time();
            self->m_stages[self->m_next].act();
        }
        self->m_busy = false;
        const bool late = self->m_acted && g_get_monotonic_time() - self->m_started > 20 * G_USEC_PER_SEC;
        if (self->m_next == self->m_stages.size() || late) {
            if (late)
                self->m_bail();
            self->m_source = 0;
            return FALSE;
        }
        return TRUE;
    }
    std::vector<Stage> m_stages;
    std::function<void()> m_bail;
    std::size_t m_next = 0;
    bool m_acted = false;
    bool m_busy = false;
    gint64 m_started = 0;
    guint m_source = 0;
};

class ViewPanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gtk::InitGtk());
        RegisterProtocolHandler();
        ini =
            std::filesystem::temp_directory_path() / ("vyn-viewpanel-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(ini);
        core::GetSettingsFile().SetPath(platform::FromUtf8(ini.string()));
        GetGeometryDatabase()->BeginNewDocument();
        main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(
            uitest::WaitFor([this] { return main->finished && platform::IsWindowVisible(main->GetHwnd()); }));
        panel = FindMainWindowViewPanel();
        ASSERT_NE(panel, nullptr) << "the layout's viewpanel element made no view panel";
        // The panes beside it loaded and took their widths: the layout stays as it is from here on. (When a
        // pane never loads, the layout already stays as the ready timer left it.)
        auto side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
        auto browser = FindUIWindowByUrlName(u"vyn://ui/BrowserPane.htm");
        ASSERT_TRUE(side && browser);
        platform::Rect r, client;
        const bool settled = uitest::WaitFor(
            [&] {
                platform::GetWindowRect(panel->GetHwnd(), r);
                platform::GetClientRect(main->GetHwnd(), client);
                return side->IsReady() && browser->IsReady() && r.left > 100 && r.right < client.right - 100;
            },
            20000);
        if (!settled)
            std::fprintf(
                stderr, "the panes did not settle: side ready %d, browser ready %d, panel %d..%d of %d\n",
                int(side->IsReady()), int(browser->IsReady()), int(r.left), int(r.right), int(client.right));
        // Every viewport laid out, shown and painted once.
        ASSERT_TRUE(uitest::WaitFor([this] {
            for (Viewport* v : panel->GetViewports())
                if (!platform::IsWindowVisible(v->GetHwnd()) || v->GetClientWidth() < 100 ||
                    v->GetPaintCount() == 0)
                    return false;
            return true;
        }));
        uitest::Settle();
    }
    void TearDown() override {
        main.reset();
        platform::MSG msg;
        while (platform::PeekMessage(msg))
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        std::filesystem::remove(ini);
    }

    // A panel without windows of the same size, whose viewport of the kind starts from the same camera.
    Viewport* Reference(ViewportKind kind) {
        reference = std::make_unique<ViewPanel>();
        reference->Create(nullptr);
        reference->Place({0, 0, panel->GetScreenRect().Width(), panel->GetScreenRect().Height()});
        Viewport* real = panel->GetViewport(kind);
        Viewport* copy = reference->GetViewport(kind);
        copy->GetCamera() = real->GetCamera();
        copy->SetTarget(real->GetTarget());
        return copy;
    }

    // Waits until the loop took every posted input message and the display answered.
    void Drain() {
        uitest::Settle();
        uitest::WaitFor([] {
            platform::MSG msg;
            return !platform::PeekMessage(msg, false);
        });
        uitest::Settle();
    }

    std::filesystem::path ini;
    std::unique_ptr<CMainWindow> main;
    ViewPanel* panel = nullptr;
    std::unique_ptr<ViewPanel> reference;
};

TEST_F(ViewPanelWindowTest, FourViewportWindowsShowTheirFramesAndAreFoundUnderThePointer) {
    const PixelRect area = panel->GetScreenRect();
    EXPECT_GT(area.Width(), 200);
    EXPECT_GT(area.Height(), 200);
    for (Viewport* v : panel->GetViewports()) {
        SCOPED_TRACE(int(v->GetKind()));
        EXPECT_NE(ViewportNativeWindow(v->GetHwnd()), 0u) << "a viewport has an X11 window of its own";
        const PixelRect r = v->GetScreenRect();
        EXPECT_TRUE(r.left >= area.left && r.right <= area.right && r.top >= area.top &&
                    r.bottom <= area.bottom);
        const Centre c = CentreOf(r);
        EXPECT_EQ(GetViewportAtScreenPoint(c.x, c.y), v);
        // The frame presented into the window is what the screen shows there.
        const int x = r.Width() / 3, y = r.Height() / 3;
        EXPECT_TRUE(uitest::WaitFor(
            [&] { return BlocksAlike(ScreenBlock(r.left + x, r.top + y), RenderedBlock(v, x, y)); }, 5000));
    }
    // The quadrants: top left, front below it, 3D right of top, right below the 3D view.
    EXPECT_LT(panel->GetViewport(ViewportKind_Top)->GetScreenRect().left,
              panel->GetViewport(ViewportKind_3D)->GetScreenRect().left);
    EXPECT_LT(panel->GetViewport(ViewportKind_Top)->GetScreenRect().top,
              panel->GetViewport(ViewportKind_Front)->GetScreenRect().top);
    EXPECT_TRUE(
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "view_panel_four_viewports"));
}

TEST_F(ViewPanelWindowTest, WheelAndDragsMoveTheCamerasAsPredicted) {
    // A wheel step over the 3D view zooms about the point under the pointer.
    Viewport* view3d = panel->GetViewport(ViewportKind_3D);
    const PixelRect r3 = view3d->GetScreenRect();
    const Centre w{r3.left + r3.Width() / 3, r3.top + r3.Height() / 3};
    Viewport* expected = Reference(ViewportKind_3D);
    ResetWheelAcceleration();
    const Point2d wheelPoint{double(w.x - r3.left), double(w.y - r3.top)};
    expected->WheelStep(120, false, &wheelPoint);
    ResetWheelAcceleration();
    uitest::MoveMouse(w.x, w.y);
    Drain();
    uitest::PressButton(4, true);
    uitest::PressButton(4, false);
    ASSERT_TRUE(uitest::WaitFor([&] {
        return PointDistance(view3d->GetCamera().GetCameraPoint(), expected->GetCamera().GetCameraPoint()) <
               1e-9;
    })) << "the wheel did not zoom the 3D view as predicted";

    // A right drag of 100 pixels in the 3D view rotates it by -35 degrees.
    const Centre c3 = CentreOf(r3);
    expected = Reference(ViewportKind_3D);
    expected->Rotate(-35 * M_PI / 180, 0, 0, false);
    InputScript drag({[&] { uitest::MoveMouse(c3.x - 50, c3.y); }, [] { uitest::PressButton(3, true); },
                      [&] { uitest::MoveMouse(c3.x - 20, c3.y); },
                      [&] { uitest::MoveMouse(c3.x + 50, c3.y); }, [] { uitest::PressButton(3, false); }});
    ASSERT_TRUE(uitest::WaitFor(
        [&] {
            return drag.Done() &&
                   PointDistance(view3d->GetCamera().GetCameraPoint(),
                                 expected->GetCamera().GetCameraPoint()) < 1e-9 &&
                   !ViewportGetCapture();
        },
        25000))
        << "the right drag did not rotate the 3D view by -35 degrees";

    // A middle drag in the top view pans it so that the point under the pointer stays under it.
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    const PixelRect rt = top->GetScreenRect();
    const Centre a{rt.left + rt.Width() / 2 - 30, rt.top + rt.Height() / 2 - 20};
    const Centre b{a.x + 50, a.y + 35};
    Point3d grabbed;
    ASSERT_TRUE(top->PickCPlanePoint(a.x - rt.left, a.y - rt.top, &grabbed));
    InputScript pan({[&] { uitest::MoveMouse(a.x, a.y); }, [] { uitest::PressButton(2, true); },
                     [&] { uitest::MoveMouse(a.x + 20, a.y + 14); }, [&] { uitest::MoveMouse(b.x, b.y); },
                     [] { uitest::PressButton(2, false); }});
    ASSERT_TRUE(uitest::WaitFor([&] { return pan.Done() && !ViewportGetCapture(); }, 25000));
    Drain();
    Point3d under;
    ASSERT_TRUE(top->PickCPlanePoint(b.x - rt.left, b.y - rt.top, &under));
    EXPECT_LT(PointDistance(grabbed, under), 1e-9 * std::max(1.0, top->GetCamera().GetViewSize()));
    EXPECT_TRUE(uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()),
                                             "view_panel_after_navigation"));
}

TEST_F(ViewPanelWindowTest, ModeThreeDShowsOneViewportFillingThePanelAndSplitBringsAllBack) {
    ComPtr<ViewPanelScript> script = GetViewPanelScript(panel);
    BStr name(u"3d");
    ASSERT_EQ(script->put_mode(name.Get()), S_OK);
    Drain();
    Viewport* view3d = panel->GetViewport(ViewportKind_3D);
    const PixelRect area = panel->GetScreenRect();
    EXPECT_EQ(view3d->GetScreenRect().Width(), area.Width());
    EXPECT_EQ(view3d->GetScreenRect().Height(), area.Height());
    for (Viewport* v : panel->GetViewports())
        EXPECT_EQ(platform::IsWindowVisible(v->GetHwnd()), v == view3d) << int(v->GetKind());
    const Centre c = CentreOf(area);
    EXPECT_EQ(GetViewportAtScreenPoint(c.x, c.y), view3d);
    const PixelRect r = view3d->GetScreenRect();
    const int x = r.Width() / 3, y = r.Height() / 3;
    ASSERT_TRUE(uitest::WaitFor(
        [&] { return BlocksAlike(ScreenBlock(r.left + x, r.top + y), RenderedBlock(view3d, x, y)); }));
    EXPECT_TRUE(
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "view_panel_mode_3d"));

    BStr split(u"split");
    ASSERT_EQ(script->put_mode(split.Get()), S_OK);
    Drain();
    for (Viewport* v : panel->GetViewports()) {
        EXPECT_TRUE(platform::IsWindowVisible(v->GetHwnd()));
        const Centre vc = CentreOf(v->GetScreenRect());
        EXPECT_EQ(GetViewportAtScreenPoint(vc.x, vc.y), v);
    }
}

TEST_F(ViewPanelWindowTest, ViewControlsShowUnderThePointerAndTheirButtonsNavigate) {
    // Every viewport holds its page, which reaches the viewport as vynViewport, centred over its bottom
    // edge at the page's 264 x 40 (four buttons) and hidden while the pointer is elsewhere.
    const char* const names[] = {"top", "front", "right", "3d"};
    for (Viewport* v : panel->GetViewports()) {
        SCOPED_TRACE(int(v->GetKind()));
        std::shared_ptr<UIWindow> page = ViewControlsOf(v);
        ASSERT_TRUE(page) << "the viewport has no view-controls page";
        ASSERT_TRUE(uitest::WaitFor([&] { return page->IsReady() && !v->GetViewControlsRect().IsEmpty(); }));
        const PixelRect r = v->GetViewControlsRect();
        EXPECT_EQ(r.Width(), 264);
        EXPECT_EQ(r.Height(), 40);
        EXPECT_EQ(r.left, (v->GetClientWidth() - 264 + 1) / 2);
        EXPECT_EQ(r.bottom, v->GetClientHeight() - 3);
        EXPECT_FALSE(platform::IsWindowVisible(page->GetHwnd()));
        EXPECT_EQ(PageText(*page, "String(vynViewport.name).toLowerCase()"), names[v->GetKind()]);
    }

    // The pointer over the rectangle shows the page there; moving off it hides it again.
    Viewport* view3d = panel->GetViewport(ViewportKind_3D);
    std::shared_ptr<UIWindow> page = ViewControlsOf(view3d);
    const PixelRect r3 = view3d->GetScreenRect();
    const PixelRect rc = view3d->GetViewControlsRect();
    uitest::MoveMouse(r3.left + r3.Width() / 2, r3.top + r3.Height() / 2);
    Drain();
    // (A motion the server dropped under load is made again a pixel further on, as a hand would.)
    bool visible = false;
    for (int attempt = 0; attempt < 5 && !visible; ++attempt) {
        uitest::MoveMouse(r3.left + rc.left + 100 + attempt, r3.top + rc.top + 20);
        visible = uitest::WaitFor([&] { return platform::IsWindowVisible(page->GetHwnd()); }, 6000);
    }
    ASSERT_TRUE(visible) << "the view controls did not show under the pointer";
    // (Under load the server may place the shown window a moment after it maps.)
    platform::Rect shown{};
    uitest::WaitFor(
        [&] {
            shown = uitest::WidgetScreenRect(page->GetView()->GetWidget());
            return shown.left == r3.left + rc.left && shown.top == r3.top + rc.top;
        },
        3000);
    EXPECT_EQ(shown.left, r3.left + rc.left);
    EXPECT_EQ(shown.top, r3.top + rc.top);
    EXPECT_TRUE(uitest::SavePageSnapshot(*page->GetView(), "view_controls_page"));
    EXPECT_TRUE(
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "view_controls_shown"));

    // Holding the zoom button and moving 20 pixels up zooms in on every tick while the button shows
    // active; the release ends the loop.
    const platform::Rect zoom = uitest::ElementScreenRect(*page->GetView(), "#zoombtn");
    ASSERT_GT(zoom.right, zoom.left);
    const double before = PointDistance(view3d->GetCamera().GetCameraPoint(), view3d->GetTarget());
    const int zx = (zoom.left + zoom.right) / 2, zy = (zoom.top + zoom.bottom) / 2;
    uitest::MoveMouse(zx, zy);
    Drain();
    auto distance = [&] { return PointDistance(view3d->GetCamera().GetCameraPoint(), view3d->GetTarget()); };
    auto active = [&] { return PageText(*page, "String(document.getElementById('zoombtn').active)"); };
    bool capturedInLoop = false;
    int waits = 0;
    std::string activeInLoop;
    StagedInput hold({{[] { uitest::PressButton(1, true); },
                       [&] {
                           if (view3d->GetViewControlButtonLog().empty())
                               return false;
                           capturedInLoop = ViewportGetCapture() == view3d->GetHwnd();
                           return true;
                       }},
                      {[&] { uitest::MoveMouse(zx, zy - 20); },
                       [&] {
                           // (A hand keeps moving: a motion lost to a busy server is made again.)
                           if (distance() >= 0.9 * before) {
                               if (++waits % 40 == 0)
                                   uitest::MoveMouse(zx, zy - 20 - (waits / 40) % 2);
                               return false;
                           }
                           activeInLoop = active();
                           return true;
                       }},
                      {[] { uitest::PressButton(1, false); }, [&] { return !ViewportGetCapture(); }}},
                     [] { uitest::PressButton(1, false); });
    ASSERT_TRUE(uitest::WaitFor([&] { return hold.Ended(); }));
    ASSERT_TRUE(hold.Done()) << "the zoom button's loop stopped at stage " << hold.Reached()
                             << " (0: it did not start, 1: it did not zoom, 2: the release did not end it)";
    EXPECT_TRUE(capturedInLoop) << "the loop holds the mouse";
    EXPECT_EQ(activeInLoop, "true") << "the button shows active while its loop runs";
    EXPECT_TRUE(uitest::WaitFor([&] { return active() == "false"; })) << "the button shows inactive again";
    const double after = distance();
    Drain();
    EXPECT_EQ(distance(), after) << "the view went on zooming after the release";

    // Fit with nothing in the document puts the zoomed view back to its standard view.
    const platform::Rect fit = uitest::ElementScreenRect(*page->GetView(), "#fitbtn");
    ASSERT_GT(fit.right, fit.left);
    // (A hand moves onto the button, sees the page there and clicks; a click the busy server lost is made
    // again.)
    const int fx = (fit.left + fit.right) / 2, fy = (fit.top + fit.bottom) / 2;
    auto reset = [&] { return std::abs(distance() - before) < 1e-9 * before; };
    bool fitted = false;
    for (int attempt = 0; attempt < 4 && !fitted; ++attempt) {
        uitest::MoveMouse(fx + attempt % 2, fy);
        ASSERT_TRUE(uitest::WaitFor([&] { return platform::IsWindowVisible(page->GetHwnd()); }, 6000));
        Drain();
        uitest::Click(fx + attempt % 2, fy, 1);
        fitted = uitest::WaitFor(reset, 3000);
    }
    EXPECT_TRUE(fitted) << "Fit did not reset the empty view (distance " << distance() << ", standard "
                        << before << ")";
    EXPECT_TRUE(uitest::SavePageSnapshot(*page->GetView(), "view_controls_fit"));

    uitest::MoveMouse(r3.left + r3.Width() / 2, r3.top + r3.Height() / 3);
    EXPECT_TRUE(uitest::WaitFor([&] { return !platform::IsWindowVisible(page->GetHwnd()); }))
        << "the view controls stayed after the pointer left them";
}

// The screen's pixels (r, g, b) of a rectangle, row by row.
std::vector<std::array<int, 3>> ScreenPixels(int x, int y, int w, int h) {
    std::vector<std::array<int, 3>> out;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, w, h);
    if (!pixbuf)
        return out;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const guchar* p = pixels + row * stride + col * channels;
            out.push_back({p[0], p[1], p[2]});
        }
    g_object_unref(pixbuf);
    return out;
}

TEST_F(ViewPanelWindowTest, TheHiddenViewControlsAreBlendedIntoTheViewportUnderThePointer) {
    Viewport* view3d = panel->GetViewport(ViewportKind_3D);
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    std::shared_ptr<UIWindow> page = ViewControlsOf(view3d);
    ASSERT_TRUE(page);
    ASSERT_TRUE(uitest::WaitFor([&] { return page->IsReady() && !view3d->GetViewControlsRect().IsEmpty(); }));
    const PixelRect r3 = view3d->GetScreenRect(), rt = top->GetScreenRect();
    const PixelRect rc = view3d->GetViewControlsRect();
    // Until the viewport painted again after the condition held.
    auto paintedAfter = [&](const std::function<bool()>& condition) {
        std::uint64_t painted = 0;
        bool held = false;
        return uitest::WaitFor([&] {
            if (!held && condition()) {
                held = true;
                painted = view3d->GetPaintCount();
                view3d->Invalidate();
            }
            return held && view3d->GetPaintCount() > painted;
        });
    };
    // The pointer over another viewport: the 3D view draws no picture.
    ASSERT_TRUE(paintedAfter([&] {
        uitest::MoveMouse(rt.left + rt.Width() / 2 + 1, rt.top + rt.Height() / 2);
        return top->IsViewControlsActive() && !view3d->IsViewControlsActive();
    }));
    uitest::Settle();
    const auto without = ScreenPixels(r3.left + rc.left, r3.top + rc.top, rc.Width(), rc.Height());
    // The page is shown once under the pointer: the engine takes pictures of a page on screen only.
    bool visible = false;
    for (int attempt = 0; attempt < 5 && !visible; ++attempt) {
        uitest::MoveMouse(r3.left + rc.left + 100 + attempt, r3.top + rc.top + 20);
        visible = uitest::WaitFor([&] { return platform::IsWindowVisible(page->GetHwnd()); }, 6000);
    }
    ASSERT_TRUE(visible) << "the view controls did not show under the pointer";
    // Over the 3D view, away from the page's rectangle: the page stays hidden and its picture is blended
    // in at the page's opacity.
    TextureBitmap picture;
    int opacity = -1;
    ASSERT_TRUE(paintedAfter([&] {
        uitest::MoveMouse(r3.left + r3.Width() / 2 + 1, r3.top + r3.Height() / 3);
        return view3d->IsViewControlsActive() && CaptureViewControlsPicture(view3d, picture, opacity);
    })) << "no picture of the page came";
    uitest::Settle();
    ASSERT_FALSE(platform::IsWindowVisible(page->GetHwnd()));
    const auto with = ScreenPixels(r3.left + rc.left, r3.top + rc.top, rc.Width(), rc.Height());
    EXPECT_TRUE(
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(main->GetHwnd()), "view_controls_blended"));
    EXPECT_EQ(opacity, 64) << "the page's own opacity";
    ASSERT_EQ(int(picture.width), rc.Width());
    ASSERT_EQ(int(picture.height), rc.Height());
    ASSERT_EQ(with.size(), without.size());
    ASSERT_EQ(with.size(), std::size_t(rc.Width() * rc.Height()));
    // Per channel, the mean over the rectangle (the screen's copy of the frame may fall half a pixel
    // off the frame's own rows; the mean does not care) is the picture's blended over the frame's.
    const double a = opacity / 255.0;
    double sumWith[3] = {}, sumWithout[3] = {}, sumPicture[3] = {};
    int changed = 0;
    for (int y = 0; y < rc.Height(); ++y)
        for (int x = 0; x < rc.Width(); ++x) {
            const std::size_t i = std::size_t(y) * rc.Width() + x;
            const std::uint32_t p = picture.Row(std::uint32_t(y))[x];
            const int source[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
            for (int c = 0; c < 3; ++c) {
                sumWith[c] += with[i][c];
                sumWithout[c] += without[i][c];
                sumPicture[c] += source[c];
                changed += std::abs(with[i][c] - without[i][c]) > 8;
            }
        }
    const double n = double(with.size());
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(sumWith[c] / n, (sumPicture[c] * a + sumWithout[c] * (1 - a)) / n, 2) << "channel " << c;
    EXPECT_GT(changed, int(with.size()) / 10) << "the picture shows";
}

} // namespace
