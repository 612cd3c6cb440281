/*
 * Gives each thread up to two contexts, made on first request and kept in thread-local storage, so
 * a look-up needs no lock. The geometry context allocates from the process heap; the NLib context
 * allocates from a pool of its own, whose blocks carry a header naming that pool. The registered
 * hook runs before a thread makes its first context, and releasing deletes both so that the cycle
 * can start again.
 */
#include "kernel/IwContext.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every pool block starts with this header; the payload follows, aligned for any type.
struct alignas(std::max_align_t) BlockHeader {
    IwMemoryPool* pool;
    size_t size;
    uint32_t magic;
};

constexpr uint32_t kBlockMagic = 0x4B504F4Cu;

std::atomic<long> g_liveContexts{0};

constexpr long kContextLimit = 20000;

// The calling thread's contexts. Released explicitly (ReleaseThreadKernelContexts, run last by the
// program's per-thread cleanup); the destructor is a fallback for threads that end without it.
struct ThreadContexts {
    IwContext* geometry = nullptr;
    IwContext* nlib = nullptr;
    IwMemoryPool* nlibPool = nullptr;

    // The NLib context holds a raw pointer to its pool, so the pool goes after it. Nulling each
    // pointer makes a second run, such as the destructor after an explicit release, do nothing.
    void Release() {
        delete nlib;
        nlib = nullptr;
        delete nlibPool;
        nlibPool = nullptr;
        delete geometry;
        geometry = nullptr;
    }
    ~ThreadContexts() { Release(); }
};

thread_local ThreadContexts t_contexts;

std::atomic<IwThreadContextsHook> g_createdHook{nullptr};

// Runs the hook when the calling thread is about to hold its first context.
void NoteFirstContext() {
    // With either context present the hook stays silent, so making the second one does not repeat
    // it. It runs before the new pointer is stored, so HasThreadKernelContexts still returns false
    // inside it.
    if (t_contexts.geometry || t_contexts.nlib)
        return;
    if (IwThreadContextsHook hook = g_createdHook.load())
        hook();
}

} // namespace

// The size is only recorded for GetInitialSize; Malloc takes each block from the process heap
// separately.
IwMemoryPool::IwMemoryPool(size_t initialSize) : m_initialSize(initialSize) {}

IwMemoryPool::~IwMemoryPool() = default;

void* IwMemoryPool::Malloc(size_t size) {
    // Without this check the sum below could wrap and give a tiny block for a huge request. With a
    // 32-byte header, a 100-byte request takes 132 bytes but adds 100 to m_bytesInUse.
    if (size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->pool = this;
    header->size = size;
    header->magic = kBlockMagic;
    m_bytesInUse += size;
    ++m_blocksInUse;
    return header + 1;
}

void IwMemoryPool::Free(void* block) {
    if (!block)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != kBlockMagic || header->pool != this)
        return; // not ours: leave it rather than corrupt another pool
    header->magic = 0;
    m_bytesInUse -= header->size;
    --m_blocksInUse;
    std::free(header);
}

// Steps back over the header in front of the payload, so block must be a pointer that Malloc
// returned.
IwMemoryPool* IwMemoryPool::PoolOf(void* block) {
    if (!block)
        return nullptr;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    return header->magic == kBlockMagic ? header->pool : nullptr;
}

IwContext::IwContext(IwMemoryPool* pool, long objectBlock, long topologyBlock, long geometryBlock,
                     long attributeBlock)
    : m_pool(pool), m_sizes{objectBlock, topologyBlock, geometryBlock, attributeBlock},
      m_thread(std::this_thread::get_id()) {
    ++g_liveContexts;
}

IwContext::~IwContext() {
    --g_liveContexts;
}

void* IwContext::Malloc(size_t size) {
    return m_pool ? m_pool->Malloc(size) : std::malloc(size);
}

void IwContext::Free(void* block) {
    if (m_pool)
        m_pool->Free(block);
    else
        std::free(block);
}

IwStatus IwContext::AssertIsSameThread() const {
    return IsSameThread() ? IW_SUCCESS : IW_ERR_WRONG_THREAD;
}

IwStatus IwContext::SetMaxTessellationPoints(long count) {
    if (IwStatus status = AssertIsSameThread(); status != IW_SUCCESS)
        return status;
    if (count < 2)
        return IW_ERR_BAD_ARGUMENT;
    m_maxTessellationPoints = count;
    return IW_SUCCESS;
}

IwStatus IwContext::SetMaxSolutions(long count) {
    if (IwStatus status = AssertIsSameThread(); status != IW_SUCCESS)
        return status;
    if (count < 1)
        return IW_ERR_BAD_ARGUMENT;
    m_maxSolutions = count;
    return IW_SUCCESS;
}

long IwContext::GetLiveContextCount() {
    return g_liveContexts.load();
}

IwContext* CreateKernelContext(IwMemoryPool* pool) {
    auto* context = new (std::nothrow) IwContext(pool, 1000, 200, 200, 200);
    if (!context)
        return nullptr;
    // Both statuses can be ignored: the context was just made on this thread, and 20000 passes
    // both minimum checks. The calls raise the limits from their default of 10000.
    context->SetMaxTessellationPoints(kContextLimit);
    context->SetMaxSolutions(kContextLimit);
    return context;
}

IwMemoryPool* CreateNLibMemoryPool() {
    return new (std::nothrow) IwMemoryPool(0x100000);
}

void SetThreadContextsCreatedHook(IwThreadContextsHook hook) {
    g_createdHook.store(hook);
}

IwContext& GetKernelContext() {
    if (!t_contexts.geometry) {
        NoteFirstContext();
        t_contexts.geometry = CreateKernelContext(nullptr);
    }
    if (!t_contexts.geometry)
        throw std::bad_alloc();
    return *t_contexts.geometry;
}

IwContext& GetNLibContext() {
    if (!t_contexts.nlib) {
        NoteFirstContext();
        // A null pool does not stop the context from being made; NLibAlloc then returns null
        // instead of turning to the heap.
        t_contexts.nlibPool = CreateNLibMemoryPool();
        t_contexts.nlib = CreateKernelContext(t_contexts.nlibPool);
    }
    if (!t_contexts.nlib)
        throw std::bad_alloc();
    return *t_contexts.nlib;
}

bool HasThreadKernelContexts() {
    return t_contexts.geometry || t_contexts.nlib;
}

void ReleaseThreadKernelContexts() {
    t_contexts.Release();
}

void* NLibAlloc(size_t size) {
    // Without its pool (it could not be made) the NLib context has nothing to give.
    IwMemoryPool* pool = GetNLibContext().GetMemoryPool();
    return pool ? pool->Malloc(size) : nullptr;
}

// Works from the block's header alone, so it neither needs nor makes a context on the calling
// thread.
void NLibFree(void* block) {
    if (!block)
        return;
    // A block returns to the pool it came from.
    if (IwMemoryPool* pool = IwMemoryPool::PoolOf(block))
        pool->Free(block);
}

extern "C" {
void* nlib_alloc(size_t size) {
    return NLibAlloc(size);
}
void nlib_free(void* block) {
    NLibFree(block);
}
}
