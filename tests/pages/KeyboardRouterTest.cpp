// Keys through the router with real key presses (XTest) on a window with a page: Alt, the shortcut keys
// an edited field keeps, Escape's cascade, typed characters for the coordinate input, Enter repeating
// the last command, and a key the running command registered.
#include "PagesFixture.h"

#include "com/Dispatch.h"
#include "core/Log.h"
#include "core/SettingsFile.h"
#include "document/GeometryDatabase.h"
#include "factory/CommandManager.h"
#include "factory/CommandUI.h"
#include "factory/EventWaitManager.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "objectmodel/CommandObject.h"
#include "objectmodel/ObjectModel.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkKeyboard.h"
#include "ui/KeyboardFocusState.h"
#include "ui/KeyboardRouter.h"
#include "ui/ShortcutKeyTable.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// A coordinate input that takes digits.
class DigitInput final : public ComImpl<TypedTextInput> {
public:
    bool AcceptsTypedChar(std::uint32_t ch) override { return ch >= '0' && ch <= '9'; }
    bool IsDisplayControl() override { return false; }
    bool IsDisplayed() override { return true; }
    void OnTyped(platform::WStringView text) override { typed += platform::ToUtf8(text); }
    std::string typed;
};

// A coordinate input that takes digits after asking the page something that takes a while (as a page's
// own input answers through the page bridge), so that the keys typed next arrive while it waits.
class AskingDigitInput final : public ComImpl<TypedTextInput> {
public:
    // While busy runs for 40 ms in the page, the call waits for its answer, and key events that
    // arrive meanwhile may be dispatched inside this very call. With page null nothing is asked
    // and the answer is immediate.
    bool AcceptsTypedChar(std::uint32_t ch) override {
        if (page) {
            const Variant ms = Variant::Int(40);
            InvokeByName(page.Get(), u"busy", DISPATCH_METHOD, &ms, 1, nullptr);
        }
        return ch >= '0' && ch <= '9';
    }
    bool IsDisplayControl() override { return false; }
    bool IsDisplayed() override { return true; }
    void OnTyped(platform::WStringView text) override { typed += platform::ToUtf8(text); }
    ComPtr<IDispatch> page;
    std::string typed;
};

// A keyboard target that takes the Q key.
class QTarget final : public ComImpl<KeyboardTarget> {
public:
    // Every key is recorded, but only Q is reported as handled, so the others go on to the page.
    // The code of a letter key is its capital letter, whether or not Shift is down.
    void OnKeyDown(std::uint32_t key, std::int64_t, bool& handled, bool&) override {
        keys.push_back(key);
        handled = key == 'Q';
    }
    std::vector<std::uint32_t> keys;
};

