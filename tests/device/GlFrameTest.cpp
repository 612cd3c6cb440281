// The device layer on real OpenGL (a surfaceless EGL context on Mesa): cube-map face orientation, an
// upright read-back, and a frame with one batch of each kind compared with a golden picture. The frames
// are written as PNG files to the test output folder.
#include "display/Direct3D.h"
#include "display/ImageTextures.h"
#include "display/LightingCube.h"
#include "display/PngImage.h"
#include "display/ReadBack.h"
#include "display/RenderBatch.h"
#include "display/Sprite.h"
#include "display/TextRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>

namespace {

std::string OutputPath(const std::string& name) {
    // Creating a directory that already exists does nothing, so each caller can ask for a path
    // without checking first.
    std::filesystem::create_directories(VYN_TEST_OUTPUT);
    return std::string(VYN_TEST_OUTPUT) + "/" + name;
}

// The read-back bitmap's top byte is 0: written opaque.
void SaveFrame(const std::string& name, const TextureBitmap& frame) {
    // The copy keeps the caller's frame as it was read, since the tests go on to compare its
    // pixels.
    TextureBitmap opaque = frame;
    // Pixels are stored as blue, green, red, alpha, so the alpha bytes sit at 3, 7, 11 and so on.
    for (std::size_t i = 3; i < opaque.pixels.size(); i += 4)
        opaque.pixels[i] = 255;
    EXPECT_TRUE(WritePngFile(OutputPath(name), opaque));
}

// Adds a quad of four vertices (top-left, top-right, bottom-left, bottom-right) as two triangles.
template <class Vertex> HRESULT AddQuad(RenderBatch& batch, const Vertex (&corners)[4]) {
    std::uint8_t* v = nullptr;
    std::uint16_t* idx = nullptr;
    std::uint16_t base = 0;
    // The batch hands out places to write four vertices and six indices, plus the number of the
    // first vertex. EndAddToBatch must then be told the same counts.
    HRESULT hr = batch.BeginAddToBatch(4, 6, &v, &idx, &base);
    if (FAILED(hr))
        return hr;
    std::memcpy(v, corners, sizeof corners);
    // Both triangles run clockwise on the screen, top-left, top-right, bottom-left and then
    // top-right, bottom-right, bottom-left, so culling treats them alike.
    const std::uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
    // Indices count from the start of the batch, so base is added; without it a second quad would
    // draw the first one's vertices again.
    for (int k = 0; k < 6; ++k)
        idx[k] = std::uint16_t(base + quad[k]);
    return batch.EndAddToBatch(4, 6);
}

// A 20-pixel mesh quad at (x0, y0) with one normal and colour.
HRESULT AddMeshSquare(RenderBatch& batch, float x0, float y0, const float normal[3], std::uint32_t color,
                      float (*clipX)(float), float (*clipY)(float)) {
    VertexPositionNormalColorTex corners[4];
    // The order of the corners must match the one AddQuad expects: top-left, top-right,
    // bottom-left, bottom-right.
    const float xs[4] = {x0, x0 + 20, x0, x0 + 20}, ys[4] = {y0, y0, y0 + 20, y0 + 20};
    for (int k = 0; k < 4; ++k)
        corners[k] = {clipX(xs[k]), clipY(ys[k]), 0.5f, normal[0], normal[1], normal[2], color, 0.5f, 0.5f};
    return AddQuad(batch, corners);
}

// Each test gets its own renderer with a cleared 400x300 target. Drawing goes through m_record and
// m_device, which point into m_d3d and are valid only while it lives.
class GlFrame : public ::testing::Test {
protected:
    static constexpr std::int32_t kWidth = 400, kHeight = 300;

    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can use m_record and
        // m_device without checking them.
        ASSERT_TRUE(m_d3d.Create()) << "no OpenGL 3.3 core context";
        std::shared_ptr<DeviceSurface> swapChain;
        ASSERT_EQ(m_d3d.GetDeviceForWindow({0, kWidth, kHeight, {}}, m_record, m_device, swapChain), S_OK);
        // Pixel checks compare against this colour, 0xE8E8EC, wherever nothing should have been
        // drawn.
        m_device->Clear(0xFFE8E8EC, 1.0f);
    }

    // Clip coordinates of a pixel centre.
    static float ClipX(float px) { return 2 * px / kWidth - 1; }
    // Rows count downwards while clip y points up, hence the reversed sign: row 0 gives 1, row 150
    // gives 0 and row 300 would give -1.
    static float ClipY(float py) { return 1 - 2 * py / kHeight; }

