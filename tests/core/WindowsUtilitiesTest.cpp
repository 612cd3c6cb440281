/*
 * These tests cover window and system helpers: regions built from an alpha channel, version flags,
 * colour and time conversion, text narrowing, clipboard, XML loading and window placement. Most
 * pass plain values and compare results, with rows of cases where the edges matter. The placement
 * tests install a fake window system that keeps one rectangle in memory; the helpers read and
 * change it through that interface, and the tests then look at the rectangle. The fake is a local
 * object, so each such test takes it out again before returning.
 */
#include "core/WindowsUtilities.h"
#include "core/Log.h"

#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using core::RECT;

namespace {

// Builds a 32-bit image from rows of '#' (opaque) and '.' (transparent).
std::vector<uint8_t> Image(const std::vector<std::string>& rows, int32_t stride) {
    // Every byte starts as 0x55, so colour and padding bytes are never zero and would show up as
    // extra pixels if read as alpha. Only the fourth byte of each pixel is then set: with a stride
    // of 20, the pixel at x 2, y 1 has its alpha at 20 + 8 + 3 = 31.
    std::vector<uint8_t> pixels(stride * rows.size(), 0x55);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            pixels[y * stride + x * 4 + 3] = rows[y][x] == '#' ? 0xFF : 0;
    }
    return pixels;
}

} // namespace

