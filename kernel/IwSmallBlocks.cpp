#include "kernel/IwSmallBlocks.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = 32;               // blocks up to 512 bytes are cached
constexpr size_t kMaxCachedBytes = 64u << 20; // per thread

// The free blocks of one size, as a stack of pointers: taking one reads the stack, not the block (whose
// memory is mostly out of the cache by then), so allocations do not wait on each other.
struct BlockStack {
    void** ppItems;
    size_t nItems;
    size_t nCapacity;
};

// Trivially destructible, so it stays usable after the thread's flush: blocks freed later (by other
// thread-local objects going away) bypass it.
struct BlockCache {
    BlockStack aStacks[kClasses];
    size_t nCachedBytes;
    bool bFlushed;

    void* Take(size_t c) {
        BlockStack& rStack = aStacks[c];
        if (rStack.nItems == 0)
            return nullptr;
        void* p = rStack.ppItems[--rStack.nItems];
        // The block after this one is wanted next, mostly soon: fetch it for writing meanwhile.
        if (rStack.nItems > 0)
            __builtin_prefetch(rStack.ppItems[rStack.nItems - 1], 1);
        nCachedBytes -= (c + 1) * kGranule;
        return p;
    }
    bool Give(void* p, size_t c) {
        if (bFlushed || nCachedBytes + (c + 1) * kGranule > kMaxCachedBytes)
            return false;
        BlockStack& rStack = aStacks[c];
        if (rStack.nItems == rStack.nCapacity) {
            const size_t nCapacity = rStack.nCapacity ? 2 * rStack.nCapacity : 256;
            void** ppItems = static_cast<void**>(std::malloc(nCapacity * sizeof(void*)));
            if (!ppItems)
                return false;
            if (rStack.nItems)
                std::memcpy(ppItems, rStack.ppItems, rStack.nItems * sizeof(void*));
            std::free(rStack.ppItems);
            rStack.ppItems = ppItems;
            rStack.nCapacity = nCapacity;
        }
        rStack.ppItems[rStack.nItems++] = p;
        nCachedBytes += (c + 1) * kGranule;
        return true;
    }
    void Flush() {
        bFlushed = true;
        for (BlockStack& rStack : aStacks) {
            for (size_t i = 0; i < rStack.nItems; ++i)
                ::operator delete(rStack.ppItems[i]);
            std::free(rStack.ppItems);
            rStack = BlockStack{nullptr, 0, 0};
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