    // The top byte is masked off because read-back does not keep a meaningful alpha there.
    std::uint32_t Pixel(const TextureBitmap& frame, std::uint32_t x, std::uint32_t y) {
        return frame.Row(y)[x] & 0xFFFFFF;
    }

    Direct3D m_d3d;
    DeviceRecord* m_record = nullptr;
    RenderDevice* m_device = nullptr;
};

// A lighting function that tells every direction apart: linear in the program's axes.
class Gradient final : public LightingFunction {
public:
    // The three weights differ, so a swapped axis or a flipped sign changes the result: +x gives
    // 0.7, -x 0.3, +y 0.65 and +z 0.6. For unit directions the value stays between about 0.23 and
    // 0.77, so nothing is clipped.
    double Intensity(const BasePoint3D<double>& d) const override {
        return 0.5 + 0.2 * d.x + 0.15 * d.y + 0.1 * d.z;
    }
};

TEST_F(GlFrame, CubeLookupsFollowTheFillsFaceOrientation) {
    std::shared_ptr<DeviceTexture> cube;
    ASSERT_EQ(Direct3D::CreateLightingCube(*m_record, cube), S_OK);
    Gradient gradient;
    ASSERT_EQ(FillLightingCube(gradient, *cube, false, 0, 0), S_OK);
    // One small quad per direction, its normal (in the cube's own axes) the lookup direction.
    const BasePoint3D<double> directions[] = {
        {1, 0, 0},      {-1, 0, 0},     {0, 1, 0},      {0, -1, 0},       {0, 0, 1},        {0, 0, -1},
        {1, 0.4, -0.3}, {-0.2, 1, 0.5}, {0.6, -0.3, 1}, {-0.5, -1, 0.35}, {-1, 0.25, 0.45}, {0.3, 0.5, -1}};
    // The mode's record is copied and then changed, so the shared definition of mode 6 stays as it
    // is. Taking the texture colour alone makes each pixel show the bare cube lookup.
    RenderStateRecord states = *MakeRenderModeRecord(6, m_record->caps);
    states.transforms = TransformSet::Screen;
    states.texCoordSource = TexCoordSource::CameraSpaceNormal;
    states.colorOp = StageOp::SelectArg1;
    states.colorArg1 = StageArg::Texture;
    states.magFilter = states.minFilter = TextureFilter::Linear;
    m_device->ApplyStates(states);
    m_device->SetTexture(0, cube.get());
    {
        // The inner block ends the batch before the render mode is reset, so its quads are drawn
        // with the states set above.
        MeshBatch batch(*m_record);
        ASSERT_TRUE(batch.IsReady());
        for (std::size_t i = 0; i < std::size(directions); ++i) {
            BasePoint3D<double> n = directions[i];
            n.Normalize();
            const float normal[3] = {float(n.x), float(n.y), float(n.z)};
            // Squares are 20 pixels wide and 30 apart, so the twelfth ends at x = 370, inside the
            // 400-pixel frame.
            ASSERT_EQ(AddMeshSquare(batch, 20.0f + 30.0f * i, 20.0f, normal, 0xFFFFFFFF, &ClipX, &ClipY),
                      S_OK);
        }
    }
    Direct3D::ResetRenderMode(*m_record);
    TextureBitmap frame;
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(*m_record, frame));
    SaveFrame("cube_lookups.png", frame);
    for (std::size_t i = 0; i < std::size(directions); ++i) {
        // The cube's x, y, z are the program's x, z, y.
        const BasePoint3D<double> c = directions[i];
        // Swapping y and z turns the lookup direction into the one the gradient saw. The cube's
        // (0, 1, 0) becomes the program's (0, 0, 1), where the expected grey is 0.6 * 255 = 153.
        BasePoint3D<double> program{c.x, c.z, c.y};
        program.Normalize();
        const double expected = gradient.Intensity(program) * 255;
        // This is the middle of square i, 10 pixels in from its left and top edges. The normal is
        // constant over the square, so the exact position does not matter.
        const std::uint32_t got = Pixel(frame, std::uint32_t(30 + 30 * i), 30);
        // A margin of 3 leaves room for 8-bit rounding and for the linear filter between
        // neighbouring texels.
        EXPECT_NEAR(double(got & 0xFF), expected, 3.0)
            << "direction " << i << " (" << c.x << ", " << c.y << ", " << c.z << ")";
        EXPECT_EQ((got >> 8) & 0xFF, got & 0xFF); // grey
    }
}

