/*
 * Hosts HTML pages as child panels and tells the layout when their content changes size.
 * Registration builds the window and its web view, enters the panel in a registry of weak pointers
 * and starts the load; once loaded, the page gets a resize observer, the UI font and any pending
 * busy cursor. Size changes come back from the page through a small script object and go to the
 * root window, then to the panel's callback, but are dropped while a layout runs. Measurements go
 * the other way, as scripts evaluated in the page that return one number, with zero standing for
 * failure or no size.
 */
#include "ui/UIWindow.h"

#include "core/Log.h"
#include "core/RegisteredNames.h"
#include "objectmodel/UIObject.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/BehaviorHost.h"
#include "ui/HtmlDialogHost.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

namespace {

// Used by TellLoaded for its retry timer on the panel's own window, so other timers on that window
// need a different id.
constexpr platform::UINT_PTR kLoadedTimerId = 0x7E12;

// Holds weak pointers, so being listed here does not keep a panel alive; whoever holds the shared
// pointer does. The vector is allocated once and never deleted, so a panel destroyed during
// program exit can still unregister.
std::vector<std::weak_ptr<UIWindow>>& Registry() {
    static auto* registry = new std::vector<std::weak_ptr<UIWindow>>;
    return *registry;
}

// The page's own line to its panel ("__vynPanel"): contentChanged() from the body's ResizeObserver.
class PanelObject final : public ComImpl<IDispatch, IDispatchMemberKinds> {
public:
    explicit PanelObject(UIWindow* window) : m_window(window) {}
    // Script may hold a reference to this object longer than the panel lives, and the pointer back
    // is a plain one. It must therefore be cleared before the panel goes.
    void Forget() { m_window = nullptr; }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        if (!names || !ids)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The id 1 given here must match the checks in Invoke and GetMemberKinds. The loop
            // goes on after an unknown name, so each slot of ids is filled even when the call
            // returns DISP_E_UNKNOWNNAME.
            ids[i] = BStrView(names[i]) == u"contentChanged" ? 1 : DISPID_UNKNOWN;
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*,
                   std::uint32_t*) override {
        if (id != 1)
            return DISP_E_MEMBERNOTFOUND;
        // After Forget the call still succeeds and does nothing, so a late observer callback
        // raises no script error.
        if (m_window)
            m_window->OnPageContentChanged();
        return S_OK;
    }
    WORD GetMemberKinds(DISPID id) override { return id == 1 ? DISPATCH_METHOD : 0; }

private:
    UIWindow* m_window;
};

// Run after each load, since a new document has neither the styles nor the observer. Both
// overflows start as hidden, and NeedsSecondPass later turns on the bars that are needed.
// ResizeObserver reports once as soon as it starts observing; that first report is skipped because
// OnLoadFinished announces the page itself.
const char* const kWatchContent = R"((function () {
  var body = document.body;
  if (!body) return;
  body.style.overflowX = 'hidden';
  body.style.overflowY = 'hidden';
  var panel = window.__vynPanel, first = true;
  if (panel && window.ResizeObserver)
    new ResizeObserver(function () { if (first) { first = false; return; } panel.contentChanged(); }).observe(body);
})())";

// Width and height of the body's content as [width, height]; withScrollBars leaves room for the scroll bars
// the content needs.
const char* const kMeasureFunction = R"(function (withScrollBars) {
  var body = document.body;
  var style = getComputedStyle(body), w = 0, h = 0;
  for (var i = 0; i < body.children.length; ++i) {
    var c = body.children[i], r = c.getBoundingClientRect(), m = getComputedStyle(c);
    if (m.display === 'none') continue;
    w = Math.max(w, r.right + parseFloat(m.marginRight || 0));
    h = Math.max(h, r.bottom + parseFloat(m.marginBottom || 0));
  }
  w += parseFloat(style.paddingRight || 0) + parseFloat(style.marginRight || 0);
  h += parseFloat(style.paddingBottom || 0) + parseFloat(style.marginBottom || 0) + body.scrollTop;
  var view = document.scrollingElement || document.documentElement;
  if (withScrollBars && view.clientWidth >= 1 && view.clientHeight >= 1) {
    if (window.__vynScrollBar === undefined) {
      var probe = document.createElement('div');
      probe.style.cssText = 'position:absolute;top:-200px;width:100px;height:100px;overflow:scroll';
      body.appendChild(probe);
      window.__vynScrollBar = Math.max(0, probe.offsetWidth - probe.clientWidth);
      probe.remove();
    }
    var bar = window.__vynScrollBar;
    if (style.overflowX === 'scroll' || view.clientWidth < view.scrollWidth) h += bar;
    if (style.overflowY === 'scroll' || view.clientHeight < view.scrollHeight) w += bar;
  }
  return [Math.min(65535, Math.max(0, Math.ceil(w))), Math.min(65535, Math.max(0, Math.ceil(h)))];
})";

