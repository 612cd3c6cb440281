#include "FactoryThread.h"

#include "ComputeLinkLoop.h"

#include "platform/EventLoop.h"

namespace {
FactoryThread* g_factoryThread = nullptr;
} // namespace

void FactoryThread::PostJob(std::vector<std::uint8_t> job, std::uint32_t transactionId) {
    {
        std::lock_guard lock(m_mutex);
        m_pendingJob.swap(job);
        m_pendingTransactionId = transactionId;
    }
    if (!GetThreadHandle())
        Start();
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
            transactionId = std::exchange(m_pendingTransactionId, 0);
        }
        (void)job;
        (void)transactionId;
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

void OnFactoryDataChunk() {}

void OnFactoryChunkTaken(std::uint64_t) {}
