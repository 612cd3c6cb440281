// The thread that runs command scripts in vyncompute: one pending path, which a newer path replaces while
// the thread has not taken it yet. Scripts reach the main program's objects through the link; the thread
// serves the main program's calls into script functions while it waits for its own calls.
#pragma once

#include "core/WorkerThread.h"
#include "platform/Text.h"

#include <mutex>

class ScriptCommandThread : public core::WorkerThread {
public:
    ScriptCommandThread();

    // Puts the path in the pending slot (dropping one not yet taken), starts the thread when needed and
    // wakes it.
    void PostScript(platform::WString path);

protected:
    std::uint32_t Run() override;
    void OnStarted() override;

private:
    platform::WString TakePending();

    std::mutex m_mutex;
    platform::WString m_pendingScriptPath;
};

// The process's script thread (made on first use).
ScriptCommandThread* GetScriptCommandThread();
void ShutdownScriptCommandThread();
