/*
 * Converts between numbers and the text the user sees or types. ParseDouble and FormatNumber share
 * one process-wide decimal separator, while the TryLexical functions don't consult it and leave
 * the conversion to Boost. FormatNumber also asks the installed provider for the display settings
 * each time it runs. A typed operator takes two steps: ParseOperatorPrefix gives its code and
 * length, and ApplyOperatorPrefix combines the number behind it with the current value.
 */
#include "core/NumberText.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Locale.h"

using platform::WChar;
using platform::WString;
using platform::WStringView;

namespace {

std::function<NumberDisplaySettings()> g_numberDisplaySettingsProvider;

// Read when the library loads.
WChar g_decimalSeparator = platform::GetUserDecimalSeparator();

bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsDigit(WChar c) {
    return c >= u'0' && c <= u'9';
}

// Only ASCII text converts; anything else cannot be a number.
bool ToAscii(WStringView text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (WChar c : text) {
        if (c == 0 || c > 0x7F)
            return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

} // namespace

void SetNumberDisplaySettingsProvider(std::function<NumberDisplaySettings()> provider) {
    g_numberDisplaySettingsProvider = std::move(provider);
}

NumberDisplaySettings GetNumberDisplaySettings() {
    return g_numberDisplaySettingsProvider ? g_numberDisplaySettingsProvider() : NumberDisplaySettings();
}

WChar GetDecimalSeparator() {
    return g_decimalSeparator;
}

void SetDecimalSeparator(WChar separator) {
    // A zero separator would match no typed character, so it falls back to the point.
    g_decimalSeparator = separator ? separator : u'.';
}

// Checks the text piece by piece while copying it into a plain form that from_chars reads without
// regard to locale. With a comma as separator, " -1,5e3 " becomes "-1.5e3" and gives -1500. The
// caller's value is written only on success.
bool ParseDouble(WStringView text, double& value) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    if (begin == end)
        return false;
    std::string ascii;
    std::size_t i = begin;
    if (text[i] == u'+' || text[i] == u'-') {
        // A plus sign is skipped, not copied, because from_chars refuses a leading one.
        if (text[i] == u'-')
            ascii.push_back('-');
        ++i;
    }
    bool digits = false;
    for (; i < end && IsDigit(text[i]); ++i, digits = true)
        ascii.push_back(static_cast<char>(text[i]));
    if (i < end && text[i] == g_decimalSeparator) {
        ascii.push_back('.');
        for (++i; i < end && IsDigit(text[i]); ++i, digits = true)
            ascii.push_back(static_cast<char>(text[i]));
    }
    // Digits on one side of the separator are enough: with a point, "5." and ".5" pass, but "."
    // alone doesn't.
    if (!digits)
        return false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            ascii.push_back(static_cast<char>(text[i++]));
        bool exponentDigits = false;
        for (; i < end && IsDigit(text[i]); ++i, exponentDigits = true)
            ascii.push_back(static_cast<char>(text[i]));
        if (!exponentDigits)
            return false;
    }
    // Anything left over, such as a unit or a second separator, makes the text no number.
    if (i != end)
        return false;
    double result = 0;
    auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    // A number outside the range of double, such as 1e999, also fails here.
    if (ec != std::errc() || ptr != ascii.data() + ascii.size())
        return false;
    value = result;
    return true;
}

