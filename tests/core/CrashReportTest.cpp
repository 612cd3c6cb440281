/*
 * Checks what happens when the program crashes or an assertion fails: choosing a report name,
 * writing the dump and log into a zip, telling the user, and mailing the report. An assertion
 * passes through DoAssert, which asks the installed dialog runner and may go on to write and send
 * a report. Folders, report sources, dialog runner, mail program and the flags are global, so the
 * fixture sets them around each test. Reports go into temporary folders and mails to a script, so
 * a run reaches neither the user's reports nor a mail client.
 */
#include "core/CrashReport.h"
#include "core/AssertReport.h"
#include "core/DumpWriter.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/MailReport.h"

#include "tests/support/ZipReading.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace core;
using platform::WString;

namespace {

namespace fs = std::filesystem;

// Reads in binary so that bytes stay as written. A missing file gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds the closing slash, which a plain path lacks, as the tests pass report folders in this form.
WString Folder(const fs::path& path) {
    return platform::FromUtf8(path.string() + "/");
}

// Two report folders under a temporary root; the report hooks are reset around each test.
class ReportFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X's, so the pattern must be a writable array and
        // not a literal.
        char pattern[] = "/tmp/vyn_crash_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "first");
        fs::create_directories(m_root / "second");
        // The order is the order of preference: the second folder serves only when the first
        // cannot.
        SetCrashReportFolders({Folder(m_root / "first"), Folder(m_root / "second")});
        SetCrashReportSources({});
        g_IgnoreAllAsserts = false;
        SetAssertDialogRunner(nullptr);
    }
    // Also resets the mail program, which this fixture does not change itself: the mail fixture
    // derived from it has no TearDown of its own.
    void TearDown() override {
        SetCrashReportSources({});
        SetAssertDialogRunner(nullptr);
        SetMailProgram("xdg-email");
        g_IgnoreAllAsserts = false;
        fs::remove_all(m_root);
    }
    void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

    fs::path m_root;
};

// A number is taken when a file with one of the four extensions has it, and the lowest free number
// wins: with 1.dmp, 2.txt and 4.zip present the result is 3. Names that differ in form, such as a
// number with a leading zero, take nothing.
TEST_F(ReportFolders, BaseNameSkipsEveryTakenName) {
    struct Case {
        std::vector<std::string> existing; // in the first folder
        std::string expected;              // relative to the root
    } cases[] = {
        {{}, "first/vyn_report1"},
        {{"vyn_report1.zip"}, "first/vyn_report2"},
        {{"vyn_report1.txt"}, "first/vyn_report2"},
        {{"vyn_report1.3dm"}, "first/vyn_report2"},
        {{"vyn_report1.dmp"}, "first/vyn_report2"},
        {{"vyn_report1.dmp", "vyn_report2.txt", "vyn_report4.zip"}, "first/vyn_report3"},
        {{"vyn_report01.zip", "report1.zip"}, "first/vyn_report1"},
    };
    for (const auto& c : cases) {
        // The previous case left its reserving zip behind, which would shift the next number.
        fs::remove_all(m_root / "first");
        fs::create_directories(m_root / "first");
        for (const auto& name : c.existing)
            Touch(m_root / "first" / name);
        WString base;
        ASSERT_TRUE(MakeCrashReportBaseName(base));
        EXPECT_EQ(platform::ToUtf8(base), (m_root / c.expected).string());
        // The name is reserved by an empty zip.
        EXPECT_TRUE(fs::exists(platform::ToUtf8(base) + ".zip"));
        EXPECT_EQ(fs::file_size(platform::ToUtf8(base) + ".zip"), 0u);
    }
}

TEST_F(ReportFolders, FullFolderFallsBackToTheNextFromOne) {
    // 999 is the last number tried in a folder. The next folder counts from 1 again and has 1
    // taken, so the answer is 2 there.
    for (int n = 1; n <= 999; ++n)
        Touch(m_root / "first" / ("vyn_report" + std::to_string(n) + ".txt"));
    Touch(m_root / "second" / "vyn_report1.zip");
    WString base;
    ASSERT_TRUE(MakeCrashReportBaseName(base));
    EXPECT_EQ(platform::ToUtf8(base), (m_root / "second/vyn_report2").string());
}

