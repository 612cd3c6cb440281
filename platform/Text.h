// Text inside the program is UTF-16 (std::u16string); the OS boundary speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

using WChar = char16_t;
using WString = std::u16string;
using WStringView = std::u16string_view;

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(WStringView text);

// UTF-8 to UTF-16. The "ANSI code page" of this platform is UTF-8: bytes that do not form valid UTF-8
// are taken as Latin-1, so no input byte is lost.
WString FromUtf8(std::string_view text);

// Case folding of the Windows comparisons (CompareStringW with NORM_IGNORECASE for the characters we
// meet): ASCII and Latin-1 letters fold; other characters compare as they are.
WChar FoldCase(WChar c);
bool EqualsNoCase(WStringView a, WStringView b);
int CompareNoCase(WStringView a, WStringView b);
WString ToLower(WStringView text);
WString ToUpper(WStringView text);

// Trims blanks, tabs, carriage returns and line feeds at both ends.
WString Trim(WStringView text);

} // namespace platform
