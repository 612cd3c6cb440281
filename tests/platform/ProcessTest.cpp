/*
 * Checks how a command line is split into arguments, and how single arguments are quoted so that
 * the split gives them back. A table of literal lines covers the splitting rules, a join and split
 * covers the quoting, and other tests work on the process's own command line. For the hardest case
 * this binary spawns itself with a quote in its program name. An environment variable tells child
 * from parent, and the child's exit code carries its result back.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace platform;

namespace {

TEST(CommandLineTest, SplitsByWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<WString> args;
    };
    const Case cases[] = {
        {u"vyn", {u"vyn"}},
        {u"vyn a b", {u"vyn", u"a", u"b"}},
        {u"vyn   a\t b  ", {u"vyn", u"a", u"b"}},
        {u"\"C:\\Program Files\\vyn.exe\" x", {u"C:\\Program Files\\vyn.exe", u"x"}},
        {u"C:\\a\\\"b c", {u"C:\\a\\\"b", u"c"}}, // the program name takes no escapes
        {u"vyn \"a b\" c", {u"vyn", u"a b", u"c"}},
        {u"vyn a\\\\b", {u"vyn", u"a\\\\b"}},               // backslashes not before a quote stay
        {u"vyn a\\\\\"b c\"", {u"vyn", u"a\\b c"}},         // 2n backslashes + quote: n, and the quote opens
        {u"vyn a\\\"b", {u"vyn", u"a\"b"}},                 // 2n+1: n and a literal quote
        {u"vyn \"a\"\"b\"", {u"vyn", u"a\"b"}},             // a doubled quote inside quotes
        {u"vyn \"\" x", {u"vyn", u"", u"x"}},               // an empty quoted argument
        {u"vyn \"\"\"a.3dm\"\"\"", {u"vyn", u"\"a.3dm\""}}, // quotes that survive the split
        {u"vyn \"unterminated arg", {u"vyn", u"unterminated arg"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineToArgvW(c.line), c.args) << ToUtf8(c.line);
}

// An empty line still yields one argument, the path of the running program, so a caller may read
// args[0].
TEST(CommandLineTest, EmptyLineGivesProgramPath) {
    auto args = CommandLineToArgvW(u"");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], GetProgramPath());
}

// All samples go into one line, so a badly quoted one would merge with or shift those after it.
// The hardest is the last: it holds a blank and ends in a backslash, which inside quotes has to be
// doubled, or it would escape the closing quote.
TEST(CommandLineTest, QuotedArgumentsComeBackUnchanged) {
    const WString samples[] = {u"plain",   u"with blank", u"",          u"tab\there", u"q\"uote",
                               u"trail\\", u"a\\\\\"b",   u"\"x.ini\"", u"dir\\ x\\"};
    WString line = u"vyn";
    for (const WString& s : samples)
        line += u" " + QuoteCommandLineArgument(s);
    auto args = CommandLineToArgvW(line);
    ASSERT_EQ(args.size(), std::size(samples) + 1);
    for (std::size_t i = 0; i < std::size(samples); ++i)
        EXPECT_EQ(args[i + 1], samples[i]) << i;
}

TEST(CommandLineTest, ProcessCommandLineSplitsBackToArgv) {
    auto args = CommandLineToArgvW(GetCommandLineW());
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find(u"test_platform"), WString::npos);
}

// The child of the next test: its program name holds a quote, and its arguments must still come back
// in their places.
TEST(CommandLineChild, ArgumentsKeepTheirPlaces) {
    if (!std::getenv("VYN_COMMAND_LINE_CHILD"))
        GTEST_SKIP() << "runs as the child of CommandLineTest.AQuoteInTheProgramNameShiftsNoArgument";
    const auto args = CommandLineToArgvW(GetCommandLineW());
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].find(u'"'), WString::npos);
    EXPECT_EQ(args[1], u"--gtest_filter=CommandLineChild.*");
    EXPECT_EQ(args[2], u"second \"word\"");
}

TEST(CommandLineTest, AQuoteInTheProgramNameShiftsNoArgument) {
    if (std::getenv("VYN_COMMAND_LINE_CHILD"))
        GTEST_SKIP();
    // The path comes from the link because the child's argv[0] below is made up and names no file.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string name = "te\"st program", filter = "--gtest_filter=CommandLineChild.*",
                second = "second \"word\"";
    std::string variable = "VYN_COMMAND_LINE_CHILD=1";
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    // Only this copy of the environment gets the variable, so the child test still skips when it
    // runs in the parent.
    env.push_back(variable.data());
    env.push_back(nullptr);
    // The filter limits the child to its own test, which keeps it from spawning again.
    char* argv[] = {name.data(), filter.data(), second.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, so a child ended by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
