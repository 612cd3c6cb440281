// An attribute that carries nothing but its id; the translators use id 9510 for hidden entities.
#pragma once

#include "kernel/IwAttribute.h"
#include "kernel/exchange/HwTypes.h"

class HwTSLibPresenceAttribute : public IwAttribute {
public:
    explicit HwTSLibPresenceAttribute(uint32_t attributeId);

    IwKind_Type GetType() const override { return static_cast<IwKind_Type>(HW_KIND_PRESENCE_ATTRIBUTE); }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == GetType() || IwAttribute::IsKindOf(kind);
    }
    IwAttribute* MakeCopy(IwContext& context) const override;
};
