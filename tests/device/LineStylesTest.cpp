// Line-style names and the line-style textures and records.
#include "display/LineStyles.h"
#include "DeviceFixture.h"

#include <cmath>

namespace devicetest {
namespace {

// Case is ignored, but otherwise the whole name must match: an abbreviation, a trailing space, an
// empty name and null all give 0. A caller therefore cannot tell an unknown name from style 0.
TEST(LineStyleNames, NamesCompareWithoutCase) {
    EXPECT_EQ(LineStyleFromName(u"long dashed"), 3u);
    EXPECT_EQ(LineStyleFromName(u"DOTTED"), 1u);
    EXPECT_EQ(LineStyleFromName(u"Dashed"), 2u);
    EXPECT_EQ(LineStyleFromName(u"Dash"), 0u);
    EXPECT_EQ(LineStyleFromName(u"Long Dashed "), 0u);
    EXPECT_EQ(LineStyleFromName(u""), 0u);
    EXPECT_EQ(LineStyleFromName(nullptr), 0u);
    // Styles run from 0 to 3, so 4 is the first index without a name.
    EXPECT_EQ(LineStyleName(4), nullptr);
    EXPECT_EQ(platform::WString(LineStyleName(3)), u"Long Dashed");
}

TEST(LineStyleNames, BstrOfAnIndex) {
    BSTR out = reinterpret_cast<BSTR>(std::uintptr_t(1)); // garbage: must be cleared
    // The output is cleared on failure too, so a caller never frees a leftover pointer.
    EXPECT_EQ(LineStyleNameToBstr(4, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(LineStyleNameToBstr(1, &out), S_OK);
    EXPECT_EQ(platform::WString(out), u"Dotted");
    // The caller owns the returned string and has to free it.
    SysFreeString(out);
    EXPECT_EQ(LineStyleNameToBstr(0, nullptr), E_POINTER);
}

// With unit k, style 1 is k on and k off, style 2 is 2k on and 2k off, and style 3 is 3k on and k
// off. Style 3 with k = 4 thus has a period of 16 and fills the row exactly once.
TEST(LineStyleRows, PatternsRepeatTheirPeriod) {
    // Off texels keep white and lose only their alpha, so blending between on and off texels fades
    // the line without darkening it.
    const std::uint32_t on = 0xFFFFFFFF, off = 0x00FFFFFF;
    struct Case {
        std::uint32_t style, k;
        const char* pattern; // 16 texels: '#' on, '.' off
    };
    for (const Case& c :
         {Case{0, 2, "################"}, Case{1, 2, "##..##..##..##.."}, Case{2, 2, "####....####...."},
          Case{3, 2, "######..######.."}, Case{3, 4, "############...."}}) {
        std::uint32_t row[16] = {};
        FillLineStyleRow(row, 16, c.k, c.style, on);
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(row[x], c.pattern[x] == '#' ? on : off) << c.style << " k " << c.k << " x " << x;
    }
}

using LineTextures = DeviceFixture;

TEST_F(LineTextures, SmallTextureGroupsStartWhereTheWidthsSay) {
    DeviceRecord& record = Record();
    // Each group takes its width plus 6 rows: steps of 7 for width 1, 8 for width 2, 9 for width 3
    // and 10 for width 4. The last group starts at 126 and ends before row 136.
    const std::uint32_t starts[16] = {0, 7, 14, 21, 28, 36, 44, 52, 60, 69, 78, 87, 96, 106, 116, 126};
    for (std::uint32_t w = 1; w <= 4; ++w)
        for (std::uint32_t style = 0; style < 4; ++style) {
            LineStyleRecord r;
            ASSERT_EQ(Direct3D::GetLineStyleRecord(record, float(w), style, r), S_OK);
            // Four styles per width: width 2, style 2 is entry 1 × 4 + 2 = 6, which starts at row
            // 44.
            const std::uint32_t start = starts[(w - 1) * 4 + style];
            // The record leaves out the outermost row on either side. For the group at 44 with
            // width 2 it runs from 45 to 44 + 2 + 5 = 51.
            EXPECT_FLOAT_EQ(r.vTop, (start + 1) / 256.0f) << w << " " << style;
            EXPECT_FLOAT_EQ(r.vBottom, (start + w + 5) / 256.0f) << w << " " << style;
            // The pattern repeats every 16 pixels, a multiple of 1, 2 and 4 but not of 3; width 3
            // therefore repeats every 12.
            EXPECT_FLOAT_EQ(r.uPerPixel, w == 3 ? 1.0f / 12 : 1.0f / 16);
            EXPECT_EQ(r.dashed, style != 0);
        }
    // All sixteen records came from one shared texture.
    EXPECT_EQ(world.Count("CreateTexture 16x256"), 1);
    LineStyleRecord solid1, dashed2;
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 1, 0, solid1), S_OK);
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 2, 2, dashed2), S_OK);
    EXPECT_EQ(solid1, (LineStyleRecord{1 / 256.0f, 6 / 256.0f, 1 / 16.0f, false}));
    EXPECT_EQ(dashed2, (LineStyleRecord{45 / 256.0f, 51 / 256.0f, 1 / 16.0f, true}));
}

