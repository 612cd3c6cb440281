/*
 * Checks the application's life from startup checks through the message loop to shutdown. The
 * steps object passed to the startup and shutdown code is replaced by one that records each call,
 * scripts the outcome of the checks and forwards most other steps to the real ones. Tests then
 * compare the recorded order, message boxes, exit code and log text. Other tests drive the loop
 * and the idle step with small windows that log what reaches them. Hooks and singletons are shared
 * by the process, so tests clear them or shut down before the next one starts.
 */
#include "core/Init.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/WorkerThread.h"
#include "display/ViewportManager.h"
#include "factory/CommandManager.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "ui/KeyboardRouter.h"
#include "ui/MainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::WString;

namespace {

// Steps that record their names; the checks and the outside effects are scripted, the rest forward.
class RecordingSteps : public core::ApplicationSteps {
public:
    std::vector<std::string> calls;
    // One entry for each message box, stored as caption, a bar and the text, so that one string
    // shows both.
    std::vector<std::string> boxes;
    std::vector<WString> args{u"vyn"};
    bool rendererOk = true;
    bool webPresent = true;
    // An empty value stands for an engine that is present but tells no version, which differs from
    // webPresent being false.
    std::optional<core::WebEngineVersion> webVersion = core::WebEngineVersion{2, 50, 0};
    // Replaces the wait the caller asks for, so a test with a stuck worker does not take the full
    // time.
    std::uint32_t workerWaitMs = 50;

