/*
 * Finds a font face through fontconfig or a file path, loads it with FreeType and turns glyphs
 * into contours of line, quadratic and cubic records. GetGlyph loads one glyph into the face's
 * slot, applies any synthetic bold or slant, and lets FT_Outline_Decompose drive the four
 * callbacks, which append to the caller's GlyphOutline through a DecomposeState. The face and its
 * glyph slot are shared by all calls on one source, so these calls must not overlap between
 * threads.
 */
#include "factories/curves/FontOutlineSource.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <set>
#include <strings.h>

#include "core/Log.h"

struct FontOutlineSource::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Synthetic styles fontconfig asks for when the family lacks the face.
    bool embolden = false;
    bool transformed = false;
    FT_Matrix matrix{};
    // The face goes first, because FT_Done_FreeType also destroys the faces of its library and a
    // later FT_Done_Face would touch freed memory. The null checks let a half-opened Face be
    // dropped at any stage.
    ~Face() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

namespace {

// Outlines are decomposed with the coordinates doubled, so that FreeType's implied midpoints of two
// off-curve points (an integer halving) stay exact; they are halved back here.
constexpr int kDecomposeShift = 1;

// Exact in double, including halves: design coordinates 101 and 104 arrive as 202 and 208,
// FreeType's midpoint is 205, and this returns 102.5.
GlyphOutlinePoint FromShifted(const FT_Vector* v) {
    return {double(v->x) / (1 << kDecomposeShift), double(v->y) / (1 << kDecomposeShift)};
}

// FreeType hands each callback only the new points, so current remembers where the last segment
// ended.
struct DecomposeState {
    GlyphOutline* outline = nullptr;
    GlyphOutlinePoint current;
};

// Extends the last record while the type stays the same, so a run of lines becomes one record. A
// contour must already exist, and the reference holds only until the records grow again.
GlyphOutlineRecord& RecordOfType(DecomposeState& state, std::uint16_t type) {
    auto& records = state.outline->contours.back().records;
    if (records.empty() || records.back().type != type)
        records.push_back({type, {}});
    return records.back();
}

int MoveTo(const FT_Vector* to, void* user) {
    auto& state = *static_cast<DecomposeState*>(user);
    state.current = FromShifted(to);
    state.outline->contours.push_back({state.current, {}});
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto& state = *static_cast<DecomposeState*>(user);
    // A nonzero return makes FT_Outline_Decompose stop with an error, which GetGlyph reports as
    // false.
    if (state.outline->contours.empty())
        return 1;
    state.current = FromShifted(to);
    RecordOfType(state, GlyphOutline_Line).points.push_back(state.current);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& state = *static_cast<DecomposeState*>(user);
    if (state.outline->contours.empty())
        return 1;
    const GlyphOutlinePoint c = FromShifted(control), end = FromShifted(to);
    auto& records = state.outline->contours.back().records;
    // A Bézier whose start is the midpoint of the previous control point and this one continues the
    // spline: the midpoint is implied again, as TrueType stores it.
    if (!records.empty() && records.back().type == GlyphOutline_QSpline &&
        records.back().points.size() >= 2) {
        auto& points = records.back().points;
        const GlyphOutlinePoint& previous = points[points.size() - 2];
        // Exact comparison works because the coordinates are halved integers. For points (0,4),
        // (2,4) and a new control point (4,4), the midpoint (2,4) equals current.
        if ((previous.x + c.x) / 2 == state.current.x && (previous.y + c.y) / 2 == state.current.y) {
            // The last on-curve point is overwritten, since it is now implied by its neighbours.
            // With end (4,0) the example's points become (0,4), (4,4), (4,0).
            points.back() = c;
            points.push_back(end);
            state.current = end;
            return 0;
        }
    }
    records.push_back({GlyphOutline_QSpline, {c, end}});
    state.current = end;
    return 0;
}

// Appends three points per call, so the length of a cubic record stays a multiple of three.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& state = *static_cast<DecomposeState*>(user);
    if (state.outline->contours.empty())
        return 1;
    auto& record = RecordOfType(state, GlyphOutline_Cubic);
    record.points.push_back(FromShifted(c1));
    record.points.push_back(FromShifted(c2));
    state.current = FromShifted(to);
    record.points.push_back(state.current);
    return 0;
}

// A font can list several family names, for instance in other languages, so each is compared until
// fontconfig has no further entry. The strings belong to the pattern and are not freed here.
bool FamilyMatches(FcPattern* match, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0)
            return true;
    return false;
}

// A pattern without a format entry is refused, as are formats such as Type 1 or bitmap fonts.
bool IsOutlineFormat(FcPattern* font) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch)
        return false;
    const char* text = reinterpret_cast<const char*>(format);
    // OpenType fonts with PostScript outlines report their CFF table.
    return strcasecmp(text, "TrueType") == 0 || strcasecmp(text, "CFF") == 0;
}

} // namespace

FontOutlineSource::FontOutlineSource(std::unique_ptr<Face> face) : m_face(std::move(face)) {}

