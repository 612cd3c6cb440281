// Base of every B-rep topology object: owning B-rep and two mark words.
#pragma once

#include <new>

#include "kernel/IwBlockAllocator.h"
#include "kernel/IwObject.h"
#include "kernel/topo/IwTopoTypes.h"

class IwBrep;
class IwContext;

class IwTopology : public IwObject {
public:
    IwTopology(IwContext& crContext, IwBrep* pBrep);
    ~IwTopology() override;

    // An object made in its B-rep's pool (IwBrep::MakeTopology) only runs its destructor: the memory goes
    // with the pool. Others go back to the small blocks.
    static void operator delete(IwTopology* p, std::destroying_delete_t, size_t nBytes);
    using IwObject::operator delete;

    IwKind_Type GetType() const override { return IW_TOPOLOGY; }
    bool IsKindOf(IwKind_Type eKind) const override {
        return eKind == IW_TOPOLOGY || IwObject::IsKindOf(eKind);
    }

    IwBrep* GetBrep() const { return m_pBrep; }
    // Tells the owning B-rep that this object's topology or geometry changed.
    void Touch() const;
    // The owning B-rep's edit count at this object's last change (its making, its last Touch, or its move
    // into the B-rep): the object is as it was at any count from this one on, up to its next change.
    unsigned long GetChangeStamp() const { return m_ulChangeStamp; }
    // After a direct write into this object's data (notification 4) the B-rep counts an edit.
    void Notify(IwNotification_Type eNotification, void* pData = nullptr) override;
    // Moves the object to pBrep, where it counts as changed.
    void SetBrep(IwBrep* pBrep);

    // Mark words for walks; fresh values come from NewMark / NewMark2 of the context.
    unsigned long GetMark() const { return m_ulMark; }
    void SetMark(unsigned long ulMark) { m_ulMark = ulMark; }
    unsigned long GetMark2() const { return m_ulMark2; }
    void SetMark2(unsigned long ulMark) { m_ulMark2 = ulMark; }

    // Fresh mark values, per context; the current ones are the last issued.
    static unsigned long NewMark(IwContext& crContext);
    static unsigned long NewMark2(IwContext& crContext);
    static unsigned long GetCurrentMark(IwContext& crContext);
    static unsigned long GetCurrentMark2(IwContext& crContext);

private:
    IwBrep* m_pBrep;
    mutable unsigned long m_ulChangeStamp = 0;
    unsigned long m_ulMark = 0;
    unsigned long m_ulMark2 = 0;
};

// The owning lists of topology objects.
using IwTopoList = IwBlockVector<IwTopology*>;