// The router, the shortcut table, the command manager and the focus state are shared by the whole
// process. SetUp therefore puts test doubles and a temporary folder in place, and TearDown has to
// undo each of them before the next test.
class KeyboardRouterTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be
        // checked here before the window is used.
        if (HasFatalFailure())
            return;
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vyn_keys_XXXXXX";
        dir = mkdtemp(pattern);
        dir += "/";
        previousSettings = core::GetSettingsFile().GetPath();
        core::GetSettingsFile().SetPath(platform::FromUtf8(dir + "vyn.ini"));
        // The file has to exist before the object model is released, so that a model built
        // afterwards reads this setting.
        std::ofstream(dir + "vyn.ini") << "[UI]\nCommandLineTypeTextEntry=y\n";
        ReleaseObjectModel(); // the UI settings of this file
        std::ofstream(dir + "radius.js") << "// radius\n";
        std::ofstream(dir + "radius.htm") << "<p>radius</p>\n";
        CommandManager& m = *GetCommandManager();
        m.SetCommandsDir(platform::FromUtf8(dir));
        // No script process is started: the starter merely reports success, and the sender below
        // notes what would have been run.
        m.SetScriptProcessStarter([] { return true; });
        m.SetScriptPathSender([this](platform::WStringView path) {
            // Only the file name is kept, because the folder differs on each run:
            // /tmp/vyn_keys_ab12cd/radius.js is noted as radius.js.
            sent.push_back(platform::ToUtf8(path.substr(path.rfind(u'/') + 1)));
            return true;
        });
        SetCommandUI(&GetHeadlessCommandUI());
        InstallKeyboardRouting();
        InstallShortcutKeys();
        ShortcutKeyTable& table = GetShortcutKeyTable();
        table.Load();
        // Set after Load so that these entries replace loaded ones of the same name. Each script
        // writes its key to the log, which is where Ran() looks for it.
        for (const char16_t* key : {u"Ctrl+S", u"Ctrl+C", u"F1", u"X"})
            table.GetEntries()[key] = u"script:vyn.log(\"shortcut ran: " + platform::WString(key) + u"\");";
        Open("vyn://ui/keys.htm");
        GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
        gtk_window_present(GTK_WINDOW(widget));
        // The result is stored and not asserted, since a window manager may refuse the focus; the
        // tests that press keys then skip themselves.
        focused = uitest::WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(widget)); });
    }
    void TearDown() override {
        CommandManager& m = *GetCommandManager();
        // A command still running after a failed test is finished first, while the manager is
        // still set up as the test left it.
        if (m.IsCommandRunning())
            m.OnCommandFinished();
        m.pendingCommand = nullptr;
        m.lastRepeatableCommand = nullptr;
        m.commandInfoCache.clear();
        m.SetScriptProcessStarter(nullptr);
        m.SetScriptPathSender(nullptr);
        m.SetCommandsDir(core::GetCommandsDir());
        GetEventWaitManager()->ClearQueuedEvents();
        // The functions set by tests refer to local variables of the test body, which are gone by
        // now, so they must not stay installed.
        GetKeyRouterServices() = KeyRouterServices();
        GetKeyboardFocusState().textFieldFocused = false;
        GetKeyboardFocusState().commandShortcutTexts.clear();
        GetShortcutKeyTable().GetEntries().clear();
        GetShortcutKeyTable().Load();
        SetKeyMessageHandler({});
        // Drops the objects a test added, so the next one starts with an empty document.
        GetGeometryDatabase()->BeginNewDocument();
        PagesFixture::TearDown();
        ReleaseObjectModel();
        // Flushed while the path still points to the temporary file, so pending values don't end
        // up in the previous settings file. The folder can be removed only after that.
        core::GetSettingsFile().Flush();
        core::GetSettingsFile().SetPath(previousSettings);
        std::filesystem::remove_all(dir);
    }
    // Presses the key, then F2 (which nothing takes) as a marker, and waits until the page saw the marker.
    bool Press(const std::string& key, const std::vector<std::string>& modifiers = {}) {
        // A marker left from an earlier press would end the wait at once, before the new key was
        // processed.
        reports.erase(std::remove(reports.begin(), reports.end(), "down F2"), reports.end());
        uitest::PressKey(key, modifiers);
        // Key events arrive in order, so once the page has reported F2 the key before it has been
        // routed too. That is what lets a test conclude from a missing report that the key was not
        // passed on.
        uitest::PressKey("F2");
        const bool seen = uitest::WaitFor([this] { return Saw("down F2"); });
        uitest::Settle();
        return seen;
    }
    std::string Reports() {
        std::string text;
        for (const std::string& r : reports)
            text += "[" + r + "]";
        return text;
    }
    bool Saw(const std::string& report) {
        return std::find(reports.begin(), reports.end(), report) != reports.end();
    }
    // This is a plain text search, so a key whose name begins another key's name would match both;
    // none of the four entries set up here does.
    static bool Ran(const std::string& key) {
        return core::ReadLog().find("shortcut ran: " + key) != std::string::npos;
    }

    std::string dir;
    platform::WString previousSettings;
    std::vector<std::string> sent;
    bool focused = false;
};

