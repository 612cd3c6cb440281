/*
 * Runs a top-level window that holds one HTML page and can be waited for. Open creates the window,
 * registers the page as the child that fills it and waits until it is ready; OnContentReady fits
 * and titles the window, and Show hands over the queued globals before it appears. A close request
 * ends a modal run if there is one, else finishes a wait, else destroys the window. OnDestroy
 * gives the owner its input back, settles the wait and schedules the window-gone step, which
 * m_gone limits to one run.
 */
#include "ui/PopupHtmlWindow.h"

#include "ui/FlyoutWindow.h"

#include "com/TypeLib.h"
#include "core/Log.h"
#include "core/RegisteredNames.h"
#include "core/StringsTable.h"
#include "display/Viewport.h"
#include "factory/EventWaitManager.h"
#include "platform/gtk/GtkPopups.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/UIWindow.h"

#include <algorithm>

using platform::WString;
using platform::WStringView;

VYN_DESCRIBE_INTERFACE(IVynWaitableWindow) {
    using W = IVynWaitableWindow;
    b.At(6)
        .PropertyGet<&W::get_window>(u"window")
        .PropertyGet<&W::get_htmlWindow>(u"htmlWindow")
        .PropertyGet<&W::get_htmlDocument>(u"htmlDocument");
}

namespace {

constexpr int kDefaultWidth = 650;
constexpr int kDefaultHeight = 500;

// The text after key up to the next "&" or the end; empty when the key is missing.
WString UrlValue(WStringView url, WStringView key) {
    const std::size_t at = url.find(key);
    if (at == WStringView::npos)
        return {};
    const std::size_t start = at + key.size();
    const std::size_t end = url.find(u'&', start);
    return WString(url.substr(start, end == WStringView::npos ? WStringView::npos : end - start));
}

} // namespace

WString NormalizeUiUrl(WStringView url) {
    if (url.substr(0, 6) == u"vyn://")
        return WString(url);
    return u"vyn://ui/" + WString(url);
}

PopupHtmlWindow::~PopupHtmlWindow() {
    if (m_scriptWindow) {
        // Both handlers hold a plain this, and a script may keep the script window longer than the
        // popup lives.
        m_scriptWindow->SetEndDialogHandler(nullptr);
        m_scriptWindow->SetModalStartHandler(nullptr);
    }
    m_gone = true; // no window-gone step for an object that is going itself
    if (GetHwnd())
        platform::DestroyWindow(GetHwnd());
    children.clear();
}

void PopupHtmlWindow::Initialize(WStringView, WStringView) {}

bool PopupHtmlWindow::Open(platform::HWND owner, WStringView url) {
    // A popup opens once; a second call while the window exists fails and leaves it as it is.
    if (GetHwnd() || !Create(owner))
        return false;
    // WM_SIZE arranges the children only when this member is set, so size messages sent during
    // Create just record the rectangle.
    window = GetHwnd();
    m_owner = owner;
    // A first size for the page to load in, used until SizeToContent finds a better one.
    platform::SetWindowPos(GetHwnd(), 0, 0, kDefaultWidth, kDefaultHeight, platform::SWP_NOZORDER);
    // Without GTK or a native top level the popup still opens, only without the link to its owner.
    if (platform::gtk::InitGtk() && platform::gtk::AttachTopLevel(*this))
        platform::gtk::SetWindowOwner(GetHwnd(), owner);
    OnWindowMade();
    const WString normalized = NormalizeUiUrl(url);
    m_pageHost = RegisterUIWindow(GetHwnd(), GetScriptWindow(), normalized);
    if (!m_pageHost) {
        VYN_LOG("No page for the popup " << platform::ToUtf8(normalized));
        // Set before the window goes, so that OnDestroy schedules no window-gone step for a popup
        // that never opened.
        m_gone = true;
        platform::DestroyWindow(GetHwnd());
        return false;
    }
    // The docking side must be known before Arrange gives out the space.
    m_pageHost->dock = Dock_Fill;
    AddChild(m_pageHost);
    Arrange(false);
    WaitUntilReady();
    return true;
}

