// The command manager with the side pane's real panels as its UI: a command's page shows in the command
// panel with its globals and one "Initialize" before the command starts, a page that never completes
// keeps the command from starting, a quicker second command replaces the first, and the end of a
// command tells the page's objects, runs its "Shutdown" and hides the panel.
#include "PagesFixture.h"

#include "core/FileUtilities.h"
#include "factory/CommandManager.h"
#include "ui/PanelCommandUI.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

class CommandManagerPanelsTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        vyn = MakeCom<TestHost>();
        SetPageGlobal("vyn", ComPtr<IDispatch>(vyn.Get()));
        // A commands folder whose scripts exist (the pages come from the tests' pages).
        char pattern[] = "/tmp/vyn_panels_XXXXXX";
        dir = mkdtemp(pattern);
        dir += "/";
        for (const char* name : {"radius", "second", "never"}) {
            std::ofstream(dir + name + ".js") << "// " << name << "\n";
            std::ofstream(dir + name + ".htm") << "<p>" << name << "</p>\n";
        }
        std::ofstream(dir + "pageless.js") << "// no page\n";
        std::ofstream(dir + "testset.xml") << "<commandset><command>second</command><command>radius</command>"
                                              "</commandset>\n";
        InstallPanelCommandUI();
        CommandManager& m = manager();
        m.SetCommandsDir(platform::FromUtf8(dir));
        m.SetScriptProcessStarter([] { return true; });
        m.SetScriptPathSender([this](platform::WStringView path) {
            sent.push_back(platform::ToUtf8(path.substr(path.rfind(u'/') + 1)));
            return true;
        });
        Open("vyn://ui/sidepane.htm");
        ASSERT_TRUE(uitest::WaitFor([] { return GetCommandUIContainer(CommandUIKind::Command) != nullptr; }))
            << "the command panel never registered";
    }
    void TearDown() override {
        CommandManager& m = manager();
        if (m.IsCommandRunning())
            m.OnCommandFinished();
        m.pendingCommand = nullptr;
        m.lastRepeatableCommand = nullptr; // (the records go with the caches)
        m.currentCommandSet = nullptr;
        m.commandInfoCache.clear();
        m.commandSetCache.clear();
        m.options.clear();
        m.SetScriptProcessStarter(nullptr);
        m.SetScriptPathSender(nullptr);
        m.SetCommandsDir(core::GetCommandsDir());
        SetCommandUI(nullptr);
        SetPageGlobal("vyn", nullptr);
        PagesFixture::TearDown();
        std::filesystem::remove_all(dir);
    }
    CommandManager& manager() { return *GetCommandManager(); }
    // The loop with the manager's idle step after every turn, as the program's main loop runs it.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        return uitest::WaitFor(
            [&] {
                manager().OnIdle();
                return done();
            },
            timeoutMs);
    }
    bool Reported(const std::string& text) {
        return std::find(reports.begin(), reports.end(), text) != reports.end();
    }
    std::string Displays() { return Eval("String(Array.from(cmdPanel.children).map(e => e.style.display))"); }

    ComPtr<TestHost> vyn;
    std::string dir;
    std::vector<std::string> sent;
};

TEST_F(CommandManagerPanelsTest, ACommandStartsOnceItsPageIsShownAndEndsWithItsShutdown) {
    ASSERT_TRUE(manager().ExecCommand(u"radius"));
    EXPECT_TRUE(manager().HasPendingCommand());
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); })) << "the command never started";
    EXPECT_EQ(sent, std::vector<std::string>{"radius.js"});
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize radius object object 5 1"); }))
        << "the page has vyn and vynCommandUI when its Initialize runs";
    EXPECT_EQ(
        std::count_if(reports.begin(), reports.end(), [](auto& r) { return r.starts_with("Initialize"); }),
        1);
    EXPECT_EQ(Eval("getComputedStyle(cmdPanel).display"), "block");
    EXPECT_EQ(GetPanelCommandUI().GetTopPageUrl(CommandPanel::Command), u"vyn://commands/radius.htm");
    EXPECT_EQ(Eval("calls.join()"), "save,compact none") << "the palette state is kept when the page shows";
    bool connected = false;
    EXPECT_EQ(GetCommandUIOption(u"radius", u"isConnected", connected), S_OK);
    EXPECT_TRUE(connected);
    Snapshot("manager_command_page");

    // The user's value is kept as the command's option when the command ends.
    Eval("cmdPanel.CommandUIContainer.GetElementById('radius').value = '9'");
    reports.clear();
    manager().OnCommandFinished();
    EXPECT_FALSE(manager().IsCommandRunning());
    EXPECT_EQ(reports, std::vector<std::string>{"Shutdown radius"});
    EXPECT_EQ(Eval("getComputedStyle(cmdPanel).display"), "none");
    EXPECT_EQ(Eval("calls.slice(-1).join()"), "restore");
    Variant kept;
    ASSERT_TRUE(manager().GetOption(u"vyn://commands/radius.htmradius", kept));
    EXPECT_EQ(kept.StringView(), u"9");

    // The next run of the command starts from it.
    reports.clear();
    ASSERT_TRUE(manager().ExecCommand(u"radius"));
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
    ASSERT_TRUE(uitest::WaitFor([this] { return !reports.empty(); }));
    EXPECT_EQ(reports.front(), "Initialize radius object object 9 1");
}

