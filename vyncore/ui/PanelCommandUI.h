// The command manager's UI in the main window: the side pane's two command panels (the page objects that
// CommandPanel registers), the elements of their pages ("RepeatCheckbox", "Calculating", the command
// page's "done" and "cancel"), the palette scripts of the side pane, the busy cursor and message boxes of
// the main window.
//
// InstallPanelCommandUI puts it in place of the headless stand-in and fills the panels' hooks from the
// command manager (command options, UI events, the buttons of the pages, ExecCommand and
// ExecCommandSet). While no panel has registered (the side pane is still loading, or there is none) the
// calls find no panel: nothing loads, commands run without a page.
#pragma once

#include "factory/CommandUI.h"
#include "ui/PropertiesPanel.h"

#include <memory>
#include <vector>

class PanelCommandUI final : public CommandUI {
public:
    void DropLoadingPage(CommandPanel panel) override;
    void LoadUI(CommandPanel panel, platform::WStringView url) override;
    bool HasLoadedPage(CommandPanel panel) const override;
    void ShowUI(CommandPanel panel) override;
    bool HasPushedPages(CommandPanel panel) const override;
    void Clear(CommandPanel panel) override;
    void UnloadPushedPages(CommandPanel panel) override;
    platform::WString GetTopPageUrl(CommandPanel panel) const override;
    void ShutdownPushedPages(CommandPanel panel) override;
    bool IsCommandUIIdle() const override;
    void AddElementToCommandPanel(std::shared_ptr<CommandElement> element) override;
    bool IsCommandPanelElementEnabled(platform::WStringView id) const override;

    bool SetElementDisplay(platform::WStringView id, bool shown) override;
    bool GetElementValue(platform::WStringView id, Variant& value) const override;
    bool SetElementValue(platform::WStringView id, const Variant& value) override;

    void RunUIScript(platform::WStringView name) override;
    // The command panel changed size: the properties panel reads the selection again. A command finished:
    // the properties panel shows again.
    void RelayoutPropertiesPanel() override { UpdatePropertiesPanel(false); }
    void ClearPropertiesPanel() override { ShowPropertiesPanel(); }
    void SetBusyCursor(bool busy) override;
    bool FindEnabledDialog() const override;
    void ShowMessage(platform::WStringView caption, platform::WStringView text) override;

private:
    // The elements given to the command panel are shut down with its pages.
    void ShutdownPanelElements();
    std::vector<std::shared_ptr<CommandElement>> m_panelElements;
};

// Installs the panel UI as the command manager's UI (once) and the panels' hooks into the manager.
void InstallPanelCommandUI();
PanelCommandUI& GetPanelCommandUI();
