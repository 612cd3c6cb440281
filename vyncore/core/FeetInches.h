// Feet-and-inch texts: 5' 6-1/2", 17⅜", with binary fractions of an inch down to 1/2^n and the fraction
// glyphs ¼ ½ ¾ ⅛ ⅜ ⅝ ⅞.
#pragma once

#include "platform/Text.h"

struct FractionGlyph {
    platform::WChar glyph;
    unsigned numerator;
    unsigned denominator;
    double value;
};
// The glyph of the reduced fraction; 0 when it has none.
platform::WChar FindFractionGlyph(unsigned numerator, unsigned denominator);
// The glyph's entry; null when the character is no fraction glyph.
const FractionGlyph* FindFractionGlyphEntry(platform::WChar glyph);

// The value (a length in the unit system) as feet and inches, rounded to 1/2^fractionBits inch (below 0:
// the UI's fractional display precision): feet, "' ", whole inches, a glyph or "-n/d", and the inch mark.
platform::WString FormatFeetInches(double value, int unitSystem, int fractionBits);

// Reads feet and inches ("5'", "6\"", "5'6", "5' 6-1/2\"", "-1' 3 3/8\"", "5½\"") into a length in the
// unit system. Mixed fractions are written "1 3/8" or "1-3/8"; "13/8" is thirteen eighths. False when the
// text is anything else.
bool ParseFeetInches(platform::WStringView text, int unitSystem, double& value);
