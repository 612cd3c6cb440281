#include "kernel/IwSmallBlocks.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kSmallClasses = 32; // blocks up to 512 bytes, in steps of 16
constexpr size_t kLargeClasses = 13; // then powers of two up to 4 MB
constexpr size_t kClasses = kSmallClasses + kLargeClasses;
constexpr size_t kMaxCachedBytes = 64u << 20; // per thread
constexpr size_t kMaxLargePerClass = 8;       // a few tables of each size are reused, not more

// The size of the blocks of class c.
constexpr size_t BytesOf(size_t c) {
    return c < kSmallClasses ? (c + 1) * kGranule : (kSmallClasses * kGranule) << (c - kSmallClasses + 1);
}

// The class of a block of n bytes (n > 0), kClasses when too large to cache.
size_t ClassOf(size_t nBytes) {
    if (nBytes <= kSmallClasses * kGranule)
        return (nBytes + kGranule - 1) / kGranule - 1;
    size_t c = kSmallClasses;
    while (c < kClasses && BytesOf(c) < nBytes)
        ++c;
    return c;
}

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
        if (rStack.nItems > 0 && c < kSmallClasses)
            __builtin_prefetch(rStack.ppItems[rStack.nItems - 1], 1);
        nCachedBytes -= BytesOf(c);
        return p;
    }
    bool Give(void* p, size_t c) {
        if (bFlushed || nCachedBytes + BytesOf(c) > kMaxCachedBytes)
            return false;
        BlockStack& rStack = aStacks[c];
        if (c >= kSmallClasses && rStack.nItems == kMaxLargePerClass)
            return false;
        if (rStack.nItems == rStack.nCapacity) {
            const size_t nCapacity = rStack.nCapacity    ? 2 * rStack.nCapacity
                                     : c < kSmallClasses ? 256
                                                         : kMaxLargePerClass;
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
        nCachedBytes += BytesOf(c);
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

// The library is loaded with the program, never opened later, so its thread-local data can sit in the
// static block: reached at a fixed offset from the thread pointer instead of through __tls_get_addr, on
// every kernel object made and deleted.
[[gnu::tls_model("initial-exec")]] thread_local BlockCache t_cache = {};
[[gnu::tls_model("initial-exec")]] thread_local bool t_flushOnExit = false;

// Flushes the cache when the thread ends.
struct CacheFlusher {
    ~CacheFlusher() { t_cache.Flush(); }
};

BlockCache& Cache() {
    if (!t_flushOnExit) {
        t_flushOnExit = true;
        thread_local CacheFlusher t_flusher;
        (void)t_flusher;
    }
    return t_cache;
}

} // namespace

void* IwAllocateSmallBlock(size_t nBytes) {
    const size_t c = nBytes == 0 ? kClasses : ClassOf(nBytes);
    if (c == kClasses)
        return ::operator new(nBytes);
    if (void* p = Cache().Take(c))
        return p;
    return ::operator new(BytesOf(c));
}

void IwFreeSmallBlock(void* p, size_t nBytes) {
    if (!p)
        return;
    const size_t c = nBytes == 0 ? kClasses : ClassOf(nBytes);
    if (c == kClasses || !Cache().Give(p, c))
        ::operator delete(p);
}
