/*
 * Runs commands one at a time, either as a built-in callback in this process or as a script whose
 * path goes to the script process. StartCommand merely records a command as pending and cancels
 * the running one; OnIdle starts it once the old one has ended and the UI is idle.
 * RunPendingCommand then makes it the running command, and OnCommandFinished undoes what the start
 * set up and may start the next. The manager also caches command and command set records, tracks
 * their buttons and executes script texts directly.
 */
#include "factory/CommandManager.h"

#include "core/CrashReport.h"
#include "core/FileUtilities.h"
#include "core/Init.h"
#include "core/Log.h"
#include "core/RegisteredNames.h"
#include "core/Singletons.h"
#include "core/StringsTable.h"
#include "core/UnitSystems.h"
#include "document/GeometryDatabase.h"
#include "document/UndoManager.h"
#include "factory/ActiveFactories.h"
#include "factory/EventWaitManager.h"
#include "factory/GeometryFactoryBase.h"
#include "factory/ScriptHost.h"
#include "platform/EventLoop.h"
#include "platform/Window.h"
#include "platform/Xml.h"

#include <algorithm>
#include <filesystem>

using platform::WString;
using platform::WStringView;

namespace {

// Null until GetCommandManager first runs. FindCommandManager reads it without creating anything,
// which suits crash reports and releases.
CommandManager* g_commandManager = nullptr;

constexpr const char16_t* kPageScheme = u"vyn://commands/";
constexpr const char16_t* kRepeatCheckbox = u"RepeatCheckbox";
constexpr const char16_t* kCalculating = u"Calculating";
constexpr WStringView kScriptPrefix = u"script:";
constexpr WStringView kConfigMarker = u"// config:";

// The pointer is reset after the delete, so code called from the destructor can still find the
// manager.
void DestroyCommandManager() {
    delete g_commandManager;
    g_commandManager = nullptr;
}

std::string Utf8(WStringView text) {
    return platform::ToUtf8(text);
}

// A text of the strings table, or the fallback while the table has none.
WString UIText(WStringView id, WStringView fallback) {
    const WString& text = core::GetStringsTable().GetText(id);
    // A text equal to its id counts as missing, just like an empty one.
    return text.empty() || text == id ? WString(fallback) : text;
}

// The search goes on behind the inserted value, so a value that contains the token is not expanded
// again: with \"%1x\" for \"%1\", the text \"%1%1\" becomes \"%1x%1\" and the search resumes at 3.
// The token must not be empty, or the loop would not end.
WString ReplaceAll(WString text, WStringView token, WStringView value) {
    for (std::size_t at = text.find(token); at != WString::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
    return text;
}

WString CurrentCommandForCrashReport() {
    CommandManager* manager = FindCommandManager();
    return manager ? manager->GetRunningCommandText() : WString();
}

// The caller wants the step's outcome at once: inside a running command the step is part of it; otherwise
// the built-in command runs now.
void RunUnitChangeCommand(const char16_t* commandName, void (*step)()) {
    CommandManager* manager = GetCommandManager();
    // Starting a command here would cancel the running one or replace the pending one, so the step
    // runs directly.
    if (manager->IsCommandRunning() || manager->HasPendingCommand()) {
        step();
        return;
    }
    manager->RunBuiltInCommandNow(commandName ? commandName : u"Change unit system", step);
}

// Hooks of the layers below that the manager fills.
void InstallManagerHooks(CommandManager* manager) {
    UndoCommandServices& undo = GetUndoManager().GetCommandServices();
    undo.postCommandEvent = [](WStringView event) { PostCommandEvent(event); };
    // These callbacks hold the manager's plain pointer, so UninstallManagerHooks has to clear them
    // before the manager is gone.
    undo.cancelCommand = [manager] { manager->CancelCommand(CancelReason_Other); };
    undo.startCommand = [manager](WStringView name, std::function<void()> action) {
        manager->StartBuiltInCommand(name, std::move(action));
    };
    undo.isModalDialogEnabled = [] { return GetCommandUI().FindEnabledDialog(); };
    SetUnitChangeCommandRunner(RunUnitChangeCommand);
    core::CrashReportSources sources = core::GetCrashReportSources();
    sources.currentCommand = CurrentCommandForCrashReport;
    core::SetCrashReportSources(sources);
}

void UninstallManagerHooks() {
    UndoCommandServices& undo = GetUndoManager().GetCommandServices();
    undo.postCommandEvent = nullptr;
    undo.cancelCommand = nullptr;
    undo.startCommand = nullptr;
    undo.isModalDialogEnabled = nullptr;
    SetUnitChangeCommandRunner(nullptr);
    core::CrashReportSources sources = core::GetCrashReportSources();
    sources.currentCommand = nullptr;
    core::SetCrashReportSources(sources);
}

} // namespace

// Receives what the manager posts to itself (a finish that arrived while the script path was sent).
class CommandManagerWindow final : public platform::Window {
public:
    explicit CommandManagerWindow(CommandManager& manager) : m_manager(manager) {}
    ~CommandManagerWindow() override {
        if (GetHwnd())
            platform::DestroyWindow(GetHwnd());
    }
    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override {
        // The lParam tells the posted events apart: 1 is a finished command, 3 a crashed factory
        // process with its process id in wParam. PostToSelf is the sender of both.
        if (message == core::WM_VYNCOMPUTE && lParam == 1) {
            m_manager.OnCommandFinished();
            return 0;
        }
        if (message == core::WM_VYNCOMPUTE && lParam == 3) {
            m_manager.OnFactoryProcessCrashed(static_cast<pid_t>(wParam));
            return 0;
        }
        return platform::Window::WindowProc(message, wParam, lParam);
    }

private:
    CommandManager& m_manager;
};

// Each entry may be empty, so callers test it before the call.
CommandManagerHooks& GetCommandManagerHooks() {
    static CommandManagerHooks hooks;
    return hooks;
}

CommandManager::CommandManager() : m_commandsDir(core::GetCommandsDir()) {
    // StartBuiltInCommand accepts just the names listed here, compared with their exact letter
    // case; a new built-in command needs its name in this list.
    for (const char16_t* name : {u"undo", u"redo", u"drag/drop", u"Change unit system"}) {
        auto info = std::make_unique<CommandInfo>();
        info->fullText = name;
        info->name = name;
        m_builtIns.push_back(std::move(info));
    }
    m_scriptProcess.onScriptFinished = [this] { OnCommandFinished(); };
    m_scriptProcess.onCrash = [this](pid_t pid) { OnComputeProcessCrashed(pid); };
    m_factoryProcess.onCrash = [this](pid_t pid) { OnComputeProcessCrashed(pid); };
    InstallManagerHooks(this);
}

// The timer and the hooks are registered outside this object and are taken back first; then both
// processes are stopped while the members their callbacks use still exist.
CommandManager::~CommandManager() {
    KillCancelTimer();
    UninstallManagerHooks();
    m_scriptProcess.Stop();
    m_factoryProcess.Stop();
    if (inProcessScriptHost)
        inProcessScriptHost->ShutdownScriptEngine();
}

WString CommandManager::GetRunningCommandText() const {
    return runningCommand ? runningCommand->fullText : WString();
}

// --- Built-in commands ---

CommandInfo* CommandManager::GetBuiltInCommand(WStringView name) {
    for (auto& info : m_builtIns)
        if (info->fullText == name)
            return info.get();
    return nullptr;
}

void CommandManager::StartBuiltInCommand(WStringView name, std::function<void()> action) {
    CommandInfo* info = GetBuiltInCommand(name);
    if (!info) {
        VYN_LOG("No built-in command \"" << Utf8(name) << "\"");
        return;
    }
    // The action is stored on the one record of that name, so a later start under the same name
    // replaces it.
    info->builtInCallback = std::move(action);
    StartCommand(info, false);
}

void CommandManager::RunBuiltInCommandNow(WStringView name, std::function<void()> action) {
    StartBuiltInCommand(name, std::move(action));
    // If a command is still running, it has just been asked to cancel, and the new one stays
    // pending until OnIdle can start it.
    if (pendingCommand && pendingCommand->builtInCallback && !runningCommand)
        RunPendingCommand();
}

// --- Starting and ending ---

void CommandManager::StartCommand(CommandInfo* command, bool fromShortcutKey) {
    // A command that is already running is not started again, and nothing starts while a modal
    // dialog is enabled.
    if (!command || command == runningCommand || GetCommandUI().FindEnabledDialog())
        return;
    // Set before the cancel, so that a finish caused by it sees a successor and leaves the panel
    // for it. A command that was already pending is replaced: the last start wins.
    pendingCommand = command;
    pendingFromShortcutKey = fromShortcutKey;
    if (runningCommand)
        CancelCommand(CancelReason_NewCommandStarting);
    else
        GetEventWaitManager()->Cancel(CancelReason_NewCommandStarting);
    // The pages are loaded now and shown when the command starts; OnIdle waits until the UI
    // reports itself idle.
    LoadCommandUI(command);
}

// Asks the running command to end but does not end it: its waits are cancelled, and OnIdle steps
// in if the script has not finished within the grace time.
void CommandManager::CancelCommand(std::uint32_t reason) {
    GetEventWaitManager()->Cancel(reason);
    // Just the first cancel sets the start time, so repeated cancels cannot extend the grace time.
    if (runningCommand && !cancelling) {
        cancelling = true;
        cancelStartTick = CommandTickCount();
    }
    // Unchecked so that the finish of the cancelled command does not start it again.
    SetRepeatCheckbox(false);
}

void CommandManager::RepeatLastCommand() {
    if (lastRepeatableCommand)
        StartCommand(lastRepeatableCommand, false);
}

void CommandManager::KillCancelTimer() {
    if (cancelTimerId) {
        platform::KillTimer(nullptr, cancelTimerId);
        cancelTimerId = 0;
    }
}

// Called from the loop again and again, this step moves the state forward: it waits out a cancel,
// stops a script that does not end, starts the pending command or shows a loaded command set page.
void CommandManager::OnIdle() {
    CommandUI& ui = GetCommandUI();
    if (cancelling || pendingCommand) {
        if (runningCommand && cancelling) {
            if (CommandTickCount() - cancelStartTick <= kCancelGraceMs) {
                // WM_TIMER keeps waking the loop, so this step runs again.
                if (!cancelTimerId)
                    cancelTimerId = platform::SetTimer(nullptr, 0, kCancelTimerMs);
                // While the grace time runs, neither the pending command nor the idle work gets
                // its turn.
                return;
            }
            VYN_LOG("The script of \"" << Utf8(runningCommand->fullText) << "\" did not end within "
                                       << kCancelGraceMs << " ms of its cancel; its process is stopped");
            m_scriptProcess.Stop();
            // The stopped script can no longer report its end, so the finish is carried out here.
            OnCommandFinished();
            platform::MSG msg;
            // Messages still queued are handled before the next command starts, so they do not
            // reach it. A quit message has been removed by the peek, so it is posted again with
            // its exit code and ends the loop.
            while (platform::PeekMessage(msg, true)) {
                if (msg.message == platform::WM_QUIT) {
                    platform::PostQuitMessage(static_cast<int>(msg.wParam));
                    break;
                }
                core::DispatchMessageWithKeyRouting(msg);
            }
        }
        KillCancelTimer();
        cancelling = false;
        // If the UI is still loading, the command stays pending and a later idle step tries again.
        if (pendingCommand && !runningCommand && ui.IsCommandUIIdle())
            RunPendingCommand();
    } else if (currentCommandSet && ui.HasLoadedPage(CommandPanel::CommandSet) && ui.IsCommandUIIdle()) {
        // Reached when a command set's page was loaded without starting a command, as
        // ExecCommandSet does for sets that do not launch by themselves.
        ShowCommandUI();
    }
    if (m_idleWork)
        m_idleWork();
}

// A function set in m_startScriptProcess takes the place of the real start, as m_sendScriptPath
// does for sending the path.
bool CommandManager::EnsureScriptProcessRunning() {
    if (m_startScriptProcess)
        return m_startScriptProcess();
    return SUCCEEDED(EnsureScriptProcess());
}

bool CommandManager::SendScriptPath(WStringView path) {
    if (m_sendScriptPath)
        return m_sendScriptPath(path);
    return m_scriptProcess.SendScriptPath(path);
}

void CommandManager::RunPendingCommand() {
    // While the flag is set, OnCommandFinished posts the finish instead of handling it, since a
    // script may end before its start is complete. The scope clears the flag on every way out.
    struct StartingScope {
        bool& flag;
        explicit StartingScope(bool& f) : flag(f) { flag = true; }
        ~StartingScope() { flag = false; }
    } scope(starting);

    CommandInfo* command = pendingCommand;
    if (!command)
        return;
    if (!command->IsRunnable()) {
        pendingCommand = nullptr;
        ShowCommandUI();
        return;
    }
    // Built-in commands run here; only a script needs the script process.
    if (!command->scriptFile.empty() && !EnsureScriptProcessRunning()) {
        // Cleared before the message is shown; a command left pending would be tried again at the
        // next idle step.
        pendingCommand = nullptr;
        VYN_LOG("The command \"" << Utf8(command->fullText)
                                 << "\" cannot run: the script process could not be started");
        GetCommandUI().ShowMessage(
            UIText(u"Command error caption", u"Command error"),
            ReplaceAll(UIText(u"Command cannot start",
                              u"The command \"%1\" could not start: the script process is not available."),
                       u"%1", command->fullText));
        return;
    }
    // OnCommandStarting and the functions it calls work on runningCommand, so the switch from
    // pending to running comes first.
    runningCommand = command;
    pendingCommand = nullptr;
    OnCommandStarting();

    if (!command->scriptFile.empty() && !SendScriptPath(m_commandsDir + command->scriptFile)) {
        // Cleared by hand, because the finish inside AbandonRunningCommand would otherwise be
        // postponed.
        starting = false;
        AbandonRunningCommand("its script could not be sent to the script process");
        return;
    }
    if (command->commandSet)
        command->commandSet->lastCommand = command;
    const CommandManagerHooks& hooks = GetCommandManagerHooks();
    // A command the hooks exclude still runs, but RepeatLastCommand keeps the one remembered
    // before it.
    const bool nonRepeating = hooks.isNonRepeatingCommand && hooks.isNonRepeatingCommand(command->name);
    const bool shortcutExcluded =
        pendingFromShortcutKey && hooks.doNotRepeatShortcutKeys && hooks.doNotRepeatShortcutKeys();
    if (!nonRepeating && !shortcutExcluded)
        lastRepeatableCommand = command;
    if (command->builtInCallback) {
        // A copy, because the callback may start a built-in command of the same name and so
        // replace the stored action while it is running.
        std::function<void()> callback = command->builtInCallback;
        callback();
        starting = false;
        // A built-in command is over when its callback returns; a script's finish comes from the
        // script process instead.
        OnCommandFinished();
    }
}

// Prepares a clean state for the new command. OnCommandFinished is the counterpart: it closes the
// undo record opened here, shuts down the elements and notes the end revision.
void CommandManager::OnCommandStarting() {
    if (!runningCommand)
        return;
    const CommandManagerHooks& hooks = GetCommandManagerHooks();
    lastCommandRevisionStart = GetDatabaseRevision();
    if (hooks.resetPickedPointState)
        hooks.resetPickedPointState();
    // Events queued before the start must not answer the first wait of the new command.
    GetEventWaitManager()->ClearQueuedEvents();
    ShowCommandUI();
    // These elements were added while the command was pending. The clear is needed because a
    // moved-from vector has no guaranteed content.
    activeElements = std::move(pendingElements);
    pendingElements.clear();
    // The viewports are redrawn just when highlights were in fact cleared.
    if (hooks.clearHighlights && hooks.clearHighlights() && hooks.invalidateAllViewports)
        hooks.invalidateAllViewports();
    if (hooks.clearSelectionLockFlags)
        hooks.clearSelectionLockFlags();
    selectionStampAtStart = hooks.selectionCounter ? hooks.selectionCounter() : 0;
    GetUndoManager().BeginCommandRecord();
}

void CommandManager::PostToSelf(platform::WPARAM wParam, platform::LPARAM event) {
    // The window is made at the first post, so a manager that posts nothing has none.
    if (!m_window) {
        m_window = std::make_unique<CommandManagerWindow>(*this);
        m_window->Create();
    }
    platform::PostMessage(m_window->GetHwnd(), core::WM_VYNCOMPUTE, wParam, event);
}

void CommandManager::PostCommandFinished() {
    PostToSelf(0, 1);
}

// Ends the running command, whether its script reported the end, its process was stopped or it was
// abandoned. Without a running command it does nothing, so a second report of the same end is
// harmless.
void CommandManager::OnCommandFinished() {
    if (starting) {
        PostCommandFinished(); // handled once the start is over
        return;
    }
    if (!runningCommand)
        return;
    CommandUI& ui = GetCommandUI();
    const CommandManagerHooks& hooks = GetCommandManagerHooks();
    if (hooks.clearSelectionLockFlags)
        hooks.clearSelectionLockFlags();
    // A waiting command takes precedence over a repeat, so the checkbox is cleared before it is
    // read below.
    if (pendingCommand)
        SetRepeatCheckbox(false);
    HideCalculatingUI();

    std::vector<std::shared_ptr<CommandElement>> elements;
    // Taken out of the member first, so that a Shutdown that changes activeElements does not
    // disturb the walk.
    elements.swap(activeElements);
    for (auto& element : elements)
        element->Shutdown();
    ui.ShutdownPushedPages(CommandPanel::Command);

    const bool repeat = ReadRepeatCheckbox();
    // With a successor or a repeat the panel is kept, since the next start fills it again.
    if (!pendingCommand && !repeat) {
        ui.Clear(CommandPanel::Command);
        ui.SetElementDisplay(kRepeatCheckbox, false);
        ui.RunUIScript(u"RestoreCommandPaletteState");
    }
    ResetCommandDisplay();
    // Cancelled while the undo record is still open, so that whatever the factories take back
    // belongs to this command.
    CancelActiveFactories();
    GetUndoManager().EndCommandRecord(runningCommand->fullText);
    SetButtonsActive(false);
    lastCommandRevisionEnd = GetDatabaseRevision();

    // Cleared after the last step that reads it and before the repeat, because StartCommand
    // refuses the command that is running.
    CommandInfo* finished = std::exchange(runningCommand, nullptr);
    if (repeat)
        StartCommand(finished, false);
    else if (!pendingCommand)
        ui.ClearPropertiesPanel();
}

// Ends a command whose script can no longer end it. The starting flag must be off, or the finish
// is merely posted.
void CommandManager::AbandonRunningCommand(const char* why) {
    if (!runningCommand)
        return;
    VYN_LOG("The command \"" << Utf8(runningCommand->fullText) << "\" ends: " << why);
    // Waits its script still had open in this process end with it.
    for (WaitableObject* wait : GetEventWaitManager()->GetWaitStack())
        wait->Cancel(CancelReason_Other);
    OnCommandFinished();
}

void CommandManager::OnComputeProcessCrashed(pid_t pid) {
    // The two processes are treated differently: a factory process crash is posted and concerns
    // the job's owner, while a script process crash ends the running command at once.
    if (pid != 0 && pid == m_factoryProcess.GetProcessId()) {
        // Handled once the process record has finished with its dead child.
        PostToSelf(static_cast<platform::WPARAM>(pid), 3);
        return;
    }
    if (pid == m_scriptProcess.GetProcessId())
        AbandonRunningCommand("the script process crashed");
}

void CommandManager::OnFactoryProcessCrashed(pid_t pid) {
    // A newer factory process than the one that crashed computes a newer job.
    const pid_t current = m_factoryProcess.GetProcessId();
    // If process 500 crashed and 612 runs now, the notice is out of date and is dropped. With 500
    // still recorded, or with no process at all, it goes on to the factory.
    if (current != 0 && current != pid)
        return;
    if (asyncFactory)
        CComClassPtr<GeometryFactoryBase>(asyncFactory)->OnCommandProcessorCrashed();
}

void CommandManager::ResetCommandDisplay() {
    const CommandManagerHooks& hooks = GetCommandManagerHooks();
    if (hooks.resetPickedPointState)
        hooks.resetPickedPointState();
    GetEventWaitManager()->ClearQueuedEvents();
    if (hooks.invalidateAllViewports)
        hooks.invalidateAllViewports();
    if (GeometryDatabase* database = GetGeometryDatabase())
        database->RemoveConstructionLinesNewerThan(0);
    if (hooks.removeAllTags)
        hooks.removeAllTags();
    if (hooks.clearCommandShortcutKeys)
        hooks.clearCommandShortcutKeys();
}

// --- UI ---

void CommandManager::LoadCommandUI(CommandInfo* command) {
    // A page still loading for an earlier request is dropped first, so it cannot appear under the
    // new command. A command without a page of its own loads none.
    CommandUI& ui = GetCommandUI();
    ui.DropLoadingPage(CommandPanel::Command);
    if (!command->uiFile.empty())
        ui.LoadUI(CommandPanel::Command, kPageScheme + command->uiFile);
    ui.DropLoadingPage(CommandPanel::CommandSet);
    if (command->commandSet && !command->commandSet->uiFile.empty())
        LoadCommandSetUI(command->commandSet);
}

void CommandManager::LoadCommandSetUI(CommandSet* set) {
    if (!set)
        return;
    CommandUI& ui = GetCommandUI();
    const WString url = kPageScheme + set->uiFile;
    // A page already on top is not loaded again, but the set becomes the current one either way.
    if (url != ui.GetTopPageUrl(CommandPanel::CommandSet))
        ui.LoadUI(CommandPanel::CommandSet, url);
    currentCommandSet = set;
}

// Brings buttons and panels in line with the running command, or with the current command set when
// none runs. Pages loaded earlier by LoadCommandUI become visible here.
void CommandManager::ShowCommandUI() {
    CommandUI& ui = GetCommandUI();
    if (runningCommand) {
        auto found = commandButtons.find(runningCommand->fullText);
        if (found != commandButtons.end())
            for (CommandButton* button : found->second)
                button->SetActive(true);
    }
    // A running command without a set gives null here even if a set is current; the set panel is
    // then cleared further down unless a newly loaded page is shown.
    CommandSet* set = runningCommand ? runningCommand->commandSet : currentCommandSet;
    if (set) {
        auto found = commandSetButtons.find(set->name);
        if (found != commandSetButtons.end() && !found->second.empty()) {
            if (runningCommand)
                for (CommandButton* button : found->second)
                    button->SetActive(true);
            // One button is enough to present the set, while the active state goes to all of the
            // set's buttons.
            found->second.front()->PresentSet();
        }
    }
    bool panelChanged = false;
    // Pages left by the previous command go before the loaded one is shown.
    if (ui.HasPushedPages(CommandPanel::Command))
        ui.Clear(CommandPanel::Command);
    if (ui.HasLoadedPage(CommandPanel::Command)) {
        ui.ShowUI(CommandPanel::Command);
        panelChanged = true;
    }
    if (ui.HasLoadedPage(CommandPanel::CommandSet)) {
        ui.UnloadPushedPages(CommandPanel::CommandSet);
        ui.ShowUI(CommandPanel::CommandSet);
    } else if ((!set || set->uiFile.empty()) && ui.HasPushedPages(CommandPanel::CommandSet)) {
        ui.Clear(CommandPanel::CommandSet);
        currentCommandSet = nullptr;
    }
    UpdateRepeatCheckbox();
    if (panelChanged)
        ui.RelayoutPropertiesPanel();
    ui.RunUIScript(u"SaveCommandPaletteState");
    ui.RunUIScript(u"CompactPaletteHeaders");
}

void CommandManager::UpdateRepeatCheckbox() {
    // The checkbox sits with the command's page, so a command without a page does not offer it,
    // nor does one marked norepeat.
    const bool show = runningCommand && !runningCommand->norepeat && !runningCommand->uiFile.empty();
    GetCommandUI().SetElementDisplay(kRepeatCheckbox, show);
}

bool CommandManager::ReadRepeatCheckbox() {
    Variant value, flag;
    // A missing element or a value that cannot be converted counts as unchecked.
    if (!GetCommandUI().GetElementValue(kRepeatCheckbox, value))
        return false;
    if (FAILED(VariantChangeType(&flag, &value, VT_BOOL)))
        return false;
    // Compared with VARIANT_FALSE because a true VARIANT_BOOL is -1, not 1.
    return flag.boolVal != VARIANT_FALSE;
}

void CommandManager::SetRepeatCheckbox(bool value) {
    GetCommandUI().SetElementValue(kRepeatCheckbox, Variant::Bool(value));
}

// Works from runningCommand, so it has to be called before that is cleared.
void CommandManager::SetButtonsActive(bool active) {
    if (!runningCommand)
        return;
    auto commands = commandButtons.find(runningCommand->fullText);
    if (commands != commandButtons.end())
        for (CommandButton* button : commands->second)
            button->SetActive(active);
    if (CommandSet* set = runningCommand->commandSet) {
        auto sets = commandSetButtons.find(set->name);
        if (sets != commandSetButtons.end())
            for (CommandButton* button : sets->second)
                button->SetActive(active);
    }
}

// A button can be listed under its command, its set or both. The tables hold plain pointers, so a
// button must be unregistered before it is destroyed.
void CommandManager::RegisterCommandButton(CommandButton* button) {
    if (!button)
        return;
    const WString text = button->GetCommandText();
    const WString setName = button->GetCommandSetName();
    bool active = false;
    if (!text.empty()) {
        commandButtons[text].push_back(button);
        active = runningCommand && runningCommand->fullText == text;
    }
    if (!setName.empty()) {
        commandSetButtons[setName].push_back(button);
        active = active || (runningCommand && runningCommand->commandSet &&
                            runningCommand->commandSet->name == setName);
    }
    // A button created while its command or set is running is shown active at once.
    if (active)
        button->SetActive(true);
}

// Searches each list instead of asking the button for its texts, which may have changed since it
// was registered. Lists left empty are removed.
void CommandManager::UnregisterCommandButton(CommandButton* button) {
    for (auto* table : {&commandButtons, &commandSetButtons}) {
        for (auto it = table->begin(); it != table->end();) {
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), button), list.end());
            it = list.empty() ? table->erase(it) : std::next(it);
        }
    }
}