// The measure above, packed as width * 65536 + height; "%d" is 1 to leave room for the scroll bars.
const char* const kMeasureContent = R"((function (measure, withScrollBars) {
  var body = document.body;
  if (!body || (document.readyState !== 'interactive' && document.readyState !== 'complete')) return 0;
  var size = measure(withScrollBars);
  return size[0] * 65536 + size[1];
})(%s, %d))";

// The client size of a window fitted to the page, packed as above (0 when the page has no size): the page
// is laid out at each size the fitting tries (its root element given that size less the window's insets,
// "%d" across and down) as the window would lay it out, so the window is resized once, at the end. From a
// square of the content's area, a rectangle of the golden ratio's proportions, then the width the content
// wants at that size, widened to its scroll width, then the same for the height.
const char* const kFitContent = R"((function (measure, insetWidth, insetHeight) {
  var body = document.body, root = document.documentElement;
  if (!body || (document.readyState !== 'interactive' && document.readyState !== 'complete')) return 0;
  var keptWidth = root.style.width, keptHeight = root.style.height, width = 100, height = 100;
  function tryWith() {
    root.style.width = Math.max(0, width - insetWidth) + 'px';
    root.style.height = Math.max(0, height - insetHeight) + 'px';
  }
  try {
    tryWith();
    var size = measure(false);
    if (size[0] <= 0 || size[1] <= 0) return 0;
    var c = Math.fround(Math.sqrt(Math.fround(size[0] * size[1] * Math.fround(0.61804694))));
    width = Math.floor(Math.fround(c * Math.fround(1.618)) + 0.5);
    height = Math.floor(c + 0.5);
    tryWith();
    var d = measure(false)[0] - (width - insetWidth);
    if (d !== 0) { width += d; tryWith(); }
    d = body.scrollWidth - (width - insetWidth);
    if (d > 0) { width += d; tryWith(); }
    d = measure(false)[1] - (height - insetHeight);
    if (d !== 0) { height += d; tryWith(); }
    d = body.scrollHeight - (height - insetHeight);
    if (d > 0) height += d;
    return Math.min(65535, Math.max(0, width)) * 65536 + Math.min(65535, Math.max(0, height));
  } finally {
    root.style.width = keptWidth;
    root.style.height = keptHeight;
  }
})(%s, %d, %d))";

// The page's scroll bars follow its content: a bar where the content overflows the view, none where it
// fits (the body's overflow styles are the view's); 1 when a bar came or went (the layout then sizes the
// panel once more), else 0.
const char* const kAdjustScrollBars = R"((function () {
  var body = document.body, view = document.scrollingElement || document.documentElement;
  if (!body || (document.readyState !== 'interactive' && document.readyState !== 'complete')) return 0;
  if (!view.clientWidth || !view.clientHeight) return 0;
  var wantX = view.clientWidth >= view.scrollWidth ? 'hidden' : 'scroll';
  var wantY = view.clientHeight >= view.scrollHeight ? 'hidden' : 'scroll';
  var current = getComputedStyle(body), curX = current.overflowX, curY = current.overflowY;
  if (wantX !== curX) body.style.overflowX = wantX;
  if (wantY !== curY) body.style.overflowY = wantY;
  var removed = (wantX === 'hidden' && curX === 'scroll') || (wantY === 'hidden' && curY === 'scroll');
  var added = false;
  if (curX === 'hidden' && wantX === 'scroll' && wantY === 'hidden' && view.clientHeight < view.scrollHeight) {
    body.style.overflowY = 'scroll';
    added = true;
  } else if (curY === 'hidden' && wantY === 'scroll' && wantX === 'hidden' && view.clientWidth < view.scrollWidth) {
    body.style.overflowX = 'scroll';
    added = true;
  }
  if (!added && removed) {
    if (wantX === 'scroll' && wantY === 'hidden' && curY === 'scroll' && view.clientWidth >= view.scrollWidth)
      body.style.overflowX = 'hidden';
    else if (wantY === 'scroll' && wantX === 'hidden' && curX === 'scroll' && view.clientHeight >= view.scrollHeight)
      body.style.overflowY = 'hidden';
  }
  return removed || added ? 1 : 0;
})())";

