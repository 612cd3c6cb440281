// A standard allocator over the kernel's small blocks: the short lists inside kernel objects (an edge's
// uses, a loop-use's edge-uses) come from the thread's cache instead of the heap, as the objects do.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/IwSmallBlocks.h"

template <class T> class IwBlockAllocator {
public:
    using value_type = T;

    IwBlockAllocator() noexcept = default;
    template <class U> IwBlockAllocator(const IwBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) { return static_cast<T*>(IwAllocateSmallBlock(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { IwFreeSmallBlock(p, n * sizeof(T)); }

    template <class U> bool operator==(const IwBlockAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const IwBlockAllocator<U>&) const noexcept { return false; }
};

// A vector whose storage comes from the small blocks.
template <class T> using IwBlockVector = std::vector<T, IwBlockAllocator<T>>;
