// The view panel in a window's layout (a "viewpanel" element): the panel of four viewports as a docked
// panel, its window and its viewports bound to GTK widgets with their own X11 windows, its script face
// handed to the window object as viewPanel. InstallViewPanelWindows puts the viewports on the window
// system: the layout factory, capture, cursor, keys and window lookup from GTK, the main view panel,
// and the plain background paint until the painter is installed.
#pragma once

#include "com/Dispatch.h"
#include "display/ViewPanel.h"
#include "ui/PanelWindowBase.h"

#include <memory>

class LayoutViewPanel final : public PanelWindowBase {
public:
    // A panel made in the parent window; null when its windows cannot be made.
    static std::shared_ptr<LayoutViewPanel> Create(platform::HWND parent, IDispatch* windowObject);

    ViewPanel& GetViewPanel() { return m_panel; }
    platform::HWND GetWindow() override { return m_panel.GetHwnd(); }
    void Measure(int& width, int& height, bool) override {
        width = 640;
        height = 480;
    }
    int ContentWidth() override { return PreferredWidth(false); }
    int ContentHeight() override { return PreferredHeight(false); }

private:
    ViewPanel m_panel;
};

void InstallViewPanelWindows();
// The view panel of the main window's layout; null when it has none (or its window is gone).
ViewPanel* FindMainWindowViewPanel();
