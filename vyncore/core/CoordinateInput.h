// Typed distances, points and angles in the document's units: "5", "5 mm", "5' 6\"", "1 2 3", "1,2,3",
// "10<45" (a distance at an angle in degrees), "(1+2)(3)" or "1+2, sqrt(9)" (a point of expressions).
#pragma once

#include "platform/Text.h"

// True when the document shows distances as feet and inches: its unit system is inches or feet and its
// distance display is "Feet & Inches".
bool DocumentShowsFeetAndInches();

// A distance in the document's unit system: feet and inches when the text has marks, or a number with an
// optional unit label after it ("25.4 mm" in an inch document is 1).
bool ParseDistance(platform::WStringView text, double& value);
// Two or three feet-and-inch values, separated by commas or blanks ("5' 6\" 3'" is two values).
bool ParseFeetInchCoordinates(platform::WStringView text, int unitSystem, double& x, double& y, double& z);
// One to three distances separated by blanks (and commas when the decimal separator is "."): a single 0
// is the origin, two give z = 0. The outputs change only on success.
bool ParseCoordinates(platform::WStringView text, double& x, double& y, double& z);
// "distance<angle": x = d cos(a), y = d sin(a), with the angle in degrees.
bool ParsePolarInput(platform::WStringView text, double& x, double& y);
// Two or three expressions, split at top-level commas or written as parenthesised groups; x, y and z are
// set to 0 first.
bool ParseExpressionList(platform::WStringView text, double& x, double& y, double& z);
inline bool ParseFeetInchValues(platform::WStringView text, double& x, double& y, double& z) {
    return ParseExpressionList(text, x, y, z);
}

// The document's distance display: feet and inches (fraction bits = precision) or decimal (precision
// places); below 0 the UI's setting.
platform::WString FormatDistance(double value, int precision);
