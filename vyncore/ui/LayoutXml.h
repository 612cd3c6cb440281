// The panel tree of a window read from a layout file such as MainWindowLayout.xml: the document's first
// node is the root element, its child elements the panels in order. "uipanel" (with "src", the page URL)
// is an HTML panel, "layoutpanel" holds further panels, "viewpanel" is the 3D view panel; each has a
// "dock". Names compare without regard to case; other nodes are skipped, and so is a panel without a
// known dock (with a log line).
#pragma once

#include "com/Dispatch.h"
#include "platform/Window.h"
#include "ui/PanelWindowBase.h"

#include <functional>
#include <memory>
#include <vector>

namespace pugi {
class xml_node;
}

// Makes the view panel in the parent window and gives it to the window object (its viewPanel); installed
// by the viewports. Without one a "viewpanel" element is skipped.
using ViewPanelFactory =
    std::function<std::shared_ptr<PanelWindowBase>(platform::HWND parent, IDispatch* windowObject)>;
void SetViewPanelFactory(ViewPanelFactory factory);

// The panel's script object (made here) gets the element's "binding0", "binding1", ... bindings.
void BindElementFromXml(const pugi::xml_node& element, PanelWindowBase& panel);
std::vector<std::shared_ptr<PanelWindowBase>>
CreatePanelsFromXml(const pugi::xml_node& element, platform::HWND parentWindow, IDispatch* windowObject);
// The panels of a layout file; none when it does not load.
std::vector<std::shared_ptr<PanelWindowBase>>
LoadPanelsFromLayoutFile(const platform::WString& path, platform::HWND parentWindow, IDispatch* windowObject);
