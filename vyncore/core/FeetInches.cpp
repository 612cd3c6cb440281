/*
 * Converts lengths to and from feet-and-inch text. FormatFeetInches scales the value to inches,
 * rounds it to a binary fraction and splits it into feet, whole inches and a reduced fraction.
 * ParseFeetInches goes the other way: it cuts the text at its marks, has ParsePart read each side,
 * and scales the sum to the unit system. Both use the same glyph table. Nothing is stored between
 * calls, but the decimal separator and the default precision come from the number settings.
 */
#include "core/FeetInches.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "core/UnitSystems.h"

using platform::WChar;
using platform::WString;
using platform::WStringView;

namespace {

// The pairs are in lowest terms, as FormatFeetInches looks them up after reducing. The last column
// must equal numerator / denominator, because parsing adds it while formatting compares the
// integers.
constexpr FractionGlyph kFractionGlyphs[] = {
    {u'\u00BC', 1, 4, 0.25},  {u'\u00BD', 1, 2, 0.5},   {u'\u00BE', 3, 4, 0.75},  {u'\u215B', 1, 8, 0.125},
    {u'\u215C', 3, 8, 0.375}, {u'\u215D', 5, 8, 0.625}, {u'\u215E', 7, 8, 0.875},
};

// The longest precision written: 1/2^30 inch is far below any model tolerance.
constexpr int kMaxFractionBits = 30;

// The multiple of step nearest to value, the larger one when both are equally
// near; 0 for a step of 0.
double RoundToStepOf(double value, double step) {
    if (step == 0)
        return 0;
    double low = std::floor(value / step) * step;
    double high = low + step;
    // A tie goes up, also below zero: with step 0.5, 0.25 gives 0.5 and -0.25 gives 0.
    return value - low < high - value ? low : high;
}

bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

WString Number(long long n) {
    return platform::FromUtf8(std::to_string(n));
}

// One part (feet or inches) after its dashes became blanks and it was trimmed.
bool ParsePart(const WString& part, double& value) {
    if (part.find(GetDecimalSeparator()) != WString::npos)
        return ParseDouble(part, value);
    // back() needs a part that is not empty, which ParseFeetInches ensures. The glyph must come
    // last: "5½" gives 5 + 0.5, and "½" alone leaves whole at 0.
    if (const FractionGlyph* glyph = FindFractionGlyphEntry(part.back())) {
        WString rest = platform::Trim(WStringView(part).substr(0, part.size() - 1));
        double whole = 0;
        if (!rest.empty() && !ParseDouble(rest, whole))
            return false;
        value = whole + glyph->value;
        return true;
    }
    if (part.find(u'/') == WString::npos)
        return ParseDouble(part, value);
    // A fraction: "n/d" or "w n/d".
    std::vector<WString> tokens;
    // Splits at blanks. The dash of "6-1/2" is a blank by now, so it arrives as the tokens "6" and
    // "1/2".
    for (std::size_t i = 0; i < part.size();) {
        while (i < part.size() && IsBlank(part[i]))
            ++i;
        std::size_t start = i;
        while (i < part.size() && !IsBlank(part[i]))
            ++i;
        if (i > start)
            tokens.emplace_back(part.substr(start, i - start));
    }
    if (tokens.empty() || tokens.size() > 2)
        return false;
    const WString& fraction = tokens.back();
    // The last token must hold exactly one slash, so "1/2 3" and "1/2/3" are refused.
    std::size_t slash = fraction.find(u'/');
    if (slash == WString::npos || fraction.find(u'/', slash + 1) != WString::npos)
        return false;
    unsigned numerator = 0, denominator = 0, whole = 0;
    if (!TryLexicalUnsigned(WStringView(fraction).substr(0, slash), numerator) ||
        !TryLexicalUnsigned(WStringView(fraction).substr(slash + 1), denominator) || denominator == 0)
        return false;
    if (tokens.size() == 2 && !TryLexicalUnsigned(tokens.front(), whole))
        return false;
    // "6 1/2" gives 6 + 0.5 = 6.5, and "13/8" gives 1.625. The cast keeps the division from being
    // done in integers.
    value = whole + static_cast<double>(numerator) / denominator;
    return true;
}

} // namespace

// Compares the pair as given, so 2/4 finds nothing; callers reduce first.
WChar FindFractionGlyph(unsigned numerator, unsigned denominator) {
    for (const FractionGlyph& g : kFractionGlyphs)
        if (g.numerator == numerator && g.denominator == denominator)
            return g.glyph;
    return 0;
}

const FractionGlyph* FindFractionGlyphEntry(WChar glyph) {
    for (const FractionGlyph& g : kFractionGlyphs)
        if (g.glyph == glyph)
            return &g;
    return nullptr;
}