TEST_F(KeyboardRouterTest, AltAloneIsTakenAndAnEditedFieldKeepsItsKeysButCtrlS) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ASSERT_TRUE(Press("Alt_L"));
    EXPECT_FALSE(Saw("down Alt")) << "Alt alone would put the window into menu mode";

    // Without an edited field Ctrl+C is the table's.
    ASSERT_TRUE(Press("c", {"Control_L"}));
    EXPECT_TRUE(Ran("Ctrl+C"));
    EXPECT_FALSE(Saw("down ctrl+c"));

    // The click gives the field the focus, but the flag follows later through the page, so the
    // shortcuts are pressed only once it is set.
    const auto [x, y] = Centre("#field");
    uitest::Click(x, y);
    ASSERT_TRUE(uitest::WaitFor([] { return GetKeyboardFocusState().textFieldFocused; }));
    // Removes the reports from the first half, so the checks below see only keys pressed while the
    // field was focused.
    reports.clear();
    ASSERT_TRUE(Press("v", {"Control_L"}));
    ASSERT_TRUE(Press("F1"));
    ASSERT_TRUE(Press("s", {"Control_L"}));
    Snapshot("keys_edited_field");
    EXPECT_TRUE(Saw("down ctrl+v")) << "Ctrl+V pastes into the field " << Reports();
    EXPECT_TRUE(Saw("down F1")) << "F1 without Ctrl stays with the field";
    EXPECT_FALSE(Ran("F1"));
    EXPECT_TRUE(Ran("Ctrl+S"));
    EXPECT_FALSE(Saw("down ctrl+s")) << "a shortcut that ran is not passed on";
}

TEST_F(KeyboardRouterTest, TheKeyboardTargetTakesKeysFirst) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ComPtr<QTarget> target = MakeCom<QTarget>();
    SetKeyboardTarget(target.Get());
    ASSERT_TRUE(Press("q"));
    ASSERT_TRUE(Press("w"));
    ClearKeyboardTarget();
    EXPECT_FALSE(Saw("down q"));
    EXPECT_TRUE(Saw("down w"));
    // The target also sees W and the F2 markers, so only Q is counted. Exactly one means that a
    // single press is not offered to it twice.
    EXPECT_EQ(std::count(target->keys.begin(), target->keys.end(), std::uint32_t('Q')), 1);
}

TEST_F(KeyboardRouterTest, EscapeDeselectsFirstThenHidesControlPointsAndIsNeverPassedOn) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    GeometryDatabase& document = *GetGeometryDatabase();
    // One object only shows its points and the other is only selected, so each step of the cascade
    // changes a different object and can be checked by itself.
    CComClassPtr<Curve> shown(CreateRectangleObject(ParamPlane(), 10, 5));
    CComClassPtr<Curve> selected(CreateRectangleObject(ParamPlane(), 4, 2));
    document.AddObject(shown.Get());
    document.AddObject(selected.Get());
    shown->SetShowPoints(true);
    selected->SetSelected(true);
    // Taken after the objects are prepared, so an increase can only come from the key presses.
    const std::uint64_t revision = GetDatabaseRevision();

    ASSERT_TRUE(Press("Escape"));
    EXPECT_FALSE(selected->IsSelected());
    EXPECT_TRUE(shown->GetShowPoints()) << "the first Escape only deselects";
    ASSERT_TRUE(Press("Escape"));
    EXPECT_FALSE(shown->GetShowPoints());
    EXPECT_GT(GetDatabaseRevision(), revision);
    EXPECT_FALSE(Saw("down Escape"));
}

TEST_F(KeyboardRouterTest, ATypedDigitGoesToTheFirstCoordinateInputABlankDoesNot) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    // Without this setting, read from the file written in SetUp, the test would not show what it
    // is meant to.
    ASSERT_TRUE(GetUIObject()->Settings().commandLineTypeTextEntry);
    ComPtr<DigitInput> input = MakeCom<DigitInput>();
    GetKeyRouterServices().firstCoordinateInput = [&] { return ComPtr<TypedTextInput>(input.Get()); };
    // The digit passes AcceptsTypedChar, reaches OnTyped and is not reported by the page. The
    // blank is refused there, so typed stays "5".
    ASSERT_TRUE(Press("5"));
    ASSERT_TRUE(Press("space"));
    EXPECT_EQ(input->typed, "5");
    EXPECT_FALSE(Saw("down 5"));
    EXPECT_TRUE(Saw("down  ")) << "the blank goes on to the page";
}

