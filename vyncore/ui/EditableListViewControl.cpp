/*
 * Bridges editable lists between the program and a script page that draws them. The page asks the
 * global maker object for a control by class id and passes its own view object; the registered
 * factory makes the control, and Attach stores the view and calls OnCreated. From then on the
 * control drives the page through CallView, sending tables as JSON text, and the page reports
 * edits and commands through the members added in the constructor. Factories have to be registered
 * before a page asks for their class.
 */
#include "ui/EditableListViewControl.h"

#include "core/Log.h"
#include "ui/HtmlDialogHost.h"

#include <cstdio>
#include <map>

using platform::WString;
using platform::WStringView;

namespace {

std::map<WString, ListControlFactory>& ListControlClasses() {
    // Created on first use and never deleted, so the registry does not depend on the order in
    // which static objects are built or destroyed.
    static auto* classes = new std::map<WString, ListControlFactory>;
    return *classes;
}

// "clsid:{F0941317-...}", "{f0941317-...}" and "F0941317-..." name the same class.
WString NormalClassId(WStringView id) {
    if (id.size() >= 6 && platform::EqualsNoCase(id.substr(0, 6), u"clsid:"))
        id.remove_prefix(6);
    WString text = platform::ToLower(id);
    if (!text.empty() && text.front() == u'{')
        text.erase(0, 1);
    if (!text.empty() && text.back() == u'}')
        text.pop_back();
    return text;
}

double NumberOf(const Variant& v) {
    Variant n;
    // The -1 stands for no usable number; callers accept only values from 0 upwards.
    return VariantChangeType(&n, &v, VT_R8) == S_OK ? n.dblVal : -1;
}

WString TextOf(const Variant& v) {
    if (v.vt == VT_BSTR)
        return WString(v.StringView());
    Variant text;
    return VariantChangeType(&text, &v, VT_BSTR) == S_OK ? WString(text.StringView()) : WString();
}

void AppendJsonString(std::string& out, WStringView text) {
    out += '"';
    for (char c : platform::ToUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The object pages use to make controls: create takes the class id and the page's view. An unknown
// class or a second argument that is not an object gives the script null with S_OK, not an error.
class ListControlMaker final : public MemberTableDispatch {
public:
    ListControlMaker() {
        Add(u"create", DISPATCH_METHOD, [](std::vector<Variant>& args, Variant* result, WORD) {
            IDispatch* view = args.size() >= 2 && args[1].vt == VT_DISPATCH ? args[1].pdispVal : nullptr;
            ComPtr<EditableListViewControl> control =
                view ? CreateListControl(TextOf(args[0]), view) : nullptr;
            if (result)
                *result = control ? Variant::Dispatch(control.Get()) : Variant::Null();
            return S_OK;
        });
    }
};

} // namespace

EditableListViewControl::EditableListViewControl() {
    Add(u"cellEdited", DISPATCH_METHOD, [this](std::vector<Variant>& args, Variant*, WORD) {
        if (args.size() < 3)
            return E_INVALIDARG;
        // A row or column that is negative or not a number drops the edit but still answers S_OK;
        // only too few arguments are an error.
        const double row = NumberOf(args[0]), column = NumberOf(args[1]);
        if (row >= 0 && column >= 0)
            OnCellEdited(std::size_t(row), std::size_t(column), TextOf(args[2]));
        return S_OK;
    });
    Add(u"add", DISPATCH_METHOD, [this](std::vector<Variant>&, Variant*, WORD) { return add(); });
    Add(u"remove", DISPATCH_METHOD, [this](std::vector<Variant>&, Variant*, WORD) { return remove(); });
    Add(u"detach", DISPATCH_METHOD, [this](std::vector<Variant>&, Variant*, WORD) {
        Detach();
        return S_OK;
    });
}

EditableListViewControl::~EditableListViewControl() = default;

void EditableListViewControl::Attach(IDispatch* view) {
    // The view is stored before OnCreated runs, so a control can already send its columns and rows
    // from there.
    m_view = view;
    OnCreated();
}

void EditableListViewControl::Detach() {
    m_view = nullptr;
}

// The one way from the control to the page. Without a view it does nothing and leaves the result
// as the caller passed it, so the callers need no check after Detach.
void EditableListViewControl::CallView(WStringView name, const std::vector<Variant>& args, Variant* result) {
    if (!m_view)
        return;
    // Script run by the call may drop the last outside reference to this control; this one keeps
    // it alive for the member access after the call.
    ComPtr<EditableListViewControl> keep(this);
    const HRESULT hr =
        InvokeByName(m_view.Get(), name, DISPATCH_METHOD, args.data(), std::uint32_t(args.size()), result);
    if (FAILED(hr)) {
        VYN_LOG("The list's page did not answer " << platform::ToUtf8(name) << " (hr " << hr << ")");
        // Only E_FAIL counts as a lost page and silences later calls. Other errors, such as a page
        // without the named function, are logged and the view is kept.
        if (hr == E_FAIL)
            m_view = nullptr; // its page is gone
    }
}

void EditableListViewControl::SetColumns(const std::vector<std::pair<WString, int>>& columns) {
    std::string json = "[";
    for (const auto& [header, width] : columns) {
        // A length above 1 means an entry already follows the opening bracket. Headers "Name" and
        // "Size" with widths 120 and 80 give [["Name",120],["Size",80]].
        if (json.size() > 1)
            json += ',';
        json += '[';
        AppendJsonString(json, header);
        json += ',' + std::to_string(width) + ']';
    }
    json += ']';
    CallView(u"setColumns", {Variant::String(platform::FromUtf8(json))});
}

void EditableListViewControl::ShowRows(const std::vector<Row>& rows) {
    CallView(u"setRows", {Variant::String(platform::FromUtf8(TextTableToJson(rows)))});
}

void EditableListViewControl::BeginEdit(std::size_t row, std::size_t column) {
    CallView(u"beginEdit", {Variant::Int(std::int32_t(row)), Variant::Int(std::int32_t(column))});
}

void EditableListViewControl::EndEdit() {
    CallView(u"endEdit", {});
}

int EditableListViewControl::GetSelectedRow() {
    Variant answer;
    CallView(u"selectedRow", {}, &answer);
    const double row = NumberOf(answer);
    return row >= 0 ? int(row) : -1;
}

void EditableListViewControl::SelectRow(std::size_t row) {
    CallView(u"selectRow", {Variant::Int(std::int32_t(row))});
}

void EditableListViewControl::ScrollToTopLeft() {
    CallView(u"scrollToTopLeft", {});
}

// Each row becomes an array of strings, and rows may differ in length: {a, b} and {c} give
// [["a","b"],["c"]]. No rows give [].
std::string TextTableToJson(const std::vector<EditableListViewControl::Row>& rows) {
    std::string json = "[";
    for (const auto& row : rows) {
        if (json.size() > 1)
            json += ',';
        json += '[';
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                json += ',';
            AppendJsonString(json, row[i]);
        }
        json += ']';
    }
    return json + "]";
}

void RegisterListControlClass(WStringView classId, ListControlFactory factory) {
    // Registering the same id again replaces the earlier factory. Ids are normalised here and in
    // CreateListControl, so their spelling with or without prefix and braces does not matter.
    ListControlClasses()[NormalClassId(classId)] = factory;
}

ComPtr<EditableListViewControl> CreateListControl(WStringView classId, IDispatch* view) {
    auto found = ListControlClasses().find(NormalClassId(classId));
    if (found == ListControlClasses().end() || !view) {
        VYN_LOG("No list control has the class id " << platform::ToUtf8(classId));
        return nullptr;
    }
    ComPtr<EditableListViewControl> control = found->second();
    // A factory may return null; it is then passed on without being attached.
    if (control)
        control->Attach(view);
    return control;
}

void InstallListControls() {
    static bool installed = false;
    if (installed)
        return;
    // Later calls return early, so pages keep the maker object that was set first.
    installed = true;
    SetPageGlobal(kListControlsGlobal, MakeCom<ListControlMaker>());
}
