/*
 * Builds the attribute around a moved-in list and copies it with the same id and values.
 */
#include "kernel/exchange/HwTSLibLongsAttribute.h"

#include <utility>

HwTSLibLongsAttribute::HwTSLibLongsAttribute(uint32_t attributeId, std::vector<long> values)
    : IwAttribute(attributeId, IW_ATTR_BEHAVIOUR_COPY), m_values(std::move(values)) {}

IwAttribute* HwTSLibLongsAttribute::MakeCopy(IwContext&) const {
    return new HwTSLibLongsAttribute(GetAttributeID(), m_values);
}
