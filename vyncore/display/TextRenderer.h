// The viewports' text: a glyph atlas of one font (FreeType, the face found through fontconfig) drawn as
// sprite quads, with the DrawText formats the viewports use.
#pragma once

#include "display/RenderDevice.h"
#include "display/Sprite.h"
#include "platform/Text.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

struct DeviceRecord;

inline constexpr std::uint32_t DT_LEFT = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_NOCLIP = 0x100;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;

// What the text renderer is made from: a negative height asks for a character height in pixels.
struct FontDescription {
    std::int32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t weight = 400;
    bool italic = false;
    std::string faceName; // the family of the installed font
    std::string file;     // its font file
};

// The interface font (family name and size in points), from the interface settings. Until they install
// their own, the provider answers "DejaVu Sans" at 9 points.
using InterfaceFontProvider = std::function<void(platform::WString& name, float& points)>;
void SetInterfaceFontProvider(InterfaceFontProvider provider);

// −(dpi × points / 72) rounded to the nearest integer.
std::int32_t FontHeightForPoints(int dpi, float points);
// The description of the interface font at the screen's vertical DPI; false when the name is empty, the
// size 0 or no installed font has that family.
bool GetFontInfo(FontDescription& description);

class TextRenderer {
public:
    ~TextRenderer();
    // Null, with the reason logged, when the font file cannot be opened.
    static std::unique_ptr<TextRenderer> Create(DeviceRecord& record, const FontDescription& description);

    const FontDescription& Description() const { return m_description; }
    // Draws UTF-16 text into the rectangle (or only measures it with DT_CALCRECT, which sets the
    // rectangle's right and bottom); returns the text's height in pixels. Without a sprite the text is drawn
    // through a sprite of its own.
    std::int32_t DrawText(Sprite* sprite, platform::WStringView text, SpriteRect& rect, std::uint32_t format,
                          std::uint32_t color);

    void OnLostDevice() {}
    void OnResetDevice() {}

private:
    struct Glyph {
        SpriteRect atlas; // texels of the glyph in the atlas
        std::int32_t left = 0, top = 0, advance = 0;
    };
    TextRenderer(DeviceRecord& record, const FontDescription& description);
    const Glyph* GetGlyph(char32_t code);
    std::int32_t LineWidth(std::u32string_view line);
    // Uploads the glyphs added since the atlas was locked.
    void UnlockAtlas();

    DeviceRecord& m_record;
    FontDescription m_description;
    struct Face;
    std::unique_ptr<Face> m_face;
    std::shared_ptr<DeviceTexture> m_atlas;
    std::uint8_t* m_atlasBits = nullptr; // while locked
    std::int32_t m_atlasPitch = 0;
    std::map<char32_t, Glyph> m_glyphs;
    std::int32_t m_penX = 0, m_penY = 0, m_rowHeight = 0;
    std::int32_t m_ascender = 0, m_lineHeight = 0;
};
