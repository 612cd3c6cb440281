/*
 * Opens HTML dialogs, keeps them in one process-wide list and runs them modally. An option text
 * decides whether a dialog fits its content or is resizeable; a resizeable one starts from a saved
 * placement, else a remembered size, else the option or built-in size, applied once its page is
 * ready. SavePlacement writes back what ParseOptions reads, under the same name. The list holds a
 * reference to each dialog until DestroyDialog removes it, which also happens when the window goes
 * away by itself.
 */
#include "ui/HtmlDialogWindow.h"

#include "core/Log.h"
#include "factory/CommandManager.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "platform/gtk/GtkPopups.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/DialogManager.h"
#include "ui/MainWindow.h"
#include "ui/ScreenDpi.h"
#include "ui/UIWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using platform::WString;
using platform::WStringView;

namespace {

std::vector<ComPtr<HtmlDialogWindow>>& DialogList() {
    static auto* list = new std::vector<ComPtr<HtmlDialogWindow>>;
    return *list;
}

// A placement kept as a command option: eleven 32-bit fields (44 bytes) in the units of a text, as the
// window placement record of other window systems is (length, flags, show command, two points, the
// normal rectangle).
constexpr std::size_t kPlacementFields = 11;
constexpr std::int32_t kShowNormal = 1, kShowMaximized = 3;

WString PlacementText(const platform::Rect& normal, bool maximized) {
    const std::int32_t fields[kPlacementFields] = {44,
                                                   0,
                                                   maximized ? kShowMaximized : kShowNormal,
                                                   0,
                                                   0,
                                                   0,
                                                   0,
                                                   normal.left,
                                                   normal.top,
                                                   normal.right,
                                                   normal.bottom};
    // Eleven 4-byte fields are 44 bytes, exactly 22 two-byte text units. Many units are zero, so
    // the text must be kept by its length and not as a terminated string.
    WString text(kPlacementFields * 2, u'\0');
    std::memcpy(text.data(), fields, sizeof fields);
    return text;
}

bool ReadPlacement(const Variant& value, platform::Rect& normal, bool& maximized) {
    // 21 units (42 bytes) are refused and 22 (44 bytes) pass, so the copy below never reads past
    // the text; any units after those are ignored.
    if (value.vt != VT_BSTR || value.StringView().size() * 2 <= 43)
        return false;
    std::int32_t fields[kPlacementFields];
    std::memcpy(fields, value.StringView().data(), sizeof fields);
    normal = platform::Rect{fields[7], fields[8], fields[9], fields[10]};
    maximized = fields[2] == kShowMaximized;
    // An empty rectangle counts as no placement. The outputs are already written by then, so they
    // may be used only when the result is true.
    return !normal.IsEmpty();
}

bool StartsWithNoCase(WStringView text, WStringView prefix) {
    return text.size() >= prefix.size() && platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A size option's value: pixels, or em units with "em" at the end. False when the number is bad.
bool ParseSizeValue(WStringView text, int& value) {
    std::string narrow = platform::ToUtf8(text);
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    narrow.erase(narrow.begin(), std::find_if(narrow.begin(), narrow.end(), notBlank));
    narrow.erase(std::find_if(narrow.rbegin(), narrow.rend(), notBlank).base(), narrow.end());
    bool em = false;
    if (narrow.size() >= 3 && (narrow.back() == 'm' || narrow.back() == 'M') &&
        (narrow[narrow.size() - 2] == 'e' || narrow[narrow.size() - 2] == 'E')) {
        em = true;
        narrow.resize(narrow.size() - 2);
    }
    std::int32_t number = 0;
    const char* end = narrow.data() + narrow.size();
    auto [ptr, error] = std::from_chars(narrow.data(), end, number);
    // The whole text must be a number: "12px" fails at the "p", "12 em" at the blank left before
    // "em", and a number too big for 32 bits by its error. The value is then untouched, so the
    // caller's default stands.
    if (narrow.empty() || error != std::errc() || ptr != end)
        return false;
    value = em ? number * GetDialogEmSize() : number;
    return true;
}

int CapToScreen(int value, bool horizontal) {
    platform::Rect monitor{0, 0, 1024, 768}, work;
    platform::gtk::GetMonitorRects(nullptr, monitor, work);
    const int cap = (horizontal ? monitor.Width() : monitor.Height()) * 7 / 8;
    // The unsigned comparison turns a negative value into a huge one, so it too becomes the cap.
    // On a 1024 by 768 monitor the caps are 896 and 672.
    return unsigned(value) > unsigned(cap) ? cap : value;
}

platform::HWND MainWindowHandle() {
    CMainWindow* main = FindMainWindowInstance();
    return main ? main->GetHwnd() : nullptr;
}

} // namespace

// The pixels of one em in dialog sizes: the body font size of the first ready page that gives a
// nonzero one, else the configured font size in points. With 10 points at 96 DPI the fallback is
// 96 * 10 / 72 = 13.3, so 13.
int GetDialogEmSize() {
    for (auto& page : GetUIWindows()) {
        platform::html::HtmlView* view = page->GetView();
        Variant size;
        if (!view || !page->IsReady() ||
            FAILED(view->Evaluate(
                "document.body ? parseFloat(getComputedStyle(document.body).fontSize) || 0 : 0", &size)))
            continue;
        Variant number;
        if (VariantChangeType(&number, &size, VT_R8) == S_OK && std::lround(number.dblVal) != 0)
            return int(std::abs(std::lround(number.dblVal)));
    }
    float points = 10;
    if (const UIObject* ui = GetUIObject())
        points = ui->Settings().fontSize;
    return int(std::lround(GetScreenDpiY() * points / 72.0));
}

// Reads comma-separated options, ignoring case and skipping unknown pieces; blanks around a piece
// are not trimmed, so " resizeable" is not recognized.
void HtmlDialogWindow::ParseOptions(WStringView name, WStringView options) {
    m_name = WString(name);
    m_defaultWidth = 650;
    m_defaultHeight = 500;
    for (std::size_t start = 0; start < options.size();) {
        std::size_t comma = options.find(u',', start);
        if (comma == WStringView::npos)
            comma = options.size();
        const WStringView piece = options.substr(start, comma - start);
        start = comma + 1;
        int value = 0;
        if (platform::EqualsNoCase(piece, u"resizeable")) {
            sizesToContent = false;
        } else if (StartsWithNoCase(piece, u"defaultWidth")) {
            // The name has 12 letters and the sign after it is skipped unchecked, so the value
            // starts at 13: "defaultWidth=40em" gives "40em", 520 pixels when an em is 13, before
            // the cap.
            if (piece.size() > 13 && ParseSizeValue(piece.substr(13), value))
                m_defaultWidth = CapToScreen(value, true);
        } else if (StartsWithNoCase(piece, u"defaultHeight")) {
            if (piece.size() > 14 && ParseSizeValue(piece.substr(14), value))
                m_defaultHeight = CapToScreen(value, false);
        } else if (platform::EqualsNoCase(piece, u"nosizeoncontentchange")) {
            m_noSizeOnContentChange = true;
        }
    }
    // Done after the loop because "resizeable" may stand anywhere in the options. A remembered
    // size replaces both option sizes and is not capped again.
    if (!sizesToContent) {
        int width = 0, height = 0;
        if (GetDialogManager()->GetRememberedSize(m_name, width, height)) {
            m_defaultWidth = width;
            m_defaultHeight = height;
        }
    }
    Variant placement;
    if (CommandManager* manager = FindCommandManager();
        manager && manager->GetOption(m_name + u"_pos", placement) &&
        ReadPlacement(placement, m_savedRect, m_savedMaximized))
        m_hasSavedPlacement = true;
}

void HtmlDialogWindow::OnWindowMade() {
    platform::gtk::SetDialogKind(GetHwnd(), IsResizeable());
}

void HtmlDialogWindow::OnContentReady() {
    if (sizesToContent) {
        PopupHtmlWindow::OnContentReady();
        return;
    }
    UpdateTitle();
    if (m_hasSavedPlacement) {
        // The normal rectangle is applied even when the dialog was maximized, so the window has
        // its unmaximized bounds before showMaximized is set.
        platform::SetWindowPos(GetHwnd(), m_savedRect.left, m_savedRect.top, m_savedRect.Width(),
                               m_savedRect.Height(), platform::SWP_NOZORDER);
        showMaximized = m_savedMaximized;
        return;
    }
    platform::SetWindowPos(GetHwnd(), 0, 0, m_defaultWidth, m_defaultHeight,
                           platform::SWP_NOMOVE | platform::SWP_NOZORDER);
    // Only the size was set above, so the dialog still needs its place; a saved placement returns
    // earlier and keeps its own corner.
    Position(false);
}

void HtmlDialogWindow::OnContentChanged() {
    if (m_noSizeOnContentChange)
        return;
    ++m_contentRefits;
    SizeToContent(true);
}

void HtmlDialogWindow::SavePlacement() {
    if (sizesToContent || !GetHwnd())
        return;
    const platform::Window& self = *this;
    const platform::Rect normal = self.GetNormalRect();
    const bool maximized = platform::IsZoomed(GetHwnd());
    if (!normal.IsEmpty())
        GetCommandManager()->SetOption(m_name + u"_pos", Variant::String(PlacementText(normal, maximized)));
    // A maximized dialog updates only its placement, leaving the remembered size from an earlier
    // unmaximized save.
    if (!maximized)
        GetDialogManager()->RememberSize(m_name, normal.Width(), normal.Height());
}

void HtmlDialogWindow::OnWindowGone() {
    DestroyDialog(this);
}

ComPtr<HtmlDialogWindow> OpenPopupHtmlWindow(platform::HWND owner, WStringView url, WStringView options) {
    ComPtr<HtmlDialogWindow> dialog = MakeCom<HtmlDialogWindow>();
    dialog->Initialize(url, options);
    if (!dialog->Open(owner, url))
        return nullptr;
    // Listed only after a successful open, so a dialog that failed is released on return and no
    // search finds it.
    DialogList().push_back(dialog);
    return dialog;
}

HtmlDialogWindow* FindDialogByHwnd(platform::HWND hwnd) {
    if (!hwnd)
        return nullptr;
    for (auto& dialog : DialogList())
        if (dialog->GetHwnd() == hwnd)
            return dialog.Get();
    return nullptr;
}

// Finds the first dialog in opening order that runs a modal loop and whose window still accepts
// input; a dialog disabled meanwhile is passed over.
HtmlDialogWindow* FindEnabledDialog() {
    for (auto& dialog : DialogList()) {
        ScriptWindow* window = dialog->GetHwnd() ? dialog->GetScriptWindow() : nullptr;
        if (window && window->IsInModalLoop() && platform::IsWindowEnabled(dialog->GetHwnd()))
            return dialog.Get();
    }
    return nullptr;
}

HtmlDialogWindow* GetFocusedDialog() {
    return FindDialogByHwnd(platform::gtk::GetActiveWindow());
}

void DestroyDialog(HtmlDialogWindow* dialog) {
    if (!dialog)
        return;
    // Erasing the list entry may drop the last other reference, and destroying the window can come
    // back here through OnWindowGone. This reference keeps the object alive to the end; the second
    // erase then finds nothing.
    ComPtr<HtmlDialogWindow> keep(dialog);
    if (dialog->GetHwnd())
        platform::DestroyWindow(dialog->GetHwnd());
    auto& list = DialogList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [dialog](const ComPtr<HtmlDialogWindow>& d) { return d.Get() == dialog; }),
               list.end());
}

