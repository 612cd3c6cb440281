/*
 * Checks how standard folders are derived from environment variables, how path parts are joined,
 * and how files are copied and created on disk. Path tests override variables through ScopedEnv,
 * which puts the old state back at the end of a block, so cases do not affect one another. File
 * tests work in a temporary folder that is removed afterwards. Folder results are expected to end
 * in a slash, so a file name can be appended directly.
 */
#include "platform/Paths.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using platform::FromUtf8;
using platform::WString;

namespace {

// Sets an environment variable for the scope of a test and restores it afterwards.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is copied first, because the pointer from
    // getenv may not survive the change.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Not copied, so the name must outlive this object; the tests pass string literals.
    const char* m_name;
    // Empty when the variable was not set, which differs from being set to an empty string: the
    // destructor then unsets it again.
    std::optional<std::string> m_old;
};

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn_paths_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash lets tests append file names directly.
        m_dir = std::string(pattern) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string m_dir;
};

} // namespace

TEST(PathsTest, FoldersFromEnvironment) {
    struct Case {
        const char* name;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME wins", "/data/home", "/home/u", "/data/home/"},
        {"relative XDG_DATA_HOME is ignored", "relative", "/home/u", "/home/u/.local/share/"},
        {"HOME fallback", nullptr, "/home/u/", "/home/u/.local/share/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both overrides end with the loop body, so the next case starts from the original
        // environment.
        ScopedEnv data("XDG_DATA_HOME", c.xdgDataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(platform::GetUserDataDir(), FromUtf8(c.expected));
    }
    {
        ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share:/usr/share");
        // The first entry of the list is used, with a slash added.
        EXPECT_EQ(platform::GetSharedDataDir(), u"/opt/share/");
    }
    {
        ScopedEnv dirs("XDG_DATA_DIRS", nullptr);
        EXPECT_EQ(platform::GetSharedDataDir(), u"/usr/local/share/");
    }
    {
        ScopedEnv temp("TMPDIR", "/no/such/folder");
        // A TMPDIR that names no existing folder is passed over for the default.
        EXPECT_EQ(platform::GetTempDir(), u"/tmp/");
    }
}

TEST(PathsTest, ExecutableFolder) {
    WString exe = platform::GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(platform::GetExecutableDir() + platform::SplitPath(exe).name, exe);
    EXPECT_EQ(platform::GetExecutableDir().back(), u'/');
}

TEST(PathsTest, MakePathJoinsParts) {
    // A slash after the folder and a dot before the extension are added where missing and not
    // doubled where present. An empty folder or extension adds neither.
    EXPECT_EQ(platform::MakePath({u"", u"/a/b", u"c", u"txt"}), u"/a/b/c.txt");
    EXPECT_EQ(platform::MakePath({u"", u"/a/", u"c", u".txt"}), u"/a/c.txt");
    EXPECT_EQ(platform::MakePath({u"", u"", u"c", u""}), u"c");
}

TEST_F(FilesTest, CopyRespectsFailIfExistsAndGivesWritableCopy) {
    WString from = FromUtf8(m_dir + "from.ini");
    WString to = FromUtf8(m_dir + "to.ini");
    std::ofstream(m_dir + "from.ini") << "source";
    // Makes the source read-only. The copy must still have the owner's write bit, which the later
    // rewrite of to.ini also needs.
    chmod((m_dir + "from.ini").c_str(), 0444);
    EXPECT_TRUE(platform::CopyFile(from, to, true));
    std::string bytes;
    ASSERT_TRUE(platform::ReadFileBytes(to, bytes));
    EXPECT_EQ(bytes, "source");
    struct stat info;
    ASSERT_EQ(stat((m_dir + "to.ini").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);

    std::ofstream(m_dir + "to.ini") << "changed";
    // The refused copy must leave the target alone, so the next read still finds the changed text.
    EXPECT_FALSE(platform::CopyFile(from, to, true));
    ASSERT_TRUE(platform::ReadFileBytes(to, bytes));
    EXPECT_EQ(bytes, "changed");
    EXPECT_TRUE(platform::CopyFile(from, to, false));
    ASSERT_TRUE(platform::ReadFileBytes(to, bytes));
    EXPECT_EQ(bytes, "source");
    EXPECT_FALSE(platform::CopyFile(FromUtf8(m_dir + "missing"), to, false));
}

TEST_F(FilesTest, FoldersAndTemporaryFiles) {
    WString nested = FromUtf8(m_dir + "a/b/c/");
    EXPECT_TRUE(platform::CreateDirectories(nested));
    EXPECT_TRUE(platform::DirExists(nested));
    WString temp1 = platform::CreateTempFile(nested, u"vyn");
    // The first call has already created its file, so the same prefix must lead to another name.
    WString temp2 = platform::CreateTempFile(nested, u"vyn");
    ASSERT_FALSE(temp1.empty());
    EXPECT_NE(temp1, temp2);
    EXPECT_TRUE(platform::FileExists(temp1));
    EXPECT_EQ(platform::SplitPath(temp1).name.substr(0, 3), u"vyn");
    EXPECT_TRUE(platform::DeleteFile(temp1));
    EXPECT_FALSE(platform::FileExists(temp1));
    // A missing folder is not created here; the failure shows as an empty path.
    EXPECT_TRUE(platform::CreateTempFile(FromUtf8(m_dir + "missing/"), u"vyn").empty());
    EXPECT_FALSE(platform::IsNetworkPath(nested));
    EXPECT_TRUE(platform::IsNetworkPath(u"//server/share/file"));
}
