// Read-back of the render target and the text renderer's font, on the recording device.
#include "display/ReadBack.h"
#include "DeviceFixture.h"
#include "display/TextRenderer.h"

namespace devicetest {
namespace {

using ReadBack = DeviceFixture;

// The cast to a reference throws std::bad_cast if the bound target is no FakeSurface, so a wrong
// or null target ends the test instead of being read. The shared pointer is a temporary here; the
// reference stays good because the device itself goes on holding the surface.
FakeSurface& Target(RecordingDevice& device) {
    return dynamic_cast<FakeSurface&>(*device.GetRenderTarget());
}

TEST_F(ReadBack, SecondLockFailsUntilUnlocked) {
    DeviceRecord& record = Record();
    LockableSurface surface;
    std::int32_t pitch = 0;
    const std::uint8_t* pixels = nullptr;
    ASSERT_EQ(surface.Lock(record, 300, 200, pitch, pixels), S_OK);
    // Four bytes a pixel: 300 * 4 = 1200.
    EXPECT_EQ(pitch, 1200);
    // Made after the first lock, so the count below covers the refused lock alone.
    LogMarker log;
    EXPECT_EQ(surface.Lock(record, 300, 200, pitch, pixels), E_FAIL);
    EXPECT_EQ(log.Count("Lock - already locked"), 1);
    ASSERT_EQ(surface.Unlock(), S_OK);
    EXPECT_EQ(surface.Lock(record, 300, 200, pitch, pixels), S_OK);
}

TEST_F(ReadBack, SurfaceIsKeptPerSize) {
    DeviceRecord* record = nullptr;
    ASSERT_EQ(Paint(Window(300, 200), &record), S_OK);
    std::int32_t pitch = 0;
    const std::uint8_t* pixels = nullptr;
    {
        // The inner scope ends this LockableSurface before the next paint changes the target's
        // size.
        LockableSurface surface;
        ASSERT_EQ(surface.Lock(*record, 300, 200, pitch, pixels), S_OK);
    }
    const ReadBackSurface* first = record->lockableSurface.get();
    ASSERT_EQ(Paint(Window(200, 100)), S_OK);
    {
        LockableSurface surface;
        ASSERT_EQ(surface.Lock(*record, 200, 100, pitch, pixels), S_OK);
    }
    const ReadBackSurface* second = record->lockableSurface.get();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->width, 200u);
    {
        LockableSurface surface;
        ASSERT_EQ(surface.Lock(*record, 200, 100, pitch, pixels), S_OK);
    }
    // The size is unchanged since the last lock, so the record must still hold the very same
    // object, not an equal new one.
    EXPECT_EQ(record->lockableSurface.get(), second);
    // A request of another size than the target's is refused.
    LogMarker log;
    LockableSurface surface;
    // The last paint left the target at 200x100, so asking for 300x200 no longer fits it.
    EXPECT_EQ(surface.Lock(*record, 300, 200, pitch, pixels), E_FAIL);
    EXPECT_EQ(log.Count("Surface type or size mismatch"), 1);
}

TEST_F(ReadBack, BitmapIsUprightWithTheTopByteCleared) {
    DeviceRecord& record = Record();
    FakeSurface& target = Target(Device());
    // The surface stores its top row first, so index 0 is the top-left pixel and the last index,
    // 199 * 300 + 299 = 59999, the bottom-right one. A flipped copy would put the colours in the
    // wrong rows.
    target.pixels[0] = 0xFFFF0000u;                        // top-left: red
    target.pixels[target.pixels.size() - 1] = 0xFF0000FFu; // bottom-right: blue
    TextureBitmap bitmap;
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(record, bitmap));
    ASSERT_EQ(bitmap.width, 300u);
    ASSERT_EQ(bitmap.height, 200u);
    // 0xFFFF0000 in the target becomes 0x00FF0000 in the bitmap: colour kept, top byte gone.
    EXPECT_EQ(bitmap.Row(0)[0], 0x00FF0000u);
    EXPECT_EQ(bitmap.Row(199)[299], 0x000000FFu);
    // The bottom-left pixel was not painted; a copy mirrored left to right would show blue here.
    EXPECT_EQ(bitmap.Row(199)[0], 0u);
}

