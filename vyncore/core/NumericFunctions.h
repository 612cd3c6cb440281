// Small numeric functions: decimal rounding, powers of two, steps, divisors and angle interpolation.
#pragma once

#include <cstdint>

// The fractional part rounded to places decimals (halves away from zero), added back to the integer part.
double RoundToDecimalPlaces(double value, int places);
// The smallest power of two not below n; 0 gives 0.
uint32_t NextPowerOfTwo(uint32_t n);
// The multiple of step nearest to value, the upper one on a tie; 0 for a step of 0.
double RoundToStep(double value, double step);
int64_t GreatestCommonDivisor(int64_t a, int64_t b);
// Degrees: both angles reduced by 360 (keeping their sign), 360 added to a1 when a0 is larger, the result
// a0 + t (a1 - a0) reduced the same way.
double InterpolateAngle(double t, double a0, double a1);
