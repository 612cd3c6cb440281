// The paint through WM_PAINT into real X11 windows under Xvfb: a panel of four viewports shows the box in
// every quadrant with its title and grid (the screenshot goes to the test output); with no device the
// failure page gets the three-line message.
#include "PaintTestSupport.h"

#include "RecordingDevice.h"
#include "UiTestHarness.h"
#include "display/Direct3D.h"
#include "display/GlDevice.h"
#include "display/ViewPanel.h"

// After gtest: Xlib defines macros (None, Bool, Status) that its templates would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <map>
#include <unistd.h>

namespace painttest {
namespace {

class FourViewports : public PaintTest {
protected:
    void TearDown() override {
        GetViewportPaintServices() = ViewportPaintServices();
        SetViewportPaintHook({});
        PaintTest::TearDown();
    }
};

TEST_F(FourViewports, EveryQuadrantShowsTheBoxWithTitleAndGrid) {
    // Without a display of its own the test starts one (as the headless CI machine has none).
    if (!std::getenv("DISPLAY") && !uitest::StartTestDisplay())
        GTEST_SKIP() << "no X display, and Xvfb could not start";
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        GTEST_SKIP() << "the X display cannot be opened";
    AddBox({-5, -5, 0}, 10, 10, 10);
    const int width = 801, height = 601;
    const Window top = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, width, height, 0, 0, 0xFFFFFF);
    // The window manager leaves it where it is (at the origin, undecorated), so the whole picture can be
    // read.
    XSetWindowAttributes unmanaged{};
    unmanaged.override_redirect = True;
    XChangeWindowAttributes(x, top, CWOverrideRedirect, &unmanaged);
    XMapWindow(x, top);
    auto panel = std::make_unique<ViewPanel>();
    ASSERT_TRUE(panel->Create(nullptr));
    panel->Place({0, 0, width, height});
    std::map<Viewport*, Window> children;
    for (Viewport* viewport : panel->GetViewports()) {
        const PixelRect& r = viewport->GetScreenRect();
        ASSERT_FALSE(r.IsEmpty());
        const Window child =
            XCreateSimpleWindow(x, top, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()), 0, 0, 0);
        XMapWindow(x, child);
        children[viewport] = child;
        viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
    }
    XSync(x, False);
    // A window manager maps the window in its own time: the picture is read once it is viewable.
    for (int wait = 0; wait < 500; ++wait) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x, top, &attributes) && attributes.map_state == IsViewable)
            break;
        usleep(10000);
    }
    {
        SetRenderNativeDisplay(x);
        Direct3D d3d;
        const bool created = d3d.Create();
        SetRenderNativeDisplay(nullptr);
        ASSERT_TRUE(created);
        GetViewportPaintServices().renderer = [&] { return &d3d; };
        GetViewportPaintServices().presentWindow = [&](Viewport* v) { return PresentWindow{children[v]}; };
        InstallViewportPainter();
        for (Viewport* viewport : panel->GetViewports())
            platform::SendMessage(viewport->GetHwnd(), vynmsg::WM_PAINT, 0, 0);
        XSync(x, False);
        XImage* image = XGetImage(x, top, 0, 0, width, height, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        TextureBitmap shot;
        shot.width = width, shot.height = height;
        shot.pixels.resize(std::size_t(width) * height * 4);
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                shot.Row(py)[px] = std::uint32_t(XGetPixel(image, px, py)) | 0xFF000000u;
        XDestroyImage(image);
        EXPECT_TRUE(WritePngFile(OutputPath("four-viewports.png"), shot));
        const std::uint32_t background = GetViewDisplaySettings().backgroundColor;
        for (Viewport* viewport : panel->GetViewports()) {
            const PixelRect& r = viewport->GetScreenRect();
            int surface = 0, title = 0, grid = 0;
            for (int py = r.top; py < r.bottom; ++py)
                for (int px = r.left; px < r.right; ++px) {
                    const std::uint32_t c = shot.Row(py)[px] & 0xFFFFFF;
                    const int red = int(c >> 16), green = int((c >> 8) & 0xFF), blue = int(c & 0xFF);
                    const bool grey = std::abs(red - green) < 6 && std::abs(green - blue) < 6;
                    // The title: white text with a grey shadow in the top-left corner.
                    if (py - r.top < 30 && px - r.left < 60 && (c == 0xFFFFFF || (grey && red < 0x90)))
                        ++title;
                    else if (grey && red > 120 && red < 240 && c != background)
                        ++surface;
                    if (std::abs(red - 0xC0) < 12 && std::abs(blue - 0xCA) < 12)
                        ++grid;
                }
            EXPECT_GT(title, 5) << "title in viewport " << viewport->GetKind();
            EXPECT_GT(surface, 500) << "box in viewport " << viewport->GetKind();
            EXPECT_GT(grid, 500) << "grid in viewport " << viewport->GetKind();
        }
    }
    XDestroyWindow(x, top);
    XCloseDisplay(x);
}

TEST_F(FourViewports, WithoutADeviceTheFailurePageShowsTheMessage) {
    devicetest::FakeWorld world;
    world.Fail("CreateDevice", E_FAIL, 100);
    Direct3D d3d;
    d3d.CreateWith(std::make_unique<devicetest::RecordingSystem>(world));
    d3d.SetMessageBoxHook([](platform::WStringView, platform::WStringView) {});
    std::u16string shown;
    GetViewportPaintServices().renderer = [&] { return &d3d; };
    GetViewportPaintServices().showFailurePage = [&](Viewport*, std::u16string_view text) { shown = text; };
    InstallViewportPainter();
    auto viewport = MakeViewport(ViewportKind_Top);
    platform::SendMessage(viewport->GetHwnd(), vynmsg::WM_PAINT, 0, 0);
    EXPECT_EQ(shown, std::u16string(GetPaintFailureText()));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), u'\n'), 2) << "three lines";
    EXPECT_EQ(viewport->GetPaintCache().lastPaintMs, -1) << "no paint was measured";
}

} // namespace
} // namespace painttest