    // Recorded without forwarding, so the test process keeps its own handling of exceptions.
    void InstallUnhandledExceptionHandler() override { calls.push_back("InstallUnhandledExceptionHandler"); }
    void RegisterClassObjects() override {
        Forward("RegisterClassObjects", [this] { ApplicationSteps::RegisterClassObjects(); });
    }
    void CreateMainWindowObject() override {
        Forward("CreateMainWindowObject", [this] { ApplicationSteps::CreateMainWindowObject(); });
    }
    // Hands out the scripted arguments in place of the test program's own command line. The first
    // entry is the program name.
    std::optional<std::vector<WString>> GetCommandLineArguments() override {
        calls.push_back("GetCommandLineArguments");
        return args;
    }
    // The path is part of the entry, so a test can check the step and its argument with one
    // comparison.
    void SetSettingsFilePath(const WString& path) override {
        calls.push_back("SetSettingsFilePath " + platform::ToUtf8(path));
    }
    void ChooseSettingsFilePath() override { calls.push_back("ChooseSettingsFilePath"); }
    void RegisterProtocolHandler() override {
        Forward("RegisterProtocolHandler", [this] { ApplicationSteps::RegisterProtocolHandler(); });
    }
    void ReadScreenDpi() override {
        Forward("ReadScreenDpi", [this] { ApplicationSteps::ReadScreenDpi(); });
    }
    bool CreateRenderer() override {
        calls.push_back("CreateRenderer");
        return rendererOk;
    }
    bool GetWebEngineVersion(std::optional<core::WebEngineVersion>& version) override {
        calls.push_back("GetWebEngineVersion");
        version = webVersion;
        return webPresent;
    }
    void ShowMessageBox(platform::WStringView text, platform::WStringView caption) override {
        calls.push_back("ShowMessageBox");
        boxes.push_back(platform::ToUtf8(caption) + "|" + platform::ToUtf8(text));
    }
    bool InitializeMainWindow() override {
        calls.push_back("InitializeMainWindow");
        // The window must exist before its handle can be used, so the real step runs first.
        // WM_CLOSE is posted and not sent: it waits in the queue until the message loop runs, so
        // the loop itself is exercised.
        const bool made = ApplicationSteps::InitializeMainWindow();
        // The window stays until it is closed: the user closes it at once.
        if (made)
            platform::PostMessage(GetMainWindowInstance()->GetHwnd(), platform::WM_CLOSE, 0, 0);
        return made;
    }
    void StopComputeProcesses() override {
        Forward("StopComputeProcesses", [this] { ApplicationSteps::StopComputeProcesses(); });
    }
    void SaveAllSettings() override {
        Forward("SaveAllSettings", [this] { ApplicationSteps::SaveAllSettings(); });
    }
    void QuitStrayComputeProcess() override {
        Forward("QuitStrayComputeProcess", [this] { ApplicationSteps::QuitStrayComputeProcess(); });
    }
    void DestroyAllWindows() override {
        Forward("DestroyAllWindows", [this] { ApplicationSteps::DestroyAllWindows(); });
    }
    void UnregisterProtocolHandler() override {
        Forward("UnregisterProtocolHandler", [this] { ApplicationSteps::UnregisterProtocolHandler(); });
    }
    void DisconnectMarshalledObjects() override {
        Forward("DisconnectMarshalledObjects", [this] { ApplicationSteps::DisconnectMarshalledObjects(); });
    }
    void ShutdownBackgroundWork() override {
        Forward("ShutdownBackgroundWork", [this] { ApplicationSteps::ShutdownBackgroundWork(); });
    }
    // The caller's timeout is ignored in favor of workerWaitMs; the real wait still decides the
    // result, which tells shutdown whether workers remain.
    bool WaitForWorkerThreads(std::uint32_t) override {
        calls.push_back("WaitForWorkerThreads");
        return ApplicationSteps::WaitForWorkerThreads(workerWaitMs);
    }
    void DestroySingletons() override {
        Forward("DestroySingletons", [this] { ApplicationSteps::DestroySingletons(); });
    }
    void ClearTlsData() override {
        Forward("ClearTlsData", [this] { ApplicationSteps::ClearTlsData(); });
    }
    // Only recorded, so no outside program is started by a test.
    void OpenFileAfterExit(const WString& path) override {
        calls.push_back("OpenFileAfterExit " + platform::ToUtf8(path));
    }

private:
    // The name is stored before the step runs, so a step appears ahead of others it may trigger,
    // and it is recorded even if it throws.
    template <class Step> void Forward(const char* name, Step step) {
        calls.push_back(name);
        step();
    }
};

// Expected order when no settings file is named on the command line. With one, SetSettingsFilePath
// takes the place of ChooseSettingsFilePath.
const std::vector<std::string> kStartupSteps = {"InstallUnhandledExceptionHandler",
                                                "RegisterClassObjects",
                                                "CreateMainWindowObject",
                                                "GetCommandLineArguments",
                                                "ChooseSettingsFilePath",
                                                "RegisterProtocolHandler",
                                                "ReadScreenDpi",
                                                "CreateRenderer",
                                                "GetWebEngineVersion",
                                                "InitializeMainWindow"};
// Expected order when the workers end in time and no file is set to open afterwards. Windows go
// before the background work, and the singletons go after the wait, since running workers may
// still use them.
const std::vector<std::string> kShutdownSteps = {
    "SaveAllSettings",           "QuitStrayComputeProcess",     "DestroyAllWindows",
    "UnregisterProtocolHandler", "DisconnectMarshalledObjects", "ShutdownBackgroundWork",
    "WaitForWorkerThreads",      "DestroySingletons",           "ClearTlsData"};

// The first list is taken by value, so the shared constants stay unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class InitTest : public ::testing::Test {
protected:
    // Declared before steps, so it is built first and destroyed last.
    platform::EventLoop loop; // the main window and the loop run on a fresh context
    RecordingSteps steps;
    // The hooks set by the loop test refer to its local variables, so they must be cleared before
    // another test runs the loop. The manager is looked up with the Find function, which gives
    // null after a shutdown that destroyed it.
    void TearDown() override {
        SetKeyMessageHandler({});
        SetGeometryRevisionSource({});
        SetViewportInvalidator({});
        if (CommandManager* manager = FindCommandManager())
            manager->SetIdleWork({});
        core::SetOpenFileAtShutdown(u"");
    }
};

