/*
 * Connects the program's clipboard formats to the desktop clipboard through GTK. Data set here is
 * stored as raw bytes and offered under target names by Publish; conversion to UTF-8 or to
 * pictures waits until GTK calls OnGet for a paste. m_owner decides where reads go: while it is
 * true, GetData and HasFormat answer from m_data, otherwise they ask the desktop clipboard and
 * GetData converts the reply back. OnClear ends ownership when GTK replaces or clears the
 * contents.
 */
#include "platform/gtk/GtkClipboard.h"

#include "platform/PackedDib.h"
#include "platform/RegisteredNames.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {

namespace {

GtkClipboard* Board() {
    return IsGtkReady() ? gtk_clipboard_get(GDK_SELECTION_CLIPBOARD) : nullptr;
}

// Reads little-endian UTF-16 byte pairs up to the first null: 41 00 42 00 00 00 gives "AB". A
// block without a terminator is read to its end, and an odd last byte is ignored.
std::string TextToUtf8(const std::string& utf16) {
    WString text;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        const WChar c = WChar(std::uint8_t(utf16[i]) | (std::uint8_t(utf16[i + 1]) << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return ToUtf8(text);
}

// The reverse: "A" becomes 41 00 00 00, where the last two bytes are the terminator, which empty
// text gets too.
std::string Utf8ToText(const std::string& utf8) {
    std::string bytes;
    for (WChar c : FromUtf8(utf8)) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

// A packed DIB as an RGB picture; null for a block that is not one.
GdkPixbuf* PixbufFromDib(const std::string& dib) {
    DibPicture picture;
    if (!ReadPackedDib(dib, picture))
        return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, int(picture.width), int(picture.height));
    if (!pixbuf)
        return nullptr;
    // Rows may be padded, so each starts at y * stride: 5 pixels of 3 bytes can take 16 bytes
    // rather than 15.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        guchar* target = pixels + std::ptrdiff_t(y) * stride;
        const std::uint32_t* source = picture.pixels.data() + std::size_t(y) * picture.width;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // A source pixel is one number, the pixbuf wants bytes in the order red, green, blue:
            // 0x112233 gives 11, 22, 33.
            target[x * 3] = guchar(source[x] >> 16);
            target[x * 3 + 1] = guchar(source[x] >> 8);
            target[x * 3 + 2] = guchar(source[x]);
        }
    }
    return pixbuf;
}

// A picture as a packed DIB (alpha dropped); empty for a picture of another sample layout.
std::string DibFromPixbuf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3)
        return {};
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        const guchar* source = data + std::ptrdiff_t(y) * stride;
        // Stepping by channels passes over the alpha byte of a four-channel picture.
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                std::uint32_t(source[x * channels]) << 16 | std::uint32_t(source[x * channels + 1]) << 8 |
                source[x * channels + 2];
    }
    return MakePackedDib(std::uint32_t(width), std::uint32_t(height), pixels.data());
}

} // namespace

std::string GtkDesktopClipboard::TargetOf(uint32_t format) {
    if (format == kClipboardUnicodeText)
        return "UTF8_STRING";
    if (format == kClipboardDib)
        return "image/png";
    // An empty name means the format can be neither offered nor asked for; callers test for that.
    return ToUtf8(GetRegisteredName(format));
}

void GtkDesktopClipboard::Empty() {
    m_data.clear();
    // Clears the desktop clipboard only when its contents are ours; another program's stay.
    if (GtkClipboard* board = Board(); board && m_owner)
        gtk_clipboard_clear(board);
    m_owner = false;
}

void GtkDesktopClipboard::SetData(uint32_t format, std::string bytes) {
    if (TargetOf(format).empty())
        return;
    if (!m_owner)
        m_data.clear(); // another program's data is gone once we set ours
    m_data[format] = std::move(bytes);
    Publish();
}

