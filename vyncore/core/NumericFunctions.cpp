/*
 * Independent, stateless helpers that round to decimals or steps, find powers of two and common
 * divisors, and interpolate angles.
 */
#include "core/NumericFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

double RoundToDecimalPlaces(double value, int places) {
    double whole = std::trunc(value);
    double fraction = value - whole;
    if (places < 0)
        places = 0;
    if (places > 15)
        places = 15;
    // Decimal conversion rounds as the C run-time's fixed conversion does.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", places, std::fabs(fraction));
    double rounded = std::strtod(text, nullptr);
    // The fraction can round up to a whole: -3.98 to one place gives "1.0", so the result is -4.
    if (rounded >= 1.0)
        return whole + (fraction < 0 ? -1.0 : 1.0);
    return whole + (fraction < 0 ? -rounded : rounded);
}

uint32_t NextPowerOfTwo(uint32_t n) {
    if (n == 0)
        return 0;
    uint32_t p = 1;
    // The second condition stops at the top bit; another shift would make p 0 and the loop
    // endless.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

double RoundToStep(double value, double step) {
    if (step == 0)
        return 0;
    double lower = std::floor(value / step) * step;
    double upper = lower + step;
    return (value - lower) < (upper - value) ? lower : upper;
}

int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b) {
        int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

double InterpolateAngle(double t, double a0, double a1) {
    a0 = std::fmod(a0, 360.0);
    a1 = std::fmod(a1, 360.0);
    // Keeps the sweep upward: from 350 to 10, a1 becomes 370, and halfway is 360, reduced to 0.
    if (a0 > a1)
        a1 += 360.0;
    return std::fmod(a0 + t * (a1 - a0), 360.0);
}
