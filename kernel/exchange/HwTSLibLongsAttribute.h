// A list of integers on a kernel object; the translators use id 9503 for IGES levels.
#pragma once

#include "kernel/IwAttribute.h"
#include "kernel/exchange/HwTypes.h"

#include <vector>

class HwTSLibLongsAttribute : public IwAttribute {
public:
    HwTSLibLongsAttribute(uint32_t attributeId, std::vector<long> values);

    IwKind_Type GetType() const override { return static_cast<IwKind_Type>(HW_KIND_LONGS_ATTRIBUTE); }
    // Answers for its own kind first and then asks the base class, so queries for a base kind
    // succeed too.
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == GetType() || IwAttribute::IsKindOf(kind);
    }

    const std::vector<long>& GetLongs() const { return m_values; }

    long GetNumLongElements() const override { return static_cast<long>(m_values.size()); }
    // An empty list gives null. Otherwise the pointer leads into m_values and must not be used
    // after this attribute is gone.
    const long* GetLongElementsAddress() const override {
        return m_values.empty() ? nullptr : m_values.data();
    }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    std::vector<long> m_values;
};
