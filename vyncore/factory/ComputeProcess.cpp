/*
 * Starts, watches and ends the worker children of the main program. Start takes a child through
 * ready, hello and answer by reading its link directly, and only then enters it in the record and
 * lets the connection read. From there OnLinkFrame passes frames to the callbacks, while a closed
 * link or a failed IsAlive check leads to ReportCrash and Forget. Stop and Forget both go through
 * Detach, which clears the record before the child is finished in the background. The Ensure
 * functions reuse a living child or start one.
 */
#include "factory/ComputeProcess.h"

#include "core/CrashReport.h"
#include "core/FileUtilities.h"
#include "core/Log.h"
#include "factory/CommandManager.h"
#include "factory/InterProcessMemory.h"
#include "objectmodel/TypeLibrary.h"
#include "platform/ChildProcess.h"

#include <csignal>
#include <glib.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using platform::WString;
using platform::WStringView;

namespace {

// Set only while Start has a child that is not yet in a record, since PostQuit cannot reach that
// child.
std::function<void()> g_strayQuit;
WString g_programPath;
std::uint32_t g_startWaitMs = ComputeProcess::kStartWaitMs;
ComputeObjectModelProvider g_objectModelProvider;
ComputeScriptErrorHandler g_scriptErrorHandler;

// Milliseconds of the monotonic clock, so setting the system time does not move a start deadline.
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
}

// Waits for the next frame of a child that is starting: false on time-out, when the child ends or hangs
// up, or when the frame is not of the expected kind or is damaged.
bool WaitForStartFrame(const platform::LinkedChild& child, std::uint64_t deadline, std::uint32_t kind,
                       std::vector<std::uint8_t>& payload) {
    // Bounds a start frame: a longer one arrives truncated and fails the start.
    std::vector<std::uint8_t> buffer(4096);
    for (;;) {
        // The remaining time is worked out anew on each pass, so wake-ups without a frame do not
        // stretch the wait.
        std::uint64_t now = NowMs();
        if (now >= deadline)
            return false;
        int fds[] = {child.link, child.pidFd};
        int ready = platform::WaitForReadable(fds, 2, static_cast<std::uint32_t>(deadline - now));
        if (ready != 0)
            return false; // time-out, or the child has ended
        std::size_t size = 0;
        bool truncated = false;
        int r = platform::ReceiveFrame(child.link, buffer.data(), buffer.size(), size, truncated);
        if (r < 0 || truncated)
            return false;
        if (r == 0)
            continue;
        FrameHeader header;
        const std::uint8_t* bytes = nullptr;
        if (!ParseFrame(buffer.data(), size, header, bytes) || header.kind != kind)
            return false;
        // Copied out because the parsed bytes point into the local buffer.
        payload.assign(bytes, bytes + header.length);
        return true;
    }
}

// For a child that never reached a record. The wait after the kill reaps it, so no zombie stays
// behind; it can block because SIGKILL cannot be caught or ignored.
void KillNow(pid_t pid, int pidFd) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (pidFd >= 0)
        close(pidFd);
}

void InstallCrashSource() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Starts from the sources already installed and fills only an empty slot, so the other
        // crash sources and an earlier quit function are kept.
        core::CrashReportSources sources = core::GetCrashReportSources();
        if (!sources.quitComputeProcesses) {
            sources.quitComputeProcesses = StopComputeProcesses;
            core::SetCrashReportSources(sources);
        }
    });
}

} // namespace

void ComputeProcess::SetProgramPath(WString path) {
    g_programPath = std::move(path);
}

void ComputeProcess::SetStartWait(std::uint32_t ms) {
    g_startWaitMs = ms ? ms : kStartWaitMs;
}

void SetComputeObjectModelProvider(ComputeObjectModelProvider provider) {
    g_objectModelProvider = std::move(provider);
}

void SetComputeScriptErrorHandler(ComputeScriptErrorHandler handler) {
    g_scriptErrorHandler = std::move(handler);
}

ComputeProcess::~ComputeProcess() {
    Stop();
}

