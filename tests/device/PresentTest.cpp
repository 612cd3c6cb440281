// Presenting into an X11 window (under Xvfb): the window shows the target of its size, upright.
#include "display/Direct3D.h"
#include "display/GlDevice.h"
#include "display/RenderBatch.h"

#include "UiTestHarness.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros (None, Bool, Status) that its templates would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

TEST(Present, WindowShowsItsTargetUpright) {
    // Without a display of its own the test starts one (as the headless CI machine has none).
    if (!std::getenv("DISPLAY") && !uitest::StartTestDisplay())
        GTEST_SKIP() << "no X display, and Xvfb could not start";
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        GTEST_SKIP() << "the X display cannot be opened";
    const int width = 64, height = 48;
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, width, height, 0, 0, 0);
    // The window manager leaves it where it is, undecorated, so the whole picture can be read.
    XSetWindowAttributes unmanaged{};
    unmanaged.override_redirect = True;
    XChangeWindowAttributes(x, window, CWOverrideRedirect, &unmanaged);
    XSelectInput(x, window, StructureNotifyMask);
    XMapWindow(x, window);
    for (XEvent event; XWindowEvent(x, window, StructureNotifyMask, &event), event.type != MapNotify;) {
    }
    std::uint32_t topLeft = 0, bottomRight = 0, middle = 0;
    {
        SetRenderNativeDisplay(x);
        Direct3D d3d;
        const bool created = d3d.Create();
        SetRenderNativeDisplay(nullptr);
        ASSERT_TRUE(created);
        DeviceRecord* record = nullptr;
        RenderDevice* device = nullptr;
        std::shared_ptr<DeviceSurface> swapChain;
        const RenderWindow target{0, width, height, {window}};
        ASSERT_EQ(d3d.GetDeviceForWindow(target, record, device, swapChain), S_OK);
        device->Clear(0xFF204060u, 1.0f);
        ASSERT_EQ(Direct3D::SetRenderMode(*record, 7, nullptr), S_OK);
        Direct3D::SetScreenTransforms(*device);
        {
            PointListBatch points(*record);
            std::uint8_t* v = nullptr;
            ASSERT_EQ(points.BeginAddToBatch(2, 0, &v), S_OK);
            auto* p = reinterpret_cast<VertexPositionColor*>(v);
            p[0] = {-1, 1, 0.5f, 0xFFFF0000u}; // pixel (0, 0)
            p[1] = {2.0f * (width - 1) / width - 1, 1 - 2.0f * (height - 1) / height, 0.5f, 0xFF00FF00u};
            ASSERT_EQ(points.EndAddToBatch(2, 0), S_OK);
        }
        ASSERT_EQ(device->Present(swapChain, target.present), S_OK);
        XSync(x, False);
        XImage* image = XGetImage(x, window, 0, 0, width, height, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        topLeft = std::uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        bottomRight = std::uint32_t(XGetPixel(image, width - 1, height - 1)) & 0xFFFFFF;
        middle = std::uint32_t(XGetPixel(image, width / 2, height / 2)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    EXPECT_EQ(topLeft, 0xFF0000u);
    EXPECT_EQ(bottomRight, 0x00FF00u);
    EXPECT_EQ(middle, 0x204060u);
}

} // namespace