bool TryLexicalDouble(WStringView text, double& value) {
    std::string ascii;
    if (!ToAscii(text, ascii))
        return false;
    try {
        value = boost::lexical_cast<double>(ascii);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

bool TryLexicalUnsigned(WStringView text, unsigned& value) {
    // Digits only: the lexical conversion alone would take "-1" as the largest unsigned value.
    if (text.empty())
        return false;
    for (WChar c : text)
        if (!IsDigit(c))
            return false;
    std::string ascii;
    ToAscii(text, ascii);
    // Digits alone can still be too large for an unsigned; the cast then throws and the answer is
    // false.
    try {
        value = boost::lexical_cast<unsigned>(ascii);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

bool HasFeetInchMarks(WStringView text) {
    return text.find_first_of(u"'\"") != WStringView::npos;
}

bool HasAngleMark(WStringView text) {
    return text.find(u'<') != WStringView::npos;
}

int ParseOperatorPrefix(WStringView text, int& length) {
    struct Prefix {
        WStringView text;
        int code;
    };
    // The first match wins, so "++" must stand before "+": otherwise "++5" would give length 1 and
    // leave "+5" behind.
    static constexpr Prefix kPrefixes[] = {{u"++", OperatorPrefix_Add},
                                           {u"+", OperatorPrefix_Add},
                                           {u"--", OperatorPrefix_Subtract},
                                           {u"*", OperatorPrefix_Multiply},
                                           {u"/", OperatorPrefix_Divide}};
    for (const Prefix& p : kPrefixes)
        if (text.starts_with(p.text)) {
            length = static_cast<int>(p.text.size());
            return p.code;
        }
    length = 0;
    return OperatorPrefix_None;
}

bool HasOperatorPrefix(WStringView text) {
    int length = 0;
    return ParseOperatorPrefix(text, length) != OperatorPrefix_None;
}

bool ApplyOperatorPrefix(int code, double typed, double& value) {
    switch (code) {
    case OperatorPrefix_Add:
        value += typed;
        return true;
    case OperatorPrefix_Subtract:
        value -= typed;
        return true;
    case OperatorPrefix_Multiply:
        value = typed * value;
        return true;
    case OperatorPrefix_Divide:
        if (typed == 0)
            return false;
        value /= typed;
        return true;
    // Without an operator the typed number simply replaces the value.
    default:
        value = typed;
        return true;
    }
}

WString FormatNumber(double value, int decimals) {
    NumberDisplaySettings settings = GetNumberDisplaySettings();
    if (decimals < 0)
        decimals = settings.decimalPlaces;
    // The settings may hold a negative count too; that means no decimals.
    if (decimals < 0)
        decimals = 0;
    // The first call only measures; the second writes the text, with its terminating zero landing
    // on the string's own.
    int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
    // Zeros may go only behind a decimal point, or 100 would shrink to 1. With two decimals 2.5
    // goes from "2.50" to "2.5", and 3 from "3.00" to "3.", whose point is removed next.
    if (decimals > 0 && !settings.showTrailingZeros && text.find('.') != std::string::npos)
        while (!text.empty() && text.back() == '0')
            text.pop_back();
    if (!text.empty() && (text.back() == '.' || text.back() == ','))
        text.pop_back();
    // A small negative number can round to nothing: -0.001 with two decimals is "-0.00", then
    // "-0." and "-0" once the zeros and the point are gone.
    if (text == "-0")
        text = "0";
    WString result = platform::FromUtf8(text);
    if (g_decimalSeparator != u'.')
        for (WChar& c : result)
            if (c == u'.')
                c = g_decimalSeparator;
    return result;
}

WString FormatStringV(WStringView pattern, const std::vector<WString>& args) {
    try {
        boost::format format(platform::ToUtf8(pattern));
        // Every format error throws except a wrong number of arguments: "%1% of %2%" with only "3"
        // gives "3 of ".
        format.exceptions(boost::io::all_error_bits ^
                          (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
        for (const WString& arg : args)
            format % platform::ToUtf8(arg);
        return platform::FromUtf8(format.str());
    } catch (const std::exception&) {
        return WString();
    }
}

WString FormatString(const char16_t* pattern, int count, ...) {
    std::vector<WString> args;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) {
        // The count must not exceed the number of strings passed, since va_arg can't detect the
        // end. A null string becomes an empty one, so the later arguments keep their positions.
        const char16_t* arg = va_arg(list, const char16_t*);
        args.emplace_back(arg ? arg : u"");
    }
    va_end(list);
    return FormatStringV(pattern ? WStringView(pattern) : WStringView(), args);
}