TEST_F(InitTest, NormalRunStartsLoopsAndShutsDownInOrderWithExitCodeZero) {
    // The log carries over from earlier runs, so its text is saved here and cut off the front
    // below. If the log has become shorter in the meantime, the whole of it is examined.
    std::string before = core::ReadLog();
    EXPECT_EQ(core::RunApplication(steps), 0);
    EXPECT_EQ(steps.calls, Concat(kStartupSteps, kShutdownSteps));
    EXPECT_TRUE(steps.boxes.empty());
    EXPECT_EQ(FindMainWindowInstance(), nullptr); // destroyed with the singletons
    std::string log = core::ReadLog();
    std::string ours = log.size() > before.size() ? log.substr(before.size()) : log;
    ASSERT_NE(ours.find("Vyn starting up"), std::string::npos);
    // The first line of the run, with the source prefix.
    std::string firstLine = ours.substr(0, ours.find('\n'));
    // The message must stand in the first line written by this run, behind a prefix naming the
    // source file.
    EXPECT_NE(firstLine.find("Init.cpp "), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find(": Vyn starting up"), std::string::npos) << firstLine;
}

TEST_F(InitTest, FailedCheckShowsOneBoxAndStillShutsDownWithMinusOne) {
    struct Case {
        const char* name;
        bool rendererOk;
        bool webPresent;
        std::optional<core::WebEngineVersion> version;
        int exitCode;
        std::size_t boxes;
        bool webChecked;
        const char* text;
    };
    // The renderer is checked first, and its failure skips the web engine check. The engine needs
    // version 2.32: 2.31.9 fails although its last part is high, and 2.32.0 just passes. An engine
    // that is present but tells no version is accepted.
    const Case cases[] = {
        {"renderer fails", false, true, core::WebEngineVersion{2, 50, 0}, -1, 1, false, "OpenGL 3.3"},
        {"engine too old", true, true, core::WebEngineVersion{2, 31, 9}, -1, 1, true,
         "WebKitGTK version 2.32"},
        {"engine missing", true, false, std::nullopt, -1, 1, true, "WebKitGTK version 2.32"},
        {"engine tells no version", true, true, std::nullopt, 0, 0, true, ""},
        {"engine at the minimum", true, true, core::WebEngineVersion{2, 32, 0}, 0, 0, true, ""},
    };
    for (const Case& c : cases) {
        // Each row is a complete run with its own recorder, so shutdown must leave the process in
        // a state from which startup works again.
        RecordingSteps s;
        s.rendererOk = c.rendererOk;
        s.webPresent = c.webPresent;
        s.webVersion = c.version;
        EXPECT_EQ(core::RunApplication(s), c.exitCode) << c.name;
        ASSERT_EQ(s.boxes.size(), c.boxes) << c.name;
        // Demands exactly one call, so a step that ran twice fails as well as one that was left
        // out.
        auto has = [&](const char* step) { return std::count(s.calls.begin(), s.calls.end(), step) == 1; };
        EXPECT_EQ(has("GetWebEngineVersion"), c.webChecked) << c.name;
        EXPECT_EQ(has("InitializeMainWindow"), c.exitCode == 0) << c.name;
        // Shutdown must run in full even when startup stopped early and no main window was made.
        for (const std::string& step : kShutdownSteps)
            EXPECT_TRUE(has(step.c_str())) << c.name << ": " << step;
        if (c.boxes) {
            // rfind with position 0 can match only at the start, so this tests that the entry
            // begins with the caption.
            EXPECT_EQ(s.boxes[0].rfind("Vyn Initialization Error|", 0), 0u) << c.name;
            EXPECT_NE(s.boxes[0].find(c.text), std::string::npos) << c.name;
            EXPECT_NE(s.boxes[0].find("\n\nPlease visit "), std::string::npos) << c.name;
        }
    }
}

