// The vyncompute worker processes as the main program sees them: the script process runs command
// scripts, the factory process computes asynchronous factory jobs. Both run the same program, started
// from the library's folder with one end of a link (platform/ChildProcess.h) and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>

#include "com/RpcConnection.h"
#include "factory/ComputeLink.h"
#include "platform/Text.h"

enum class ComputeRole { Script, Factory };

class ComputeProcess {
public:
    static constexpr std::uint32_t kStopWaitMs = 2000;
    // How long Start waits for "ready" and for the answer to the hello.
    static constexpr std::uint32_t kStartWaitMs = 10000;
    // A factory process serves this many jobs, then a new one starts.
    static constexpr std::uint32_t kJobsPerProcess = 50;

    ComputeProcess() = default;
    ~ComputeProcess();
    ComputeProcess(const ComputeProcess&) = delete;
    ComputeProcess& operator=(const ComputeProcess&) = delete;

    void SetRole(ComputeRole role) { m_role = role; }
    ComputeRole GetRole() const { return m_role; }

    // Starts a new child, waits (bounded) for its "ready", says hello and waits for its answer. A child that
    // dies or hangs up meanwhile fails at once. On failure the child is killed and the record is unchanged.
    bool Start();
    // Asks the child to quit and forgets it; a child still running after kStopWaitMs is killed. The wait
    // runs on the loop in the background: Stop returns at once.
    void Stop();
    // Asks the child to quit without forgetting it.
    void PostQuit();
    // False without a child; a child found gone is forgotten (a crash unless it was being stopped).
    bool IsAlive();

    pid_t GetProcessId() const { return m_pid; }
    const std::shared_ptr<RpcConnection>& GetConnection() const { return m_connection; }
    ChunkNotices* GetChunkNotices() const { return m_chunks.get(); }
    // The same, held: a transfer in progress keeps its notices while the process is stopped meanwhile.
    std::shared_ptr<ChunkNotices> ShareChunkNotices() const { return m_chunks; }

    // Sends the hello again (the first is part of Start); the child's answer (1 connected now, 0 already
    // connected), -1 when none came.
    int SendHello();
    // Script process: runs the script at that path (a newer path replaces one not yet started).
    bool SendScriptPath(platform::WStringView path);

    // Jobs served since the start (factory process).
    std::uint32_t useCount = 0;
    // Set when a job came back empty: the next job starts a new process.
    bool restartRequested = false;

    // What the link reports. Each may be empty; all run on the thread that started the process.
    std::function<void()> onScriptFinished;
    // The child crashed (its crash frame, a hang-up or its end while it was not being stopped).
    std::function<void(pid_t pid)> onCrash;
    // A chunk of a transfer is in the shared section; "chunk taken" is answered when this returns.
    std::function<void()> onChunkReady;
    // A factory job failed and its failure reply could not be sent through the section.
    std::function<void(std::uint32_t transactionId)> onJobFailed;

    // The program started (tests start others); empty: "vyncompute" in the library's folder.
    static void SetProgramPath(platform::WString path);
    // Start's bound (tests shorten it); 0 restores kStartWaitMs.
    static void SetStartWait(std::uint32_t ms);

private:
    bool OnLinkFrame(const FrameHeader& header, FrameReader& in);
    void OnLinkClosed(bool malformed);
    void ReportCrash();
    // Lets go of the link and clears the record (the child is left to the caller).
    void Detach(bool sayQuit);
    void Forget();

    ComputeRole m_role = ComputeRole::Script;
    pid_t m_pid = 0;
    int m_pidFd = -1;
    std::shared_ptr<RpcConnection> m_connection;
    std::shared_ptr<ChunkNotices> m_chunks;
    bool m_crashReported = false;
    int m_helloAnswer = -1;
};

// The root object handed to the children in the hello (installed by the object model).
using ComputeObjectModelProvider = std::function<ComPtr<IUnknown>()>;
void SetComputeObjectModelProvider(ComputeObjectModelProvider provider);

// Script errors reported by the script process (the UI installs its "Script error" box); by default they
// go to the log.
using ComputeScriptErrorHandler =
    std::function<void(platform::WStringView caption, platform::WStringView text)>;
void SetComputeScriptErrorHandler(ComputeScriptErrorHandler handler);

// The command manager's processes: S_OK or E_FAIL. EnsureFactoryProcess counts a job and renews the
// process after kJobsPerProcess jobs or an empty reply.
HRESULT EnsureScriptProcess();
HRESULT EnsureFactoryProcess();
// The crash path: asks both processes and any starting one to quit, without waiting.
void StopComputeProcesses();

// Registers the type information of the script interfaces for proxies (both programs call it).
HRESULT RegisterInterfaceProxies();
HRESULT UnregisterInterfaceProxies();

// A vyncompute instance that is starting (not yet connected) is told to quit.
void QuitStrayComputeProcess();
void SetStrayComputeProcessQuit(std::function<void()> quit);
