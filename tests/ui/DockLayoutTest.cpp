// Docking arithmetic and the top-level layout, on windows without a display.
#include "ui/DockLayout.h"
#include "core/RegisteredNames.h"
#include "platform/EventLoop.h"
#include "ui/LayoutPanelObject.h"
#include "ui/LayoutPanelObject.h"
#include "ui/TopLevelWindow.h"

#include "RecordingSink.h"

#include <gtest/gtest.h>

using platform::Rect;

namespace {

// PlaceDocked answers the rectangle it cut off and shrinks the one passed in, so each case checks
// both. A top dock of height 20 in {0, 0, 100, 80} takes {0, 0, 100, 20} and leaves {0, 20, 100,
// 80}; a fill takes all and leaves an empty rectangle at its top left corner.
TEST(PlaceDockedTest, TakesEachSideOfWhatRemains) {
    struct Case {
        int dock;
        Rect remaining;
        int width, height;
        // The return value, then what the rectangle passed by reference holds afterwards.
        Rect placed, left;
    };
    const Case cases[] = {
        {Dock_Top, {0, 0, 100, 80}, 30, 20, {0, 0, 100, 20}, {0, 20, 100, 80}},
        {Dock_Left, {0, 0, 100, 80}, 30, 20, {0, 0, 30, 80}, {30, 0, 100, 80}},
        {Dock_Right, {0, 0, 100, 80}, 30, 20, {70, 0, 100, 80}, {0, 0, 70, 80}},
        {Dock_Bottom, {0, 0, 100, 80}, 30, 20, {0, 60, 100, 80}, {0, 0, 100, 60}},
        {Dock_Fill, {10, 10, 100, 80}, 5, 5, {10, 10, 100, 80}, {10, 10, 10, 10}},
        {Dock_Left, {0, 0, 100, 80}, 300, 20, {0, 0, 100, 80}, {100, 0, 100, 80}}, // limited to what remains
        {Dock_Top, {0, 0, 0, 80}, 30, 20, {}, {0, 0, 0, 80}},                      // nothing remains
        {Dock_None, {0, 0, 100, 80}, 30, 20, {}, {0, 0, 100, 80}},
    };
    for (const Case& c : cases) {
        // A copy, because PlaceDocked changes its argument and the cases are const.
        Rect remaining = c.remaining;
        EXPECT_EQ(PlaceDocked(c.dock, remaining, c.width, c.height), c.placed) << "dock " << c.dock;
        EXPECT_EQ(remaining, c.left) << "dock " << c.dock;
    }
}

// An unknown word and an empty text both parse to Dock_None, whose own name is the empty text, so
// a caller cannot tell a mistyped side from none by the parsed value.
TEST(DockNamesTest, ParseWithoutCaseAndNameTheFirstText) {
    EXPECT_EQ(ParseDockValue(u"TOP"), Dock_Top);
    EXPECT_EQ(ParseDockValue(u"Fill"), Dock_Fill);
    EXPECT_EQ(ParseDockValue(u"middle"), Dock_None);
    EXPECT_EQ(ParseDockValue(u""), Dock_None);
    EXPECT_EQ(DockName(Dock_Right), u"right");
    EXPECT_EQ(DockName(Dock_None), u"");
}

// A panel that wants a fixed size, in a window without a display.
class FixedPanel final : public PanelWindowBase, public platform::Window {
public:
    FixedPanel(platform::HWND parent, int dockValue, int width, int height)
        : m_width(width), m_height(height) {
        dock = dockValue;
        CreateChild(parent);
    }
    platform::HWND GetWindow() override { return GetHwnd(); }
    // The same size whatever space is on offer, so the expected rectangles follow from the dock
    // sides and the numbers given to Add alone.
    void Measure(int& width, int& height, bool) override { width = m_width, height = m_height; }
    bool IsHidden() override { return hidden; }
    bool IsReady() override { return ready; }
    Rect Placed() const { return GetRect(); }
    // Tests flip these two between arrangements; changing them notifies nobody, so the window has
    // to be told separately.
    bool hidden = false;
    bool ready = true;

private:
    int m_width, m_height;
};

// A bare top-level layout of 1000 x 700, the area that the expected rectangles of the tests below
// divide up. It counts arrangements instead of drawing anything.
class LayoutWindow final : public platform::Window, public TopLevelWindow {
public:
    LayoutWindow() : TopLevelWindow(false, false, -1) {
        Create();
        // The inherited handle field has to be filled by hand, after Create has made the window.
        window = GetHwnd();
        platform::SetWindowPos(window, 0, 0, 1000, 700, platform::SWP_NOZORDER);
    }
    // The panel is owned by the window's child list as well as by the returned pointer, so a test
    // that wants it gone has to drop both.
    std::shared_ptr<FixedPanel> Add(int dock, int width, int height) {
        auto panel = std::make_shared<FixedPanel>(GetHwnd(), dock, width, height);
        AddChild(panel);
        return panel;
    }
    // First arrangements and repeated ones are counted apart, which lets a test tell the end of
    // loading from a later change.
    void OnArranged(bool repeat) override { (repeat ? repeats : arrangements)++; }
    void Show() override { platform::ShowWindow(GetHwnd(), platform::SW_SHOW); }
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        platform::LRESULT result;
        // The layout sees each message first; result is set and read only when it answers true,
        // and the rest goes to the plain window.
        if (HandleLayoutMessage(message, wParam, lParam, result))
            return result;
        return platform::Window::WindowProc(message, wParam, lParam);
    }
    int arrangements = 0;
    int repeats = 0;
};

