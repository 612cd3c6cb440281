/*
 * Finds the interface font, rasterises its characters on demand into one atlas texture and lays
 * text out as sprite quads. DrawText measures the lines first, which already loads their glyphs,
 * then places each glyph from a pen position and a baseline. GetGlyph locks the atlas when it has
 * a bitmap to add and leaves it locked, so whoever calls it must finish with UnlockAtlas before
 * the quads are drawn. The Direct3D methods at the end create a sprite and a text renderer for a
 * device record on first use and keep them there.
 */
#include "display/TextRenderer.h"

#include "core/Log.h"
#include "display/Direct3D.h"
#include "ui/ScreenDpi.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

InterfaceFontProvider g_fontProvider;

constexpr std::uint32_t kAtlasSize = 512;

// Joins surrogate pairs: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
// without its partner passes through unchanged.
std::u32string ToCodePoints(platform::WStringView text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

// Text renderers that already exist keep their font; the new provider counts for them only after
// ReleaseTextRenderers.
void SetInterfaceFontProvider(InterfaceFontProvider provider) {
    g_fontProvider = std::move(provider);
}

// At 96 dpi, 9 points give −12.
std::int32_t FontHeightForPoints(int dpi, float points) {
    return -std::int32_t(std::lround(double(dpi) * double(points) / 72.0));
}

// The provider receives the defaults already filled in, so it may change just one of them. On
// failure the description is left at its default values.
bool GetFontInfo(FontDescription& description) {
    description = FontDescription{};
    platform::WString name = u"DejaVu Sans";
    float points = 9.0f;
    if (g_fontProvider)
        g_fontProvider(name, points);
    if (name.empty() || points == 0.0f)
        return false;
    const std::string family = platform::ToUtf8(name);
    if (!FcInit())
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Both substitutions must come before FcFontMatch, which expects a pattern completed by the
    // configuration's rules and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match) {
        // Fontconfig always offers its best substitute; only a font of the asked family counts.
        FcChar8* matchedFamily = nullptr;
        FcChar8* file = nullptr;
        // A font can carry several family names, so each is compared, ignoring case. The strings
        // belong to the match and are copied into the description before it is destroyed.
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i) {
            if (strcasecmp(reinterpret_cast<const char*>(matchedFamily), family.c_str()) == 0 &&
                FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                description.faceName = reinterpret_cast<const char*>(matchedFamily);
                description.file = reinterpret_cast<const char*>(file);
                found = true;
                break;
            }
        }
        FcPatternDestroy(match);
    }
    if (!found) {
        description = FontDescription{};
        return false;
    }
    description.height = FontHeightForPoints(GetScreenDpiY(), points);
    return true;
}

// Owns the FreeType handles. The face must go before its library, and the null tests let a
// half-finished Create clean up.
struct TextRenderer::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

TextRenderer::TextRenderer(DeviceRecord& record, const FontDescription& description)
    : m_record(record), m_description(description), m_face(std::make_unique<Face>()) {}

// Defined here because the unique_ptr needs the complete Face type to delete it.
TextRenderer::~TextRenderer() = default;

std::unique_ptr<TextRenderer> TextRenderer::Create(DeviceRecord& record, const FontDescription& description) {
    std::unique_ptr<TextRenderer> renderer(new TextRenderer(record, description));
    Face& f = *renderer->m_face;
    // FreeType returns non-zero on failure, so the face is opened only once the library is ready.
    if (FT_Init_FreeType(&f.library) || FT_New_Face(f.library, description.file.c_str(), 0, &f.face)) {
        VYN_LOG("Unable to open the font file " << description.file);
        return nullptr;
    }
    // A negative height is the character height (the em) in pixels; a positive one the cell height.
    const FT_UInt pixels = FT_UInt(std::max(1, std::abs(description.height)));
    FT_Set_Pixel_Sizes(f.face, 0, pixels);
    // FreeType's metrics are in 1/64 pixel and the descender is negative: 704 and −192 give an
    // ascender of 11 and a line height of (704 + 192) / 64 = 14.
    renderer->m_ascender = std::int32_t(f.face->size->metrics.ascender >> 6);
    renderer->m_lineHeight =
        std::int32_t((f.face->size->metrics.ascender - f.face->size->metrics.descender) >> 6);
    HRESULT hr =
        record.device->CreateTexture(kAtlasSize, kAtlasSize, false, PixelFormat::A8R8G8B8, renderer->m_atlas);
    if (FAILED(hr) || !renderer->m_atlas) {
        VYN_LOG("CreateTexture failed hr = " << (FAILED(hr) ? hr : E_FAIL));
        return nullptr;
    }
    return renderer;
}

