// Lighting cubes: the lighting functions, the fill and the cube's life in the device record.
#include "display/LightingCube.h"
#include "DeviceFixture.h"

#include <cmath>
#include <numbers>
#include <random>

namespace devicetest {
namespace {

using Vec = BasePoint3D<double>;

// An odd edge puts a texel exactly at each face centre and on each face's middle row.
FakeTexture Filled(FakeWorld& world, LightingFunction& f, bool specular = false, double focus = 0,
                   double brightness = 0, std::uint32_t edge = 65) {
    // An L8 cube, so each texel is one grey value from 0 to 255. With edge 65, index 32 is the
    // exact middle.
    FakeTexture cube(world, edge, edge, PixelFormat::L8, true, false);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this helper has to return
    // the cube.
    EXPECT_EQ(FillLightingCube(f, cube, specular, focus, brightness), S_OK);
    return cube;
}

TEST(LightingFunctions, WrapLightIsFullAtTheZPoleAndHalfAtTheHorizon) {
    FakeWorld world;
    // The light shines along −Z, so the direction towards it is +Z. Function 1 is nevertheless
    // full at both z poles and falls to one half at z = 0, where 0.5 × 255 = 127.5 is stored as
    // 128.
    auto f = MakeLightingFunction(1, {0, 0, -1}, 0, 0);
    const FakeTexture cube = Filled(world, *f);
    EXPECT_EQ(cube.Texel(32, 32, 2), 255u); // +Y face: program +Z
    EXPECT_EQ(cube.Texel(32, 32, 3), 255u); // −Y face: program −Z
    // The side faces' middle rows lie on the horizon (program z = 0).
    for (std::uint32_t face : {0u, 1u, 4u, 5u})
        for (std::uint32_t x : {0u, 32u, 64u})
            EXPECT_EQ(cube.Texel(x, 32, face), 128u) << face << " " << x;
}

TEST(LightingFunctions, SoftLightNeverGoesBelowAQuarter) {
    FakeWorld world;
    auto f = MakeLightingFunction(2, {0, 0, -1}, 0, 0);
    const FakeTexture cube = Filled(world, *f);
    // Both start at the opposite end of the range, so the first texel replaces them.
    std::uint32_t lowest = 255, highest = 0;
    for (std::uint32_t face = 0; face < 6; ++face)
        for (std::uint32_t y = 0; y < 65; ++y)
            for (std::uint32_t x = 0; x < 65; ++x) {
                lowest = std::min(lowest, cube.Texel(x, y, face));
                highest = std::max(highest, cube.Texel(x, y, face));
            }
    // A quarter of full intensity is 63.75, stored as 64. All texels of the six faces are
    // searched, so this is the true minimum of the cube.
    EXPECT_EQ(lowest, 64u);
    EXPECT_EQ(highest, 255u);
    // Function 2 reaches full intensity in a direction at right angles to this light.
    EXPECT_EQ(cube.Texel(32, 32, 4), 255u); // +Z face: program +Y
}

// Right-handed rotation matrices about z and x, applied to a row vector.
Vec RotZ(const Vec& v, double a) {
    // A quarter turn takes (1, 0, 0) to (0, 1, 0).
    return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a), v.z};
}
// A quarter turn takes (0, 1, 0) to (0, 0, 1).
Vec RotX(const Vec& v, double a) {
    return {v.x, v.y * std::cos(a) - v.z * std::sin(a), v.y * std::sin(a) + v.z * std::cos(a)};
}

