// Spirals and helices about the z axis, fitted as cubic B-splines.
#pragma once

#include "kernel/nlib/NBasis.h"
#include "kernel/nlib/gw_Records.h"

#include <cstdint>

// The spiral from angle 0 to turns · 2π (clockwise seen from +z when direction is -1): at the fraction s
// of the way its radius is r0 + (r1 - r0) s and its height length · s, with values = {length, r0, r1,
// turns}. The curve is a cubic through points and tangents of the spiral, with spans added until it lies
// within *tolerance of the spiral (1e-6 when *tolerance is not positive); *tolerance receives the
// deviation reached. flags is read and must be 0. Parameter: the angle in radians. Fails for turns ≤ 0, a
// negative radius, a direction other than ±1, or a spiral that is a single point.
int16_t N_appcSpiral(const double values[4], int16_t direction, const int32_t* flags, double* tolerance,
                     gw_curve*& curve, gw_Bracket& bracket);

// The closed form of that spiral at the angle fraction s.
gw_point N_spiralPoint(const double values[4], int16_t direction, double s);
