/*
 * Runs the child process's end of the link. RunComputeProcess prepares crash reporting and the
 * connection, says it is ready and then pumps messages on the main thread. OnLinkFrame sorts the
 * incoming frames: the hello records the parent and its root object, and scripts and factory
 * chunks are passed on to their worker threads. A non-zero g_controllingProcessId marks an
 * accepted hello; until then scripts are ignored and SendToMain drops what it is given.
 */
#include "ComputeLinkLoop.h"

#include "FactoryThread.h"
#include "ScriptCommandThread.h"

#include "core/CrashReport.h"
#include "core/Log.h"
#include "factory/ComputeLink.h"
#include "factory/ComputeProcess.h"
#include "factory/ScriptHost.h"
#include "platform/ChildProcess.h"
#include "platform/EventLoop.h"

#include <atomic>
#include <cstdio>
#include <glib.h>
#include <mutex>
#include <unistd.h>

using platform::WString;
using platform::WStringView;

namespace {

// Assigned once, before reading starts, and not reset here, so the worker threads that incoming
// frames start can copy it without a lock.
std::shared_ptr<RpcConnection> g_link;
std::atomic<pid_t> g_controllingProcessId{0};
// Guards g_root, which the main thread sets and clears while the script thread copies it.
std::mutex g_rootMutex;
ComPtr<IDispatch> g_root;
CrashFrame g_crashFrame;

// The main program has gone (or the link broke): nothing is left to do for it.
[[noreturn]] void ExitOrphaned(int code) {
    // _exit skips exit handlers and static destructors, which could meet threads still running. It
    // does not flush stdio either, so that is done first.
    std::fflush(nullptr);
    _exit(code);
}

gboolean OnWatchdog(gpointer) {
    pid_t parent = g_controllingProcessId.load();
    // When a parent dies its child is given a new one, so getppid() no longer matches the recorded
    // pid. This ends the process even if the link has not reported a close.
    if (parent && getppid() != parent)
        ExitOrphaned(0);
    return G_SOURCE_CONTINUE;
}

void NotifyMainOfCrash() {
    // Inside the signal handler: the frame was built at start-up.
    platform::SendFrame(platform::kLinkDescriptor, &g_crashFrame,
                        sizeof(FrameHeader) + sizeof(std::uint32_t));
}

// Frames to the main program go only once it has said hello.
void SendToMain(FrameWriter& frame) {
    // The local copy keeps the connection alive during the send. A frame that comes too early is
    // dropped, not queued.
    auto link = g_link;
    if (link && g_controllingProcessId.load())
        link->Send(frame);
}

void SendScriptError(WStringView caption, WStringView text) {
    FrameWriter frame(ComputeFrame_ScriptError);
    frame.String(caption).String(text);
    SendToMain(frame);
}

bool OnHello(FrameReader& in) {
    std::uint32_t parentPid = 0;
    ObjectHandle rootHandle = 0;
    GUID rootIid;
    // The reads follow the frame's field order and stop at the first missing one; left-over bytes
    // also reject the frame.
    if (!in.U32(parentPid) || !in.U64(rootHandle) || !in.Guid(rootIid) || !in.AtEnd())
        return false;
    // A refused hello is still a well-formed frame: it gets the answer 0 and the handler returns
    // true.
    std::uint32_t answer = 0;
    // Only the first hello connects; it must come from the process that started this one.
    if (!g_controllingProcessId.load() && static_cast<pid_t>(parentPid) == getppid()) {
        {
            std::lock_guard lock(g_rootMutex);
            // A zero handle is accepted and leaves the root null.
            g_root = rootHandle ? g_link->MakeProxy(rootHandle, rootIid) : nullptr;
        }
        // Set after the root, so a thread that sees the pid also finds the root in place. From
        // here on SendToMain lets frames through.
        g_controllingProcessId = static_cast<pid_t>(parentPid);
        g_timeout_add(kWatchdogIntervalMs, OnWatchdog, nullptr);
        answer = 1;
    }
    FrameWriter reply(ComputeFrame_HelloAnswer);
    reply.U32(answer);
    g_link->Send(reply);
    return true;
}

bool OnChunkReady(const FrameHeader& header, FrameReader& in) {
    if (!in.AtEnd())
        return false;
    // The chunk is read before the notice says it was taken. The notice repeats the frame's serial
    // and goes out whether or not the chunk completed a job.
    OnFactoryDataChunk();
    ChunkNotices::SendTaken(*g_link, header.serial);
    return true;
}

// Returns false when a payload does not fit its kind; an unknown kind is ignored and returns true.
bool OnLinkFrame(const FrameHeader& header, FrameReader& in) {
    switch (header.kind) {
    case ComputeFrame_Hello:
        return OnHello(in);
    case ComputeFrame_Quit:
        if (!in.AtEnd())
            return false;
        // Ends the message loop in RunComputeProcess, so it must be posted from the main thread.
        platform::PostQuitMessage(0);
        return true;
    case ComputeFrame_ScriptPath: {
        WString path;
        if (!in.String(path) || !in.AtEnd())
            return false;
        if (g_controllingProcessId.load())
            GetScriptCommandThread()->PostScript(std::move(path));
        return true;
    }
    case ComputeFrame_ChunkReady:
        return OnChunkReady(header, in);
    case ComputeFrame_ChunkTaken:
        if (!in.AtEnd())
            return false;
        OnFactoryChunkTaken(header.serial);
        return true;
    default:
        // Frames only a child sends (a log line, a crash notice, ...) mean nothing here.
        return true;
    }
}

} // namespace

