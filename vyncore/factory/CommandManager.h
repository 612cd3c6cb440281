// The command manager: decides which command runs, where its script runs and when it ends.
//
// A command is a script in the commands folder (name + ".js", optionally with its page name + ".htm"), a
// built-in command with a callback ("undo", "redo", "drag/drop", "Change unit system"), or a command of
// a command set (name + ".xml" lists the commands, name + ".htm" is the set's page). Command scripts run
// in the script process (vyncompute): the manager sends the script's path and the command runs until the
// process says the script finished; meanwhile the main loop keeps running, the command's page shows, undo
// records, and cancels reach the script's waits. Inline scripts ("script:...") and script files run in
// this process, synchronously.
//
// Life of a command: StartCommand makes it pending (cancelling the running one and loading its pages);
// OnIdle starts it once no command runs (a cancelled script has 1000 ms to end, then its process is
// stopped) and both panels have loaded; OnCommandFinished ends it: one undo step named after the command
// text, uncommitted factories cancelled, the page's elements shut down, and a repeat when the page's
// "RepeatCheckbox" is ticked.
//
// Everything runs on the main thread; times come from the thread's loop clock.
#pragma once

#include "com/Variant.h"
#include "core/FileUtilities.h"
#include "factory/CommandUI.h"
#include "factory/ComputeProcess.h"
#include "geometry/CComClassPtr.h"
#include "platform/Message.h"
#include "platform/Text.h"

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class GeometryFactoryBase;
class ScriptHost;
struct CommandSet;

struct CommandInfo {
    platform::WString fullText;   // the command text as given (cache key)
    platform::WString name;       // before the first blank
    platform::WString args;       // after the first blank
    platform::WString scriptFile; // name + ".js" when it exists in the commands folder
    platform::WString uiFile;     // name + ".htm" when the script and it exist
    CommandSet* commandSet = nullptr;
    bool norepeat = false;
    bool noautolaunch = false;
    // Built-in commands only.
    std::function<void()> builtInCallback;

    bool IsRunnable() const { return !scriptFile.empty() || builtInCallback != nullptr; }
};

struct CommandSet {
    platform::WString name;
    platform::WString uiFile;
    std::vector<CommandInfo*> commands;
    CommandInfo* lastCommand = nullptr;
};

// What the manager asks of the subsystems above it (each installs its entries; empty ones do nothing or
// answer false / 0).
struct CommandManagerHooks {
    // The script object model's "nonRepeatingCommands" (compared without case) and its
    // "DoNotRepeatShortcutKeys" setting.
    std::function<bool(platform::WStringView name)> isNonRepeatingCommand;
    std::function<bool()> doNotRepeatShortcutKeys;
    // Point input: the picked-point history and its flags are reset at command start and end.
    std::function<void()> resetPickedPointState;
    // Selection: the highlights (true when one changed), the lock flags, the selection counter.
    std::function<bool()> clearHighlights;
    std::function<void()> clearSelectionLockFlags;
    std::function<std::uint32_t()> selectionCounter;
    // Viewports and tags.
    std::function<void()> invalidateAllViewports;
    std::function<void()> removeAllTags;
    // The shortcut keys the running command registered.
    std::function<void()> clearCommandShortcutKeys;
};
CommandManagerHooks& GetCommandManagerHooks();

class CommandManager {
public:
    // A cancelled script has this long to end before its process is stopped.
    static constexpr std::uint32_t kCancelGraceMs = 1000;
    // The timer that keeps the loop waking while a cancelled script ends.
    static constexpr std::uint32_t kCancelTimerMs = 20;

    CommandManager();
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    // Running commands.
    // Runs a command text: an inline script ("script:..."), a command of the commands folder, or a script
    // file (beside the program or in its "scripts" folder); else the text itself as an inline script unless
    // noInlineFallback. False when nothing ran or the script failed.
    bool ExecCommand(platform::WStringView text, bool fromShortcutKey = false, bool noInlineFallback = false);
    // Starts the set's remembered (else first) command, or only shows the set's page when that command
    // launches no page of its own.
    void ExecCommandSet(platform::WStringView name);
    void StartCommand(CommandInfo* command, bool fromShortcutKey);
    void CancelCommand(std::uint32_t reason);
    void RepeatLastCommand();
    // After every message of the main loop.
    void OnIdle();
    // Extra work after each idle step (tests watch the loop with it).
    void SetIdleWork(std::function<void()> work) { m_idleWork = std::move(work); }
    // The script process said the script finished (also after a built-in callback and after a kill).
    void OnCommandFinished();
    // A worker died: the script process ends its command at once; the factory process cancels the
    // factory whose job it computed.
    void OnComputeProcessCrashed(pid_t pid);
    // The factory process that crashed computed asyncFactory's job: the factory is told (posted by
    // OnComputeProcessCrashed).
    void OnFactoryProcessCrashed(pid_t pid);
    bool IsCommandRunning() const { return runningCommand != nullptr; }
    bool IsCancelling() const { return cancelling; }
    bool HasPendingCommand() const { return pendingCommand != nullptr; }