TEST_F(InitTest, CommandLineChoosesSettingsFileModelScriptAndShowWindow) {
    struct Case {
        std::vector<WString> args;
        std::optional<WString> settings;
        WString file;
        WString script;
        bool show;
    };
    // An argument is sorted by its ending, without regard to case. Where two of one kind are given
    // the last wins: "one.3dm" then "two.igs" opens the second, and "b.ini" replaces "X.INI". An
    // ending with no name before it is ignored. The window switch needs a slash, so "-showwindow"
    // has no effect.
    const Case cases[] = {
        {{u"vyn"}, std::nullopt, u"", u"", false},
        {{u"vyn", u"\"C:\\m\\a.3dm\""},
         std::nullopt,
         u"C:\\m\\a.3dm",
         u"",
         false},                                            // quotes left by the split
        {{u"vyn", u"\"\""}, std::nullopt, u"", u"", false}, // two quotes: ignored
        {{u"vyn", u""}, std::nullopt, u"", u"", false},
        {{u"vyn", u"a.ini"}, u"a.ini", u"", u"", false},    // five characters: a settings path
        {{u"vyn", u".ini"}, std::nullopt, u"", u"", false}, // the ending alone is ignored
        {{u"vyn", u"X.INI", u"b.ini"}, u"b.ini", u"", u"", false},
        {{u"vyn", u"one.3dm", u"two.igs"}, std::nullopt, u"two.igs", u"", false}, // the second is opened
        {{u"vyn", u"part.obj"}, std::nullopt, u"", u"", false},                   // export-only type
        {{u"vyn", u"p.STEP", u"s.js"}, std::nullopt, u"p.STEP", u"s.js", false},
        {{u"vyn", u"run.VBS"}, std::nullopt, u"", u"run.VBS", false},
        {{u"vyn", u".js"}, std::nullopt, u"", u"", false},
        {{u"vyn", u"/ShowWindow"}, std::nullopt, u"", u"", true},
        {{u"vyn", u"-showwindow"}, std::nullopt, u"", u"", false},
        {{u"/showwindow", u"x.pdf"}, std::nullopt, u"x.pdf", u"", false}, // the program name is skipped
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Returns the choices without applying them, so no window or settings file is needed here.
        core::CommandLineOptions o = core::ParseCommandLineArguments(c.args, steps);
        EXPECT_EQ(o.settingsPath, c.settings) << i;
        EXPECT_EQ(o.fileToOpen, c.file) << i;
        EXPECT_EQ(o.startupScript, c.script) << i;
        EXPECT_EQ(o.showWindow, c.show) << i;
    }
}

TEST_F(InitTest, CommandLineFillsMainWindowAndSettingsPath) {
    steps.args = {u"vyn", u"my.ini", u"m.3dm", u"go.js", u"/showwindow"};
    // Makes sure the main window object exists, since ParseCommandLine stores the file, the script
    // and the switch in it.
    GetMainWindowInstance();
    core::ParseCommandLine(steps);
    CMainWindow* main = FindMainWindowInstance();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_fileToOpen, u"m.3dm");
    EXPECT_EQ(main->m_startupScript, u"go.js");
    EXPECT_TRUE(main->m_showWindow);
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "SetSettingsFilePath my.ini"), 1);
    // A settings file named on the command line must suppress the automatic choice, not merely
    // come before it.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "ChooseSettingsFilePath"), 0);
    // Destroys the main window object made above, so its stored file and script do not reach the
    // next test.
    core::Shutdown(steps);
}

// A window that records what its procedure sees and can fail on demand.
class LoopWindow : public platform::Window {
public:
    explicit LoopWindow(std::vector<std::string>* log) : m_log(log) {}
    // The window may already have been destroyed by the test, in which case there is no handle
    // left to destroy.
    ~LoopWindow() override {
        if (GetHwnd())
            platform::DestroyWindow(GetHwnd());
    }
    // Creation and destruction are left out of the log, so it holds just what was delivered in
    // between, as message number and wParam.
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM) override {
        if (message == platform::WM_CREATE || message == platform::WM_DESTROY)
            return 0;
        m_log->push_back("dispatch:" + std::to_string(message) + ":" + std::to_string(wParam));
        // Simulates running out of memory inside a handler. The entry is logged before the throw,
        // so the test can see that the message arrived.
        if (message == platform::WM_USER && wParam == 13)
            throw std::bad_alloc();
        return 0; // WM_CLOSE only recorded: the window stays
    }