TEST_F(ReportFolders, UnwritableFolderFallsBack) {
    // The first folder does not exist. It is passed over and not created.
    std::vector<WString> folders{Folder(m_root / "missing"), Folder(m_root / "second")};
    WString base;
    ASSERT_TRUE(MakeCrashReportBaseName(folders, base));
    EXPECT_EQ(platform::ToUtf8(base), (m_root / "second/vyn_report1").string());
    // A folder where the zip name is taken by something that is not a file gives up that folder.
    fs::create_directories(m_root / "first/vyn_report1.zip");
    folders = {Folder(m_root / "first")};
    EXPECT_FALSE(MakeCrashReportBaseName(folders, base));
    EXPECT_FALSE(MakeCrashReportBaseName({}, base));
}

// The report calls its source without arguments, so the command of the current case travels
// through this variable.
WString g_testCommand;
WString CurrentTestCommand() {
    return g_testCommand;
}
void LogTestFactories() {
    WriteLog("factory state: extrude V1\n");
}

TEST_F(ReportFolders, ReportHoldsDumpAndLogAsFlatEntries) {
    struct Case {
        const char16_t* command;
        const char* expectedLine;
    } cases[] = {
        {u"Extrude", "Current command = Extrude,  Version = "},
        {u"", "Current command = none,  Version = "},
    };
    int number = 0;
    for (const auto& c : cases) {
        // The zip of the first case stays in the folder, so the second report gets number 2.
        ++number;
        g_testCommand = c.command;
        CrashReportSources sources;
        sources.currentCommand = CurrentTestCommand;
        sources.logActiveFactories = LogTestFactories;
        SetCrashReportSources(sources);
        WriteLog("line before the report\n");

        CrashInfo info;
        info.signal = SIGSEGV;
        info.code = 1;
        info.faultAddress = reinterpret_cast<void*>(0x10);
        // Records the stack of the calling thread, which here plays the part of the crashed one.
        CaptureBacktrace(info.crashingThread);
        WString zip;
        ASSERT_TRUE(WriteCrashReport(&info, zip));
        const std::string base = (m_root / "first").string() + "/vyn_report" + std::to_string(number);
        EXPECT_EQ(platform::ToUtf8(zip), base + ".zip");

        auto entries = ReadZip(base + ".zip");
        const std::string name = "vyn_report" + std::to_string(number);
        // The entries are found under bare file names, without the folder the files were written
        // in.
        ASSERT_EQ(entries.size(), 2u);
        const std::string& dump = entries[name + ".dmp"];
        const std::string& log = entries[name + ".txt"];
        EXPECT_NE(dump.find("Signal: 11 (SIGSEGV)"), std::string::npos);
        EXPECT_NE(dump.find("Fault address: 0x0000000000000010"), std::string::npos);
        EXPECT_NE(dump.find("Modules (/proc/self/maps):"), std::string::npos);
        EXPECT_NE(log.find("line before the report\n"), std::string::npos);
        // Searched from the end, so a similar line left in the log by an earlier report is passed
        // over.
        const size_t line = log.rfind(c.expectedLine);
        ASSERT_NE(line, std::string::npos);
        // Compares the whole rest of the log: the version, then the lines of the factory source,
        // and nothing after them.
        EXPECT_EQ(log.substr(line + std::string(c.expectedLine).size()),
                  std::string(GetVersionDateText()) + "\nfactory state: extrude V1\n");
        // Only the zip stays.
        for (const char* ext : {".dmp", ".txt", ".3dm"})
            EXPECT_FALSE(fs::exists(base + ext)) << ext;
    }
}

TEST_F(ReportFolders, NoReportWithoutInfoOrFolder) {
    WString zip;
    EXPECT_FALSE(WriteCrashReport(nullptr, zip));
    SetCrashReportFolders({Folder(m_root / "missing")});
    CrashInfo info;
    EXPECT_FALSE(WriteCrashReport(&info, zip));
    // The output must stay empty, since a caller could otherwise name a report that does not
    // exist.
    EXPECT_TRUE(zip.empty());
}

