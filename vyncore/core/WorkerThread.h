// A thread with its own message loop that can be woken and asked to stop. The thread holds a reference
// to its object while it runs, so the object outlives the thread.
//
//     class Job : public core::WorkerThread {
//         std::uint32_t Run() override {
//             platform::MSG msg;
//             while (platform::GetMessage(msg)) { ... } // WM_USER: woken; WM_QUIT: asked to stop
//             return 0;
//         }
//     };
#pragma once

#include "core/RefCounted.h"
#include "platform/Message.h"
#include "platform/Thread.h"

#include <cstdint>
#include <memory>

namespace core {

class WorkerThread : public RefCounted {
public:
    WorkerThread();

    // Starts the thread and returns once its message queue exists (so a WakeUp or WM_QUIT posted right
    // after is never lost). False when it already runs or cannot be made; nothing is left behind then.
    bool Start();
    // Posts WM_USER to the thread and yields.
    void WakeUp();
    // Posts WM_QUIT and waits at most 100 ms for the thread to end; the thread is not killed.
    void AttemptQuickShutdown();
    // Forgets the thread handle and id.
    void CloseHandle();

    platform::ThreadId GetThreadId() const { return m_threadId; }
    const std::shared_ptr<platform::Thread>& GetThreadHandle() const { return m_thread; }
    // True when the thread has ended (or never started).
    bool HasEnded() const { return !m_thread || m_thread->HasEnded(); }

    // platform::THREAD_PRIORITY_*; 0 keeps the system default. Set before Start.
    void SetPriority(int priority) { m_priority = priority; }
    int GetPriority() const { return m_priority; }

protected:
    ~WorkerThread() override;
    // The thread's work; its result is the thread's exit code. The base does nothing.
    virtual std::uint32_t Run();
    // Called on the starting thread once the new thread runs. The base does nothing.
    virtual void OnStarted();

private:
    std::uint32_t ThreadProc(platform::Event& startEvent);

    std::shared_ptr<platform::Thread> m_thread;
    platform::ThreadId m_threadId = 0;
    int m_priority = platform::THREAD_PRIORITY_BELOW_NORMAL;
};

// Number of WorkerThread threads running now.
std::int32_t GetNumRunningWorkerThreads();
// Waits until no WorkerThread thread runs, at most timeoutMs; true when none runs.
bool WaitForWorkerThreadsToEnd(std::uint32_t timeoutMs);

} // namespace core