void GtkDesktopClipboard::Publish() {
    GtkClipboard* board = Board();
    if (!board)
        return;
    // All names are in place before targets points into them, since a growing vector moves its
    // strings and, for short ones, their characters.
    std::vector<std::string> names;
    std::vector<GtkTargetEntry> targets;
    for (const auto& [format, bytes] : m_data)
        names.push_back(TargetOf(format));
    // Each target's info number is a position in m_data, and dibIndex equal to names.size() means
    // there is no DIB. With text at 0 and a DIB at 1, UTF8_STRING gets 0, the picture targets 1
    // and the added text targets 2, one past the last position.
    std::size_t i = 0, dibIndex = names.size();
    for (const auto& [format, bytes] : m_data) {
        // A bitmap is offered in every picture format GTK can write.
        if (format == kClipboardDib)
            dibIndex = i;
        else
            targets.push_back(GtkTargetEntry{names[i].data(), 0, guint(i)});
        ++i;
    }
    GtkTargetList* list = gtk_target_list_new(targets.data(), guint(targets.size()));
    if (m_data.count(kClipboardUnicodeText))
        gtk_target_list_add_text_targets(list, guint(names.size()));
    if (dibIndex < names.size())
        gtk_target_list_add_image_targets(list, guint(dibIndex), TRUE);
    gint count = 0;
    GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
    // GTK keeps this as the callbacks' argument, so the object has to stay alive while it owns the
    // clipboard. A refused request leaves m_owner false.
    m_owner = gtk_clipboard_set_with_data(
        board, table, guint(count), reinterpret_cast<GtkClipboardGetFunc>(&GtkDesktopClipboard::OnGet),
        reinterpret_cast<GtkClipboardClearFunc>(&GtkDesktopClipboard::OnClear), this);
    gtk_target_table_free(table, count);
    gtk_target_list_unref(list);
}

void GtkDesktopClipboard::OnGet(void*, void* selection, unsigned info, void* owner) {
    auto* self = static_cast<GtkDesktopClipboard*>(owner);
    auto* data = static_cast<GtkSelectionData*>(selection);
    const std::size_t index = info;
    std::size_t i = 0;
    for (const auto& [format, bytes] : self->m_data) {
        // Counts through m_data as Publish did, so the same position means the same entry. An
        // index at or past the end comes from the added text targets and picks the Unicode text
        // entry.
        if (i++ != index && !(index >= self->m_data.size() && format == kClipboardUnicodeText))
            continue;
        if (format == kClipboardUnicodeText) {
            const std::string text = TextToUtf8(bytes);
            gtk_selection_data_set_text(data, text.c_str(), int(text.size()));
        } else if (format == kClipboardDib) {
            if (GdkPixbuf* pixbuf = PixbufFromDib(bytes)) {
                gtk_selection_data_set_pixbuf(data, pixbuf);
                g_object_unref(pixbuf);
            }
        } else {
            // Other formats go out byte for byte; 8 is the unit size in bits.
            gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                   reinterpret_cast<const guchar*>(bytes.data()), int(bytes.size()));
        }
        return;
    }
}

void GtkDesktopClipboard::OnClear(void*, void* owner) {
    auto* self = static_cast<GtkDesktopClipboard*>(owner);
    self->m_owner = false;
    self->m_data.clear();
}

std::optional<std::string> GtkDesktopClipboard::GetData(uint32_t format) const {
    // Our own data comes back just as it is stored, without a conversion through GTK.
    if (m_owner) {
        auto found = m_data.find(format);
        if (found == m_data.end())
            return std::nullopt;
        return found->second;
    }
    GtkClipboard* board = Board();
    if (!board)
        return std::nullopt;
    if (format == kClipboardUnicodeText) {
        // The gtk_clipboard_wait_ calls run the main loop while they wait, so other handlers can
        // run before they return.
        gchar* text = gtk_clipboard_wait_for_text(board);
        if (!text)
            return std::nullopt;
        std::string bytes = Utf8ToText(text);
        g_free(text);
        return bytes;
    }
    if (format == kClipboardDib) {
        GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(board);
        if (!pixbuf)
            return std::nullopt;
        std::string dib = DibFromPixbuf(pixbuf);
        g_object_unref(pixbuf);
        if (dib.empty())
            return std::nullopt;
        return dib;
    }
    const std::string target = TargetOf(format);
    if (target.empty())
        return std::nullopt;
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(board, gdk_atom_intern(target.c_str(), FALSE));
    if (!data)
        return std::nullopt;
    const gint length = gtk_selection_data_get_length(data);
    std::optional<std::string> bytes;
    // A negative length means the data could not be fetched; 0 is a valid, empty block.
    if (length >= 0)
        bytes = std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                            std::size_t(length));
    gtk_selection_data_free(data);
    return bytes;
}

bool GtkDesktopClipboard::HasFormat(uint32_t format) const {
    if (m_owner)
        return m_data.count(format) != 0;
    GtkClipboard* board = Board();
    if (!board)
        return false;
    // Only availability is asked here, so GetData can still come back with nothing after a true
    // answer.
    if (format == kClipboardUnicodeText)
        return gtk_clipboard_wait_is_text_available(board);
    if (format == kClipboardDib)
        return gtk_clipboard_wait_is_image_available(board);
    const std::string target = TargetOf(format);
    return !target.empty() &&
           gtk_clipboard_wait_is_target_available(board, gdk_atom_intern(target.c_str(), FALSE));
}

} // namespace platform::gtk