TEST_F(CommandManagerPanelsTest, APageThatNeverCompletesKeepsItsCommandFromStarting) {
    ASSERT_TRUE(manager().ExecCommand(u"never"));
    ASSERT_TRUE(RunUntil([this] { return Reported("never parsed"); }));
    // However long the loop runs, the command waits for its page.
    EXPECT_FALSE(RunUntil([&] { return manager().IsCommandRunning(); }, 300));
    EXPECT_FALSE(IsCommandUIIdle());
    EXPECT_FALSE(manager().IsCommandRunning());
    EXPECT_TRUE(sent.empty());

    // Two quick commands after it: only the second one's page shows, and only it runs.
    ASSERT_TRUE(manager().ExecCommand(u"radius"));
    ASSERT_TRUE(manager().ExecCommand(u"second"));
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
    EXPECT_EQ(sent, std::vector<std::string>{"second.js"});
    ASSERT_TRUE(uitest::WaitFor([this] { return Reported("Initialize second"); }));
    EXPECT_FALSE(Reported("Initialize never"));
    EXPECT_FALSE(Reported("Initialize radius object object 5 1"));
    EXPECT_EQ(Displays(), "block") << "one page in the panel";
    Snapshot("manager_second_page");
}

TEST_F(CommandManagerPanelsTest, TheRepeatBoxShowsOnlyForACommandWithAPage) {
    Eval("document.body.insertAdjacentHTML('beforeend', '<label id=\"RepeatCheckbox\" "
         "style=\"display: none\"><input type=\"checkbox\">Repeat</label>')");
    ASSERT_TRUE(manager().ExecCommand(u"second"));
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
    EXPECT_EQ(Eval("getComputedStyle(RepeatCheckbox).display"), "inline") << "shown as the page gave it";
    // A ticked box starts the command again when it ends.
    Eval("RepeatCheckbox.querySelector('input').checked = true");
    manager().OnCommandFinished();
    EXPECT_EQ(manager().pendingCommand, manager().GetCommandInfo(u"second"));
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
    EXPECT_EQ(sent, (std::vector<std::string>{"second.js", "second.js"}));

    // A cancel unticks it; the command without a page hides it.
    manager().CancelCommand(1);
    EXPECT_EQ(Eval("RepeatCheckbox.querySelector('input').checked"), "false");
    manager().OnCommandFinished();
    ASSERT_TRUE(manager().ExecCommand(u"pageless"));
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
    EXPECT_EQ(Eval("getComputedStyle(RepeatCheckbox).display"), "none");
}

// The set's page in the command-set panel: a click on one of its command buttons (real pointer input)
// starts that command in place of the running one; the buttons of the running command are active.
TEST_F(CommandManagerPanelsTest, ACommandButtonOfTheSetPageStartsItsCommand) {
    manager().ExecCommandSet(u"testset");
    ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
    EXPECT_EQ(sent, std::vector<std::string>{"second.js"}) << "the set's first command starts";
    const std::string frame =
        "Array.from(setPanel.querySelectorAll('iframe')).find(f => f.style.display === 'block')";
    ASSERT_TRUE(
        WaitForScript("!!(" + frame + ") && !!" + frame + ".contentDocument.getElementById('radiusButton')"));
    auto button = [&](const std::string& id) {
        return frame + ".contentDocument.getElementById('" + id + "')";
    };
    EXPECT_EQ(Eval(button("secondButton") + ".active"), "true");
    EXPECT_EQ(Eval(button("radiusButton") + ".active"), "false");
    EXPECT_EQ(Eval(button("secondButton") + ".classList.contains('active')"), "true");
    EXPECT_EQ(Eval(button("setOnly") + ".active"), "true")
        << "a button of the set is active with any of its commands";

    // Over the Radius button until its control saw the pointer, then a click.
    const std::string rect =
        "(function(){var a=" + frame + ".getBoundingClientRect(),r=" + button("radiusButton") +
        ".getBoundingClientRect();return [a.left+(r.left+r.right)/2,a.top+(r.top+r.bottom)/2]"
        ".map(Math.round).join(',');})()";
    const std::string behavior =
        frame + ".contentWindow.VynBehaviors.behaviorOf(" + button("radiusButton") + ")";
    // The page may still settle its frame's height: the pointer goes where the button is now, a pixel
    // to either side in turn so that every try is a move.
    int nudge = 0;
    ASSERT_TRUE(uitest::WaitFor([&] {
        int x = 0, y = 0;
        if (std::sscanf(Eval(rect).c_str(), "%d,%d", &x, &y) != 2)
            return false;
        const platform::Rect origin = uitest::WidgetScreenRect(panel->GetView()->GetWidget());
        uitest::MoveMouse(origin.left + x + (++nudge % 2), origin.top + y);
        uitest::Settle();
        return Eval(behavior + ".mouseState === 1") == "true";
    })) << "the button never saw the pointer";
    uitest::PressButton(1, true);
    uitest::PressButton(1, false);
    ASSERT_TRUE(RunUntil([&] { return sent.size() == 2; })) << "the click started nothing";
    EXPECT_EQ(sent.back(), "radius.js") << "the running command is cancelled and the clicked one runs";
    EXPECT_EQ(manager().runningCommand, manager().GetCommandInfo(u"radius"));
    EXPECT_EQ(Eval(button("radiusButton") + ".active"), "true");
    EXPECT_EQ(Eval(button("secondButton") + ".active"), "false");
    EXPECT_EQ(Eval(button("setOnly") + ".active"), "true");
    Snapshot("manager_set_button_clicked");
}

} // namespace