// Right and bottom edges are exclusive, so one pixel at the origin is {0, 0, 1, 1}. Each row
// yields its own rectangles from left to right, and equal runs in neighbouring rows are not
// joined: two rows of "#.#" give four. A run still open at the right edge must be closed there.
TEST(AlphaMaskRegionTest, RunsOfOpaquePixelsBecomeRectangles) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<RECT> rects;
    };
    const Case cases[] = {
        {"middle column transparent",
         {"#.#", "#.#"},
         {{0, 0, 1, 1}, {2, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}}},
        {"no opaque pixel", {"...", "..."}, {}},
        {"whole rows", {"####", "....", ".##."}, {{0, 0, 4, 1}, {1, 2, 3, 3}}},
        {"run to the right edge", {"..##"}, {{2, 0, 4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t width = int32_t(c.rows[0].size());
        int32_t stride = width * 4 + 8; // rows padded: the padding must not be read as pixels
        std::vector<uint8_t> pixels = Image(c.rows, stride);
        auto region = core::CreateRegionFromAlphaMask(width, int32_t(c.rows.size()), stride, pixels.data());
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->bounds, (RECT{0, 0, width, int32_t(c.rows.size())}));
        EXPECT_EQ(region->rects, c.rects);
    }
    // Bad arguments give null, whereas a fully transparent image gives a region with no
    // rectangles. Four pixels need 16 bytes a row, so a stride of 8 is refused.
    EXPECT_EQ(core::CreateRegionFromAlphaMask(4, 4, 8, nullptr), nullptr);
    uint8_t pixel[4] = {};
    EXPECT_EQ(core::CreateRegionFromAlphaMask(4, 1, 8, pixel), nullptr); // stride shorter than a row
}

// Version 5.1 is the lowest that counts as XP or higher and 6 the lowest for Vista or higher,
// while the w2k flag is for 5.0 alone and is not cumulative. The 9x flag appears in the row that
// is not NT.
TEST(OsVersionTest, FlagsFromVersion) {
    struct Case {
        bool nt;
        uint32_t major, minor;
        bool vista, xp, w2k, win9x;
    };
    const Case cases[] = {
        {true, 6, 1, true, true, false, false},
        {true, 5, 0, false, false, true, false},
        {true, 5, 1, false, true, false, false},
        {false, 4, 10, false, false, false, true},
    };
    for (const Case& c : cases) {
        core::OsVersionFlags flags = core::OsVersionFlagsFor(c.nt, c.major, c.minor);
        EXPECT_EQ(flags.vistaOrHigher, c.vista);
        EXPECT_EQ(flags.xpOrHigher, c.xp);
        EXPECT_EQ(flags.w2k, c.w2k);
        EXPECT_EQ(flags.win9x, c.win9x);
    }
    // These two ask about the running platform instead of a version passed in.
    EXPECT_TRUE(core::RunningOnVistaOrHigher());
    EXPECT_FALSE(core::RunningOnWin9x());
}

TEST(ColorAndTimeTest, SwapRedBlueAndCounterToMs) {
    // The bytes 12 and 56 change places, 34 stays, and the top byte is cleared. Swapping twice
    // therefore restores a value only if its top byte was zero, as in the next check.
    EXPECT_EQ(core::SwapRedBlue(0xFF123456u), 0x00563412u);
    EXPECT_EQ(core::SwapRedBlue(core::SwapRedBlue(0x00ABCDEFu)), 0x00ABCDEFu);
    // One and a half times the frequency is one and a half seconds of counts, whatever the
    // frequency is.
    EXPECT_EQ(core::PerfCounterToMs(core::GetPerformanceFrequency() * 3 / 2), 1500);
    core::HighResTimer timer;
    // Start and end readings are set by hand, a quarter of a second apart, so the result does not
    // depend on real time passing.
    timer.SetReadings(1000, 1000 + core::GetPerformanceFrequency() * 250 / 1000);
    EXPECT_EQ(timer.GetElapsedMs(), 250);
}

// The accented letter takes two bytes in UTF-8, so the text needs five with its terminator and
// fits in eight. Text that does not fit is not cut short: the result is null and the buffer
// becomes an empty string.
TEST(WideToNarrowTest, ConvertsWhenItFits) {
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(core::WideToNarrow(buffer, u"ab\u00e9", sizeof buffer, 0), buffer);
    EXPECT_STREQ(buffer, "ab\xC3\xA9");
    EXPECT_EQ(core::WideToNarrow(buffer, u"much too long", sizeof buffer, 0), nullptr);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(core::WideToNarrow(nullptr, u"a", 4, 0), nullptr);
}

TEST(ClipboardTextTest, CopyTextReplacesClipboard) {
    // Data in another format is put there first, so that its absence afterwards shows the copy
    // emptied the clipboard and did not just add text.
    platform::GetClipboard().SetData(0xC123, "old");
    core::CopyTextToClipboard(u"copied \u4e2d");
    EXPECT_FALSE(platform::GetClipboard().HasFormat(0xC123));
    EXPECT_EQ(platform::GetClipboard().GetText(), u"copied \u4e2d");
}

TEST(LoadXmlTest, LoadsAndReportsFailures) {
    char pattern[] = "/tmp/vyn_xml_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::ofstream(dir + "/good.xml") << "<layout><panel name=\"a\"/></layout>";
    std::ofstream(dir + "/bad.xml") << "<layout><panel></layout>";

    // The pointer still holds the good document when the first failing load starts, so a null
    // afterwards shows that a failure drops the old result and a caller cannot go on using it by
    // mistake.
    std::unique_ptr<pugi::xml_document> doc;
    EXPECT_EQ(core::LoadXML(platform::FromUtf8(dir + "/good.xml"), &doc), S_OK);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->child("layout").child("panel").attribute("name").value(), "a");

    for (const char* name : {"/bad.xml", "/missing.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(core::LoadXML(platform::FromUtf8(dir + name), &doc), E_FAIL);
        EXPECT_EQ(doc, nullptr);
        std::string log = core::ReadLog();
        // The log is expected to hold the failed check together with the result code as a decimal
        // number.
        EXPECT_NE(log.find("FAILED(m_hr), hr = " + std::to_string(E_FAIL)), std::string::npos);
    }
    EXPECT_EQ(core::LoadXML(platform::FromUtf8(dir + "/good.xml"), nullptr), E_INVALIDARG);
    std::filesystem::remove_all(dir);
}

namespace {

// One monitor 0..1000 x 0..800 with a task bar taking the bottom 40 pixels.
class FakeWindowSystem : public core::WindowSystem {
public:
    // The only window there is: moves and resizes write it, size queries read it, and the handles
    // passed in are ignored.
    RECT window{100, 100, 300, 200};
    bool autoHideBottom = false;
    int moves = 0;

    // A task bar that hides itself takes nothing from the work area, so the two rectangles are
    // then equal.
    bool GetNearestMonitor(core::WindowHandle, bool, core::MonitorInfo& info) override {
        info.monitor = {0, 0, 1000, 800};
        info.workArea = {0, 0, 1000, autoHideBottom ? 800 : 760};
        return true;
    }
    bool GetWindowRect(core::WindowHandle, RECT& rect) override {
        rect = window;
        return true;
    }
    bool GetClientRect(core::WindowHandle, RECT& rect) override {
        // The frame is 10 wide and 30 high in total. AdjustWindowRect below must add the same
        // amounts, or a client size would not convert back to the same window size.
        rect = {0, 0, window.right - window.left - 10, window.bottom - window.top - 30};
        return true;
    }
    bool AdjustWindowRect(core::WindowHandle, RECT& rect) override {
        rect.right += 10;
        rect.bottom += 30;
        return true;
    }
    bool MoveWindow(core::WindowHandle, int32_t x, int32_t y) override {
        ++moves;
        // The new rectangle is computed in full from the old one before it is assigned, so width
        // and height survive the move.
        window = {x, y, x + window.right - window.left, y + window.bottom - window.top};
        return true;
    }
    bool ResizeWindow(core::WindowHandle, int32_t width, int32_t height, bool) override {
        window.right = window.left + width;
        window.bottom = window.top + height;
        return true;
    }
    // Only the bottom edge has a bar, and only its 2 visible pixel rows, 798 to 800, are reported.
    bool GetAutoHideBar(int edge, const RECT&, RECT& bar) override {
        if (!autoHideBottom || edge != 3)
            return false;
        bar = {0, 798, 1000, 800};
        return true;
    }
    bool MarkFullscreen(core::WindowHandle, bool) override { return true; }
    void RedrawWindowsInRect(const RECT&) override {}
};

} // namespace

// A window that has to move stays one pixel inside the work area. The one below it is 200 by 100,
// so its right and bottom edges go to 999 and 759 and its corner to 799, 659. A window 1200 wide
// cannot fit: its right edge goes to 999 and its left edge ends at -201.
TEST(WindowPlacementTest, KeepWindowOnMonitor) {
    struct Case {
        const char* name;
        RECT start;
        RECT end;
        int moves;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 300, 200}, {100, 100, 300, 200}, 0},
        {"off the top left", {-50, -20, 150, 80}, {1, 1, 201, 101}, 1},
        {"below the work area", {900, 700, 1100, 800}, {799, 659, 999, 759}, 1},
        {"wider than the work area", {0, 10, 1200, 110}, {-201, 10, 999, 110}, 1},
    };
    FakeWindowSystem system;
    core::SetWindowSystem(&system);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        system.window = c.start;
        // One fake serves all rows, so the counter starts afresh for each; a window already inside
        // must not be moved at all.
        system.moves = 0;
        core::KeepWindowOnMonitor(nullptr);
        EXPECT_EQ(system.window, c.end);
        EXPECT_EQ(system.moves, c.moves);
    }
    core::SetWindowSystem(nullptr);
}

