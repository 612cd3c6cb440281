// Turning command texts into commands: the records and their cache, the config line, inline scripts and
// script files run in this process, command sets from their lists, and the options scripts keep.
#include "CommandTestSupport.h"

#include "objectmodel/ObjectModel.h"

#include <string>

namespace {

class CommandLookupTest : public CommandsFolderTest {
protected:
    void TearDown() override {
        ReleaseObjectModel();
        CommandsFolderTest::TearDown();
    }
    // A value the scripts of a test leave in the command object.
    bool ScriptSet(const char16_t* name) { return GetCommandObject()->Options().count(name) != 0; }
};

TEST_F(CommandLookupTest, RecordsSplitAtTheFirstBlankAndAreCachedByExactText) {
    Write("line.js", "");
    Write("line.htm", "");
    Write("Line.js", "");
    CommandInfo* info = manager().GetCommandInfo(u"line from  here to there");
    EXPECT_EQ(info->name, u"line");
    EXPECT_EQ(info->args, u"from  here to there");
    EXPECT_EQ(info->scriptFile, u"line.js");
    EXPECT_EQ(info->uiFile, u"line.htm");
    EXPECT_EQ(manager().GetCommandInfo(u"line from  here to there"), info);

    // Another text is another record; its files are found whatever their letter case, the exact name
    // first (shortcut keys bind "Delete" and "Save", the files are delete.js and save.js).
    CommandInfo* upper = manager().GetCommandInfo(u"Line");
    EXPECT_NE(upper, manager().GetCommandInfo(u"line"));
    EXPECT_EQ(upper->scriptFile, u"Line.js");
    EXPECT_EQ(upper->uiFile, u"line.htm");
    Write("delete.js", "");
    EXPECT_EQ(manager().GetCommandInfo(u"DELETE")->scriptFile, u"delete.js");
    EXPECT_EQ(manager().GetCommandInfo(u"DELETE")->uiFile, u"");
    EXPECT_EQ(manager().GetCommandInfo(u"../line")->scriptFile, u"");
    EXPECT_EQ(manager().GetCommandInfo(u"nothing")->scriptFile, u"");
    EXPECT_FALSE(manager().GetCommandInfo(u"nothing")->IsRunnable());
}

TEST_F(CommandLookupTest, ConfigFlagsAreReadFromTheFirstLineOnlyInAnyCase) {
    struct Case {
        const char* script;
        bool norepeat;
        bool noautolaunch;
    } cases[] = {
        {"// config: norepeat\n", true, false},
        {"var x = 1; // config:\tNoAutoLaunch\tNOREPEAT\r\nvar y;", true, true},
        {"// config: other noautolaunch", false, true},
        {"\n// config: norepeat noautolaunch\n", false, false},
        {"// Config: norepeat\n", false, false},
        {"// config:norepeat\n", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "c" + std::to_string(n++);
        Write(name + ".js", c.script);
        CommandInfo* info = manager().GetCommandInfo(platform::FromUtf8(name));
        EXPECT_EQ(info->norepeat, c.norepeat) << c.script;
        EXPECT_EQ(info->noautolaunch, c.noautolaunch) << c.script;
    }
}

TEST_F(CommandLookupTest, InlineScriptsRunHereAndReportTheirFailure) {
    GetObjectModel();
    EXPECT_TRUE(manager().ExecCommand(u"script:vyn.command.setOption('inline', 1)"));
    EXPECT_TRUE(ScriptSet(u"inline"));
    EXPECT_FALSE(manager().IsCommandRunning());
    EXPECT_FALSE(manager().ExecCommand(u"script:throw new Error('no')"));
    EXPECT_FALSE(manager().ExecCommand(u"script:)("));
    // Not a command, not a file: the text itself runs.
    EXPECT_TRUE(manager().ExecCommand(u"vyn.command.setOption('fallback', 1)"));
    EXPECT_TRUE(ScriptSet(u"fallback"));
    EXPECT_FALSE(manager().ExecCommand(u"vyn.command.setOption('refused', 1)", false, true));
    EXPECT_FALSE(ScriptSet(u"refused"));
}

TEST_F(CommandLookupTest, ScriptPrefixAloneIsACommandName) {
    Write("script:.js", "");
    EXPECT_TRUE(manager().ExecCommand(u"script:"));
    EXPECT_EQ(Pending(), u"script:");
}

TEST_F(CommandLookupTest, ScriptFilesRunInThisProcess) {
    GetObjectModel();
    Write("tool.js", "vyn.command.setOption('tool', 1);");
    Write("broken.js", "vyn.command.setOption('before', 1);\nundefinedFunction();\n");
    Write("empty.js", "");
    // Not in the commands folder (the tests' folder is): by their full path, with or without extension.
    manager().SetCommandsDir(platform::FromUtf8(dir + "elsewhere/"));
    EXPECT_TRUE(manager().ExecCommand(Path("tool")));
    EXPECT_TRUE(ScriptSet(u"tool"));
    EXPECT_FALSE(manager().ExecCommand(Path("broken.js")));
    EXPECT_TRUE(ScriptSet(u"before"));
    // An empty file runs its own name as text, which fails.
    EXPECT_FALSE(manager().ExecCommand(Path("empty.js")));
    EXPECT_FALSE(manager().IsCommandRunning());
    EXPECT_EQ(Pending(), u"");
}

TEST_F(CommandLookupTest, CommandSetsListTheirCommandsInFileOrder) {
    Write("line.js", "");
    Write("line.htm", "");
    Write("arc.js", "// config: noautolaunch\n");
    Write("arc.htm", "");
    Write("curves.xml", "<?xml version=\"1.0\"?>\n<commandset>\n  <command>line</command>\n"
                        "  <command></command>\n  <command>arc</command>\n</commandset>\n");
    CommandSet* set = manager().GetCommandSet(u"curves");
    ASSERT_EQ(set->commands.size(), 2u);
    EXPECT_EQ(set->commands[0]->fullText, u"line");
    EXPECT_EQ(set->commands[1]->fullText, u"arc");
    EXPECT_EQ(set->commands[1]->commandSet, set);
    EXPECT_EQ(set->uiFile, u"curves.htm");
    EXPECT_EQ(manager().GetCommandSet(u"curves"), set);

    // A damaged list keeps nothing; a missing one is empty; running either does nothing.
    Write("broken.xml", "<commandset><command>line</command>");
    EXPECT_TRUE(manager().GetCommandSet(u"broken")->commands.empty());
    manager().ExecCommandSet(u"missing");
    EXPECT_EQ(Pending(), u"");
}

TEST_F(CommandLookupTest, ARememberedNoAutoLaunchCommandOnlyShowsTheSetsPage) {
    Write("line.js", "");
    Write("line.htm", "");
    Write("arc.js", "// config: NOAUTOLAUNCH\n");
    Write("arc.htm", "");
    Write("curves.xml", "<commandset><command>line</command><command>arc</command></commandset>");
    Write("curves.htm", "");
    CommandSet* set = manager().GetCommandSet(u"curves");
    manager().ExecCommandSet(u"curves"); // the first command launches
    EXPECT_EQ(Pending(), u"line");
    Pump();
    manager().OnCommandFinished();
    EXPECT_EQ(set->lastCommand, set->commands[0]);

    set->lastCommand = set->commands[1];
    ui().commandSet = HeadlessCommandUI::Panel();
    manager().ExecCommandSet(u"curves");
    EXPECT_EQ(Pending(), u"");
    EXPECT_EQ(ui().commandSet.loading, u"vyn://commands/curves.htm");
    EXPECT_EQ(manager().currentCommandSet, set);
    Pump(); // the idle step shows it
    EXPECT_EQ(ui().commandSet.pushed, std::vector<std::u16string>{u"vyn://commands/curves.htm"});
    EXPECT_FALSE(manager().IsCommandRunning());
}

TEST_F(CommandLookupTest, OptionsAreKeptByExactName) {
    Variant value = Variant::Int(3);
    EXPECT_FALSE(manager().GetOption(u"never", value));
    EXPECT_EQ(value.vt, VT_EMPTY);
    manager().SetOption(u"Radius", Variant::Double(2.5));
    ASSERT_TRUE(manager().GetOption(u"Radius", value));
    EXPECT_EQ(value.vt, VT_R8);
    EXPECT_FALSE(manager().GetOption(u"radius", value));
    manager().SetOption(u"Radius", Variant::String(u"x"));
    ASSERT_TRUE(manager().GetOption(u"Radius", value));
    EXPECT_EQ(value.StringView(), u"x");
}

} // namespace
