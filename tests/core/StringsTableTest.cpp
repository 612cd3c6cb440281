/*
 * The cases here drive the reader of id=text lines, the wildcard matcher, the table that answers
 * text lookups by language, and the folder walker. The file-based tests share a fixture that makes
 * a fresh temporary root with two sub folders; a test writes strings files there, then builds a
 * table from the fixture's settings. A lookup goes to the override map of the current language
 * first, then to the English base map, and ends in an empty string. Files must be on disk before
 * the table is built or switched, since that is when the tests expect them to be read.
 */
#include "core/StringsTable.h"
#include "core/DirectoryWalker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace core;
using platform::WString;

namespace {

namespace fs = std::filesystem;

// The first equals sign splits a line, so "a=b=c" gives id "a" and text "b=c". Blanks before the
// id are dropped, but those after it belong to it: "key =value" is found only under "key " with
// the space. CR, LF and CRLF each end a line, a leading byte order mark is skipped, and a
// semicolon or star makes a comment only as the first non-blank character.
TEST(ParseStringsFile, LinesGiveIdsAndTexts) {
    struct Case {
        const char16_t* text;
        std::vector<std::pair<WString, WString>> expected;
    } cases[] = {
        {u"a=b", {{u"a", u"b"}}},
        {u"key =value", {{u"key ", u"value"}}},
        {u"key= value ", {{u"key", u" value "}}},
        {u"a=b=c", {{u"a", u"b=c"}}},
        {u"   \tindented=x", {{u"indented", u"x"}}},
        {u"; comment=x\n* star=y\n  ;blank comment=z", {}},
        {u"no equals sign\nk=v", {{u"k", u"v"}}},
        {u"a=1\r\nb=2\rc=3\n\n\nd=4", {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}, {u"d", u"4"}}},
        {u"dup=first\ndup=second", {{u"dup", u"first"}}},
        {u"empty=", {{u"empty", u""}}},
        {u"\uFEFFfirst=x", {{u"first", u"x"}}},
        {u"mid;dle=semi", {{u"mid;dle", u"semi"}}},
    };
    for (const auto& c : cases) {
        StringsMap map;
        ParseStringsFile(c.text, map);
        // Maps are compared, so the order of the pairs in a row does not matter. The row with a
        // repeated id lists the first text because the parser keeps the earlier entry.
        StringsMap expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(map, expected) << platform::ToUtf8(c.text);
    }
}

// Parsing adds to the map it is given and never overwrites, the same first-one-wins rule that
// holds inside one text. The order in which texts are parsed into one map therefore decides which
// wins.
TEST(ParseStringsFile, KeepsEntriesAlreadyInTheMap) {
    StringsMap map{{u"a", u"old"}};
    ParseStringsFile(u"a=new\nb=2", map);
    EXPECT_EQ(map[u"a"], u"old");
    EXPECT_EQ(map[u"b"], u"2");
}

// The pattern must cover the whole name: a star takes zero or more characters, a question mark
// exactly one, and case is ignored. "a*b*c" fails on "aXXbYY" because nothing is left for the
// final c, and an empty pattern does not match "x".
TEST(MatchesNamePattern, Wildcards) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    } cases[] = {
        {u"*Strings.txt", u"EnglishStrings.txt", true},
        {u"*Strings.txt", u"englishstrings.TXT", true},
        {u"*Strings.txt", u"Strings.txt", true},
        {u"*Strings.txt", u"Strings.txt.bak", false},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"*", u"", true},
        {u"a*b*c", u"aXXbYYc", true},
        {u"a*b*c", u"aXXbYY", false},
        {u"", u"x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesNamePattern(c.pattern, c.name), c.matches)
            << platform::ToUtf8(c.pattern) << " / " << platform::ToUtf8(c.name);
}

