/*
 * Gathers the chunks of a factory job on the main thread and computes the job on a worker.
 * OnFactoryDataChunk feeds the receiver and, once that yields a whole job, PostJob puts it into a
 * single slot that Run empties. Transaction id 0 means the slot is empty.
 */
#include "FactoryThread.h"

#include "ComputeLinkLoop.h"

#include "factory/AsyncFactoryJob.h"
#include "factory/ComputeLink.h"
#include "factory/InterProcessMemory.h"
#include "platform/EventLoop.h"

#include <memory>

namespace {
// Created on first use without a lock, so the first call must not race with another.
FactoryThread* g_factoryThread = nullptr;
// Touched by the main thread only.
InterProcessMemoryReceiver g_receiver;
std::unique_ptr<ChunkNotices> g_replyNotices;
} // namespace

void FactoryThread::PostJob(std::vector<std::uint8_t> job, std::uint32_t transactionId) {
    {
        std::lock_guard lock(m_mutex);
        // The replaced job ends up in the parameter and is freed after the lock is released.
        m_pendingJob.swap(job);
        m_pendingTransactionId = transactionId;
    }
    if (!GetThreadHandle())
        Start();
    // The slot is filled before the wake-up, so the woken thread finds the job.
    WakeUp();
}

std::uint32_t FactoryThread::Run() {
    platform::MSG msg;
    while (platform::GetMessage(msg)) {
        platform::TranslateMessage(msg);
        platform::DispatchMessage(msg);
        std::vector<std::uint8_t> job;
        std::uint32_t transactionId = 0;
        {
            std::lock_guard lock(m_mutex);
            job.swap(m_pendingJob);
            // Taking the id empties the slot. If jobs 7 and 8 arrive before the thread wakes, it
            // takes 8, and the second wake-up reads 0 and goes back to waiting.
            transactionId = std::exchange(m_pendingTransactionId, 0);
        }
        if (transactionId == 0)
            continue;
        auto notice = [] { return GetReplyChunkNotices().Notify(); };
        // Runs outside the lock, so PostJob does not wait for a computation.
        if (!CalculateAsyncFactory(job, static_cast<std::uint32_t>(GetControllingProcessId()), notice,
                                   transactionId))
            NotifyJobFailed(transactionId);
    }
    return 0;
}

FactoryThread* GetFactoryThread() {
    if (!g_factoryThread) {
        g_factoryThread = new FactoryThread;
        g_factoryThread->AddRef();
    }
    return g_factoryThread;
}

void ShutdownFactoryThread() {
    if (g_factoryThread)
        g_factoryThread->AttemptQuickShutdown();
}

void OnFactoryDataChunk() {
    std::vector<std::uint8_t> job;
    std::uint32_t transactionId = 0;
    if (!g_receiver.ReceiveTransfer(static_cast<std::uint32_t>(GetControllingProcessId()), job,
                                    transactionId))
        return;
    GetFactoryThread()->PostJob(std::move(job), transactionId);
}

ChunkNotices& GetReplyChunkNotices() {
    if (!g_replyNotices)
        g_replyNotices = std::make_unique<ChunkNotices>(GetMainLink());
    return *g_replyNotices;
}

void OnFactoryChunkTaken(std::uint64_t serial) {
    GetReplyChunkNotices().OnChunkTaken(serial);
}
