// The document's style table, as far as the geometry objects read it so far.
#pragma once

#include <cstdint>

// Number of styles in the document's table (at least 1).
std::int32_t GetStyleCount();
void SetStyleCount(std::int32_t count);
// An index not below the number of styles, or negative (the unset -1), reads as 0.
std::int32_t ClampStyleIndex(std::int32_t index);