bool ComputeProcess::Start() {
    WString path = g_programPath.empty() ? core::GetVynLibDir() + u"vyncompute" : g_programPath;
    std::string program = platform::ToUtf8(path);
    platform::LinkedChild child;
    if (!platform::SpawnLinkedChild(program, child)) {
        VYN_LOG("Unable to start " << program << ": " << std::strerror(errno));
        return false;
    }
    auto connection = RpcConnection::Create(child.link);
    const int link = child.link;
    // The callback captures only the descriptor number. It must therefore be cleared before the
    // link is closed, or a later quit could write to whatever file had been given that number; the
    // failure path below keeps this order.
    SetStrayComputeProcessQuit([link] {
        FrameHeader quit{ComputeFrame_Quit, 0, 0};
        platform::SendFrame(link, &quit, sizeof quit);
    });
    auto fail = [&](const char* why) {
        SetStrayComputeProcessQuit(nullptr);
        VYN_LOG("vyncompute (pid " << child.pid << ") " << why);
        connection->Close();
        KillNow(child.pid, child.pidFd);
        return false;
    };
    // One deadline covers both waits: with the default 10000 ms, a child that says ready after
    // 7000 ms has 3000 ms left to answer the hello.
    const std::uint64_t deadline = NowMs() + g_startWaitMs;
    std::vector<std::uint8_t> payload;
    std::uint32_t readyPid = 0;
    if (!WaitForStartFrame(child, deadline, ComputeFrame_Ready, payload) || payload.size() != 4)
        return fail("did not say ready");
    std::memcpy(&readyPid, payload.data(), 4);
    if (readyPid != static_cast<std::uint32_t>(child.pid))
        return fail("said ready with another process id");

    // Asked for at every start, so a newly installed provider takes effect with the next child.
    ComPtr<IUnknown> root = g_objectModelProvider ? g_objectModelProvider() : nullptr;
    FrameWriter hello(ComputeFrame_Hello);
    ObjectHandle rootHandle = connection->Export(root.Get());
    hello.U32(static_cast<std::uint32_t>(getpid())).U64(rootHandle).Guid(GetInterfaceIdOf(root.Get()));
    if (!connection->Send(hello))
        return fail("hung up before the hello");
    if (!WaitForStartFrame(child, deadline, ComputeFrame_HelloAnswer, payload) || payload.size() != 4)
        return fail("did not answer the hello");
    std::uint32_t answer = 0;
    std::memcpy(&answer, payload.data(), 4);
    if (answer != 1)
        return fail("refused the hello");
    SetStrayComputeProcessQuit(nullptr);

    // Comes only after the new child has accepted the hello, so a failed start leaves the previous
    // child in place. It must also precede the assignments below, because Stop clears the same
    // fields.
    Stop(); // a previous child of this record
    m_pid = child.pid;
    m_pidFd = child.pidFd;
    m_connection = connection;
    m_chunks = std::make_shared<ChunkNotices>(connection);
    m_crashReported = false;
    useCount = 0;
    restartRequested = false;
    // Both handlers are in place before reading starts, so no frame or hang-up goes unhandled.
    // Until StartReading, WaitForStartFrame is the one that takes frames from the link. The
    // handlers hold a bare this, which Detach removes before the record lets go of the connection.
    connection->SetLinkFrameHandler(
        [this](const FrameHeader& header, FrameReader& in) { return OnLinkFrame(header, in); });
    connection->SetClosedHandler([this](bool malformed) { OnLinkClosed(malformed); });
    connection->StartReading();
    return true;
}

// Returns false for a frame of the wrong shape or kind. Each payload is read in full and checked
// for leftover bytes before its case acts, so a damaged frame triggers no callback.
bool ComputeProcess::OnLinkFrame(const FrameHeader& header, FrameReader& in) {
    switch (header.kind) {
    case ComputeFrame_HelloAnswer: {
        std::uint32_t answer = 0;
        if (!in.U32(answer) || !in.AtEnd())
            return false;
        // Ends the wait in SendHello, which pumps until this is no longer -1.
        m_helloAnswer = static_cast<int>(answer);
        return true;
    }
    case ComputeFrame_ScriptFinished:
        if (!in.AtEnd())
            return false;
        if (onScriptFinished)
            onScriptFinished();
        return true;
    case ComputeFrame_Log: {
        WString text;
        if (!in.String(text) || !in.AtEnd())
            return false;
        VYN_LOG("vyncompute " << m_pid << ": " << platform::ToUtf8(text));
        return true;
    }
    case ComputeFrame_ScriptError: {
        WString caption, text;
        if (!in.String(caption) || !in.String(text) || !in.AtEnd())
            return false;
        if (g_scriptErrorHandler)
            g_scriptErrorHandler(caption, text);
        else
            VYN_LOG(platform::ToUtf8(caption) << ": " << platform::ToUtf8(text));
        return true;
    }
    case ComputeFrame_ChunkReady: {
        if (!in.AtEnd())
            return false;
        auto connection = m_connection; // the handler may stop this process
        if (onChunkReady)
            onChunkReady();
        // Answers with the serial of the notice, the value Notify compares. It goes out even
        // without a handler, which spares the sender its time-out, and through the held connection
        // because m_connection may be empty by now.
        ChunkNotices::SendTaken(*connection, header.serial);
        return true;
    }
    case ComputeFrame_ChunkTaken:
        if (!in.AtEnd())
            return false;
        if (m_chunks)
            m_chunks->OnChunkTaken(header.serial);
        return true;
    case ComputeFrame_JobFailed: {
        std::uint32_t transactionId = 0;
        if (!in.U32(transactionId) || !in.AtEnd())
            return false;
        if (onJobFailed)
            onJobFailed(transactionId);
        return true;
    }
    case ComputeFrame_Crash: {
        std::uint32_t pid = 0;
        if (!in.U32(pid) || !in.AtEnd() || pid != static_cast<std::uint32_t>(m_pid))
            return false;
        ReportCrash();
        return true;
    }
    default:
        return false; // not a frame a child sends
    }
}

