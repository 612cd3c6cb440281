#include "kernel/IwSmallBlocks.h"

#include <new>

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = 32;               // blocks up to 512 bytes are cached
constexpr size_t kMaxCachedBytes = 64u << 20; // per thread

struct FreeBlock {
    FreeBlock* pNext;
};

// Trivially destructible, so it stays usable after the thread's flush: blocks freed later (by other
// thread-local objects going away) bypass it.
struct BlockCache {
    FreeBlock* apFree[kClasses];
    size_t nCachedBytes;
    bool bFlushed;

    void* Take(size_t c) {
        FreeBlock* p = apFree[c];
        if (!p)
            return nullptr;
        apFree[c] = p->pNext;
        nCachedBytes -= (c + 1) * kGranule;
        return p;
    }
    bool Give(void* p, size_t c) {
        if (bFlushed || nCachedBytes + (c + 1) * kGranule > kMaxCachedBytes)
            return false;
        auto* pBlock = static_cast<FreeBlock*>(p);
        pBlock->pNext = apFree[c];
        apFree[c] = pBlock;
        nCachedBytes += (c + 1) * kGranule;
        return true;
    }
    void Flush() {
        bFlushed = true;
        for (size_t c = 0; c < kClasses; ++c)
            while (FreeBlock* p = apFree[c]) {
                apFree[c] = p->pNext;
                ::operator delete(static_cast<void*>(p));
            }
        nCachedBytes = 0;
    }
};

thread_local BlockCache t_cache = {};

// Flushes the cache when the thread ends.
struct CacheFlusher {
    ~CacheFlusher() { t_cache.Flush(); }
};

BlockCache& Cache() {
    thread_local CacheFlusher t_flusher;
    return t_cache;
}

size_t ClassOf(size_t nBytes) {
    return (nBytes + kGranule - 1) / kGranule - 1;
}

} // namespace

void* IwAllocateSmallBlock(size_t nBytes) {
    if (nBytes == 0 || nBytes > kClasses * kGranule)
        return ::operator new(nBytes);
    size_t c = ClassOf(nBytes);
    if (void* p = Cache().Take(c))
        return p;
    return ::operator new((c + 1) * kGranule);
}

void IwFreeSmallBlock(void* p, size_t nBytes) {
    if (!p)
        return;
    if (nBytes == 0 || nBytes > kClasses * kGranule || !Cache().Give(p, ClassOf(nBytes)))
        ::operator delete(p);
}
