/*
 * Holds the two panels' page objects in slots and the pages' command buttons in a table, and
 * drives the panels by calling their members by name. Panels and buttons draw tokens from one
 * counter, and a token is what later removes its entry. Most calls return once the page has
 * answered; RunCommandUI instead runs a nested message loop until the page says its push is over,
 * and CancelCommandUIPush reaches it through a shared flag. Button arrivals and departures are
 * passed on through replaceable hooks.
 */
#include "ui/CommandPanel.h"

#include "core/Init.h"
#include "core/Log.h"
#include "platform/EventLoop.h"

#include <boost/lexical_cast.hpp>

#include <map>

using platform::WString;
using platform::WStringView;

namespace {

// An empty slot has a null container and token 0; the counter below starts at 1, so 0 can mean
// "not registered".
struct Slot {
    ComPtr<IDispatch> container;
    std::uint32_t token = 0;
};
Slot g_slots[2];
std::uint32_t g_nextToken = 1;
bool g_pushCancelled = false;

struct ButtonEntry {
    ComPtr<IDispatch> button;
    WString command;
    WString commandSet;
};
// Never freed, so the references to page objects are not released during static destruction, when
// what they rely on may be gone.
std::map<std::uint32_t, ButtonEntry>& Buttons() {
    static auto* buttons = new std::map<std::uint32_t, ButtonEntry>;
    return *buttons;
}

// The stand-in's option store.
std::map<WString, Variant>& StandInOptions() {
    static auto* options = new std::map<WString, Variant>;
    return *options;
}

// Hooks not set here stay empty, and calling an empty std::function throws, so callers must test
// those entries first, as RegisterCommandButton does.
CommandPanelHooks StandInHooks() {
    CommandPanelHooks hooks;
    hooks.getOption = [](const WString& key, Variant& value) {
        auto found = StandInOptions().find(key);
        if (found == StandInOptions().end())
            return false;
        value = found->second;
        return true;
    };
    hooks.setOption = [](const WString& key, const Variant& value) { StandInOptions()[key] = value; };
    hooks.runUICommand = [](const WString& id) {
        VYN_LOG("UI event " << platform::ToUtf8(id) << " with no command manager to take it");
    };
    hooks.isCommandRunning = [] { return false; };
    return hooks;
}

IDispatch* Container(CommandUIKind kind) {
    return g_slots[int(kind)].container.Get();
}

HRESULT CallPanel(CommandUIKind kind, WStringView member, const Variant* args = nullptr,
                  std::uint32_t count = 0, Variant* result = nullptr) {
    return CallCommandUIContainer(kind, member, args, count, result);
}

bool IsPanelReady(CommandUIKind kind) {
    Variant answer, flag;
    if (FAILED(CallPanel(kind, u"IsUIReady", nullptr, 0, &answer)))
        return true; // a page that cannot tell keeps nothing waiting
    // An answer that does not convert to a boolean also counts as ready; only a clear false holds
    // things up.
    return VariantChangeType(&flag, &answer, VT_BOOL) != S_OK || flag.boolVal != VARIANT_FALSE;
}

// Takes the page's own result code out of its answer. An answer that cannot be read as an integer
// counts as success, since the call itself went through.
HRESULT ResultOf(const Variant& answer) {
    Variant code;
    if (VariantChangeType(&code, &answer, VT_I4) != S_OK)
        return S_OK;
    return HRESULT(code.lVal);
}

} // namespace

CommandPanelHooks& GetCommandPanelHooks() {
    static CommandPanelHooks hooks = StandInHooks();
    return hooks;
}

void ResetCommandPanelHooks() {
    GetCommandPanelHooks() = StandInHooks();
    StandInOptions().clear();
}

HRESULT CallCommandUIContainer(CommandUIKind kind, WStringView member, const Variant* args,
                               std::uint32_t count, Variant* result) {
    // The panel's page may unregister it during the call.
    ComPtr<IDispatch> container(Container(kind));
    if (!container)
        return E_FAIL;
    return InvokeByName(container.Get(), member, DISPATCH_METHOD, args, count, result);
}

