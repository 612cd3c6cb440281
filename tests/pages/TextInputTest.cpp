// The text inputs in the real engine with real keys and clicks (XTest): expressions in numeric fields and
// the pause before their value is taken, held values and operator prefixes, the script faces of the
// numeric, integer and point inputs, a Backspace routed from the window, the click that keeps a dragged
// selection, Space as Enter, and SetText leaving a field that is being typed in.
#include "PagesFixture.h"

#include "core/SettingsFile.h"
#include "objectmodel/ObjectModel.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/FlyoutWindow.h"
#include "ui/KeyboardFocusState.h"
#include "ui/KeyboardRouter.h"
#include "ui/controls/ConstructionPlane.h"
#include "ui/controls/CoordinateInputs.h"
#include "ui/controls/TextInputHost.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class TextInputTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/vyn_text_XXXXXX";
        dir = mkdtemp(pattern);
        previousSettings = core::GetSettingsFile().GetPath();
        core::GetSettingsFile().SetPath(platform::FromUtf8(dir + "/vyn.ini"));
        std::ofstream(dir + "/vyn.ini") << "[UI]\nTreatSpaceAsEnter=y\n";
        ReleaseObjectModel(); // the UI settings of this file
        InstallTextInputs();
        InstallKeyboardRouting();
        GetKeyboardFocusState().autoFocusList.clear(); // what pages of earlier tests left
        // The entry flyouts' pages are the program's own.
        host->SetSchemeHandler([](const std::string& uri) {
            const platform::WString pages = platform::FromUtf8(VYN_TEST_PAGES_DIR);
            std::string ui = VYN_BEHAVIORS_DIR;
            ui.resize(ui.size() - std::string("behaviors/").size());
            if (uri.find("TextEntry") != std::string::npos)
                return ServeUiUrl(uri, platform::FromUtf8(ui), pages + u"commands/");
            return ServeUiUrl(uri, pages, pages + u"commands/");
        });
        // The fixture's window stands in for the main window: typed characters may go to its inputs.
        GetKeyRouterServices().focusWindow = [] { return platform::HWND(nullptr); };
        Open("vyn://ui/textinputs.htm");
        GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
        gtk_window_present(GTK_WINDOW(widget));
        focused = uitest::WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(widget)); });
    }
    void TearDown() override {
        GetKeyRouterServices() = KeyRouterServices();
        KeyboardFocusState& state = GetKeyboardFocusState();
        state.autoFocusList.clear();
        state.textFieldFocused = false;
        ClearKeyboardTarget();
        GetActiveCoordinateInputs() = ActiveCoordinateInputs();
        SetKeyMessageHandler({});
        ResetConstructionPlane();
        PagesFixture::TearDown();
        ReleaseObjectModel();
        core::GetSettingsFile().Flush();
        core::GetSettingsFile().SetPath(previousSettings);
        std::filesystem::remove_all(dir);
    }
    // Clicks the element and waits until it has the focus.
    bool ClickInto(const std::string& id) {
        const auto [x, y] = Centre("#" + id);
        const std::string ups = Eval("window.ups");
        uitest::Click(x, y);
        return WaitForScript("window.ups > " + ups + " && " +
                             "document.activeElement && document.activeElement.id === '" + id +
                             "' && VynBehaviors.behaviorOf(document.activeElement).fieldFocused");
    }
    // Keys by keysym; "asterisk" and "plus" are typed with Shift, as on the US layout.
    void Type(const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            if (key == "asterisk" || key == "plus")
                uitest::PressKey(key, {"Shift_L"});
            else
                uitest::PressKey(key);
    }
    std::string Value(const std::string& id) { return Eval("document.getElementById('" + id + "').value"); }
    // The page's view lets the keyboard go: keys reach the window (and the router), as over a viewport.
    void TakeKeyboardFromThePage() {
        Eval("document.activeElement && document.activeElement.blur()");
        GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
        gtk_window_set_focus(GTK_WINDOW(widget), nullptr);
        uitest::Settle();
    }

    std::string dir;
    platform::WString previousSettings;
    bool focused = false;
};