class TopLevelLayout : public ::testing::Test {
protected:
    // Declared before the window, so the loop exists when the window is created and is destroyed
    // after it.
    platform::EventLoop loop;
    LayoutWindow window;
};

// The left panel asks for 251, which would leave 1000 - 251 = 749 for the fill. It is widened to
// 252 so that 748 remains. The height left under the top panel is 700 - 100 = 600, already even,
// so that panel keeps its 100.
TEST_F(TopLevelLayout, LastPanelOfAnAxisKeepsTheLeftoverEven) {
    auto top = window.Add(Dock_Top, 1000, 100);
    auto left = window.Add(Dock_Left, 251, 50);
    auto fill = window.Add(Dock_Fill, 10, 10);
    auto second = window.Add(Dock_Fill, 10, 10);
    window.WaitUntilReady();
    EXPECT_TRUE(window.finished);
    EXPECT_EQ(top->Placed(), (Rect{0, 0, 1000, 100}));
    EXPECT_EQ(left->Placed(), (Rect{0, 100, 252, 700}));
    EXPECT_EQ(fill->Placed(), (Rect{252, 100, 1000, 700}));
    EXPECT_EQ(fill->Placed().Width(), 748);
    EXPECT_EQ(fill->Placed().Height(), 600);
    EXPECT_TRUE(second->Placed().IsEmpty()) << "a second fill gets nothing";
    EXPECT_TRUE(platform::IsWindowVisible(fill->GetHwnd()));
}

