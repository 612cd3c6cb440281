// Per-thread kernel contexts and the NLib memory pool.
#pragma once

#include "kernel/IwTypes.h"

#include <cstddef>
#include <cstdint>
#include <thread>

// A private, growable memory pool serving one thread without locking. Every block carries a small
// header naming its pool, so a block always returns to the pool it came from.
class IwMemoryPool {
public:
    explicit IwMemoryPool(size_t initialSize = 0x100000);
    ~IwMemoryPool();

    IwMemoryPool(const IwMemoryPool&) = delete;
    IwMemoryPool& operator=(const IwMemoryPool&) = delete;

    void* Malloc(size_t size);
    // Frees a block of this pool; null is ignored.
    void Free(void* block);
    // The pool a block came from (null for null).
    static IwMemoryPool* PoolOf(void* block);

    size_t GetInitialSize() const { return m_initialSize; }
    size_t GetBytesInUse() const { return m_bytesInUse; }
    size_t GetBlocksInUse() const { return m_blocksInUse; }

private:
    size_t m_initialSize;
    size_t m_bytesInUse = 0;
    size_t m_blocksInUse = 0;
};

// Allocation hints a context is built with (the numbers the program passes: 1000, 200, 200, 200).
struct IwContextSizes {
    long objectBlock = 1000;   // objects reserved per block of the context's object table
    long topologyBlock = 200;  // topology objects reserved per block
    long geometryBlock = 200;  // curves and surfaces reserved per block
    long attributeBlock = 200; // attributes reserved per block
};

// The kernel's allocation and settings context. A context may only be used by the thread that made it.
class IwContext {
public:
    IwContext(IwMemoryPool* pool, long objectBlock, long topologyBlock, long geometryBlock,
              long attributeBlock);
    virtual ~IwContext();

    IwContext(const IwContext&) = delete;
    IwContext& operator=(const IwContext&) = delete;

    // The pool (null: the process heap).
    IwMemoryPool* GetMemoryPool() const { return m_pool; }
    void* Malloc(size_t size);
    void Free(void* block);

    const IwContextSizes& GetSizes() const { return m_sizes; }

    // True on the thread that made the context; setters of settings check it.
    bool IsSameThread() const { return std::this_thread::get_id() == m_thread; }
    IwStatus AssertIsSameThread() const;

    // Most points a tessellation (`IwCurve::TessellateByBisection` and the surface tessellators) makes
    // before it stops refining.
    long GetMaxTessellationPoints() const { return m_maxTessellationPoints; }
    IwStatus SetMaxTessellationPoints(long count);
    // Most solutions an intersection or closest-point solve collects before it stops.
    long GetMaxSolutions() const { return m_maxSolutions; }
    IwStatus SetMaxSolutions(long count);

    // Live kernel objects made in this context (curves, surfaces, topology).
    long GetObjectCount() const { return m_objectCount; }
    void RegisterObject() { ++m_objectCount; }
    void UnregisterObject() { --m_objectCount; }

    // Contexts alive in the process, for leak checks.
    static long GetLiveContextCount();

private:
    IwMemoryPool* m_pool;
    IwContextSizes m_sizes;
    std::thread::id m_thread;
    long m_maxTessellationPoints = 10000;
    long m_maxSolutions = 10000;
    long m_objectCount = 0;
};

// A context as the program makes them: the four block sizes 1000, 200, 200, 200 and both limits 20000.
IwContext* CreateKernelContext(IwMemoryPool* pool);
// The NLib pool: a private heap of 1 MB initial size, growable, unlocked.
IwMemoryPool* CreateNLibMemoryPool();

// The calling thread's geometry context, made on first use.
IwContext& GetKernelContext();
// The calling thread's NLib context (over its own pool), made on first use.
IwContext& GetNLibContext();
// True when the calling thread has its contexts (without making them).
bool HasThreadKernelContexts();
// Frees the calling thread's contexts: the NLib context (and its pool), then the geometry context.
// Kernel objects made in them must be gone. Runs again harmlessly; the next Get... makes new ones.
void ReleaseThreadKernelContexts();

// Called on a thread when it makes its first context (again after a release), so that the program can
// note that the thread has kernel data to clean up. Set once at load; null switches it off.
using IwThreadContextsHook = void (*)();
void SetThreadContextsCreatedHook(IwThreadContextsHook hook);

// Memory from the calling thread's NLib pool.
void* NLibAlloc(size_t size);
void NLibFree(void* block);

extern "C" {
void* nlib_alloc(size_t size);
void nlib_free(void* block);
}