TEST(LightingFunctions, RigAlongTheDefaultLightIsNotTurned) {
    const double pi = std::numbers::pi;
    // The key direction points towards the light: the light's direction (1, 1, −1) negated and
    // scaled to length 1.
    const Vec v = Vec{-1, -1, 1} * (1 / std::sqrt(3.0));
    const LightRig rig = MakeLightRig({1, 1, -1}, 0.7, 0.3);
    // The inner turn about z comes first, then the one about x; swapping them gives other
    // directions. Direction 0 is turned by 100° and 90°, directions 1 and 2 by 45° and then plus
    // or minus 45°.
    const Vec expected[3] = {RotX(RotZ(v, 100 * pi / 180), pi / 2), RotX(RotZ(v, pi / 4), pi / 4),
                             RotX(RotZ(v, pi / 4), -pi / 4)};
    EXPECT_NEAR((rig.key - v).Length(), 0, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((rig.rig[i] - expected[i]).Length(), 0, 1e-12) << i;
    // The fill list starts with rig direction 0, and its entry 9 is rig direction 1.
    EXPECT_NEAR((rig.fill[0] - expected[0]).Length(), 0, 1e-12);
    EXPECT_NEAR((rig.fill[9] - expected[1]).Length(), 0, 1e-12);
}

TEST(LightingFunctions, RigTurnsRigidlyWithTheLight) {
    const LightRig base = MakeLightRig({1, 1, -1}, 1, 1);
    // A fixed seed gives the same lights on every run, so a failure can be repeated.
    std::mt19937 random(25);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 20; ++trial) {
        Vec light{u(random), u(random), u(random)};
        // Very short vectors are skipped because scaling them to length 1 would magnify rounding
        // errors.
        if (light.Length() < 0.1)
            continue;
        const LightRig rig = MakeLightRig(light, 1, 1);
        Vec expectedKey = -light;
        expectedKey.Normalize();
        EXPECT_NEAR((rig.key - expectedKey).Length(), 0, 1e-12);
        // Every angle to the key and between rig directions is that of the unturned rig.
        for (int i = 0; i < 3; ++i) {
            // A rotation keeps dot products, so comparing them with the unturned rig checks its
            // shape without knowing which rotation was used.
            EXPECT_NEAR(rig.rig[i].Dot(rig.key), base.rig[i].Dot(base.key), 1e-9);
            EXPECT_NEAR(rig.rig[i].Length(), 1, 1e-9);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(rig.rig[i].Dot(rig.rig[j]), base.rig[i].Dot(base.rig[j]), 1e-9);
        }
    }
}

TEST(LightingFunctions, RigIntensityAddsKeyAndFills) {
    const LightRig rig = MakeLightRig({0, 0, -1}, 0.6, 0.4);
    auto f = MakeLightingFunction(0, {0, 0, -1}, 0.6, 0.4);
    // The direction to the light itself, so the key term is its full weight, 0.6 × 1.
    const Vec d{0, 0, 1};
    // Fill directions count by absolute value: one pointing away from d adds as much as one
    // pointing towards it.
    double fill = 0;
    for (const Vec& di : rig.fill)
        fill += std::abs(d.Dot(di));
    EXPECT_NEAR(f->Intensity(d), 0.6 * 1 + 0.4 * 0.175 * std::abs(d.Dot(rig.rig[2])) + 0.04 * fill, 1e-12);
}

TEST(LightingFunctions, SpecularWithFocusZeroIsTheScaledDiffuse) {
    FakeWorld world;
    auto f = MakeLightingFunction(0, {0.3, -0.5, -1}, 0.7, 0.5);
    // Nine texels per edge put the samples 0.25 apart, from −1 to 1.
    const FakeTexture specular = Filled(world, *f, true, 0.0, 0.4, 9);
    const auto& faces = LightingCubeFaces();
    for (std::uint32_t face = 0; face < 6; ++face)
        for (std::uint32_t i = 0; i < 9; ++i)
            for (std::uint32_t j = 0; j < 9; ++j) {
                // Columns run along s and rows along t. For j = i = 4 both offsets are zero and d
                // is the face normal; for j = i = 8 it is the corner s + t + n.
                Vec d = faces[face].s * (j * 0.25 - 1) + faces[face].t * (i * 0.25 - 1) + faces[face].n;
                d.Normalize();
                // The intensity is clamped before it is scaled by 2 × 0.4 = 0.8. An intensity of
                // 1.2 therefore gives 0.8 and not 0.96.
                const double expected = std::clamp(std::clamp(f->Intensity(d), 0.0, 1.0) * 0.8, 0.0, 1.0);
                EXPECT_EQ(specular.Texel(j, i, face), std::uint32_t(std::lround(expected * 255)));
            }
}

TEST(LightingFunctions, EdgeFollowsTextureMemory) {
    // The limits are inclusive: exactly 2 MiB still gives 64 and exactly 4 MiB still gives 128.
    // One byte more doubles the edge.
    EXPECT_EQ(LightingCubeEdge(2097152), 64u);
    EXPECT_EQ(LightingCubeEdge(2097153), 128u);
    EXPECT_EQ(LightingCubeEdge(3u << 20), 128u);
    EXPECT_EQ(LightingCubeEdge(4194304), 128u);
    EXPECT_EQ(LightingCubeEdge(4194305), 256u);
}

