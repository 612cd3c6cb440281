/*
 * Gives attributes their default reactions when a carrier is copied, split or merged, each built
 * on MakeCopy, and keeps the user list that decides when an attribute can be deleted.
 */
#include "kernel/IwAttribute.h"

#include "kernel/IwObject.h"

#include <algorithm>

IwAttribute::IwAttribute(uint32_t attributeId, IwAttributeBehaviour_Type behaviour)
    : m_id(attributeId), m_behaviour(behaviour) {}

IwAttribute::~IwAttribute() = default;

void IwAttribute::Notify(IwNotification_Type, IwObject&) {}

void IwAttribute::Split(const IwObject& source, IwObject& piece) {
    Copy(source, piece);
}

void IwAttribute::Copy(const IwObject&, IwObject& copy) {
    if (IwAttribute* made = MakeCopy(copy.GetContext()))
        copy.AddAttribute(made);
}

void IwAttribute::Merge(IwObject& survivor, const IwObject&) {
    if (survivor.FindAttribute(m_id))
        return;
    if (IwAttribute* made = MakeCopy(survivor.GetContext()))
        survivor.AddAttribute(made);
}

void IwAttribute::Destruction(IwObject&) {}

void IwAttribute::AddUser(IwObject* user) {
    // A user is listed once however often it is added, so a single RemoveUser drops it.
    if (std::find(m_users.begin(), m_users.end(), user) == m_users.end())
        m_users.push_back(user);
}

bool IwAttribute::RemoveUser(IwObject* user) {
    auto it = std::find(m_users.begin(), m_users.end(), user);
    if (it != m_users.end())
        m_users.erase(it);
    // Also true when the list was already empty and the user was not found.
    return m_users.empty();
}