ComPtr<IDispatch> GetCommandUIContainer(CommandUIKind kind) {
    return Container(kind);
}

bool RegisterCommandUIContainer(CommandUIKind kind, IDispatch* container, std::uint32_t& token) {
    token = 0;
    Slot& slot = g_slots[int(kind)];
    // A panel whose page went without telling (its web process ended) leaves its slot to the new one.
    if (slot.container &&
        FAILED(InvokeByName(slot.container.Get(), u"IsUIReady", DISPATCH_METHOD, nullptr, 0, nullptr)))
        slot = Slot();
    // Checked after the probe above, so even a null container clears out a dead panel. On refusal
    // the token stays 0.
    if (!container || slot.container)
        return false;
    slot.container = container;
    slot.token = token = g_nextToken++;
    return true;
}

void UnregisterCommandUIContainer(std::uint32_t token) {
    // Zero is skipped because empty slots carry it and a refused registration hands it out.
    for (Slot& slot : g_slots)
        if (token && slot.token == token)
            slot = Slot();
}

bool IsCommandUIIdle() {
    // The command panel decides first: without it the answer is true even if the command-set panel
    // is still loading.
    if (!Container(CommandUIKind::Command))
        return true;
    if (!IsPanelReady(CommandUIKind::Command))
        return false;
    return !Container(CommandUIKind::CommandSet) || IsPanelReady(CommandUIKind::CommandSet);
}

HRESULT LoadCommandUI(CommandUIKind kind, WStringView url) {
    const Variant arg = Variant::String(url);
    Variant answer;
    HRESULT hr = CallPanel(kind, u"LoadUI", &arg, 1, &answer);
    // Two levels of failure: hr tells whether the page could be called, the answer tells how the
    // page fared. The show and pop calls below work the same way.
    return FAILED(hr) ? hr : ResultOf(answer);
}

HRESULT ShowLoadedCommandUI(CommandUIKind kind) {
    Variant answer;
    HRESULT hr = CallPanel(kind, u"ShowUI", nullptr, 0, &answer);
    return FAILED(hr) ? hr : ResultOf(answer);
}

HRESULT ClearCommandUI(CommandUIKind kind) {
    return CallPanel(kind, u"Clear");
}

HRESULT PopCommandUI() {
    Variant answer;
    HRESULT hr = CallPanel(CommandUIKind::Command, u"PopUI", nullptr, 0, &answer);
    return FAILED(hr) ? hr : ResultOf(answer);
}

HRESULT RunCommandUI(WStringView url) {
    if (url.empty())
        return E_INVALIDARG;
    IDispatch* container = Container(CommandUIKind::Command);
    if (!container)
        return E_FAIL;
    // Held for the whole wait, since the page may unregister its panel while the nested loop runs.
    ComPtr<IDispatch> keep(container);
    // Cleared before the push, so a cancel left from earlier does not end this one, while a cancel
    // that arrives during the push call is still seen.
    g_pushCancelled = false;
    const Variant arg = Variant::String(url);
    if (FAILED(InvokeByName(container, u"push", DISPATCH_METHOD, &arg, 1, nullptr)))
        return E_FAIL;
    bool cancelSent = false;
    auto pending = [&] {
        // The cancel is sent to the page once, and the loop then goes on until the page itself
        // reports the push as over, so that lastPushResult reflects the outcome.
        if (g_pushCancelled && !cancelSent) {
            cancelSent = true;
            InvokeByName(keep.Get(), u"cancelPush", DISPATCH_METHOD, nullptr, 0, nullptr);
        }
        Variant answer, flag;
        // A page that no longer answers counts as not pending; otherwise the nested loop would
        // have no way to end.
        if (FAILED(InvokeByName(keep.Get(), u"isPushPending", DISPATCH_METHOD, nullptr, 0, &answer)))
            return false;
        return VariantChangeType(&flag, &answer, VT_BOOL) == S_OK && flag.boolVal != VARIANT_FALSE;
    };
    // Messages keep their usual key routing during the wait, so the program goes on responding,
    // and other code, including a cancel, can run before this returns.
    platform::RunNested([&] { return !pending(); },
                        [](const platform::MSG& msg) { core::DispatchMessageWithKeyRouting(msg); });
    Variant answer;
    if (FAILED(InvokeByName(keep.Get(), u"lastPushResult", DISPATCH_METHOD, nullptr, 0, &answer)))
        return E_FAIL;
    return ResultOf(answer);
}

