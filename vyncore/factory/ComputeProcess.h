// One vyncompute worker process as the main program sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <sys/types.h>

class ComputeProcess {
public:
    static constexpr std::uint32_t kStopWaitMs = 2000;

    ComputeProcess() = default;
    ~ComputeProcess();
    ComputeProcess(const ComputeProcess&) = delete;
    ComputeProcess& operator=(const ComputeProcess&) = delete;

    // Takes a started process; quitRequest asks it to quit (the link's WM_QUIT to its UI thread).
    void Attach(pid_t pid, std::function<void()> quitRequest);
    pid_t GetProcessId() const { return m_pid; }
    bool IsRunning();

    // When the process still runs: asks it to quit, waits up to 2000 ms for it and then kills it. Always
    // forgets the process afterwards.
    void Stop();

private:
    pid_t m_pid = 0;
    std::function<void()> m_quitRequest;
};

// A vyncompute instance that never connected to a main window is told to quit. (The link registers such
// instances while they start.)
void QuitStrayComputeProcess();
void SetStrayComputeProcessQuit(std::function<void()> quit);