void CommandManager::AddCommandElement(std::shared_ptr<CommandElement> element) {
    if (!element)
        return;
    // With a command pending, the element belongs to that command and waits for OnCommandStarting;
    // otherwise it goes straight to the panel.
    if (pendingCommand)
        pendingElements.push_back(std::move(element));
    else
        GetCommandUI().AddElementToCommandPanel(std::move(element));
}

void CommandManager::ShowCalculatingUI() {
    // Repeated calls change nothing, so show and hide need not be balanced by the callers.
    if (calculatingShown)
        return;
    CommandUI& ui = GetCommandUI();
    ui.SetElementDisplay(kCalculating, true);
    ui.RunUIScript(u"CompactPaletteHeaders");
    ui.SetBusyCursor(true);
    calculatingShown = true;
}

void CommandManager::HideCalculatingUI() {
    if (!calculatingShown)
        return;
    CommandUI& ui = GetCommandUI();
    ui.SetElementDisplay(kCalculating, false);
    ui.SetBusyCursor(false);
    calculatingShown = false;
}

// --- Lookup ---

// The commands folder's file of that name, its letter case aside (command names are typed and bound in
// any case: "Delete" is delete.js); an exact match first. Empty when there is none.
WString CommandManager::FindCommandFile(WStringView fileName) const {
    // A name with a folder part finds nothing. Otherwise the name is returned as the folder spells
    // it, so the path built from it also opens where letter case matters.
    const WString exact(fileName);
    if (fileName.find(u'/') != WStringView::npos)
        return WString();
    if (core::FileExists(m_commandsDir + exact))
        return exact;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(platform::ToUtf8(m_commandsDir), error)) {
        const WString name = platform::FromUtf8(entry.path().filename().string());
        if (platform::EqualsNoCase(name, fileName) && entry.is_regular_file(error))
            return name;
    }
    return WString();
}

