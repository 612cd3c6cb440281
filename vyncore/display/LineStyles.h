// Line styles and their names, and the line-style textures of a device: white textures whose alpha holds,
// across a line, a soft edge around an opaque core as many rows high as the line is wide and, along it,
// the dash pattern of the style. The renderer's line-texture members are defined with these.
#pragma once

#include "com/BStr.h"
#include "com/HResult.h"
#include "platform/Text.h"

#include <cstdint>
#include <optional>

enum LineStyle_Type : std::uint32_t {
    LineStyle_Solid = 0,
    LineStyle_Dotted = 1,
    LineStyle_Dashed = 2,
    LineStyle_LongDashed = 3,
};

// "Solid", "Dotted", "Dashed", "Long Dashed"; null for any other index.
const char16_t* LineStyleName(std::uint32_t index);
// The index of the name without regard to case; 0 for a null, empty or unknown name.
std::uint32_t LineStyleFromName(const char16_t* name);
// E_POINTER for a null out; the out is cleared; E_FAIL for an index without a name.
HRESULT LineStyleNameToBstr(std::uint32_t index, BSTR* out);

// Writes one texture row of n texels with the style's on/off pattern, unit k texels: the period repeats
// until at least n texels are written (the last one whole).
void FillLineStyleRow(std::uint32_t* row, std::uint32_t n, std::uint32_t k, std::uint32_t style,
                      std::uint32_t onColor);
// n: the line width rounded to the nearest integer, halves to even.
std::int32_t RoundLineWidth(float width);
