// The process-wide background work that shutdown stops: the thread pool (and, once it exists, the
// background-work manager).
#pragma once

#include "core/ThreadPool.h"

namespace core {

// The process-wide pool; null until someone sets one. Holds a reference.
ThreadPool* GetProcessThreadPool();
void SetProcessThreadPool(ThreadPool* pool);

// Stops the process-wide pool when there is one.
void ShutdownBackgroundWork();

} // namespace core
