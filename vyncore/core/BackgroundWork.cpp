#include "core/BackgroundWork.h"

namespace core {

namespace {
RefPtr<ThreadPool>& ProcessPool() {
    static RefPtr<ThreadPool> pool;
    return pool;
}
} // namespace

ThreadPool* GetProcessThreadPool() {
    return ProcessPool().get();
}

void SetProcessThreadPool(ThreadPool* pool) {
    ProcessPool() = RefPtr<ThreadPool>(pool);
}

void ShutdownBackgroundWork() {
    if (ThreadPool* pool = GetProcessThreadPool())
        pool->AttemptQuickShutdown();
}

} // namespace core
