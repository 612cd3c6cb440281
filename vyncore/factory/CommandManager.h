// The command manager: runs command scripts and owns the two vyncompute processes (the script process and
// the factory process). Destroying it stops both.
#pragma once

#include "factory/ComputeProcess.h"
#include "platform/Text.h"

#include <functional>

class CommandManager {
public:
    CommandManager();
    ~CommandManager();

    // After every message of the main loop: finishes a cancelled command whose script process outlived
    // the cancel, or starts a pending command once its panel is ready (each a pending step set by the
    // command machinery; nothing pending does nothing).
    void OnIdle();
    void SetIdleWork(std::function<void()> work) { m_idleWork = std::move(work); }

    ComputeProcess m_scriptProcess;
    ComputeProcess m_factoryProcess;
    // The command that runs now; empty when none.
    platform::WString m_currentCommandName;

private:
    std::function<void()> m_idleWork;
};

// The command manager singleton, made on first use.
CommandManager* GetCommandManager();
// The manager when it exists, without making it.
CommandManager* FindCommandManager();
