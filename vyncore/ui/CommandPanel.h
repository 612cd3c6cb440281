// The program's side of the two command panels of the side pane (the vyn:CommandUIContainer elements):
// the command-set panel (type "commandset") and the command panel. The panels themselves are behaviours
// of the page (data/ui/behaviors); each registers with the program when its content is ready (the first
// of each kind wins), and the command manager drives it through the calls below, which reach the page
// over the bridge.
//
// What the panels ask of the command manager is CommandPanelHooks; until the manager installs its
// entries, a stand-in keeps options in memory, runs no command and logs UI events.
#pragma once

#include "com/Dispatch.h"
#include "platform/Text.h"

#include <functional>
#include <vector>

enum class CommandUIKind { CommandSet = 0, Command = 1 };

struct CommandPanelHooks {
    // Persisted control values of command pages (page URL followed by element id).
    std::function<bool(const platform::WString& key, Variant& value)> getOption;
    std::function<void(const platform::WString& key, const Variant& value)> setOption;
    // A control of a command page committed its value: "cancel" cancels, other ids go to the script.
    std::function<void(const platform::WString& id)> runUICommand;
    std::function<bool()> isCommandRunning;
    // The command-set panel was cleared: the manager forgets its current command set.
    std::function<void()> forgetCommandSet;
    std::function<void()> showPropertiesPanel;
    std::function<void()> hidePropertiesPanel;
    // The command buttons of the pending (else running) command's command set, then of the command.
    std::function<std::vector<ComPtr<IDispatch>>()> activeCommandButtons;
    // A command button of a page was clicked: its command text (not from a key), or its set.
    std::function<void(const platform::WString& command)> execCommand;
    std::function<void(const platform::WString& name)> execCommandSet;
    // A page's command button came (under its token) or went; the manager sets its "active".
    std::function<void(std::uint32_t token, IDispatch* button, const platform::WString& command,
                       const platform::WString& commandSet)>
        buttonRegistered;
    std::function<void(std::uint32_t token)> buttonUnregistered;
};
CommandPanelHooks& GetCommandPanelHooks();
// Puts the stand-in's entries back (tests).
void ResetCommandPanelHooks();

// The registered panel of a kind (a page object); null when none.
ComPtr<IDispatch> GetCommandUIContainer(CommandUIKind kind);
// Registration from the page; false when the kind's slot is taken. The token unregisters.
bool RegisterCommandUIContainer(CommandUIKind kind, IDispatch* container, std::uint32_t& token);
void UnregisterCommandUIContainer(std::uint32_t token);

// Calls a member of the registered panel of a kind by name; E_FAIL when there is none.
HRESULT CallCommandUIContainer(CommandUIKind kind, platform::WStringView member,
                               const Variant* args = nullptr, std::uint32_t count = 0,
                               Variant* result = nullptr);

// True when there is no command panel; else both panels (when they exist) have nothing loading that is
// not complete.
bool IsCommandUIIdle();
// Starts loading a page into a panel (nothing is shown yet).
HRESULT LoadCommandUI(CommandUIKind kind, platform::WStringView url);
// Shows the panel's loaded page as its new top page.
HRESULT ShowLoadedCommandUI(CommandUIKind kind);
// Unloads every page of the panel and hides it.
HRESULT ClearCommandUI(CommandUIKind kind);
// Pops the command panel's top page; E_FAIL when it shows none.
HRESULT PopCommandUI();
// The modal push on the command panel: loads the page and runs a nested loop (serving the bridge and the
// program's messages) until it is shown, its load failed (E_FAIL, the page below shown again), or the
// push was cancelled with CancelCommandUIPush (E_ABORT). E_INVALIDARG for an empty URL.
HRESULT RunCommandUI(platform::WStringView url);
// Ends a waiting push (its command was cancelled).
void CancelCommandUIPush();
// The boolean property of an element of the command panel's top page; E_FAIL without one.
HRESULT GetCommandUIOption(platform::WStringView id, platform::WStringView property, bool& value);
// The side pane's script functions, in the document that holds the command panel.
void SaveCommandPaletteState();
void RestoreCommandPaletteState();
void CallCompactPaletteHeaders();
// Sets the side pane's existing global "g_DontCompactSceneBrowser"; nothing when the page has none.
void SetDontCompactSceneBrowser(bool value);

// A persisted value as a double: a non-empty text must be a plain decimal number as a whole (no units,
// no blanks, nothing after it); other values are coerced. False (the value unchanged) when that fails.
bool VariantToReal(Variant& value);

// The command buttons registered by the pages, under their "command" and "commandSet" texts.
void RegisterCommandButton(IDispatch* button, platform::WStringView command, platform::WStringView commandSet,
                           std::uint32_t& token);
void UnregisterCommandButton(std::uint32_t token);
std::vector<ComPtr<IDispatch>> GetButtonsForCommand(platform::WStringView command);
std::vector<ComPtr<IDispatch>> GetButtonsForCommandSet(platform::WStringView commandSet);