TEST_F(LineTextures, SmallTextureTexelsOfTheWidthTwoDashedGroup) {
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceTexture> texture;
    ASSERT_EQ(Direct3D::GetLineTexture(record, 2.0f, texture), S_OK);
    auto& fake = dynamic_cast<FakeTexture&>(*texture);
    // Rows 44 to 51: 0, 0, 0x30, core, core, 0x30, 0, 0; dashes of 4 texels on, 4 off (unit 2).
    const std::uint32_t alphas[8] = {0, 0, 0x30, 0xFF, 0xFF, 0x30, 0, 0};
    for (std::uint32_t i = 0; i < 8; ++i)
        for (std::uint32_t x = 0; x < 16; ++x) {
            // Columns 0 to 3 are on, 4 to 7 off, and so on.
            const bool on = (x / 4) % 2 == 0;
            EXPECT_EQ(fake.Texel(x, 44 + i), on ? (alphas[i] << 24 | 0xFFFFFF) : 0x00FFFFFFu)
                << i << " " << x;
        }
    // Rows past the groups stay empty.
    EXPECT_EQ(fake.Texel(0, 200), 0u);
}

TEST_F(LineTextures, WidthsPickTheirRecords) {
    DeviceRecord& record = Record();
    LineStyleRecord one, r;
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 1.0f, 1, one), S_OK);
    // Widths below 1, negative ones included, are treated as width 1.
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 0.3f, 1, r), S_OK);
    EXPECT_EQ(r, one);
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, -2.0f, 1, r), S_OK);
    EXPECT_EQ(r, one);
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 1.4f, 1, r), S_OK);
    EXPECT_FLOAT_EQ(r.vTop, one.vTop);
    // 1.4 uses the rows of width 1, but u advances more slowly by the factor 1.4, so the dots grow
    // with the real width.
    EXPECT_FLOAT_EQ(r.uPerPixel, one.uPerPixel / 1.4f);
    LineStyleRecord four;
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 4.0f, 2, four), S_OK);
    // 4.5 is still served by the small texture, with the width 4 pattern stretched by 4.5 / 4.
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 4.5f, 2, r), S_OK);
    EXPECT_FLOAT_EQ(r.vTop, four.vTop);
    EXPECT_FLOAT_EQ(r.uPerPixel, four.uPerPixel * 4 / 4.5f);
    // 5.5 rounds to 6: a large texture of 32 × 64.
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 5.5f, 0, r), S_OK);
    ASSERT_TRUE(record.lineTextures.large.contains(6));
    EXPECT_EQ(record.lineTextures.large.at(6).width, 32u);
    // Four groups of 6 + 6 = 12 rows need 48, rounded up to the power of two 64.
    EXPECT_EQ(record.lineTextures.large.at(6).height, 64u);
    EXPECT_EQ(world.Count("CreateTexture 32x64"), 1);
    std::shared_ptr<DeviceTexture> texture;
    // 6.4 rounds to 6 as well and finds the texture that 5.5 created.
    ASSERT_EQ(Direct3D::GetLineTexture(record, 6.4f, texture), S_OK);
    EXPECT_EQ(texture, record.lineTextures.large.at(6).texture);
    // The small texture and the one for width 6.
    EXPECT_EQ(world.Count("CreateTexture"), 2);
}