// A script string literal of the text: quotes, backslashes and control characters escaped.
std::string ScriptStringLiteral(platform::WStringView text) {
    platform::WString out = u"\"";
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\' || c < 0x20 || c == 0x2028 || c == 0x2029) {
            // Six characters and the terminator need seven bytes; a char16_t never takes more than
            // four hex digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            out += platform::FromUtf8(escaped);
        } else {
            out += c;
        }
    }
    return platform::ToUtf8(out + u"\"");
}

} // namespace

// The page's object is cut off first, so nothing the page does during teardown reaches a
// half-destroyed panel. The window is destroyed here in the body, while m_view still exists,
// because the WM_DESTROY handling evaluates script in it.
UIWindow::~UIWindow() {
    if (m_panelObject)
        static_cast<PanelObject*>(m_panelObject.Get())->Forget();
    UnregisterUIWindow(this);
    if (GetHwnd())
        platform::DestroyWindow(GetHwnd());
}

std::shared_ptr<UIWindow> RegisterUIWindow(platform::HWND parentWindow, IDispatch* windowObject,
                                           platform::WStringView url, PageGlobalList globals) {
    platform::html::HtmlHost* host = platform::html::GetHtmlHost();
    if (!host)
        return nullptr;
    InstallBehaviorRuntime();
    // The constructor is private and open to this function as a friend, which std::make_shared
    // could not use.
    std::shared_ptr<UIWindow> window(new UIWindow);
    window->m_name = platform::WString(url);
    window->m_windowObject = windowObject;
    window->m_globals = std::move(globals);
    window->m_view = host->CreateView();
    // The child window must exist before the view's widget can be attached to it. On failure the
    // panel is not yet in the registry, and dropping the local pointer destroys whatever was made.
    if (!window->CreateChild(parentWindow) ||
        !platform::gtk::AttachChild(*window, window->m_view->GetWidget())) {
        VYN_LOG("No panel for " << platform::ToUtf8(url));
        return nullptr;
    }
    window->m_panelObject = MakeCom<PanelObject>(window.get());
    // The panel owns the view and the view holds this handler, so a shared pointer here would be a
    // cycle that keeps the panel alive for good.
    std::weak_ptr<UIWindow> weak = window;
    window->m_view->SetLoadFinishedHandler([weak] {
        if (auto w = weak.lock())
            w->OnLoadFinished();
    });
    // Listed, and with its load handler set, before the load starts, so lookups made during
    // loading already find the panel. A URL that is already registered is not refused; a search by
    // name then returns the earlier panel.
    Registry().push_back(window);
    window->Reload();
    return window;
}

platform::LRESULT UIWindow::WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                       platform::LPARAM lParam) {
    if (message == platform::WM_DESTROY && m_view) {
        // The page's behaviours let go of the program (command panels, buttons, sinks) while the page can
        // still answer, loaded or not: the engine tells a page whose view goes only when its process gets to
        // it, which under load can be many seconds later. A page with no script yet has nothing to let go.
        if (m_panelObject)
            static_cast<PanelObject*>(m_panelObject.Get())->Forget();
        // Each && stops the expression when the page has no behaviours or no leavePage. The
        // closing ", 0" makes the result a plain number, and it is discarded. The base class
        // handles the message after this.
        m_view->Evaluate("window.VynBehaviors && VynBehaviors.leavePage && VynBehaviors.leavePage(), 0",
                         nullptr);
    }
    return platform::Window::WindowProc(message, wParam, lParam);
}

bool UIWindow::GetScreenOrigin(int& x, int& y) const {
    GtkWidget* widget = m_view ? m_view->GetWidget() : nullptr;
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk)
        return false;
    gdk_window_get_origin(gdk, &x, &y);
    // A widget without a GdkWindow of its own draws in its parent's, so the origin found above is
    // the parent's. With that origin at (200, 100) and the widget allocated at (10, 30), the
    // result is (210, 130).
    if (!gtk_widget_get_has_window(widget)) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        x += a.x, y += a.y;
    }
    return true;
}