TEST_F(GlFrame, ReadBackIsUprightEndToEnd) {
    ASSERT_EQ(Direct3D::SetRenderMode(*m_record, 7, nullptr), S_OK);
    // The vertices below are already in clip coordinates, so the transforms must pass them through
    // unchanged.
    Direct3D::SetScreenTransforms(*m_device);
    {
        PointListBatch points(*m_record);
        std::uint8_t* v = nullptr;
        // Points use no index list, so two vertices and zero indices are requested.
        ASSERT_EQ(points.BeginAddToBatch(2, 0, &v), S_OK);
        auto* p = reinterpret_cast<VertexPositionColor*>(v);
        p[0] = {ClipX(0), ClipY(0), 0.5f, 0xFFFF0000u};                    // top-left: red
        p[1] = {ClipX(kWidth - 1), ClipY(kHeight - 1), 0.5f, 0xFF0000FFu}; // bottom-right: blue
        ASSERT_EQ(points.EndAddToBatch(2, 0), S_OK);
    }
    TextureBitmap frame;
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(*m_record, frame));
    SaveFrame("read_back_marks.png", frame);
    EXPECT_EQ(Pixel(frame, 0, 0), 0xFF0000u);
    EXPECT_EQ(Pixel(frame, kWidth - 1, kHeight - 1), 0x0000FFu);
    // The neighbour of the red mark must still be background, which shows that a point covers a
    // single pixel.
    EXPECT_EQ(Pixel(frame, 1, 0), 0xE8E8ECu);
    // In an upside-down read-back the red mark would appear here, at the bottom-left.
    EXPECT_EQ(Pixel(frame, 0, kHeight - 1), 0xE8E8ECu);
    // The hit-test map's path: the same pixels through the locked surface.
    LockableSurface surface;
    std::int32_t pitch = 0;
    const std::uint8_t* pixels = nullptr;
    ASSERT_EQ(surface.Lock(*m_record, kWidth, kHeight, pitch, pixels), S_OK);
    std::uint32_t topLeft = 0;
    // The locked data is a byte pointer, so the pixel is copied out instead of read through a
    // cast. The first pixel needs no pitch.
    std::memcpy(&topLeft, pixels, 4);
    EXPECT_EQ(topLeft & 0xFFFFFF, 0xFF0000u);
}