void DestroyAllDialogs() {
    // Takes the front afresh each time instead of iterating, since DestroyDialog changes the list.
    // Each call removes at least that entry, so the loop ends.
    while (!DialogList().empty())
        DestroyDialog(DialogList().front().Get());
}

std::vector<ComPtr<HtmlDialogWindow>> GetOpenDialogs() {
    // Returned as a copy with its own references, so a caller can go through it while dialogs
    // close.
    return DialogList();
}

bool RunDialogModal(HtmlDialogWindow* dialog, Variant& result) {
    result.Clear();
    if (!dialog)
        return false;
    ComPtr<HtmlDialogWindow> keep(dialog);
    if (FAILED(dialog->GetScriptWindow()->doModal(&result)))
        return false;
    Variant number;
    // Only a result that converts to -1 counts as refused. Text that is no number, such as an
    // entered name, fails the conversion and so counts as accepted.
    return VariantChangeType(&number, &result, VT_I4) != S_OK || number.lVal != -1;
}

bool ShowEditNameDialog(WStringView titleTextId, WStringView initialName, WString& name) {
    WString url = u"vyn://ui/EditNameDialog.htm";
    if (!titleTextId.empty())
        url += u"?titleid=" + WString(titleTextId);
    ComPtr<HtmlDialogWindow> dialog = OpenPopupHtmlWindow(MainWindowHandle(), url, u"");
    if (!dialog)
        return false;
    // Set after the open and before the modal loop starts, so the initial name is there while the
    // user works in the dialog.
    dialog->SetScriptGlobal("nameval", Variant::String(initialName));
    Variant value;
    bool ok = false;
    // The name is written only for a text result; any other result leaves the caller's string
    // unchanged and returns false.
    if (RunDialogModal(dialog.Get(), value) && value.vt == VT_BSTR) {
        name = WString(value.StringView());
        ok = true;
    }
    if (dialog->GetHwnd())
        platform::SendMessage(dialog->GetHwnd(), platform::WM_CLOSE, 0, 0);
    return ok;
}

bool RunModalPageDialog(WStringView page, Variant& result) {
    result.Clear();
    ComPtr<HtmlDialogWindow> dialog = OpenPopupHtmlWindow(MainWindowHandle(), page, u"");
    if (!dialog)
        return false;
    // The verdict is dropped on purpose: true here means that the dialog opened, and the caller
    // reads the answer from the result.
    RunDialogModal(dialog.Get(), result);
    if (dialog->GetHwnd())
        platform::SendMessage(dialog->GetHwnd(), platform::WM_CLOSE, 0, 0);
    return true;
}
