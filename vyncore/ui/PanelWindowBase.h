// The base of every panel in a window's layout: HTML panels (UIWindow), nested layout panels and the view
// panel. A panel docks to one side of what the earlier panels left, tells its layout when its content
// changed, and answers how big it wants to be.
#pragma once

#include "platform/Window.h"
#include "ui/DockLayout.h"
#include "ui/ElementBindings.h"

#include <memory>
#include <vector>

class TopLevelWindow;
class LayoutPanelObject;

class PanelWindowBase : public std::enable_shared_from_this<PanelWindowBase> {
public:
    PanelWindowBase() = default;
    PanelWindowBase(const PanelWindowBase&) = delete;
    PanelWindowBase& operator=(const PanelWindowBase&) = delete;
    // Cuts its script object off (which then answers for no panel).
    virtual ~PanelWindowBase();

    virtual platform::HWND GetWindow() = 0;
    virtual int PreferredWidth(bool withScrollBars);
    virtual int PreferredHeight(bool withScrollBars);
    // The natural size of the content (withScrollBars: with room for scroll bars).
    virtual void Measure(int& width, int& height, bool withScrollBars) = 0;
    virtual int ContentWidth() { return 0; }
    virtual int ContentHeight() { return 0; }
    virtual bool IsReady() { return true; }
    // Takes no space in the layout.
    virtual bool IsHidden() { return false; }
    virtual void BeginLayout() {}
    virtual void EndLayout() {}
    virtual bool NeedsSecondPass() { return false; }
    virtual void OnSizeUnchanged() {}
    // From a panel this one encloses.
    virtual void OnChildContentChanged(PanelWindowBase*) {}

    // Tells the top-level layout (when the panel is its direct child) and every enclosing layout panel.
    void NotifyContentChanged();

    int dock = Dock_None;
    TopLevelWindow* parent = nullptr;
    std::vector<PanelWindowBase*> listeners;
    // The script face (IVynLayoutPanel), made by GetLayoutPanelObject; one reference held.
    LayoutPanelObject* scriptObject = nullptr;
    // The bindings of its layout-file element (on its script object); made when it has any.
    std::unique_ptr<ElementBindings> bindings;
};