TEST_F(LineTextures, LargeTextureOfWidthFive) {
    DeviceRecord& record = Record();
    for (std::uint32_t style = 0; style < 4; ++style) {
        LineStyleRecord r;
        ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 5.0f, style, r), S_OK);
        // The groups for width 5 are 5 + 6 = 11 rows high.
        EXPECT_FLOAT_EQ(r.vTop, (style * 11 + 1) / 64.0f);
    }
    LineStyleRecord dotted;
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 5.0f, 1, dotted), S_OK);
    // Style 1 starts at row 11, so v runs from 12 to 11 + 5 + 5 = 21. The 32 texels hold four
    // units of 8, each 5 pixels long on screen, so u advances 1 / 20 per pixel.
    EXPECT_EQ(dotted, (LineStyleRecord{12 / 64.0f, 21 / 64.0f, 0.05f, true}));
    auto& fake = dynamic_cast<FakeTexture&>(*record.lineTextures.large.at(5).texture);
    // Dotted with unit 8 across 32 texels: 8 on, 8 off; its core starts at row 14.
    for (std::uint32_t x = 0; x < 32; ++x)
        EXPECT_EQ(fake.Texel(x, 14) >> 24, (x / 8) % 2 == 0 ? 0xFFu : 0u) << x;
}

TEST_F(LineTextures, WidthFortyNeedsTwoHundredAndFiftySixRows) {
    world.caps.maxTextureHeight = 128;
    DeviceRecord& record = Record();
    LogMarker log;
    // Recognisable values, to show that a failed call does not write to the record.
    LineStyleRecord r{0.5f, 0.5f, 0.5f, true};
    // Four groups of 40 + 6 = 46 rows need 184, which rounds up to 256 and exceeds the limit of
    // 128.
    EXPECT_EQ(Direct3D::GetLineStyleRecord(record, 40.0f, 0, r), E_FAIL);
    EXPECT_EQ(log.Count("MaxTextureHeight insufficient TextureHeight = 256 MaxTextureHeight = 128"), 1);
    EXPECT_EQ(r, (LineStyleRecord{0.5f, 0.5f, 0.5f, true})); // untouched on failure
    EXPECT_FALSE(record.lineTextures.large.contains(40));
    // With room, the same width makes 256 × 256.
    record.caps.maxTextureHeight = 256;
    // The failure stored nothing for width 40, so the same request now creates the texture.
    ASSERT_EQ(Direct3D::GetLineStyleRecord(record, 40.0f, 0, r), S_OK);
    EXPECT_EQ(world.Count("CreateTexture 256x256"), 1);
}