// The returned pointer stays good until a later call restarts the atlas and clears the map. A code
// that fails to load is answered with the glyph of '?', or null when that fails too. A character
// the font merely lacks is no failure: FreeType loads the font's missing-glyph shape.
const TextRenderer::Glyph* TextRenderer::GetGlyph(char32_t code) {
    if (auto found = m_glyphs.find(code); found != m_glyphs.end())
        return &found->second;
    FT_Face face = m_face->face;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
        return code == U'?' ? nullptr : GetGlyph(U'?');
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    Glyph glyph;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.advance = std::int32_t(face->glyph->advance.x >> 6);
    const std::int32_t w = std::int32_t(bitmap.width), h = std::int32_t(bitmap.rows);
    // A blank such as a space has no bitmap; it is cached with an empty atlas rectangle and still
    // moves the pen.
    if (w > 0 && h > 0) {
        // Shelf packing with a one-texel gap; a full atlas starts over (the old glyphs are dropped).
        if (m_penX + w + 1 > std::int32_t(kAtlasSize)) {
            // With the pen at 505, a glyph 8 wide needs 505 + 8 + 1 = 514 texels and so starts a
            // new row.
            m_penX = 0;
            m_penY += m_rowHeight + 1;
            m_rowHeight = 0;
        }
        if (m_penY + h + 1 > std::int32_t(kAtlasSize) || w + 1 > std::int32_t(kAtlasSize)) {
            m_glyphs.clear();
            m_penX = m_penY = m_rowHeight = 0;
        }
        // The atlas stays locked while a call adds glyphs and is uploaded once at its end.
        if (!m_atlasBits) {
            // A non-null m_atlasBits is the sign that the atlas is locked. After a failed lock
            // nothing is cached, so the next request tries again.
            void* bits = nullptr;
            if (FAILED(m_atlas->LockRect(0, 0, &m_atlasPitch, &bits)) || !bits)
                return nullptr;
            m_atlasBits = static_cast<std::uint8_t*>(bits);
        }
        // Coverage becomes the alpha of a white texel, 0x80 giving 0x80FFFFFF, so the vertex
        // colour alone tints the text.
        for (std::int32_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(m_atlasBits + (m_penY + y) * m_atlasPitch);
            for (std::int32_t x = 0; x < w; ++x)
                row[m_penX + x] = (std::uint32_t(bitmap.buffer[y * bitmap.pitch + x]) << 24) | 0xFFFFFF;
        }
        glyph.atlas = {m_penX, m_penY, m_penX + w, m_penY + h};
        m_penX += w + 1;
        m_rowHeight = std::max(m_rowHeight, h);
    }
    return &m_glyphs.emplace(code, glyph).first->second;
}

void TextRenderer::UnlockAtlas() {
    if (!m_atlasBits)
        return;
    m_atlasBits = nullptr;
    m_atlas->UnlockRect(0, 0);
}

// Adds up the advances without kerning; a character with no glyph adds nothing, just as DrawText
// skips it.
std::int32_t TextRenderer::LineWidth(std::u32string_view line) {
    std::int32_t width = 0;
    for (char32_t c : line)
        if (const Glyph* g = GetGlyph(c))
            width += g->advance;
    return width;
}