void ComputeProcess::OnLinkClosed(bool malformed) {
    if (malformed)
        VYN_LOG("vyncompute " << m_pid << " sent a damaged frame; the link is closed");
    // The report has to come first: Forget sets m_pid to 0, and ReportCrash does nothing without a
    // pid.
    ReportCrash();
    Forget();
}

void ComputeProcess::ReportCrash() {
    if (m_crashReported || !m_pid)
        return;
    // Set before the callback runs, so a callback that calls IsAlive does not report again. A
    // crash frame followed by the hang-up thus gives one report; Start resets the flag for the
    // next child.
    m_crashReported = true;
    VYN_LOG("vyncompute " << m_pid << " crashed");
    if (onCrash)
        onCrash(m_pid);
}

// Callers copy the pid and its descriptor beforehand, as both are cleared here without being
// closed or waited for.
void ComputeProcess::Detach(bool sayQuit) {
    if (m_connection) {
        if (sayQuit) {
            FrameWriter quit(ComputeFrame_Quit);
            m_connection->Send(quit);
        }
        // The quit is sent while the link is open, and the handlers are removed before Close, so a
        // deliberate stop does not return through OnLinkClosed as a crash.
        m_connection->SetLinkFrameHandler(nullptr);
        m_connection->SetClosedHandler(nullptr);
        m_connection->Close();
    }
    m_pid = 0;
    m_pidFd = -1;
    m_connection.reset();
    m_chunks.reset();
    useCount = 0;
    restartRequested = false;
}

void ComputeProcess::Forget() {
    pid_t pid = m_pid;
    int pidFd = m_pidFd;
    Detach(false);
    // A child found gone is reaped now; one still running (a damaged link) is killed.
    platform::FinishChildInBackground(pid, pidFd, 0);
}

void ComputeProcess::Stop() {
    if (!m_pid)
        return;
    pid_t pid = m_pid;
    int pidFd = m_pidFd;
    Detach(true);
    platform::FinishChildInBackground(pid, pidFd, kStopWaitMs);
}

void ComputeProcess::PostQuit() {
    // Also used on the crash path: a prebuilt frame, no allocation.
    if (m_connection && !m_connection->IsClosed()) {
        FrameHeader quit{ComputeFrame_Quit, 0, 0};
        platform::SendFrame(m_connection->GetDescriptor(), &quit, sizeof quit);
    }
}

bool ComputeProcess::IsAlive() {
    if (!m_pid)
        return false;
    int status = 0;
    // The child counts as alive only if no crash was reported, the link is open and the process
    // has not ended. The reap attempt comes last because it consumes the exit status when it
    // succeeds.
    if (!m_crashReported && m_connection && !m_connection->IsClosed() &&
        !platform::TryReapChild(m_pid, &status))
        return true;
    if (m_pid && m_pidFd >= 0) {
        // Reaped above: the background finish must not wait for it again.
        close(m_pidFd);
        m_pidFd = -1;
    }
    ReportCrash();
    Forget();
    return false;
}

int ComputeProcess::SendHello() {
    if (!m_connection)
        return -1;
    // Reset first, so the answer to an earlier hello is not taken for this one.
    m_helloAnswer = -1;
    FrameWriter hello(ComputeFrame_Hello);
    hello.U32(static_cast<std::uint32_t>(getpid())).U64(0).Guid(GUID_NULL);
    if (!m_connection->Send(hello))
        return -1;
    // Held locally because a frame or hang-up handled while pumping may reset m_connection.
    auto connection = m_connection;
    connection->PumpUntil([this] { return m_helloAnswer != -1; }, g_startWaitMs);
    return m_helloAnswer;
}

