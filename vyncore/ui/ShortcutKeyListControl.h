// The shortcut-key list of the options page: two columns, key and command, over the shortcut-key table.
// Every finished edit of a changed cell and every removal rewrites the table from the rows; rows whose
// key or command is empty are left out, and of rows with equal keys the upper one counts.
#pragma once

#include "ui/EditableListViewControl.h"

// The page asks for the list by this class id.
inline constexpr const char16_t* kShortcutKeyListClassId = u"{F0941317-C3D7-4CED-88A6-9513CE8F1583}";

class ShortcutKeyListControl final : public EditableListViewControl {
public:
    ShortcutKeyListControl();
    ~ShortcutKeyListControl() override;

    void Detach() override;
    void OnCreated() override;
    void OnCellEdited(std::size_t row, std::size_t column, platform::WStringView text) override;
    // An empty row at the top, edited at its key; nothing reaches the table yet.
    HRESULT add() override;
    // The selected row goes; the row at its place (or the new last row) is selected.
    HRESULT remove() override;

    // The rows from the table, in its order (unbound keys are not shown).
    void LoadRows();
    // The table from the rows.
    void CommitRows();
    const std::vector<Row>& GetRows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};

// The most recently made list that is still on its page; null when none.
ShortcutKeyListControl* GetCurrentShortcutKeyListControl();
