/*
 * Links the command manager with the two command panels in both directions. Requests from the
 * manager become calls by member name on a panel's container, through Call for actions and AskFlag
 * for yes or no questions. Events from the pages come back through the hooks, which forward them
 * to the manager and put off the start of a command until the loop is free. Two pieces of state
 * live here: the page buttons by token, and the elements that must be shut down before the command
 * panel's pages go.
 */
#include "ui/PanelCommandUI.h"

#include "factory/CommandManager.h"
#include "factory/EventWaitManager.h"
#include "ui/CommandPanel.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

#include <glib.h>

#include <functional>
#include <map>

using platform::WString;
using platform::WStringView;

namespace {

CommandUIKind KindOf(CommandPanel panel) {
    return panel == CommandPanel::Command ? CommandUIKind::Command : CommandUIKind::CommandSet;
}

HRESULT Call(CommandPanel panel, WStringView member, const Variant* args = nullptr, std::uint32_t count = 0,
             Variant* result = nullptr) {
    return CallCommandUIContainer(KindOf(panel), member, args, count, result);
}

// The panel's answer as a flag; false when there is no panel or it cannot tell.
bool AskFlag(CommandPanel panel, WStringView member, const Variant* args = nullptr, std::uint32_t count = 0) {
    // Two variants are needed, as the container may answer with another type than a boolean.
    Variant answer, flag;
    if (FAILED(Call(panel, member, args, count, &answer)))
        return false;
    // A number converts as well: a page count of 2 becomes true and 0 becomes false, which
    // HasPushedPages relies on.
    return VariantChangeType(&flag, &answer, VT_BOOL) == S_OK && flag.boolVal != VARIANT_FALSE;
}

// A command button of a page as the command manager sees it; its "active" is the page button's.
class PageCommandButton final : public CommandButton {
public:
    PageCommandButton(IDispatch* button, WString command, WString commandSet)
        : m_button(button), m_command(std::move(command)), m_commandSet(std::move(commandSet)) {}
    WString GetCommandText() const override { return m_command; }
    WString GetCommandSetName() const override { return m_commandSet; }
    void SetActive(bool active) override {
        // The result is not looked at, so a button that refuses the property changes nothing for
        // the command manager.
        PutPropertyByName(m_button.Get(), u"active", Variant::Bool(active));
    }
    // The button opens a row of its palette for the set's page.
    void PresentSet() override {
        InvokeByName(m_button.Get(), u"__vynExpandCommandSet", DISPATCH_METHOD, nullptr, 0, nullptr);
    }

private:
    ComPtr<IDispatch> m_button;
    WString m_command;
    WString m_commandSet;
};

// Owns the button wrappers by the token of their registration. The map is allocated once and not
// freed, so no page button is released during static destruction at exit.
std::map<std::uint32_t, std::unique_ptr<PageCommandButton>>& PageButtons() {
    static auto* buttons = new std::map<std::uint32_t, std::unique_ptr<PageCommandButton>>;
    return *buttons;
}

// Queues work for a later turn of the main loop, once. The function object lives on the heap and
// the destroy callback deletes it, whether the source ran or was removed before that. The priority
// is that of ordinary events, so steady traffic does not hold the work back as it would at GLib's
// idle priority.
void RunWhenIdle(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source makes the work run once and triggers the destroy callback.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Fills the table through which the panels reach the command manager. Hooks that only ask or tidy
// up use FindCommandManager and accept null, so without a manager no command counts as running and
// no button as active.
void InstallPanelHooks() {
    CommandPanelHooks& hooks = GetCommandPanelHooks();
    hooks.getOption = [](const WString& key, Variant& value) {
        return GetCommandManager()->GetOption(key, value);
    };
    hooks.setOption = [](const WString& key, const Variant& value) {
        GetCommandManager()->SetOption(key, value);
    };
    hooks.runUICommand = [](const WString& id) { RunUICommand(id); };
    hooks.isCommandRunning = [] {
        CommandManager* manager = FindCommandManager();
        return manager && manager->IsCommandRunning();
    };
    hooks.forgetCommandSet = [] {
        if (CommandManager* manager = FindCommandManager())
            manager->OnCommandSetPanelCleared();
    };
    hooks.activeCommandButtons = [] {
        std::vector<ComPtr<IDispatch>> buttons;
        CommandManager* manager = FindCommandManager();
        // A pending command goes before the running one, so the buttons of the command about to
        // start are the ones reported.
        CommandInfo* command = !manager                  ? nullptr
                               : manager->pendingCommand ? manager->pendingCommand
                                                         : manager->runningCommand;
        if (!command)
            return buttons;
        // The buttons of the set come first and those of the command itself are added after them.
        // A command without a set yields only its own.
        if (command->commandSet)
            buttons = GetButtonsForCommandSet(command->commandSet->name);
        for (auto& button : GetButtonsForCommand(command->fullText))
            buttons.push_back(button);
        return buttons;
    };
    // A button's command starts once the page's call has returned: starting it loads pages into the
    // panels, which a page of the same engine (a menu in a flyout) cannot serve while it waits in its call.
    hooks.execCommand = [](const WString& command) {
        // The string is captured by value, because the caller's reference need not be valid any
        // more when the work runs.
        RunWhenIdle([command] { GetCommandManager()->ExecCommand(command); });
    };
    hooks.execCommandSet = [](const WString& name) {
        RunWhenIdle([name] { GetCommandManager()->ExecCommandSet(name); });
    };
    hooks.buttonRegistered = [](std::uint32_t token, IDispatch* button, const WString& command,
                                const WString& commandSet) {
        // The manager gets a plain pointer and the map keeps the ownership. Moving the unique_ptr
        // into the map does not change the object's address, so the registered pointer stays good.
        auto entry = std::make_unique<PageCommandButton>(button, command, commandSet);
        GetCommandManager()->RegisterCommandButton(entry.get());
        PageButtons()[token] = std::move(entry);
    };
    hooks.buttonUnregistered = [](std::uint32_t token) {
        // An unknown token is ignored, so taking a button out twice does no harm.
        auto found = PageButtons().find(token);
        if (found == PageButtons().end())
            return;
        // The manager must let go of the pointer before the erase below deletes the button.
        if (CommandManager* manager = FindCommandManager())
            manager->UnregisterCommandButton(found->second.get());
        PageButtons().erase(found);
    };
}

} // namespace

void PanelCommandUI::DropLoadingPage(CommandPanel panel) {
    Call(panel, u"DropLoadingPage");
}

void PanelCommandUI::LoadUI(CommandPanel panel, WStringView url) {
    LoadCommandUI(KindOf(panel), url);
}

// The container knows the page that was loaded but not yet shown as its loading page, hence the
// different member name. False also covers a missing panel.
bool PanelCommandUI::HasLoadedPage(CommandPanel panel) const {
    return AskFlag(panel, u"HasLoadingPage");
}

void PanelCommandUI::ShowUI(CommandPanel panel) {
    ShowLoadedCommandUI(KindOf(panel));
}

bool PanelCommandUI::HasPushedPages(CommandPanel panel) const {
    return AskFlag(panel, u"PageCount");
}

// The elements are shut down first, while their page has not been cleared yet. They belong to the
// command panel alone, so clearing the command-set panel leaves them be. UnloadPushedPages and
// ShutdownPushedPages keep the same order.
void PanelCommandUI::Clear(CommandPanel panel) {
    if (panel == CommandPanel::Command)
        ShutdownPanelElements();
    ClearCommandUI(KindOf(panel));
}

void PanelCommandUI::UnloadPushedPages(CommandPanel panel) {
    if (panel == CommandPanel::Command)
        ShutdownPanelElements();
    Call(panel, u"UnloadPages");
}

WString PanelCommandUI::GetTopPageUrl(CommandPanel panel) const {
    Variant answer;
    // A failed call and an answer that is no string both give an empty URL, so the caller cannot
    // tell them from a panel without a page.
    if (FAILED(Call(panel, u"GetTopPageUrl", nullptr, 0, &answer)) || answer.vt != VT_BSTR)
        return {};
    return WString(answer.StringView());
}

void PanelCommandUI::ShutdownPushedPages(CommandPanel panel) {
    if (panel == CommandPanel::Command)
        ShutdownPanelElements();
    Call(panel, u"ShutdownPages");
}

bool PanelCommandUI::IsCommandUIIdle() const {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::IsCommandUIIdle();
}

void PanelCommandUI::AddElementToCommandPanel(std::shared_ptr<CommandElement> element) {
    // Null is dropped here, so ShutdownPanelElements can call each entry without a test.
    if (element)
        m_panelElements.push_back(std::move(element));
}

void PanelCommandUI::ShutdownPanelElements() {
    std::vector<std::shared_ptr<CommandElement>> elements;
    // The member list is empty before the first Shutdown runs. An element that adds another or
    // triggers a second shutdown from there cannot disturb the loop, and no entry is shut down
    // twice.
    elements.swap(m_panelElements);
    for (auto& element : elements)
        element->Shutdown();
}

bool PanelCommandUI::IsCommandPanelElementEnabled(WStringView id) const {
    const Variant arg = Variant::String(id);
    return AskFlag(CommandPanel::Command, u"IsElementEnabled", &arg, 1);
}

// The elements live in the side pane (the page of both panels) or in the command page; the command
// panel looks in both, the command-set panel's page after them.
bool PanelCommandUI::SetElementDisplay(WStringView id, bool shown) {
    const Variant args[2] = {Variant::String(id), Variant::Bool(shown)};
    // The first panel that answers true ends the search. A false answer, which a missing panel
    // gives too, moves on to the next.
    for (CommandPanel panel : {CommandPanel::Command, CommandPanel::CommandSet})
        if (AskFlag(panel, u"SetElementDisplay", args, 2))
            return true;
    return false;
}

// Asks for the element before its value, so a missing element leaves the caller's value untouched.
// Once a panel has the element its answer is final: if reading the value fails there, the other
// panel is not tried.
bool PanelCommandUI::GetElementValue(WStringView id, Variant& value) const {
    const Variant arg = Variant::String(id);
    for (CommandPanel panel : {CommandPanel::Command, CommandPanel::CommandSet})
        if (AskFlag(panel, u"HasElement", &arg, 1)) {
            // Old contents are released before the variant is handed over to receive the result.
            value.Clear();
            return SUCCEEDED(Call(panel, u"GetElementValue", &arg, 1, &value));
        }
    return false;
}

bool PanelCommandUI::SetElementValue(WStringView id, const Variant& value) {
    const Variant args[2] = {Variant::String(id), value};
    for (CommandPanel panel : {CommandPanel::Command, CommandPanel::CommandSet})
        if (AskFlag(panel, u"SetElementValue", args, 2))
            return true;
    return false;
}

// Only these three names do anything; another name is ignored without a message.
void PanelCommandUI::RunUIScript(WStringView name) {
    if (name == u"SaveCommandPaletteState")
        SaveCommandPaletteState();
    else if (name == u"RestoreCommandPaletteState")
        RestoreCommandPaletteState();
    else if (name == u"CompactPaletteHeaders")
        CallCompactPaletteHeaders();
}

void PanelCommandUI::SetBusyCursor(bool busy) {
    if (CMainWindow* main = FindMainWindowInstance())
        main->SetBusyCursor(busy);
}

bool PanelCommandUI::FindEnabledDialog() const {
    return ::FindEnabledDialog() != nullptr;
}

void PanelCommandUI::ShowMessage(WStringView caption, WStringView text) {
    CMainWindow* main = FindMainWindowInstance();
    // The caption comes first in this method but second in ShowMessageBox. The flags add up to
    // 0x10, whose low four bits are 0, so the box has a single OK button and its answer is not
    // needed.
    ShowMessageBox(main ? main->GetHwnd() : nullptr, text, caption, MB_OK | MB_ICONERROR);
}

PanelCommandUI& GetPanelCommandUI() {
    // There is one instance, so its address serves as its identity in InstallPanelCommandUI.
    static PanelCommandUI ui;
    return ui;
}

void InstallPanelCommandUI() {
    CommandUI& current = GetCommandUI();
    // A foreign UI keeps its place, and the hooks are left alone as well. When the panel UI is
    // already installed, the same pointer and hooks are simply set again.
    if (&current != &GetHeadlessCommandUI() && &current != &GetPanelCommandUI())
        return; // something else (a test) installed its own
    SetCommandUI(&GetPanelCommandUI());
    InstallPanelHooks();
}