// One quad per case, each drawn with its own states: the shader family's lights, second stage,
// reflection coordinates with a texture transform, and alpha test.
TEST_F(GlFrame, ShaderStagesFollowTheirStates) {
    std::shared_ptr<DeviceTexture> cube, grey;
    ASSERT_EQ(Direct3D::CreateLightingCube(*m_record, cube), S_OK);
    Gradient gradient;
    ASSERT_EQ(FillLightingCube(gradient, *cube, false, 0, 0), S_OK);
    ASSERT_EQ(m_device->CreateTexture(1, 1, false, PixelFormat::A8R8G8B8, grey), S_OK);
    std::int32_t pitch = 0;
    void* bits = nullptr;
    // A single mid-grey texel makes the second stage's texture value 0x80 wherever it is sampled.
    ASSERT_EQ(grey->LockRect(0, 0, &pitch, &bits), S_OK);
    *static_cast<std::uint32_t*>(bits) = 0xFF808080u;
    ASSERT_EQ(grey->UnlockRect(0, 0), S_OK);

    struct Case {
        const char* name;
        float normal[3];
        std::uint32_t color;
        // A setup changes the state record before it is applied and sets lights, textures and
        // transforms on the device directly, because the record does not carry those.
        std::function<void(RenderStateRecord&, RenderDevice&)> setup;
        std::uint32_t expected; // 0xRRGGBB; 0xE8E8EC is the background
    };
    auto lights = [](bool first, bool second) {
        // The inner lambda is stored in the table and runs after the outer one has returned, so it
        // holds its own copies of first and second.
        return [=](RenderStateRecord& r, RenderDevice& d) {
            r.lighting = true;
            r.normalizeNormals = true;
            DirectionalLight l;
            // A surface is lit by how far its normal points against the light. The normal (0, 0,
            // -1) faces the viewer, so light 0 lights it fully and light 1 not at all; the side
            // normal (1, 0, 0) gets nothing from either.
            l.direction[2] = 1; // into the screen, away from the viewer
            d.SetLight(0, l);
            l.direction[2] = -1;
            d.SetLight(1, l);
            d.LightEnable(0, first);
            d.LightEnable(1, second);
        };
    };
    auto stage1 = [&](StageOp op) {
        return [&, op](RenderStateRecord& r, RenderDevice& d) {
            // The second stage combines the first stage's result with the grey texel. Add gives
            // 0x40 + 0x80 = 0xC0; AddSmooth subtracts the product, 64 + 128 - 64 * 128 / 255,
            // about 160 or 0xA0.
            r.stage1ColorOp = op;
            r.stage1ColorArg1 = StageArg::Current;
            r.stage1ColorArg2 = StageArg::Texture;
            r.stage1AlphaOp = StageOp::SelectArg1;
            r.stage1AlphaArg1 = StageArg::Diffuse;
            d.SetTexture(1, grey.get());
        };
    };
    auto reflection = [&](bool flipped) {
        return [&, flipped](RenderStateRecord& r, RenderDevice& d) {
            r.texCoordSource = TexCoordSource::CameraSpaceReflection;
            // With a constant view direction the reflection does not depend on where the square
            // lies. For a normal facing the viewer it is (0, 0, -1) in the cube's axes, the
            // program's (0, -1, 0): 0.35 * 255 gives 0x59.
            r.localViewer = false;
            r.colorOp = StageOp::SelectArg1;
            r.colorArg1 = StageArg::Texture;
            // The matrix below is set in both cases but used only with a count of 3. It negates
            // the direction, so the lookup becomes the program's (0, 1, 0) and 0.65 * 255 gives
            // 0xA6.
            r.textureTransformCount = flipped ? 3 : 0;
            d.SetTransform(TransformKind::Texture0, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
            d.SetTexture(0, cube.get());
        };
    };
    auto alphaTest = [](bool on) {
        return [=](RenderStateRecord& r, RenderDevice&) {
            // The test passes only for alpha above 0, so a square with alpha 0 disappears and
            // leaves the background. With the test off, its red is written in spite of the zero
            // alpha.
            r.alphaTestEnable = on;
            r.alphaRef = 0;
            r.alphaFunc = CompareFunc::Greater;
        };
    };
    const Case cases[] = {
        {"key light on the front", {0, 0, -1}, 0xFF80C040u, lights(true, false), 0x80C040},
        {"only the back light on the front", {0, 0, -1}, 0xFF80C040u, lights(false, true), 0x000000},
        {"both lights on the back", {0, 0, 1}, 0xFF80C040u, lights(true, true), 0x80C040},
        {"both lights side on", {1, 0, 0}, 0xFF80C040u, lights(true, true), 0x000000},
        {"stage 1 adds", {0, 0, -1}, 0xFF404040u, stage1(StageOp::Add), 0xC0C0C0},
        {"stage 1 adds smoothly", {0, 0, -1}, 0xFF404040u, stage1(StageOp::AddSmooth), 0xA0A0A0},
        {"reflection", {0, 0, -1}, 0xFFFFFFFFu, reflection(false), 0x595959},
        {"reflection turned", {0, 0, -1}, 0xFFFFFFFFu, reflection(true), 0xA6A6A6},
        {"alpha test drops clear texels", {0, 0, -1}, 0x00FF0000u, alphaTest(true), 0xE8E8EC},
        {"no alpha test keeps them", {0, 0, -1}, 0x00FF0000u, alphaTest(false), 0xFF0000},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        RenderStateRecord states = *MakeRenderModeRecord(6, m_record->caps);
        states.transforms = TransformSet::Screen;
        states.alphaOp = StageOp::SelectArg1;
        states.alphaArg1 = StageArg::Diffuse;
        // Textures stay bound on the device from one case to the next, so both stages are emptied
        // before the setup binds what it needs.
        m_device->SetTexture(0, nullptr);
        m_device->SetTexture(1, nullptr);
        // The setup comes after the common states so that it can override them, and before
        // ApplyStates so that its changes reach the device.
        c.setup(states, *m_device);
        m_device->ApplyStates(states);
        MeshBatch batch(*m_record);
        ASSERT_EQ(AddMeshSquare(batch, 10.0f + 35.0f * i, 100, c.normal, c.color, &ClipX, &ClipY), S_OK);
        // The square must be drawn now; left in the batch, it would be drawn with the plain states
        // applied below.
        batch.Flush();
        // Each case starts from the plain mode again.
        RenderStateRecord plain;
        // Lighting, the second stage, generated coordinates, the texture transform and the alpha
        // test are switched off by name so that none reaches the next case. The lights may stay
        // enabled, as they have no effect without lighting.
        plain.lighting = false;
        plain.stage1ColorOp = StageOp::Disable;
        plain.stage1AlphaOp = StageOp::Disable;
        plain.texCoordSource = TexCoordSource::Vertex;
        plain.textureTransformCount = 0;
        plain.alphaTestEnable = false;
        m_device->ApplyStates(plain);
    }
    Direct3D::ResetRenderMode(*m_record);
    TextureBitmap frame;
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(*m_record, frame));
    SaveFrame("shader_stages.png", frame);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Square i starts at x = 10 + 35 * i and y = 100, so this is its middle.
        const std::uint32_t got = Pixel(frame, std::uint32_t(20 + 35 * i), 110);
        // Each colour channel is compared on its own, because a difference of one in red would
        // look huge in the packed value.
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(double((got >> shift) & 0xFF), double((cases[i].expected >> shift) & 0xFF), 2.0)
                << cases[i].name << ": got " << std::hex << got;
    }
}

