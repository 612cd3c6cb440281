// The user's number conventions.
#pragma once

#include "platform/Text.h"

namespace platform {

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG); "." when it cannot be had or is
// not a single character.
WChar GetUserDecimalSeparator();
// The same for a named locale ("de_DE.UTF-8", "C", ...).
WChar GetDecimalSeparatorOfLocale(const char* localeName);

} // namespace platform