// The ids of the inputs in the auto-focus list, in its order.
std::vector<std::string> AutoFocusIds() {
    std::vector<std::string> ids;
    for (const ComPtr<IUnknown>& entry : GetKeyboardFocusState().autoFocusList) {
        auto* input = dynamic_cast<PageTextInput*>(entry.Get());
        Variant element, id;
        if (input && SUCCEEDED(GetPropertyByName(input->GetBehavior(), u"element", &element)) &&
            element.vt == VT_DISPATCH && SUCCEEDED(GetPropertyByName(element.pdispVal, u"id", &id)) &&
            id.vt == VT_BSTR)
            ids.push_back(platform::ToUtf8(id.StringView()));
        else
            ids.push_back("?");
    }
    return ids;
}

// The inputs a page makes ready together join the list in the page's order (those that take no automatic
// focus stay out), an input that joins the page later comes after them, and each that leaves takes out its
// own entry.
TEST_F(TextInputTest, InputsJoinTheAutoFocusListInThePagesOrderAndLeaveItEachByItsOwn) {
    using Ids = std::vector<std::string>;
    EXPECT_EQ(AutoFocusIds(), (Ids{"free", "num", "rounded", "count", "unsigned", "pt"}));
    Eval("const late = document.createElement('input'); late.id = 'late';"
         "late.style.cssText = 'top: 250px; --behavior: TextInput'; document.body.appendChild(late), 0");
    ASSERT_TRUE(uitest::WaitFor([] { return AutoFocusIds().size() == 7; })) << AutoFocusIds().size();
    EXPECT_EQ(AutoFocusIds().back(), "late");
    Eval("document.getElementById('num').remove(); document.getElementById('late').remove(), 0");
    ASSERT_TRUE(uitest::WaitFor([] { return AutoFocusIds().size() == 5; })) << AutoFocusIds().size();
    EXPECT_EQ(AutoFocusIds(), (Ids{"free", "rounded", "count", "unsigned", "pt"}));

    // The program refuses a list it cannot read whole, and an input registered again under its token
    // replaces the one before.
    Eval("window.registerInputs = (entries, ...behaviors) => { try {"
         " VynBehaviors.service('textInputs').registerInputs(location.href, entries, ...behaviors);"
         " return 'taken'; } catch (e) { return 'refused'; } }");
    for (const char* entries : {"", "a", "a,2,0", ",1,0", "a,1,3", "a,1", "a,1,0 b,1,0", "a,1,0 b"}) {
        SCOPED_TRACE(entries);
        EXPECT_EQ(Eval(std::string("registerInputs('") + entries + "', { element: free })"), "refused");
    }
    EXPECT_EQ(Eval("registerInputs('a,1,0', null)"), "refused");
    EXPECT_EQ(AutoFocusIds().size(), 5u);
    EXPECT_EQ(Eval("registerInputs('again,1,-1', { element: free })"), "taken");
    EXPECT_EQ(Eval("registerInputs('again,1,-1', { element: pt })"), "taken");
    EXPECT_EQ(AutoFocusIds(), (Ids{"free", "rounded", "count", "unsigned", "pt", "pt"}));
    Eval("VynBehaviors.service('textInputs').unregisterInput('again')");
    EXPECT_EQ(AutoFocusIds().size(), 5u);
}

TEST_F(TextInputTest, AnExpressionShowsAndHoldsItsResultAndIsTakenOnceAfterAPause) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ASSERT_TRUE(ClickInto("num"));
    Type({"2"});
    ASSERT_TRUE(WaitForScript("num.value === '2'")) << Value("num");
    Eval("num.value = '2*3'; num.setSelectionRange(3, 3)");
    const double before = std::atof(Eval("performance.now()").c_str());
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("changes.length === 1")) << Value("num");
    EXPECT_EQ(std::atof(Value("num").c_str()), 6) << Value("num");
    EXPECT_EQ(Eval("num.numericValue"), "6");
    EXPECT_GE(std::atof(Eval("changes[0].at").c_str()) - before, 300)
        << "the result is shown for 300 ms first";
    EXPECT_EQ(Eval("document.activeElement === num"), "false") << "Enter gives the keyboard back";
    Snapshot("text_input_expression");
    // Nothing more comes of it.
    uitest::PressKey("F2");
    uitest::Settle();
    EXPECT_FALSE(WaitForScript("changes.length > 1", 600));
}