// Records are cached by the whole text, arguments included: \"move copy\" has the name \"move\"
// and the arguments \"copy\", and is a different record from \"move\". Texts without a script are
// cached too, with an empty scriptFile, which ExecCommand uses to tell them apart. The cache owns
// the records, and their addresses stay valid while it grows.
CommandInfo* CommandManager::GetCommandInfo(WStringView text) {
    const WString key(text);
    auto found = commandInfoCache.find(key);
    if (found != commandInfoCache.end())
        return found->second.get();
    auto info = std::make_unique<CommandInfo>();
    info->fullText = key;
    const std::size_t blank = key.find(u' ');
    info->name = key.substr(0, blank);
    if (blank != WString::npos)
        info->args = key.substr(blank + 1);
    if (!info->name.empty()) {
        // The page is looked for just when there is a script, so a page file alone does not make a
        // command.
        info->scriptFile = FindCommandFile(info->name + u".js");
        if (!info->scriptFile.empty())
            info->uiFile = FindCommandFile(info->name + u".htm");
    }
    CommandInfo* record = info.get();
    commandInfoCache.emplace(key, std::move(info));
    ParseScriptConfig(*record);
    return record;
}

// Reads options from the first line of the script. The line \"// config: norepeat NoAutoLaunch\"
// sets both flags, because each word is lowered before the comparison; unknown words are skipped.
void CommandManager::ParseScriptConfig(CommandInfo& info) {
    if (info.scriptFile.empty())
        return;
    WString text;
    if (FAILED(core::LoadTextFile(m_commandsDir + info.scriptFile, text))) {
        VYN_LOG("The script " << Utf8(m_commandsDir + info.scriptFile) << " could not be read");
        return;
    }
    const WString firstLine = text.substr(0, text.find(u'\n'));
    const std::size_t marker = firstLine.find(kConfigMarker);
    if (marker == WString::npos)
        return;
    const WString rest = firstLine.substr(marker + kConfigMarker.size());
    // The carriage return is among the separators, so the last word also matches in files with
    // Windows line ends.
    const WStringView separators = u" \n\r\t";
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t begin = rest.find_first_not_of(separators, at);
        if (begin == WString::npos)
            break;
        std::size_t end = rest.find_first_of(separators, begin);
        if (end == WString::npos)
            end = rest.size();
        const WString token = platform::ToLower(rest.substr(begin, end - begin));
        if (token == u"norepeat")
            info.norepeat = true;
        else if (token == u"noautolaunch")
            info.noautolaunch = true;
        at = end;
    }
}

