// Base of every B-rep topology object: owning B-rep and two mark words.
#pragma once

#include "kernel/IwBlockAllocator.h"
#include "kernel/IwObject.h"
#include "kernel/topo/IwTopoTypes.h"

class IwBrep;
class IwContext;

class IwTopology : public IwObject {
public:
    IwTopology(IwContext& crContext, IwBrep* pBrep);
    ~IwTopology() override;

    IwKind_Type GetType() const override { return IW_TOPOLOGY; }
    bool IsKindOf(IwKind_Type eKind) const override {
        return eKind == IW_TOPOLOGY || IwObject::IsKindOf(eKind);
    }

    IwBrep* GetBrep() const { return m_pBrep; }
    // Tells the owning B-rep that its topology or geometry changed.
    void Touch() const;
    // After a direct write into this object's data (notification 4) the B-rep counts an edit.
    void Notify(IwNotification_Type eNotification, void* pData = nullptr) override;
    void SetBrep(IwBrep* pBrep) { m_pBrep = pBrep; }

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
    unsigned long m_ulMark = 0;
    unsigned long m_ulMark2 = 0;
};

// The owning lists of topology objects.
using IwTopoList = IwBlockVector<IwTopology*>;
