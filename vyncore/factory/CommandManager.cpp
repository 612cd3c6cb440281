#include "factory/CommandManager.h"

#include "core/Singletons.h"

namespace {

CommandManager* g_commandManager = nullptr;

void DestroyCommandManager() {
    delete g_commandManager;
    g_commandManager = nullptr;
}

} // namespace

CommandManager::CommandManager() = default;

CommandManager::~CommandManager() {
    m_scriptProcess.Stop();
    m_factoryProcess.Stop();
}

void CommandManager::OnIdle() {
    if (m_idleWork)
        m_idleWork();
}

CommandManager* GetCommandManager() {
    if (!g_commandManager) {
        g_commandManager = new CommandManager;
        core::SingletonObjectRegistry::RegisterObject(DestroyCommandManager);
    }
    return g_commandManager;
}

CommandManager* FindCommandManager() {
    return g_commandManager;
}
