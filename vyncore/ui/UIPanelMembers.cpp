/*
 * Fills the UI object's hooks that lead to HTML panels, so script calls on that object reach the
 * panels without it knowing their classes. Panel hooks look up the registered panels at each call
 * and go through a panel's view to its page, skipping panels that show none. Command hooks go
 * through the command panel's container, which may be absent; GetCommandPageWindow walks from it
 * to the active document and on to that document's window.
 */
#include "ui/UIPanelMembers.h"

#include <sstream>
#include <string>

#include "core/Log.h"
#include "objectmodel/DispatchForwarder.h"
#include "objectmodel/UIObject.h"
#include "ui/CommandPanel.h"
#include "ui/UIWindow.h"

namespace {

// The unsigned cast keeps a failure code at eight digits: E_FAIL prints as 0x80004005.
std::string HexCode(HRESULT hr) {
    std::ostringstream text;
    text << "0x" << std::hex << static_cast<std::uint32_t>(hr);
    return text.str();
}

// Returns a borrowed pointer, without adding a reference: it must not be used after the variant is
// gone, and whoever keeps it adds its own.
IDispatch* ObjectOf(const Variant& v) {
    return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) ? v.pdispVal : nullptr;
}

// The page's window object of a panel; null while it shows no page.
ComPtr<IDispatch> PanelPageWindow(const UIWindow& window) {
    platform::html::HtmlView* view = window.GetView();
    return view ? view->GetWindowObject() : ComPtr<IDispatch>();
}

// Clears the cache in the page and in every frame inside it (command pages are frames of the side pane).
const char* const kClearVisualStyles = R"((function clear(w) {
  try {
    if (w.VynBehaviors && w.VynBehaviors.controls && w.VynBehaviors.controls.clearVisualStyleCache)
      w.VynBehaviors.controls.clearVisualStyleCache();
  } catch (e) { }
  for (let i = 0; i < w.frames.length; ++i)
    clear(w.frames[i]);
})(window))";

} // namespace

// The result is set to null before the first step that can fail, so on each later error the caller
// holds null. On success the caller owns one reference and must release it.
HRESULT GetCommandPageWindow(IDispatch** window) {
    if (!window)
        return E_POINTER;
    *window = nullptr;
    if (!GetCommandUIContainer(CommandUIKind::Command)) {
        VYN_LOG("get_commandUI, m_spCommandUIContainer == NULL");
        return E_FAIL;
    }
    Variant document;
    HRESULT hr = CallCommandUIContainer(CommandUIKind::Command, u"GetActiveViewlink", nullptr, 0, &document);
    if (FAILED(hr)) {
        VYN_LOG("get_commandUI, GetViewlinkedDocument() failed, hr = " + HexCode(hr));
        return hr;
    }
    if (!ObjectOf(document)) {
        VYN_LOG("get_commandUI, spDoc == NULL");
        return E_FAIL;
    }
    Variant view;
    hr = GetPropertyByName(ObjectOf(document), u"defaultView", &view);
    if (FAILED(hr)) {
        VYN_LOG("get_commandUI, get_parentWindow failed, hr = " + HexCode(hr));
        return hr;
    }
    if (!ObjectOf(view)) {
        VYN_LOG("get_commandUI, spWindow == NULL");
        return E_FAIL;
    }
    *window = ObjectOf(view);
    (*window)->AddRef();
    return S_OK;
}

void InstallUIPanelMembers() {
    UIObjectHooks& hooks = GetUIObjectHooks();
    // An unknown URL name is not an error: the call succeeds and leaves the caller's pointer as it
    // was.
    hooks.uiPanel = [](platform::WStringView url, IDispatch** window) -> HRESULT {
        if (std::shared_ptr<UIWindow> panel = FindUIWindowByUrlName(url))
            *window = PanelPageWindow(*panel).Detach();
        return S_OK;
    };
    hooks.uiPanels = [](std::vector<ComPtr<IDispatch>>& windows) {
        for (const std::shared_ptr<UIWindow>& panel : GetUIWindows())
            if (ComPtr<IDispatch> window = PanelPageWindow(*panel))
                windows.push_back(std::move(window));
    };
    hooks.resetVisualStyles = [] {
        // Pages still loading are passed over; the script runs only in finished ones.
        for (const std::shared_ptr<UIWindow>& panel : GetUIWindows())
            if (platform::html::HtmlView* view = panel->GetView(); view && view->IsLoadFinished())
                view->Evaluate(kClearVisualStyles, nullptr);
    };
    hooks.reloadPanels = [] {
        // A page's script may unregister panels while they reload: each is held until its turn.
        for (const std::shared_ptr<UIWindow>& panel : GetUIWindows())
            panel->Reload();
    };
    hooks.loadCommandUI = [](platform::WStringView url) { LoadCommandUI(CommandUIKind::Command, url); };
    hooks.clearCommandUI = [] {
        if (GetCommandUIContainer(CommandUIKind::Command))
            ClearCommandUI(CommandUIKind::Command);
    };
    hooks.commandPageWindow = [](IDispatch** window) { return GetCommandPageWindow(window); };
    hooks.commandDialog = [](IDispatch** container) -> HRESULT {
        ComPtr<IDispatch> panel = GetCommandUIContainer(CommandUIKind::Command);
        // No command panel counts as success with the result untouched, unlike commandPageWindow,
        // which fails with E_FAIL.
        if (!panel)
            return S_OK;
        // Script gets a forwarder around the panel rather than the panel's own object.
        ComPtr<DispatchForwarder> forwarder = MakeCom<DispatchForwarder>(panel.Get());
        if (!forwarder)
            return E_OUTOFMEMORY;
        *container = forwarder.Detach();
        return S_OK;
    };
}
