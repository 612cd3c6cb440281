/*
 * Turns a layout file into a tree of docked panels. LoadPanelsFromLayoutFile parses the file and
 * hands its root to CreatePanelsFromXml, which makes one panel per usable element and calls itself
 * for nested layouts. Each panel gets its dock and then its bindings before it joins the result.
 * The factory for view panels must be set before a layout is loaded.
 */
#include "ui/LayoutXml.h"

#include "core/Log.h"
#include "core/WindowsUtilities.h"
#include "ui/BindingScriptHost.h"
#include "ui/ElementBindings.h"
#include "ui/LayoutPanel.h"
#include "ui/LayoutPanelObject.h"
#include "ui/UIWindow.h"

#include <pugixml.hpp>

namespace {
ViewPanelFactory g_viewPanelFactory;
}

void SetViewPanelFactory(ViewPanelFactory factory) {
    g_viewPanelFactory = std::move(factory);
}

void BindElementFromXml(const pugi::xml_node& element, PanelWindowBase& panel) {
    ComPtr<LayoutPanelObject> object = GetLayoutPanelObject(panel);
    auto bindings = std::make_unique<ElementBindings>();
    bindings->BindElementAttributes(
        [&element](const std::string& name, platform::WString& text) {
            // A missing attribute returns false, while one that is present but empty returns true
            // with empty text.
            const pugi::xml_attribute attribute = element.attribute(name.c_str());
            if (!attribute)
                return false;
            text = platform::FromUtf8(attribute.value());
            return true;
        },
        static_cast<IDispatch*>(object.Get()), [] { return GetBindingScriptObject(); });
    // An element without bindings leaves panel.bindings as it was.
    if (!bindings->Empty())
        panel.bindings = std::move(bindings);
}

std::vector<std::shared_ptr<PanelWindowBase>>
CreatePanelsFromXml(const pugi::xml_node& element, platform::HWND parentWindow, IDispatch* windowObject) {
    std::vector<std::shared_ptr<PanelWindowBase>> panels;
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        const platform::WString name = platform::FromUtf8(node.name());
        const int dock = ParseDockValue(platform::FromUtf8(node.attribute("dock").value()));
        std::shared_ptr<PanelWindowBase> panel;
        if (platform::EqualsNoCase(name, u"uipanel")) {
            if (dock != Dock_None)
                panel = RegisterUIWindow(parentWindow, windowObject,
                                         platform::FromUtf8(node.attribute("src").value()));
        } else if (platform::EqualsNoCase(name, u"layoutpanel")) {
            if (dock != Dock_None)
                if (auto layout = LayoutPanel::Create(parentWindow)) {
                    // The children are made with the new layout's window as their parent, not
                    // parentWindow, and keep their order in the file.
                    for (auto& child : CreatePanelsFromXml(node, layout->GetHwnd(), windowObject))
                        layout->AddChild(std::move(child));
                    panel = layout;
                }
        } else if (platform::EqualsNoCase(name, u"viewpanel")) {
            if (dock != Dock_None && g_viewPanelFactory)
                panel = g_viewPanelFactory(parentWindow, windowObject);
        } else {
            continue;
        }
        // This test comes after the name checks, so an unknown element is passed over without a
        // log line. The branches above made nothing for a missing dock, so there is nothing to
        // undo.
        if (dock == Dock_None) {
            VYN_LOG("Layout element <" << node.name() << "> has no known dock; skipped");
            continue;
        }
        if (!panel)
            continue;
        // The field is set directly rather than through put_dock, so no layout message or change
        // notification goes out while the tree is being built.
        panel->dock = dock;
        BindElementFromXml(node, *panel);
        panels.push_back(std::move(panel));
    }
    return panels;
}

std::vector<std::shared_ptr<PanelWindowBase>> LoadPanelsFromLayoutFile(const platform::WString& path,
                                                                       platform::HWND parentWindow,
                                                                       IDispatch* windowObject) {
    std::unique_ptr<pugi::xml_document> document;
    if (core::LoadXML(path, &document) != S_OK || !document)
        return {};
    pugi::xml_node root = document->first_child();
    if (root.type() != pugi::node_element)
        return {};
    // The document is freed on return, so the panels must not keep nodes of it.
    return CreatePanelsFromXml(root, parentWindow, windowObject);
}
