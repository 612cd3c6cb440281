// Glyph outlines of installed scalable fonts, in font design units: the family found through fontconfig,
// the face loaded by FreeType unscaled and unhinted, each contour given as records of lines, quadratic
// splines (TrueType's off-curve points with their implied on-curve midpoints) and cubic Béziers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Text.h"

enum GlyphOutlineRecord_Type : std::uint16_t {
    GlyphOutline_Line = 1,
    // The current point, then off-curve points and a last on-curve point; between two off-curve points
    // their midpoint lies on the curve.
    GlyphOutline_QSpline = 2,
    // Two control points and an end point per Bézier.
    GlyphOutline_Cubic = 3,
};

struct GlyphOutlinePoint {
    double x = 0;
    double y = 0;
};

struct GlyphOutlineRecord {
    std::uint16_t type = GlyphOutline_Line;
    std::vector<GlyphOutlinePoint> points;
};

struct GlyphOutlineContour {
    GlyphOutlinePoint start;
    std::vector<GlyphOutlineRecord> records;
};

struct GlyphOutline {
    std::vector<GlyphOutlineContour> contours;
    // Pen advance in font units.
    double advance = 0;
};

class FontOutlineSource {
public:
    ~FontOutlineSource();

    // The installed scalable font of the family (matched without regard to case) in the asked weight and
    // slant, or its nearest face of the same family; null when no such family is installed or its file
    // cannot be opened.
    static std::unique_ptr<FontOutlineSource> Open(platform::WStringView family, bool bold, bool italic);
    // A font file, face 0 (tests and files that name their font).
    static std::unique_ptr<FontOutlineSource> OpenFile(const std::string& path);

    double GetEmSquare() const;
    double GetAscent() const;
    // A blank glyph gives no contours and its advance. False, without contours, when the font lacks the
    // character (the advance is then its missing glyph's) or FreeType fails on it (advance 0).
    bool GetGlyph(char32_t code, GlyphOutline& out) const;

private:
    struct Face;
    explicit FontOutlineSource(std::unique_ptr<Face> face);
    std::unique_ptr<Face> m_face;
};

// The family names of every installed scalable TrueType or OpenType font, each once, in ascending order
// of the UTF-16 comparison.
std::vector<platform::WString> ListScalableFontFamilies();