// True means only that the path was sent; the end of the script is reported through
// onScriptFinished.
bool ComputeProcess::SendScriptPath(WStringView path) {
    if (!m_connection)
        return false;
    FrameWriter frame(ComputeFrame_ScriptPath);
    frame.String(path);
    return m_connection->Send(frame);
}

HRESULT EnsureScriptProcess() {
    RegisterInterfaceProxies();
    InstallCrashSource();
    ComputeProcess& process = GetCommandManager()->m_scriptProcess;
    process.SetRole(ComputeRole::Script);
    if (process.IsAlive())
        return S_OK;
    return process.Start() ? S_OK : E_FAIL;
}

HRESULT EnsureFactoryProcess() {
    RegisterInterfaceProxies();
    InstallCrashSource();
    // Done before the process is looked at, so a failure here neither counts a job nor stops a
    // running child.
    if (!CreateSharedTransferObjects())
        return E_FAIL;
    ComputeProcess& process = GetCommandManager()->m_factoryProcess;
    process.SetRole(ComputeRole::Factory);
    if (process.IsAlive()) {
        // Start sets the count to 0 and its own job is not added. With a limit of 50, the first
        // call starts the child, the next 49 return at counts 1 to 49, and the 51st reaches 50 and
        // renews it: 50 jobs per process.
        ++process.useCount;
        if (process.useCount < ComputeProcess::kJobsPerProcess && !process.restartRequested)
            return S_OK;
        process.Stop();
    }
    return process.Start() ? S_OK : E_FAIL;
}

void StopComputeProcesses() {
    // Without a manager there is no recorded child, but one that is still starting is told to quit
    // below.
    if (CommandManager* manager = FindCommandManager()) {
        manager->m_scriptProcess.PostQuit();
        manager->m_factoryProcess.PostQuit();
    }
    QuitStrayComputeProcess();
}

namespace {

// The script interfaces whose proxies resolve names locally.
const IID* const kProxyInterfaces[] = {
    &IID_IVyn,
    &IID_IVynUI,
    &IID_IVynSelection,
    &IID_IVynWindow,
    &IID_IVynViewPanel,
    &IID_IVynGrid,
    &IID_IVynView,
    &IID_IVynDrawingAids,
    &IID_IVynVectorMath,
    &IID_IVynCommandOM,
    &IID_IVynFilesystemOM,
    &IID_IVynSettings,
    &IID_IVynViewport,
    &IID_IVynCommandUIContainer,
    &IID_IVynViewlinkContainer,
    &IID_IVynPoint,
    &IID_IVynPoint2D,
    &IID_IVynPickedPoint,
    &IID_IVynOsnap,
    &IID_IVynCoordinateFrame,
    &IID_IVynBoundingBox,
    &IID_IVynWaitableObject,
    &IID_IVynWaitableWindow,
    &IID_IVynPointPicker,
    &IID_IVynPointStreamPicker,
    &IID_IVynObjectPicker,
    &IID_IVynOrientationPicker,
    &IID_IVynGeomObject,
    &IID_IVynCurveSegment,
    &IID_IVynCurve,
    &IID_IVynBRep,
    &IID_IVynFace,
    &IID_IVynConstructionLine,
    &IID_IVynPointObject,
    &IID_IVynObjectList,
    &IID_IVynList,
    &IID_IVynGeometryDatabase,
    &IID_IVynGeometryFactory,
    &IID_IVynGeometryFactoryInput,
    &IID_IVynCurveOrientation,
    &IID_IVynImage,
    &IID_IVynBackgroundImage,
    &IID_IVynObjectStyle,
};
// Changing the list above fails the build until this count is changed too.
static_assert(std::size(kProxyInterfaces) == 43);

} // namespace

// The work runs once and its result is kept for later calls. A missing type description does not
// stop the rest: with one absent, the other 42 are registered and each call returns
// TYPE_E_ELEMENTNOTFOUND.
HRESULT RegisterInterfaceProxies() {
    static std::once_flag once;
    static HRESULT result = S_OK;
    std::call_once(once, [] {
        for (const IID* iid : kProxyInterfaces) {
            ITypeInfo* info = GetVynInterfaceTypeInfo(*iid);
            if (!info) {
                result = TYPE_E_ELEMENTNOTFOUND;
                continue;
            }
            RegisterProxyTypeInfo(*iid, info);
        }
    });
    return result;
}

HRESULT UnregisterInterfaceProxies() {
    return S_OK; // the type information lives as long as the program
}

void SetStrayComputeProcessQuit(std::function<void()> quit) {
    g_strayQuit = std::move(quit);
}

void QuitStrayComputeProcess() {
    if (g_strayQuit)
        g_strayQuit();
}
