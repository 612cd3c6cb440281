// The shared rules of the settings components: typed reads of vyn.ini keys that keep the default when a
// key is missing, empty or does not convert; fixed-point double texts ("1.0", "2.5"); and the change
// notices of bindable properties, fired only when a stored value really changes.
#pragma once

#include <cstdint>

#include "com/PropertyNotify.h"
#include "core/SettingsFile.h"

// "Replaces the field only with a non-empty value."
bool ReadSettingString(const core::SettingsFile& file, platform::WStringView section,
                       platform::WStringView key, platform::WString& value);
// A lexical conversion of the whole text (no blanks, nothing after the number).
bool ReadSettingDouble(const core::SettingsFile& file, platform::WStringView section,
                       platform::WStringView key, double& value);
bool ReadSettingFloat(const core::SettingsFile& file, platform::WStringView section,
                      platform::WStringView key, float& value);
bool ReadSettingInt(const core::SettingsFile& file, platform::WStringView section, platform::WStringView key,
                    std::int32_t& value);

// Fixed notation with that many decimals, trailing zeros removed, one digit kept after the point.
platform::WString FormatSettingDouble(double value, int decimals);
void WriteSettingDouble(const core::SettingsFile& file, platform::WStringView section,
                        platform::WStringView key, double value, int decimals);

// The connection point of a settings component for IPropertyNotifySink, and its change rule.
class SettingsNotifier {
public:
    PropertyNotifySinks& GetPropertyNotifySinks() { return m_sinks; }

protected:
    // Stores the value and notifies with the dispid, only when it differs from the stored one.
    template <class T, class U> bool Change(T& field, const U& value, DISPID dispid) {
        if (field == value)
            return false;
        field = value;
        m_sinks.FireOnChanged(dispid);
        return true;
    }
    // Tells the sinks that every property may have changed (after restoring defaults).
    void NotifyAll() { m_sinks.FireOnChanged(DISPID_UNKNOWN); }
    void Notify(DISPID dispid) { m_sinks.FireOnChanged(dispid); }

private:
    PropertyNotifySinks m_sinks;
};

// Null out pointers answer E_POINTER; the getters of the components use these.
inline HRESULT GetBoolOut(VARIANT_BOOL* out, bool value) {
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
template <class T, class U> HRESULT GetValueOut(T* out, const U& value) {
    if (!out)
        return E_POINTER;
    *out = static_cast<T>(value);
    return S_OK;
}
// A new BSTR copy of the text; E_OUTOFMEMORY when it cannot be allocated.
HRESULT GetStringOut(BSTR* out, platform::WStringView text);