// Keys typed quickly while the program asks a page about the first one are routed after it, in order
// (the loop that waits for the page brought them in first, and the field ended up "321").
TEST_F(KeyboardRouterTest, KeysTypedWhileThePageIsAskedAboutTheFirstKeepTheirOrder) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    ComPtr<AskingDigitInput> input = MakeCom<AskingDigitInput>();
    // The page hands over an object of its own, which is kept so that the input can call back into
    // the page from AcceptsTypedChar.
    tester->Add(u"keep", DISPATCH_METHOD, [&](std::vector<Variant>& args, Variant*, WORD) {
        if (!args.empty() && args[0].vt == VT_DISPATCH)
            input->page = args[0].pdispVal;
        return S_OK;
    });
    // The busy function spins without returning, so the page really is occupied for the given time
    // and later keys pile up behind the first.
    ASSERT_EQ(Eval("tester.keep({busy: function (ms) { var t = Date.now(); while (Date.now() - t < ms) {} "
                   "return true; }}); 'kept'"),
              "kept");
    ASSERT_TRUE(input->page);
    GetKeyRouterServices().firstCoordinateInput = [&] { return ComPtr<TypedTextInput>(input.Get()); };
    // The input is asked as the main window's would be (the test's window is no main window).
    GetKeyRouterServices().focusWindow = [] { return platform::HWND(nullptr); };
    // Six digits at 40 ms each keep the input asking for about a quarter of a second, longer than
    // quick typing takes, so keys arrive during a wait.
    uitest::TypeKeys({"1", "2", "3", "4", "5", "6"});
    ASSERT_TRUE(uitest::WaitFor([&] { return input->typed.size() >= 6; })) << input->typed;
    EXPECT_EQ(input->typed, "123456");
    // Keys typed once nothing waits are not held: each is routed at once.
    input->page = nullptr;
    ASSERT_TRUE(Press("7"));
    EXPECT_EQ(input->typed, "1234567");
}

TEST_F(KeyboardRouterTest, EnterRepeatsTheLastCommandAndARegisteredKeyReachesTheRunningCommand) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    CommandManager& m = *GetCommandManager();
    ASSERT_TRUE(m.ExecCommand(u"radius"));
    // The start is not finished when ExecCommand returns; the wait calls OnIdle itself on each
    // pass until the command counts as running.
    ASSERT_TRUE(uitest::WaitFor([&] {
        m.OnIdle();
        return m.IsCommandRunning();
    }));
    // While it runs the command's own key is posted to it, not run from the table.
    BStr key(u"x");
    // The table has an entry for X as well, so this shows which of the two wins while a command
    // runs.
    ASSERT_EQ(GetCommandObject()->registerCommandSpecificShortcutKey(key.Get()), S_OK);
    ASSERT_TRUE(Press("x"));
    const auto& events = GetEventWaitManager()->GetQueuedEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().text, u"x");
    EXPECT_FALSE(Ran("X"));
    m.OnCommandFinished();
    // Finishing the command drops its registered keys; otherwise the last press below would still
    // be taken for the command.
    EXPECT_TRUE(GetKeyboardFocusState().commandShortcutTexts.empty());

    // Nothing runs: Enter starts the last command again.
    ASSERT_TRUE(Press("Return"));
    ASSERT_TRUE(uitest::WaitFor([&] {
        m.OnIdle();
        return m.IsCommandRunning();
    }));
    // The same script sent twice shows that Enter ran radius again: the first entry is from
    // ExecCommand, the second from the key.
    EXPECT_EQ(sent, (std::vector<std::string>{"radius.js", "radius.js"}));
    m.OnCommandFinished();
    // With the command gone the key is the table's again.
    ASSERT_TRUE(Press("x"));
    EXPECT_TRUE(Ran("X"));
}

