// Buttons of a sample palette page under real mouse and key input: what a click runs, the keys, the
// palette row of an expanded command set, the drop-down strip with its menu, and the rows of menus in
// flyouts.
#include "PagesFixture.h"

#include "platform/gtk/GtkInput.h"
#include "ui/CaptureFrameWindow.h"
#include "ui/FlyoutWindow.h"
#include "ui/controls/ButtonHost.h"

#include <gdk/gdk.h>

namespace {

class ButtonsFixture : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallButtonHost();
        CommandPanelHooks& hooks = GetCommandPanelHooks();
        hooks.execCommand = [this](const platform::WString& text) { ran.push_back(platform::ToUtf8(text)); };
        hooks.execCommandSet = [this](const platform::WString& name) {
            ran.push_back("set " + platform::ToUtf8(name));
        };
        hooks.isCommandRunning = [this] { return commandRunning; };
        SetScreenCopyHandlers({[this](const platform::Rect&) { ++saves; }, [this] { ++releases; }});
        Open("vyn://ui/buttons.htm");
        ASSERT_TRUE(
            WaitForScript("typeof run.getControl === 'function' && typeof setB.active === 'boolean'"));
    }
    void TearDown() override {
        uitest::PressButton(1, false);
        for (auto& flyout : GetOpenFlyouts())
            platform::DestroyWindow(flyout->GetHwnd());
        uitest::WaitFor([] { return GetOpenFlyouts().empty(); }, 5000);
        SetScreenCopyHandlers({});
        PagesFixture::TearDown();
    }
    // The behaviour of an element as script text.
    static std::string Of(const std::string& id) { return "VynBehaviors.behaviorOf(" + id + ")"; }
    // Moves the pointer in small steps (GTK merges motions; every step is waited for by the caller).
    void MoveTo(std::pair<int, int> p) { uitest::MoveMouse(p.first, p.second); }
    // The strip's rectangle on the screen as the page placed it.
    platform::Rect StripRect(const std::string& id) {
        const std::string text = Eval("(function(r){return r?[r.left,r.top,r.right,r.bottom].join():''})(" +
                                      Of(id) + ".stripRect)");
        platform::Rect r;
        std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
        return r;
    }
    platform::Rect ScreenRect(const std::string& id) {
        return uitest::ElementScreenRect(*panel->GetView(), "#" + id);
    }
    // The colour of a screen pixel, 0xRRGGBB.
    static unsigned ScreenPixel(int x, int y) {
        GdkWindow* root = gdk_get_default_root_window();
        GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
        if (!pixbuf)
            return 0xFFFFFFFFu;
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf);
        const unsigned rgb = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
        g_object_unref(pixbuf);
        return rgb;
    }
    // The open flyout's page.
    platform::html::HtmlView* FlyoutView(std::size_t index = 0) {
        auto flyouts = GetOpenFlyouts();
        if (flyouts.size() <= index || !flyouts[index]->GetPageHost())
            return nullptr;
        return flyouts[index]->GetPageHost()->GetView();
    }
    std::string FlyoutEval(const std::string& script, std::size_t index = 0) {
        platform::html::HtmlView* view = FlyoutView(index);
        Variant value, text;
        if (!view || FAILED(view->Evaluate(script, &value)))
            return "error";
        if (value.vt == VT_BOOL)
            return value.boolVal != VARIANT_FALSE ? "true" : "false";
        return VariantChangeType(&text, &value, VT_BSTR) == S_OK ? platform::ToUtf8(text.StringView()) : "?";
    }
    bool FlyoutShown(std::size_t count = 1) {
        auto flyouts = GetOpenFlyouts();
        if (flyouts.size() != count)
            return false;
        for (auto& f : flyouts)
            if (!platform::IsWindowVisible(f->GetHwnd()) || !f->GetPageHost() || !f->GetPageHost()->IsReady())
                return false;
        return true;
    }
    // The centre of an element of the open flyout's page, on the screen.
    std::pair<int, int> FlyoutCentre(const std::string& id, std::size_t index = 0) {
        platform::html::HtmlView* view = FlyoutView(index);
        const platform::Rect r = view ? uitest::ElementScreenRect(*view, "#" + id) : platform::Rect{};
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    std::vector<std::string> ran;
    bool commandRunning = false;
    int saves = 0, releases = 0;
};

