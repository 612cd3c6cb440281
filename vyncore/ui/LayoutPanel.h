// A panel that holds further panels, docked inside its own child window (a "layoutpanel" element of the
// layout file). It arranges its children when its size changes and passes their content changes on once
// all of them are ready.
#pragma once

#include "platform/Window.h"
#include "ui/PanelWindowBase.h"

#include <memory>
#include <vector>

class LayoutPanel final : public PanelWindowBase, public platform::Window {
public:
    // A new layout panel in the parent window; null when the window cannot be made.
    static std::shared_ptr<LayoutPanel> Create(platform::HWND parent);
    ~LayoutPanel() override;

    void AddChild(std::shared_ptr<PanelWindowBase> child);
    const std::vector<std::shared_ptr<PanelWindowBase>>& Children() const { return m_children; }

    platform::HWND GetWindow() override { return GetHwnd(); }
    void Measure(int& width, int& height, bool withScrollBars) override;
    bool IsReady() override;
    bool IsHidden() override;
    void BeginLayout() override;
    void EndLayout() override;
    bool NeedsSecondPass() override;
    void OnSizeUnchanged() override { ArrangeChildren(); }
    void OnChildContentChanged(PanelWindowBase* child) override;
    void ArrangeChildren();

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    // Every live layout panel, in the order they were made.
    static const std::vector<LayoutPanel*>& LivePanels();

private:
    LayoutPanel() = default;
    std::vector<std::shared_ptr<PanelWindowBase>> m_children;
};
