#include "factory/ComputeProcess.h"

#include "platform/Clock.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace {
std::function<void()> g_strayQuit;
}

ComputeProcess::~ComputeProcess() {
    Stop();
}

void ComputeProcess::Attach(pid_t pid, std::function<void()> quitRequest) {
    Stop();
    m_pid = pid;
    m_quitRequest = std::move(quitRequest);
}

bool ComputeProcess::IsRunning() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    return r == 0;
}

void ComputeProcess::Stop() {
    if (IsRunning()) {
        if (m_quitRequest)
            m_quitRequest();
        const std::uint64_t deadline = platform::GetTickCount64() + kStopWaitMs;
        while (IsRunning() && platform::GetTickCount64() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (IsRunning()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    m_pid = 0;
    m_quitRequest = nullptr;
}

void SetStrayComputeProcessQuit(std::function<void()> quit) {
    g_strayQuit = std::move(quit);
}

void QuitStrayComputeProcess() {
    if (g_strayQuit)
        g_strayQuit();
}