TEST_F(ButtonsFixture, AClickRunsCommandARightClickRcommandOrCommandAndASetButtonItsSet) {
    struct Case {
        const char* id;
        int button;
        const char* runs;
        const char* event;
    };
    const Case cases[] = {
        {"run", 1, "alpha", "run 1"},      {"run", 3, "beta", "run 2"},    {"plain", 3, "gamma", "plain 2"},
        {"setA", 1, "set setA", "setA 1"}, {"icon", 1, nullptr, "icon 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " button " + std::to_string(c.button));
        ran.clear();
        Eval("events.length = 0");
        auto [x, y] = Centre(std::string("#") + c.id);
        uitest::Click(x, y, c.button);
        ASSERT_TRUE(WaitForScript("events.length === 1")) << Eval("events.join()");
        EXPECT_EQ(Eval("events[0]"), c.event);
        uitest::Settle();
        EXPECT_EQ(ran, c.runs ? std::vector<std::string>{c.runs} : std::vector<std::string>{});
    }
    Snapshot("buttons_clicked");
}

TEST_F(ButtonsFixture, ActivePutToItsValueSendsNothing) {
    EXPECT_EQ(Eval("run.active = false, notices"), "0");
    EXPECT_EQ(Eval("run.active = true, [notices, run.active, run.classList.contains('active')].join()"),
              "1,true,true");
    EXPECT_EQ(Eval("run.active = true, notices"), "1");
    EXPECT_EQ(Eval("run.active = 0, [notices, run.active].join()"), "2,false");
}

TEST_F(ButtonsFixture, EnterHeldShowsPressedAndItsReleaseClicksButAFocusLossDoesNot) {
    // The page takes the keyboard (a click on nothing, once the page has seen it); the button the focus.
    Eval("window.pageClicked = false; addEventListener('click', () => pageClicked = true)");
    uitest::Click(700, 560);
    ASSERT_TRUE(WaitForScript("pageClicked && document.hasFocus()"));
    for (const char* key : {"Return", "space"}) {
        SCOPED_TRACE(key);
        ran.clear();
        Eval("plain.focus()");
        ASSERT_TRUE(WaitForScript("document.activeElement === plain"));
        uitest::HoldKey(key, true);
        ASSERT_TRUE(WaitForScript(Of("plain") + ".keyPressed && " + Of("plain") + ".visualState === 3"));
        Snapshot(std::string("buttons_key_held_") + key);
        EXPECT_TRUE(ran.empty());
        uitest::HoldKey(key, false);
        ASSERT_TRUE(uitest::WaitFor([&] { return !ran.empty(); }));
        EXPECT_EQ(ran, std::vector<std::string>{"gamma"});
        EXPECT_EQ(Eval(Of("plain") + ".visualState"), "0");
    }
    // The focus goes while the key is held: the normal look again and no click at the release.
    ran.clear();
    Eval("plain.focus()");
    ASSERT_TRUE(WaitForScript("document.activeElement === plain"));
    uitest::HoldKey("Return", true);
    ASSERT_TRUE(WaitForScript(Of("plain") + ".keyPressed"));
    Eval("plain.blur()");
    ASSERT_TRUE(WaitForScript("!" + Of("plain") + ".keyPressed && " + Of("plain") + ".visualState === 0"));
    uitest::HoldKey("Return", false);
    uitest::Settle();
    Eval("0");
    EXPECT_TRUE(ran.empty());
}

TEST_F(ButtonsFixture, ExpandingOpensOneWideRowAboveTheButtonAndASecondExpansionCollapsesTheFirst) {
    const std::string rows = "palette.rows.length";
    const std::string shape =
        "(function(){var r=palette.rows;return [r.length,r[0].cells.length,r[0].cells[0].colSpan,"
        "r[1].cells[0].firstElementChild.id].join()})()";
    const std::string insets = "(function(e){return [e.left,e.top,e.right,e.bottom].join()})";
    EXPECT_EQ(Eval("setA.__vynExpandCommandSet()"), "true");
    EXPECT_EQ(Eval(shape), "3,1,4,setA") << "a row above the first row, one cell four wide";
    EXPECT_EQ(Eval(insets + "(" + Of("setA") + ".expansion)"), "0,2,2,0");
    EXPECT_EQ(Eval("[" + Of("setA") + ".commandSetSegment, setA.style.position, setA.style.zIndex].join()"),
              "1,relative,1");
    EXPECT_EQ(Eval("CommandSetPanel.parentNode.nodeName + ' ' + (VynBehaviors.behaviorOf(CommandSetPanel)"
                   ".hostingButton === " +
                   Of("setA") + ")"),
              "BODY true");
    EXPECT_EQ(Eval("setA.__vynExpandCommandSet(), palette.rows.length"), "3")
        << "expanding twice adds nothing";
    Snapshot("buttons_expanded_first");

    // The second set's button: the first collapses, the row goes above the second button's row.
    EXPECT_EQ(Eval("setB.__vynExpandCommandSet()"), "true");
    EXPECT_EQ(Eval(rows), "3");
    EXPECT_EQ(Eval("[palette.rows[0].cells.length, palette.rows[1].cells.length, palette.rows[2].cells[1]"
                   ".firstElementChild.id].join()"),
              "4,1,setB");
    EXPECT_EQ(Eval(insets + "(" + Of("setA") + ".expansion) + ' ' + " + Of("setA") + ".commandSetExpanded"),
              "0,0,0,0 false");
    EXPECT_EQ(Eval(insets + "(" + Of("setB") + ".expansion) + ' ' + " + Of("setB") + ".commandSetSegment"),
              "2,2,2,0 2");
    EXPECT_EQ(Eval("setA.style.position + '|' + setA.style.zIndex"), "|");

    // The panel's Clear collapses the button that shows it.
    Eval("CommandSetPanel.CommandUIContainer.Clear()");
    EXPECT_EQ(Eval(rows + " + ' ' + " + Of("setB") + ".commandSetExpanded"), "2 false");
}

TEST_F(ButtonsFixture, AClickOnAnExpandedSetButtonClosesTheSetUnlessACommandRuns) {
    ASSERT_EQ(Eval("setA.__vynExpandCommandSet()"), "true");
    auto [x, y] = Centre("#setA");
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("events.length === 1"));
    uitest::Settle();
    EXPECT_EQ(Eval("events[0] + ' ' + palette.rows.length + ' ' + " + Of("setA") + ".commandSetExpanded"),
              "setA 1 2 false");
    EXPECT_TRUE(ran.empty()) << "the set's page is closed, nothing runs";

    // While a command runs the same click runs the set.
    commandRunning = true;
    ASSERT_EQ(Eval("setA.__vynExpandCommandSet()"), "true");
    std::tie(x, y) = Centre("#setA");
    uitest::Click(x, y);
    ASSERT_TRUE(uitest::WaitFor([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"set setA"});
    EXPECT_EQ(Eval("palette.rows.length"), "3");
}

TEST_F(ButtonsFixture, AMenuGivenInTheStyleSheetGetsAStripWhoseClicksOpenAndCloseTheMenu) {
    const platform::Rect button = ScreenRect("split");
    MoveTo({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    ASSERT_TRUE(WaitForScript(Of("split") + ".hasStrip()"));
    const platform::Rect strip = StripRect("split");
    EXPECT_EQ(strip.top, button.bottom) << "below the button";
    EXPECT_EQ(strip.Height(), 15) << "the default height";
    EXPECT_EQ(strip.left, button.left);
    EXPECT_EQ(strip.right, button.right);
    // Onto the strip: it holds the pointer and shows the highlight; a click opens the menu below.
    MoveTo({(strip.left + strip.right) / 2, strip.top + 2});
    ASSERT_TRUE(WaitForScript(Of("split") + ".strip && " + Of("split") + ".strip.isCaptured() && " +
                              Of("split") + ".strip.state() === 1"));
    // The strip repaints on its next frame.
    const int px = (strip.left + strip.right) / 2, py = strip.top + strip.Height() / 2;
    EXPECT_TRUE(uitest::WaitFor([&] { return ScreenPixel(px, py) == 0x000000u; }))
        << "no strip images: a rectangle turning black under the pointer; " << std::hex
        << ScreenPixel(px, py);
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "buttons_strip_highlight");
    uitest::PressButton(1, true);
    uitest::PressButton(1, false);
    ASSERT_TRUE(uitest::WaitFor([&] { return FlyoutShown(); })) << "the strip's click opens the menu";
    EXPECT_EQ(GetOpenFlyouts()[0]->GetPlacement(), 1);
    EXPECT_EQ(Eval(Of("split") + ".menuOpen + ' ' + " + Of("split") + ".strip.state()"), "true 2");
    // In the launched state moves change nothing.
    MoveTo({(strip.left + strip.right) / 2 + 3, strip.top + 3});
    uitest::Settle();
    EXPECT_EQ(Eval(Of("split") + ".strip.state() + ' ' + " + Of("split") + ".strip.exists()"), "2 true");
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "buttons_strip_menu");
    // The strip's second click closes the menu and keeps the strip.
    uitest::PressButton(1, true);
    uitest::PressButton(1, false);
    ASSERT_TRUE(uitest::WaitFor([&] { return GetOpenFlyouts().empty(); }));
    ASSERT_TRUE(WaitForScript("!" + Of("split") + ".menuOpen"));
    EXPECT_EQ(Eval(Of("split") + ".hasStrip() + ' ' + " + Of("split") + ".strip.state()"), "true 0");
    EXPECT_TRUE(ran.empty()) << "the strip runs no command";
}

// The strip kept after its menu closed is placed again when the pointer comes back into the button: each
// placement keeps a screen copy, and all of them are given back when the strip goes.
TEST_F(ButtonsFixture, MovingOffTheStripLetsItGoAndEverySaveIsGivenBack) {
    const platform::Rect button = ScreenRect("split");
    const int cx = (button.left + button.right) / 2;
    MoveTo({cx, (button.top + button.bottom) / 2});
    ASSERT_TRUE(WaitForScript(Of("split") + ".hasStrip()"));
    const platform::Rect strip = StripRect("split");
    MoveTo({cx, strip.top + 3});
    ASSERT_TRUE(WaitForScript(Of("split") + ".strip && " + Of("split") + ".strip.isCaptured()"));
    EXPECT_EQ(saves, 1);
    // Open and close the menu by the strip: the strip stays, in its normal state and without the pointer.
    for (int i = 0; i < 2; ++i) {
        uitest::PressButton(1, true);
        uitest::PressButton(1, false);
        if (i == 0) {
            ASSERT_TRUE(uitest::WaitFor([&] { return FlyoutShown(); }));
        }
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return GetOpenFlyouts().empty(); }));
    ASSERT_TRUE(WaitForScript("!" + Of("split") + ".menuOpen && " + Of("split") + ".hasStrip()"));
    // Back into the button: the strip is placed again.
    MoveTo({cx, (button.top + button.bottom) / 2});
    ASSERT_TRUE(uitest::WaitFor([&] { return saves == 2; })) << saves;
    EXPECT_EQ(releases, 0);
    EXPECT_EQ(Eval(Of("split") + ".strip.savedCopies()"), "2");
    // Onto the strip and off it, away from the button: the grab goes, the strip with it, and the button is
    // told; every copy kept for the strip is given back.
    MoveTo({cx, strip.top + 3});
    ASSERT_TRUE(WaitForScript(Of("split") + ".strip && " + Of("split") + ".strip.isCaptured()"));
    MoveTo({cx + 200, strip.bottom + 150});
    ASSERT_TRUE(WaitForScript("!" + Of("split") + ".hasStrip()"));
    EXPECT_EQ(saves, 2) << "the move the engine replays when the grab ends places no strip";
    EXPECT_EQ(releases, 2);
}

