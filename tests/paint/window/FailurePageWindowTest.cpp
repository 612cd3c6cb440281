// The failure page in the real toolkit: a view panel whose renderer cannot make a device shows, in each
// viewport's own X11 window, a white page with the three-line message broken at words 10 pixels in from
// the edges, as the window layer installs it (the screenshot goes to the test output).
#include "UiTestHarness.h"

#include "RecordingDevice.h"
#include "display/Direct3D.h"
#include "display/ViewPanel.h"
#include "display/ViewportPaint.h"
#include "document/GeometryDatabase.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/LayoutViewPanel.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// What the screen shows of a rectangle: dark (text) pixels and pixels neither white nor dark.
struct PageScan {
    bool read = false;
    int dark = 0, darkInMargin = 0, other = 0;
    int textBands = 0; // runs of rows holding dark pixels
};

PageScan ScanPage(const PixelRect& r, int margin) {
    PageScan scan;
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.Width(), r.Height());
    if (!shot)
        return scan;
    scan.read = true;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    bool previousRowDark = false;
    for (int y = 0; y < r.Height(); ++y) {
        bool rowDark = false;
        for (int x = 0; x < r.Width(); ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            const int level = (p[0] + p[1] + p[2]) / 3;
            if (level < 128) {
                ++scan.dark;
                rowDark = true;
                if (x < margin || y < margin || x >= r.Width() - margin || y >= r.Height() - margin)
                    ++scan.darkInMargin;
            } else if (level < 250 && (x < margin || y < margin)) {
                ++scan.other; // the margin is plain white (text edges are smoothed, the margin never is)
            }
        }
        scan.textBands += rowDark && !previousRowDark;
        previousRowDark = rowDark;
    }
    g_object_unref(shot);
    return scan;
}

TEST(FailurePageWindow, EveryViewportShowsTheWhitePageWithTheMessage) {
    ASSERT_TRUE(platform::gtk::InitGtk());
    GetGeometryDatabase()->BeginNewDocument();
    InstallViewPanelWindows();
    // A renderer whose device creation always fails.
    devicetest::FakeWorld world;
    world.Fail("CreateDevice", E_FAIL, 1 << 20);
    Direct3D d3d;
    d3d.CreateWith(std::make_unique<devicetest::RecordingSystem>(world));
    d3d.SetMessageBoxHook([](platform::WStringView, platform::WStringView) {});
    GetViewportPaintServices().renderer = [&] { return &d3d; };

    platform::Window top;
    top.Create();
    platform::SetWindowPos(top.GetHwnd(), 0, 0, 900, 640, platform::SWP_NOZORDER);
    ASSERT_TRUE(platform::gtk::AttachTopLevel(top));
    std::shared_ptr<LayoutViewPanel> layout = LayoutViewPanel::Create(top.GetHwnd(), nullptr);
    ASSERT_TRUE(layout);
    ViewPanel& panel = layout->GetViewPanel();
    platform::SetWindowPos(panel.GetHwnd(), 0, 0, 900, 640,
                           platform::SWP_SHOWWINDOW | platform::SWP_NOZORDER);
    platform::ShowWindow(top.GetHwnd(), platform::SW_SHOW);
    ASSERT_TRUE(uitest::WaitFor([&] {
        for (Viewport* v : panel.GetViewports())
            if (!platform::IsWindowVisible(v->GetHwnd()) || v->GetClientWidth() < 100 ||
                v->GetPaintCount() == 0)
                return false;
        return true;
    })) << "the viewports were never laid out and painted";
    uitest::Settle();
    // Each viewport paints its page once more on the mapped window, then the screen is read.
    for (Viewport* v : panel.GetViewports())
        platform::gtk::InvalidateWindow(v->GetHwnd());
    const auto viewports = panel.GetViewports();
    std::vector<std::uint64_t> counts;
    for (Viewport* v : viewports)
        counts.push_back(v->GetPaintCount());
    ASSERT_TRUE(uitest::WaitFor([&] {
        for (std::size_t i = 0; i < viewports.size(); ++i)
            if (viewports[i]->GetPaintCount() <= counts[i])
                return false;
        return true;
    }));
    uitest::Settle();
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "failure-page");
    for (Viewport* v : viewports) {
        SCOPED_TRACE(v->GetKind());
        int x = 0, y = 0;
        ASSERT_TRUE(platform::gtk::ClientToScreen(v->GetHwnd(), x, y));
        const PixelRect r{x, y, x + v->GetClientWidth(), y + v->GetClientHeight()};
        const PageScan scan = ScanPage(r, 10);
        ASSERT_TRUE(scan.read);
        EXPECT_GT(scan.dark, 200) << "the message is written";
        EXPECT_EQ(scan.darkInMargin, 0) << "inside the 10-pixel margin";
        EXPECT_EQ(scan.other, 0) << "on white";
        EXPECT_GE(scan.textBands, 3) << "three lines at least (long ones break at words)";
        EXPECT_EQ(v->GetPaintCache().lastPaintMs, -1) << "no frame was drawn";
    }
    GetViewportPaintServices() = ViewportPaintServices();
    layout.reset();
    platform::DestroyWindow(top.GetHwnd());
}

} // namespace