using LightingCubes = DeviceFixture;

TEST_F(LightingCubes, ThreeMegabytesMakeEdge128AndTheCubeIsKept) {
    world.textureMemory = 3u << 20;
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceTexture> cube, again;
    ASSERT_EQ(Direct3D::GetDiffuseLightingCube(record, 1, {0, 0, -1}, 1, 1, cube), S_OK);
    EXPECT_EQ(world.Count("CreateCubeTexture 128"), 1);
    EXPECT_EQ(cube->Format(), PixelFormat::L8);
    // The record keeps one diffuse cube. Asking with another lighting function returns the same
    // texture object, so the arguments are not a key as they are for image textures.
    ASSERT_EQ(Direct3D::GetDiffuseLightingCube(record, 2, {0, 0, -1}, 1, 1, again), S_OK);
    EXPECT_EQ(again, cube);
    ASSERT_EQ(d3d.ResetDevice(record), S_OK);
    ASSERT_EQ(Direct3D::GetDiffuseLightingCube(record, 1, {0, 0, -1}, 1, 1, again), S_OK);
    EXPECT_EQ(again, cube); // managed: survives the reset
    d3d.ReleaseLightingCubes();
    ASSERT_EQ(Direct3D::GetDiffuseLightingCube(record, 1, {0, 0, -1}, 1, 1, again), S_OK);
    // cube keeps the released texture alive, so a new one cannot take its address.
    EXPECT_NE(again, cube);
    // One creation at the start and one after the release; the device reset caused none.
    EXPECT_EQ(world.Count("CreateCubeTexture"), 2);
}

TEST_F(LightingCubes, GreyFormatFallsBackToThirtyTwoBits) {
    // With L8 not on offer, creation has to move on to the 32-bit format.
    world.cubeFormats = {PixelFormat::X8R8G8B8};
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceTexture> cube;
    ASSERT_EQ(Direct3D::GetSpecularLightingCube(record, 1, {0, 0, -1}, 1, 1, 0, 0.5, cube), S_OK);
    ASSERT_EQ(cube->Format(), PixelFormat::X8R8G8B8);
    // In the 32-bit format the grey value is repeated in the three colour bytes and the top byte
    // stays zero: 0xFF × 0x010101 = 0x00FFFFFF.
    auto& fake = dynamic_cast<FakeTexture&>(*cube);
    // +Y centre region: intensity ≈ 1, times 2 × 0.5.
    EXPECT_EQ(fake.Texel(127, 127, 2), 0xFFu * 0x010101u);
}

TEST_F(LightingCubes, NoCubeFormatLogsTextureIsNullOnEveryRequest) {
    world.cubeFormats = {};
    DeviceRecord& record = Record();
    LogMarker log;
    std::shared_ptr<DeviceTexture> cube;
    EXPECT_EQ(Direct3D::GetDiffuseLightingCube(record, 1, {0, 0, -1}, 1, 1, cube), E_FAIL);
    // The failure is not remembered: the second request tries again and logs again.
    EXPECT_EQ(Direct3D::GetDiffuseLightingCube(record, 1, {0, 0, -1}, 1, 1, cube), E_FAIL);
    EXPECT_EQ(log.Count("Texture is NULL"), 2);
    EXPECT_FALSE(record.diffuseLightingCube);
}

TEST_F(LightingCubes, WithoutCubeSupportNothingIsLogged) {
    // Set before the record is obtained, so that it starts without cube support.
    world.caps.texGen = false;
    DeviceRecord& record = Record();
    EXPECT_FALSE(Direct3D::SupportsCubeLighting(record));
    LogMarker log;
    std::shared_ptr<DeviceTexture> cube;
    EXPECT_EQ(Direct3D::GetDiffuseLightingCube(record, 1, {0, 0, -1}, 1, 1, cube), E_FAIL);
    // An unsupported device is turned away before the creation attempt that would log "Texture is
    // NULL".
    EXPECT_EQ(log.Text(), "");
}

} // namespace
} // namespace devicetest