// Makes the script window on first use and gives it the handle of that moment, so the first call
// must come after the window exists.
ScriptWindow* PopupHtmlWindow::GetScriptWindow() {
    if (!m_scriptWindow) {
        m_scriptWindow = MakeCom<ScriptWindow>();
        m_scriptWindow->SetHwnd(GetHwnd());
        // The dialog's end: the owner takes input again and the dialog goes out of sight (its creator
        // closes it).
        m_scriptWindow->SetEndDialogHandler([this] {
            // The owner is enabled and activated before the dialog hides, so the focus has a place
            // to go.
            EnableOwner(true);
            if (GetHwnd())
                platform::ShowWindow(GetHwnd(), platform::SW_HIDE);
        });
        // Covers a modal run that starts on a popup already on screen; OnShow covers one that
        // started earlier. If both happen, the second call finds the owner disabled and does not
        // disable it again.
        m_scriptWindow->SetModalStartHandler([this] {
            platform::gtk::ActivateWindow(GetHwnd());
            DisableOwnerForModalRun();
        });
    }
    return m_scriptWindow.Get();
}

ComPtr<IDispatch> PopupHtmlWindow::GetPageWindowObject() const {
    if (!m_pageHost || !m_pageHost->GetView())
        return nullptr;
    return m_pageHost->GetView()->GetWindowObject();
}

HRESULT PopupHtmlWindow::GetDocument(IDispatch** document) const {
    if (!document)
        return E_POINTER;
    *document = nullptr;
    ComPtr<IDispatch> page = GetPageWindowObject();
    Variant value;
    if (!page || FAILED(GetPropertyByName(page.Get(), u"document", &value)) || value.vt != VT_DISPATCH ||
        !value.pdispVal)
        return E_FAIL;
    *document = value.pdispVal;
    // The variant releases its own reference at the end of this method, so the caller needs one of
    // its own.
    value.pdispVal->AddRef();
    return S_OK;
}

HRESULT PopupHtmlWindow::FindElement(WStringView id, IDispatch** element) const {
    if (!element)
        return E_POINTER;
    *element = nullptr;
    return m_pageHost ? m_pageHost->FindElement(id, element) : E_FAIL;
}

WString PopupHtmlWindow::GetUrl() const {
    return m_pageHost ? m_pageHost->GetName() : WString();
}

void PopupHtmlWindow::SetScriptGlobal(const std::string& name, const Variant& value) {
    if (!m_pageHost || !m_pageHost->IsReady()) {
        // Until the page is ready the values wait here, one for each name. Setting a to 1, b to 2
        // and then a to 3 leaves a as 3 and b as 2, in that order.
        for (auto& [pending, stored] : m_pendingGlobals)
            if (pending == name) {
                stored = value;
                return;
            }
        m_pendingGlobals.emplace_back(name, value);
        return;
    }
    ComPtr<IDispatch> page = GetPageWindowObject();
    platform::html::HtmlView* view = m_pageHost->GetView();
    if (!page || !view)
        return;
    // The name is made first (a put of a missing name fails), then the value goes in as it is.
    std::string literal;
    // The name becomes part of the script text below, so only letters, digits, "_" and "$" are let
    // through. For "my-name" the filtered copy is "myname"; it differs from the name, and the
    // global is refused. The cast is needed because isalnum is undefined for negative characters.
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$')
            literal += c;
    if (literal != name || name.empty()) {
        VYN_LOG("Refused the page global \"" << name << "\"");
        return;
    }
    view->Evaluate("if (!('" + name + "' in window)) window." + name + " = undefined;", nullptr);
    if (FAILED(PutPropertyByName(page.Get(), platform::FromUtf8(name), value)))
        VYN_LOG("Could not set the page global " << name);
    // The page hears of it after this call: what its handler does (focus, selection) may need this
    // process while the call waits for the page.
    view->Evaluate("setTimeout(function () { window.dispatchEvent(new Event('vynglobalschanged')); }, 0);",
                   nullptr);
}

void PopupHtmlWindow::ApplyPendingGlobals() {
    // The queue is emptied before the loop, because SetScriptGlobal appends to it again when the
    // page is still not ready. Such values wait for the next call instead of changing the list
    // being walked.
    auto pending = std::exchange(m_pendingGlobals, {});
    for (auto& [name, value] : pending)
        SetScriptGlobal(name, value);
}

