// Numbers as the user sees and types them: the locale's decimal separator, the UI's display settings,
// strict conversions of typed text, operator prefixes ("+5" adds 5 to the field's value), fixed-notation
// formatting and positional text templates ("%1%").
#pragma once

#include <functional>
#include <vector>

#include "platform/Text.h"

// The UI object's number display settings (ini keys "DecimalPlacesToDisplay", "ShowTrailingZeros",
// "FractionalDisplayPrecision"): fractions of feet-and-inch texts go down to 1/2^fractionalDisplayPrecision.
struct NumberDisplaySettings {
    int decimalPlaces = 2;
    bool showTrailingZeros = false;
    int fractionalDisplayPrecision = 3;
};

// Where the settings come from: the UI object installs its provider; without one the defaults above hold.
// Read on every call.
void SetNumberDisplaySettingsProvider(std::function<NumberDisplaySettings()> provider);
NumberDisplaySettings GetNumberDisplaySettings();

// The first character of the user locale's decimal separator, read once when the library loads ("." when
// it cannot be had).
platform::WChar GetDecimalSeparator();
// Replaces the separator for the rest of the process (tests use it to run under another locale's rules).
void SetDecimalSeparator(platform::WChar separator);

// A number in the user's notation: optional blanks, sign, digits with the locale's decimal separator, an
// optional exponent, optional blanks. False for empty text or anything else.
bool ParseDouble(platform::WStringView text, double& value);
// The whole text as a double / as an unsigned integer of digits only; false when it is anything else.
bool TryLexicalDouble(platform::WStringView text, double& value);
bool TryLexicalUnsigned(platform::WStringView text, unsigned& value);

// Holds "'" or the double quote.
bool HasFeetInchMarks(platform::WStringView text);
// Holds "<".
bool HasAngleMark(platform::WStringView text);

// Operator prefixes of typed values: the typed value t applied to the current value v.
enum OperatorPrefix_Type {
    OperatorPrefix_None = 0,     // t
    OperatorPrefix_Add = 1,      // "++" or "+": v + t
    OperatorPrefix_Subtract = 2, // "--": v - t
    OperatorPrefix_Multiply = 3, // "*": t x v
    OperatorPrefix_Divide = 4,   // "/": v / t, refused when t is 0
};
// The prefix the text starts with and its length (0 and 0 when none; a single "-" is a sign, no prefix).
int ParseOperatorPrefix(platform::WStringView text, int& length);
bool HasOperatorPrefix(platform::WStringView text);
// Applies the operator to value; false (value unchanged) for a division by 0.
bool ApplyOperatorPrefix(int code, double typed, double& value);

// Fixed notation with that many decimals (below 0: the UI's decimal places), trailing zeros removed unless
// the UI shows them, the locale's decimal separator, and "-0" shown as "0".
platform::WString FormatNumber(double value, int decimals);

// The pattern in Boost.Format's positional syntax ("%1%", "%2%", ...) filled with the strings in order:
// missing arguments print nothing, extra ones are ignored, and a malformed pattern gives "".
platform::WString FormatStringV(platform::WStringView pattern, const std::vector<platform::WString>& args);
// The same with count NUL-terminated UTF-16 strings (const char16_t*) after the count.
platform::WString FormatString(const char16_t* pattern, int count, ...);