// Defined here because unique_ptr needs the complete Face to delete it, and the header only
// declares that type.
FontOutlineSource::~FontOutlineSource() = default;

std::unique_ptr<FontOutlineSource> FontOutlineSource::OpenFile(const std::string& path) {
    auto face = std::make_unique<Face>();
    // FreeType returns nonzero on error, so the chain stops at the first failing step, and the
    // Face destructor then releases whatever was opened.
    if (FT_Init_FreeType(&face->library) || FT_New_Face(face->library, path.c_str(), 0, &face->face) ||
        !FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
        VYN_LOG("Unable to open the font file " << path);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<FontOutlineSource>(new FontOutlineSource(std::move(face)));
}

std::unique_ptr<FontOutlineSource> FontOutlineSource::Open(platform::WStringView family, bool bold,
                                                           bool italic) {
    const std::string name = platform::ToUtf8(family);
    if (name.empty() || !FcInit())
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions, the configuration's rules first and then the
    // defaults, before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return nullptr;
    std::unique_ptr<FontOutlineSource> source;
    // Points into match, which must therefore live until the face has been opened.
    FcChar8* file = nullptr;
    int index = 0;
    // Fontconfig always offers its best substitute; only a font of the asked family counts.
    if (FamilyMatches(match, name) && IsOutlineFormat(match) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // Selects the face inside a collection file; if the entry is missing, index stays 0.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        auto face = std::make_unique<Face>();
        if (FT_Init_FreeType(&face->library) ||
            FT_New_Face(face->library, reinterpret_cast<const char*>(file), index, &face->face) ||
            !FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
            VYN_LOG("Unable to open the font file " << reinterpret_cast<const char*>(file));
        } else {
            FcBool embolden = FcFalse;
            if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)
                face->embolden = true;
            FcMatrix* matrix = nullptr;
            // An identity matrix is ignored, so GetGlyph transforms only when the shape would
            // change.
            if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix &&
                (matrix->xx != 1 || matrix->xy != 0 || matrix->yx != 0 || matrix->yy != 1)) {
                face->transformed = true;
                // FreeType matrices use 16.16 fixed point: a shear of 0.2 becomes 13107, the
                // fraction of 13107.2 being cut off.
                face->matrix = {FT_Fixed(matrix->xx * 65536), FT_Fixed(matrix->xy * 65536),
                                FT_Fixed(matrix->yx * 65536), FT_Fixed(matrix->yy * 65536)};
            }
            source.reset(new FontOutlineSource(std::move(face)));
        }
    }
    FcPatternDestroy(match);
    return source;
}

double FontOutlineSource::GetEmSquare() const {
    return m_face->face->units_per_EM;
}

double FontOutlineSource::GetAscent() const {
    return m_face->face->ascender;
}

bool FontOutlineSource::GetGlyph(char32_t code, GlyphOutline& out) const {
    // Clears a reused outline, so every early return below leaves no contours from an earlier
    // glyph.
    out = GlyphOutline{};
    FT_Face face = m_face->face;
    // Without scaling, no character size has to be set and both points and advance come in font
    // units.
    constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0) {
        // A character the font lacks draws nothing but takes the room of the font's missing glyph.
        if (!FT_Load_Glyph(face, 0, kLoadFlags))
            out.advance = double(face->glyph->advance.x);
        return false;
    }
    if (FT_Load_Glyph(face, index, kLoadFlags))
        return false;
    FT_GlyphSlot slot = face->glyph;
    out.advance = double(slot->advance.x);
    // A glyph that is not an outline still succeeds, with its advance only.
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    FT_Outline& outline = slot->outline;
    if (m_face->embolden) {
        // Integer division: an em of 2048 gives a strength of 85. The advance grows by the same
        // amount, so the thickened glyph keeps its room.
        const FT_Pos strength = FT_Pos(face->units_per_EM / 24);
        FT_Outline_EmboldenXY(&outline, strength, strength);
        out.advance += double(strength);
    }
    // This runs after emboldening, so the slant applies to the thickened shape. Both change the
    // slot's outline in place, and the next load replaces it, so the effects do not add up.
    if (m_face->transformed)
        FT_Outline_Transform(&outline, &m_face->matrix);
    FT_Outline_Funcs funcs{};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    funcs.shift = kDecomposeShift;
    funcs.delta = 0;
    DecomposeState state;
    state.outline = &out;
    if (FT_Outline_Decompose(&outline, &funcs, &state)) {
        // Contours collected before the failure are dropped, so no partial glyph is returned.
        out.contours.clear();
        return false;
    }
    return true;
}

std::vector<platform::WString> ListScalableFontFamilies() {
    // The set removes the duplicates that arise when several faces share a family, and keeps the
    // names sorted.
    std::set<platform::WString> names;
    if (FcInit()) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Listed patterns carry only the properties named here, so the format must be requested
        // for IsOutlineFormat to find it.
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            if (!IsOutlineFormat(fonts->fonts[i]))
                continue;
            FcChar8* name = nullptr;
            for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
                names.insert(platform::FromUtf8(reinterpret_cast<const char*>(name)));
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    return {names.begin(), names.end()};
}
