// What every page of the program gets from its host: the script globals. "vynWindow" is the page's
// window object (IVynWindow); every other global (the object model installs "vyn") is registered here
// once for all pages with SetPageGlobal and reaches each frame when its window object is made.
//
// The host's other answers (no context menu, no browser profile, no drop target on the page, only vyn://
// loads) belong to the HTML host itself (platform/html).
#pragma once

#include "com/Dispatch.h"
#include "platform/html/HtmlHost.h"

#include <functional>
#include <string>

// Sets (or with null removes) a global of every page loaded from now on.
void SetPageGlobal(const std::string& name, ComPtr<IDispatch> object);
// Gives the view the registered globals and, when windowObject is given, "vynWindow".
void AddScriptGlobals(platform::html::HtmlView& view, IDispatch* windowObject);
// Takes them away again (the next load gets none).
void ClearScriptGlobals(platform::html::HtmlView& view);
