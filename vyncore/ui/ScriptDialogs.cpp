/*
 * Opens HTML dialogs and flyout menus on behalf of scripts. Both entry points clear the out
 * pointer, check the address, work out which window will own the new one, and return a counted
 * IDispatch. A dialog request can be met by one already open, whereas a menu first needs its
 * element traced back to the panel that hosts it. InstallScriptDialogs puts both functions into
 * the UI object's hooks.
 */
#include "ui/ScriptDialogs.h"

#include <cmath>
#include <memory>

#include "objectmodel/UIObject.h"
#include "platform/gtk/GtkPopups.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/MainWindow.h"
#include "ui/ScriptWindow.h"
#include "ui/UIWindow.h"

using platform::WString;
using platform::WStringView;

namespace {

// The script gets the IDispatch reached through IVynWaitableWindow, with a reference of its own to
// release; callers have already checked out for null.
HRESULT Hand(HtmlDialogWindow* dialog, IDispatch** out) {
    IDispatch* face = static_cast<IVynWaitableWindow*>(dialog);
    face->AddRef();
    *out = face;
    return S_OK;
}

} // namespace

HRESULT CreateDialogForScript(WStringView url, WStringView options, IDispatch* parentWindow,
                              IDispatch** dialog) {
    if (!dialog)
        return E_POINTER;
    *dialog = nullptr;
    if (url.empty())
        return E_INVALIDARG;
    const WString page = NormalizeUiUrl(url);
    // Both addresses are normalized before comparing, so a bare name matches its full form. A
    // hidden dialog is not reused, and on reuse the options and parent window have no effect.
    for (const ComPtr<HtmlDialogWindow>& open : GetOpenDialogs())
        if (platform::EqualsNoCase(NormalizeUiUrl(open->GetUrl()), page) &&
            platform::IsWindowVisible(open->GetHwnd())) {
            platform::gtk::ActivateWindow(open->GetHwnd());
            return Hand(open.Get(), dialog);
        }
    platform::HWND owner = nullptr;
    // A parent that is not a ScriptWindow, or one whose window is destroyed and whose handle is
    // therefore null, falls back to the main window. Without that too, the owner stays null.
    if (ComPtr<IVynWindow> window = QueryAs<IVynWindow>(parentWindow))
        if (auto* script = dynamic_cast<ScriptWindow*>(window.Get()))
            owner = script->GetHwnd();
    if (!owner)
        if (CMainWindow* main = FindMainWindowInstance())
            owner = main->GetHwnd();
    ComPtr<HtmlDialogWindow> made = OpenPopupHtmlWindow(owner, page, options);
    return made ? Hand(made.Get(), dialog) : E_FAIL;
}

namespace {

IDispatch* ObjectOf(const Variant& v) {
    return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) ? v.pdispVal : nullptr;
}

// Converts whatever type the property holds to a double; value is written only on success.
bool NumberOf(IDispatch* object, WStringView name, double& value) {
    Variant v, number;
    if (FAILED(GetPropertyByName(object, name, &v)) || VariantChangeType(&number, &v, VT_R8) != S_OK)
        return false;
    value = number.dblVal;
    return true;
}

// The panel whose page holds the element, and the element's rectangle in that page's pixels (frames
// between them added by the page's own helper).
std::shared_ptr<UIWindow> FindElementPanel(IDispatch* element, platform::Rect& rect) {
    Variant document, view, top, scriptWindow, runtime, css, box;
    // The script window is read from the top page, but the css helper from the element's own
    // frame. Each step runs only if the one before it gave an object.
    if (!element || FAILED(GetPropertyByName(element, u"ownerDocument", &document)) || !ObjectOf(document) ||
        FAILED(GetPropertyByName(ObjectOf(document), u"defaultView", &view)) || !ObjectOf(view) ||
        FAILED(GetPropertyByName(ObjectOf(view), u"top", &top)) || !ObjectOf(top) ||
        FAILED(GetPropertyByName(ObjectOf(top), u"vynWindow", &scriptWindow)) || !ObjectOf(scriptWindow) ||
        FAILED(GetPropertyByName(ObjectOf(view), u"VynBehaviors", &runtime)) || !ObjectOf(runtime) ||
        FAILED(GetPropertyByName(ObjectOf(runtime), u"css", &css)) || !ObjectOf(css))
        return nullptr;
    const Variant arg = Variant::Dispatch(element);
    double left = 0, top_ = 0, right = 0, bottom = 0;
    if (FAILED(InvokeByName(ObjectOf(css), u"getElementRect", DISPATCH_METHOD, &arg, 1, &box)) ||
        !ObjectOf(box) || !NumberOf(ObjectOf(box), u"left", left) || !NumberOf(ObjectOf(box), u"top", top_) ||
        !NumberOf(ObjectOf(box), u"right", right) || !NumberOf(ObjectOf(box), u"bottom", bottom))
        return nullptr;
    // Pages of one URL may be open twice: the page's script window names its panel.
    for (const std::shared_ptr<UIWindow>& panel : GetUIWindows())
        if (panel->GetWindowObject() == ObjectOf(scriptWindow)) {
            rect =
                platform::Rect{static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top_)),
                               static_cast<int>(std::lround(right)), static_cast<int>(std::lround(bottom))};
            return panel;
        }
    return nullptr;
}

} // namespace

HRESULT ShowMenuForScript(WStringView url, IDispatch* element, int placement, IDispatch** menu) {
    if (!menu)
        return E_POINTER;
    *menu = nullptr;
    if (url.empty())
        return E_INVALIDARG;
    platform::Rect rect;
    std::shared_ptr<UIWindow> panel = FindElementPanel(element, rect);
    if (!panel)
        return E_INVALIDARG;
    int x = 0, y = 0;
    if (!panel->GetScreenOrigin(x, y))
        return E_FAIL;
    // Page pixels become screen pixels by adding the panel's origin: with origin (200, 100), an
    // element from (10, 20) to (60, 40) gives an anchor from (210, 120) to (260, 140).
    const platform::Rect anchor{x + rect.left, y + rect.top, x + rect.right, y + rect.bottom};
    ComPtr<FlyoutWindow> flyout = CreateFlyout(platform::GetRootWindow(panel->GetHwnd()), NormalizeUiUrl(url),
                                               anchor, placement, nullptr);
    if (!flyout)
        return E_FAIL;
    IDispatch* face = static_cast<IVynWaitableWindow*>(flyout.Get());
    face->AddRef();
    *menu = face;
    return S_OK;
}

void InstallScriptDialogs() {
    // A hook that is already set is kept, so an earlier installation wins and a repeated call
    // changes nothing.
    UIObjectHooks& hooks = GetUIObjectHooks();
    if (!hooks.createDialog)
        hooks.createDialog = CreateDialogForScript;
    if (!hooks.showMenu)
        hooks.showMenu = ShowMenuForScript;
}
