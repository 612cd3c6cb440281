/*
 * Checks path splitting, file type detection, access tests, text loading with includes, numbered
 * file names, file dialogs and program folders. Pure path functions run from tables, while the
 * tests that need real files use a fixture with its own temporary folder. The include tests build
 * small script trees there and compare the expanded text with what the cache returns. Dialogs are
 * driven through a replaceable runner, so no window is needed.
 */
#include "core/FileUtilities.h"
#include "core/FileTypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

using platform::FromUtf8;
using platform::WString;

namespace {

// Gives each test a new folder and removes it with its contents afterwards, so files of one test
// cannot be seen by another.
class FileUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vyn_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = std::string(pattern) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Creates missing parent folders and replaces an existing file. The stream is a temporary, so
    // it is closed at the end of its statement and the bytes can be read once the path is
    // returned. Binary mode keeps the bytes as given.
    WString Write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(m_dir + name).parent_path());
        std::ofstream(m_dir + name, std::ios::binary) << bytes;
        return FromUtf8(m_dir + name);
    }

    // Ends in a slash, so names can be appended directly.
    std::string m_dir;
};

} // namespace

TEST(PathPartsTest, SplitsAndRebuildsPaths) {
    struct Case {
        const char16_t* path;
        const char16_t* directory;
        const char16_t* fileName;
        const char16_t* extension;     // lower-cased
        const char16_t* replacedByStp; // ReplaceFileExtension(path, ".stp")
    };
    // Only the last dot of the file name counts: "name.tar.gz" has ".gz", the dot in the folder
    // "/a.b/" is ignored, and the leading dot of ".hidden" starts no extension. Where there is no
    // extension, replacing one appends it, even to an empty file name.
    const Case cases[] = {
        {u"/home/u/Model.3DM", u"/home/u/", u"Model.3DM", u".3dm", u"/home/u/Model.stp"},
        {u"/a.b/c", u"/a.b/", u"c", u"", u"/a.b/c.stp"},
        {u"name.tar.gz", u"", u"name.tar.gz", u".gz", u"name.tar.stp"},
        {u"/x/.hidden", u"/x/", u".hidden", u"", u"/x/.hidden.stp"},
        {u"/x/dir/", u"/x/dir/", u"", u"", u"/x/dir/.stp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        EXPECT_EQ(core::GetFileDirectory(c.path), c.directory);
        EXPECT_EQ(core::GetFileFileName(c.path), c.fileName);
        EXPECT_EQ(core::GetFileExtension(c.path), c.extension);
        EXPECT_EQ(core::GetFileDrive(c.path), u"");
        EXPECT_EQ(core::ReplaceFileExtension(c.path, u".stp"), c.replacedByStp);
    }
    // The second argument keeps the case as written; the table above expects lower case without
    // it.
    EXPECT_EQ(core::GetFileExtension(u"/a/B.IGS", true), u".IGS");
}

TEST(PathPartsTest, CompactPathFits) {
    // This path has 41 characters, so a limit of 60 leaves it whole and the others must shorten
    // it.
    const WString path = u"/home/someone/projects/models/bracket.3dm";
    for (std::size_t max :
         {std::size_t(60), std::size_t(30), std::size_t(16), std::size_t(8), std::size_t(2)}) {
        WString compact = core::GetCompactPath(path, max);
        EXPECT_LE(compact.size(), max);
        if (max >= path.size()) {
            EXPECT_EQ(compact, path);
        } else if (max >= 16) {
            // The last 12 characters are the slash and the file name, which must survive at limits
            // 30 and 16. At 8 and 2 they cannot fit, so there only the length is checked.
            EXPECT_EQ(compact.substr(compact.size() - 12), u"/bracket.3dm");
        }
    }
}

// Case is ignored, and several extensions may share one type. Having a type does not make a file
// openable: obj, stl and skp are known but refused. Type 0 means unknown, and an extension on a
// folder, as in "/dir.3dm/file", does not count.
TEST(FileTypesTest, ExtensionsMapToTypes) {
    struct Case {
        const char16_t* path;
        int type;
        bool openable;
    };
    const Case cases[] = {
        {u"a.3dm", 1, true},   {u"/x/B.IGES", 2, true}, {u"b.igs", 2, true},          {u"c.SAT", 3, true},
        {u"d.step", 4, true},  {u"e.stp", 4, true},     {u"f.obj", 5, false},         {u"g.stl", 6, false},
        {u"h.skp", 10, false}, {u"i.ai", 11, true},     {u"j.EPS", 11, true},         {u"k.pdf", 11, true},
        {u"noext", 0, false},  {u"l.txt", 0, false},    {u"/dir.3dm/file", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        EXPECT_EQ(core::GetFileTypeFromExtension(c.path), c.type);
        EXPECT_EQ(core::IsOpenableFile(c.path), c.openable);
    }
}

TEST_F(FileUtilitiesTest, ExistenceAndWriteAccess) {
    WString file = Write("f.txt", "x");
    WString dir = FromUtf8(m_dir);
    EXPECT_TRUE(core::FileExists(file));
    EXPECT_FALSE(core::FileExists(dir));
    EXPECT_TRUE(core::DirExists(dir));
    EXPECT_FALSE(core::DirExists(file));
    EXPECT_FALSE(core::DirExists(FromUtf8(m_dir + "missing")));
    EXPECT_TRUE(core::HaveWriteAccessToFile(file));
    // A missing file in a writable folder may be written, and is not created by the test.
    WString missing = FromUtf8(m_dir + "new.ini");
    EXPECT_TRUE(core::HaveWriteAccessToFile(missing));
    EXPECT_FALSE(core::FileExists(missing));
    // The parent folder does not exist here, so the file could not be created either.
    EXPECT_FALSE(core::HaveWriteAccessToFile(FromUtf8(m_dir + "no/such/dir/new.ini")));
    EXPECT_FALSE(core::HaveWriteAccessToFile(dir));
}

TEST_F(FileUtilitiesTest, TextFromMemoryDecodesBothEncodings) {
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT hr;
        WString text;
    };
    // The first literal is split because a hex escape takes in following hex digits, and "\xFE"
    // directly before "A" would swallow the letter. The length 6 is passed because the text
    // contains zero bytes. Two bytes of signature with nothing after them are treated as text, not
    // as an empty UTF-16 file.
    const Case cases[] = {
        {"utf-16 after signature",
         std::string("\xFF\xFE"
                     "A\0\xE9\0",
                     6),
         S_OK, u"A\u00e9"},
        {"signature alone is narrow text", "\xFF\xFE", S_OK, u"\u00ff\u00fe"},
        {"utf-8", "caf\xC3\xA9", S_OK, u"caf\u00e9"},
        {"invalid utf-8 byte kept as Latin-1", "a\xE9", S_OK, u"a\u00e9"},
        {"empty", "", E_FAIL, u"kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed load must leave the output alone, which this starting text makes visible.
        WString text = u"kept";
        EXPECT_EQ(core::LoadTextFileFromMemory(c.bytes.data(), c.bytes.size(), text), c.hr);
        EXPECT_EQ(text, c.text);
    }
    WString text = u"kept";
    EXPECT_TRUE(FAILED(core::LoadTextFile(FromUtf8(m_dir + "missing.txt"), text)));
    EXPECT_TRUE(FAILED(core::LoadTextFile(Write("empty.txt", ""), text)));
    EXPECT_EQ(text, u"kept");
}

TEST_F(FileUtilitiesTest, LeadingIncludesAreExpanded) {
    Write("lib/one.js", "one();\n");
    Write("lib/two.js", "two();");
    Write("lib/three.js", "three();\n");
    // Covers what may stand before the last leading include: comments, blank lines, indentation,
    // trailing blanks and a carriage return. The first other line, main(), ends the expansion, so
    // the include of "three.js" below it stays as text.
    WString main = Write("lib/main.js", "// header\n"
                                        "\n"
                                        "   #include \"one.js\"  \r\n"
                                        "#include  \"two.js\"\n"
                                        "main();\n"
                                        "#include \"three.js\"\n"
                                        "tail");
    core::TextFileMap cache;
    // The header and the blank line are dropped, and a line break follows each included text. So
    // "one();\n" is followed by an empty line, while "two();", which has no break of its own, is
    // not.
    const WString& text = core::LoadTextFileCached(main, true, cache);
    EXPECT_EQ(text, u"one();\n\ntwo();\nmain();\n#include \"three.js\"\ntail");
    // A second load answers from the cache, even after the file changed.
    Write("lib/main.js", "changed");
    // Compares addresses, not text: the second call must return the very entry stored in the
    // cache.
    EXPECT_EQ(&core::LoadTextFileCached(main, true, cache), &text);
    // Without expansion the include lines stay.
    core::TextFileMap plain;
    Write("lib/plain.js", "#include \"one.js\"\nx();\n");
    EXPECT_EQ(core::LoadTextFileCached(FromUtf8(m_dir + "lib/plain.js"), false, plain),
              u"#include \"one.js\"\nx();\n");
}

TEST_F(FileUtilitiesTest, IncludesResolveBesideTheIncludingFileOnly) {
    // A file of the same name in the working folder must not be taken.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(m_dir + "cwd");
    Write("cwd/helper.js", "wrong();\n");
    std::filesystem::current_path(m_dir + "cwd");
    WString main = Write("scripts/main.js", "#include \"helper.js\"\nmain();\n");
    core::TextFileMap cache;
    WString text = core::LoadTextFileCached(main, true, cache);
    std::filesystem::current_path(previous);
    // The include is not found beside main.js, so it contributes empty text and its line break,
    // and loading still goes on with the rest.
    EXPECT_EQ(text, u"\nmain();\n");
}

TEST_F(FileUtilitiesTest, SelfIncludeEnds) {
    WString a = Write("a.js", "#include \"b.js\"\na();\n");
    // The raw text of a.js is stored before its includes are read, which ends the cycle. b.js
    // becomes that raw text, a line break and "b();"; a.js then becomes this result, a line break
    // and "a();".
    Write("b.js", "#include \"a.js\"\nb();\n");
    core::TextFileCache cache;
    const WString& text = cache.LoadTextFileCachedWith(a, true);
    // b sees a's entry as it was while a was being read (its raw text).
    EXPECT_EQ(text, u"#include \"b.js\"\na();\n\nb();\n\na();\n");
}

TEST(NextNumberedFileNameTest, RaisesTrailingNumber) {
    struct Case {
        const char16_t* path;
        bool ok;
        const char16_t* next;
    };
    // The trailing number goes up by one and is written with at least two digits: "007" becomes
    // "08", "99" becomes "100", and a name without a number gets "01". A path without a file name
    // fails, as does a number too large to count up.
    const Case cases[] = {
        {u"/m/part.3dm", true, u"/m/part01.3dm"},
        {u"/m/part01.3dm", true, u"/m/part02.3dm"},
        {u"/m/part9.3dm", true, u"/m/part10.3dm"},
        {u"/m/part007.3dm", true, u"/m/part08.3dm"},
        {u"/m/p99", true, u"/m/p100"},
        {u"/m/", false, u""},
        {u"/m/x99999999999.3dm", false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        WString out;
        // The callback tells whether a name is taken. Answering false accepts the first candidate,
        // so the table tests the numbering alone.
        EXPECT_EQ(core::NextNumberedFileName(c.path, out, [](const WString&) { return false; }), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.next);
        }
    }
    // Existing names are skipped.
    std::set<WString> existing = {u"/m/a01.3dm", u"/m/a02.3dm"};
    WString out;
    EXPECT_TRUE(core::NextNumberedFileName(u"/m/a.3dm", out,
                                           [&](const WString& p) { return existing.count(p) > 0; }));
    EXPECT_EQ(out, u"/m/a03.3dm");
    // No name is reported as taken, so the refusal comes from the length: the base name already
    // has 255 characters before a number and extension are added.
    EXPECT_FALSE(core::NextNumberedFileName(WString(u"/m/") + WString(255, u'n') + u".3dm", out,
                                            [](const WString&) { return false; }));
}

TEST(DialogFilterTest, FilterTextAndExtensions) {
    const core::DialogFilter filters[] = {{u"IGES files", u"*.igs;*.iges", u".igs"},
                                          {u"3DM files", u"*.3dm", u".3dm"}};
    // Each part ends in a zero and the list in one more: 11 + 13 + 10 + 6 + 1 = 41. The length
    // must be given, since a plain literal would be cut at its first zero. The literal is also
    // split before "3DM", because "\03" would be read as one octal escape.
    EXPECT_EQ(core::BuildDialogFilter(filters, 2), WString(u"IGES files\0*.igs;*.iges\0"
                                                           u"3DM files\0*.3dm\0\0",
                                                           41));
    struct Case {
        const char16_t* name;
        int filter;
        const char16_t* expected;
    };
    // An extension that fits one of the filter's patterns stays, in any case, so "part.IGES" is
    // kept. One that does not fit is replaced by the filter's default, and a name without an
    // extension is left as it is.
    const Case cases[] = {
        {u"part", 0, u"part"},
        {u"part.IGES", 0, u"part.IGES"},
        {u"part.3dm", 0, u"part.igs"},
        {u"part.igs", 1, u"part.3dm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::ApplyFilterExtension(c.name, filters[c.filter]), c.expected);
}

TEST(FileDialogTest, RunnerResultsAndRememberedFilter) {
    const core::DialogFilter filters[] = {{u"IGES", u"*.igs", u".igs"}, {u"3DM", u"*.3dm", u".3dm"}};
    core::FileDialogState state;
    state.filterIndex = 7; // out of range: the first filter is used
    WString seenPath;
    // The runner stands in for the dialog: it sees the prepared request and writes the user's
    // choice back. It holds references to locals, so it must be replaced before this test ends.
    core::SetFileDialogRunner([&](core::FileDialogRequest& request) {
        seenPath = request.path;
        EXPECT_EQ(request.filterIndex, 0);
        request.path = u"/out/chosen.3dm";
        request.filterIndex = 1;
        return true;
    });
    WString path = u"/in/model.3dm";
    EXPECT_TRUE(core::ShowSaveFileDialog(path, filters, 2, state, u"Save", nullptr));
    // The first filter is in force, so the proposed name was changed from .3dm to .igs before the
    // runner saw it.
    EXPECT_EQ(seenPath, u"/in/model.igs");
    EXPECT_EQ(path, u"/out/chosen.3dm");
    // The filter chosen in the dialog is stored in the state for the next time.
    EXPECT_EQ(state.filterIndex, 1);

    core::SetFileDialogRunner([](core::FileDialogRequest& request) {
        request.path = u"/out/noext";
        return true;
    });
    // The runner reports success, yet the open dialog still refuses the path it returned.
    EXPECT_FALSE(core::ShowOpenFileDialog(path, filters, 2, state, u"", nullptr, nullptr));
    core::SetFileDialogRunner(nullptr);
    // With no runner installed the call fails instead of waiting for a user.
    EXPECT_FALSE(core::ShowOpenFileDialog(path, filters, 2, state, u"", nullptr, nullptr));
    EXPECT_FALSE(core::ShowOpenFileDialog(path, filters, 0, state, u"", nullptr, nullptr));
}

TEST(FoldersTest, ProgramFoldersEndInSeparator) {
    for (const WString& dir :
         {core::GetProcessDir(), core::GetVynLibDir(), core::GetTempDir(), core::GetAppDataDir()}) {
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(dir.back(), u'/');
        EXPECT_TRUE(core::DirExists(dir)) << platform::ToUtf8(dir);
    }
    // "commands/" has 9 characters, so this compares the end of the path, including its slash.
    EXPECT_EQ(core::GetCommandsDir().substr(core::GetCommandsDir().size() - 9), u"commands/");
}