// Tries three sources in turn: the page's own title, the "title=" text of the URL, and the string
// that "titleid=" names in the strings table. If none gives a text, the window keeps the title it
// has.
void PopupHtmlWindow::UpdateTitle() {
    if (!m_pageHost || !GetHwnd())
        return;
    if (platform::html::HtmlView* view = m_pageHost->GetView()) {
        Variant title;
        // The empty string in the script makes a missing title come back as text, which the test
        // below then turns down.
        if (SUCCEEDED(view->Evaluate("document.title || ''", &title)) && title.vt == VT_BSTR &&
            !title.StringView().empty()) {
            platform::SetWindowText(GetHwnd(), title.StringView());
            return;
        }
    }
    const WString url = m_pageHost->GetName();
    // The key includes the equals sign, so "titleid=5" is not taken for a title here.
    if (WString text = UrlValue(url, u"title="); !text.empty()) {
        platform::SetWindowText(GetHwnd(), text);
        return;
    }
    if (WString id = UrlValue(url, u"titleid="); !id.empty()) {
        const WString& text = core::GetStringsTable().GetText(id);
        if (!text.empty())
            platform::SetWindowText(GetHwnd(), text);
    }
}

namespace {
// The thickness of a page's classic scroll bar.
constexpr int kScrollBarSize = 15;
} // namespace

// Fits the window to its page and returns whether the page could be measured. A failed measurement
// leaves the size alone, but the window is still placed unless keepPlace is set.
bool PopupHtmlWindow::SizeToContent(bool keepPlace) {
    if (!m_pageHost || !m_pageHost->IsReady() || !GetHwnd())
        return false;
    // The page tries the sizes of the fitting itself, so the window is resized once and no step is seen.
    sizingToContent = true;
    m_pageHost->BeginLayout();
    int width = 0, height = 0;
    const bool measured =
        m_pageHost->FitContent(insetLeft + insetRight, insetTop + insetBottom, width, height);
    m_pageHost->EndLayout();
    if (measured) {
        // At most 7/8 of the screen each way; a limited side leaves room for the other side's scroll bar.
        platform::Rect screen{0, 0, 1024, 768}, work;
        platform::gtk::GetMonitorRects(nullptr, screen, work);
        // A screen of 1024 by 768 allows 896 by 672. A page that wants 1000 by 400 is cut to a
        // width of 896 and gets a height of 415, so that its horizontal scroll bar covers nothing.
        const int maxWidth = 7 * screen.Width() / 8, maxHeight = 7 * screen.Height() / 8;
        const bool widthLimited = width > maxWidth, heightLimited = height > maxHeight;
        width = std::min(width, maxWidth);
        height = std::min(height, maxHeight);
        if (widthLimited)
            height += kScrollBarSize;
        if (heightLimited)
            width += kScrollBarSize;
        platform::SetWindowPos(GetHwnd(), 0, 0, width, height, platform::SWP_NOMOVE | platform::SWP_NOZORDER);
    }
    sizingToContent = false;
    if (!keepPlace)
        Position(false);
    return measured;
}