TEST_F(KeyboardRouterTest, KeyEventsBecomeMessagesOfThePhysicalKeyAndTheLayoutAnswersForIt) {
    // The layout's answers (the test display's US keyboard).
    EXPECT_EQ(platform::gtk::VkKeyScan(u'a'), 0x41);
    // The low byte is the key and 0x100 means Shift: A is 0x41 with Shift, giving 0x141, and ! is
    // the 1 key, 0x31, with Shift, giving 0x131.
    EXPECT_EQ(platform::gtk::VkKeyScan(u'A'), 0x141);
    EXPECT_EQ(platform::gtk::VkKeyScan(u'!'), 0x131);
    EXPECT_EQ(platform::gtk::VkKeyScan(u';'), 0xBA);
    EXPECT_EQ(platform::gtk::MapVirtualKeyToChar(0xBA), u';');
    EXPECT_EQ(platform::gtk::MapVirtualKeyToChar(0x41), u'A');
    EXPECT_EQ(platform::gtk::MapVirtualKeyToChar(0xB3), 0) << "a media key types nothing";
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    std::vector<platform::MSG> messages;
    SetKeyMessageHandler([&](const platform::MSG& msg, bool&) {
        // Press() sends F2 after each key, and VK_F1 + 1 is F2. Without this filter its messages
        // would appear in each expected sequence.
        if (msg.wParam != platform::gtk::VK_F1 + 1) // not the marker
            messages.push_back(msg);
    });
    // Turns the messages into "message:wParam " pairs and empties the list, so each comparison
    // covers only the presses since the last call.
    auto take = [&] {
        std::string text;
        for (const platform::MSG& msg : messages)
            text += std::to_string(msg.message) + ":" + std::to_string(msg.wParam) + " ";
        messages.clear();
        return text;
    };
    using namespace platform;
    const std::string down = std::to_string(WM_KEYDOWN), up = std::to_string(WM_KEYUP),
                      ch = std::to_string(WM_CHAR), sysDown = std::to_string(WM_SYSKEYDOWN),
                      sysUp = std::to_string(WM_SYSKEYUP), sysChar = std::to_string(WM_SYSCHAR);
    ASSERT_TRUE(Press("1", {"Shift_L"}));
    // 16 is Shift and 49 the 1 key. Key messages carry the physical key, while the character
    // message between them carries what was typed, 33 for the exclamation mark.
    EXPECT_EQ(take(), down + ":16 " + down + ":49 " + ch + ":33 " + up + ":49 " + up + ":16 ")
        << "Shift+1 is the key 1 typing !";
    ASSERT_TRUE(Press("Return"));
    EXPECT_EQ(take(), down + ":13 " + ch + ":13 " + up + ":13 ");
    ASSERT_TRUE(Press("x", {"Alt_L"}));
    // With Alt held, every message is of the system kind, including the release of Alt itself. 18
    // is Alt, 88 the X key and 120 the small x it types.
    EXPECT_EQ(take(),
              sysDown + ":18 " + sysDown + ":88 " + sysChar + ":120 " + sysUp + ":88 " + sysUp + ":18 ");
    ASSERT_TRUE(Press("F10"));
    // F10 is a system key even without Alt, and it types nothing, so no character message comes
    // between press and release.
    EXPECT_EQ(take(), sysDown + ":121 " + sysUp + ":121 ");
    const int media = XKeysymToKeycode(static_cast<Display*>(platform::gtk::GetX11Display()),
                                       XStringToKeysym("XF86AudioPlay"));
    // The key code is 0 when the keyboard layout has no such key; there is nothing to press then,
    // and this part is left out.
    if (media) {
        ASSERT_TRUE(Press("XF86AudioPlay"));
        // 179 is 0xB3, the key that MapVirtualKeyToChar answered with 0 above, so there is a press
        // and a release but no character.
        EXPECT_EQ(take(), down + ":179 " + up + ":179 ");
        EXPECT_FALSE(GetShortcutKeyTable().Lookup(0xB3, false, false, false));
    }
}

} // namespace