TEST_F(TopLevelLayout, HiddenPanelTakesNoSpaceAndComesBackOnTheNextChange) {
    auto left = window.Add(Dock_Left, 200, 10);
    auto fill = window.Add(Dock_Fill, 10, 10);
    left->hidden = true;
    window.WaitUntilReady();
    EXPECT_FALSE(platform::IsWindowVisible(left->GetHwnd()));
    EXPECT_EQ(fill->Placed(), (Rect{0, 0, 1000, 700}));
    left->hidden = false;
    // The message only asks for a new arrangement; the panels move when the loop runs, so the
    // rectangles cannot be checked before that.
    platform::SendMessage(window.GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    loop.RunPending();
    EXPECT_TRUE(platform::IsWindowVisible(left->GetHwnd()));
    EXPECT_EQ(left->Placed(), (Rect{0, 0, 200, 700}));
    EXPECT_EQ(fill->Placed(), (Rect{200, 0, 1000, 700}));
}

// While a panel is not ready, notices are neither counted nor answered with an arrangement.
// Afterwards each one is counted, but a burst of ten still gives a single repeat.
TEST_F(TopLevelLayout, ContentChangesCollapseIntoOneArrangementAndWaitForLoading) {
    auto panel = window.Add(Dock_Fill, 10, 10);
    panel->ready = false;
    window.WaitUntilReady();
    EXPECT_TRUE(window.loading);
    for (int i = 0; i < 3; ++i)
        platform::SendMessage(window.GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    loop.RunPending();
    EXPECT_EQ(window.repeats, 0) << "nothing is posted before loading finished";
    EXPECT_EQ(window.contentChangeCounter, 0u);

    panel->ready = true;
    // Loading finishes inside this call, with no loop run needed, and counts as the first
    // arrangement and not as a repeat.
    panel->NotifyContentChanged(); // the last panel ready: loading finishes
    EXPECT_TRUE(window.finished);
    EXPECT_EQ(window.arrangements, 1);
    for (int i = 0; i < 10; ++i)
        platform::SendMessage(window.GetHwnd(), core::g_msgWindowContentChanged, 0, 0);
    loop.RunPending();
    EXPECT_EQ(window.repeats, 1);
    // Ten exactly: the three notices sent during loading and the one that finished it left nothing
    // in the counter.
    EXPECT_EQ(window.contentChangeCounter, 10u);
}

TEST_F(TopLevelLayout, LayoutParentIsFoundFromAChildWindow) {
    auto panel = window.Add(Dock_Fill, 10, 10);
    EXPECT_EQ(TopLevelWindow::FromWindow(panel->GetHwnd()), static_cast<TopLevelWindow*>(&window));
}

// A change of side reports to the sinks and the window at once, while the panels move only when
// the loop runs.
TEST_F(TopLevelLayout, ScriptDockMovesThePanelAndTellsItsSinks) {
    auto left = window.Add(Dock_Left, 200, 50);
    auto fill = window.Add(Dock_Fill, 10, 10);
    window.WaitUntilReady();
    ComPtr<LayoutPanelObject> object = GetLayoutPanelObject(*left);
    EXPECT_EQ(GetLayoutPanelObject(*left).Get(), object.Get()) << "one object per panel";
    auto sink = MakeCom<RecordingSink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(object->GetPropertyNotifySinks().Advise(sink.Get(), &cookie), S_OK);

    BSTR text = nullptr;
    EXPECT_EQ(object->get_dock(nullptr), E_POINTER);
    ASSERT_EQ(object->get_dock(&text), S_OK);
    EXPECT_EQ(BStrView(text), u"left");
    SysFreeString(text);
    EXPECT_EQ(object->put_dock(BStr(u"middle").Get()), E_INVALIDARG);
    EXPECT_EQ(object->put_dock(BStr(u"").Get()), E_INVALIDARG);
    // Accepted in another case, but it parses to the side the panel already has, so neither the
    // sink nor the window hears of it.
    EXPECT_EQ(object->put_dock(BStr(u"LEFT").Get()), S_OK);
    EXPECT_TRUE(sink->changes.empty()) << "the same dock changes nothing";
    EXPECT_EQ(window.contentChangeCounter, 0u);

    ASSERT_EQ(object->put_dock(BStr(u"Right").Get()), S_OK);
    EXPECT_EQ(sink->changes, std::vector<DISPID>{1});
    EXPECT_EQ(window.contentChangeCounter, 1u) << "the window was told its content changed";
    loop.RunPending();
    // The same width of 200, now cut from the right edge: 1000 - 200 = 800.
    EXPECT_EQ(left->Placed(), (Rect{800, 0, 1000, 700}));
    EXPECT_EQ(fill->Placed(), (Rect{0, 0, 800, 700}));

    // Once the panel is gone the object answers for no panel.
    left.reset();
    // The left panel was added first, so this drops the last reference to it; the script object
    // does not keep its panel alive.
    window.children.erase(window.children.begin());
    ASSERT_EQ(object->get_dock(&text), S_OK);
    // text still held the address of the string freed above, so null here shows that get_dock
    // wrote to it.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(object->put_dock(BStr(u"top").Get()), S_OK);
}

} // namespace
