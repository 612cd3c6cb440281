#include "kernel/topo/IwTopologyPool.h"

#include <algorithm>
#include <new>

namespace {
// A block no larger than this: a B-rep that needs more makes the rest of its objects on their own, and
// counts read from damaged data reserve no more than this.
constexpr size_t kMaxBlockBytes = size_t(4) << 20;
} // namespace

IwTopologyPool::~IwTopologyPool() {
    for (const Held& rHeld : m_blocks)
        Drop(rHeld.pBlock);
}

void IwTopologyPool::Drop(Block* pBlock) {
    if (--pBlock->nRefs == 0)
        ::operator delete(pBlock, std::align_val_t(alignof(Block)));
}

void IwTopologyPool::Reserve(size_t nBytes) {
    nBytes = std::min(nBytes, kMaxBlockBytes);
    if (nBytes == 0 || m_uEnd - m_uNext >= nBytes)
        return;
    m_blocks.reserve(m_blocks.size() + 1);
    void* p = ::operator new(sizeof(Block) + nBytes, std::align_val_t(alignof(Block)));
    Block* pBlock = new (p) Block{1, nBytes};
    m_blocks.push_back({pBlock, pBlock->Begin(), pBlock->End()});
    m_uNext = pBlock->Begin();
    m_uEnd = pBlock->End();
}

void IwTopologyPool::ShareBlocks(const IwTopologyPool& rOther) {
    if (&rOther == this)
        return;
    for (const Held& rHeld : rOther.m_blocks)
        if (std::none_of(m_blocks.begin(), m_blocks.end(),
                         [&](const Held& rMine) { return rMine.pBlock == rHeld.pBlock; })) {
            m_blocks.push_back(rHeld);
            ++rHeld.pBlock->nRefs;
        }
}
