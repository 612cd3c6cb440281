// Screenshots of the real main window and its viewports, and a bitmap on the desktop clipboard.
#include "ImageFiles.h"
#include "MainWindowFixture.h"

#include "core/Globals.h"
#include "ui/ImageCodecs.h"
#include "ui/ScreenCapture.h"

#include <gtk/gtk.h>

#include <array>
#include <cmath>

namespace {

// The mean colour of a block of the bitmap.
std::array<double, 3> BlockMean(const DibBitmap& bitmap, int x, int y, int size = 40) {
    // Averages size × size pixels with (x, y) as the top left corner; the whole block has to lie
    // inside the bitmap.
    std::array<double, 3> sum{};
    for (int row = y; row < y + size; ++row)
        for (int col = x; col < x + size; ++col) {
            const std::uint32_t p = bitmap.GetPixel(col, row);
            // Takes red, green and blue out of the 0xAARRGGBB word and leaves alpha out:
            // 0xFF336699 adds 51, 102 and 153.
            sum[0] += p >> 16 & 0xFF, sum[1] += p >> 8 & 0xFF, sum[2] += p & 0xFF;
        }
    for (double& v : sum)
        v /= size * size;
    return sum;
}

bool Alike(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    // Each channel may differ by up to 2 levels: means of 100 and 102 are alike, 100 and 102.5 are
    // not.
    for (int c = 0; c < 3; ++c)
        if (std::fabs(a[c] - b[c]) > 2)
            return false;
    return true;
}

} // namespace

TEST(ScreenshotAreas, NamesMapToCodesWithoutRegardToCase) {
    struct Case {
        const char16_t* name;
        int code;
    } cases[] = {{u"viewpanel", 1}, {u"LastViewport", 2}, {u"TOP", 3}, {u"front", 4},
                 {u"Right", 5},     {u"3d", 6},           {u"", 0},    {u"topp", 0}};
    // "topp" gives 0, so a name has to match as a whole. Code 0 stands for the main window in
    // FindScreenshotWindow, which is where unknown and empty names lead.
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotAreaFromName(c.name), c.code) << platform::ToUtf8(c.name);
}

class Screenshots : public MainWindowFixture {};

TEST_F(Screenshots, ViewportAndWindowCopiesShowWhatTheScreenShows) {
    Viewport* top = panel->GetViewport(ViewportKind_Top);
    EXPECT_EQ(FindScreenshotWindow(ScreenshotAreaFromName(u"Top")), top->GetHwnd());
    EXPECT_EQ(FindScreenshotWindow(0), main->GetHwnd());
    DibBitmap shot;
    ASSERT_TRUE(CaptureScreenshot(ScreenshotArea_Top, false, shot));
    EXPECT_EQ(shot.GetWidth(), top->GetClientWidth());
    EXPECT_EQ(shot.GetHeight(), top->GetClientHeight());
    EXPECT_FALSE(shot.HasAlpha());
    platform::Rect topOnScreen;
    ASSERT_TRUE(GetWindowScreenRect(top->GetHwnd(), topOnScreen));
    // The block starts a third of the way in and reaches 40 pixels further; a side of 60 is just
    // enough (20 + 40).
    const int x = shot.GetWidth() / 3, y = shot.GetHeight() / 3;
    DibBitmap screen;
    // The screen may lag behind the window's own drawing, so it is captured again on each try and
    // compared with the one shot taken before.
    ASSERT_TRUE(uitest::WaitFor(
        [&] {
            return CaptureScreenRect(topOnScreen, screen) &&
                   Alike(BlockMean(screen, x, y), BlockMean(shot, x, y));
        },
        5000));

    // The whole main window: the top viewport at its place inside it.
    DibBitmap window;
    ASSERT_TRUE(CaptureScreenshot(ScreenshotArea_MainWindow, true, window));
    platform::Rect mainOnScreen;
    ASSERT_TRUE(GetWindowScreenRect(main->GetHwnd(), mainOnScreen));
    EXPECT_EQ(window.GetWidth(), mainOnScreen.Width());
    // Subtracting the main window's screen origin turns the viewport's screen position into one
    // inside the window picture: with origins at 100 and 400 and x = 50, the block starts at
    // column 350.
    EXPECT_TRUE(Alike(
        BlockMean(window, topOnScreen.left - mainOnScreen.left + x, topOnScreen.top - mainOnScreen.top + y),
        BlockMean(shot, x, y)));
    const std::string out = uitest::TestOutputDir() + "/images-main-window-screenshot.png";
    EXPECT_EQ(SaveImage(window, platform::FromUtf8(out)), S_OK);

    // One viewport alone: every viewport code is the view panel.
    panel->SetMode(ViewPanelMode_Top);
    EXPECT_EQ(FindScreenshotWindow(ScreenshotArea_Top), panel->GetHwnd());
    EXPECT_EQ(FindScreenshotWindow(ScreenshotArea_3D), panel->GetHwnd());
    panel->SetMode(ViewPanelMode_Split);
}

TEST_F(Screenshots, ABitmapOnTheClipboardIsAnImageForOtherPrograms) {
    // Red and blue halves reveal swapped colour channels, and the unequal sides reveal swapped
    // dimensions.
    const DibBitmap picture =
        imagetest::MakeBitmap(12, 7, false, [](int x, int) { return x < 6 ? 0xFFFF0000u : 0xFF0000FFu; });
    CopyBitmapToClipboard(picture);
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Runs the main loop while waiting, so this same process can answer the request for its own
    // clipboard data. The caller owns the returned reference.
    GdkPixbuf* image = gtk_clipboard_wait_for_image(board);
    ASSERT_NE(image, nullptr);
    DibBitmap back;
    ASSERT_TRUE(BitmapFromPixbuf(image, back));
    g_object_unref(image);
    EXPECT_EQ(back.GetWidth(), 12);
    EXPECT_EQ(back.GetHeight(), 7);
    // The mask drops the alpha byte, so only the colours have to survive the trip.
    EXPECT_EQ(back.GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(back.GetPixel(11, 6) & 0xFFFFFF, 0x0000FFu);
}
