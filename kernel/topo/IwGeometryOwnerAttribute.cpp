/*
 * Carries the owner link as an attribute on the geometry: when the carrier reports a finished
 * change, the owner's Touch counts an edit on its B-rep.
 */
#include "kernel/topo/IwGeometryOwnerAttribute.h"

#include "kernel/IwObject.h"
#include "kernel/topo/IwTopology.h"

IwGeometryOwnerAttribute::IwGeometryOwnerAttribute(IwTopology* pOwner)
    : IwAttribute(kId, IW_ATTR_BEHAVIOUR_COPY), m_pOwner(pOwner) {}

void IwGeometryOwnerAttribute::Notify(IwNotification_Type eNotification, IwObject&) {
    if (eNotification == IW_NOTIFY_AFTER_CHANGE && m_pOwner)
        m_pOwner->Touch();
}

void IwGeometryOwnerAttribute::Link(IwObject* pGeometry, IwTopology* pOwner) {
    if (!pGeometry)
        return;
    // Removing first keeps an edit from also touching a former owner.
    Unlink(pGeometry);
    pGeometry->AddAttribute(new IwGeometryOwnerAttribute(pOwner));
}

void IwGeometryOwnerAttribute::Unlink(IwObject* pGeometry) {
    if (pGeometry)
        pGeometry->RemoveAttributeById(kId);
}
