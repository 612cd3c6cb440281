// Memory for the topology objects of one B-rep, taken in a few blocks sized beforehand (a B-rep read from
// its records knows how many vertices, edges and faces it will have) and given back all at once with the
// B-rep. Objects made in a pool are deleted as usual, but only their destructors run: their memory stays
// with the pool until it goes. Objects that do not fit the room reserved are made on their own.
//
// A B-rep that takes objects over from another (IwBrep::MergeBrep, or inserting another's entity) shares
// the other's blocks, which go with the last of the B-reps holding them. A removed entity lives no longer
// than its B-rep's blocks: it is deleted, or inserted into a B-rep, before its B-rep goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/IwBlockAllocator.h"

class IwTopologyPool {
public:
    IwTopologyPool() = default;
    IwTopologyPool(const IwTopologyPool&) = delete;
    IwTopologyPool& operator=(const IwTopologyPool&) = delete;
    ~IwTopologyPool();

    // Room for nBytes more (in objects aligned to 16 bytes at most), in a new block when the current one
    // has less left. A block holds at most a few megabytes.
    void Reserve(size_t nBytes);
    // nBytes aligned to nAlign (at most 16) from the room reserved; null when it does not fit.
    void* Allocate(size_t nBytes, size_t nAlign) {
        const std::uintptr_t at = (m_uNext + (nAlign - 1)) & ~std::uintptr_t(nAlign - 1);
        if (nAlign > 16 || at < m_uNext || nBytes > m_uEnd - at || at > m_uEnd)
            return nullptr;
        m_uNext = at + nBytes;
        return reinterpret_cast<void*>(at);
    }
    // Whether p lies in one of the pool's blocks.
    bool Holds(const void* p) const {
        const std::uintptr_t u = reinterpret_cast<std::uintptr_t>(p);
        for (const Held& rHeld : m_blocks)
            if (u >= rHeld.uBegin && u < rHeld.uEnd)
                return true;
        return false;
    }
    // Holds every block of rOther too (whose objects move to this pool's owner).
    void ShareBlocks(const IwTopologyPool& rOther);

private:
    struct alignas(16) Block {
        size_t nRefs;
        size_t nBytes;
        std::uintptr_t Begin() const { return reinterpret_cast<std::uintptr_t>(this + 1); }
        std::uintptr_t End() const { return Begin() + nBytes; }
    };
    static void Drop(Block* pBlock);
    // A block held, with its bounds at hand: asking whether a pointer lies in the pool reads no block.
    struct Held {
        Block* pBlock;
        std::uintptr_t uBegin;
        std::uintptr_t uEnd;
    };
    IwBlockVector<Held> m_blocks;
    std::uintptr_t m_uNext = 0;
    std::uintptr_t m_uEnd = 0;
};
