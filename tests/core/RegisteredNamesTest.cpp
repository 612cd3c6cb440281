/*
 * Checks that the ids a program gets for its registered message and clipboard format names are the
 * same in every process that runs it. One test starts this same executable again, limited to the
 * WriteIds test, and hands it a file name through an environment variable. The child writes its
 * ids there, and the parent waits for it, reads the file and compares. The other tests compare ids
 * with the hash of their names and look at the clipboard format name that belongs to one run.
 */
#include "core/RegisteredNames.h"

#include "platform/RegisteredNames.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace {

// Serves as a switch as well as a path: its presence marks the child process.
const char* kIdsFileVariable = "VYN_REGISTERED_IDS_FILE";

// The keys contain no blank, which lets the file format below separate key and value at the first
// one.
std::map<std::string, std::string> ProgramIds() {
    return {
        {"WM_VYNCOMPUTE", std::to_string(core::WM_VYNCOMPUTE)},
        {"ContentChanged", std::to_string(core::g_msgWindowContentChanged)},
        {"DeferredContentChanged", std::to_string(core::g_msgWindowDeferredContentChanged)},
        {"GetLayoutParent", std::to_string(core::g_msgWindowGetLayoutParent)},
        {"ViewportCommand", std::to_string(core::g_msgViewportCommand)},
        {"3dm1", std::to_string(core::g_cf3dmClip1)},
        {"3dm2", std::to_string(core::g_cf3dmClip2)},
        {"3dm3", std::to_string(core::g_cf3dmClip3)},
        {"3dm4", std::to_string(core::g_cf3dmClip4)},
        {"geometryName", platform::ToUtf8(core::g_geometryClipFormatName)},
    };
}

} // namespace

// Runs only inside the child process that the next test starts: writes this process's ids to a file.
TEST(RegisteredNamesChild, WriteIds) {
    const char* file = std::getenv(kIdsFileVariable);
    if (!file)
        GTEST_SKIP() << "runs as the child of RegisteredNamesTest.IdsAgreeAcrossProcesses";
    std::ofstream out(file);
    for (const auto& [name, value] : ProgramIds())
        out << name << ' ' << value << '\n';
}

TEST(RegisteredNamesTest, IdsAgreeAcrossProcesses) {
    // Keeps a child from starting children of its own.
    if (std::getenv(kIdsFileVariable))
        GTEST_SKIP();
    // Has to be a writable array, because mkstemp puts the chosen name in place of the X
    // characters.
    char pattern[] = "/tmp/vyn_ids_XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string idsFile = pattern;

    // A fresh process (not a fork): its ids come from its own load-time registration.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RegisteredNamesChild.WriteIds";
    std::string variable = std::string(kIdsFileVariable) + "=" + idsFile;
    // Holds pointers only, so environ and the string variable must stay alive and unchanged until
    // the spawn. The list has to end with a null pointer.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(variable.data());
    env.push_back(nullptr);
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    // The child's file is complete only after it has exited, so the wait comes before the reading.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A skipped test also exits with 0. The comparison of the map sizes further down catches a
    // child that wrote nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::map<std::string, std::string> childIds;
    std::ifstream in(idsFile);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first blank separates, since the geometry name contains blanks itself.
        std::size_t blank = line.find(' ');
        childIds[line.substr(0, blank)] = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    }
    std::remove(idsFile.c_str());

    std::map<std::string, std::string> ours = ProgramIds();
    ASSERT_EQ(childIds.size(), ours.size());
    for (const auto& [key, id] : ours) {
        SCOPED_TRACE(key);
        // This value is a name made for one run and not an id, so it may differ, and std::stoul
        // would throw on it.
        if (key == "geometryName")
            continue;
        EXPECT_EQ(childIds[key], id);
        EXPECT_GE(std::stoul(id), platform::kFirstRegisteredId);
    }
}

TEST(RegisteredNamesTest, ProgramNamesTakeTheirHashIds) {
    // No collision shifted a program name: any process computes the same ids from the names alone.
    EXPECT_EQ(core::WM_VYNCOMPUTE, platform::RegisteredNameHash(u"WM_VYNCOMPUTE"));
    EXPECT_EQ(core::g_msgViewportCommand, platform::RegisteredNameHash(u"VynViewportCommand"));
    EXPECT_EQ(core::g_cf3dmClip4, platform::RegisteredNameHash(u"Rhino 4.0 3DM Clip global mem"));
    // Case does not matter; the same name registered again keeps its id.
    EXPECT_EQ(platform::RegisterWindowMessage(u"wm_vyncompute"), core::WM_VYNCOMPUTE);
    EXPECT_EQ(platform::GetRegisteredName(core::WM_VYNCOMPUTE), u"WM_VYNCOMPUTE");
}

TEST(RegisteredNamesTest, PrivateFormatNamesTheRun) {
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The prefix has 17 characters, and the next check asks for something after it.
    EXPECT_EQ(core::g_geometryClipFormatName.rfind(u"Vyn geometry clip", 0), 0u);
    EXPECT_GT(core::g_geometryClipFormatName.size(), 17u);
    EXPECT_NE(core::g_cfGeometryClip, 0u);
    EXPECT_NE(core::g_clipboardRunByte, 0);
}