// The globals are in place before LoadUri, because scripts in the page may use them as soon as
// they run. m_globals keeps the caller's extra objects so that a later reload can set them again.
void UIWindow::Reload() {
    ClearScriptGlobals(*m_view);
    AddScriptGlobals(*m_view, m_windowObject.Get());
    m_view->SetGlobal("__vynPanel", m_panelObject.Get());
    for (auto& [name, object] : m_globals)
        m_view->SetGlobal(name, object.Get());
    m_view->LoadUri(platform::ToUtf8(m_name));
}

void UIWindow::OnLoadFinished() {
    m_view->Evaluate(kWatchContent, nullptr);
    ApplyFont();
    // SetBusyCursor merely records the flag while the page is loading, and a new document has lost
    // the style, so it is applied here.
    if (m_busy)
        SetBusyCursor(true);
    TellLoaded();
}

void UIWindow::TellLoaded() {
    // A page that finishes loading while the layout measures another one (measuring runs the loop) must
    // still be heard of, or its panel keeps the size it had while empty: told once the layout is done.
    if (m_inLayout && GetHwnd()) {
        // With a zero delay this runs on a later turn of the loop. If a layout is still under way
        // then, TellLoaded sets the timer again, until the layout has ended.
        platform::SetOneShotTimer(GetHwnd(), kLoadedTimerId, 0, [this](platform::UINT_PTR) { TellLoaded(); });
        return;
    }
    OnPageContentChanged();
}

void UIWindow::OnPageContentChanged() {
    // The layout resizes the page, which sets off the page's own observer. Passing that on would
    // start a new layout from inside the current one.
    if (m_inLayout)
        return;
    // Sent rather than posted, so the root window has handled the change before the listeners
    // below run and they see the panel as it is after that.
    platform::SendMessage(platform::GetRootWindow(GetHwnd()), core::g_msgWindowContentChanged, 0, 0);
    NotifyContentChanged();
    if (m_contentCallback)
        m_contentCallback();
}

// Returns 0 for a page not yet loaded, a script that fails and a result that is not a number.
// Callers cannot tell these from a real 0, so scripts run through here should let 0 mean "no size"
// or "no".
double UIWindow::EvaluateNumber(const char* script) {
    Variant value;
    if (!m_view || !m_view->IsLoadFinished() || FAILED(m_view->Evaluate(script, &value)))
        return 0;
    Variant number;
    return VariantChangeType(&number, &value, VT_R8) == S_OK ? number.dblVal : 0;
}

// Counts the body's direct child elements with their right and bottom margins, skipping those with
// display none; text placed straight in the body adds nothing. kMeasureContent is a format string,
// so a literal percent sign in it must be doubled, while kMeasureFunction is an argument and may
// hold one as it is. The expanded script must fit the buffer, or snprintf cuts it short and the
// size comes out as 0 by 0.
void UIWindow::Measure(int& width, int& height, bool withScrollBars) {
    char script[8192];
    std::snprintf(script, sizeof script, kMeasureContent, kMeasureFunction, withScrollBars ? 1 : 0);
    // A page of 300 by 200 arrives as 300 * 65536 + 200 = 19661000, and the shift and mask give
    // 300 and 200 back. The script caps both sides at 65535, so the largest value is exactly the
    // maximum of 32 bits.
    const auto packed = std::uint32_t(EvaluateNumber(script));
    width = int(packed >> 16);
    height = int(packed & 0xFFFF);
}

// If the content first measures 400 by 300, the root of 120000 * 0.618 is about 272.3, so the next
// trial is 441 by 272. With a width inset of 10 the page is laid out 431 wide; if its content then
// measures 400, the width drops by 31 to 410. Width is settled before height because text wraps
// anew at each width. The result includes the insets, and the root element's own styles are put
// back even if the script throws.
bool UIWindow::FitContent(int insetWidth, int insetHeight, int& width, int& height) {
    char script[8192];
    std::snprintf(script, sizeof script, kFitContent, kMeasureFunction, insetWidth, insetHeight);
    const auto packed = std::uint32_t(EvaluateNumber(script));
    width = int(packed >> 16);
    height = int(packed & 0xFFFF);
    return width > 0 && height > 0;
}

int UIWindow::ContentWidth() {
    return int(EvaluateNumber("document.body ? document.body.scrollWidth : 0"));
}

int UIWindow::ContentHeight() {
    return int(EvaluateNumber("document.body ? document.body.scrollHeight : 0"));
}

