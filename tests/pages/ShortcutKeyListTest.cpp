// The options page's shortcut-key list in the real engine: the page asks for the list by its class id,
// shows the table's rows under the strings table's headers, and every finished edit rewrites the table
// (clicks, Tab, Enter and the wheel are real input).
#include "PagesFixture.h"

#include "core/StringsTable.h"
#include "ui/EditableListViewControl.h"
#include "ui/KeyboardFocusState.h"
#include "ui/KeyboardRouter.h"
#include "ui/ShortcutKeyListControl.h"
#include "ui/ShortcutKeyTable.h"

#include <cstdio>

namespace {

using platform::WString;

// Runs the program's own options page on a shortcut table filled with the defaults. That table is
// shared by the whole program, so SetUp keeps a copy and TearDown puts it back. The helpers look
// from two sides: View and WaitForEdit ask the page's list, Command asks the program's table.
class ShortcutKeyListTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure())
            return;
        // vyn://ui/ is the program's own UI folder.
        host->SetSchemeHandler([](const std::string& uri) {
            const WString ui = platform::FromUtf8(VYN_BEHAVIORS_DIR) + u"../";
            return ServeUiUrl(uri, ui, ui);
        });
        // Both are installed before the page opens, because the page asks for its list while
        // loading.
        InstallKeyboardRouting();
        InstallListControls();
        // A copy, while the next line takes a reference: clearing and filling through it changes
        // the live table.
        saved = GetShortcutKeyTable().GetEntries();
        ShortcutKeyTable::Entries& entries = GetShortcutKeyTable().GetEntries();
        entries.clear();
        for (const auto& [key, command] : ShortcutKeyTable::Defaults())
            entries.emplace(key, command);
        // Opened only after the table is filled, so the page starts with the 13 default rows.
        Open("vyn://ui/Options.htm");
        ASSERT_TRUE(WaitForScript("document.querySelectorAll('#ShortcutKeyList tbody tr').length == 13"))
            << Eval("document.body.innerHTML");
        GtkWidget* widget = platform::gtk::GetWidget(top.GetHwnd());
        gtk_window_present(GTK_WINDOW(widget));
        // Kept as a flag, not asserted: tests that send real keys skip themselves without focus,
        // and the others still run.
        focused = uitest::WaitFor([&] { return gtk_window_is_active(GTK_WINDOW(widget)); });
    }
    void TearDown() override {
        GetShortcutKeyTable().GetEntries() = saved;
        GetKeyboardFocusState().textFieldFocused = false;
        SetKeyMessageHandler({});
        PagesFixture::TearDown();
    }
    // The member is pasted in as script, so a call such as "selectedRow()" works too. The answer
    // is text: "true" or "11".
    std::string View(const std::string& member) {
        return Eval("document.getElementById('ShortcutKeyList').__vynList." + member);
    }
    // Types into the open editor: its text as a user's keys would leave it, then a real key ends or moves.
    void Type(const std::string& text) {
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(View("editing"), "true");
        Eval("document.querySelector('.vyn-list-editor').value = decodeURIComponent('" + Escaped(text) +
             "')");
    }
    // Writes each byte as % and two hex digits, so "Ctrl" becomes "%43%74%72%6C". A quote in the
    // text, as in script:vyn.log('mine'), therefore cannot end the script's string literal.
    static std::string Escaped(const std::string& text) {
        std::string out;
        // Unsigned, since a negative char would print as more than two hex digits and be cut off
        // by the buffer.
        for (unsigned char c : text) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
        return out;
    }
    // Rows and columns count from 0. Waits, because the editor opens some time after the key or
    // click that asks for it.
    bool WaitForEdit(int row, int column) {
        return WaitForScript("(l => l.editing && l.editRow == " + std::to_string(row) +
                             " && l.editColumn == " + std::to_string(column) +
                             ")(document.getElementById('ShortcutKeyList').__vynList)");
    }
    void ClickCell(int row, int column) {
        // nth-child counts from 1: row 12, column 1 is the second cell of the thirteenth row.
        const auto [x, y] = Centre("#ShortcutKeyList tbody tr:nth-child(" + std::to_string(row + 1) +
                                   ") td:nth-child(" + std::to_string(column + 1) + ")");
        uitest::Click(x, y);
    }
    static std::string Command(const char16_t* key) {
        auto& entries = GetShortcutKeyTable().GetEntries();
        // Looks the key up without adding it, so asking for an absent one leaves the table's size
        // alone. The key must be in the table's own form, "Ctrl+Shift+S".
        auto found = entries.find(key);
        return found == entries.end() ? "(none)" : platform::ToUtf8(found->second);
    }

    ShortcutKeyTable::Entries saved;
    bool focused = false;
};

TEST_F(ShortcutKeyListTest, ThePageShowsTheTableUnderTheStringsTablesHeaders) {
    ShortcutKeyListControl* list = GetCurrentShortcutKeyListControl();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetRows().size(), 13u);
    EXPECT_EQ(list->GetRows()[0][0], u"Ctrl+A") << "the table's order";
    const std::string key =
        platform::ToUtf8(core::GetStringsTable().GetText(u"Shortcut keys Key column header"));
    // Without this, an empty text would match an empty header below and the comparison would prove
    // nothing.
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(Eval("document.querySelector('#ShortcutKeyList th').textContent"), key);
    EXPECT_EQ(Eval("document.querySelector('#ShortcutKeyList tbody td').textContent"), "Ctrl+A");
    Snapshot("options_shortcut_list");
}

