// The thread that computes factory jobs in vyncompute: one pending job, which a newer job replaces while
// the thread has not taken it yet. Jobs arrive in chunks through the shared section.
#pragma once

#include "core/WorkerThread.h"

#include <cstdint>
#include <mutex>
#include <vector>

class FactoryThread : public core::WorkerThread {
public:
    void PostJob(std::vector<std::uint8_t> job, std::uint32_t transactionId);

protected:
    std::uint32_t Run() override;

private:
    std::mutex m_mutex;
    std::vector<std::uint8_t> m_pendingJob;
    std::uint32_t m_pendingTransactionId = 0;
};

FactoryThread* GetFactoryThread();
void ShutdownFactoryThread();

class ChunkNotices;

// The notices of the replies' chunks (made by the main thread before any job runs).
ChunkNotices& GetReplyChunkNotices();

// The main thread's handlers of the chunk frames.
void OnFactoryDataChunk();
void OnFactoryChunkTaken(std::uint64_t serial);
