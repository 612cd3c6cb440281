/*
 * Turns typed text into distances and points, and formats distances for display. The parsers try
 * the more specific reading first: feet and inches when the document has units and the text has
 * marks, then plain numbers with an optional unit label. Point parsers cut the text into pieces
 * and pass each one to ParseDistance, ParseFeetInches or EvaluateExpression. The unit system comes
 * from the geometry database, and the decimal separator decides whether a comma can separate
 * values.
 */
#include "core/CoordinateInput.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "core/ExpressionEvaluator.h"
#include "core/FeetInches.h"
#include "core/NumberText.h"
#include "core/UnitSystems.h"
#include "document/GeometryDatabase.h"

using platform::WChar;
using platform::WString;
using platform::WStringView;

namespace {

bool IsDigit(WChar c) {
    return c >= u'0' && c <= u'9';
}

bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The non-empty pieces between separators.
std::vector<WString> Split(WStringView text, WStringView separators) {
    std::vector<WString> pieces;
    std::size_t start = 0;
    // The index runs one past the end so that the last piece is closed by the same branch as the
    // others.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || separators.find(text[i]) != WStringView::npos) {
            if (i > start)
                pieces.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    return pieces;
}

// Here last is inclusive, and a single blank stands between tokens whatever separated them in the
// input.
WString Join(const std::vector<WString>& tokens, std::size_t first, std::size_t last) {
    WString text;
    for (std::size_t i = first; i <= last; ++i) {
        if (i > first)
            text += u' ';
        text += tokens[i];
    }
    return text;
}

// Splits at commas outside parentheses. False for a ")" without its "(", a leading comma or an empty
// piece; pieces stays empty unless there are 2 or 3.
bool SplitAtTopLevelCommas(WStringView text, std::vector<WString>& pieces) {
    pieces.clear();
    if (!text.empty() && text[0] == u',')
        return false;
    std::vector<WString> found;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == u'(') {
            ++depth;
        } else if (i < text.size() && text[i] == u')') {
            if (--depth < 0)
                return false;
        } else if (i == text.size() || (text[i] == u',' && depth == 0)) {
            // Catches an empty piece in the middle ("1,,2"), at the end ("1,2,") and in empty
            // text, where i and start are both 0.
            if (i == start)
                return false;
            found.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Any other count still returns true with pieces empty, which tells ParseExpressionList to try
    // parenthesised groups.
    if (found.size() == 2 || found.size() == 3)
        pieces = std::move(found);
    return true;
}

// The contents of parenthesised groups written one after another. False for a ")" without its "(";
// groups stays empty when anything but white space stands between them, a group is empty, or there are
// not 2 or 3.
bool SplitParenthesisedGroups(WStringView text, std::vector<WString>& groups) {
    groups.clear();
    std::vector<WString> found;
    bool discard = false;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        WChar c = text[i];
        if (c == u'(') {
            // Only the outermost "(" sets the start, so inner parentheses stay in the piece:
            // "((1+2)*3)(4)" gives "(1+2)*3" and "4".
            if (depth++ == 0)
                start = i + 1;
        } else if (c == u')') {
            if (depth == 0)
                return false;
            if (--depth == 0) {
                // The scan goes on after a discard because an unmatched ")" further on must still
                // return false.
                if (i == start)
                    discard = true;
                found.emplace_back(text.substr(start, i - start));
            }
        } else if (depth == 0 && !IsBlank(c)) {
            discard = true;
        }
    }
    if (depth != 0)
        discard = true;
    if (!discard && (found.size() == 2 || found.size() == 3))
        groups = std::move(found);
    return true;
}

int DocumentUnitSystem() {
    return GetGeometryDatabase()->GetUnits();
}

} // namespace

bool DocumentShowsFeetAndInches() {
    const GeometryDatabase* database = GetGeometryDatabase();
    const int units = database->GetUnits();
    return (units == UnitSystem_Inches || units == UnitSystem_Feet) &&
           database->GetDistanceDisplay() == DistanceDisplay_FeetInches;
}

bool ParseDistance(WStringView input, double& value) {
    const int unitSystem = DocumentUnitSystem();
    if (unitSystem != UnitSystem_None && HasFeetInchMarks(input) && ParseFeetInches(input, unitSystem, value))
        return true;
    WString text(input);
    double factor = 1;
    if (unitSystem != UnitSystem_None) {
        text = platform::Trim(input);
        const WChar separator = GetDecimalSeparator();
        std::size_t start = text.size();
        // Walks back from the end over the label, stopping at a digit, a blank or the decimal
        // separator. At least one character is left for the number.
        while (start > 1 && !IsDigit(text[start - 1]) && !IsBlank(text[start - 1]) &&
               text[start - 1] != separator)
            --start;
        if (start < text.size()) {
            // A label that is not recognised (0) is not cut off, so ParseDouble gets the whole
            // text. For "25.4 mm" in an inch document the label is "mm", the text becomes "25.4 "
            // and the factor 1/25.4.
            if (int unit = ParseUnitLabel(WStringView(text).substr(start))) {
                text.resize(start);
                factor = UnitConversionFactor(unit, unitSystem);
            }
        }
    }
    double number = 0;
    if (!ParseDouble(text, number))
        return false;
    value = factor * number;
    return true;
}