TEST_F(TextInputTest, AnOperatorPrefixAppliesToTheHeldValueOrToZero) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    Eval("num.numericValue = 10");
    EXPECT_EQ(std::atof(Value("num").c_str()), 10);
    ASSERT_TRUE(ClickInto("num"));
    ASSERT_TRUE(WaitForScript("num.selectionStart === 0 && num.selectionEnd === num.value.length"))
        << "a click at a caret selects all";
    Eval("num.value = '*2'");
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("changes.length === 1")) << Value("num");
    EXPECT_EQ(Eval("num.numericValue"), "20");
    EXPECT_EQ(std::atof(Value("num").c_str()), 20) << Value("num");

    // "+5" is never a plain number, and with nothing held it adds to 0.
    ASSERT_TRUE(ClickInto("noflyout"));
    Eval("noflyout.value = '+5'");
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("noflyout.value !== '+5' && noflyout.numericValue === 5")) << Value("noflyout");
}

TEST_F(TextInputTest, ScriptFacesOfTheNumericIntegerAndPointInputs) {
    // One value put twice notifies once.
    Eval("window.notices = countNotices('num', 'numericValue'); num.numericValue = 7; num.numericValue = 7");
    EXPECT_EQ(Eval("notices.count"), "1");
    // Decimal places 0 on a coordinate field: a plain rounded number.
    Eval("rounded.numericValue = 2.6");
    EXPECT_EQ(Value("rounded"), "3");
    EXPECT_EQ(Eval("rounded.numericValue"), "2.6") << "the held value is kept";

    struct Case {
        const char* id;
        const char* text;
        const char* value; // null: reading fails
    } cases[] = {
        {"count", "12", "12"},     {"count", "12abc", nullptr}, {"count", "", nullptr},
        {"count", "-4", "-4"},     {"unsigned", "-1", nullptr}, {"unsigned", "4000000000", "4000000000"},
        {"num", "12abc", nullptr}, {"num", "", nullptr},        {"num", "+3", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " '" + c.text + "'");
        const std::string property = std::string(c.id) == "num" ? "numericValue" : "integerValue";
        Eval(std::string(
                 "(function(e){ var b = VynBehaviors.behaviorOf(e); b.hasCachedValue = false; e.value = '") +
             c.text + "'; })(document.getElementById('" + c.id + "'))");
        if (c.value)
            EXPECT_EQ(Eval(std::string(c.id) + "." + property), c.value);
        else
            EXPECT_EQ(Eval("failsToRead('" + std::string(c.id) + "', '" + property + "')"), "true");
    }

    // Points: a script point shows in columns; with a plane, after the prefix in plane coordinates, and
    // it reads back as the same world point.
    Eval("pt.pointValue = { x: 1, y: 2, z: 3 }");
    EXPECT_EQ(Eval("pt.value.indexOf('2')"), "11") << Value("pt");
    ASSERT_TRUE(SetConstructionPlane(ParamPlane({10, 0, 0}, {0, 1, 0}, {-1, 0, 0})));
    Eval("pt.pointValue = { x: 8, y: 1, z: 3 }");
    EXPECT_EQ(Eval("pt.value.indexOf('CPlane ')"), "0") << Value("pt");
    EXPECT_EQ(Eval("[pt.pointValue.x, pt.pointValue.y, pt.pointValue.z].map(Math.round).join(',')"), "8,1,3")
        << Value("pt");
}