// Gives a record for any name. The record is cached before its file is read, so a set whose file
// cannot be read stays empty and is not tried again.
CommandSet* CommandManager::GetCommandSet(WStringView name) {
    const WString key(name);
    auto found = commandSetCache.find(key);
    if (found != commandSetCache.end())
        return found->second.get();
    auto set = std::make_unique<CommandSet>();
    set->name = key;
    set->uiFile = key + u".htm";
    CommandSet* record = set.get();
    commandSetCache.emplace(key, std::move(set));

    const WString path = m_commandsDir + key + u".xml";
    pugi::xml_document document;
    std::string error;
    if (!platform::LoadXmlFile(path, document, error)) {
        VYN_LOG("The command set " << Utf8(path) << " could not be read: " << error);
        return record;
    }
    for (pugi::xml_node child : document.document_element().children()) {
        // An element gives its inner text, another kind of node its own value.
        const WString text =
            platform::FromUtf8(child.type() == pugi::node_element ? child.text().get() : child.value());
        if (text.empty())
            continue;
        CommandInfo* command = GetCommandInfo(text);
        record->commands.push_back(command);
        // A command listed in several sets points to the set loaded last, until ExecCommandSet
        // assigns the set it is opened from.
        command->commandSet = record;
    }
    return record;
}