std::shared_ptr<RpcConnection> GetMainLink() {
    return g_link;
}

pid_t GetControllingProcessId() {
    return g_controllingProcessId.load();
}

ComPtr<IDispatch> GetMainRoot() {
    std::lock_guard lock(g_rootMutex);
    // The caller gets its own reference, which stays valid after shutdown clears g_root.
    return g_root;
}

void SendErrorToMainWindow(WStringView text) {
    FrameWriter frame(ComputeFrame_Log);
    frame.String(text);
    SendToMain(frame);
}

void NotifyScriptCommandFinished() {
    FrameWriter frame(ComputeFrame_ScriptFinished);
    SendToMain(frame);
}

void NotifyJobFailed(std::uint32_t transactionId) {
    FrameWriter frame(ComputeFrame_JobFailed);
    frame.U32(transactionId);
    SendToMain(frame);
}

int RunComputeProcess() {
    // Filled before the crash callback is installed, because the callback can only send what is
    // already there.
    g_crashFrame = MakeCrashFrame(static_cast<std::uint32_t>(getpid()));
    core::CrashReportSources sources = core::GetCrashReportSources();
    sources.notifyMainOfCrash = NotifyMainOfCrash;
    core::SetCrashReportSources(sources);
    SetScriptErrorReporter(SendScriptError);
    RegisterInterfaceProxies();

    platform::EnsureMessageQueue();
    g_link = RpcConnection::Create(platform::kLinkDescriptor);
    // Both handlers are in place before StartReading, so no frame or close can arrive unhandled.
    g_link->SetLinkFrameHandler(OnLinkFrame);
    g_link->SetClosedHandler([](bool malformed) {
        if (malformed) {
            VYN_LOG("vyncompute: a damaged frame from the main program; ending");
            ExitOrphaned(1);
        }
        ExitOrphaned(0); // the main program has gone
    });
    g_link->StartReading();
    // Made here because the creation takes no lock and needs g_link; later the factory thread uses
    // the same object.
    GetReplyChunkNotices();
    FrameWriter ready(ComputeFrame_Ready);
    ready.U32(static_cast<std::uint32_t>(getpid()));
    // Sent directly, since SendToMain would drop it before the hello.
    if (!g_link->Send(ready))
        return 0;

    platform::MSG msg;
    while (platform::GetMessage(msg)) {
        platform::TranslateMessage(msg);
        platform::DispatchMessage(msg);
    }

    ShutdownScriptCommandThread();
    ShutdownFactoryThread();
    {
        // Still locked, because a script thread that did not stop in time may be copying the root.
        std::lock_guard lock(g_rootMutex);
        g_root.Reset();
    }
    // Worker threads that did not end in time must not meet the static destructors.
    ExitOrphaned(0);
}