void CancelCommandUIPush() {
    // Only sets the flag; the waiting loop does the call to the page. With no push waiting it has
    // no effect, as the next push clears it.
    g_pushCancelled = true;
}

HRESULT GetCommandUIOption(WStringView id, WStringView property, bool& value) {
    const Variant args[2] = {Variant::String(id), Variant::String(property)};
    Variant answer;
    HRESULT hr = CallPanel(CommandUIKind::Command, u"GetElementBoolProperty", args, 2, &answer);
    // No coercion here: a property that is a number or a text gives E_FAIL, and value is left
    // untouched.
    if (FAILED(hr) || answer.vt != VT_BOOL)
        return E_FAIL;
    value = answer.boolVal != VARIANT_FALSE;
    return S_OK;
}

void SaveCommandPaletteState() {
    CallPanel(CommandUIKind::Command, u"SaveCommandPaletteState");
}

void RestoreCommandPaletteState() {
    CallPanel(CommandUIKind::Command, u"RestoreCommandPaletteState");
}

void CallCompactPaletteHeaders() {
    CallPanel(CommandUIKind::Command, u"CallCompactPaletteHeaders");
}

void SetDontCompactSceneBrowser(bool value) {
    const Variant arg = Variant::Bool(value);
    CallPanel(CommandUIKind::Command, u"SetDontCompactSceneBrowser", &arg, 1);
}

bool VariantToReal(Variant& value) {
    if (value.vt == VT_BSTR) {
        const std::string text = platform::ToUtf8(value.StringView());
        if (text.empty())
            return false;
        // lexical_cast must use up the whole text: "12.5" gives 12.5, while "12.5 mm" and " 12"
        // throw. The throw comes before the assignment, so value keeps its text.
        try {
            value = Variant::Double(boost::lexical_cast<double>(text));
            return true;
        } catch (const boost::bad_lexical_cast&) {
            return false;
        }
    }
    Variant real;
    if (VariantChangeType(&real, &value, VT_R8) != S_OK)
        return false;
    value = real;
    return true;
}

void RegisterCommandButton(IDispatch* button, WStringView command, WStringView commandSet,
                           std::uint32_t& token) {
    token = 0;
    if (!button)
        return;
    token = g_nextToken++;
    // Stored before the hook runs, so the hook can already find the button through
    // GetButtonsForCommand.
    Buttons()[token] = ButtonEntry{button, WString(command), WString(commandSet)};
    if (auto& registered = GetCommandPanelHooks().buttonRegistered)
        registered(token, button, WString(command), WString(commandSet));
}

void UnregisterCommandButton(std::uint32_t token) {
    // The hook runs only if the token was in the table, so a second call, token 0 or a panel's
    // token tells nobody.
    if (Buttons().erase(token))
        if (auto& unregistered = GetCommandPanelHooks().buttonUnregistered)
            unregistered(token);
}

std::vector<ComPtr<IDispatch>> GetButtonsForCommand(WStringView command) {
    std::vector<ComPtr<IDispatch>> found;
    // An empty command matches nothing; otherwise it would pick up every button registered without
    // a command text.
    for (auto& [token, entry] : Buttons())
        if (!command.empty() && entry.command == command)
            found.push_back(entry.button);
    return found;
}

// Returns references of its own in token order, so the caller may register or unregister buttons
// while going through the result.
std::vector<ComPtr<IDispatch>> GetButtonsForCommandSet(WStringView commandSet) {
    std::vector<ComPtr<IDispatch>> found;
    for (auto& [token, entry] : Buttons())
        if (!commandSet.empty() && entry.commandSet == commandSet)
            found.push_back(entry.button);
    return found;
}