TEST_F(ButtonsFixture, DropdownDirUpPutsTheStripAboveAndAMenuButtonOpensOnThePress) {
    const platform::Rect button = ScreenRect("menubtn");
    MoveTo({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    ASSERT_TRUE(WaitForScript(Of("menubtn") + ".hasStrip()"));
    const platform::Rect strip = StripRect("menubtn");
    EXPECT_EQ(strip.bottom, button.top) << "\"UP\" puts the strip above the button";
    uitest::PressButton(1, true);
    ASSERT_TRUE(uitest::WaitFor([&] { return FlyoutShown(); })) << "the press opens the menu";
    EXPECT_EQ(GetOpenFlyouts()[0]->GetPlacement(), 3) << "above the button";
    uitest::PressButton(1, false);
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "buttons_menu_up");
}

TEST_F(ButtonsFixture, AStripWithImagesIsDrawnFromThemAndInsetByItsPadding) {
    const platform::Rect button = ScreenRect("imaged");
    MoveTo({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    ASSERT_TRUE(WaitForScript(Of("imaged") + ".hasStrip()"));
    const platform::Rect strip = StripRect("imaged");
    EXPECT_EQ(strip.left, button.left + 4);
    EXPECT_EQ(strip.right, button.right - 4);
    EXPECT_EQ(strip.Height(), 10);
    // The strip's own picture: the light grey of its normal image beside the arrow drawn over its centre.
    const int y = strip.top + strip.Height() / 2;
    ASSERT_TRUE(uitest::WaitFor([&] { return ScreenPixel(strip.left + 4, y) == 0xECEEF2u; }))
        << std::hex << ScreenPixel(strip.left + 4, y);
    ASSERT_TRUE(uitest::WaitFor([&] {
        return ScreenPixel((strip.left + strip.right) / 2, y - 1) < 0x404040u;
    })) << "the dark arrow at the centre: "
        << std::hex << ScreenPixel((strip.left + strip.right) / 2, y - 1);
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), "buttons_strip_images");
}

TEST_F(ButtonsFixture, ATabsStripLiesWithinTheFaceItsBackImagePaddingLeaves) {
    // Padding 2 3 4 5 (top, right, bottom, left): 5 in from the left, 3 from the right; a strip below
    // moves up by the bottom padding, one above down by the top padding.
    struct Case {
        const char* id;
        bool up;
    };
    for (const Case& c : {Case{"tabdown", false}, Case{"tabup", true}}) {
        SCOPED_TRACE(c.id);
        const platform::Rect tab = ScreenRect(c.id);
        MoveTo({(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
        ASSERT_TRUE(WaitForScript(Of(c.id) + ".hasStrip()"));
        const platform::Rect strip = StripRect(c.id);
        EXPECT_EQ(strip.left, tab.left + 5);
        EXPECT_EQ(strip.right, tab.right - 3);
        EXPECT_EQ(strip.Height(), 15);
        if (c.up)
            EXPECT_EQ(strip.bottom, tab.top + 2);
        else
            EXPECT_EQ(strip.top, tab.bottom - 4);
        uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(top.GetHwnd()), std::string("buttons_") + c.id);
        MoveTo({tab.left - 30, tab.top - 30});
        ASSERT_TRUE(WaitForScript("!" + Of(c.id) + ".hasStrip()"));
    }
}

// The menu of the split button, opened as its strip would open it; the submenu's hover delay long enough
// that only the pointer's way opens it.
class MenuFixture : public ButtonsFixture {
protected:
    void SetUp() override {
        ButtonsFixture::SetUp();
        if (HasFatalFailure())
            return;
        GtkSettings* settings = gtk_settings_get_default();
        g_object_get(settings, "gtk-menu-popup-delay", &savedDelay, nullptr);
        g_object_set(settings, "gtk-menu-popup-delay", 600000, nullptr);
        const platform::Rect button = ScreenRect("split");
        MoveTo({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
        ASSERT_TRUE(WaitForScript(Of("split") + ".hasStrip()"));
        Eval(Of("split") + ".openMenu()");
        ASSERT_TRUE(uitest::WaitFor([&] { return FlyoutShown(); }));
        ASSERT_TRUE(uitest::WaitFor([&] { return FlyoutEval("typeof auto.checked") == "boolean"; }));
        ASSERT_TRUE(WaitForPlacedFlyout(0));
        // The page has seen the pointer in it once.
        ASSERT_TRUE(HoverEntry("m2"));
    }
    // The flyout's page lies inside its window, within the frame, where the window was put (the window is
    // placed once its page is measured).
    bool WaitForPlacedFlyout(std::size_t index) {
        return uitest::WaitFor([&] {
            auto flyouts = GetOpenFlyouts();
            platform::html::HtmlView* view = FlyoutView(index);
            platform::Rect window;
            if (!view || !platform::GetWindowRect(flyouts[index]->GetHwnd(), window))
                return false;
            uitest::Settle();
            const platform::Rect page = uitest::WidgetScreenRect(view->GetWidget());
            return page.Width() > 0 && page.left >= window.left && page.top >= window.top &&
                   page.right <= window.right && page.bottom <= window.bottom;
        });
    }
    void TearDown() override {
        g_object_set(gtk_settings_get_default(), "gtk-menu-popup-delay", savedDelay, nullptr);
        ButtonsFixture::TearDown();
    }
    // Hovers the entry: a move the engine merged away (the window having just come under the pointer) is
    // given again aside.
    bool HoverEntry(const std::string& id) {
        auto [x, y] = FlyoutCentre(id);
        int tick = 0;
        return uitest::WaitFor([&] {
            if (tick++ % 20 == 0)
                MoveTo({x + (tick / 20) % 2, y});
            return FlyoutEval(Of(id) + ".visualState === 2") == "true";
        });
    }
    bool ClickEntry(const std::string& id) {
        if (!HoverEntry(id))
            return false;
        uitest::PressButton(1, true);
        uitest::PressButton(1, false);
        return true;
    }
    bool FlyoutWaitFor(const std::string& condition, std::size_t index = 0) {
        return uitest::WaitFor([&] { return FlyoutEval(condition, index) == "true"; }, 10000);
    }
    int savedDelay = 225;
};

TEST_F(MenuFixture, AClickOnAnEntryRunsItsCommandAndDismissesTheMenu) {
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(GetOpenFlyouts()[0]->GetHwnd()), "menu_open");
    ASSERT_TRUE(ClickEntry("m1"));
    ASSERT_TRUE(uitest::WaitFor([&] { return !ran.empty() && GetOpenFlyouts().empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"menuone"});
    ASSERT_TRUE(WaitForScript("!" + Of("split") + ".menuOpen"));
}

TEST_F(MenuFixture, APressOnOneEntryReleasedOnAnotherChoosesTheSecond) {
    auto [x1, y1] = FlyoutCentre("m1");
    auto [x2, y2] = FlyoutCentre("m2");
    MoveTo({x1, y1});
    ASSERT_TRUE(FlyoutWaitFor(Of("m1") + ".visualState === 2"));
    uitest::PressButton(1, true);
    ASSERT_TRUE(FlyoutWaitFor(Of("m1") + ".visualState === 3"));
    MoveTo({x2, y2});
    ASSERT_TRUE(FlyoutWaitFor(Of("m2") + ".visualState === 3 && " + Of("m1") + ".visualState === 0"))
        << "the entry under the held button shows pressed";
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(GetOpenFlyouts()[0]->GetHwnd()),
                                 "menu_pressed_second");
    uitest::PressButton(1, false);
    ASSERT_TRUE(uitest::WaitFor([&] { return !ran.empty(); }));
    uitest::Settle();
    EXPECT_EQ(ran, std::vector<std::string>{"menutwo"});
}

TEST_F(MenuFixture, AutocheckTogglesWithOneNoticePerClickAndTheTickFitsTheRow) {
    for (const char* expected : {"true 1", "false 2"}) {
        const std::string before = FlyoutEval("events.length");
        ASSERT_TRUE(ClickEntry("auto"));
        ASSERT_TRUE(FlyoutWaitFor("events.length === " + before + " + 1"));
        EXPECT_EQ(FlyoutEval("auto.checked + ' ' + checkedNotices"), expected);
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(GetOpenFlyouts().size(), 1u) << "the entry keeps its menu open";
    EXPECT_EQ(FlyoutEval("m1.checked = false, m1.checked"), "false") << "without autocheck nothing toggles";
    // A 20-pixel row with a left padding of 40: the tick square is 20 by 20 at the row's left.
    EXPECT_EQ(FlyoutEval("(function(b){return [b.left,b.top,b.right,b.bottom].join()})(" + Of("auto") +
                         ".tickBox({left: 0, top: 0, right: auto.offsetWidth, bottom: auto.offsetHeight}))"),
              "0,0,20,20");
    // The tick, scaled into its square, shows only while checked.
    const platform::Rect row = uitest::ElementScreenRect(*FlyoutView(), "#auto");
    const auto tickPixel = [&] { return ScreenPixel(row.left + 9, row.top + 14); };
    EXPECT_TRUE(uitest::WaitFor([&] { return tickPixel() > 0xA0A0A0u; }))
        << "no tick while unchecked: " << std::hex << tickPixel();
    FlyoutEval("auto.checked = true");
    ASSERT_TRUE(uitest::WaitFor([&] { return tickPixel() < 0x606060u; }))
        << "the dark tick in its square: " << std::hex << tickPixel();
    uitest::SaveWidgetScreenshot(platform::gtk::GetWidget(GetOpenFlyouts()[0]->GetHwnd()), "menu_ticked");
}

TEST_F(MenuFixture, TheSubmenuOpensOnAStraightMoveRightOnlyAndOnce) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> steps; // after entering, relative moves
        bool opens;
    };
    const Case cases[] = {
        {"diagonal", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, false},
        {"a step back restarts", {{1, 0}, {1, 0}, {-1, 0}, {1, 0}, {1, 0}, {1, 0}}, false},
        {"straight right", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, true},
    };
    const auto [ex, ey] = FlyoutCentre("m2");
    const platform::Rect sub = uitest::ElementScreenRect(*FlyoutView(), "#sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Away and back in: the trail starts empty.
        MoveTo({ex, ey});
        ASSERT_TRUE(FlyoutWaitFor(Of("m2") + ".visualState === 2"));
        int x = sub.left + 20, y = sub.top + 4;
        MoveTo({x, y});
        ASSERT_TRUE(FlyoutWaitFor(Of("sub") + ".trail.length === 1"));
        int seen = 1;
        for (auto [dx, dy] : c.steps) {
            x += dx, y += dy;
            MoveTo({x, y});
            seen = std::min(seen + 1, 5);
            ASSERT_TRUE(FlyoutWaitFor(Of("sub") + ".trail.length === " + std::to_string(seen) + " && " +
                                      Of("sub") + ".trail[" + std::to_string(seen - 1) +
                                      "].x === " + std::to_string(x)))
                << FlyoutEval("JSON.stringify(" + Of("sub") + ".trail)");
        }
        uitest::Settle();
        if (!c.opens) {
            EXPECT_EQ(FlyoutEval(Of("sub") + ".subMenuOpen"), "false");
            EXPECT_EQ(GetOpenFlyouts().size(), 1u);
        }
    }
    ASSERT_TRUE(uitest::WaitFor([&] { return FlyoutShown(2); })) << "the straight move opens the submenu";
    EXPECT_EQ(GetOpenFlyouts()[1]->GetPlacement(), 6);
    // A click on the open item opens no second one. (The press gives the menu the focus back, which may
    // hide the submenu, and the release open it again: the hidden one goes once the loop gets to it.)
    auto [sx, sy] = FlyoutCentre("sub");
    uitest::Click(sx, sy);
    const auto shown = [] {
        std::size_t n = 0;
        for (auto& f : GetOpenFlyouts())
            n += f->GetHwnd() && platform::IsWindowVisible(f->GetHwnd()) ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 100 && shown() != 2; ++i) {
        uitest::Settle();
        FlyoutEval("0");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(shown(), 2u);
}

TEST_F(MenuFixture, LeavingTheSubmenuItemToTheRightWithTheButtonHeldOpensIt) {
    const platform::Rect sub = uitest::ElementScreenRect(*FlyoutView(), "#sub");
    // Held from the entry above (which keeps its menu); out to the left first: nothing opens.
    auto [ax, ay] = FlyoutCentre("auto");
    MoveTo({ax, ay});
    ASSERT_TRUE(FlyoutWaitFor(Of("auto") + ".visualState === 2"));
    uitest::PressButton(1, true);
    const int y = (sub.top + sub.bottom) / 2;
    MoveTo({sub.left + 10, y});
    ASSERT_TRUE(FlyoutWaitFor(Of("sub") + ".visualState === 3"));
    MoveTo({sub.left - 30, y});
    ASSERT_TRUE(FlyoutWaitFor(Of("sub") + ".visualState === 0"));
    EXPECT_EQ(FlyoutEval(Of("sub") + ".subMenuOpen"), "false");
    MoveTo({sub.left + 10, y});
    ASSERT_TRUE(FlyoutWaitFor(Of("sub") + ".visualState === 3"));
    MoveTo({sub.right + 30, y});
    ASSERT_TRUE(FlyoutWaitFor(Of("sub") + ".subMenuOpen"));
    uitest::PressButton(1, false);
    ASSERT_TRUE(uitest::WaitFor([&] { return GetOpenFlyouts().size() == 2; }));
}

} // namespace
