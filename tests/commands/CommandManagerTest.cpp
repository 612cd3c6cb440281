// The life of a command on a manual clock with the headless UI and a stand-in script process: who waits
// for whom when commands follow each other, cancels and the kill of a hung script, the repeat checkbox,
// buttons, the "Calculating" indicator and the built-in commands.
#include "CommandTestSupport.h"

#include "document/UndoManager.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// No script runs here: two callbacks replace the script process, one answering whether it starts,
// the other recording the path it is sent. The test plays the worker and calls Finish() when the
// script is meant to have ended, so a command stays running until then unless the manager ends it
// itself.
class CommandManagerTest : public CommandTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn_commands_XXXXXX";
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        dir = mkdtemp(pattern);
        // Write and the path checks append file names directly, so the slash has to be part of
        // dir.
        dir += "/";
        manager().SetCommandsDir(platform::FromUtf8(dir));
        // Reads the member at each call, so a test can change processStarts after SetUp.
        manager().SetScriptProcessStarter([this] { return processStarts; });
        manager().SetScriptPathSender([this](platform::WStringView path) {
            // Recorded before onSend and before the result is known, so sent also counts sends
            // that fail.
            sent.emplace_back(path);
            if (onSend)
                onSend();
            return sendSucceeds;
        });
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        (void)std::system(command.c_str());
        CommandTest::TearDown();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the manager looks for the file.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir + name) << text; }
    // The running command's text; empty when none.
    std::u16string Running() { return manager().GetRunningCommandText(); }
    std::u16string Pending() { return manager().pendingCommand ? manager().pendingCommand->fullText : u""; }
    // The script finished in the worker.
    void Finish() { manager().OnCommandFinished(); }
    bool RepeatCheckboxShown() { return ui().ElementAt(u"RepeatCheckbox").shown; }

    std::string dir;
    bool processStarts = true;
    bool sendSucceeds = true;
    std::function<void()> onSend;
    std::vector<std::u16string> sent;
};

TEST_F(CommandManagerTest, ACommandStartsOnceItsPanelsHaveLoaded) {
    Write("box.js", "");
    Write("box.htm", "");
    // A UI that is not idle holds the start back: the page is loading and the command is pending,
    // but a pump must not start it.
    ui().idle = false;
    EXPECT_TRUE(manager().ExecCommand(u"box"));
    EXPECT_EQ(Pending(), u"box");
    EXPECT_EQ(ui().command.loading, u"vyn://commands/box.htm");
    Pump();
    EXPECT_EQ(Running(), u"");
    ui().idle = true;
    Pump();
    EXPECT_EQ(Running(), u"box");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(platform::ToUtf8(sent[0]), dir + "box.js");
    EXPECT_EQ(ui().command.pushed, std::vector<std::u16string>{u"vyn://commands/box.htm"});
    // Undo recording is open for exactly the life of the command: on once it runs, off after the
    // finish.
    EXPECT_TRUE(GetUndoManager().IsRecording());
    Finish();
    EXPECT_EQ(Running(), u"");
    EXPECT_FALSE(GetUndoManager().IsRecording());
    EXPECT_TRUE(ui().command.pushed.empty()); // nothing follows: the panel is cleared
}

TEST_F(CommandManagerTest, ANewCommandWaitsForTheOldScriptToEnd) {
    Write("a.js", "");
    Write("b.js", "");
    manager().ExecCommand(u"a");
    Pump();
    ASSERT_EQ(Running(), u"a");
    manager().ExecCommand(u"a"); // the running command again: nothing
    EXPECT_EQ(Pending(), u"");
    EXPECT_FALSE(manager().IsCancelling());

    // Starting another command cancels the running one, but b stays pending until a has really
    // ended.
    manager().ExecCommand(u"b");
    EXPECT_EQ(Pending(), u"b");
    EXPECT_TRUE(manager().IsCancelling());
    // Half of the 1000 ms grace, so a is still running even though its cancel is out.
    Advance(500);
    EXPECT_EQ(Running(), u"a");
    EXPECT_NE(manager().cancelTimerId, 0u); // the loop keeps waking meanwhile
    Finish();                               // the script heard the cancel
    Pump();
    EXPECT_EQ(Running(), u"b");
    EXPECT_EQ(manager().cancelTimerId, 0u);
    // One send for a and one for b; asking for a again while it ran sent nothing.
    EXPECT_EQ(sent.size(), 2u);
}

// The grace counts from the first cancel: 600 + 400 = 1000 ms still leaves a running, and one more
// millisecond stops it and starts b. Had the second cancel restarted the clock, a would have
// lasted until 1600 ms.
TEST_F(CommandManagerTest, AScriptIgnoringItsCancelIsStoppedAfterTheGraceFromTheFirstCancel) {
    Write("a.js", "");
    Write("b.js", "");
    manager().ExecCommand(u"a");
    Pump();
    manager().CancelCommand(CancelReason_Escape);
    const std::uint32_t firstTick = manager().cancelStartTick;
    Advance(600);
    manager().CancelCommand(CancelReason_CancelButton); // keeps the first tick
    EXPECT_EQ(manager().cancelStartTick, firstTick);
    manager().ExecCommand(u"b");
    Advance(400); // 1000 ms after the first cancel: still within the grace
    EXPECT_EQ(Running(), u"a");
    Advance(1);
    EXPECT_EQ(Running(), u"b");
    EXPECT_FALSE(manager().IsCancelling());
}