// A UI folder and a program folder with strings files in them.
class StringsTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vyn_strings_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "ui");
        fs::create_directories(m_root / "bin");
        m_settings.uiDir = platform::FromUtf8((m_root / "ui").string() + "/");
        m_settings.processDir = platform::FromUtf8((m_root / "bin").string() + "/");
    }
    // GoogleTest also runs this after a fatal assertion in the test body, so a failed test leaves
    // no folder behind.
    void TearDown() override { fs::remove_all(m_root); }

    // Binary mode keeps the bytes exactly as given, which the encoding tests depend on. An
    // ofstream creates no folders, so a test that writes into a deeper folder has to create it
    // first.
    void Write(const std::string& relative, const std::string& bytes) {
        std::ofstream out(m_root / relative, std::ios::binary);
        out << bytes;
    }
    // Builds a little-endian file: the mark FF FE, then each code unit with its low byte first, so
    // U+20AC becomes AC 20.
    static std::string Utf16File(const std::u16string& text) {
        std::string bytes = "\xFF\xFE";
        for (char16_t c : text) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        return bytes;
    }

    fs::path m_root;
    StringsTableSettings m_settings;
};

// The language is set before construction, so the constructor alone has to load the German file.
// "hello" comes from it, "bye" falls through to English, and an id in neither map gives an empty
// string instead of an error.
TEST_F(StringsTableFiles, OverrideThenEnglishThenEmpty) {
    Write("ui/EnglishStrings.txt", "hello=Hello\nbye=Goodbye\n");
    Write("ui/GermanStrings.txt", "hello=Hallo\n");
    m_settings.currentLanguage = u"German";
    StringsTable table(m_settings);
    EXPECT_EQ(table.GetText(u"hello"), u"Hallo");
    EXPECT_EQ(table.GetText(u"bye"), u"Goodbye");
    EXPECT_EQ(table.GetText(u"missing"), u"");
    EXPECT_EQ(table.GetText(u"Hello"), u""); // ids are case-sensitive
}

// The first file carries a byte order mark and is read as UTF-16; the second has none and its
// bytes E2 82 AC are read as UTF-8. The French file lies only in the program folder, so this also
// covers the search beyond the UI folder.
TEST_F(StringsTableFiles, ReadsUtf16AndNarrowFiles) {
    Write("ui/EnglishStrings.txt", Utf16File(u"euro=\u20ac\nname=Vyn"));
    Write("bin/FrenchStrings.txt", "euro=\xe2\x82\xac uro\n");
    StringsTable table(m_settings);
    EXPECT_EQ(table.GetText(u"euro"), u"\u20ac");
    table.SwitchLanguage(u"French");
    EXPECT_EQ(table.GetText(u"euro"), u"\u20ac uro");
    EXPECT_EQ(table.GetText(u"name"), u"Vyn");
}

TEST_F(StringsTableFiles, UiFolderWinsOverProgramFolder) {
    Write("ui/EnglishStrings.txt", "a=english\n");
    Write("ui/GermanStrings.txt", "a=ui\n");
    Write("bin/GermanStrings.txt", "a=bin\n");
    StringsTable table(m_settings);
    table.SwitchLanguage(u"German");
    EXPECT_EQ(table.GetText(u"a"), u"ui");
}

// Switching to German first makes sure there is an override to empty. On a case-sensitive file
// system the oddly spelled file would be found if the name were used as it stands; the lookup must
// still give the text of the regular English file.
TEST_F(StringsTableFiles, EnglishInAnyCaseEmptiesTheOverride) {
    Write("ui/EnglishStrings.txt", "a=english\n");
    Write("ui/GermanStrings.txt", "a=deutsch\n");
    Write("ui/eNgLiShStrings.txt", "a=odd file\n");
    for (const char16_t* english : {u"English", u"ENGLISH", u"eNgLiSh"}) {
        StringsTable table(m_settings);
        table.SwitchLanguage(u"German");
        ASSERT_FALSE(table.OverrideMap().empty());
        table.SwitchLanguage(english);
        EXPECT_TRUE(table.OverrideMap().empty()) << platform::ToUtf8(english);
        EXPECT_EQ(table.GetText(u"a"), u"english");
    }
}