TEST_F(ShortcutKeyListTest, AddedRowsCountOnlyWhenBothCellsAreFilledAndTheUpperOfEqualKeysWins) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    const ShortcutKeyTable::Entries before = GetShortcutKeyTable().GetEntries();
    const auto [ax, ay] = Centre("#AddShortcut");
    // The new row goes in at the top with its first cell open for editing, hence the wait for cell
    // 0, 0.
    uitest::Click(ax, ay);
    ASSERT_TRUE(WaitForEdit(0, 0));
    EXPECT_TRUE(GetKeyboardFocusState().textFieldFocused);
    uitest::PressKey("Return");
    ASSERT_TRUE(WaitForScript("!document.getElementById('ShortcutKeyList').__vynList.editing"));
    EXPECT_EQ(GetShortcutKeyTable().GetEntries(), before) << "an empty row changes nothing";
    // The flag is the program's, set apart from the page's own state, so it gets its own wait.
    EXPECT_TRUE(uitest::WaitFor([] { return !GetKeyboardFocusState().textFieldFocused; }));

    // A key alone is left out.
    ClickCell(0, 0);
    ASSERT_TRUE(WaitForEdit(0, 0));
    Type("shift+ctrl+s");
    uitest::PressKey("Tab");
    ASSERT_TRUE(WaitForEdit(0, 1));
    // Wait until the program's rows hold the typed key; checked earlier, the unchanged table would
    // prove nothing. The row keeps the text as typed.
    ASSERT_TRUE(uitest::WaitFor(
        [] { return GetCurrentShortcutKeyListControl()->GetRows()[0][0] == u"shift+ctrl+s"; }));
    EXPECT_EQ(GetShortcutKeyTable().GetEntries().size(), 13u);
    EXPECT_EQ(Command(u"Ctrl+Shift+S"), "(none)");
    // With its command it counts, in its text form.
    Type("SaveAs");
    uitest::PressKey("Return");
    // The table files the typed "shift+ctrl+s" under "Ctrl+Shift+S", and only now that the command
    // is there.
    ASSERT_TRUE(uitest::WaitFor([] { return Command(u"Ctrl+Shift+S") == "SaveAs"; }));

    // A new upper row with the key of a row below wins.
    uitest::Click(ax, ay);
    ASSERT_TRUE(WaitForEdit(0, 0));
    Type("Ctrl+S");
    uitest::PressKey("Tab");
    ASSERT_TRUE(WaitForEdit(0, 1));
    Type("script:vyn.log('mine')");
    uitest::PressKey("Return");
    ASSERT_TRUE(uitest::WaitFor([] { return Command(u"Ctrl+S") == "script:vyn.log('mine')"; }));
    Snapshot("options_shortcut_list_added");
    // Another default keeps its command, so the rewrite touched only the key in question.
    EXPECT_EQ(Command(u"Ctrl+A"), "script:vyn.geometryDatabase.selectAll();");
}

TEST_F(ShortcutKeyListTest, TabAndShiftTabWrapAroundTheListAndTheWheelCommitsTheEdit) {
    if (!focused)
        GTEST_SKIP() << "the window manager gave the window no focus";
    const int last = 12;
    // The browser limits the value to the furthest scroll position, which brings the last row into
    // view for a real click.
    Eval("document.querySelector('#ShortcutKeyList .vyn-list-scroll').scrollTop = 100000");
    ClickCell(last, 1);
    ASSERT_TRUE(WaitForEdit(last, 1));
    uitest::PressKey("Tab");
    ASSERT_TRUE(WaitForEdit(0, 0)) << "Tab in the last cell goes on at the first";
    uitest::PressKey("Tab", {"Shift_L"});
    ASSERT_TRUE(WaitForEdit(last, 1)) << "Shift+Tab in the first cell goes back to the last";

    // Scrolling the list ends the edit and commits it.
    Type("script:vyn.log('wheel')");
    const auto [x, y] = Centre("#ShortcutKeyList .vyn-list-scroll");
    uitest::MoveMouse(x, y);
    // Button 4 is the wheel turned up; a press and a release make one notch.
    uitest::PressButton(4, true);
    uitest::PressButton(4, false);
    // (The page's answer to a script can come before its call into the program: wait for the table.)
    EXPECT_TRUE(uitest::WaitFor([] { return Command(u"F1") == "script:vyn.log('wheel')"; }));
    EXPECT_EQ(View("editing"), "false");
}

TEST_F(ShortcutKeyListTest, RemoveTakesTheSelectedRowAndSelectsTheNewLastRow) {
    ShortcutKeyListControl* list = GetCurrentShortcutKeyListControl();
    ASSERT_TRUE(list);
    // The element's remove() is the list's own here, not the one that takes an element out of the
    // page. The trailing 'ok' is returned only if the call did not throw.
    EXPECT_EQ(Eval("document.getElementById('ShortcutKeyList').remove(), 'ok'"), "ok");
    EXPECT_EQ(list->GetRows().size(), 13u) << "nothing selected, nothing removed";
    Eval("document.getElementById('ShortcutKeyList').__vynList.selectRow(12)");
    Eval("document.getElementById('ShortcutKeyList').remove()");
    EXPECT_EQ(list->GetRows().size(), 12u);
    // With row 12 gone, 12 rows remain and the last has index 11.
    EXPECT_EQ(View("selectedRow()"), "11");
    EXPECT_EQ(GetShortcutKeyTable().GetEntries().size(), 12u);
    // The defaults come back, and the list shows them.
    ResetShortcutKeys();
    // The table, the control's rows and the page's rows are checked separately, as a reset has to
    // reach all three.
    EXPECT_EQ(GetShortcutKeyTable().GetEntries().size(), 13u);
    EXPECT_EQ(list->GetRows().size(), 13u);
    EXPECT_EQ(Eval("document.querySelectorAll('#ShortcutKeyList tbody tr').length"), "13");
}

} // namespace