TEST_F(TextInputTest, PointTextsCommitAsPoints) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ASSERT_TRUE(ClickInto("pt"));
    Type({"3", "space"});
    // Space is Enter here ("TreatSpaceAsEnter"): "3" alone is no point and commits nothing.
    EXPECT_FALSE(WaitForScript("window.pointChanges === 1", 500));
    ASSERT_TRUE(ClickInto("pt"));
    Eval("pt.value = '3 4'");
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("window.pointChanges === 1"));
    EXPECT_EQ(Eval("[pt.pointValue.x, pt.pointValue.y, pt.pointValue.z].join(',')"), "3,4,0");
    ASSERT_TRUE(ClickInto("pt"));
    Eval("pt.value = '0'");
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("window.pointChanges === 2")) << "0 is the origin";
}

TEST_F(TextInputTest, SpaceCommitsANumericFieldButIsTextInATextInput) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ASSERT_TRUE(GetUIObject()->Settings().treatSpaceAsEnter);
    ASSERT_TRUE(ClickInto("num"));
    Type({"4"});
    ASSERT_TRUE(WaitForScript("num.value === '4'")) << Value("num");
    Type({"space"});
    ASSERT_TRUE(WaitForScript("changes.length === 1")) << Value("num");
    EXPECT_EQ(Value("num"), "4");

    ASSERT_TRUE(ClickInto("free"));
    for (const char* key : {"a", "space", "b"}) {
        const std::string before = Value("free");
        uitest::PressKey(key);
        ASSERT_TRUE(WaitForScript("free.value.length === " + std::to_string(before.size() + 1)))
            << Value("free");
    }
    EXPECT_EQ(Value("free"), "a b");
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("window.enters === 1")) << Value("free");
}

TEST_F(TextInputTest, ABackspaceRoutedFromTheWindowEmptiesTheField) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    Eval("free.value = 'abc'");
    TakeKeyboardFromThePage();
    uitest::PressKey("BackSpace");
    ASSERT_TRUE(WaitForScript("free.value === ''")) << Value("free");
    EXPECT_TRUE(WaitForScript("document.activeElement === free && document.hasFocus()"))
        << "the field has the keyboard now";
    // The next keys type into it.
    uitest::PressKey("x");
    ASSERT_TRUE(WaitForScript("free.value === 'x'")) << Value("free");
    uitest::PressKey("y");
    EXPECT_TRUE(WaitForScript("free.value === 'xy'")) << Value("free");
    Snapshot("text_input_routed_backspace");
}

TEST_F(TextInputTest, AClickKeepsADraggedSelectionAndSelectsAllAtACaret) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    Eval("num.value = '1234567890'");
    const platform::Rect r = uitest::ElementScreenRect(*panel->GetView(), "#num");
    const int y = (r.top + r.bottom) / 2;
    // A plain click leaves a caret, and the release selects the whole text.
    ASSERT_TRUE(ClickInto("num"));
    EXPECT_TRUE(WaitForScript("num.selectionStart === 0 && num.selectionEnd === 10"))
        << Eval("num.selectionStart + ',' + num.selectionEnd");
    // A drag over part of the text selects that part; the release keeps it.
    Eval("num.setSelectionRange(0, 0)");
    const std::string ups = Eval("window.ups");
    uitest::MoveMouse(r.left + 6, y);
    uitest::PressButton(1, true);
    uitest::MoveMouse(r.left + 30, y);
    ASSERT_TRUE(WaitForScript("num.selectionEnd > num.selectionStart"));
    uitest::MoveMouse(r.left + 40, y);
    uitest::PressButton(1, false);
    ASSERT_TRUE(WaitForScript("window.ups > " + ups));
    uitest::Settle();
    const std::string part = Eval("num.selectionStart + ',' + num.selectionEnd");
    EXPECT_EQ(Eval("num.selectionEnd > num.selectionStart && num.selectionEnd - num.selectionStart < 10"),
              "true")
        << "the dragged part is kept: " << part;
    Snapshot("text_input_dragged_selection");
}