// A name containing a path is refused although the file it leads to exists: "../Evil" from the UI
// folder would reach the file in the root. Unknown and empty names end the same way, with an empty
// override and English lookups still working.
TEST_F(StringsTableFiles, LanguageNamesOutsideTheFoldersAreRefused) {
    Write("ui/EnglishStrings.txt", "a=english\n");
    Write("EvilStrings.txt", "a=evil\n"); // beside the folders, reachable by a relative name
    fs::create_directories(m_root / "ui/sub");
    Write("ui/sub/NestedStrings.txt", "a=nested\n");
    StringsTable table(m_settings);
    for (const char16_t* name : {u"../Evil", u"../../Evil", u"sub/Nested", u"Missing", u""}) {
        table.SwitchLanguage(name);
        EXPECT_TRUE(table.OverrideMap().empty()) << platform::ToUtf8(name);
        EXPECT_EQ(table.GetText(u"a"), u"english");
    }
    // The language in the settings takes another way in, through the constructor, and has to meet
    // the same refusal.
    m_settings.currentLanguage = u"../Evil";
    StringsTable fromSettings(m_settings);
    EXPECT_EQ(fromSettings.GetText(u"a"), u"english");
}

// With no UI folder set and an empty program folder, construction still succeeds and each lookup
// gives an empty string.
TEST_F(StringsTableFiles, MissingFilesReadAsEmpty) {
    m_settings.uiDir.clear();
    m_settings.currentLanguage = u"German";
    StringsTable table(m_settings);
    EXPECT_TRUE(table.BaseMap().empty());
    EXPECT_EQ(table.GetText(u"anything"), u"");
}

// The list is emptied first, so "stale" goes. German appears twice, once for each folder, because
// files are listed without merging. Spanish has no file and comes from the default language
// setting. Sorting is by character code, which puts lower-case "french" after all the capitals.
TEST_F(StringsTableFiles, ListsLanguagesOfBothFoldersSorted) {
    Write("ui/EnglishStrings.txt", "a=1\n");
    Write("ui/GermanStrings.txt", "a=2\n");
    Write("bin/GermanStrings.txt", "a=3\n");
    Write("bin/Strings.txt", "a=4\n");      // no language name
    Write("bin/Notes.txt", "a=5\n");        // not a strings file
    Write("ui/frenchstrings.TXT", "a=6\n"); // pattern matches without regard to case
    fs::create_directories(m_root / "ui/sub");
    Write("ui/sub/ItalianStrings.txt", "a=7\n"); // not recursive
    m_settings.defaultLanguage = u"Spanish";
    StringsTable table(m_settings);
    std::vector<WString> names{u"stale"};
    table.ListLanguageFiles(names);
    EXPECT_EQ(names, (std::vector<WString>{u"English", u"German", u"German", u"Spanish", u"french"}));
}

// The default language is added only when the folders did not already yield it.
TEST_F(StringsTableFiles, DefaultLanguageIsListedOnce) {
    Write("ui/EnglishStrings.txt", "a=1\n");
    StringsTable table(m_settings);
    std::vector<WString> names;
    table.ListLanguageFiles(names);
    EXPECT_EQ(names, std::vector<WString>{u"English"});
}

// The text is looked up at the moment of the call, so it shows which language was in force then.
// The table pointer must be set before the element can be reapplied.
struct CountingElement : LocalizedElement {
    StringsTable* table = nullptr;
    WString seen;
    int applied = 0;
    void ReapplyText() override {
        ++applied;
        seen = table->GetText(u"a");
    }
};