// More than a query: it changes the page's overflow styles. One bar can call for the other. In a
// view of 200 by 100 with content of 250 by 95, the horizontal bar takes, say, 15 of the height,
// leaving 85 for 95, so the vertical bar is turned on too and the result is true.
bool UIWindow::NeedsSecondPass() {
    return EvaluateNumber(kAdjustScrollBars) != 0;
}

bool UIWindow::IsReady() {
    return m_view && m_view->IsLoadFinished();
}

// A page that is not loaded yet counts as not hidden, since EvaluateNumber gives 0 for it.
bool UIWindow::IsHidden() {
    return EvaluateNumber("document.body && getComputedStyle(document.body).display === 'none' ? 1 : 0") != 0;
}

// Reads the id as a property of the page's window object, where browsers expose elements by their
// id. An unknown id yields undefined, which is not an object and so ends in E_FAIL with *element
// null.
HRESULT UIWindow::FindElement(platform::WStringView id, IDispatch** element) {
    if (!element)
        return E_POINTER;
    *element = nullptr;
    ComPtr<IDispatch> window = m_view ? m_view->GetWindowObject() : nullptr;
    if (!window)
        return E_FAIL;
    Variant found;
    if (FAILED(GetPropertyByName(window.Get(), id, &found)) || found.vt != VT_DISPATCH || !found.pdispVal)
        return E_FAIL;
    *element = found.pdispVal;
    // The caller receives a reference of its own, apart from the one in found, and must release
    // it.
    found.pdispVal->AddRef();
    return S_OK;
}

void UIWindow::SetBusyCursor(bool busy) {
    // Kept even when the page cannot take the style yet; OnLoadFinished reads it after this load
    // and after any reload.
    m_busy = busy;
    if (m_view && m_view->IsLoadFinished())
        m_view->Evaluate(busy ? "document.body && (document.body.style.cursor = 'progress')"
                              : "document.body && (document.body.style.cursor = 'default')",
                         nullptr);
}

void UIWindow::ApplyFont() {
    if (!m_view || !m_view->IsLoadFinished())
        return;
    // Property and value both go through ScriptStringLiteral, so a font family with quotes in its
    // name cannot break the script.
    SetDocumentFont([this](platform::WStringView property, platform::WStringView value) {
        m_view->Evaluate("document.body && (document.body.style[" + ScriptStringLiteral(property) +
                             "] = " + ScriptStringLiteral(value) + ")",
                         nullptr);
    });
}

void UnregisterUIWindow(UIWindow* window) {
    auto& registry = Registry();
    // Expired entries go as well, and the destructor depends on that: by then lock() already
    // yields null, so the panel is matched by !p and not by its address. The remaining entries
    // keep their order, which decides the first match in the searches below.
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [window](const std::weak_ptr<UIWindow>& w) {
                                      auto p = w.lock();
                                      return !p || p.get() == window;
                                  }),
                   registry.end());
}

// Returns strong pointers in the order of registration. Callers can loop over this copy while
// panels are registered or removed, and the panels in it stay alive until the copy goes.
std::vector<std::shared_ptr<UIWindow>> GetUIWindows() {
    std::vector<std::shared_ptr<UIWindow>> windows;
    for (auto& weak : Registry())
        if (auto window = weak.lock())
            windows.push_back(std::move(window));
    return windows;
}

std::shared_ptr<UIWindow> FindUIWindowByUrlName(platform::WStringView url) {
    for (auto& window : GetUIWindows())
        if (platform::EqualsNoCase(window->GetName(), url))
            return window;
    return nullptr;
}

std::shared_ptr<UIWindow> FindUIWindowByHwnd(platform::HWND hwnd) {
    // A panel without a window would have a null handle too, so a null argument must not reach the
    // comparison.
    if (!hwnd)
        return nullptr;
    for (auto& window : GetUIWindows())
        if (window->GetHwnd() == hwnd)
            return window;
    return nullptr;
}

HRESULT FindHtmlElementById(platform::WStringView id, IDispatch** element) {
    if (!element)
        return E_POINTER;
    *element = nullptr;
    auto windows = GetUIWindows();
    if (id.empty() || windows.empty())
        return E_FAIL;
    // The panels are asked in registry order, and an id used in several pages gives the element of
    // the earliest one. A panel still without a page object fails its own search and the loop
    // moves on.
    for (auto& window : windows)
        if (window->FindElement(id, element) == S_OK)
            return S_OK;
    return E_FAIL;
}
