// Editable lists of the pages. The page shows the list (a table of the behaviour layer with an input as
// the cell editor; data/ui/behaviors/60EditableListView.js) and asks for its program side by class id;
// the program side keeps the rows and hears of finished edits. A class id is registered with a factory
// (RegisterListControlClass); the page global "__vynListControls" makes controls by it.
//
// The view object of the page answers: setColumns(json [[header, width], ...]), setRows(json [[text, ...],
// ...]), beginEdit(row, column), endEdit() (commits through cellEdited), selectedRow() (-1 for none),
// selectRow(row), scrollToTopLeft(). The control answers the page: cellEdited(row, column, text), add(),
// remove() and detach() (the page went away).
#pragma once

#include "com/MemberTableDispatch.h"
#include "platform/Text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kListControlsGlobal = "__vynListControls";

class EditableListViewControl : public MemberTableDispatch {
public:
    using Row = std::vector<platform::WString>;

    EditableListViewControl();
    ~EditableListViewControl() override;

    // Made for a page's view: the columns and rows are filled here.
    void Attach(IDispatch* view);
    // The view is gone (its page closed): the control forgets it.
    virtual void Detach();
    bool HasView() const { return m_view != nullptr; }

    virtual void OnCreated() {}
    virtual void OnCellEdited(std::size_t row, std::size_t column, platform::WStringView text) {
        (void)row, (void)column, (void)text;
    }
    // IVynEditableListView.
    virtual HRESULT add() { return S_OK; }
    virtual HRESULT remove() { return S_OK; }

    // The view's operations; nothing without a view.
    void SetColumns(const std::vector<std::pair<platform::WString, int>>& columns);
    void ShowRows(const std::vector<Row>& rows);
    void BeginEdit(std::size_t row, std::size_t column);
    void EndEdit();
    int GetSelectedRow();
    void SelectRow(std::size_t row);
    void ScrollToTopLeft();

private:
    void CallView(platform::WStringView name, const std::vector<Variant>& args, Variant* result = nullptr);
    ComPtr<IDispatch> m_view;
};

using ListControlFactory = ComPtr<EditableListViewControl> (*)();
// Registers the control class under its class id ("{...}", compared without regard to case or braces).
void RegisterListControlClass(platform::WStringView classId, ListControlFactory factory);
// A control of the class for the view; null for an unknown class id.
ComPtr<EditableListViewControl> CreateListControl(platform::WStringView classId, IDispatch* view);
// Registers the page global that makes list controls.
void InstallListControls();

// A JSON text of a table of texts (for the view's setRows).
std::string TextTableToJson(const std::vector<EditableListViewControl::Row>& rows);
