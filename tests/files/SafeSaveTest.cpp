// Saves that cannot be turned against the user: on a full disk the settings file, a 3DM save and every
// export leave the old file byte for byte; a temporary name planted beside the target is never written
// through; the target keeps its mode, and a symbolic link to it stays a link to the saved file.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KitFixtures.h"
#include "core/SettingsFile.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "document/Styles.h"
#include "document/Writer3dm.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder whose disk is full while Run's write runs: a small tmpfs filled to the last block when this
// process may mount one, else the write runs in a child whose file-size limit lets no byte through (the
// write fails just as it would on a full disk).
class FullDisk {
public:
    FullDisk() {
        std::string pattern = (fs::temp_directory_path() / "vyn_fulldisk_XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data()) ? pattern : std::string();
        m_mounted = !m_dir.empty() && ::mount("tmpfs", m_dir.c_str(), "tmpfs", 0, "size=2m") == 0;
    }
    ~FullDisk() {
        if (m_mounted)
            ::umount2(m_dir.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    bool Mounted() const { return m_mounted; }

    // Runs write on the full disk; its answer.
    bool Run(const std::function<bool()>& write) {
        if (m_mounted) {
            Fill();
            const bool ok = write();
            std::error_code ec;
            fs::remove(Path("filler"), ec);
            return ok;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(write() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The names in the folder besides the given ones (left-over temporaries).
    std::vector<std::string> Others(const std::vector<std::string>& expected) const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(m_dir)) {
            const std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                out.push_back(name);
        }
        return out;
    }

private:
    void Fill() {
        std::FILE* f = std::fopen(Path("filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
        for (int i = 0; i < 64; ++i) // the last partial blocks
            if (std::FILE* g = std::fopen(Path("filler").c_str(), "ab")) {
                std::setvbuf(g, nullptr, _IONBF, 0);
                const bool wrote = std::fputc('f', g) != EOF;
                std::fclose(g);
                if (!wrote)
                    break;
            }
    }

    std::string m_dir;
    bool m_mounted = false;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A document with a box and a curve: something for every writer.
void FillDocument(GeometryDatabase& database) {
    database.AddObject(CreateBoxObject(ParamPlane(), 1, 2, 3));
    database.AddObject(CreateRectangleObject(ParamPlane(), 2, 1));
}

const char* const kOld = "the old content, which must survive\n";
// A settings file that needs tidying: sections without a blank line between them.
const char* const kUntidy = "[a]\r\nx=1\r\n[b]\r\ny=2\r\n";

class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDefaultStyles(); }
};

TEST_F(SafeSaveTest, AFullDiskLeavesEveryOldFileAsItWas) {
    GeometryDatabase database;
    FillDocument(database);
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    std::vector<Case> cases = {
        {"vyn.ini",
         [](const std::string& path) {
             return platform::WriteProfileValue(platform::FromUtf8(path), u"Section", u"Key",
                                                platform::WString(8000, u'v'));
         }},
        {"tidy.ini",
         [](const std::string& path) {
             core::TidySettingsFile(platform::FromUtf8(path));
             return ReadBytes(path) != kUntidy; // the answer: whether the file was replaced
         }},
        {"model.3dm",
         [&](const std::string& path) { return Write3dmFile(database, platform::FromUtf8(path)); }},
    };
    for (const char* name :
         {"out.step", "out.igs", "out.sat", "out.obj", "out.stl", "out.3ds", "out.lwo", "out.fbx", "out.ai"})
        cases.push_back({name, [&](const std::string& path) {
                             return ExportFile(database, platform::FromUtf8(path), u"", nullptr);
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullDisk disk;
        ASSERT_FALSE(disk.Dir().empty());
        const std::string path = disk.Path(c.name);
        const std::string old = std::string(c.name) == "tidy.ini" ? kUntidy : kOld;
        WriteBytes(path, old);
        ::chmod(path.c_str(), 0640);
        EXPECT_FALSE(disk.Run([&] { return c.write(path); }));
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(disk.Others({c.name, "filler"}), std::vector<std::string>{});
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST_F(SafeSaveTest, SavesKeepTheModeFollowLinksAndNeverWriteThroughAPlantedName) {
    GeometryDatabase database;
    FillDocument(database);
    const fs::path dir = fs::path(kitfixtures::TempPath("safesave"));
    fs::create_directories(dir);
    for (const char* name : {"model.3dm", "out.step", "out.stl", "out.ai", "vyn.ini"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir / name;
        const fs::path victim = dir / (std::string(name) + ".victim");
        WriteBytes(victim.string(), "precious");
        // Every name an earlier version wrote through, planted as links to the victim.
        for (const std::string& planted : {std::string(name) + ".saving",
                                           std::string(name) + ".vyn-" + std::to_string(::getpid()) + ".tmp"})
            fs::create_symlink(victim, dir / planted);
        WriteBytes(target.string(), kOld);
        ::chmod(target.c_str(), 0600);
        // A link to the target, as a user's shortcut to the model would be.
        const fs::path link = dir / ("link-" + std::string(name)); // the type comes from the extension
        fs::create_symlink(target.filename(), link);

        const platform::WString via = platform::FromUtf8(link.string());
        if (std::string(name) == "model.3dm")
            ASSERT_TRUE(Write3dmFile(database, via));
        else if (std::string(name) == "vyn.ini")
            ASSERT_TRUE(platform::WriteProfileValue(via, u"Section", u"Key", u"value"));
        else
            ASSERT_TRUE(ExportFile(database, via, u"", nullptr));

        EXPECT_EQ(ReadBytes(victim), "precious");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_NE(ReadBytes(target), kOld);
        EXPECT_GT(fs::file_size(target), 0u);
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