bool ParseFeetInchCoordinates(WStringView text, int unitSystem, double& x, double& y, double& z) {
    std::vector<WString> parts;
    if (text.find(u',') != WStringView::npos) {
        parts = Split(text, u",");
    } else {
        std::vector<WString> tokens = Split(text, u" \t");
        // The search below parses up to every end for each start. With 30 tokens that is at most
        // 30 + 29 + ... + 1 = 465 attempts.
        if (tokens.size() > 30)
            return false;
        double ignored = 0;
        for (std::size_t i = 0; i < tokens.size();) {
            std::size_t last = i;
            // The longest run that parses wins, so the loop does not stop at the first failure.
            // For 5' 6" 3' the run from token 0 ends at token 1, and the 3' starts the second
            // part.
            for (std::size_t j = i; j < tokens.size(); ++j)
                if (ParseFeetInches(Join(tokens, i, j), unitSystem, ignored))
                    last = j;
            // When no run parses, last is still i: the token becomes a part of its own and is
            // judged below.
            parts.push_back(Join(tokens, i, last));
            i = last + 1;
        }
    }
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    const bool marks = HasFeetInchMarks(text);
    double values[3] = {0, 0, 0};
    // In a text with marks, a part that is not feet and inches may still be a plain distance.
    // Results collect in values, so the outputs stay unchanged on failure and a missing third part
    // is 0.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!ParseFeetInches(parts[i], unitSystem, values[i]) &&
            !(marks && ParseDistance(parts[i], values[i])))
            return false;
    x = values[0];
    y = values[1];
    z = values[2];
    return true;
}

bool ParseCoordinates(WStringView text, double& x, double& y, double& z) {
    const int unitSystem = DocumentUnitSystem();
    if (unitSystem != UnitSystem_None && HasFeetInchMarks(text) &&
        ParseFeetInchCoordinates(text, unitSystem, x, y, z))
        return true;
    // When the decimal separator is a comma, the comma belongs to the number: "1,5 2" is the two
    // values 1.5 and 2.
    std::vector<WString> tokens = Split(text, GetDecimalSeparator() == u'.' ? u" \n\r\t," : u" \n\r\t");
    if (tokens.empty() || tokens.size() > 3)
        return false;
    double values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (!ParseDistance(tokens[i], values[i]))
            return false;
    // A lone "5" is refused as a point, although ParseDistance accepts it.
    if (tokens.size() == 1 && values[0] != 0)
        return false;
    x = values[0];
    y = values[1];
    z = values[2];
    return true;
}

bool ParsePolarInput(WStringView text, double& x, double& y) {
    std::size_t mark = text.find(u'<');
    if (mark == WStringView::npos || text.find(u'<', mark + 1) != WStringView::npos)
        return false;
    double distance = 0, angle = 0;
    // The distance may carry a unit label or marks; the angle is a bare number.
    if (!ParseDistance(text.substr(0, mark), distance) || !ParseDouble(text.substr(mark + 1), angle))
        return false;
    // "10<45" gives x and y of about 7.07 each.
    const double radians = angle * std::numbers::pi / 180;
    x = distance * std::cos(radians);
    y = distance * std::sin(radians);
    return true;
}

bool ParseExpressionList(WStringView text, double& x, double& y, double& z) {
    // Expressions are evaluated straight into the outputs, so after a failure some of them may
    // already be set, unlike in ParseCoordinates.
    x = y = z = 0;
    if (text.empty())
        return false;
    std::vector<WString> pieces;
    if (GetDecimalSeparator() == u'.' && !SplitAtTopLevelCommas(text, pieces))
        return false;
    // "(1+2)(3)" has no top-level comma, so the first split leaves pieces empty and the groups
    // "1+2" and "3" are found here.
    if (pieces.empty() && !SplitParenthesisedGroups(text, pieces))
        return false;
    if (pieces.size() != 2 && pieces.size() != 3)
        return false;
    double* outputs[3] = {&x, &y, &z};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!EvaluateExpression(pieces[i], *outputs[i]))
            return false;
    return true;
}

WString FormatDistance(double value, int precision) {
    if (DocumentShowsFeetAndInches())
        return FormatFeetInches(value, DocumentUnitSystem(), precision);
    return FormatNumber(value, precision);
}
