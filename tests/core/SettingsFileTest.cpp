/*
 * Tests reading and writing an INI settings file: typed values, encoded texts, whole sections, the
 * choice of the file's path and the tidying of its layout. The fixture gives each test its own
 * folder with a SettingsFile that points into it. Tests either write values through that object
 * and compare the raw bytes on disk, or put raw bytes on disk and read them through the object.
 * Because reads go through a profile cache, bytes written directly must be followed by a flush.
 * Output variables start with marker values to show that a failed read leaves them unchanged.
 */
#include "core/SettingsFile.h"

#include "platform/Files.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using core::SettingsFile;
using platform::FromUtf8;
using platform::WString;

namespace {

// Owns a temporary folder for the length of one test. The INI file does not exist until something
// is written, which some tests rely on.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vyn_settings_XXXXXX";
        // The mkdtemp call fills in the pattern, so the name is copied to m_dir only after it.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/vyn.ini";
        m_settings.SetPath(FromUtf8(m_file));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The temporary stream is destroyed at the end of its statement, so the bytes are on disk
    // before the cache is flushed. Without the flush a later read could still see the old content.
    void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        platform::FlushProfileCache(FromUtf8(path));
    }
    // Binary mode keeps the line ends as they are, so tests can compare "\r\n" exactly. A file
    // that cannot be opened gives an empty text.
    std::string ReadFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the whole file, so nothing of the previous case is left.
    void Store(const char* value) { WriteFile(m_file, std::string("[S]\r\nk=") + value + "\r\n"); }

    std::string m_dir;
    std::string m_file;
    SettingsFile m_settings;
};

} // namespace

TEST_F(SettingsFileTest, StringsRoundTripWithEncodingWhenNeeded) {
    struct Case {
        WString value;
        const char* stored; // the text in the file, or null when stored as it is
    };
    // Encoded texts have four hex digits for each UTF-16 unit, so the two characters U+4E2D and
    // U+6587 become 4E2D6587. The accented letter needs no encoding and is stored as UTF-8, while
    // a tab forces the whole text to be encoded.
    const Case cases[] = {
        {u"plain text", nullptr},
        {u"caf\u00e9", nullptr},
        {u"\u4e2d\u6587", "$unicode$4E2D6587"},
        {u"tab\there", "$unicode$00740061006200090068006500720065"},
        // A text that begins with the prefix is encoded too, or it would read back decoded.
        {u"$unicode$0041", "$unicode$00240075006E00690063006F0064006500240030003000340031"},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.value));
        m_settings.WriteString(u"S", u"k", c.value);
        std::string expected = c.stored ? c.stored : platform::ToUtf8(c.value);
        // The file is read right after the write, so the write must reach the disk at once. Each
        // case replaces the value of the same key and must not add a second line.
        EXPECT_EQ(ReadFile(m_file), "[S]\r\nk=" + expected + "\r\n");
        WString back = u"unchanged";
        EXPECT_TRUE(m_settings.ReadString(u"S", u"k", back));
        EXPECT_EQ(back, c.value);
    }
}

