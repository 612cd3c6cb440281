/*
 * Converts between the texts of a settings file and typed values. A numeric read passes through
 * two steps, first fetching the text as plain ASCII and then converting it whole. A failed read
 * returns false and leaves the caller's value as it was, so defaults can be loaded first and read
 * over. Doubles are written back as trimmed fixed-point text. The functions share no state.
 */
#include "objectmodel/SettingsValues.h"

#include <boost/lexical_cast.hpp>
#include <cstdio>
#include <string>

#include "core/NumberText.h"

using platform::WString;
using platform::WStringView;

namespace {

bool ReadText(const core::SettingsFile& file, WStringView section, WStringView key, std::string& ascii) {
    WString text;
    if (!file.ReadString(section, key, text) || text.empty())
        return false;
    ascii.clear();
    for (char16_t c : text) {
        // Without this test the cast would drop the high bits: U+0131 would become 0x31, the digit
        // '1'.
        if (c > 0x7f)
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    return true;
}

template <class T>
bool ReadLexical(const core::SettingsFile& file, WStringView section, WStringView key, T& value) {
    std::string ascii;
    if (!ReadText(file, section, key, ascii))
        return false;
    try {
        // A throw comes before the assignment, so "12 " or "12abc" leaves the value untouched.
        value = boost::lexical_cast<T>(ascii);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

} // namespace

bool ReadSettingString(const core::SettingsFile& file, WStringView section, WStringView key, WString& value) {
    WString text;
    if (!file.ReadString(section, key, text) || text.empty())
        return false;
    value = std::move(text);
    return true;
}

bool ReadSettingDouble(const core::SettingsFile& file, WStringView section, WStringView key, double& value) {
    return ReadLexical(file, section, key, value);
}

bool ReadSettingFloat(const core::SettingsFile& file, WStringView section, WStringView key, float& value) {
    return ReadLexical(file, section, key, value);
}

bool ReadSettingInt(const core::SettingsFile& file, WStringView section, WStringView key,
                    std::int32_t& value) {
    return ReadLexical(file, section, key, value);
}

WString FormatSettingDouble(double value, int decimals) {
    // The largest double has 309 digits before the point; with sign, point and terminator that
    // leaves room for 88 decimals.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        // With six decimals, 2.5 gives "2.500000" and then "2.5", and 1 ends at "1.0". Without a
        // point nothing is trimmed, so "100" keeps its zeros.
        while (text.size() > point + 2 && text.back() == '0')
            text.pop_back();
    }
    return platform::FromUtf8(text);
}

void WriteSettingDouble(const core::SettingsFile& file, WStringView section, WStringView key, double value,
                        int decimals) {
    file.WriteString(section, key, FormatSettingDouble(value, decimals));
}

HRESULT GetStringOut(BSTR* out, WStringView text) {
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}
