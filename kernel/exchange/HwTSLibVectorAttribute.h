// A 3D vector on a kernel object; the translators use id 100 for colours (red, green, blue in 0..1).
#pragma once

#include "kernel/IwAttribute.h"
#include "kernel/exchange/HwTypes.h"

#include <array>

class HwTSLibVectorAttribute : public IwAttribute {
public:
    HwTSLibVectorAttribute(uint32_t attributeId, double x, double y, double z);

    IwKind_Type GetType() const override { return static_cast<IwKind_Type>(HW_KIND_VECTOR_ATTRIBUTE); }
    // The own kind is matched here and every other kind is left to the base, so base kinds are
    // still recognised.
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == GetType() || IwAttribute::IsKindOf(kind);
    }

    double GetX() const { return m_values[0]; }
    double GetY() const { return m_values[1]; }
    double GetZ() const { return m_values[2]; }

    // Must equal the size of m_values, because readers of the address below take this many doubles
    // from it.
    long GetNumDoubleElements() const override { return 3; }
    // Points into the attribute itself, in the order x, y, z, so it must not outlive the object.
    const double* GetDoubleElementsAddress() const override { return m_values.data(); }
    IwAttribute* MakeCopy(IwContext& context) const override;

private:
    std::array<double, 3> m_values;
};