    // Built-in commands: the record of the name ("undo", "redo", "drag/drop", "Change unit system") with
    // the action to run this time; null for another name.
    CommandInfo* GetBuiltInCommand(platform::WStringView name);
    void StartBuiltInCommand(platform::WStringView name, std::function<void()> action);
    // The same, run before this returns when no command runs (a built-in needs no page or process).
    void RunBuiltInCommandNow(platform::WStringView name, std::function<void()> action);

    // Lookup (cached by the exact text / name).
    // The commands folder's file of that name in any letter case; empty when there is none.
    platform::WString FindCommandFile(platform::WStringView fileName) const;
    CommandInfo* GetCommandInfo(platform::WStringView text);
    CommandSet* GetCommandSet(platform::WStringView name);
    // Reads the flags of line 1 ("// config: norepeat noautolaunch") of the command's script.
    void ParseScriptConfig(CommandInfo& info);
    bool GetOption(platform::WStringView name, Variant& value) const;
    void SetOption(platform::WStringView name, const Variant& value);

    // UI.
    void LoadCommandUI(CommandInfo* command);
    void LoadCommandSetUI(CommandSet* set);
    void ShowCommandUI();
    void UpdateRepeatCheckbox();
    void RegisterCommandButton(CommandButton* button);
    void UnregisterCommandButton(CommandButton* button);
    void AddCommandElement(std::shared_ptr<CommandElement> element);
    // The command-set panel was cleared by the UI.
    void OnCommandSetPanelCleared() { currentCommandSet = nullptr; }
    // The "Calculating" indicator of long background computations (shown by the factory's timer).
    void ShowCalculatingUI();
    void HideCalculatingUI();
    bool IsCalculatingShown() const { return calculatingShown; }
    // Clears what the command showed in the viewports (picked points, events, construction lines, tags,
    // its shortcut keys).
    void ResetCommandDisplay();

    // Where command scripts and pages are looked for (tests point it elsewhere); ends in "/".
    void SetCommandsDir(platform::WString dir) { m_commandsDir = std::move(dir); }
    const platform::WString& GetCommandsDir() const { return m_commandsDir; }
    // The script process as the manager uses it; tests replace them. The starter makes sure the process
    // runs; the sender hands it a script path.
    void SetScriptProcessStarter(std::function<bool()> starter) { m_startScriptProcess = std::move(starter); }
    void SetScriptPathSender(std::function<bool(platform::WStringView path)> sender) {
        m_sendScriptPath = std::move(sender);
    }

    // The text of the command that runs now; empty when none.
    platform::WString GetRunningCommandText() const;

    // Fields.
    std::uint32_t cancelStartTick = 0;
    platform::UINT_PTR cancelTimerId = 0;
    bool cancelling = false;
    bool starting = false;
    CommandInfo* pendingCommand = nullptr;
    bool pendingFromShortcutKey = false;
    CommandInfo* runningCommand = nullptr;
    CommandSet* currentCommandSet = nullptr;
    CommandInfo* lastRepeatableCommand = nullptr;
    std::uint64_t lastCommandRevisionStart = 0;
    std::uint64_t lastCommandRevisionEnd = 0;
    std::uint32_t selectionStampAtStart = 0;
    ComputeProcess m_scriptProcess;
    ComputeProcess m_factoryProcess;
    // The one factory whose background job is in flight (set and cleared by the factory).
    CComClassPtr<GeometryFactoryBase> asyncFactory;
    bool calculatingShown = false;
    std::map<platform::WString, std::vector<CommandButton*>> commandButtons;
    std::map<platform::WString, std::vector<CommandButton*>> commandSetButtons;
    std::vector<std::shared_ptr<CommandElement>> activeElements;
    std::vector<std::shared_ptr<CommandElement>> pendingElements;
    std::unordered_map<platform::WString, std::unique_ptr<CommandInfo>> commandInfoCache;
    std::unordered_map<platform::WString, std::unique_ptr<CommandSet>> commandSetCache;
    std::map<platform::WString, Variant> options;
    std::unique_ptr<ScriptHost> inProcessScriptHost;

private:
    void RunPendingCommand();
    void OnCommandStarting();
    // Ends the running command at once after its script process failed it (logged with why).
    void AbandonRunningCommand(const char* why);
    bool EnsureScriptProcessRunning();
    bool SendScriptPath(platform::WStringView path);
    void PostToSelf(platform::WPARAM wParam, platform::LPARAM event);
    void PostCommandFinished();
    void KillCancelTimer();
    bool ReadRepeatCheckbox();
    void SetRepeatCheckbox(bool value);
    void SetButtonsActive(bool active);
    ScriptHost& InProcessHost();
    // Runs text in a host; false when the engine refused it or the script raised an error.
    bool RunScript(ScriptHost& host, platform::WStringView text, platform::WStringView fileName);

    platform::WString m_commandsDir;
    core::TextFileCache m_texts;
    std::function<void()> m_idleWork;
    std::function<bool()> m_startScriptProcess;
    std::function<bool(platform::WStringView)> m_sendScriptPath;
    std::unique_ptr<class CommandManagerWindow> m_window;
    std::vector<std::unique_ptr<CommandInfo>> m_builtIns;
};

// The command manager singleton, made on first use.
CommandManager* GetCommandManager();
// The manager when it exists, without making it.
CommandManager* FindCommandManager();
