// The text factory: a line of text in an installed font as outline curves, planar surfaces filling them
// or solids extruded from them, on a base frame, with the capital M as high as asked.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "geometry/CComClassPtr.h"

class Curve;
class FontOutlineSource;
struct GlyphOutlineContour;

// One closed contour of a glyph: its outline in font units and the curve made from it.
struct GlyphContour {
    double startX = 0;
    double startY = 0;
    std::vector<std::uint16_t> recordTypes;
    CComClassPtr<Curve> curve;
};

// A font-unit point (gx, gy) of the glyph at the pen lands at origin + scale·(pen + gx)·x + scale·gy·y.
struct GlyphTransform {
    ParamPlane frame;
    double scale = 1;
    double pen = 0;
    Point3d Apply(double gx, double gy) const {
        return frame.origin + frame.xAxis * (scale * (pen + gx)) + frame.yAxis * (scale * gy);
    }
};

class TextFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"text")
    TextFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// Appends the contours of one glyph (none for a blank glyph or one the font lacks) and advances the pen
// in font units. In measuring mode only the highest y of the outline's points is taken (into top).
void AddGlyphOutline(char32_t code, const FontOutlineSource& font, double scale, const ParamPlane& frame,
                     double& pen, std::vector<GlyphContour>& contours, double* top);
// The contours of a decomposed outline as curves: lines and quadratic B-splines exactly, cubic Béziers as
// cubic pieces. Without contours (measuring mode, top given) only the top is raised.
void ParseGlyphOutline(const std::vector<GlyphOutlineContour>& outline, const GlyphTransform& transform,
                       std::vector<GlyphContour>* contours, double* top);

constexpr bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogatePair(char16_t high, char16_t low) {
    return IsHighSurrogate(high) && IsLowSurrogate(low);
}
constexpr char32_t CombineSurrogatePair(char16_t high, char16_t low) {
    return ((char32_t(high - 0xD800) << 10) | char32_t(low - 0xDC00)) + 0x10000;
}
