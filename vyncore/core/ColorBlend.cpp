/*
 * Blends two packed colours byte by byte; both entry points share one loop and differ only in how
 * many low bytes it covers.
 */
#include "core/ColorBlend.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint32_t LerpBytes(double t, std::uint32_t a, std::uint32_t b, int bytes) {
    std::uint32_t result = 0;
    for (int i = 0; i < bytes; ++i) {
        int shift = 8 * i;
        double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        double c = std::nearbyint(ca + t * (cb - ca));
        // A t outside 0 to 1 can leave the byte range, and the excess would spill into the next
        // byte.
        c = std::clamp(c, 0.0, 255.0);
        result |= static_cast<std::uint32_t>(c) << shift;
    }
    return result;
}

} // namespace

std::uint32_t LerpColor(double t, std::uint32_t a, std::uint32_t b) {
    return LerpBytes(t, a, b, 4);
}

std::uint32_t LerpColorRGB(double t, std::uint32_t a, std::uint32_t b) {
    return LerpBytes(t, a, b, 3);
}