// A round icon with soft edges, premultiplied as the interface's image cache keeps it.
TextureBitmap RoundIcon() {
    TextureBitmap icon;
    icon.width = icon.height = 20;
    icon.premultiplied = true;
    icon.pixels.resize(20 * 20 * 4);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            // Distance is measured from the pixel's centre to the icon's centre at (10, 10), which
            // keeps the circle symmetric.
            const double r = std::hypot(x + 0.5 - 10, y + 0.5 - 10);
            // Coverage falls from 1 to 0 over one pixel, between radius 7.5 and 8.5. At a distance
            // of 8 it is 0.5, which gives alpha 128 and red 120.
            const double a = std::clamp(8.5 - r, 0.0, 1.0);
            const std::uint8_t alpha = std::uint8_t(std::lround(a * 255));
            std::uint8_t* p = icon.pixels.data() + (y * 20 + x) * 4;
            // Each colour is multiplied by the coverage, as premultiplied alpha requires;
            // otherwise the soft edge would be too bright when blended.
            p[0] = std::uint8_t(std::lround(40 * a));  // blue
            p[1] = std::uint8_t(std::lround(160 * a)); // green
            p[2] = std::uint8_t(std::lround(240 * a)); // red
            p[3] = alpha;
        }
    return icon;
}

// Row-vector matrices: an orthographic camera looking down −z of the view, depth 0..1.
Matrix4 Orthographic(float halfWidth, float halfHeight, float zNear, float zFar) {
    // Depth becomes (z - zNear) / (zFar - zNear): for 1 and 10, z = 1 gives 0, z = 4 gives a third
    // and z = 10 gives 1. The offset sits in the last row because vectors multiply from the left.
    const float d = 1 / (zFar - zNear);
    return {1 / halfWidth, 0, 0, 0, 0, 1 / halfHeight, 0, 0, 0, 0, d, 0, 0, 0, -zNear * d, 1};
}

