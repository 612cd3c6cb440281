/*
 * Shows the shortcut-key table as an editable list and writes edits back. LoadRows copies the
 * table into m_rows, edits change m_rows, and CommitRows rebuilds the whole table from it, so
 * m_rows must match the displayed rows whenever a row index comes in. A static registration lets
 * the control be made by class id, and g_current points to the newest one without owning it.
 */
#include "ui/ShortcutKeyListControl.h"

#include "core/StringsTable.h"
#include "ui/ShortcutKeyTable.h"

using platform::WString;
using platform::WStringView;

namespace {

ShortcutKeyListControl* g_current = nullptr;

const bool g_registered = [] {
    RegisterListControlClass(kShortcutKeyListClassId, [] {
        return ComPtr<EditableListViewControl>(MakeCom<ShortcutKeyListControl>());
    });
    return true;
}();

} // namespace

ShortcutKeyListControl::ShortcutKeyListControl() {
    (void)g_registered;
    g_current = this;
}

ShortcutKeyListControl::~ShortcutKeyListControl() {
    // A newer list may have taken over: if A is made and then B, destroying A leaves B current.
    if (g_current == this)
        g_current = nullptr;
}

void ShortcutKeyListControl::Detach() {
    EditableListViewControl::Detach();
    if (g_current == this)
        g_current = nullptr;
}

void ShortcutKeyListControl::OnCreated() {
    const core::StringsTable& strings = core::GetStringsTable();
    SetColumns({{strings.GetText(u"Shortcut keys Key column header"), 110},
                {strings.GetText(u"Shortcut keys Command column header"), 500}});
    LoadRows();
}

void ShortcutKeyListControl::LoadRows() {
    m_rows.clear();
    for (const auto& [key, command] : GetShortcutKeyTable().GetEntries())
        if (!command.empty())
            m_rows.push_back({key, command});
    ShowRows(m_rows);
}

void ShortcutKeyListControl::CommitRows() {
    ShortcutKeyTable::Entries& entries = GetShortcutKeyTable().GetEntries();
    entries.clear();
    for (const Row& row : m_rows) {
        if (row.size() < 2 || row[0].empty() || row[1].empty())
            continue;
        // A key typed in any spelling is kept in its text form, so that it matches its key.
        ShortcutKey key;
        // Text that does not parse is kept as typed. Spellings that parse to one key give the same
        // text, and the upper row's entry is kept.
        const WString text =
            ParseShortcut(row[0], key) ? FormatShortcut(key.vk, key.ctrl, key.shift, key.alt) : row[0];
        entries.emplace(text.empty() ? row[0] : text, row[1]);
    }
}

void ShortcutKeyListControl::OnCellEdited(std::size_t row, std::size_t column, WStringView text) {
    if (row >= m_rows.size() || column >= m_rows[row].size() || m_rows[row][column] == text)
        return;
    m_rows[row][column] = WString(text);
    CommitRows();
}

HRESULT ShortcutKeyListControl::add() {
    // An open edit is finished first, since the insertion moves each existing row down by one and
    // its index would then name another row.
    EndEdit();
    m_rows.insert(m_rows.begin(), Row{WString(), WString()});
    ShowRows(m_rows);
    ScrollToTopLeft();
    BeginEdit(0, 0);
    return S_OK;
}

HRESULT ShortcutKeyListControl::remove() {
    EndEdit();
    const int selected = GetSelectedRow();
    if (selected < 0 || std::size_t(selected) >= m_rows.size())
        return S_OK;
    m_rows.erase(m_rows.begin() + selected);
    ShowRows(m_rows);
    // With three rows and index 2 removed, two remain and min(2, 1) selects row 1; removing index
    // 0 selects the new row 0.
    if (!m_rows.empty())
        SelectRow(std::min(std::size_t(selected), m_rows.size() - 1));
    CommitRows();
    return S_OK;
}

ShortcutKeyListControl* GetCurrentShortcutKeyListControl() {
    return g_current;
}
