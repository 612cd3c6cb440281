/*
 * Builds the vector attribute from three doubles; a copy is a new heap object with the same id and
 * values.
 */
#include "kernel/exchange/HwTSLibVectorAttribute.h"

HwTSLibVectorAttribute::HwTSLibVectorAttribute(uint32_t attributeId, double x, double y, double z)
    : IwAttribute(attributeId, IW_ATTR_BEHAVIOUR_COPY), m_values{x, y, z} {}

IwAttribute* HwTSLibVectorAttribute::MakeCopy(IwContext&) const {
    return new HwTSLibVectorAttribute(GetAttributeID(), m_values[0], m_values[1], m_values[2]);
}
