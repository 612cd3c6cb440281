/*
 * Runs the script files named by the main program on a thread of their own. PostScript leaves a
 * path in a single slot and wakes the thread; Run serves remote calls and empties the slot into a
 * ScriptRunner, which keeps texts, engines and hosts for later scripts. Each path taken from the
 * slot ends in one "finished" notice, while a path replaced before that gets none.
 */
#include "ScriptCommandThread.h"

#include "ComputeLinkLoop.h"

#include "core/FileUtilities.h"
#include "factory/ComputeProcess.h"
#include "factory/ScriptHost.h"
#include "platform/EventLoop.h"
#include "platform/Thread.h"

#include <map>
#include <memory>
#include <string>

using platform::WString;

namespace {

ScriptCommandThread* g_scriptThread = nullptr;

// Signed decimal, so E_FAIL reads as -2147467259.
WString Number(HRESULT hr) {
    return platform::FromUtf8(std::to_string(hr));
}

// The per-thread state of the running scripts.
class ScriptRunner {
public:
    // The engines are shut down while the root and the hosts still exist. The runner is a local of
    // Run, so this happens on the script thread that used them.
    ~ScriptRunner() {
        for (auto& [clsid, host] : m_hosts)
            host->ShutdownScriptEngine();
    }

    // Every way out sends the finished notice, errors included, so the main program is not left
    // waiting for a script that could not run.
    void RunScriptCommand(const WString& path) {
        // The root is fetched with the first script and then kept; after a failure the next script
        // tries again.
        if (!m_root && FAILED(GetVynInterface())) {
            NotifyScriptCommandFinished();
            return;
        }
        const WString& text = core::LoadTextFileCached(path, true, m_texts);
        if (text.empty()) {
            SendErrorToMainWindow(u"RunScriptCommand() error - ScriptText is empty");
        } else if (ScriptHost* host = GetScriptHostForFile(path)) {
            Variant result;
            HRESULT hr = host->ExecScript(text, &result, false, path);
            if (FAILED(hr))
                SendErrorToMainWindow(u"RunScriptCommand() error - ExecScript() error, hr = " + Number(hr));
        } else {
            SendErrorToMainWindow(u"RunScriptCommand() error - ScriptHost is NULL");
        }
        NotifyScriptCommandFinished();
    }

private:
    HRESULT GetVynInterface() {
        if (!GetControllingProcessId()) {
            SendErrorToMainWindow(u"GetVynInterface() error - ControllingProcessId == 0");
            return E_FAIL;
        }
        HRESULT hr = RegisterInterfaceProxies();
        if (FAILED(hr)) {
            SendErrorToMainWindow(u"GetVynInterface() error - RegisterInterfaceProxies() failed, hr = " +
                                  Number(hr));
            return hr;
        }
        m_root = GetMainRoot();
        // A hello that named no root object leads here.
        if (!m_root) {
            SendErrorToMainWindow(u"GetVynInterface() error - interface is NULL");
            return E_FAIL;
        }
        return S_OK;
    }

    // Looks up in two steps, extension to engine and engine to host, so two extensions with the
    // same engine share one host. Returns null when no engine is known.
    ScriptHost* GetScriptHostForFile(const WString& path) {
        WString extension = core::GetFileExtension(path);
        auto known = m_engines.find(extension);
        if (known == m_engines.end()) {
            CLSID clsid = GUID_NULL;
            GetScriptEngineFromExtension(extension, &clsid);
            // A failed lookup is stored too, as GUID_NULL, so the same unknown extension is not
            // looked up again.
            known = m_engines.emplace(extension, clsid).first;
        }
        const CLSID& clsid = known->second;
        if (clsid == GUID_NULL)
            return nullptr;
        auto it = m_hosts.find(clsid);
        if (it != m_hosts.end())
            return it->second.get();
        auto host = std::make_unique<ScriptHost>();
        host->SetScriptEngine(clsid);
        ComPtr<ITypeInfo> info;
        // m_root is not null here, because RunScriptCommand gives up earlier without it.
        m_root->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info);
        host->SetObjectModel(m_root.Get(), info.Get());
        return m_hosts.emplace(clsid, std::move(host)).first->second.get();
    }

    core::TextFileMap m_texts;
    std::map<WString, CLSID> m_engines;
    // The map owns the hosts, so the plain pointers handed out stay valid as long as the runner
    // lives.
    std::map<CLSID, std::unique_ptr<ScriptHost>> m_hosts;
    ComPtr<IDispatch> m_root;
};

} // namespace

ScriptCommandThread::ScriptCommandThread() {
    SetPriority(platform::THREAD_PRIORITY_NORMAL);
}

void ScriptCommandThread::PostScript(WString path) {
    {
        std::lock_guard lock(m_mutex);
        // A newer path replaces one not yet taken; the old string is freed after the lock is
        // released.
        m_pendingScriptPath.swap(path);
    }
    if (!GetThreadHandle())
        Start();
    WakeUp();
}

WString ScriptCommandThread::TakePending() {
    std::lock_guard lock(m_mutex);
    // Leaves the slot empty, so a path is run once per post; an empty result means nothing is
    // waiting.
    return std::exchange(m_pendingScriptPath, WString());
}

void ScriptCommandThread::OnStarted() {
    // Names this thread as the one that serves the link's calls; Run answers kRpcServeMessage with
    // ServePending.
    if (auto link = GetMainLink())
        link->SetServingThread(GetThreadId());
}

std::uint32_t ScriptCommandThread::Run() {
    ScriptRunner runner;
    platform::MSG msg;
    while (platform::GetMessage(msg)) {
        // Handled here rather than dispatched, as it is meant for the thread and not for a window.
        if (msg.message == kRpcServeMessage) {
            if (auto link = GetMainLink())
                link->ServePending();
        } else {
            platform::TranslateMessage(msg);
            platform::DispatchMessage(msg);
        }
        // A script's own calls pump this thread's messages, wake-ups included, so the slot is looked at
        // again after every run.
        for (WString path = TakePending(); !path.empty(); path = TakePending())
            runner.RunScriptCommand(path);
    }
    return 0;
}

ScriptCommandThread* GetScriptCommandThread() {
    // No lock guards the creation, so calls must not come from several threads at once.
    if (!g_scriptThread) {
        g_scriptThread = new ScriptCommandThread;
        g_scriptThread->AddRef();
    }
    return g_scriptThread;
}

void ShutdownScriptCommandThread() {
    // Nothing to stop when no script was ever posted.
    if (g_scriptThread)
        g_scriptThread->AttemptQuickShutdown();
}