TEST_F(ReadBack, FailedCopyLogsAndGivesFalse) {
    DeviceRecord& record = Record();
    // One failure is queued, and the copy's single read of the target uses it up.
    world.Fail("ReadRenderTarget", E_FAIL);
    LogMarker log;
    TextureBitmap bitmap;
    EXPECT_FALSE(Direct3D::CopyRenderTargetToBitmap(record, bitmap));
    // The log prints the HRESULT as a signed decimal: E_FAIL, 0x80004005, is -2147467259.
    EXPECT_EQ(log.Count("GetRenderTargetData failed hr = -2147467259"), 1);
    EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(TextFont, HeightFollowsTheDpi) {
    // The height is points * dpi / 72, negated: 9 * 96 / 72 = 12 gives -12, and 9 * 120 / 72 = 15
    // gives -15. At 72 dpi, 0.4 points come to less than half a pixel and give 0.
    EXPECT_EQ(FontHeightForPoints(96, 9), -12);
    EXPECT_EQ(FontHeightForPoints(120, 9), -15);
    EXPECT_EQ(FontHeightForPoints(96, 10.5f), -14);
    EXPECT_EQ(FontHeightForPoints(72, 0.4f), 0);
}

class TextRenderers : public DeviceFixture {
protected:
    // The provider outlives the fixture unless it is taken back, and a later test would then get
    // this test's font.
    ~TextRenderers() override { SetInterfaceFontProvider(nullptr); }
    void UseFont(platform::WString name, float points) {
        // Name and size are captured by value, as the provider is called long after UseFont has
        // returned.
        SetInterfaceFontProvider([name, points](platform::WString& n, float& p) {
            n = name;
            p = points;
        });
    }
};

TEST_F(TextRenderers, UnmatchedFontFailsUntilTheNameChanges) {
    UseFont(u"DejaVu Sans", 9);
    FontDescription description;
    if (!GetFontInfo(description))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    EXPECT_EQ(description.faceName, "DejaVu Sans");
    EXPECT_EQ(description.height, -12);
    EXPECT_EQ(description.weight, 400u);

    DeviceRecord& record = Record();
    UseFont(u"No Such Family Anywhere", 9);
    EXPECT_FALSE(GetFontInfo(description));
    LogMarker log;
    TextRenderer* renderer = nullptr;
    EXPECT_EQ(Direct3D::GetTextRenderer(record, renderer), E_FAIL);
    // Asked twice on purpose: the failure is reported on each request, hence the count of 2.
    EXPECT_EQ(Direct3D::GetTextRenderer(record, renderer), E_FAIL);
    EXPECT_EQ(log.Count("GetFontInfo failed"), 2);
    // The lower-case name must find the same family, so matching ignores case.
    UseFont(u"dejavu sans", 9);
    d3d.ReleaseTextRenderers();
    ASSERT_EQ(Direct3D::GetTextRenderer(record, renderer), S_OK);
    ASSERT_NE(renderer, nullptr);
    // Kept until released; an empty name or a zero size gives no font.
    UseFont(u"", 9);
    TextRenderer* again = nullptr;
    // The provider now gives an empty name, yet the request succeeds because the renderer made
    // before is handed out again.
    ASSERT_EQ(Direct3D::GetTextRenderer(record, again), S_OK);
    EXPECT_EQ(again, renderer);
    EXPECT_FALSE(GetFontInfo(description));
    UseFont(u"DejaVu Sans", 0);
    EXPECT_FALSE(GetFontInfo(description));
}

TEST_F(TextRenderers, MeasuringAndCentring) {
    UseFont(u"DejaVu Sans", 9);
    FontDescription description;
    if (!GetFontInfo(description))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    DeviceRecord& record = Record();
    TextRenderer* renderer = nullptr;
    ASSERT_EQ(Direct3D::GetTextRenderer(record, renderer), S_OK);
    // Both rectangles start empty at (10, 20), so measuring has to move right and bottom outwards
    // by itself.
    SpriteRect one{10, 20, 10, 20}, two{10, 20, 10, 20};
    const std::int32_t h1 = renderer->DrawText(nullptr, u"Top", one, DT_CALCRECT | DT_SINGLELINE, 0);
    // Drops the upload made for the glyphs of "Top", leaving only what the second call adds.
    world.ClearCalls();
    const std::int32_t h2 = renderer->DrawText(nullptr, u"Top\nFront", two, DT_CALCRECT, 0);
    // The glyphs a call adds reach the atlas in one upload; known glyphs need none.
    EXPECT_EQ(world.Count("UnlockRect"), 1);
    world.ClearCalls();
    // DT_CALCRECT writes into the rectangle it is given; a copy keeps the measured width in two
    // for the checks below.
    SpriteRect scratch = two;
    renderer->DrawText(nullptr, u"Front", scratch, DT_CALCRECT, 0);
    EXPECT_EQ(world.Count("UnlockRect"), 0);
    EXPECT_GT(h1, 8);
    EXPECT_EQ(h2, 2 * h1);
    EXPECT_GT(one.right, 10 + 10);
    EXPECT_GT(two.right, one.right); // "Front" is wider than "Top"
    EXPECT_EQ(one.bottom, 20 + h1);
    // Drawing through a sprite puts one quad per visible glyph, centred in the rectangle.
    Sprite* sprite = nullptr;
    ASSERT_EQ(Direct3D::GetSprite(record, sprite), S_OK);
    ASSERT_EQ(sprite->Begin(50), S_OK);
    SpriteRect box{0, 0, 100, 40};
    world.ClearCalls();
    renderer->DrawText(sprite, u"A B", box, 293, 0xFF000000u);
    EXPECT_EQ(world.Count("UnlockRect"), 1);
    // Cleared between DrawText and End, so the draw counted below is the one End sends out: the
    // sprite gathers its quads until then.
    world.ClearCalls();
    ASSERT_EQ(sprite->End(), S_OK);
    EXPECT_EQ(world.Count("DrawPrimitive 4 start 0 count 4"), 1); // two glyphs, two triangles each
    EXPECT_EQ(world.Count("ApplyStates"), 0);                     // render states left as they were
}

} // namespace
} // namespace devicetest
