/*
 * Rests on one table, the length of each unit in millimetres: the reverse lookup scans it, and the
 * factor between two systems is a quotient of two entries.
 */
#include "kernel/exchange/HwUnits.h"

#include <cmath>

double HwUnitsInMillimeters(HwUnits units) {
    switch (units) {
    case HW_UNITS_INCHES:
        return 25.4;
    case HW_UNITS_MILLIMETERS:
        return 1;
    case HW_UNITS_FEET:
        return 304.8;
    case HW_UNITS_MILES:
        return 1609344;
    case HW_UNITS_METERS:
        return 1000;
    case HW_UNITS_KILOMETERS:
        return 1e6;
    case HW_UNITS_MILS:
        return 0.0254;
    case HW_UNITS_MICRONS:
        return 0.001;
    case HW_UNITS_CENTIMETERS:
        return 10;
    case HW_UNITS_MICROINCHES:
        return 0.0000254;
    default:
        return 0;
    }
}

HwUnits HwUnitsFromMillimeters(double millimeters) {
    // The negated comparison also turns away not-a-number, which fails the test.
    if (!(millimeters > 0) || !std::isfinite(millimeters))
        return HW_UNITS_NONE;
    // A value in this range that is no unit has length 0, so its tolerance is 0 too and it cannot
    // match.
    for (int i = HW_UNITS_INCHES; i < HW_UNITS_NONE; ++i) {
        double mm = HwUnitsInMillimeters(static_cast<HwUnits>(i));
        if (std::fabs(mm - millimeters) <= 1e-6 * mm)
            return static_cast<HwUnits>(i);
    }
    return HW_UNITS_NONE;
}

double ConversionFactor(HwUnits from, HwUnits to) {
    double a = HwUnitsInMillimeters(from), b = HwUnitsInMillimeters(to);
    if (a <= 0 || b <= 0)
        return 1;
    return b / a;
}