private:
    // Not owned; the list must outlive the window, so tests declare it first.
    std::vector<std::string>* m_log;
};

TEST_F(InitTest, LoopRoutesKeysFirstChecksAfterEveryMessageThenIdles) {
    std::vector<std::string> log;
    LoopWindow w(&log);
    ASSERT_TRUE(w.Create());
    // Marks just WM_KEYDOWN as handled. A handled message must not be dispatched, while an
    // unhandled key goes on to the window.
    SetKeyMessageHandler([&](const platform::MSG& msg, bool& handled) {
        log.push_back("route:" + std::to_string(msg.message));
        handled = msg.message == platform::WM_KEYDOWN;
    });
    std::uint64_t revision = 1; // a fresh document: its first change is the first to redraw
    SetGeometryRevisionSource([&] {
        log.push_back("check");
        return revision;
    });
    // Drops what was recorded while the hooks were being set, so the log starts with the loop
    // itself.
    log.clear();
    SetViewportInvalidator([&] { log.push_back("invalidate"); });
    GetCommandManager()->SetIdleWork([&] {
        log.push_back("idle");
        ++revision; // the document changes during idle work: the next check redraws
    });
    platform::PostMessage(w.GetHwnd(), platform::WM_KEYDOWN, 1, 0);      // taken by the router
    platform::PostMessage(w.GetHwnd(), platform::WM_KEYLAST, 2, 0);      // offered, not taken
    platform::PostMessage(w.GetHwnd(), platform::WM_USER, 3, 0);         // not a key
    platform::PostMessage(w.GetHwnd(), platform::WM_KEYFIRST - 1, 4, 0); // just below the key range
    platform::PostQuitMessage(7);
    // The loop returns 0 although 7 was posted, so the quit code does not become its result.
    EXPECT_EQ(core::MessageLoop(steps), 0);
    // The numbers are 256 for WM_KEYDOWN, 264 for WM_KEYLAST and 1024 for WM_USER. The first check
    // reads revision 1 and redraws nothing; the idle work then raises it to 2, so the next check
    // invalidates, and so on. The check follows a key taken by the router too. The last change,
    // made in the final idle step, gets no check because the quit message ends the loop.
    const std::vector<std::string> expected = {
        "route:256",       "check",          "idle",                             //
        "route:264",       "dispatch:264:2", "check",      "invalidate", "idle", //
        "dispatch:1024:3", "check",          "invalidate", "idle",               //
        "dispatch:255:4",  "check",          "invalidate", "idle"};
    EXPECT_EQ(log, expected);
}

TEST_F(InitTest, OutOfMemoryStopsWorkersLogsAndLoopGoesOn) {
    std::vector<std::string> log;
    LoopWindow w(&log);
    ASSERT_TRUE(w.Create());
    std::string before = core::ReadLog();
    platform::PostMessage(w.GetHwnd(), platform::WM_USER, 13, 0);
    // Posted behind the failing message to show that the loop carries on after the exception.
    platform::PostMessage(w.GetHwnd(), platform::WM_USER, 14, 0);
    platform::PostQuitMessage(0);
    EXPECT_EQ(core::MessageLoop(steps), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"dispatch:1024:13", "dispatch:1024:14"}));
    // Compute processes are stopped once, and no shutdown step runs: lack of memory does not end
    // the application.
    EXPECT_EQ(steps.calls, std::vector<std::string>{"StopComputeProcesses"});
    std::string after = core::ReadLog();
    // The smaller size keeps substr within range if the log has become shorter since it was read.
    EXPECT_NE(after.substr(std::min(before.size(), after.size())).find(": Out of memory"), std::string::npos);
}

