// The document's style table, as far as the geometry objects read it so far: the number of styles and
// each style's colour (0x00RRGGBB; 0 means no colour of its own).
#pragma once

#include <cstdint>
#include <vector>

// Number of styles in the document's table (at least 1).
std::int32_t GetStyleCount();
void SetStyleCount(std::int32_t count);
// Replaces the table by one style per colour (at least one style remains, colour 0).
void SetStyleColors(const std::vector<std::uint32_t>& colors);
// An index not below the number of styles, or negative (the unset -1), reads as 0.
std::int32_t ClampStyleIndex(std::int32_t index);

// After ClampStyleIndex: 0xFF000000 | the style's colour.
std::uint32_t GetStyleColor(std::int32_t index);
// After ClampStyleIndex: -1 when the style has no colour of its own, else 0xFF000000 | colour.
std::int32_t GetStyleColorOrNone(std::int32_t index);
// The colour edges are drawn in: the same as GetStyleColor.
std::uint32_t GetStyleDisplayColor(std::int32_t index);
