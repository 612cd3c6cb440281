// The document's unit systems and distance displays: names, labels, conversion factors, and the switch of
// the document's unit system that rescales every object as one step.
#pragma once

#include <cstdint>

#include "platform/Text.h"

class GeometryDatabase;

enum UnitSystem_Type : std::int32_t {
    UnitSystem_None = 0,
    UnitSystem_Millimeters = 1,
    UnitSystem_Centimeters = 2,
    UnitSystem_Meters = 3,
    UnitSystem_Kilometers = 4,
    UnitSystem_Inches = 5,
    UnitSystem_Feet = 6,
    UnitSystem_Miles = 7,
};

enum DistanceDisplay_Type : std::int32_t {
    DistanceDisplay_Decimal = 0,
    DistanceDisplay_FeetInches = 1,
};

// "No unit system" for any code outside 1 to 7.
platform::WString GetUnitSystemName(std::int32_t code);
// The code whose name equals the text (ignoring case); 0 when none.
std::int32_t ParseUnitSystemName(platform::WStringView text);
platform::WString GetDistanceDisplayName(std::int32_t code);
std::int32_t ParseDistanceDisplayName(platform::WStringView text);

// The 3DM file's unit-system codes; 0 for codes outside the table.
std::int32_t ToOpenNurbsUnitSystem(std::int32_t code);
std::int32_t FromOpenNurbsUnitSystem(std::int32_t openNurbsCode);
// The factor by which a length in `from` units is multiplied to be in `to` units; 1 when either is 0.
double UnitConversionFactor(std::int32_t from, std::int32_t to);

// Empty for 0; the strings-table text of the label for 1 to 7; other codes leave the text unchanged.
void GetUnitLabel(std::int32_t code, platform::WString& text);
// The label of the document's unit system.
platform::WString GetCurrentUnitLabel();
// The first code from 1 to 7 whose label equals the text (ignoring case); 0 when none.
std::int32_t ParseUnitLabel(platform::WStringView text);

// Equal codes: nothing. Scaling off, or either code 0: only the unit system changes. Otherwise the
// document's objects are rescaled (ScaleDocumentForUnitChange) through the runner of the internal command
// "Change unit system", or directly when no runner is installed (as one undo step of that name unless a
// command is already recording). False when an object could not be scaled.
bool ChangeUnitSystem(std::int32_t from, std::int32_t to);
// Runs the scaling step as one undoable command of that name; installed by the command manager.
using UnitChangeCommandRunner = void (*)(const char16_t* commandName, void (*step)());
void SetUnitChangeCommandRunner(UnitChangeCommandRunner runner);

// Rescales every top-level object of the document from its unit system to `to`, replacing each by its
// transformed copy with the old one's selection, display state and hidden flags, then sets the unit
// system. Each replacement is recorded with the undo manager. An object whose copy cannot be made stays in
// place unscaled; false when that happened.
bool ScaleDocumentForUnitChange(GeometryDatabase& database, std::int32_t to);
