// The base of every kernel object: kind, context and the attribute list.
#pragma once

#include "kernel/IwPointerList.h"
#include "kernel/IwTypes.h"

#include <cstddef>
#include <new>
#include <vector>

class IwAttribute;
class IwContext;

class IwObject {
public:
    explicit IwObject(IwContext& context);
    // Runs every attribute's Destruction hook, then drops the attributes.
    virtual ~IwObject();

    IwObject(const IwObject&) = delete;
    // Kernel objects come from the calling thread's cache of small blocks.
    static void* operator new(size_t nBytes);
    // Null instead of throwing when the block cannot be had.
    static void* operator new(size_t nBytes, const std::nothrow_t&) noexcept;
    static void* operator new(size_t, void* pPlace) noexcept { return pPlace; }
    static void operator delete(void* p, size_t nBytes);
    // Run only when a constructor throws after a nothrow new.
    static void operator delete(void* p, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}
    IwObject& operator=(const IwObject&) = delete;

    IwContext& GetContext() const { return *m_context; }

    virtual IwKind_Type GetType() const { return IW_OBJECT; }
    virtual bool IsKindOf(IwKind_Type kind) const { return kind == IW_OBJECT; }

    // Sent before (3) and after (4) a direct write into the object's own data. Subclasses drop their
    // caches on it and must call this base, which passes the notification on to the attributes.
    virtual void Notify(IwNotification_Type notification, void* data = nullptr);

    // Attributes. The object becomes a user of an added attribute; an attribute of a shared behaviour
    // may be carried by several objects at once.
    IwStatus AddAttribute(IwAttribute* attribute);
    // The first attribute with the id, or null.
    IwAttribute* FindAttribute(uint32_t attributeId) const;
    // Drops the attribute from this object; deletes it when this was its last user. Absent: no effect.
    IwStatus RemoveAttribute(IwAttribute* attribute);
    // Removes every attribute with the id; returns whether there was one.
    bool RemoveAttributeById(uint32_t attributeId);
    void RemoveAllAttributes();
    const IwPointerList<IwAttribute*>& GetAttributes() const { return m_attributes; }

    // The attribute hooks, run for every attribute of source (or of absorbed):
    // this object is a copy of source.
    void CopyAttributesFrom(const IwObject& source);
    // this object is a piece split off source.
    void SplitAttributesFrom(const IwObject& source);
    // absorbed is merged into this object.
    void MergeAttributesFrom(const IwObject& absorbed);

private:
    IwContext* m_context;
    IwPointerList<IwAttribute*> m_attributes;
};
