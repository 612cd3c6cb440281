/*
 * Looks up a locale's decimal separator without changing the process-wide locale, and falls back
 * to a point when the lookup fails.
 */
#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

WChar GetDecimalSeparatorOfLocale(const char* localeName) {
    if (!localeName)
        return u'.';
    locale_t locale = ::newlocale(LC_NUMERIC_MASK, localeName, locale_t(0));
    if (locale == locale_t(0))
        return u'.';
    const char* radix = ::nl_langinfo_l(RADIXCHAR, locale);
    // Converted before freelocale, since radix may point into the locale's data.
    WString text = radix ? FromUtf8(radix) : WString();
    ::freelocale(locale);
    return text.size() == 1 ? text[0] : u'.';
}

WChar GetUserDecimalSeparator() {
    return GetDecimalSeparatorOfLocale("");
}

} // namespace platform