// The switch and the reapply together must reach each registered element once, whatever its kind,
// and run the hook once. An element is unregistered with the same kind and pointer it was
// registered with, and is then left alone.
TEST_F(StringsTableFiles, ReapplyReachesEveryRegisteredElement) {
    Write("ui/EnglishStrings.txt", "a=english\n");
    Write("ui/GermanStrings.txt", "a=deutsch\n");
    StringsTable table(m_settings);
    CountingElement text, title, option, gone;
    for (auto* e : {&text, &title, &option, &gone})
        e->table = &table;
    table.RegisterElement(LocalizedElement_Text, &text);
    table.RegisterElement(LocalizedElement_Title, &title);
    table.RegisterElement(LocalizedElement_Option, &option);
    table.RegisterElement(LocalizedElement_Text, &gone);
    table.UnregisterElement(LocalizedElement_Text, &gone);
    int hookRuns = 0;
    table.SetLanguageChangedHook([&] { ++hookRuns; });

    table.SwitchLanguage(u"German");
    table.ReapplyAllTexts();
    for (auto* e : {&text, &title, &option}) {
        EXPECT_EQ(e->applied, 1);
        EXPECT_EQ(e->seen, u"deutsch");
    }
    EXPECT_EQ(gone.applied, 0);
    EXPECT_EQ(hookRuns, 1);
}

// The constructor itself reports a folder that does not exist, so this cannot be mistaken for a
// folder without matches.
TEST(DirectoryWalker, MissingFolderThrows) {
    EXPECT_THROW(DirectoryWalker(u"/nonexistent/vyn/folder", u"*", false), DirectoryWalkerError);
}

// Semicolons separate alternative patterns, and a file matching either one is visited. Names come
// back without their folder, so "c.txt" shows no trace of "sub".
TEST_F(StringsTableFiles, WalkerVisitsSubFoldersWhenRecursive) {
    Write("ui/a.txt", "");
    Write("ui/b.htm", "");
    fs::create_directories(m_root / "ui/sub");
    Write("ui/sub/c.txt", "");
    for (bool recursive : {false, true}) {
        std::vector<WString> found;
        for (DirectoryWalker w(m_settings.uiDir, u"*.txt;*.htm", recursive); w.HasResult(); w.Advance())
            found.push_back(w.GetFileName());
        // A file system gives entries in no fixed order, so the names are sorted before the
        // comparison.
        std::sort(found.begin(), found.end());
        if (recursive)
            EXPECT_EQ(found, (std::vector<WString>{u"a.txt", u"b.htm", u"c.txt"}));
        else
            EXPECT_EQ(found, (std::vector<WString>{u"a.txt", u"b.htm"}));
    }
}

} // namespace

namespace {

// The strings files that ship beside the program (copied into the UI folder of the build).
TEST(ShippedStringsFiles, GermanOverridesEnglishIdsOnly) {
    // The path is taken from the current directory, so the test does its work only when run from
    // the build folder and is skipped elsewhere.
    const WString ui = platform::FromUtf8((fs::current_path() / "ui").string() + "/");
    if (!fs::exists(platform::ToUtf8(ui) + "EnglishStrings.txt") ||
        !fs::exists(platform::ToUtf8(ui) + "GermanStrings.txt"))
        GTEST_SKIP() << "no strings files in " << platform::ToUtf8(ui);
    StringsTableSettings settings;
    settings.uiDir = ui;
    settings.processDir = ui;
    settings.currentLanguage = u"German";
    StringsTable table(settings);
    ASSERT_FALSE(table.BaseMap().empty());
    ASSERT_FALSE(table.OverrideMap().empty());
    // An id present only in the German file would read as empty once the language is English, so
    // each override id needs an English entry.
    for (const auto& [id, text] : table.OverrideMap())
        EXPECT_TRUE(table.BaseMap().count(id)) << platform::ToUtf8(id);
    EXPECT_EQ(table.GetText(u"Style name green"), u"Gr\u00fcn");
    EXPECT_EQ(table.GetText(u"Millimeters label"), u"mm"); // English behind the German file
}

} // namespace
