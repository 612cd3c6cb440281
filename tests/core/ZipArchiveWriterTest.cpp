/*
 * Exercises the zip writer against real files in a fresh temporary folder and reads each archive
 * back with ReadZip, so the checks rest on the stored bytes and not only on the writer's return
 * values. Most tests let the writer go out of scope, or open another archive with it, before
 * reading, because the archive has to be finished first. Paths given to the writer are built from
 * the folder made in SetUp, which TearDown removes with everything in it.
 */
#include "core/ZipArchiveWriter.h"

#include "tests/support/ZipReading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace core;

namespace {

namespace fs = std::filesystem;

class ZipFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vyn_zip_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "sub");
        Write("a.txt", "alpha");
        Write("sub/b.txt", std::string(5000, 'b')); // more than one read block
    }
    void TearDown() override { fs::remove_all(m_root); }
    void Write(const std::string& relative, const std::string& bytes) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(m_root / relative, std::ios::binary) << bytes;
    }
    std::string P(const std::string& relative) const { return (m_root / relative).string(); }

    fs::path m_root;
};

TEST_F(ZipFolder, FlatEntriesHoldTheFiles) {
    {
        ZipArchiveWriter zip(P("out.zip"));
        ASSERT_TRUE(zip.IsOpen());
        // With no root given, the root is the archive's own folder, with a closing slash.
        EXPECT_EQ(zip.GetRootFolder(), m_root.string() + "/");
        EXPECT_TRUE(zip.AddFile(P("a.txt"), true));
        EXPECT_TRUE(zip.AddFile(P("sub/b.txt"), true));
        EXPECT_FALSE(zip.AddFile(P("missing.txt"), true));
        EXPECT_EQ(zip.GetFileCount(), 2);
        // 5 bytes of "alpha" plus 5000 of b.txt; the missing file adds nothing to either total.
        EXPECT_EQ(zip.GetByteTotal(), 5005u);
        EXPECT_TRUE(zip.Close());
        EXPECT_EQ(zip.GetFileCount(), 0);
    }
    auto entries = ReadZip(m_root / "out.zip");
    // Comparing the whole map also proves that the missing file left no entry and that flattening
    // dropped "sub/".
    EXPECT_EQ(entries,
              (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"b.txt", std::string(5000, 'b')}}));
}

TEST_F(ZipFolder, EntryNamesWithoutFlattening) {
    struct Case {
        std::string path; // "@" stands for the temporary folder
        bool added;
        const char* entry;
    } cases[] = {
        {"a.txt", true, "a.txt"},
        {"./sub/b.txt", true, "sub/b.txt"},
        {".//sub/b.txt", true, "sub/b.txt"}, // never an entry at the root of the disk
        {"@/sub/b.txt", true, "sub/b.txt"},
        {"../a.txt", false, nullptr},
        {"sub/../../a.txt", false, nullptr},
        {"/etc/hostname", false, nullptr}, // absolute, outside the root folder
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        // Only the "@" is cut off, so "@/sub/b.txt" keeps its slash and becomes an absolute path
        // below the root.
        if (path[0] == '@')
            path = m_root.string() + path.substr(1);
        {
            // The inner scope ends the writer before ReadZip runs. The same out.zip is opened anew
            // for each case, so a leftover entry from the case before would break the size checks.
            ZipArchiveWriter zip(P("out.zip"));
            EXPECT_EQ(zip.AddFile(path, false), c.added) << c.path;
        }
        auto entries = ReadZip(m_root / "out.zip");
        if (c.added) {
            EXPECT_EQ(entries.size(), 1u) << c.path;
            EXPECT_EQ(entries.count(c.entry), 1u) << c.path;
        } else {
            // A refused file still leaves an archive that can be read, with no entries.
            EXPECT_TRUE(entries.empty()) << c.path;
        }
    }
}

TEST_F(ZipFolder, RootFolderChoices) {
    ZipArchiveWriter zip;
    ASSERT_TRUE(zip.Open(P("out.zip"), P("sub").c_str()));
    EXPECT_EQ(zip.GetRootFolder(), P("sub") + "/");
    std::string relative = "b.txt";
    // The string is changed in place: a relative path gets the root put in front, an absolute one
    // stays as it is.
    zip.MakeAbsolute(relative);
    EXPECT_EQ(relative, P("sub/b.txt"));
    std::string absolute = "/x/y";
    zip.MakeAbsolute(absolute);
    EXPECT_EQ(absolute, "/x/y");
    EXPECT_TRUE(zip.AddFile("b.txt", false));

    // Opening a second archive without closing the first must still finish out.zip, which the last
    // line of the test reads back.
    ASSERT_TRUE(zip.Open(P("other.zip"), ""));
    EXPECT_EQ(zip.GetRootFolder(), "");
    EXPECT_FALSE(zip.AddFile(P("a.txt"), false)); // no root folder to strip
    EXPECT_TRUE(zip.Close());
    EXPECT_EQ(ReadZip(m_root / "out.zip").count("b.txt"), 1u);
}

TEST_F(ZipFolder, AppendKeepsEarlierEntries) {
    {
        ZipArchiveWriter zip(P("out.zip"));
        zip.AddFile(P("a.txt"), true);
    }
    {
        ZipArchiveWriter zip(P("out.zip"), nullptr, true);
        zip.AddFile(P("sub/b.txt"), true);
    }
    EXPECT_EQ(ReadZip(m_root / "out.zip").size(), 2u);
    // Append to a file that does not exist creates it.
    ZipArchiveWriter fresh(P("new.zip"), nullptr, true);
    EXPECT_TRUE(fresh.IsOpen());
}

TEST_F(ZipFolder, FailuresAnswerFalse) {
    ZipArchiveWriter zip;
    EXPECT_FALSE(zip.AddFile(P("a.txt"), true)); // not open
    EXPECT_FALSE(zip.Open(""));
    EXPECT_FALSE(zip.Open(P("no/such/folder/out.zip")));
    // Closing a writer that has nothing open counts as success.
    EXPECT_TRUE(zip.Close());
}

TEST_F(ZipFolder, LastWriteTime) {
    FileTimeParts time;
    fs::last_write_time(m_root / "a.txt", fs::file_time_type::clock::now());
    ASSERT_TRUE(GetFileLastWriteTime(P("a.txt"), time, false));
    EXPECT_GE(time.year, 2020);
    EXPECT_GE(time.month, 1);
    EXPECT_LE(time.month, 12);
    EXPECT_FALSE(GetFileLastWriteTime(P("missing"), time, true));
    // A failed query resets the parts, so the year from the successful call above does not
    // survive.
    EXPECT_EQ(time.year, 0);
}

} // namespace
