/*
 * Creates and copies the attribute through its id alone, since it holds no value.
 */
#include "kernel/exchange/HwTSLibPresenceAttribute.h"

HwTSLibPresenceAttribute::HwTSLibPresenceAttribute(uint32_t attributeId)
    : IwAttribute(attributeId, IW_ATTR_BEHAVIOUR_COPY) {}

IwAttribute* HwTSLibPresenceAttribute::MakeCopy(IwContext&) const {
    return new HwTSLibPresenceAttribute(GetAttributeID());
}
