// The shortcut-key table: text forms, loading and saving the "Shortcut Keys" section, defaults, reset.
#include "ui/ShortcutKeyTable.h"
#include "core/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using platform::FromUtf8;
using platform::ToUtf8;
using platform::WString;

namespace {

// Gives the normal text of a key. A code without a text form comes out as an empty string, which
// differs from the "fails" of Normalise.
std::string Format(const ShortcutKey& key) {
    return ToUtf8(FormatShortcut(key.vk, key.ctrl, key.shift, key.alt));
}

// The text form a text parses to, or "fails".
std::string Normalise(const char* text) {
    ShortcutKey key;
    return ParseShortcut(FromUtf8(text), key) ? Format(key) : "fails";
}

TEST(ShortcutKeyText, EveryNameOfTheTableAndEverySpellingParsesToItsKey) {
    struct Case {
        const char* text;
        const char* normal;
    };
    // Modifiers may come in any order and case, and a repeated one counts once: "alt+CTRL+alt+x"
    // comes back as "Ctrl+Alt+X". Formatting fixes the order as Ctrl, Shift, Alt.
    const Case cases[] = {
        {"shift+ctrl+a", "Ctrl+Shift+A"},
        {"ctrl+shift+c", "Ctrl+Shift+C"},
        {"alt+CTRL+alt+x", "Ctrl+Alt+X"},
        {"Ctrl+Enter", "Ctrl+Enter"},
        {"ctrl+enter", "Ctrl+Enter"},
        {"Shift+Tab", "Shift+Tab"},
        {"Space", "Space"},
        {"escape", "Escape"},
        {"F1", "F1"},
        {"f13", "F13"},
        {"Alt+F24", "Alt+F24"},
        {"UpArrow", "UpArrow"},
        {"downarrow", "DownArrow"},
        {"LeftArrow", "LeftArrow"},
        {"RightArrow", "RightArrow"},
        {"Home", "Home"},
        {"End", "End"},
        {"PageUp", "PageUp"},
        {"pagedown", "PageDown"},
        {"Insert", "Insert"},
        {"Delete", "Delete"},
        {"Ctrl+Backspace", "Ctrl+Backspace"},
        {"a", "A"},
        {"Ctrl+5", "Ctrl+5"},
        {"Ctrl+!", "Ctrl+1"}, // the key that types it
        {"Ctrl+;", "Ctrl+;"},
        // Longer names are names of the table or nothing (once, "Enter" was taken as E).
        {"Ctrl+Entr", "fails"},
        {"Ctrl+Page Up", "fails"},
        {"F25", "fails"},
        {"Ctrl+", "fails"},
        {"ctrl+shift+", "fails"},
        {"", "fails"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalise(c.text), c.normal) << c.text;

    // Codes without a name and without a character have no text form: a media key, Shift alone.
    EXPECT_EQ(FormatShortcut(0xB3, true, false, false), u"");
    EXPECT_EQ(FormatShortcut(0x10, false, false, false), u"");
    EXPECT_EQ(KeyCodeFromName(u"Enter"), 13u);
    EXPECT_EQ(KeyNameFromCode(13), u"Enter");
    EXPECT_EQ(KeyNameFromCode(0x61), u"1"); // the keypad's 1 is named as the 1 it types
}

// Points the process-wide settings file at a file in a fresh temporary directory for each test, so
// that tests neither see each other's entries nor touch the file configured before.
class ShortcutKeyTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/vyn-shortcuts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/vyn.ini";
        m_previous = core::GetSettingsFile().GetPath();
        core::GetSettingsFile().SetPath(FromUtf8(m_file));
    }
    void TearDown() override {
        // Flushed while the path still names the test's file; the directory goes last, once the
        // settings file no longer points into it.
        core::GetSettingsFile().Flush();
        core::GetSettingsFile().SetPath(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    // Flushing first keeps an earlier pending change from landing on top of the new text. The
    // temporary stream closes at the end of its statement, so the text is in the file before a
    // test calls Load.
    void WriteFile(const std::string& text) {
        core::GetSettingsFile().Flush();
        std::ofstream(m_file, std::ios::binary) << text;
    }
    // Save may leave its changes pending, hence the flush before reading. A file that can't be
    // opened reads as an empty string.
    std::string ReadFile() {
        core::GetSettingsFile().Flush();
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Looks a key up by its text. The two fallback texts keep a misspelt key in a test apart from
    // a key that has no command.
    static std::string Command(ShortcutKeyTable& table, const char* key) {
        ShortcutKey parsed;
        if (!ParseShortcut(FromUtf8(key), parsed))
            return "(no key)";
        auto command = table.Lookup(parsed.vk, parsed.ctrl, parsed.shift, parsed.alt);
        return command ? ToUtf8(*command) : "(unbound)";
    }

    std::string m_dir, m_file;
    WString m_previous;
};

TEST_F(ShortcutKeyTableTest, AMissingSectionGivesTheThirteenDefaults) {
    WriteFile("[UI]\r\nx=y\r\n");
    ShortcutKeyTable table;
    table.Load();
    // The loop below would not notice an extra entry; the count does.
    ASSERT_EQ(table.GetEntries().size(), 13u);
    for (const auto& [key, command] : ShortcutKeyTable::Defaults())
        EXPECT_EQ(Command(table, ToUtf8(key).c_str()), ToUtf8(command)) << ToUtf8(key);
}

TEST_F(ShortcutKeyTableTest, FileEntriesAreNormalisedTheFirstWinsAndUnknownNamesStayInTheFile) {
    WriteFile("[Shortcut Keys]\r\n"
              "ctrl+shift+c=Mine\r\n"
              "Shift+Ctrl+C=Second\r\n"
              "ctrl+enter=script:vyn.log(\"enter\");\r\n"
              "Ctrl+Page Up=Kept\r\n"
              "F5=MyF5\r\n");
    ShortcutKeyTable table;
    table.Load();
    EXPECT_EQ(Command(table, "Ctrl+Shift+C"), "Mine");
    EXPECT_EQ(Command(table, "Ctrl+Enter"), "script:vyn.log(\"enter\");");
    EXPECT_EQ(Command(table, "Ctrl+E"), "(unbound)");
    EXPECT_EQ(Command(table, "F5"), "MyF5");
    // The section exists but has no line for Ctrl+S, so the default fills the gap: defaults are
    // merged key by key.
    EXPECT_EQ(Command(table, "Ctrl+S"), "Save");
    EXPECT_EQ(table.GetEntries().count(u"Ctrl+Page Up"), 0u);

    table.Save();
    const std::string file = ReadFile();
    EXPECT_NE(file.find("Ctrl+Shift+C=Mine\r\n"), std::string::npos) << file;
    // Both spellings normalise to Ctrl+Shift+C, so the losing line is dropped on saving, whereas
    // the unparsable "Ctrl+Page Up" line is kept.
    EXPECT_EQ(file.find("Second"), std::string::npos) << file;
    EXPECT_NE(file.find("Ctrl+Enter=script:vyn.log(\"enter\");\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Ctrl+Page Up=Kept\r\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("ctrl+"), std::string::npos) << file;

    // And again: nothing moves, nothing is lost.
    ShortcutKeyTable again;
    again.Load();
    again.Save();
    EXPECT_EQ(ReadFile(), file);
}

TEST_F(ShortcutKeyTableTest, ARemovedDefaultStaysRemovedUntilTheDefaultsAreRestored) {
    WriteFile("[Shortcut Keys]\r\nF5=MyF5\r\nCtrl+S=script:vyn.log(\"mine\");\r\n");
    ShortcutKeyTable table;
    table.Load();
    table.GetEntries().erase(u"Ctrl+N");
    table.Save();
    // A removed default is saved as a key with an empty value. Without that line the next Load
    // would fill in the default again.
    EXPECT_NE(ReadFile().find("Ctrl+N=\r\n"), std::string::npos) << ReadFile();

    ShortcutKeyTable next;
    next.Load();
    EXPECT_EQ(Command(next, "Ctrl+N"), "(unbound)");
    EXPECT_EQ(Command(next, "Ctrl+O"), "Open");
    // Restoring brings back Ctrl+N and overwrites the user's Ctrl+S, but leaves F5, which no
    // default claims.
    next.SetDefaults();
    EXPECT_EQ(Command(next, "Ctrl+N"), "New");
    EXPECT_EQ(Command(next, "Ctrl+S"), "Save");
    EXPECT_EQ(Command(next, "F5"), "MyF5");
}

} // namespace
