/*
 * Keeps one process-wide map of named script objects and hands its entries to a view on request.
 * Changing the map leaves views already filled as they are until they are filled again or cleared.
 */
#include "ui/HtmlDialogHost.h"

#include <map>

namespace {
std::map<std::string, ComPtr<IDispatch>>& PageGlobals() {
    static auto* globals = new std::map<std::string, ComPtr<IDispatch>>;
    return *globals;
}
} // namespace

void SetPageGlobal(const std::string& name, ComPtr<IDispatch> object) {
    if (object)
        PageGlobals()[name] = std::move(object);
    else
        PageGlobals().erase(name);
}

void AddScriptGlobals(platform::html::HtmlView& view, IDispatch* windowObject) {
    auto& globals = PageGlobals();
    for (auto& [name, object] : globals)
        view.SetGlobal(name, object.Get());
    // Set after the loop, so the window object wins over a registered global of the same name.
    if (windowObject)
        view.SetGlobal("vynWindow", windowObject);
}

void ClearScriptGlobals(platform::html::HtmlView& view) {
    view.SetGlobal("vyn", nullptr);
    view.SetGlobal("vynWindow", nullptr);
    for (auto& [name, object] : PageGlobals())
        view.SetGlobal(name, nullptr);
}
