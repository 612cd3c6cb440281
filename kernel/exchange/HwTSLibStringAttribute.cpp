/*
 * Builds the string attribute and its copies: each copy is a new heap object with the same id and
 * its own text.
 */
#include "kernel/exchange/HwTSLibStringAttribute.h"

#include <utility>

HwTSLibStringAttribute::HwTSLibStringAttribute(uint32_t attributeId, std::string value)
    : IwAttribute(attributeId, IW_ATTR_BEHAVIOUR_COPY), m_value(std::move(value)) {}

IwAttribute* HwTSLibStringAttribute::MakeCopy(IwContext&) const {
    return new HwTSLibStringAttribute(GetAttributeID(), m_value);
}
