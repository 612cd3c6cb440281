#include "kernel/IwObject.h"

#include "kernel/IwSmallBlocks.h"

#include "kernel/IwAttribute.h"
#include "kernel/IwContext.h"

#include <algorithm>
#include <new>
#include <vector>

IwObject::IwObject(IwContext& context) : m_context(&context) {
    m_context->RegisterObject();
}

namespace {

// Runs the hook over a snapshot of the list, since a hook may add or drop attributes. A short list (nearly
// every one) is copied on the stack; a longer one to the heap, and without memory for that (destructors
// must not throw) the list itself is walked.
template <class Hook> void ForEachInSnapshot(const IwPointerList<IwAttribute*>& list, Hook hook) {
    constexpr size_t kOnStack = 8;
    if (list.size() <= kOnStack) {
        IwAttribute* snapshot[kOnStack];
        const size_t count = list.size();
        std::copy(list.begin(), list.end(), snapshot);
        for (size_t i = 0; i < count; ++i)
            hook(snapshot[i]);
        return;
    }
    std::vector<IwAttribute*> snapshot;
    try {
        snapshot.assign(list.begin(), list.end());
    } catch (const std::bad_alloc&) {
        for (size_t i = 0; i < list.size(); ++i)
            hook(list[i]);
        return;
    }
    for (IwAttribute* attribute : snapshot)
        hook(attribute);
}

} // namespace

IwObject::~IwObject() {
    // Hooks first: a hook may add or drop attributes of other objects.
    ForEachInSnapshot(m_attributes, [this](IwAttribute* attribute) { attribute->Destruction(*this); });
    RemoveAllAttributes();
    m_context->UnregisterObject();
}

void IwObject::Notify(IwNotification_Type notification, void*) {
    ForEachInSnapshot(m_attributes, [&](IwAttribute* attribute) { attribute->Notify(notification, *this); });
}

IwStatus IwObject::AddAttribute(IwAttribute* attribute) {
    if (!attribute)
        return IW_ERR_BAD_ARGUMENT;
    if (std::find(m_attributes.begin(), m_attributes.end(), attribute) != m_attributes.end())
        return IW_SUCCESS;
    m_attributes.push_back(attribute);
    attribute->AddUser(this);
    return IW_SUCCESS;
}

IwAttribute* IwObject::FindAttribute(uint32_t attributeId) const {
    for (IwAttribute* attribute : m_attributes)
        if (attribute->GetAttributeID() == attributeId)
            return attribute;
    return nullptr;
}

IwStatus IwObject::RemoveAttribute(IwAttribute* attribute) {
    auto it = std::find(m_attributes.begin(), m_attributes.end(), attribute);
    if (it == m_attributes.end())
        return IW_ERR_BAD_ARGUMENT;
    m_attributes.erase(it);
    if (attribute->RemoveUser(this))
        delete attribute;
    return IW_SUCCESS;
}

bool IwObject::RemoveAttributeById(uint32_t attributeId) {
    bool found = false;
    while (IwAttribute* attribute = FindAttribute(attributeId)) {
        RemoveAttribute(attribute);
        found = true;
    }
    return found;
}

void IwObject::RemoveAllAttributes() {
    while (!m_attributes.empty())
        RemoveAttribute(m_attributes.back());
}

void IwObject::CopyAttributesFrom(const IwObject& source) {
    IwPointerList<IwAttribute*> attributes = source.m_attributes;
    for (IwAttribute* attribute : attributes)
        attribute->Copy(source, *this);
}

void IwObject::SplitAttributesFrom(const IwObject& source) {
    IwPointerList<IwAttribute*> attributes = source.m_attributes;
    for (IwAttribute* attribute : attributes)
        attribute->Split(source, *this);
}

void IwObject::MergeAttributesFrom(const IwObject& absorbed) {
    IwPointerList<IwAttribute*> attributes = absorbed.m_attributes;
    for (IwAttribute* attribute : attributes)
        attribute->Merge(*this, absorbed);
}

void* IwObject::operator new(size_t nBytes) {
    return IwAllocateSmallBlock(nBytes);
}

void* IwObject::operator new(size_t nBytes, const std::nothrow_t&) noexcept {
    try {
        return IwAllocateSmallBlock(nBytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void IwObject::operator delete(void* p, size_t nBytes) {
    IwFreeSmallBlock(p, nBytes);
}

// The size is not known here; every block is a heap block of its own, so it goes back to the heap.
void IwObject::operator delete(void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}
