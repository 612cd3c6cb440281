// The link between the main program and a vyncompute process: the frames of its own protocol (beside the
// object calls of com/RpcConnection.h) and the chunk notices of the shared-memory transfer.
//
// Start-up: the child says "ready" (its pid); the parent answers with the hello (its pid, the root
// object's handle and interface id); the child answers 1 for the first hello and 0 for any later one.
// Only the parent holds the other end of the link, so only it can say hello, send script paths or jobs,
// or reach the root object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "com/RpcConnection.h"

enum ComputeFrameKind : std::uint32_t {
    ComputeFrame_Ready = kFirstLinkFrameKind, // child -> parent: u32 child pid
    ComputeFrame_Hello,                       // parent -> child: u32 parent pid, u64 root handle, root iid
    ComputeFrame_HelloAnswer,                 // child -> parent: u32 1 (connected now) or 0
    ComputeFrame_Quit,                        // parent -> child: empty
    ComputeFrame_ScriptPath,                  // parent -> child: the script's path (string)
    ComputeFrame_ScriptFinished,              // child -> parent: empty
    ComputeFrame_Log,                         // child -> parent: one line for the debug log (string)
    ComputeFrame_ChunkReady,                  // either way: a chunk is in the shared section; empty
    ComputeFrame_ChunkTaken,                  // either way: the chunk of that serial was copied; empty
    ComputeFrame_Crash,                       // child -> parent: u32 child pid, from the crash handler
    ComputeFrame_ScriptError,                 // child -> parent: caption and text of a script error
    ComputeFrame_JobFailed,                   // child -> parent: u32 transaction id of a job whose
                                              // failure could not go through the shared section
};

// Time the chunk sender waits for the receiver to take a chunk.
inline constexpr std::uint32_t kChunkTakenWaitMs = 5000;

// Chunk notices over one link. The sending side calls Notify, which sends "chunk ready" and waits (serving
// the link meanwhile) until the receiver answers "chunk taken" for it; the reading side hands "chunk
// taken" frames to OnChunkTaken.
class ChunkNotices {
public:
    explicit ChunkNotices(std::shared_ptr<RpcConnection> connection) : m_connection(std::move(connection)) {}

    // False when the link is gone or the receiver did not take the chunk within timeoutMs.
    bool Notify(std::uint32_t timeoutMs = kChunkTakenWaitMs);
    void OnChunkTaken(std::uint64_t serial);
    // The receiving side: answers a "chunk ready" notice.
    static bool SendTaken(RpcConnection& connection, std::uint64_t serial);

private:
    std::shared_ptr<RpcConnection> m_connection;
    std::mutex m_mutex;
    std::uint64_t m_taken = 0;
    platform::ThreadId m_waiter = 0;
};

// The prebuilt crash frame (written from a signal handler, so it is made before any crash).
struct CrashFrame {
    FrameHeader header;
    std::uint32_t pid;
};
CrashFrame MakeCrashFrame(std::uint32_t pid);
