// Conversions between the translators' unit systems.
#pragma once

#include "kernel/exchange/HwTypes.h"

// The number of `from` units in one `to` unit, so that a length in file units divided by
// ConversionFactor(file units, document units) is in document units (for example
// ConversionFactor(HW_UNITS_MILLIMETERS, HW_UNITS_INCHES) = 25.4). 1 when either side is
// HW_UNITS_NONE or not a unit system.
double ConversionFactor(HwUnits from, HwUnits to);

// The length of one unit in millimetres; 0 for HW_UNITS_NONE and for values that are not units.
double HwUnitsInMillimeters(HwUnits units);

// The unit system whose unit is this many millimetres (within a relative 1e-6), or HW_UNITS_NONE.
HwUnits HwUnitsFromMillimeters(double millimeters);
