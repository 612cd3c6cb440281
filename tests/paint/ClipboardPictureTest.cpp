// renderToClipboard of a viewport's script object on real OpenGL: the clipboard gets a packed DIB of the
// viewport drawn at the asked size, upright, the same picture the off-screen paint makes; zero and
// oversized requests are refused and leave the clipboard alone. The DIB reader takes rows either way up.
#include "PaintTestSupport.h"

#include "display/ClipboardBitmap.h"
#include "display/Direct3D.h"
#include "display/ViewportScript.h"
#include "platform/Clipboard.h"

namespace painttest {
namespace {

class ClipboardPicture : public PaintTest {
protected:
    void TearDown() override {
        SetRenderToClipboardHook({});
        SetViewportPaintHook({});
        platform::GetClipboard().Empty();
        PaintTest::TearDown();
    }
};

TEST_F(ClipboardPicture, RenderToClipboardPutsTheUprightPictureThere) {
    AddBox({-5, -5, 0}, 10, 10, 10);
    auto viewport = MakeViewport(ViewportKind_3D);
    viewport->ResetOrFit(ResetMode_FitSelectedOrAll);
    InstallViewportPainter();
    ComPtr<ViewportScript> script = GetViewportScript(viewport.get());
    ASSERT_TRUE(script);
    platform::GetClipboard().Empty();
    EXPECT_EQ(script->renderToClipboard(0, 200), E_INVALIDARG);
    EXPECT_EQ(script->renderToClipboard(1 << 20, 200), E_INVALIDARG) << "beyond the largest render target";
    EXPECT_FALSE(platform::GetClipboard().HasFormat(platform::kClipboardDib));

    ASSERT_EQ(script->renderToClipboard(260, 180), S_OK);
    const std::optional<std::string> dib = platform::GetClipboard().GetData(platform::kClipboardDib);
    ASSERT_TRUE(dib) << "no picture on the clipboard";
    TextureBitmap copied;
    ASSERT_TRUE(ReadPackedDib(*dib, copied));
    ASSERT_EQ(copied.width, 260u);
    ASSERT_EQ(copied.height, 180u);
    EXPECT_EQ(viewport->GetCamera().GetWidth(), 400) << "the viewport keeps its size";

    // The same frame drawn off-screen at that size, the camera sized as renderToClipboard sizes it.
    viewport->GetCamera().SetSize(260, 180);
    DeviceRecord* record = nullptr;
    TextureBitmap drawn;
    ASSERT_TRUE(viewport->Render(false, 260, 180, &record) && record);
    ASSERT_TRUE(Direct3D::CopyRenderTargetToBitmap(*record, drawn));
    viewport->GetCamera().SetSize(400, 300);
    WritePngFile(OutputPath("clipboard-picture.png"), copied);
    std::size_t differing = 0, background = 0;
    const std::uint32_t back = GetViewDisplaySettings().backgroundColor & 0xFFFFFF;
    for (std::uint32_t y = 0; y < 180; ++y)
        for (std::uint32_t x = 0; x < 260; ++x) {
            const std::uint32_t a = copied.Row(y)[x] & 0xFFFFFF, b = drawn.Row(y)[x] & 0xFFFFFF;
            differing += a != b;
            background += a == back;
        }
    EXPECT_LT(differing, 260u * 180 / 200) << "the clipboard holds the drawn frame, the right way up";
    EXPECT_GT(background, 1000u);
    EXPECT_LT(background, 260u * 180 - 1000) << "the box is in the picture";
}

TEST_F(ClipboardPicture, PackedDibsRoundTripAndReadEitherWayUp) {
    TextureBitmap bitmap;
    bitmap.width = 3, bitmap.height = 2;
    bitmap.pixels.resize(3 * 2 * 4);
    for (std::uint32_t i = 0; i < 6; ++i)
        reinterpret_cast<std::uint32_t*>(bitmap.pixels.data())[i] = 0x00102030u * (i + 1);
    const std::string dib = MakePackedDib(bitmap);
    ASSERT_EQ(dib.size(), 40u + 24);
    // Bottom-up: the first stored row is the picture's last one.
    EXPECT_EQ(std::uint8_t(dib[40]), 0x30u * 4 & 0xFF);
    TextureBitmap back;
    ASSERT_TRUE(ReadPackedDib(dib, back));
    EXPECT_EQ(back.pixels, bitmap.pixels);

    std::string topDown = dib;
    const std::int32_t negative = -2;
    std::memcpy(topDown.data() + 8, &negative, 4);
    ASSERT_TRUE(ReadPackedDib(topDown, back));
    EXPECT_EQ(back.Row(0)[0], bitmap.Row(1)[0]);

    EXPECT_TRUE(MakePackedDib(TextureBitmap{}).empty());
    EXPECT_FALSE(ReadPackedDib(dib.substr(0, 50), back)) << "too short";
    std::string sixteen = dib;
    sixteen[14] = 16;
    EXPECT_FALSE(ReadPackedDib(sixteen, back)) << "not 32 bits a pixel";
}

} // namespace
} // namespace painttest
