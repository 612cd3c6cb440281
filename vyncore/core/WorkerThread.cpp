/*
 * Starts a thread, runs the virtual Run on it beside an event loop, and keeps a process-wide count
 * of such threads. Start blocks until the new thread has built its loop, and only then stores the
 * handle and id that WakeUp and AttemptQuickShutdown need. The count, its mutex and its condition
 * variable work together so that a caller can wait for the threads to end.
 */
#include "core/WorkerThread.h"

#include "core/TlsData.h"
#include "platform/EventLoop.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace core {

namespace {

std::int32_t g_runningThreads = 0;
std::mutex g_runningMutex;
std::condition_variable g_runningChanged;

void ChangeRunningThreads(bool started) {
    {
        // Changing the count under the mutex keeps a waiter from testing it, missing the
        // notification and then sleeping.
        std::lock_guard lock(g_runningMutex);
        if (started)
            platform::InterlockedIncrement(&g_runningThreads);
        else
            platform::InterlockedDecrement(&g_runningThreads);
    }
    g_runningChanged.notify_all();
}

} // namespace

std::int32_t GetNumRunningWorkerThreads() {
    // Reads without the mutex: the wait below calls this while holding it, and locking it again
    // would deadlock.
    return std::atomic_ref<std::int32_t>(g_runningThreads).load();
}

bool WaitForWorkerThreadsToEnd(std::uint32_t timeoutMs) {
    std::unique_lock lock(g_runningMutex);
    return g_runningChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [] { return GetNumRunningWorkerThreads() == 0; });
}

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() = default;

std::uint32_t WorkerThread::Run() {
    return 0;
}

void WorkerThread::OnStarted() {}

bool WorkerThread::Start() {
    // The handle stays set after the thread ends, so a second Start needs CloseHandle first.
    if (m_thread)
        return false;
    // Shared with the lambda, so the event outlives whichever side finishes with it first.
    auto startEvent = std::make_shared<platform::Event>(true, false);
    // Taken before the thread exists, because ThreadProc may finish and release it before Start
    // returns.
    AddRef(); // the new thread's reference
    auto thread = platform::Thread::Start([this, startEvent] { return ThreadProc(*startEvent); });
    if (!thread) {
        Release();
        return false;
    }
    startEvent->Wait();
    m_thread = thread;
    m_threadId = thread->GetId();
    if (m_priority != 0)
        m_thread->SetPriority(m_priority);
    OnStarted();
    return true;
}

std::uint32_t WorkerThread::ThreadProc(platform::Event& startEvent) {
    ChangeRunningThreads(true);
    std::uint32_t result = 0;
    {
        platform::EventLoop loop; // the thread's message queue on a context of its own
        startEvent.Set();
        // (No COM runtime to initialise for the thread on this platform.)
        result = Run();
        ClearTlsData();
    }
    ChangeRunningThreads(false);
    Release();
    return result;
}

void WorkerThread::WakeUp() {
    if (m_threadId) {
        platform::PostThreadMessage(m_threadId, platform::WM_USER, 0, 0);
        std::this_thread::yield();
    }
}

void WorkerThread::AttemptQuickShutdown() {
    if (m_threadId && m_thread) {
        platform::PostThreadMessage(m_threadId, platform::WM_QUIT, 0, 0);
        m_thread->Wait(100);
    }
}

void WorkerThread::CloseHandle() {
    m_thread.reset();
    m_threadId = 0;
}

} // namespace core
