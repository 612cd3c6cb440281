// The main program's side of factory jobs: the one job in flight in the whole program and the factory
// that owns it, the transaction ids, the factory process's notices (the chunks of a reply, a crash), the
// "Calculating" sign, and the wait of commit for a job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>

class ComputeProcess;
class GeometryFactoryBase;

// What the job machinery asks of the command machinery (empty entries do nothing).
struct AsyncUpdateServices {
    // The "Calculating" sign of a job that runs long; hiding is asked also when nothing is shown.
    std::function<void()> showCalculatingUI;
    std::function<void()> hideCalculatingUI;
    // The factory process crashed (after the factory that owned the job was told).
    std::function<void(pid_t pid)> onFactoryProcessCrashed;
};
AsyncUpdateServices& GetAsyncUpdateServices();

inline constexpr std::uint32_t kAsyncThrottleMs = 250;
inline constexpr std::uint32_t kAsyncShortestDelayMs = 20;
inline constexpr std::uint32_t kCalculatingDelayMs = 1000;

// The factory whose job is in flight (null when none).
GeometryFactoryBase* GetAsyncFactory();
// The job's owner and the process it was sent to; the owner is held until released.
void SetAsyncFactory(GeometryFactoryBase* factory, pid_t processId);
void ReleaseAsyncFactory();
// Transaction ids: one program-wide counter from 1; 0 means no job.
std::uint32_t NextAsyncTransactionId();

// The command manager's factory process, its notices routed to the job machinery.
ComputeProcess& GetConnectedFactoryProcess();

// The time of the calling thread's loop in milliseconds (its clock may be a manual one).
std::uint32_t GetLoopTickCount();

// Finish and cancel results of the wait.
inline constexpr std::int32_t kAsyncWaitFinished = 4;
inline constexpr std::int32_t kAsyncCancelOther = 6;
inline constexpr std::int32_t kAsyncCancelQuit = 5;

// The wait of commit for a job: runs the thread's messages until it is finished or cancelled.
class AsyncJobWaiter {
public:
    // False when the wait ended cancelled (or the loop was asked to quit).
    bool WaitForEvent();
    void Cancel(std::int32_t reason);
    void Finish();
    // kAsyncWaitFinished once finished; 0 while waiting.
    std::int32_t GetResult() const { return m_result; }
    std::int32_t GetCancelReason() const { return m_cancelReason; }

private:
    std::int32_t m_result = 0;
    std::int32_t m_cancelReason = 0;
};
