// Colour-only access to the style table for code written before the table held named styles: the count
// and replacing the table by unnamed styles. New code uses StyleList.h (named ObjectStyle entries).
#pragma once

#include <cstdint>
#include <vector>

#include "document/StyleList.h"

// Number of styles in the table.
std::int32_t GetStyleCount();
// Cuts the table to the count or appends unnamed styles of colour 0 (at least one style remains).
void SetStyleCount(std::int32_t count);
// Replaces the table by one unnamed style per colour (at least one style remains, colour 0).
void SetStyleColors(const std::vector<std::uint32_t>& colors);
