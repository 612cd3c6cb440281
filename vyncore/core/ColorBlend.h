// Blends of packed 32-bit colours.
#pragma once

#include <cstdint>

// Each of the four bytes: a + t (b - a), rounded to the nearest integer (ties to even).
std::uint32_t LerpColor(double t, std::uint32_t a, std::uint32_t b);
// The same for the three low bytes; the top byte of the result is 0.
std::uint32_t LerpColorRGB(double t, std::uint32_t a, std::uint32_t b);
