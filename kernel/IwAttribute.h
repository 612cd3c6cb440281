// Attributes: small records hung on kernel objects, identified by an id, that follow their carrier
// through copies, splits, merges and destruction.
#pragma once

#include "kernel/IwPointerList.h"
#include "kernel/IwSmallBlocks.h"
#include "kernel/IwTypes.h"

#include <vector>

class IwContext;
class IwObject;

// The base of every attribute. An attribute has one or more users (the objects carrying it); it is
// deleted when its last user drops it. The virtual hooks are called by the kernel:
// - Copy(source, copy): the source object was copied; the default attaches MakeCopy(copy's context)
//   to the copy when MakeCopy gives one.
// - Split(source, piece): a piece was cut off the source (edge or face split); the default acts as Copy.
// - Merge(survivor, absorbed): absorbed is merged into survivor; the default gives survivor a copy when
//   it has no attribute of this id yet, and keeps its own otherwise.
// - Destruction(carrier): the carrier is being destroyed; the default does nothing (the attribute then
//   loses that user and is deleted with its last user).
// - MakeCopy(context): a new attribute for a copy made in the given context, or null for none.
class IwAttribute {
public:
    IwAttribute(uint32_t attributeId, IwAttributeBehaviour_Type behaviour);
    virtual ~IwAttribute();

    IwAttribute(const IwAttribute&) = delete;
    IwAttribute& operator=(const IwAttribute&) = delete;

    // Attributes come from the calling thread's cache of small blocks, as kernel objects do.
    static void* operator new(size_t nBytes) { return IwAllocateSmallBlock(nBytes); }
    static void operator delete(void* p, size_t nBytes) { IwFreeSmallBlock(p, nBytes); }

    uint32_t GetAttributeID() const { return m_id; }
    IwAttributeBehaviour_Type GetBehaviour() const { return m_behaviour; }

    virtual void Notify(IwNotification_Type notification, IwObject& carrier);
    virtual IwKind_Type GetType() const { return IW_ATTRIBUTE; }
    virtual bool IsKindOf(IwKind_Type kind) const { return kind == IW_ATTRIBUTE; }

    // Plain payload views used by persistence and dumps; empty by default.
    virtual long GetNumLongElements() const { return 0; }
    virtual long GetNumDoubleElements() const { return 0; }
    virtual long GetNumCharacterElements() const { return 0; }
    virtual const long* GetLongElementsAddress() const { return nullptr; }
    virtual const double* GetDoubleElementsAddress() const { return nullptr; }
    virtual const char* GetCharacterElementsAddress() const { return nullptr; }

    virtual void Split(const IwObject& source, IwObject& piece);
    virtual void Copy(const IwObject& source, IwObject& copy);
    virtual void Merge(IwObject& survivor, const IwObject& absorbed);
    virtual void Destruction(IwObject& carrier);

    // Users: the objects carrying this attribute. Called by IwObject when it adds or drops the attribute.
    void AddUser(IwObject* user);
    // Removes one user; returns true when no user is left (the caller then deletes the attribute).
    bool RemoveUser(IwObject* user);
    const IwPointerList<IwObject*>& GetUsers() const { return m_users; }

    virtual IwAttribute* MakeCopy(IwContext& context) const = 0;

private:
    uint32_t m_id;
    IwAttributeBehaviour_Type m_behaviour;
    IwPointerList<IwObject*> m_users;
};
