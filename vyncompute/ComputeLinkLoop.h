// vyncompute's side of the link to the main program: the start-up ("ready", then the hello), the frames
// the main program sends, the watchdog that ends the process when the main program has gone, and the
// notices sent back.
#pragma once

#include <cstdint>
#include <memory>
#include <sys/types.h>

#include "com/Dispatch.h"
#include "com/RpcConnection.h"
#include "platform/Text.h"

// How often the watchdog looks for the main program.
inline constexpr unsigned kWatchdogIntervalMs = 3000;

// The link to the main program (null before RunComputeProcess).
std::shared_ptr<RpcConnection> GetMainLink();
// The main program's pid, 0 before the hello.
pid_t GetControllingProcessId();
// The main program's root object, from the hello (null before it or when it named none).
ComPtr<IDispatch> GetMainRoot();

// Sends one line for the main program's debug log; dropped before the hello.
void SendErrorToMainWindow(platform::WStringView text);
// Tells the main program that the command script has finished; nothing before the hello.
void NotifyScriptCommandFinished();
// Tells the main program that a factory job failed without a reply; nothing before the hello.
void NotifyJobFailed(std::uint32_t transactionId);

// Says "ready" and serves the link on the calling (main) thread until the main program says quit or goes
// away; answers the exit code.
int RunComputeProcess();
