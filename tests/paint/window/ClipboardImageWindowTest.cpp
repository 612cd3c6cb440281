// A picture on the desktop clipboard: a packed DIB set on the GTK clipboard is offered as PNG (and the
// other picture formats GTK writes) to whoever asks through the X server, upright and with its colours;
// a reader that does not own the clipboard gets it back as the same DIB.
#include "UiTestHarness.h"

#include "platform/Clipboard.h"
#include "platform/PackedDib.h"
#include "platform/gtk/GtkClipboard.h"
#include "platform/gtk/GtkWindows.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

namespace {

TEST(ClipboardImageWindow, ADibIsOfferedAsAPictureAndReadBack) {
    ASSERT_TRUE(platform::gtk::InitGtk());
    // 5 × 3, every pixel its own colour.
    std::vector<std::uint32_t> pixels(15);
    for (std::uint32_t i = 0; i < 15; ++i)
        pixels[i] = (i * 17) << 16 | (255 - i * 9) << 8 | (i * 5 + 3);
    const std::string dib = platform::MakePackedDib(5, 3, pixels.data());
    platform::gtk::GtkDesktopClipboard owner;
    owner.Empty();
    owner.SetData(platform::kClipboardDib, dib);

    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GtkSelectionData* png = gtk_clipboard_wait_for_contents(board, gdk_atom_intern("image/png", FALSE));
    ASSERT_NE(png, nullptr) << "no PNG offered";
    EXPECT_GT(gtk_selection_data_get_length(png), 8);
    gtk_selection_data_free(png);

    GdkPixbuf* picture = gtk_clipboard_wait_for_image(board);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(picture), 5);
    ASSERT_EQ(gdk_pixbuf_get_height(picture), 3);
    const int stride = gdk_pixbuf_get_rowstride(picture), channels = gdk_pixbuf_get_n_channels(picture);
    const guchar* data = gdk_pixbuf_read_pixels(picture);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const guchar* p = data + y * stride + x * channels;
            const std::uint32_t rgb = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            EXPECT_EQ(rgb, pixels[std::size_t(y * 5 + x)]) << x << ", " << y << ": upright, same colours";
        }
    g_object_unref(picture);

    // Another clipboard object of the process does not own the selection: it asks the X server.
    const platform::gtk::GtkDesktopClipboard reader;
    EXPECT_TRUE(reader.HasFormat(platform::kClipboardDib));
    const std::optional<std::string> back = reader.GetData(platform::kClipboardDib);
    ASSERT_TRUE(back);
    platform::DibPicture read;
    ASSERT_TRUE(platform::ReadPackedDib(*back, read));
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 3u);
    EXPECT_EQ(read.pixels, pixels);
    owner.Empty();
}

} // namespace