TEST_F(TextInputTest, SetTextLeavesAFieldBeingTypedIn) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ASSERT_TRUE(ClickInto("free"));
    Type({"q"});
    ASSERT_TRUE(WaitForScript("free.value === 'q'"));
    Eval("VynBehaviors.behaviorOf(free).SetText('shown', false)");
    EXPECT_EQ(Value("free"), "q") << "the user's typing stays";
    Eval("VynBehaviors.behaviorOf(free).SetText('forced', true)");
    EXPECT_EQ(Value("free"), "forced");
    TakeKeyboardFromThePage();
    Eval("VynBehaviors.behaviorOf(free).SetText('later', false)");
    EXPECT_EQ(Value("free"), "later") << "a field nobody types in shows the value";
}

TEST_F(TextInputTest, TheEntryFlyoutClosesUncommittedOnEscAndCommitsOnEnterOnlyAfterTyping) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    auto flyoutShown = [] {
        const auto flyouts = GetOpenFlyouts();
        return flyouts.size() == 1 && platform::IsWindowVisible(flyouts[0]->GetHwnd());
    };
    Eval("padded.value = '12'");
    ASSERT_TRUE(ClickInto("padded"));
    ASSERT_TRUE(uitest::WaitFor(flyoutShown)) << "a click opens the entry pad";
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(padded).flyoutOpen"));
    const platform::Rect field = uitest::ElementScreenRect(*panel->GetView(), "#padded");
    platform::Rect pad;
    EXPECT_TRUE(uitest::WaitFor([&] {
        platform::GetWindowRect(GetOpenFlyouts()[0]->GetHwnd(), pad);
        return pad.top >= field.bottom - 1;
    })) << "below the field: "
        << pad.top << " vs " << field.bottom;
    uitest::SavePageSnapshot(*GetOpenFlyouts()[0]->GetPageHost()->GetView(), "text_input_entry_flyout");

    // Esc closes it, nothing committed, the whole text selected.
    uitest::PressKey("Escape");
    ASSERT_TRUE(uitest::WaitFor([] { return GetOpenFlyouts().empty(); }));
    ASSERT_TRUE(WaitForScript("!VynBehaviors.behaviorOf(padded).flyoutOpen"));
    EXPECT_EQ(Eval("String(window.paddedChanges || 0)"), "0");
    EXPECT_TRUE(WaitForScript("padded.selectionStart === 0 && padded.selectionEnd === 2"))
        << Eval("padded.selectionStart + ',' + padded.selectionEnd");
    EXPECT_EQ(Eval("document.activeElement === padded && document.hasFocus()"), "true")
        << "the field kept the keyboard";

    // Enter without typing closes it without a commit.
    Eval("padded.setSelectionRange(2, 2)");
    ASSERT_TRUE(ClickInto("padded"));
    ASSERT_TRUE(uitest::WaitFor(flyoutShown));
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(padded).flyoutOpen"));
    uitest::PressKey("Return");
    ASSERT_TRUE(uitest::WaitFor([] { return GetOpenFlyouts().empty(); }));
    ASSERT_TRUE(WaitForScript("!VynBehaviors.behaviorOf(padded).flyoutOpen"));
    EXPECT_FALSE(WaitForScript("window.paddedChanges > 0", 500));

    // Typed while open (the keys go to the field), Enter commits from the close.
    Eval("padded.setSelectionRange(2, 2)");
    ASSERT_TRUE(ClickInto("padded"));
    ASSERT_TRUE(uitest::WaitFor(flyoutShown));
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(padded).flyoutOpen"));
    uitest::PressKey("7");
    ASSERT_TRUE(WaitForScript("padded.value === '7'")) << Value("padded");
    uitest::PressKey("8");
    ASSERT_TRUE(WaitForScript("padded.value === '78'")) << Value("padded");
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("window.paddedChanges === 1")) << Value("padded");
    EXPECT_EQ(Eval("padded.numericValue"), "78");
}

} // namespace
