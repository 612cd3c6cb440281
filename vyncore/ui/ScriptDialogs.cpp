#include "ui/ScriptDialogs.h"

#include "objectmodel/UIObject.h"
#include "platform/gtk/GtkPopups.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/MainWindow.h"
#include "ui/ScriptWindow.h"

using platform::WString;
using platform::WStringView;

namespace {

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
    for (const ComPtr<HtmlDialogWindow>& open : GetOpenDialogs())
        if (platform::EqualsNoCase(NormalizeUiUrl(open->GetUrl()), page) &&
            platform::IsWindowVisible(open->GetHwnd())) {
            platform::gtk::ActivateWindow(open->GetHwnd());
            return Hand(open.Get(), dialog);
        }
    platform::HWND owner = nullptr;
    if (ComPtr<IVynWindow> window = QueryAs<IVynWindow>(parentWindow))
        if (auto* script = dynamic_cast<ScriptWindow*>(window.Get()))
            owner = script->GetHwnd();
    if (!owner)
        if (CMainWindow* main = FindMainWindowInstance())
            owner = main->GetHwnd();
    ComPtr<HtmlDialogWindow> made = OpenPopupHtmlWindow(owner, page, options);
    return made ? Hand(made.Get(), dialog) : E_FAIL;
}

void InstallScriptDialogs() {
    UIObjectHooks& hooks = GetUIObjectHooks();
    if (!hooks.createDialog)
        hooks.createDialog = CreateDialogForScript;
}
