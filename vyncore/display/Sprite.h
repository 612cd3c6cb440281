// Textured screen rectangles drawn in one go: the text renderer's glyphs and any caller's images. Between
// Begin and End, Draw collects quads in pixels of the current render target; End draws them, one draw per
// texture run, through the sprite's own vertex buffer.
#pragma once

#include "display/RenderDevice.h"

#include <memory>
#include <vector>

struct DeviceRecord;

inline constexpr std::uint32_t D3DXSPRITE_DONOTMODIFY_RENDERSTATE = 0x2;
inline constexpr std::uint32_t D3DXSPRITE_ALPHABLEND = 0x10;
inline constexpr std::uint32_t D3DXSPRITE_SORT_TEXTURE = 0x20;

struct SpriteRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Sprite {
public:
    explicit Sprite(DeviceRecord& record);
    ~Sprite();

    HRESULT Begin(std::uint32_t flags);
    // The texels of source (in texels of the texture) at pixel (x, y) of the target, multiplied by colour.
    HRESULT Draw(DeviceTexture* texture, const SpriteRect& source, float x, float y, std::uint32_t color);
    HRESULT End();

    void OnLostDevice();
    void OnResetDevice() {}

private:
    HRESULT DrawRun(DeviceTexture* texture, std::size_t first, std::size_t count);

    struct Quad {
        DeviceTexture* texture;
        VertexPositionColorTex v[6];
    };
    DeviceRecord& m_record;
    std::shared_ptr<DeviceBuffer> m_buffer;
    std::vector<Quad> m_quads;
    std::uint32_t m_flags = 0;
    bool m_begun = false;
};
