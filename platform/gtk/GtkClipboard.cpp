#include "platform/gtk/GtkClipboard.h"

#include "platform/RegisteredNames.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

#include <vector>

namespace platform::gtk {

namespace {

GtkClipboard* Board() {
    return IsGtkReady() ? gtk_clipboard_get(GDK_SELECTION_CLIPBOARD) : nullptr;
}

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

std::string Utf8ToText(const std::string& utf8) {
    std::string bytes;
    for (WChar c : FromUtf8(utf8)) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

} // namespace

std::string GtkDesktopClipboard::TargetOf(uint32_t format) {
    if (format == kClipboardUnicodeText)
        return "UTF8_STRING";
    return ToUtf8(GetRegisteredName(format));
}

void GtkDesktopClipboard::Empty() {
    m_data.clear();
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
    std::vector<std::string> names;
    std::vector<GtkTargetEntry> targets;
    for (const auto& [format, bytes] : m_data)
        names.push_back(TargetOf(format));
    for (std::size_t i = 0; i < names.size(); ++i)
        targets.push_back(GtkTargetEntry{names[i].data(), 0, guint(i)});
    GtkTargetList* list = gtk_target_list_new(targets.data(), guint(targets.size()));
    if (m_data.count(kClipboardUnicodeText))
        gtk_target_list_add_text_targets(list, guint(names.size()));
    gint count = 0;
    GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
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
        if (i++ != index && !(index >= self->m_data.size() && format == kClipboardUnicodeText))
            continue;
        if (format == kClipboardUnicodeText) {
            const std::string text = TextToUtf8(bytes);
            gtk_selection_data_set_text(data, text.c_str(), int(text.size()));
        } else {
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
        gchar* text = gtk_clipboard_wait_for_text(board);
        if (!text)
            return std::nullopt;
        std::string bytes = Utf8ToText(text);
        g_free(text);
        return bytes;
    }
    const std::string target = TargetOf(format);
    if (target.empty())
        return std::nullopt;
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(board, gdk_atom_intern(target.c_str(), FALSE));
    if (!data)
        return std::nullopt;
    const gint length = gtk_selection_data_get_length(data);
    std::optional<std::string> bytes;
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
    if (format == kClipboardUnicodeText)
        return gtk_clipboard_wait_is_text_available(board);
    const std::string target = TargetOf(format);
    return !target.empty() &&
           gtk_clipboard_wait_is_target_available(board, gdk_atom_intern(target.c_str(), FALSE));
}

} // namespace platform::gtk
