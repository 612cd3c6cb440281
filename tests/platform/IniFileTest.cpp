/*
 * Checks reading and writing of INI files, both through the WString functions and through the
 * buffer-based forms named after the Windows profile calls. Tests put exact bytes into a file in a
 * fresh temporary folder, call the API, and compare either the value returned or the whole file
 * afterwards. Comparing whole files shows that comments, blank lines and line endings outlive a
 * write. The API caches file contents, so tests flush where an answer has to come from the disk.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using platform::FromUtf8;
using platform::WString;

namespace {

// Gives a test its own folder and a path to a file that does not exist until something writes it;
// some tests rely on that absence.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array and not a string literal, because mkdtemp replaces the X characters in
        // place.
        char pattern[] = "/tmp/vyn_ini_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/test.ini";
        m_path = FromUtf8(m_file);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void WriteBytes(const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the cache is flushed. Without the flush a later read could be answered from older
        // contents.
        std::ofstream(m_file, std::ios::binary) << bytes;
        platform::FlushProfileCache(m_path);
    }
    // Goes around the API, so a test sees the stored bytes and not the parser's view of them.
    std::string ReadBytes() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::optional<WString> Read(const char16_t* section, const char16_t* key) {
        return platform::ReadProfileValue(m_path, section, key);
    }

    std::string m_dir;
    std::string m_file;
    WString m_path;
};

} // namespace

TEST_F(IniFileTest, LookupIgnoresCaseAndBlanks) {
    WriteBytes(
        "; comment=x\r\nstray=1\r\n[Main Window]\r\n  Width = 800 \r\nheight=600\n[Other]\r\nwidth=1\r\n");
    struct Case {
        const char16_t* section;
        const char16_t* key;
        std::optional<WString> expected;
    };
    // The key stray stands before the first header, so it belongs to no section, and the comment
    // line yields no key despite its equals sign. Width gives 800 or 1 depending on the section,
    // which shows that the search stops at the next header.
    const Case cases[] = {
        {u"Main Window", u"Width", u"800"},       {u"main window", u"WIDTH", u"800"},
        {u" MAIN WINDOW ", u"height", u"600"},    {u"Other", u"width", u"1"},
        {u"Main Window", u"Depth", std::nullopt}, {u"Missing", u"Width", std::nullopt},
        {u"Main Window", u"stray", std::nullopt}, {u"Main Window", u"; comment", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.section) + "/" + platform::ToUtf8(c.key));
        EXPECT_EQ(Read(c.section, c.key), c.expected);
    }
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile) {
    WriteBytes("; settings\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_TRUE(platform::WriteProfileValue(m_path, u"a", u"X", u"10"));
    EXPECT_TRUE(platform::WriteProfileValue(m_path, u"A", u"z", u"3"));
    EXPECT_TRUE(platform::WriteProfileValue(m_path, u"C", u"w", u"4"));
    // The changed key stays in place but takes the caller's spelling X, while the header keeps its
    // own. The new key z goes after the last entry, ahead of the blank line that parts the
    // sections, and the unknown section C is added at the end.
    EXPECT_EQ(ReadBytes(), "; settings\r\n[A]\r\nX=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

TEST_F(IniFileTest, NullValueDeletesKeyNullKeyDeletesSection) {
    WriteBytes("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n[C]\r\nq=4\r\n");
    EXPECT_TRUE(platform::WritePrivateProfileStringW(u"a", u"X", nullptr, m_path.c_str()));
    EXPECT_TRUE(platform::WritePrivateProfileStringW(u"b", nullptr, nullptr, m_path.c_str()));
    // Deleting a key that is not there counts as success and leaves the file as it was.
    EXPECT_TRUE(platform::WritePrivateProfileStringW(u"A", u"missing", nullptr, m_path.c_str()));
    EXPECT_EQ(ReadBytes(), "[A]\r\ny=2\r\n[C]\r\nq=4\r\n");
    // Flushing with all names null succeeds and changes nothing.
    EXPECT_TRUE(platform::WritePrivateProfileStringW(nullptr, nullptr, nullptr, m_path.c_str()));
    EXPECT_EQ(Read(u"C", u"q"), u"4");
}

// Deletion has nothing to do when there is no file: it succeeds, and must not leave an empty file
// behind.
TEST_F(IniFileTest, DeletingFromMissingFileCreatesNothing) {
    EXPECT_TRUE(platform::DeleteProfileKey(m_path, u"A", u"x"));
    EXPECT_TRUE(platform::DeleteProfileSection(m_path, u"A"));
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(IniFileTest, ValuesOfAnyLengthRoundTrip) {
    WString longValue(100000, u'v');
    // One character outside ASCII in the middle makes the encoding matter, so the stored length in
    // bytes can differ from the length in characters.
    longValue[50000] = u'\u00e9';
    ASSERT_TRUE(platform::WriteProfileValue(m_path, u"Long", u"value", longValue));
    // Forces the value to come back from the disk and not from what the write left in the cache.
    platform::FlushProfileCache(m_path);
    EXPECT_EQ(Read(u"Long", u"value"), longValue);
}

TEST_F(IniFileTest, StructureChangingNamesAreRefused) {
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    // These would alter how the file is parsed: a line break starts a new line, a bracket closes
    // or opens a header, and a leading semicolon makes a comment. Key x=y with value 1 could not
    // be told from key x with value y=1.
    const Case cases[] = {
        {u"A", u"x", u"1\r\n[Injected]"},
        {u"A]", u"x", u"1"},
        {u"A", u"x=y", u"1"},
        {u"A", u"[x", u"1"},
        {u"A\n", u"x", u"1"},
        {u"A", u";x", u"1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(platform::WriteProfileValue(m_path, c.section, c.key, c.value));
    }
    // A refused write must stop before the file is created.
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(IniFileTest, BufferFormsFollowTheSystemConventions) {
    WriteBytes("[One]\r\nalpha=first\r\nbeta=second\r\n[Two]\r\n");
    char16_t buffer[64];
    // A value cut to the buffer.
    EXPECT_EQ(platform::GetPrivateProfileStringW(u"One", u"alpha", u"", buffer, 4, m_path.c_str()), 3u);
    EXPECT_EQ(WString(buffer), u"fir");
    // The default for a missing key, trailing blanks removed.
    EXPECT_EQ(platform::GetPrivateProfileStringW(u"One", u"gamma", u"$$none$$ ", buffer, 64, m_path.c_str()),
              8u);
    EXPECT_EQ(WString(buffer), u"$$none$$");
    // Section names and key names as NUL-separated lists.
    uint32_t n = platform::GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 64, m_path.c_str());
    // The length is passed because the list holds NULs: One and Two with a NUL after each make 8
    // characters, and the closing NUL is not counted.
    EXPECT_EQ(WString(buffer, n), WString(u"One\0Two\0", 8));
    n = platform::GetPrivateProfileStringW(u"one", nullptr, u"", buffer, 64, m_path.c_str());
    EXPECT_EQ(WString(buffer, n), WString(u"alpha\0beta\0", 11));
    // A section list that does not fit answers size - 2.
    EXPECT_EQ(platform::GetPrivateProfileSectionW(u"One", buffer, 10, m_path.c_str()), 8u);
    n = platform::GetPrivateProfileSectionW(u"One", buffer, 64, m_path.c_str());
    // Two entries of 11 characters with a NUL each give n = 24; the extra character compared is
    // the NUL that ends the list.
    EXPECT_EQ(WString(buffer, n + 1), WString(u"alpha=first\0beta=second\0\0", 25));
}

TEST_F(IniFileTest, NameListsCutAtEveryBufferSize) {
    // Earlier names that fill the buffer exactly leave no room for a part of the next; nothing may be
    // written past the buffer, and a cut list ends in two NULs at size - 2.
    WriteBytes("[a]\r\n[bcdef]\r\n[]\r\n[gh]\r\n");
    // The section with an empty name adds a lone NUL: 2 + 6 + 1 + 3 = 12 characters.
    const WString full(u"a\0bcdef\0\0gh\0", 12);
    for (uint32_t size = 2; size <= 16; ++size) {
        SCOPED_TRACE(size);
        // Four marker characters after the stated size reveal a write past the end.
        std::vector<char16_t> buffer(size + 4, u'#');
        uint32_t n =
            platform::GetPrivateProfileStringW(nullptr, nullptr, u"", buffer.data(), size, m_path.c_str());
        EXPECT_EQ(WString(buffer.data() + size, 4), u"####"); // nothing past the buffer
        // The complete list needs its 12 characters and one closing NUL, so 13 is the first size
        // that fits. At size 8 the answer is 6: the first six characters of the list, then two
        // NULs.
        if (size > full.size()) {
            EXPECT_EQ(n, full.size());
            EXPECT_EQ(WString(buffer.data(), n + 1), full + u'\0');
        } else {
            EXPECT_EQ(n, size - 2);
            EXPECT_EQ(WString(buffer.data(), size - 2), full.substr(0, size - 2));
            EXPECT_EQ(buffer[size - 2], u'\0');
            EXPECT_EQ(buffer[size - 1], u'\0');
        }
    }
}

TEST_F(IniFileTest, SectionWriteReplacesEntriesOnly) {
    WriteBytes("[Keys]\r\n; shortcuts\r\nold=1\r\n\r\n[Next]\r\na=b\r\n");
    // The literal's own terminator follows the last written NUL and forms the double NUL that ends
    // the list.
    const char16_t entries[] = u"F1=Help\0Ctrl\\=S=Save\0";
    ASSERT_TRUE(platform::WritePrivateProfileSectionW(u"keys", entries, m_path.c_str()));
    // The old entry goes, but the comment above it and the blank line below it stay.
    EXPECT_EQ(ReadBytes(), "[Keys]\r\n; shortcuts\r\nF1=Help\r\nCtrl\\=S=Save\r\n\r\n[Next]\r\na=b\r\n");
    ASSERT_TRUE(platform::WriteProfileSection(m_path, u"New", {u"k=v"}));
    EXPECT_EQ(platform::ReadProfileSection(m_path, u"new"), std::vector<WString>{u"k=v"});
}

TEST_F(IniFileTest, ChangesByAnotherWriterAreSeen) {
    ASSERT_TRUE(platform::WriteProfileValue(m_path, u"A", u"x", u"1"));
    EXPECT_EQ(Read(u"A", u"x"), u"1");
    // Another process rewrites the file with a different size.
    std::ofstream(m_file, std::ios::binary) << "[A]\r\nx=22\r\n";
    // Nothing was flushed here, so the change has to be noticed from the file itself; the new text
    // is one byte longer.
    EXPECT_EQ(Read(u"A", u"x"), u"22");
}

TEST_F(IniFileTest, Utf16FileIsReadAndWrittenAsUtf16) {
    std::string bytes = "\xFF\xFE";
    // A zero byte after each character makes little-endian UTF-16, matching the mark at the front;
    // E9 00 is U+00E9.
    for (char c : std::string("[S]\r\nk=\xE9\r\n")) {
        bytes.push_back(c);
        bytes.push_back(0);
    }
    WriteBytes(bytes);
    EXPECT_EQ(Read(u"s", u"K"), u"\u00e9");
    // This character does not fit in one byte, so it comes back intact only if the write kept a
    // wide encoding.
    ASSERT_TRUE(platform::WriteProfileValue(m_path, u"S", u"n", u"\u4e2d"));
    std::string after = ReadBytes();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after.substr(0, 2), "\xFF\xFE");
    platform::FlushProfileCache(m_path);
    EXPECT_EQ(Read(u"S", u"n"), u"\u4e2d");
    EXPECT_EQ(Read(u"S", u"k"), u"\u00e9");
}

// A write creates no folders on the way: it reports failure, and reading the same path finds no
// value.
TEST_F(IniFileTest, WriteIntoMissingFolderFails) {
    WString path = FromUtf8(m_dir + "/no/such/folder/x.ini");
    EXPECT_FALSE(platform::WriteProfileValue(path, u"A", u"x", u"1"));
    EXPECT_EQ(platform::ReadProfileValue(path, u"A", u"x"), std::nullopt);
}