TEST_F(LineTextures, CapabilityChecksFailWithTheirLines) {
    struct Case {
        bool alpha, squareOnly;
        std::uint32_t maxWidth;
        const char* line;
    };
    for (const Case& c : {Case{false, false, 8192, "Alpha in texture pixels is not supported"},
                          Case{true, true, 8192, "Device only supports square textures"},
                          Case{true, false, 8, "MaxTextureWidth insufficient"}}) {
        DeviceRecord& record = Record();
        // All three are set in each case, so a restriction from the case before does not carry
        // over.
        record.caps.textureAlpha = c.alpha;
        record.caps.squareOnlyTextures = c.squareOnly;
        record.caps.maxTextureWidth = c.maxWidth;
        // Drops any stored texture, so that the request has to go through the capability checks.
        record.lineTextures = SmallLineTextureBlock{};
        // A new marker per case counts only lines logged after it, which is why each count is 1.
        LogMarker log;
        std::shared_ptr<DeviceTexture> texture;
        EXPECT_EQ(Direct3D::GetSmallLineTexture(record, texture), E_FAIL);
        // The small texture is 16 × 256: not square, and wider than the limit of 8.
        EXPECT_EQ(log.Count(c.line), 1) << c.line;
        // −2147467259 is E_FAIL (0x80004005) printed as a signed number.
        EXPECT_EQ(log.Count("CreateSmallLineTexture failed hr = -2147467259"), 1);
        EXPECT_FALSE(texture);
    }
}

TEST_F(LineTextures, FailedCreationStoresNothingAndTriesAgain) {
    DeviceRecord& record = Record();
    world.Fail("CreateTexture", E_OUTOFMEMORY);
    std::shared_ptr<DeviceTexture> texture;
    // Here the device's own error code is passed on unchanged.
    EXPECT_EQ(Direct3D::GetSmallLineTexture(record, texture), E_OUTOFMEMORY);
    EXPECT_FALSE(record.lineTextures.texture);
    // This failure comes after the texture has been created but before it is filled, and such a
    // texture must not be kept.
    world.Fail("LockRect", E_FAIL);
    EXPECT_EQ(Direct3D::GetLargeLineTexture(record, 7, texture), E_FAIL);
    EXPECT_FALSE(record.lineTextures.large.contains(7));
    // Nothing was stored, so both requests start over and succeed.
    EXPECT_EQ(Direct3D::GetSmallLineTexture(record, texture), S_OK);
    EXPECT_EQ(Direct3D::GetLargeLineTexture(record, 7, texture), S_OK);
}

TEST_F(LineTextures, HighlightTexture) {
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceTexture> texture, again;
    LineStyleRecord r, r2;
    ASSERT_EQ(Direct3D::GetHighlightLineTexture(record, texture, r), S_OK);
    // The texture has nothing but this one line, so v covers it from 0 to 1.
    EXPECT_EQ(r, (LineStyleRecord{0.0f, 1.0f, 1.0f, false}));
    auto& fake = dynamic_cast<FakeTexture&>(*texture);
    const std::uint32_t texels[8] = {0x00FFFFFF, 0x30FFFFFF, 0xFFFFFFFF, 0x30FFFFFF,
                                     0x30FFFFFF, 0xFFFFFFFF, 0x30FFFFFF, 0x00FFFFFF};
    // One column is enough, since the highlight has no pattern along its length.
    EXPECT_EQ(fake.width, 1u);
    for (std::uint32_t y = 0; y < 8; ++y)
        EXPECT_EQ(fake.Texel(0, y), texels[y]);
    // The second request returns the kept texture, and must fill in the record again too.
    ASSERT_EQ(Direct3D::GetHighlightLineTexture(record, again, r2), S_OK);
    EXPECT_EQ(again, texture);
    EXPECT_EQ(r2, r);
}

TEST_F(LineTextures, LineTexturesSurviveAReset) {
    DeviceRecord& record = Record();
    std::shared_ptr<DeviceTexture> before, after;
    ASSERT_EQ(Direct3D::GetSmallLineTexture(record, before), S_OK);
    ASSERT_EQ(d3d.ResetDevice(record), S_OK);
    ASSERT_EQ(Direct3D::GetSmallLineTexture(record, after), S_OK);
    // The pointer is the same, so the texture was neither dropped nor rebuilt by the reset.
    EXPECT_EQ(before, after);
}

} // namespace
} // namespace devicetest