bool CommandManager::GetOption(WStringView name, Variant& value) const {
    // Cleared first, so an unknown option leaves an empty value and not the caller's old one.
    value.Clear();
    auto found = options.find(WString(name));
    if (found == options.end())
        return false;
    value = found->second;
    return true;
}

void CommandManager::SetOption(WStringView name, const Variant& value) {
    options[WString(name)] = value;
}

// --- Running texts ---

ScriptHost& CommandManager::InProcessHost() {
    // Made at first use and then shared by the inline texts and .js files run in this process; the
    // destructor shuts its engine down.
    if (!inProcessScriptHost)
        inProcessScriptHost = std::make_unique<ScriptHost>();
    return *inProcessScriptHost;
}

bool CommandManager::RunScript(ScriptHost& host, WStringView text, WStringView fileName) {
    Variant result;
    const HRESULT hr = host.ExecScript(text, &result, false, fileName);
    if (FAILED(hr)) {
        VYN_LOG("The script " << (fileName.empty() ? std::string("text") : Utf8(fileName)) << " failed ("
                              << hr << ")");
        return false;
    }
    return true;
}

bool CommandManager::ExecCommand(WStringView text, bool fromShortcutKey, bool noInlineFallback) {
    // The text after the prefix runs directly. A bare prefix with nothing behind it is not taken
    // as a script and goes through the normal lookup.
    if (text.size() > kScriptPrefix.size() && text.substr(0, kScriptPrefix.size()) == kScriptPrefix)
        return RunScript(InProcessHost(), text.substr(kScriptPrefix.size()), {});

    CommandInfo* info = GetCommandInfo(text);
    if (!info->scriptFile.empty()) {
        StartCommand(info, fromShortcutKey);
        // True means that the command was found and handed to StartCommand, not that it has run or
        // was accepted.
        return true;
    }

    // With no command of that name, the text is tried as a file. For \"tools\" that is
    // \"tools.js\" as given, then \"scripts/tools.js\" under the process directory.
    WString name(text);
    if (core::GetFileExtension(name).empty())
        name += u".js";
    WString path = name;
    if (!core::FileExists(path))
        path = core::GetProcessDir() + u"scripts/" + name;
    if (core::FileExists(path)) {
        const WString& script = m_texts.LoadTextFileCachedWith(path, true);
        // An empty file is treated like a missing one, and the lookup goes on to the inline text.
        if (!script.empty()) {
            const WString extension = core::GetFileExtension(path);
            if (extension == u".js")
                return RunScript(InProcessHost(), script, path);
            // Other script types get a host of their own, so choosing their engine does not affect
            // the shared one. Its engine is shut down before the result is returned.
            ScriptHost host;
            CLSID clsid = GUID_NULL;
            if (SUCCEEDED(GetScriptEngineFromExtension(extension, &clsid)))
                host.SetScriptEngine(clsid);
            const bool ran = RunScript(host, script, path);
            host.ShutdownScriptEngine();
            return ran;
        }
    }
    // Callers that expect a command or a file set this flag, so that a mistyped name is not
    // executed as script source.
    if (noInlineFallback)
        return false;
    return RunScript(InProcessHost(), text, {});
}

// Opens the set with the command last started from it, or with its first one. An empty set does
// nothing.
void CommandManager::ExecCommandSet(WStringView name) {
    CommandSet* set = GetCommandSet(name);
    CommandInfo* command =
        set->lastCommand ? set->lastCommand : (set->commands.empty() ? nullptr : set->commands.front());
    if (!command)
        return;
    command->commandSet = set;
    // Such a command is not launched: the set's page is loaded for the user to choose from, and
    // OnIdle shows it once it is ready.
    if (command->noautolaunch || command->uiFile.empty()) {
        if (runningCommand)
            CancelCommand(CancelReason_NewCommandStarting);
        LoadCommandSetUI(set);
    } else {
        StartCommand(command, false);
    }
}

CommandManager* GetCommandManager() {
    if (!g_commandManager) {
        // The pointer is still null while the constructor runs, so nothing called from there may
        // use GetCommandManager, which would build a second manager.
        g_commandManager = new CommandManager;
        core::SingletonObjectRegistry::RegisterObject(DestroyCommandManager);
    }
    return g_commandManager;
}

CommandManager* FindCommandManager() {
    return g_commandManager;
}
