// Commands from start to end with the real script process: the command's script runs in vyncompute
// against the program's object model, its factory's result lands in the document as one undo step named
// after the command, and a script that stops early, fails or dies leaves the document as it was.
#include <gtest/gtest.h>

#include "core/Singletons.h"
#include "document/GeometryDatabase.h"
#include "document/UndoManager.h"
#include "document/UndoRecord.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"
#include "factory/ComputeProcess.h"
#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"
#include "objectmodel/ObjectModel.h"
#include "platform/EventLoop.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <string>

namespace {

gboolean SetFlag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

class CommandEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn_e2e_XXXXXX";
        dir = mkdtemp(pattern);
        dir += "/";
        GetObjectModel();
        GetGeometryDatabase()->BeginNewDocument();
        GetUndoManager().Clear();
        manager().SetCommandsDir(platform::FromUtf8(dir));
        SetComputeScriptErrorHandler(
            [this](platform::WStringView, platform::WStringView text) { errors.emplace_back(text); });
    }
    void TearDown() override {
        SetComputeScriptErrorHandler(nullptr);
        core::SingletonObjectRegistry::DestroySingletons();
        ReleaseObjectModel();
        std::string command = "rm -rf '" + dir + "'";
        (void)std::system(command.c_str());
    }
    CommandManager& manager() { return *GetCommandManager(); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir + name) << text; }

    // Runs the main loop (dispatch, then the manager's idle step) until done holds or the time is up.
    bool RunUntil(const std::function<bool()>& done, std::uint32_t timeoutMs = 20000) {
        bool timedOut = false;
        GSource* timer = g_timeout_source_new(timeoutMs);
        g_source_set_callback(timer, SetFlag, &timedOut, nullptr);
        g_source_attach(timer, loop.GetContext());
        manager().OnIdle();
        platform::RunNested([&] { return timedOut || done(); },
                            [&](const platform::MSG& msg) {
                                platform::DispatchMessage(msg);
                                manager().OnIdle();
                            });
        g_source_destroy(timer);
        g_source_unref(timer);
        return done();
    }
    // Runs the command and waits until it has ended.
    void RunCommand(const char16_t* text) {
        ASSERT_TRUE(manager().ExecCommand(text));
        ASSERT_TRUE(RunUntil([&] { return manager().IsCommandRunning(); }));
        ASSERT_TRUE(RunUntil([&] { return !manager().IsCommandRunning(); }));
    }
    std::size_t Objects() { return GetGeometryDatabase()->GetObjectCount(); }

    platform::EventLoop loop;
    std::string dir;
    std::vector<std::u16string> errors;
};

const char* const kLineScript = "var m = vyn.vectorMath;\n"
                                "var f = vyn.command.createFactory('line');\n"
                                "f.setInput(0, m.createPoint(0, 0, 0));\n"
                                "f.setInput(1, m.createPoint(3, 4, 0));\n"
                                "f.update();\n";

TEST_F(CommandEndToEndTest, ALineCommandMakesOneCurveInOneUndoStep) {
    Write("line.js", std::string(kLineScript) + "f.commit();\n");
    RunCommand(u"line");
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : platform::ToUtf8(errors[0]));
    ASSERT_EQ(Objects(), 1u);
    EXPECT_TRUE(AsKind<Curve>(GetGeometryDatabase()->GetObjects()[0].Get()));
    const UndoManager& undo = GetUndoManager();
    ASSERT_EQ(undo.GetUndoCount(), 1u);
    EXPECT_EQ(undo.GetUndoRecords().back()->GetName(), u"line");
    EXPECT_FALSE(undo.IsRecording());
    EXPECT_FALSE(HasActiveFactories());

    // The user's undo runs as the built-in command "undo" and takes the curve away.
    GetUndoManager().UndoCommand();
    ASSERT_TRUE(RunUntil([&] { return Objects() == 0 && !manager().IsCommandRunning(); }, 5000));
    EXPECT_EQ(GetUndoManager().GetRedoCount(), 1u);
}

TEST_F(CommandEndToEndTest, AScriptThatEndsWithoutCommittingLeavesNothing) {
    Write("line.js", kLineScript);
    RunCommand(u"line");
    EXPECT_EQ(Objects(), 0u); // the preview went with its factory
    EXPECT_EQ(GetUndoManager().GetUndoCount(), 0u);
    EXPECT_FALSE(HasActiveFactories());
}

TEST_F(CommandEndToEndTest, AScriptThatThrowsReportsItsLineAndTheCommandEnds) {
    Write("line.js", std::string(kLineScript) + "noSuchFunction();\nf.commit();\n");
    RunCommand(u"line");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(u"Line 6"), std::u16string::npos) << platform::ToUtf8(errors[0]);
    EXPECT_NE(errors[0].find(u"line.js"), std::u16string::npos);
    EXPECT_EQ(Objects(), 0u);
    EXPECT_EQ(GetUndoManager().GetUndoCount(), 0u);
}

TEST_F(CommandEndToEndTest, ACrashedScriptProcessEndsItsCommandAtOnce) {
    Write("line.js", std::string(kLineScript) + "vyn.log('looping');\nfor (;;) {}\n");
    ASSERT_TRUE(manager().ExecCommand(u"line"));
    ASSERT_TRUE(RunUntil([&] { return Objects() == 1u; })); // the preview is there: the script loops
    ASSERT_TRUE(manager().IsCommandRunning());
    const pid_t pid = manager().m_scriptProcess.GetProcessId();
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    ASSERT_TRUE(RunUntil([&] { return !manager().IsCommandRunning(); }, 10000));
    EXPECT_EQ(Objects(), 0u);
    EXPECT_FALSE(GetUndoManager().IsRecording());
    EXPECT_EQ(GetUndoManager().GetUndoCount(), 0u);

    // The next command gets a new process.
    Write("line2.js", std::string(kLineScript) + "f.commit();\n");
    RunCommand(u"line2");
    EXPECT_EQ(Objects(), 1u);
    EXPECT_NE(manager().m_scriptProcess.GetProcessId(), pid);
}

} // namespace