TEST_F(CommandManagerTest, AFinishArrivingDuringTheSendIsHandledAfterIt) {
    Write("a.js", "");
    // The finish arrives from inside the sender, while the manager is still busy starting the
    // command.
    onSend = [this] { Finish(); };
    manager().ExecCommand(u"a");
    Pump();
    // The finish was posted back; the pump that ran the start also took it.
    EXPECT_EQ(Running(), u"");
    EXPECT_FALSE(GetUndoManager().IsRecording());

    // Seen step by step: right after the send the command still runs.
    bool runningAfterSend = false;
    onSend = [&] {
        Finish();
        runningAfterSend = manager().IsCommandRunning();
    };
    manager().ExecCommand(u"a");
    // Calls the idle step directly instead of pumping, so the posted finish stays in the queue and
    // the state between start and finish can be seen.
    GetCommandManager()->OnIdle();
    EXPECT_TRUE(runningAfterSend);
    EXPECT_EQ(Running(), u"a");
    Pump();
    EXPECT_EQ(Running(), u"");
}

// The checkbox needs both a page and a script without the norepeat flag: once has a page but
// forbids repeating, bare has no page. Each finish hides it again.
TEST_F(CommandManagerTest, TheRepeatCheckboxShowsOnlyForARepeatablePage) {
    Write("paged.js", "");
    Write("paged.htm", "");
    Write("once.js", "// config: NoRepeat\n");
    Write("once.htm", "");
    Write("bare.js", "");
    struct Case {
        const char16_t* command;
        bool shown;
    } cases[] = {{u"paged", true}, {u"once", false}, {u"bare", false}};
    for (const Case& c : cases) {
        manager().ExecCommand(c.command);
        Pump();
        ASSERT_EQ(Running(), c.command);
        EXPECT_EQ(RepeatCheckboxShown(), c.shown) << platform::ToUtf8(c.command);
        Finish();
        EXPECT_FALSE(RepeatCheckboxShown());
    }
}

TEST_F(CommandManagerTest, ATickedRepeatCheckboxStartsTheCommandAgain) {
    Write("paged.js", "");
    Write("paged.htm", "");
    Write("other.js", "");
    manager().ExecCommand(u"paged");
    Pump();
    // Ticked while the command runs; the finish makes the same command pending again, and the next
    // pump starts it, which is the second send.
    ui().ElementAt(u"RepeatCheckbox").value = Variant::Bool(true);
    Finish();
    EXPECT_EQ(Pending(), u"paged");
    Pump();
    EXPECT_EQ(Running(), u"paged");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(ui().command.pushed.empty()); // the page stays for the repeat

    // A cancel unticks it: the command ends for good.
    manager().CancelCommand(CancelReason_Escape);
    // Same finish as before, but the cancel has cleared the tick, so nothing becomes pending.
    Finish();
    Pump();
    EXPECT_EQ(Running(), u"");
    EXPECT_EQ(Pending(), u"");
}

TEST_F(CommandManagerTest, ScriptCommandsThatCannotStartAreReportedAndBuiltInsStillRun) {
    Write("a.js", "");
    // The failed start must leave neither a running nor a pending command, only one message with
    // the command's name in quotes.
    processStarts = false;
    manager().ExecCommand(u"a");
    Pump();
    EXPECT_EQ(Running(), u"");
    EXPECT_EQ(Pending(), u"");
    ASSERT_EQ(ui().messages.size(), 1u);
    EXPECT_NE(ui().messages[0].find(u"\"a\""), std::u16string::npos);

    int undone = 0;
    // Built-in commands need no script process, so this one runs although processStarts is still
    // false. Its body is called during the pump, as the running command and with undo recording
    // on, and the command has ended when the pump returns.
    manager().StartBuiltInCommand(u"undo", [&] {
        ++undone;
        EXPECT_EQ(Running(), u"undo");
        EXPECT_TRUE(GetUndoManager().IsRecording());
    });
    Pump();
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(Running(), u"");
    EXPECT_FALSE(GetUndoManager().IsRecording());
    EXPECT_EQ(manager().lastRepeatableCommand, manager().GetBuiltInCommand(u"undo"));
}

TEST_F(CommandManagerTest, ACommandWhoseScriptCannotBeSentEndsAtOnce) {
    Write("a.js", "");
    // The process starts but never receives the script, so no finish will come; the manager has to
    // end the command and close the undo recording itself.
    sendSucceeds = false;
    manager().ExecCommand(u"a");
    Pump();
    EXPECT_EQ(Running(), u"");
    EXPECT_FALSE(GetUndoManager().IsRecording());
}