// Null and an empty path both mean that there is no report. The message must then not mention a
// location at all.
TEST(CrashMessage, NamesTheReportOrSaysThereIsNone) {
    struct Case {
        const char* zip;
        bool hasLocation;
    } cases[] = {{"/tmp/vyn_report7.zip", true}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        char pattern[] = "/tmp/vyn_message_XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        WriteCrashMessage(fd, c.zip);
        ::close(fd);
        const std::string text = ReadFile(pattern);
        fs::remove(pattern);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(text.rfind("Vyn has detected an unexpected condition and must close.\n", 0), 0u);
        if (c.hasLocation) {
            EXPECT_NE(text.find("Crash report location:\n/tmp/vyn_report7.zip\n"), std::string::npos);
            EXPECT_NE(text.find(platform::ToUtf8(GetBugReportAddress())), std::string::npos);
        } else {
            EXPECT_EQ(text.find("location"), std::string::npos);
            EXPECT_NE(text.find("No crash report could be written."), std::string::npos);
        }
    }
}

// Parks a second thread at a known place and checks that the dump shows its stack beside that of
// the reporting thread.
TEST(DumpWriter, OtherThreadsGiveTheirBacktraces) {
    PrepareDumpWriter();
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    pid_t workerTid = 0;
    std::thread worker([&] {
        // The worker holds the lock while it publishes its id, then waits until the test sets
        // done. It is therefore still alive when the stacks are collected.
        std::unique_lock<std::mutex> guard(lock);
        workerTid = gettid();
        wake.notify_all();
        wake.wait(guard, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers the case where the worker notified before this wait began; a bare
        // wait could then block for good.
        wake.wait(guard, [&] { return workerTid != 0; });
    }
    // Must come before the dump is written. The info holds only the reporting thread's stack, and
    // the others reach WriteDumpFile through what this call gathered.
    CollectOtherThreadBacktraces(5000);
    CrashInfo info;
    info.reason = "test";
    CaptureBacktrace(info.crashingThread);
    char pattern[] = "/tmp/vyn_dump_XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteDumpFile(fd, info));
    ::close(fd);
    {
        // done changes under the lock, so the worker cannot test it, miss the notification and
        // then sleep on. Without the release the join below would never return.
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    wake.notify_all();
    worker.join();
    const std::string dump = ReadFile(pattern);
    fs::remove(pattern);
    EXPECT_NE(dump.find("Reason: test\n"), std::string::npos);
    EXPECT_NE(dump.find("Thread " + std::to_string(gettid()) + " (reporting):\n  #0 "), std::string::npos);
    EXPECT_NE(dump.find("Thread " + std::to_string(workerTid) + ":\n  #0 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("libc.so"), std::string::npos); // a module of the maps list
}

// The header line ends with a blank line, a heading brings a blank line of its own, and the detail
// comes last without a line end. An address is added to the header only when it is not null.
TEST(FormatAssertText, Layout) {
    struct Case {
        const char* detail;
        const char* head;
        const void* address;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "Assert failed   File: a.cpp  Line: 12\n\n"},
        {"x > 0", nullptr, nullptr, "Assert failed   File: a.cpp  Line: 12\n\nx > 0"},
        {"x > 0", "Bad count", nullptr, "Assert failed   File: a.cpp  Line: 12\n\nBad count\n\nx > 0"},
        {nullptr, "Head", nullptr, "Assert failed   File: a.cpp  Line: 12\n\nHead\n\n"},
        {nullptr, nullptr, reinterpret_cast<const void*>(0x1234),
         "Assert failed   File: a.cpp  Line: 12  EIP: 0x1234\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatAssertText(c.detail, c.head, "a.cpp", 12, c.address), c.expected);
}

// The runner receives nothing but the dialog's data, so the answer to give and what was seen pass
// through these globals.
AssertChoice_Type g_nextChoice = AssertChoice_Ignore;
int g_dialogRuns = 0;
bool g_nestedAnswer = true;
AssertDialogData g_lastData;

// Stands in for the dialog: counts its runs, keeps the data, and raises a second assertion while
// the first is still being handled.
AssertChoice_Type TestAssertDialog(const AssertDialogData& data) {
    ++g_dialogRuns;
    g_lastData = data;
    // An assertion raised while one is handled answers false at once and logs nothing.
    const std::string before = ReadLog();
    g_nestedAnswer = DoAssert("nested", nullptr, "n.cpp", 1, false);
    EXPECT_EQ(ReadLog(), before);
    return g_nextChoice;
}

TEST_F(ReportFolders, AssertChoices) {
    SetAssertDialogRunner(TestAssertDialog);
    struct Case {
        AssertChoice_Type choice;
        bool breaks;
        bool ignoresAll;
    } cases[] = {
        {AssertChoice_Ignore, false, false},
        {AssertChoice_Break, true, false},
        {AssertChoice_IgnoreAll, false, true},
    };
    for (const auto& c : cases) {
        // Must be cleared for each case, as an earlier Ignore All would keep the dialog from
        // running.
        g_IgnoreAllAsserts = false;
        g_dialogRuns = 0;
        g_nextChoice = c.choice;
        // The return value tells the caller whether to break into the debugger, and only the Break
        // choice makes it true.
        EXPECT_EQ(DoAssert("count > 0", "Head", "file.cpp", 7, true), c.breaks);
        EXPECT_EQ(g_dialogRuns, 1);
        EXPECT_FALSE(g_nestedAnswer);
        EXPECT_STREQ(g_lastData.detail, "count > 0");
        EXPECT_TRUE(g_lastData.hideDetails);
        EXPECT_EQ(g_IgnoreAllAsserts.load(), c.ignoresAll);
        // A flag left set would make the next assertion look nested and go unreported.
        EXPECT_FALSE(g_InAssert.load());
    }
    // After "Ignore All" assertions are logged without a dialog.
    g_dialogRuns = 0;
    EXPECT_FALSE(DoAssert("later", nullptr, "late.cpp", 99, false));
    EXPECT_EQ(g_dialogRuns, 0);
    EXPECT_NE(ReadLog().find("Assert failed   File: late.cpp  Line: 99  EIP: "), std::string::npos);
}

// The fixture installs no dialog runner, so nobody can be asked: the text goes to the log, the
// answer is false, and no report is written.
TEST_F(ReportFolders, HeadlessAssertIsLoggedAndIgnored) {
    EXPECT_FALSE(DoAssert("headless", nullptr, "h.cpp", 3, false));
    const std::string log = ReadLog();
    const size_t at = log.rfind("Assert failed   File: h.cpp  Line: 3  EIP: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(log.find("\n\nheadless\n\n", at), std::string::npos);
    EXPECT_FALSE(fs::exists(m_root / "first/vyn_report1.zip"));
}

TEST_F(ReportFolders, ComputeProcessAssertAnswersFalseAtOnce) {
    SetAssertDialogRunner(TestAssertDialog);
    g_dialogRuns = 0;
    // Break would make the answer true if the dialog were asked, so a false answer shows that it
    // was bypassed.
    g_nextChoice = AssertChoice_Break;
    const std::string before = ReadLog();
    g_IsComputeProcess = true;
    // The answer is kept in a variable so that the global flag is back to false before the checks,
    // which may themselves fail.
    const bool answer = DoAssert("in compute", nullptr, "c.cpp", 1, false);
    g_IsComputeProcess = false;
    EXPECT_FALSE(answer);
    EXPECT_EQ(g_dialogRuns, 0);
    EXPECT_EQ(ReadLog(), before);
}

// A stand-in for the mail client that records its arguments, each ended by a NUL.
class FakeMailClient : public ReportFolders {
protected:
    // The base must run first, because the script and its output live in the root folder it
    // creates.
    void SetUp() override {
        ReportFolders::SetUp();
        m_script = (m_root / "mail.sh").string();
        m_args = (m_root / "args.txt").string();
        // The script writes each argument followed by a NUL, so blanks and line breaks inside an
        // argument survive. The output is overwritten on each run, and the exit status comes from
        // FAKE_MAIL_EXIT, or is 0 when that is not set.
        std::ofstream(m_script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << m_args
                                << "'\nexit ${FAKE_MAIL_EXIT:-0}\n";
        fs::permissions(m_script, fs::perms::owner_all);
        SetMailProgram(m_script);
    }
    // Splits at the NULs. The NUL after the last argument adds no empty entry, and a client that
    // never ran gives an empty list.
    std::vector<std::string> Args() {
        std::vector<std::string> lines;
        std::ifstream in(m_args, std::ios::binary);
        for (std::string line; std::getline(in, line, '\0');)
            lines.push_back(line);
        return lines;
    }
    std::string m_script, m_args;
};

TEST_F(FakeMailClient, ArgumentsReachTheClientUnchanged) {
    Touch(m_root / "report.zip");
    const std::string attachment = (m_root / "report.zip").string();
    // The subject is full of characters a shell would act on. It must arrive as one unchanged
    // argument, which holds only while no shell takes part in the call.
    ASSERT_TRUE(SendMail(u"bugs@example.org", u"Subject; $(rm -rf /) `x`", u"Body",
                         platform::FromUtf8(attachment), true));
    EXPECT_EQ(Args(), (std::vector<std::string>{"--utf8", "--subject", "Subject; $(rm -rf /) `x`", "--body",
                                                "Body", "--attach", attachment, "bugs@example.org"}));
    // An empty attachment path leaves out the option together with its value.
    ASSERT_TRUE(SendMail(u"bugs@example.org", u"S", u"B", u"", false));
    EXPECT_EQ(Args(),
              (std::vector<std::string>{"--utf8", "--subject", "S", "--body", "B", "bugs@example.org"}));
}

TEST_F(FakeMailClient, RefusedMails) {
    // An address that begins with a dash would be read by the client as an option.
    EXPECT_FALSE(SendMail(u"--help", u"S", u"B", u"", true));
    EXPECT_FALSE(SendMail(u"", u"S", u"B", u"", true));
    EXPECT_FALSE(
        SendMail(u"bugs@example.org", u"S", u"B", platform::FromUtf8((m_root / "none.zip").string()), true));
    // The script creates this file whenever it runs, so its absence proves that the mails above
    // were refused before the client was started.
    EXPECT_FALSE(fs::exists(m_args));
    // The script inherits this variable and exits with 3; a client that ran but reported failure
    // counts as not sent.
    setenv("FAKE_MAIL_EXIT", "3", 1);
    EXPECT_FALSE(SendMail(u"bugs@example.org", u"S", u"B", u"", true));
    unsetenv("FAKE_MAIL_EXIT");
    // A program that cannot be started must also give false.
    SetMailProgram((m_root / "no-such-client").string());
    EXPECT_FALSE(SendMail(u"bugs@example.org", u"S", u"B", u"", true));
}

// Follows the Report choice from end to end: the assertion writes a report, mails it and still
// answers false, so the program goes on.
TEST_F(FakeMailClient, ReportChoiceMailsTheReport) {
    SetAssertDialogRunner([](const AssertDialogData&) { return AssertChoice_Report; });
    EXPECT_FALSE(DoAssert("mail me", nullptr, "m.cpp", 5, false));
    const std::string zip = (m_root / "first/vyn_report1.zip").string();
    ASSERT_TRUE(fs::exists(zip));
    const auto args = Args();
    // With an attachment there are eight arguments: the encoding option, then subject, body and
    // attachment as pairs of option and value, and the address last. Index 2 is therefore the
    // subject, 6 the zip and 7 the address.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[2], "Vyn bug report (assert failed)");
    EXPECT_EQ(args[6], zip);
    EXPECT_EQ(args[7], platform::ToUtf8(GetBugReportAddress()));
    auto entries = ReadZip(zip);
    EXPECT_NE(entries["vyn_report1.txt"].find("mail me"), std::string::npos);
    EXPECT_NE(entries["vyn_report1.dmp"].find("Reason: bug report"), std::string::npos);
}

} // namespace
