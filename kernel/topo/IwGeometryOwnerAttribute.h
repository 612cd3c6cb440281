// The link from a curve or surface to the edge or face that owns it: a write into the geometry (its
// notification 4) counts as an edit of the owner's B-rep, so the B-rep's cached image is rebuilt.
// Copies of the geometry do not carry it, and it is not stored.
#pragma once

#include "kernel/IwAttribute.h"

class IwObject;
class IwTopology;

class IwGeometryOwnerAttribute : public IwAttribute {
public:
    static constexpr uint32_t kId = 0x49574F4C;

    explicit IwGeometryOwnerAttribute(IwTopology* pOwner);
    void Notify(IwNotification_Type eNotification, IwObject& rCarrier) override;
    IwAttribute* MakeCopy(IwContext&) const override { return nullptr; }

    // Links pGeometry (null allowed) to pOwner, replacing any earlier link; Unlink drops it.
    static void Link(IwObject* pGeometry, IwTopology* pOwner);
    static void Unlink(IwObject* pGeometry);

private:
    IwTopology* m_pOwner;
};