TEST_F(CommandManagerTest, UndoAndUnitChangeRunThroughTheBuiltInCommands) {
    UndoCommandServices& services = GetUndoManager().GetCommandServices();
    ASSERT_TRUE(services.startCommand);
    int runs = 0;
    services.startCommand(u"redo", [&] { ++runs; });
    EXPECT_EQ(Pending(), u"redo");
    Pump();
    EXPECT_EQ(runs, 1);

    // Command-specific undo goes to the waiting script as an event.
    ComPtr<BasicWaitableObject> w = MakeCom<BasicWaitableObject>();
    // Posted instead of called, so that the event is raised while w is already waiting for it.
    tasks->Post([&] { services.postCommandEvent(u"undo"); });
    EXPECT_TRUE(w->WaitForEvent());
    EXPECT_EQ(w->eventText, u"undo");

    // A unit change outside a command is its own command, finished before the call returns.
    manager().RunBuiltInCommandNow(u"Change unit system", [&] { ++runs; });
    // There is no pump between the call and this check, so the count can go from 1 to 2 only
    // inside the call.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Running(), u"");
}

// A button matches either by command text or by set name. Running the set launches its first
// command, line, so both kinds light up, and both go out when it finishes.
TEST_F(CommandManagerTest, ButtonsFollowTheRunningCommandAndItsSet) {
    struct Button final : CommandButton {
        std::u16string text, set;
        bool active = false;
        int presented = 0;
        std::u16string GetCommandText() const override { return text; }
        std::u16string GetCommandSetName() const override { return set; }
        void SetActive(bool on) override { active = on; }
        void PresentSet() override { ++presented; }
    };
    Write("line.js", "");
    Write("line.htm", "");
    Write("curves.xml", "<commandset><command>line</command></commandset>");
    Write("curves.htm", "");
    Button lineButton, setButton, late;
    lineButton.text = u"line";
    setButton.set = u"curves";
    late.text = u"line";
    manager().RegisterCommandButton(&lineButton);
    manager().RegisterCommandButton(&setButton);
    manager().ExecCommandSet(u"curves");
    Pump();
    ASSERT_EQ(Running(), u"line");
    EXPECT_TRUE(lineButton.active);
    EXPECT_TRUE(setButton.active);
    EXPECT_GE(setButton.presented, 1);
    EXPECT_EQ(ui().commandSet.pushed, std::vector<std::u16string>{u"vyn://commands/curves.htm"});
    // Registering has to bring a button up to date at once, since no further start will do it.
    manager().RegisterCommandButton(&late); // attached while its command runs
    EXPECT_TRUE(late.active);
    Finish();
    EXPECT_FALSE(lineButton.active);
    EXPECT_FALSE(setButton.active);
    EXPECT_FALSE(late.active);
    // The manager holds plain pointers to these local buttons and outlives them, so each must be
    // unregistered before the test returns.
    manager().UnregisterCommandButton(&lineButton);
    manager().UnregisterCommandButton(&late);
    manager().UnregisterCommandButton(&setButton);
    EXPECT_TRUE(manager().commandButtons.empty());
    EXPECT_TRUE(manager().commandSetButtons.empty());
}

TEST_F(CommandManagerTest, CommandElementsAreShutDownWithTheCommand) {
    struct Element final : CommandElement {
        int shutdowns = 0;
        void Shutdown() override { ++shutdowns; }
    };
    Write("a.js", "");
    Write("a.htm", "");
    auto early = std::make_shared<Element>();
    manager().ExecCommand(u"a");
    // Added before the first pump, so starting the command must neither drop the element nor shut
    // it down early; the count of exactly one after the finish shows both.
    manager().AddCommandElement(early); // registered while pending: it belongs to the command
    Pump();
    Finish();
    EXPECT_EQ(early->shutdowns, 1);
    EXPECT_EQ(ui().command.shutdowns, 1); // the page's own shutdown
}

TEST_F(CommandManagerTest, CalculatingIndicatorShowsOnceAndHidesAtCommandEnd) {
    Write("a.js", "");
    manager().ExecCommand(u"a");
    Pump();
    manager().ShowCalculatingUI();
    manager().ShowCalculatingUI();
    EXPECT_TRUE(ui().ElementAt(u"Calculating").shown);
    EXPECT_TRUE(ui().busy);
    // ShowCalculatingUI was called twice, yet the palette headers are compacted only once more
    // than the palette state is saved; the second call must add nothing.
    EXPECT_EQ(std::count(ui().scripts.begin(), ui().scripts.end(), u"CompactPaletteHeaders"),
              std::count(ui().scripts.begin(), ui().scripts.end(), u"SaveCommandPaletteState") + 1);
    // Nothing hides the indicator explicitly: the end of the command has to clear it, the busy
    // state and the manager's own flag.
    Finish();
    EXPECT_FALSE(ui().ElementAt(u"Calculating").shown);
    EXPECT_FALSE(ui().busy);
    EXPECT_FALSE(manager().IsCalculatingShown());
}

} // namespace
