// The main program's side of factory jobs: the one job in flight in the whole program and the factory
// that owns it, the transaction ids and the factory process's reply notices. Crashes of the factory
// process reach the owner through the command manager; commit waits on a waitable object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class ComputeProcess;
class GeometryFactoryBase;

inline constexpr std::uint32_t kAsyncThrottleMs = 250;
inline constexpr std::uint32_t kAsyncShortestDelayMs = 20;
inline constexpr std::uint32_t kCalculatingDelayMs = 1000;

// The factory whose job is in flight (the command manager's slot; null when none). The owner is held
// until released.
GeometryFactoryBase* GetAsyncFactory();
void SetAsyncFactory(GeometryFactoryBase* factory);
void ReleaseAsyncFactory();
// Runs the work from the calling thread's loop right after the current message (modal waits included),
// whatever its clock says.
void DeferAsyncWork(std::function<void()> work);
// Transaction ids: one program-wide counter from 1; 0 means no job.
std::uint32_t NextAsyncTransactionId();

// The command manager's factory process, its notices routed to the job machinery.
ComputeProcess& GetConnectedFactoryProcess();

// The time of the calling thread's loop in milliseconds (its clock may be a manual one).
std::uint32_t GetLoopTickCount();