// Draws one batch of each kind in a fixed order, setting the render mode before each and closing
// the batch before the next mode. It returns void because the fatal assertions need that, and a
// failure leaves only this function, so the caller must check for it.
void DrawFrame(DeviceRecord& record, RenderDevice& device, float (*clipX)(float), float (*clipY)(float)) {
    // A lit sphere: mode 6 with coordinates from camera-space normals into the diffuse lighting cube.
    std::shared_ptr<DeviceTexture> cube;
    ASSERT_EQ(Direct3D::GetDiffuseLightingCube(record, 0, {1, 1, -1}, 0.8, 0.35, cube), S_OK);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 6, cube.get()), S_OK);
    RenderStateRecord lit;
    lit.texCoordSource = TexCoordSource::CameraSpaceNormal;
    lit.colorOp = StageOp::Modulate;
    lit.colorArg1 = StageArg::Texture;
    lit.colorArg2 = StageArg::Diffuse;
    lit.magFilter = lit.minFilter = TextureFilter::Linear;
    // These states refine mode 6 and must follow SetRenderMode, which would otherwise overwrite
    // them.
    device.ApplyStates(lit);
    // The sphere's centre goes to (-0.55, 0.1, 4), which lands near pixel (117, 135). With a
    // radius of 0.6 its depth runs from 3.4 to 4.6, inside the near and far planes.
    device.SetTransform(TransformKind::World, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.55f, 0.1f, 4, 1});
    device.SetTransform(TransformKind::View, IdentityMatrix4());
    // The half width of 4/3 against a half height of 1 matches the 400x300 target, so the sphere
    // is drawn round.
    device.SetTransform(TransformKind::Projection, Orthographic(4.0f / 3, 1, 1, 10));
    {
        MeshBatch mesh(record);
        ASSERT_TRUE(mesh.IsReady());
        const int rings = 16, segments = 24;
        std::uint8_t* v = nullptr;
        std::uint16_t* idx = nullptr;
        std::uint16_t base = 0;
        // The last column repeats the first to close the seam, and both poles are full rows: 17 *
        // 25 = 425 vertices and 16 * 24 * 6 = 2304 indices.
        const std::uint32_t vertexCount = (rings + 1) * (segments + 1), indexCount = rings * segments * 6;
        ASSERT_EQ(mesh.BeginAddToBatch(vertexCount, indexCount, &v, &idx, &base), S_OK);
        auto* vertices = reinterpret_cast<VertexPositionNormalColorTex*>(v);
        const double pi = std::numbers::pi;
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j <= segments; ++j) {
                // Theta runs from one pole to the other and phi once round. On a unit sphere the
                // position is also the normal, so one direction serves both.
                const double theta = pi * i / rings, phi = 2 * pi * j / segments;
                // View space: y up, z away from the viewer; the cube's axes are those of the view here.
                const float nx = float(std::sin(theta) * std::cos(phi)), ny = float(std::cos(theta));
                const float nz = float(std::sin(theta) * std::sin(phi));
                *vertices++ = {0.6f * nx, 0.6f * ny, 0.6f * nz, nx, ny, nz, 0xFFD0A060u, 0, 0};
            }
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                // Vertex b lies one row further on than a, at the same angle, which is 25 places
                // later. The cell between them is split into the triangles a, b, a + 1 and a + 1,
                // b, b + 1.
                const std::uint16_t a = std::uint16_t(base + i * (segments + 1) + j),
                                    b = std::uint16_t(a + segments + 1);
                for (std::uint16_t k :
                     {a, b, std::uint16_t(a + 1), std::uint16_t(a + 1), b, std::uint16_t(b + 1)})
                    *idx++ = k;
            }
        ASSERT_EQ(mesh.EndAddToBatch(vertexCount, indexCount), S_OK);
    }
    Direct3D::ResetRenderMode(record);

    // A dashed wide line: mode 1, a screen quad 4 pixels wider than the line across the style's rows.
    const float width = 5;
    std::shared_ptr<DeviceTexture> lineTexture;
    LineStyleRecord style;
    ASSERT_EQ(Direct3D::GetLineTexture(record, width, lineTexture), S_OK);
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, width, 2, style), S_OK);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 1, lineTexture.get()), S_OK);
    {
        WideLineBatch lines(record);
        // For a width of 5, half is 4.5, so the quad spans rows 255.5 to 264.5 and has two extra
        // pixels on each side of the line.
        const float x0 = 40, x1 = 360, y = 260, half = (width + 4) / 2;
        // The texture coordinate grows with the length in pixels, here 320, so dashes keep their
        // size however long the line is.
        const float u1 = (x1 - x0) * style.uPerPixel;
        const VertexPositionColorTex corners[4] = {
            {clipX(x0), clipY(y - half), 0, 0xFF2040C0u, 0, style.vTop},
            {clipX(x1), clipY(y - half), 0, 0xFF2040C0u, u1, style.vTop},
            {clipX(x0), clipY(y + half), 0, 0xFF2040C0u, 0, style.vBottom},
            {clipX(x1), clipY(y + half), 0, 0xFF2040C0u, u1, style.vBottom}};
        ASSERT_EQ(AddQuad(lines, corners), S_OK);
    }

    // An icon sprite: mode 3, the texture's image part on a screen rectangle.
    SetIconImageProvider([](const platform::WString&, TextureBitmap& b) {
        b = RoundIcon();
        return true;
    });
    TextureSizeRecord size;
    std::shared_ptr<DeviceTexture> icon;
    ASSERT_EQ(Direct3D::GetIconTexture(record, u"RoundIcon.png", size, &icon), S_OK);
    // The provider is needed only while the icon texture is first made, so it is removed straight
    // afterwards.
    SetIconImageProvider(nullptr);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 3, icon.get()), S_OK);
    {
        SpriteBatch sprites(record);
        std::uint8_t* v = nullptr;
        ASSERT_EQ(sprites.BeginAddToBatch(6, 0, &v), S_OK);
        auto* q = reinterpret_cast<VertexPositionColorTex*>(v);
        // Whole numbers stand for pixel centres here, so the rectangle starts half a pixel
        // earlier, on the pixel's edge. The 20 texels then fall exactly on 20 pixels and are not
        // blurred.
        const float x0 = 330 - 0.5f, y0 = 40 - 0.5f, x1 = x0 + 20, y1 = y0 + 20;
        // The allocated texture may be larger than the image, so the coordinates stop at the
        // image's share of it.
        const float u1 = float(size.imageWidth) / size.allocatedWidth,
                    v1 = float(size.imageHeight) / size.allocatedHeight;
        const VertexPositionColorTex a{clipX(x0), clipY(y0), 0, 0xFFFFFFFFu, 0, 0},
            b{clipX(x1), clipY(y0), 0, 0xFFFFFFFFu, u1, 0}, c{clipX(x0), clipY(y1), 0, 0xFFFFFFFFu, 0, v1},
            d{clipX(x1), clipY(y1), 0, 0xFFFFFFFFu, u1, v1};
        // Sprites are drawn without indices, so the two corners on the diagonal, b and c, are
        // written twice.
        const VertexPositionColorTex six[6] = {a, b, c, b, d, c};
        std::memcpy(q, six, sizeof six);
        ASSERT_EQ(sprites.EndAddToBatch(6, 0), S_OK);
    }

    // A one-pixel frame: mode 2, a line list.
    ASSERT_EQ(Direct3D::SetRenderMode(record, 2, nullptr), S_OK);
    {
        LineListBatch frame(record);
        std::uint8_t* v = nullptr;
        std::uint16_t* idx = nullptr;
        std::uint16_t base = 0;
        ASSERT_EQ(frame.BeginAddToBatch(4, 8, &v, &idx, &base), S_OK);
        auto* p = reinterpret_cast<VertexPositionColor*>(v);
        const float l = 20, t = 20, r = 220, b = 220;
        p[0] = {clipX(l), clipY(t), 0, 0xFF000000u};
        p[1] = {clipX(r), clipY(t), 0, 0xFF000000u};
        p[2] = {clipX(r), clipY(b), 0, 0xFF000000u};
        p[3] = {clipX(l), clipY(b), 0, 0xFF000000u};
        // Each pair is one edge, and the last returns to corner 0, so four shared corners close
        // the frame.
        const std::uint16_t edges[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        for (int k = 0; k < 8; ++k)
            idx[k] = std::uint16_t(base + edges[k]);
        ASSERT_EQ(frame.EndAddToBatch(4, 8), S_OK);
    }

    // Points: mode 7 over the screen transforms.
    ASSERT_EQ(Direct3D::SetRenderMode(record, 7, nullptr), S_OK);
    Direct3D::SetScreenTransforms(device);
    {
        PointListBatch points(record);
        std::uint8_t* v = nullptr;
        ASSERT_EQ(points.BeginAddToBatch(40, 0, &v), S_OK);
        auto* p = reinterpret_cast<VertexPositionColor*>(v);
        // Points step 3 pixels to the right and cycle through seven rows, so none overlap. Even
        // ones are green, and the first, at (250, 120), is checked later.
        for (int i = 0; i < 40; ++i)
            p[i] = {clipX(250.0f + 3 * i), clipY(120.0f + 2 * (i % 7)), 0.2f,
                    i % 2 ? 0xFFC00000u : 0xFF008000u};
        ASSERT_EQ(points.EndAddToBatch(40, 0), S_OK);
    }

    // A text line: mode 5, the text renderer through the sprite.
    TextRenderer* text = nullptr;
    Sprite* sprite = nullptr;
    ASSERT_EQ(Direct3D::GetTextRenderer(record, text), S_OK);
    ASSERT_EQ(Direct3D::GetSprite(record, sprite), S_OK);
    ASSERT_EQ(Direct3D::SetRenderMode(record, 5, nullptr), S_OK);
    // The last flag keeps the sprite from changing render states, so those of mode 5, set just
    // before, stay in force.
    ASSERT_EQ(
        sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_DONOTMODIFY_RENDERSTATE),
        S_OK);
    SpriteRect box{240, 150, 390, 190};
    text->DrawText(sprite, u"Perspective 3D", box, DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER,
                   0xFF333333u);
    // The sprite may hold back its quads to sort them by texture, so the text is certain to be
    // drawn only after End, which must come before the mode is reset.
    ASSERT_EQ(sprite->End(), S_OK);
    Direct3D::ResetRenderMode(record);
}