WString FormatFeetInches(double value, int unitSystem, int fractionBits) {
    if (fractionBits < 0)
        fractionBits = GetNumberDisplaySettings().fractionalDisplayPrecision;
    // Keeps the shift below within range for any precision passed in or configured.
    fractionBits = std::clamp(fractionBits, 0, kMaxFractionBits);
    const long long denominator = 1LL << fractionBits;
    double inches = value * UnitConversionFactor(unitSystem, UnitSystem_Inches);
    // Beyond this the whole inches no longer fit the integer arithmetic below.
    if (!std::isfinite(inches) || std::fabs(inches) >= 1e15)
        return FormatNumber(inches, 0) + u"\"";
    inches = RoundToStepOf(inches, 1.0 / static_cast<double>(denominator));
    // Anything within 1e-8 of a whole inch counts as that inch and gets no fraction.
    if (std::fabs(inches - std::round(inches)) < 1e-8)
        inches = std::round(inches);
    // Truncation goes toward zero, so for a negative length whole, feet and rest all carry the
    // sign while fraction does not. 66.5 inches gives whole 66, fraction 0.5, feet 5 and rest 6.
    const long long whole = static_cast<long long>(std::trunc(inches));
    const double fraction = std::fabs(inches - static_cast<double>(whole));

    WString text;
    const long long feet = whole / 12;
    long long rest = whole - 12 * feet;
    if (feet != 0) {
        text += Number(feet) + u"' ";
        // The sign already stands before the feet: -66.5 inches becomes -5' 6½", not -5' -6½".
        rest = std::llabs(rest);
    }
    if (rest != 0)
        text += Number(rest);
    bool wroteFraction = false;
    if (fractionBits != 0) {
        long long k = std::llround(fraction * static_cast<double>(denominator));
        if (k != 0) {
            // With denominator 16 a fraction of 0.375 gives k = 6 and g = 2, so 3/8, which has a
            // glyph. 3/16 has none and is spelled out, with a dash only when whole inches stand
            // before it.
            long long g = std::gcd(k, denominator);
            long long numerator = k / g, reduced = denominator / g;
            if (WChar glyph =
                    FindFractionGlyph(static_cast<unsigned>(numerator), static_cast<unsigned>(reduced)))
                text += glyph;
            else
                text += (rest != 0 ? u"-" : u"") + Number(numerator) + u"/" + Number(reduced);
            wroteFraction = true;
        }
    }
    if (rest == 0 && !wroteFraction)
        text += u"0";
    text += u"\"";
    // For -0.5 inch both feet and rest are 0 and neither could carry the sign, so it is put in
    // front here.
    if (inches < 0 && feet == 0 && rest == 0 && wroteFraction)
        text.insert(text.begin(), u'-');
    return text;
}

bool ParseFeetInches(WStringView input, int unitSystem, double& value) {
    WString text = platform::Trim(input);
    if (text.empty())
        return false;
    std::size_t feetMarks = 0, inchMarks = 0;
    for (WChar c : text) {
        feetMarks += c == u'\'';
        inchMarks += c == u'"';
    }
    // At least one mark is required, so a plain "12" is refused and left to other parsers. value
    // is not written on any failure.
    if (feetMarks + inchMarks == 0 || feetMarks > 1 || inchMarks > 1)
        return false;
    bool negative = false;
    std::size_t start = 0;
    // The leading sign is taken off here and applied to the whole sum at the end: -5' 6" is -66
    // inches, not -54.
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        start = 1;
    }
    std::size_t inchMark = text.find(u'"');
    if (inchMark != WString::npos && inchMark != text.size() - 1)
        return false;
    std::size_t inchEnd = inchMark == WString::npos ? text.size() : inchMark;
    std::size_t feetMark = text.find(u'\'');
    WString feetText, inchText;
    if (feetMark != WString::npos) {
        if (feetMark < start)
            return false;
        feetText = text.substr(start, feetMark - start);
        inchText = text.substr(feetMark + 1, inchEnd - feetMark - 1);
    } else {
        inchText = text.substr(start, inchEnd - start);
    }

    double parts[2] = {0, 0};
    bool any = false;
    WString* texts[2] = {&feetText, &inchText};
    for (int i = 0; i < 2; ++i) {
        // Inside a part a dash only separates and is never a sign, so 5' -6" reads like 5' 6".
        for (WChar& c : *texts[i])
            if (c == u'-')
                c = u' ';
        WString part = platform::Trim(*texts[i]);
        if (part.empty())
            continue;
        if (!ParsePart(part, parts[i]))
            return false;
        any = true;
    }
    if (!any)
        return false;
    double result = (parts[0] * 12 + parts[1]) * UnitConversionFactor(UnitSystem_Inches, unitSystem);
    value = negative ? -result : result;
    return true;
}