// Centres the popup over its owner's root window, or in the work area when there is no usable
// owner, then pushes it back inside the work area. With an owner at x 1500, 400 wide, and a popup
// 650 wide, x is 1500 - 125 = 1375; on a work area ending at 1920 the popup would reach 2025, so x
// becomes 1270.
void PopupHtmlWindow::Position(bool alreadyPlaced) {
    if (alreadyPlaced || !GetHwnd())
        return;
    platform::Rect rect;
    platform::GetWindowRect(GetHwnd(), rect);
    const platform::HWND owner = GetOwner();
    platform::Rect monitor, work;
    // A hidden or minimised owner has no place on screen worth centring on.
    const bool onOwner = owner && platform::IsWindowVisible(owner) && !platform::IsIconic(owner);
    // An assumed area keeps the sums below meaningful when the monitor cannot be read.
    if (!platform::gtk::GetMonitorRects(onOwner ? owner : nullptr, monitor, work))
        work = platform::Rect{0, 0, 1024, 768};
    platform::Rect centre = work;
    if (onOwner)
        platform::GetWindowRect(platform::GetRootWindow(owner), centre);
    int x = centre.left + (centre.Width() - rect.Width()) / 2;
    int y = centre.top + (centre.Height() - rect.Height()) / 2;
    if (x < work.left)
        x = work.left;
    else if (x + rect.Width() > work.right)
        x = work.right - rect.Width();
    if (y < work.top)
        y = work.top;
    else if (y + rect.Height() > work.bottom)
        y = work.bottom - rect.Height();
    platform::SetWindowPos(GetHwnd(), x, y, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
}

void PopupHtmlWindow::OnContentReady() {
    SizeToContent(false);
    UpdateTitle();
}

void PopupHtmlWindow::Show() {
    // The globals go in first, so the page has them by the time it is seen.
    ApplyPendingGlobals();
    platform::ShowWindow(GetHwnd(), showMaximized ? platform::SW_SHOWMAXIMIZED : platform::SW_SHOW);
}

void PopupHtmlWindow::OnShow() {
    // A modal run may have begun while the window was hidden. One that has already ended must not
    // disable the owner again.
    if (m_scriptWindow && m_scriptWindow->IsInModalLoop() && !m_scriptWindow->IsEnded())
        DisableOwnerForModalRun();
    if (waiting)
        SetEventResult(u"display");
    // Shown windows take the focus, as a shown dialog does.
    platform::gtk::ActivateWindow(GetHwnd());
}

void PopupHtmlWindow::DisableOwnerForModalRun() {
    const platform::HWND owner = GetOwner();
    // Only an owner that this popup disabled itself is remembered. One that something else had
    // disabled before stays that way when the popup ends.
    if (owner && platform::IsWindow(owner) && platform::IsWindowEnabled(owner) && !m_disabledOwner) {
        platform::EnableWindow(owner, false);
        m_disabledOwner = owner;
    }
    platform::gtk::SetWindowModal(GetHwnd(), true);
}

void PopupHtmlWindow::EnableOwner(bool activate) {
    platform::gtk::SetWindowModal(GetHwnd(), false);
    // Taking the handle out makes repeated calls harmless: the end of a dialog comes here and its
    // destruction comes here again. The owner may have been destroyed meanwhile, hence the
    // IsWindow test.
    const platform::HWND owner = std::exchange(m_disabledOwner, nullptr);
    if (!owner || !platform::IsWindow(owner))
        return;
    platform::EnableWindow(owner, true);
    if (activate)
        platform::gtk::ActivateWindow(platform::GetRootWindow(owner));
}

void PopupHtmlWindow::SetOwner(platform::HWND owner) {
    m_owner = owner;
    if (GetHwnd())
        platform::gtk::SetWindowOwner(GetHwnd(), owner);
}

void PopupHtmlWindow::FinishWait() {
    if (!waiting)
        return;
    // Without a script window there is no return value to read, and -1 makes the wait count as
    // cancelled.
    Variant value = m_scriptWindow ? Variant() : Variant::Int(-1);
    if (m_scriptWindow)
        m_scriptWindow->get_dialogReturnValue(&value);
    Variant number;
    // Only a value that converts to -1 means cancelled. Text such as "abc", which is no number,
    // counts as finished, just as 0 or 1 do.
    if (VariantChangeType(&number, &value, VT_I4) != S_OK || number.lVal != -1) {
        result = WaitResult_Finished;
    } else {
        result = WaitResult_Cancel;
        cancelReason = CancelReason_Other;
    }
    if (EventWaitManager* waits = FindEventWaitManager())
        waits->CancelWaitsAfter(this);
}

// Leaves handled true when the window is to stay for now, and false when the caller may destroy
// it. The cases are tried in order, so a popup that is both modal and waited for ends its modal
// run first.
void PopupHtmlWindow::OnClose(bool& handled) {
    handled = true;
    if (m_scriptWindow && m_scriptWindow->IsInModalLoop() && !m_scriptWindow->IsEnded()) {
        // FinishWait later reads this -1 as a cancelled wait.
        m_scriptWindow->endDialog(Variant::Int(-1));
        return;
    }
    const platform::HWND owner = GetOwner();
    // The focus is passed on only when the popup has it, so closing one in the background does not
    // pull the owner forward.
    if (owner && platform::gtk::GetActiveWindow() == GetHwnd() && platform::IsWindowEnabled(owner))
        platform::gtk::ActivateWindow(platform::GetRootWindow(owner));
    if (waiting) {
        // The wait gets its result here, and the window is not destroyed by this close request.
        FinishWait();
        return;
    }
    handled = false;
}

void PopupHtmlWindow::OnDestroy() {
    // The placement is saved first, before the later steps take the popup apart.
    SavePlacement();
    // A window destroyed without the end of its dialog would otherwise leave the owner disabled.
    EnableOwner(true);
    if (m_scriptWindow)
        m_scriptWindow->OnWindowDestroyed();
    FinishWait();
    if (m_gone)
        return;
    m_gone = true;
    // The window-gone step runs from the loop, once the window's own messages are over.
    ComPtr<PopupHtmlWindow> keep(this);
    // The callback's reference keeps the popup alive until OnWindowGone has run, even if its other
    // holders let go first.
    platform::SetOneShotTimer(nullptr, 0, 0, [keep](platform::UINT_PTR) { keep->OnWindowGone(); });
}

platform::LRESULT PopupHtmlWindow::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                              platform::LPARAM lParam) {
    if (message == core::g_msgWindowDeferredContentChanged) {
        // A popup that sizes to its content fits itself again, for the newest change only.
        if (wParam == contentChangeCounter && !loading && sizesToContent && finished)
            OnContentChanged();
        else if (wParam == contentChangeCounter)
            OnDeferredContentChanged();
        return 0;
    }
    platform::LRESULT answer = 0;
    // Layout messages are answered before the switch, so a case below never sees one that was
    // handled there.
    if (HandleLayoutMessage(message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case platform::WM_SIZE:
        platform::GetWindowRect(GetHwnd(), m_windowRect);
        if (window)
            Arrange(false);
        return 0;
    case platform::WM_MOVE:
        platform::GetWindowRect(GetHwnd(), m_windowRect);
        return 0;
    case platform::WM_WINDOWPOSCHANGED:
        platform::GetWindowRect(GetHwnd(), m_windowRect);
        if (m_scriptWindow)
            m_scriptWindow->UpdateState();
        return platform::Window::WindowProc(message, wParam, lParam);
    case platform::WM_CLOSE: {
        bool handled = false;
        OnClose(handled);
        // A modal or waited-for popup has handled the request in OnClose and keeps its window.
        if (!handled)
            platform::DestroyWindow(GetHwnd());
        return 0;
    }
    case platform::WM_DESTROY:
        OnDestroy();
        return 0;
    case platform::WM_MOUSEWHEEL:
        RouteMouseWheelToViewport(wParam, lParam);
        return 0;
    default:
        return platform::Window::WindowProc(message, wParam, lParam);
    }
}

HRESULT PopupHtmlWindow::get_window(IVynWindow** out) {
    if (!out)
        return E_POINTER;
    *out = GetScriptWindow();
    (*out)->AddRef();
    return S_OK;
}

HRESULT PopupHtmlWindow::get_htmlWindow(IDispatch** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IDispatch> page = GetPageWindowObject();
    // A page object exists only when there is a page host, so the second test can use the host
    // without checking it.
    if (!page || !m_pageHost->IsReady())
        return E_FAIL;
    *out = page.Detach();
    return S_OK;
}

HRESULT PopupHtmlWindow::get_htmlDocument(IDispatch** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_pageHost || !m_pageHost->IsReady())
        return E_FAIL;
    return GetDocument(out);
}

PopupHtmlWindow* FindPopupByHwnd(platform::HWND hwnd) {
    // Dialogs are searched before flyouts, and the answer of the flyout search is passed on as it
    // is.
    if (PopupHtmlWindow* dialog = FindDialogByHwnd(hwnd))
        return dialog;
    return FindFlyoutByHwnd(hwnd);
}
