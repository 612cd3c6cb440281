// Render states as data: one record names every state a render mode sets (an unset field is left as the
// device has it), the seven render modes' records, the device capabilities they depend on, and the three
// vertex layouts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

using Matrix4 = std::array<float, 16>;
Matrix4 IdentityMatrix4();
// a × b of row-major matrices (a row vector is transformed by a, then by b).
Matrix4 MultiplyMatrix4(const Matrix4& a, const Matrix4& b);
// The screen transforms' projection: 2 in all four diagonal places.
Matrix4 ScreenProjectionMatrix();

// What a device can do; filled from the API's limits.
struct DeviceCaps {
    bool textureAlpha = true;        // textures carry alpha
    bool squareOnlyTextures = false; // textures must be square
    bool mipMaps = true;             // mip-mapped textures
    bool autoGenMipMaps = true;      // mip levels made by the device
    bool mipFilterLinear = true;     // linear filtering between mip levels
    bool alphaCompareGreater = true; // alpha test with "greater"
    bool cubeMaps = true;            // cube textures
    bool texGen = true;              // texture coordinates made from normals or reflections
    bool hardwareTransform = true;
    bool keptBuffers = false; // buffers written in part (DeviceBuffer::Write) and drawn by ranges
    std::uint32_t maxTextureWidth = 8192;
    std::uint32_t maxTextureHeight = 8192;
};

// The vertex layouts by their format codes; all little-endian, colour a 32-bit A8R8G8B8 value.
enum class VertexLayout : std::uint32_t {
    None = 0,
    PositionColor = 66,           // x y z, colour: 16 bytes
    PositionColorTex = 322,       // x y z, colour, u v: 24 bytes
    PositionNormalColorTex = 338, // x y z, nx ny nz, colour, u v: 36 bytes
};
std::uint32_t VertexStride(VertexLayout layout);

struct VertexPositionColor {
    float x, y, z;
    std::uint32_t color;
};
struct VertexPositionColorTex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};
struct VertexPositionNormalColorTex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t color;
    float u, v;
};
static_assert(sizeof(VertexPositionColor) == 16 && sizeof(VertexPositionColorTex) == 24 &&
              sizeof(VertexPositionNormalColorTex) == 36);

enum class CompareFunc : std::uint32_t {
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};
// Stage operations: the colour or alpha of a texture stage.
enum class StageOp : std::uint32_t { Disable, SelectArg1, SelectArg2, Modulate, Add, AddSmooth };
enum class StageArg : std::uint32_t { Diffuse, Texture, Current };
enum class TextureAddress : std::uint32_t { Wrap, Clamp };
enum class TextureFilter : std::uint32_t { None, Point, Linear };
enum class BlendFactor : std::uint32_t { Zero, One, SrcAlpha, InvSrcAlpha };
// Where stage 0's texture coordinates come from.
enum class TexCoordSource : std::uint32_t { Vertex, CameraSpaceNormal, CameraSpaceReflection };
// Which transforms a record sets: none, the screen transforms, or the world matrix only (to identity).
enum class TransformSet : std::uint32_t { None, Screen, WorldOnly };

struct RenderStateRecord {
    TransformSet transforms = TransformSet::None;
    std::optional<bool> lighting;
    std::optional<bool> cullNone;
    // With cullNone false: which triangles are culled, by their winding in normalised device coordinates
    // (x right, y up): counter-clockwise ones when set, clockwise ones otherwise.
    std::optional<bool> cullCounterClockwise;
    std::optional<bool> zEnable;
    std::optional<bool> zWriteEnable;
    std::optional<CompareFunc> zFunc;
    std::optional<bool> shadeGouraud;
    std::optional<std::uint32_t> colorWriteMask;
    std::optional<bool> stencilEnable;
    std::optional<VertexLayout> vertexLayout;
    std::optional<TexCoordSource> texCoordSource;
    // Components of the texture transform applied to stage 0's coordinates; 0 disables it.
    std::optional<std::uint32_t> textureTransformCount;
    std::optional<StageOp> colorOp;
    std::optional<StageArg> colorArg1;
    std::optional<StageArg> colorArg2;
    std::optional<StageOp> alphaOp;
    std::optional<StageArg> alphaArg1;
    std::optional<StageArg> alphaArg2;
    // Stage 1 adds to stage 0's result (the specular cube of shaded meshes).
    std::optional<StageOp> stage1ColorOp;
    std::optional<StageArg> stage1ColorArg1;
    std::optional<StageArg> stage1ColorArg2;
    std::optional<StageOp> stage1AlphaOp;
    std::optional<StageArg> stage1AlphaArg1;
    std::optional<TexCoordSource> stage1TexCoordSource;
    std::optional<std::uint32_t> stage1TextureTransformCount;
    std::optional<TextureAddress> addressU;
    std::optional<TextureAddress> addressV;
    std::optional<TextureAddress> addressW;
    std::optional<TextureFilter> magFilter;
    std::optional<TextureFilter> minFilter;
    std::optional<TextureFilter> mipFilter;
    std::optional<bool> alphaBlendEnable;
    std::optional<BlendFactor> srcBlend;
    std::optional<BlendFactor> destBlend;
    std::optional<bool> alphaTestEnable;
    std::optional<std::uint32_t> alphaRef;
    std::optional<CompareFunc> alphaFunc;
    std::optional<float> pointSize;
    std::optional<bool> normalizeNormals;
    // Reflection vectors from the vertex position (perspective) or along the view direction (parallel).
    std::optional<bool> localViewer;
    // Multisampled edges (on unless switched off); off while exact colours must reach every pixel.
    std::optional<bool> multisampleAntialias;
    // Exact ID colours: every primitive takes its first vertex's colour unchanged (no interpolation,
    // lighting, texture, blending or dithering), so the target holds the colour bit for bit.
    std::optional<bool> idColors;

    // Copies every field set in other over this record's.
    void Merge(const RenderStateRecord& other);
};

inline constexpr std::uint32_t kRenderModeCount = 7;

// The record of render mode 1 to 7 on a device with these capabilities; std::nullopt for any other mode.
std::optional<RenderStateRecord> MakeRenderModeRecord(std::uint32_t mode, const DeviceCaps& caps);