TEST_F(SettingsFileTest, StoredTextsReadBack) {
    struct Case {
        const char* stored;
        bool found;
        WString expected;
    };
    // The text $$none$$ counts as no value at all. Digits after the prefix are decoded only if
    // there are some and their number is a multiple of four; with 0, 2 or 6 digits the text comes
    // back as stored. In a group of four, reading ends at the first character that is no hex
    // digit, so "zz41" gives 0 and "4zzz" gives 4.
    const Case cases[] = {
        {"$$none$$", false, u"unchanged"},     {"$unicode$", true, u"$unicode$"},
        {"$unicode$41", true, u"$unicode$41"}, {"$unicode$004100", true, u"$unicode$004100"},
        {"$unicode$00410042", true, u"AB"},    {"$unicode$zz41", true, WString(1, u'\0')},
        {"$unicode$4zzz", true, u"\u0004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(c.stored);
        WString value = u"unchanged";
        EXPECT_EQ(m_settings.ReadString(u"S", u"k", value), c.found);
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(SettingsFileTest, TypedValuesParseStrictly) {
    struct Case {
        const char* stored;
        bool boolOk;
        bool boolValue;
        bool intOk;
        uint32_t intValue;
    };
    // Truth values are accepted as words, single letters or the digits 0 and 1, in either case of
    // letters. Integers must consist of digits alone and fit 32 bits: 4294967295 is the largest
    // accepted, and one more fails instead of wrapping.
    const Case cases[] = {
        {"TRUE", true, true, false, 0},
        {"Yes", true, true, false, 0},
        {"T", true, true, false, 0},
        {"n", true, false, false, 0},
        {"0", true, false, true, 0},
        {"1", true, true, true, 1},
        {"maybe", false, false, false, 0},
        {"4294967295", false, false, true, 4294967295u},
        {"4294967296", false, false, false, 0},
        {"-1", false, false, false, 0},
        {"+5", false, false, false, 0},
        {"", false, false, false, 0},
        {"12x", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(c.stored);
        // Starts as the opposite of the expected value, so a successful read has to change it and
        // a failed one has to leave it.
        bool flag = !c.boolValue;
        bool before = flag;
        EXPECT_EQ(m_settings.ReadBool(u"S", u"k", flag), c.boolOk);
        EXPECT_EQ(flag, c.boolOk ? c.boolValue : before);
        uint32_t number = 777;
        EXPECT_EQ(m_settings.ReadInt(u"S", u"k", number), c.intOk);
        EXPECT_EQ(number, c.intOk ? c.intValue : 777u);
    }
}

TEST_F(SettingsFileTest, ListsAndPackedValues) {
    struct Case {
        const char* stored;
        int listSize; // -1 when the signed list fails
        bool colorOk;
        uint32_t color;
    };
    // Empty parts of a list are skipped, so "1,,2" gives two numbers, but a blank makes the whole
    // list fail. A color needs exactly three parts without a sign, and a part above 255 is limited
    // to 255: 300,0,128 gives FF, 00 and 80.
    const Case cases[] = {
        {"300,0,128", 3, true, 0xFF0080}, {"1,,2", 2, false, 0},   {"1, 2", -1, false, 0},
        {"10,20,30,40", 4, false, 0},     {"-5,6,7", 3, false, 0}, {"", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store(c.stored);
        // The single 99 tells the outcomes apart: a failed read keeps it and leaves size 1, while
        // an empty text succeeds and clears the list.
        std::vector<int32_t> list{99};
        EXPECT_EQ(m_settings.ReadIntList(u"S", u"k", list), c.listSize >= 0);
        EXPECT_EQ(list.size(), c.listSize >= 0 ? std::size_t(c.listSize) : 1u);
        uint32_t color = 0x123456;
        EXPECT_EQ(m_settings.ReadColor(u"S", u"k", color), c.colorOk);
        EXPECT_EQ(color, c.colorOk ? c.color : 0x123456u);
    }
}

TEST_F(SettingsFileTest, WrittenValuesReadBack) {
    // The cast selects the signed form. A negative number reads back only into a signed variable,
    // as the unsigned read refuses "-1".
    m_settings.WriteInt(u"V", u"negative", int32_t(-2));
    int32_t negative = 0;
    EXPECT_TRUE(m_settings.ReadInt(u"V", u"negative", negative));
    EXPECT_EQ(negative, -2);

    m_settings.WriteRect(u"V", u"rect", core::RECT{-10, 20, 300, 400});
    core::RECT rect;
    EXPECT_TRUE(m_settings.ReadRect(u"V", u"rect", rect));
    EXPECT_EQ(rect, (core::RECT{-10, 20, 300, 400}));
    int32_t a = 0, b = 0;
    // A pair has to consist of exactly two numbers, so the four of the rectangle are refused.
    EXPECT_FALSE(m_settings.ReadIntPair(u"V", u"rect", a, b));

    m_settings.WriteColorAlpha(u"V", u"argb", 0x80FF1002);
    uint32_t argb = 0;
    EXPECT_TRUE(m_settings.ReadColorAlpha(u"V", u"argb", argb));
    EXPECT_EQ(argb, 0x80FF1002u);
    // The top byte AA is dropped, and the file gets 16,32,48.
    m_settings.WriteColor(u"V", u"rgb", 0xAA102030);
    uint32_t rgb = 0;
    EXPECT_TRUE(m_settings.ReadColor(u"V", u"rgb", rgb));
    EXPECT_EQ(rgb, 0x102030u);

    m_settings.WriteBool(u"V", u"flag", true);
    m_settings.DeleteKey(u"V", u"negative");
    // EnsureKey adds a key without a value if it is missing and leaves an existing one alone, so
    // flag keeps its "y" in the file text below.
    m_settings.EnsureKey(u"V", u"ThreadLimit");
    m_settings.EnsureKey(u"V", u"flag");
    EXPECT_EQ(ReadFile(m_file),
              "[V]\r\nrect=-10,20,300,400\r\nargb=128,255,16,2\r\nrgb=16,32,48\r\nflag=y\r\n"
              "ThreadLimit=\r\n");
}

// A missing path, section or key makes a write do nothing, so not even an empty file appears.
TEST_F(SettingsFileTest, EmptyPathSectionOrKeyDoNothing) {
    SettingsFile noPath;
    noPath.WriteString(u"S", u"k", u"v");
    m_settings.WriteString(u"", u"k", u"v");
    m_settings.WriteString(u"S", u"", u"v");
    EXPECT_FALSE(std::filesystem::exists(m_file));
    WString value = u"x";
    EXPECT_FALSE(noPath.ReadString(u"S", u"k", value));
    EXPECT_EQ(value, u"x");
}

TEST_F(SettingsFileTest, WholeSectionRoundTripsEscapedKeys) {
    struct Entry {
        WString key;
        WString value;
    };
    const std::vector<Entry> entries = {
        {u"Ctrl+=", u"ZoomIn"},      {u"a\\b;c", u"x=y"}, {u"[Alt]'\"", u"quote"},
        {u"\u4e2d", u"\u6587 text"}, {u"F1", u""},
    };
    WString text;
    for (const Entry& e : entries)
        core::AppendSectionEntryText(text, e.key, e.value);
    m_settings.WriteSection(u"Shortcut Keys", text);
    std::string file = ReadFile(m_file);
    // The equals sign inside the key gets a backslash, and the next one separates key and value.
    // Without the escape the key would read back as "Ctrl+".
    EXPECT_NE(file.find("Ctrl+\\==ZoomIn\r\n"), std::string::npos) << file;

    // The name differs in case from the written one, so this also shows that sections are found
    // regardless of case.
    core::SettingsSection section(m_settings, u"shortcut keys");
    WString key, value;
    // Each call gives the next entry, in the order of writing. The last entry has an empty value
    // and still returns true, so false means the end of the section and not an empty value.
    for (const Entry& e : entries) {
        ASSERT_TRUE(section.ParseSectionEntry(key, value));
        EXPECT_EQ(key, e.key);
        EXPECT_EQ(value, e.value);
    }
    EXPECT_FALSE(section.ParseSectionEntry(key, value));
    EXPECT_TRUE(key.empty() && value.empty());
}

TEST_F(SettingsFileTest, LargeSectionIsReadWhole) {
    WString text;
    const int kEntries = 3000; // about 60000 characters
    for (int i = 0; i < kEntries; ++i)
        core::AppendSectionEntryText(text, FromUtf8("key" + std::to_string(i)),
                                     FromUtf8("value number " + std::to_string(i)));
    m_settings.WriteSection(u"Big", text);
    core::SettingsSection section(m_settings, u"Big");
    WString key, value;
    int count = 0;
    // The number in each value must match the running count, so a lost, cut or reordered entry
    // shows up here, and a section that ends early shows in the final count.
    while (section.ParseSectionEntry(key, value)) {
        EXPECT_EQ(value, FromUtf8("value number " + std::to_string(count)));
        ++count;
    }
    EXPECT_EQ(count, kEntries);
}

TEST_F(SettingsFileTest, MissingSectionParsesNothing) {
    core::SettingsSection section(m_settings, u"Nothing");
    WString key = u"k", value = u"v";
    EXPECT_FALSE(section.ParseSectionEntry(key, value));
    EXPECT_TRUE(key.empty());
}

TEST_F(SettingsFileTest, SettingsPathChoice) {
    struct Case {
        const char* name;
        bool besideProgram;
        bool writable;
        bool perUserExists;
        bool expectBeside;
        bool expectCopied; // the per-user file holds the program folder's text
    };
    // The file beside the program is chosen only if it exists and can be written. Otherwise the
    // per-user path is chosen, and the program's file is copied there first if it exists and no
    // per-user file does.
    const Case cases[] = {
        {"writable file beside the program is used", true, true, false, true, false},
        {"read-only file is copied once", true, false, false, false, true},
        {"existing per-user copy is not replaced", true, false, true, false, false},
        {"no file beside the program", false, true, false, false, false},
        {"no file anywhere", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder names end with a slash because the file name is appended directly.
        std::string program = m_dir + "/program/";
        std::string perUser = m_dir + "/user/";
        // Both folders are emptied for each case, or a copy made by one case would count as an
        // existing per-user file in the next.
        std::filesystem::remove_all(program);
        std::filesystem::remove_all(perUser);
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(perUser);
        if (c.besideProgram)
            WriteFile(program + "vyn.ini", "[A]\r\nfrom=program\r\n");
        if (c.perUserExists)
            WriteFile(perUser + "vyn.ini", "[A]\r\nfrom=user\r\n");
        SettingsFile file;
        core::ChooseSettingsFilePath(
            file, {FromUtf8(program), FromUtf8(perUser), [&](const WString&) { return c.writable; }});
        EXPECT_EQ(file.GetPath(), FromUtf8((c.expectBeside ? program : perUser) + "vyn.ini"));
        if (c.expectCopied) {
            EXPECT_EQ(ReadFile(perUser + "vyn.ini"), "[A]\r\nfrom=program\r\n");
        } else if (!c.expectBeside) {
            // Without a copy, choosing the path must not create a per-user file.
            EXPECT_EQ(std::filesystem::exists(perUser + "vyn.ini"), c.perUserExists);
        }
    }
}

// A section header gets a blank line in front unless one is already there or it is the first line.
// A header counts only at the start of a line, so the "[B]" at the end of the long value is left
// alone while the real "[C]" below it is moved down. Lines that end in "\n" alone keep that
// ending.
TEST_F(SettingsFileTest, TidyInsertsBlankLinesBeforeSections) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::string longValue(30000, '['); // every piece of a split line would begin with "["
    const Case cases[] = {
        {"already tidy", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
        {"sections run together", "[A]\r\nx=1\r\n[B]\r\n[C]\r\n", "[A]\r\nx=1\r\n\r\n[B]\r\n\r\n[C]\r\n"},
        {"white space counts as blank", "[A]\r\n \t\r\n[B]\n", "[A]\r\n \t\r\n[B]\n"},
        {"a long line stays whole", "[A]\r\nk=" + longValue + "[B]\r\n[C]\r\n",
         "[A]\r\nk=" + longValue + "[B]\r\n\r\n[C]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_file, c.before);
        core::TidySettingsFile(m_settings.GetPath());
        EXPECT_EQ(ReadFile(m_file), c.after);
    }
    // A missing file is left alone.
    core::TidySettingsFile(FromUtf8(m_dir + "/missing.ini"));
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/missing.ini"));
}