// A sprite passed in must be between Begin and End, and its quads refer to this renderer's atlas
// until that End.
std::int32_t TextRenderer::DrawText(Sprite* sprite, platform::WStringView text, SpriteRect& rect,
                                    std::uint32_t format, std::uint32_t color) {
    const std::u32string all = ToCodePoints(text);
    std::vector<std::u32string> lines;
    if (format & DT_SINGLELINE) {
        std::u32string one;
        for (char32_t c : all)
            if (c != U'\n' && c != U'\r')
                one.push_back(c);
        lines.push_back(one);
    } else {
        // The last line is added even when empty, so "a\n" counts as two lines and empty text as
        // one.
        std::u32string current;
        for (char32_t c : all) {
            if (c == U'\n') {
                lines.push_back(current);
                current.clear();
            } else if (c != U'\r') {
                current.push_back(c);
            }
        }
        lines.push_back(current);
    }
    std::int32_t widest = 0;
    std::vector<std::int32_t> widths;
    for (const auto& line : lines) {
        widths.push_back(LineWidth(line));
        widest = std::max(widest, widths.back());
    }
    const std::int32_t height = std::int32_t(lines.size()) * m_lineHeight;
    // Measuring may have added glyphs, so the atlas is unlocked on this path as well.
    if (format & DT_CALCRECT) {
        UnlockAtlas();
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    std::int32_t top = rect.top;
    // Vertical alignment applies to single lines only: a 14-pixel line centred between 10 and 40
    // starts at 10 + (30 − 14) / 2 = 18.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = rect.top + (rect.bottom - rect.top - m_lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect.bottom - m_lineHeight;
    }
    Sprite own(m_record);
    Sprite* target = sprite;
    if (!target) {
        own.Begin(D3DXSPRITE_ALPHABLEND);
        target = &own;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int32_t x = rect.left;
        if (format & DT_CENTER)
            x = rect.left + (rect.right - rect.left - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x = rect.right - widths[i];
        const std::int32_t baseline = top + std::int32_t(i) * m_lineHeight + m_ascender;
        for (char32_t c : lines[i]) {
            const Glyph* g = GetGlyph(c);
            if (!g)
                continue;
            // FreeType gives the bitmap's top as a distance up from the baseline, hence the
            // subtraction.
            const std::int32_t gx = x + g->left, gy = baseline - g->top;
            // Clipping drops whole glyphs: one 8 wide at x = 95 in a rectangle ending at 100 is
            // left out, yet the pen still moves past it.
            const bool visible = (format & DT_NOCLIP) ||
                                 (gx >= rect.left && gx + (g->atlas.right - g->atlas.left) <= rect.right &&
                                  gy >= rect.top && gy + (g->atlas.bottom - g->atlas.top) <= rect.bottom);
            if (g->atlas.right > g->atlas.left && visible)
                target->Draw(m_atlas.get(), g->atlas, float(gx), float(gy), color);
            x += g->advance;
        }
    }
    // The upload has to precede End, which draws from the atlas.
    UnlockAtlas();
    if (target == &own)
        own.End();
    return height;
}

// ---- The renderer's sprite and text renderer

HRESULT Direct3D::GetSprite(DeviceRecord& record, Sprite*& sprite) {
    // The record keeps ownership; the caller gets a borrowed pointer, null on failure.
    sprite = nullptr;
    if (!record.sprite) {
        if (!record.device) {
            VYN_LOG("Sprite is NULL");
            return E_FAIL;
        }
        record.sprite = std::make_unique<Sprite>(record);
    }
    sprite = record.sprite.get();
    return S_OK;
}

HRESULT Direct3D::GetTextRenderer(DeviceRecord& record, TextRenderer*& renderer) {
    renderer = nullptr;
    if (!record.textRenderer) {
        FontDescription description;
        if (!GetFontInfo(description)) {
            VYN_LOG("GetFontInfo failed");
            return E_FAIL;
        }
        // A failed creation leaves the record empty, so the next call tries again.
        record.textRenderer = TextRenderer::Create(record, description);
        if (!record.textRenderer) {
            VYN_LOG("TextRenderer is NULL");
            return E_FAIL;
        }
    }
    renderer = record.textRenderer.get();
    return S_OK;
}

// Pointers handed out by GetTextRenderer end here, and so do the atlases. The next request reads
// the interface font and the DPI afresh.
void Direct3D::ReleaseTextRenderers() {
    for (auto& record : m_records)
        record->textRenderer.reset();
}