TEST_F(GlFrame, OneBatchOfEachKindMatchesTheGoldenFrame) {
    SetInterfaceFontProvider([](platform::WString& name, float& points) {
        name = u"DejaVu Sans";
        points = 9;
    });
    FontDescription font;
    // The golden picture contains text in this font, so without it a comparison would fail for
    // reasons unrelated to drawing.
    if (!GetFontInfo(font))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    DrawFrame(*m_record, *m_device, &GlFrame::ClipX, &GlFrame::ClipY);
    SetInterfaceFontProvider(nullptr);
    // A fatal failure in DrawFrame ends only that function, so the test has to stop itself before
    // it reads back an incomplete frame.
    if (HasFatalFailure())
        return;
    TextureBitmap frame;
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(*m_record, frame));
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255;
    // The picture is saved before the checks, so it is there to look at when one of them fails.
    SaveFrame("golden_frame_actual.png", frame);

    // What each batch must have put where, whatever the golden picture says.
    EXPECT_EQ(Pixel(frame, 20, 100), 0x000000u);         // frame's left edge
    EXPECT_EQ(Pixel(frame, 250, 120), 0x008000u);        // first point
    // The sphere's centre is near (117, 135), so this pixel lies well inside its outline and away
    // from edge effects.
    const std::uint32_t sphere = Pixel(frame, 127, 135); // inside the sphere: lit, orange-ish
    EXPECT_GT((sphere >> 16) & 0xFF, (sphere & 0xFF) + 40);
    // The line starts at x = 40, so x = 42 falls in the first dash and x = 52 in the gap after it.
    const std::uint32_t dash = Pixel(frame, 42, 260), gap = Pixel(frame, 52, 260);
    EXPECT_LT(dash & 0xFF, 0xFF);                           // a dash, blue-ish over grey
    EXPECT_EQ(gap, 0xE8E8ECu);                              // the gap between two dashes
    // The icon starts at (330, 40), so its centre is at (340, 50). Coverage is full there, and red
    // must be the unscaled 240, or 0xF0.
    EXPECT_EQ(Pixel(frame, 340, 50) & 0xFF0000, 0xF00000u); // icon centre: its straight red

    const std::string golden = std::string(VYN_DEVICE_TEST_DATA) + "/golden_frame.png";
    // With this variable set, the run replaces the golden picture and is reported as skipped,
    // since comparing a frame with itself would prove nothing.
    if (std::getenv("VYN_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePngFile(golden, frame));
        GTEST_SKIP() << "golden frame written to " << golden;
    }
    TextureBitmap expected;
    ASSERT_TRUE(ReadPngFile(golden, expected));
    // The loops below read both pictures by the frame's size, so the sizes must agree first.
    ASSERT_EQ(expected.width, frame.width);
    ASSERT_EQ(expected.height, frame.height);
    // Rasterisers differ a little at edges: every channel within 24, and few pixels beyond 8.
    std::size_t loose = 0, worst = 0;
    for (std::uint32_t y = 0; y < frame.height; ++y)
        for (std::uint32_t x = 0; x < frame.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int a = reinterpret_cast<const std::uint8_t*>(frame.Row(y) + x)[c];
                const int b = reinterpret_cast<const std::uint8_t*>(expected.Row(y) + x)[c];
                const std::size_t d = std::size_t(std::abs(a - b));
                worst = std::max(worst, d);
                // Channels are counted, not pixels, so one pixel can add up to three. For 400x300
                // the limit below is 120000 / 200 = 600.
                loose += d > 8;
            }
    EXPECT_LE(worst, 24u);
    EXPECT_LE(loose, std::size_t(frame.width) * frame.height / 200);
}

} // namespace
