#include "kernel/IwObject.h"

#include "kernel/IwSmallBlocks.h"

#include "kernel/IwAttribute.h"
#include "kernel/IwContext.h"

#include <algorithm>

IwObject::IwObject(IwContext& context) : m_context(&context) {
    m_context->RegisterObject();
}

IwObject::~IwObject() {
    // Hooks first, on a snapshot: a hook may add or drop attributes of other objects. Without memory for
    // the snapshot (a destructor must not throw) the hooks run over the list itself.
    if (!m_attributes.empty()) {
        std::vector<IwAttribute*> attributes;
        try {
            attributes = m_attributes;
        } catch (const std::bad_alloc&) {
            attributes.clear();
        }
        if (attributes.empty())
            for (size_t i = 0; i < m_attributes.size(); ++i)
                m_attributes[i]->Destruction(*this);
        for (IwAttribute* attribute : attributes)
            attribute->Destruction(*this);
    }
    RemoveAllAttributes();
    m_context->UnregisterObject();
}

void IwObject::Notify(IwNotification_Type notification, void*) {
    std::vector<IwAttribute*> attributes = m_attributes;
    for (IwAttribute* attribute : attributes)
        attribute->Notify(notification, *this);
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
    std::vector<IwAttribute*> attributes = source.m_attributes;
    for (IwAttribute* attribute : attributes)
        attribute->Copy(source, *this);
}

void IwObject::SplitAttributesFrom(const IwObject& source) {
    std::vector<IwAttribute*> attributes = source.m_attributes;
    for (IwAttribute* attribute : attributes)
        attribute->Split(source, *this);
}

void IwObject::MergeAttributesFrom(const IwObject& absorbed) {
    std::vector<IwAttribute*> attributes = absorbed.m_attributes;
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