TEST_F(InitTest, IdleStepClosesQueuedLiveWindowsOnceInOrder) {
    std::vector<std::string> log;
    LoopWindow a(&log), b(&log), c(&log);
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    ASSERT_TRUE(c.Create());
    core::QueueWindowForClose(c.GetHwnd());
    core::QueueWindowForClose(a.GetHwnd());
    core::QueueWindowForClose(b.GetHwnd());
    platform::DestroyWindow(a.GetHwnd()); // destroyed before the idle step: no WM_CLOSE
    core::IdleStep();
    // 16 is WM_CLOSE. The two entries belong to c and b; a was destroyed while queued and must be
    // skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"dispatch:16:0", "dispatch:16:0"}));
    log.clear();
    // LoopWindow stays open on WM_CLOSE, so b and c are still alive and would be told again if
    // their handles had stayed in the list.
    core::IdleStep(); // the list was emptied
    EXPECT_TRUE(log.empty());
}

TEST_F(InitTest, FileToOpenAfterExitIsOpenedLastAfterEverythingIsTornDown) {
    core::SetOpenFileAtShutdown(u"/tmp/vyn.ini");
    core::Shutdown(steps);
    ASSERT_FALSE(steps.calls.empty());
    EXPECT_EQ(steps.calls.back(), "OpenFileAfterExit /tmp/vyn.ini");
    // Without the last entry the list must be the normal shutdown, so the file is opened once the
    // singletons and thread data are gone.
    EXPECT_EQ(std::vector<std::string>(steps.calls.begin(), steps.calls.end() - 1), kShutdownSteps);
}

// A worker that ignores WM_QUIT until released.
class StubbornWorker : public core::WorkerThread {
public:
    explicit StubbornWorker(platform::Event* release) : m_release(release) {}
    // Waits on the event without reading messages, so a request to quit goes unnoticed until the
    // test sets it.
    std::uint32_t Run() override {
        m_release->Wait();
        return 0;
    }

private:
    // Not owned; the event must outlive the thread that waits on it.
    platform::Event* m_release;
};

TEST_F(InitTest, WorkerIgnoringQuitKeepsSingletonsAlive) {
    platform::Event release(true, false);
    core::RefPtr<StubbornWorker> worker(new StubbornWorker(&release));
    ASSERT_TRUE(worker->Start());
    // Asks the worker to quit, which it cannot notice, so shutdown meets a thread that is still
    // running.
    worker->AttemptQuickShutdown();
    CommandManager* manager = GetCommandManager();
    std::string before = core::ReadLog();
    // The recorder cuts the wait to 50 ms. When it runs out, shutdown logs the running workers and
    // skips DestroySingletons, because the thread could still use them.
    core::Shutdown(steps);
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "DestroySingletons"), 0);
    EXPECT_EQ(FindCommandManager(), manager); // still there for the running thread
    std::string after = core::ReadLog();
    EXPECT_NE(after.substr(std::min(before.size(), after.size())).find("worker threads still running"),
              std::string::npos);
    release.Set();
    // The thread must have ended before the test returns, since it uses the local event. The
    // second wait covers the program's own record of running workers, which the next shutdown
    // relies on.
    EXPECT_TRUE(worker->GetThreadHandle()->Wait(10000));
    EXPECT_TRUE(core::WaitForWorkerThreadsToEnd(10000));
    // A new recorder for the second shutdown, which shows that the skipped cleanup can be made up
    // for later.
    RecordingSteps again;
    core::Shutdown(again); // with the worker gone, the singletons go
    EXPECT_EQ(FindCommandManager(), nullptr);
}

TEST(ComputeProcessorTest, InitCommandProcessorMarksProcess) {
    // The flag is global to the process, so it is saved and put back; otherwise later tests would
    // run marked as a compute process.
    bool saved = g_IsComputeProcess;
    EXPECT_TRUE(VynInitCommandProcessor());
    EXPECT_TRUE(g_IsComputeProcess);
    g_IsComputeProcess = saved;
}

} // namespace
