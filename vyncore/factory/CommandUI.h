// What the command manager and the waits drive of the user interface: the two command-UI containers of
// the side pane (the command panel and the command-set panel), the elements "RepeatCheckbox" and
// "Calculating", the command buttons, the properties panel, the page scripts that keep the palette's
// state, the busy cursor and the open HTML dialogs.
//
// The UI installs its implementation with SetCommandUI; until then (and in tests) a headless stand-in
// serves: a load finishes at once, pages are URLs on a stack, and elements hold plain values.
#pragma once

#include "com/Variant.h"
#include "platform/Text.h"

#include <map>
#include <memory>
#include <vector>

enum class CommandPanel { Command, CommandSet };

// A button that launches a command text, a set, or both (its command text or set name may be empty).
class CommandButton {
public:
    virtual ~CommandButton() = default;
    virtual platform::WString GetCommandText() const = 0;
    virtual platform::WString GetCommandSetName() const = 0;
    virtual void SetActive(bool active) = 0;
    // Shows the set this button launches (the first button of a set does it when the set's page shows).
    virtual void PresentSet() {}
};

// An element that lives as long as the running command and is shut down when it ends.
class CommandElement {
public:
    virtual ~CommandElement() = default;
    virtual void Shutdown() = 0;
};

class CommandUI {
public:
    virtual ~CommandUI() = default;

    // Panels. A page is loaded (not yet shown) by LoadUI and swapped in by ShowUI; shown pages form the
    // panel's stack of pushed pages.
    virtual void DropLoadingPage(CommandPanel panel) = 0;
    virtual void LoadUI(CommandPanel panel, platform::WStringView url) = 0;
    virtual bool HasLoadedPage(CommandPanel panel) const = 0;
    virtual void ShowUI(CommandPanel panel) = 0;
    virtual bool HasPushedPages(CommandPanel panel) const = 0;
    // Empties the panel's stack (the command-set panel's current set is forgotten).
    virtual void Clear(CommandPanel panel) = 0;
    // Unloads every pushed page of the panel and empties its stack.
    virtual void UnloadPushedPages(CommandPanel panel) = 0;
    // The URL of the page on top of the panel's stack; empty when none.
    virtual platform::WString GetTopPageUrl(CommandPanel panel) const = 0;
    // Runs the page shutdown of every page pushed in the panel (its elements, then its "Shutdown").
    virtual void ShutdownPushedPages(CommandPanel panel) = 0;
    // Both panels have finished loading.
    virtual bool IsCommandUIIdle() const = 0;
    // An element that must be shut down with the command, given to the command panel.
    virtual void AddElementToCommandPanel(std::shared_ptr<CommandElement> element) = 0;
    // True when the command panel holds an enabled element with that id ("done", "cancel").
    virtual bool IsCommandPanelElementEnabled(platform::WStringView id) const = 0;

    // Elements of the registered UI documents by id: their runtime display and their "value". False when
    // no such element exists.
    virtual bool SetElementDisplay(platform::WStringView id, bool shown) = 0;
    virtual bool GetElementValue(platform::WStringView id, Variant& value) const = 0;
    virtual bool SetElementValue(platform::WStringView id, const Variant& value) = 0;

    // The UI's page scripts by name ("SaveCommandPaletteState", "CompactPaletteHeaders",
    // "RestoreCommandPaletteState").
    virtual void RunUIScript(platform::WStringView name) = 0;
    virtual void RelayoutPropertiesPanel() = 0;
    virtual void ClearPropertiesPanel() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // An enabled HTML dialog is open.
    virtual bool FindEnabledDialog() const = 0;
    // Tells the user something went wrong (a message box over the main window).
    virtual void ShowMessage(platform::WStringView caption, platform::WStringView text) = 0;
};

// The stand-in: everything happens at once and is kept for inspection.
class HeadlessCommandUI final : public CommandUI {
public:
    struct Element {
        bool exists = true;
        bool shown = false;
        bool displaySet = false;
        bool enabled = true;
        Variant value;
    };
    struct Panel {
        platform::WString loading;
        std::vector<platform::WString> pushed;
        std::vector<platform::WString> unloaded;
        int shutdowns = 0;
    };

    void DropLoadingPage(CommandPanel panel) override { At(panel).loading.clear(); }
    void LoadUI(CommandPanel panel, platform::WStringView url) override { At(panel).loading = url; }
    bool HasLoadedPage(CommandPanel panel) const override { return !At(panel).loading.empty(); }
    void ShowUI(CommandPanel panel) override;
    bool HasPushedPages(CommandPanel panel) const override { return !At(panel).pushed.empty(); }
    void Clear(CommandPanel panel) override { At(panel).pushed.clear(); }
    void UnloadPushedPages(CommandPanel panel) override;
    platform::WString GetTopPageUrl(CommandPanel panel) const override;
    void ShutdownPushedPages(CommandPanel panel) override {
        At(panel).shutdowns += int(At(panel).pushed.size());
    }
    bool IsCommandUIIdle() const override { return idle; }
    void AddElementToCommandPanel(std::shared_ptr<CommandElement> element) override {
        panelElements.push_back(std::move(element));
    }
    bool IsCommandPanelElementEnabled(platform::WStringView id) const override;

    bool SetElementDisplay(platform::WStringView id, bool shown) override;
    bool GetElementValue(platform::WStringView id, Variant& value) const override;
    bool SetElementValue(platform::WStringView id, const Variant& value) override;

    void RunUIScript(platform::WStringView name) override { scripts.emplace_back(name); }
    void RelayoutPropertiesPanel() override { ++propertiesRelayouts; }
    void ClearPropertiesPanel() override { ++propertiesClears; }
    void SetBusyCursor(bool on) override { busy = on; }
    bool FindEnabledDialog() const override { return dialogOpen; }
    void ShowMessage(platform::WStringView caption, platform::WStringView text) override;

    Panel& At(CommandPanel panel) { return panel == CommandPanel::Command ? command : commandSet; }
    const Panel& At(CommandPanel panel) const {
        return panel == CommandPanel::Command ? command : commandSet;
    }
    // The element of that id, made on first use (every element exists unless a test says otherwise).
    Element& ElementAt(platform::WStringView id) { return elements[platform::WString(id)]; }

    Panel command;
    Panel commandSet;
    std::map<platform::WString, Element> elements;
    // Ids of the command panel's elements ("done", "cancel") and whether each is enabled.
    std::map<platform::WString, bool> panelButtons;
    std::vector<std::shared_ptr<CommandElement>> panelElements;
    std::vector<platform::WString> scripts;
    std::vector<platform::WString> messages;
    int propertiesRelayouts = 0;
    int propertiesClears = 0;
    bool busy = false;
    bool dialogOpen = false;
    bool idle = true;
};

// The installed UI, else the headless stand-in (made on first use).
CommandUI& GetCommandUI();
// null: back to the stand-in.
void SetCommandUI(CommandUI* ui);
HeadlessCommandUI& GetHeadlessCommandUI();