TEST(WindowPlacementTest, MaximizedRectAndClientSize) {
    FakeWindowSystem system;
    core::SetWindowSystem(&system);
    RECT rect;
    // False asks for the work area, which ends at 760 above the task bar; true asks for the whole
    // monitor.
    ASSERT_TRUE(core::GetMaximizedRectOnMonitor(nullptr, false, rect));
    EXPECT_EQ(rect, (RECT{0, 0, 1000, 760}));
    ASSERT_TRUE(core::GetMaximizedRectOnMonitor(nullptr, true, rect));
    EXPECT_EQ(rect, (RECT{0, 0, 1000, 800}));
    EXPECT_TRUE(core::WorkAreaDiffersFromMonitor(nullptr));

    // Work area and monitor are now equal, yet the full rectangle stops at 798 to leave the hidden
    // bar its 2 pixel rows.
    system.autoHideBottom = true;
    ASSERT_TRUE(core::GetMaximizedRectOnMonitor(nullptr, true, rect));
    EXPECT_EQ(rect, (RECT{0, 0, 1000, 798}));
    EXPECT_FALSE(core::WorkAreaDiffersFromMonitor(nullptr));

    system.window = {100, 100, 300, 200};
    // A size of -1 keeps the current one. For a client width of 400 the frame adds 10, so the
    // window goes from 100 to 510 while its height stays as it was.
    EXPECT_TRUE(core::SetClientSize(nullptr, -1, -1, false));
    EXPECT_EQ(system.window, (RECT{100, 100, 300, 200}));
    EXPECT_TRUE(core::SetClientSize(nullptr, 400, -1, true));
    EXPECT_EQ(system.window, (RECT{100, 100, 510, 200}));
    core::SetWindowSystem(nullptr);
    EXPECT_FALSE(core::SetClientSize(nullptr, 1, 1, false));
}
