// A narrow (UTF-8) string on a kernel object; the translators use id 9501 for entity names.
#pragma once

#include "kernel/IwAttribute.h"
#include "kernel/exchange/HwTypes.h"

#include <string>

class HwTSLibStringAttribute : public IwAttribute {
public:
    HwTSLibStringAttribute(uint32_t attributeId, std::string value);

    IwKind_Type GetType() const override { return static_cast<IwKind_Type>(HW_KIND_STRING_ATTRIBUTE); }
    // Tests the class's own kind first, then asks the base, so a query for a base kind also
    // matches.
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == GetType() || IwAttribute::IsKindOf(kind);
    }

    const std::string& GetString() const { return m_value; }
    void SetString(const std::string& value) { m_value = value; }

    // Counts bytes, not letters: "é" in UTF-8 counts as 2. The closing zero is not included.
    long GetNumCharacterElements() const override { return static_cast<long>(m_value.size()); }
    // The pointer stays valid only until SetString changes the text or the attribute is destroyed.
    const char* GetCharacterElementsAddress() const override { return m_value.c_str(); }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    std::string m_value;
};
