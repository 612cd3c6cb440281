/*
 * Keeps clipboard data as byte strings by format id and converts text to and from its UTF-16LE
 * block. SetText and GetText go through the virtual SetData and GetData, so they work alike on a
 * clipboard installed with SetClipboard.
 */
#include "platform/Clipboard.h"

#include <atomic>

namespace platform {

namespace {

InProcessClipboard& DefaultClipboard() {
    // Never deleted, so it stays usable by code that runs during static destruction.
    static InProcessClipboard* clipboard = new InProcessClipboard;
    return *clipboard;
}

std::atomic<Clipboard*> g_clipboard{nullptr};

} // namespace

void Clipboard::SetText(WStringView text) {
    std::string bytes;
    // Two bytes a unit, terminator included: "Hi" takes (2 + 1) * 2 = 6.
    bytes.reserve((text.size() + 1) * 2);
    for (WChar c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    bytes.append(2, '\0');
    SetData(kClipboardUnicodeText, std::move(bytes));
}

std::optional<WString> Clipboard::GetText() const {
    auto bytes = GetData(kClipboardUnicodeText);
    if (!bytes)
        return std::nullopt;
    WString text;
    // Text ends at the first NUL or the end of the block; an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
        WChar c = WChar(uint8_t((*bytes)[i]) | (uint8_t((*bytes)[i + 1]) << 8));
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

void InProcessClipboard::Empty() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_data.clear();
}

void InProcessClipboard::SetData(uint32_t format, std::string bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_data[format] = std::move(bytes);
}

std::optional<std::string> InProcessClipboard::GetData(uint32_t format) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_data.find(format);
    if (found == m_data.end())
        return std::nullopt;
    // Returns a copy, made while the lock is held.
    return found->second;
}

bool InProcessClipboard::HasFormat(uint32_t format) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_data.count(format) != 0;
}

Clipboard& GetClipboard() {
    Clipboard* clipboard = g_clipboard.load();
    return clipboard ? *clipboard : DefaultClipboard();
}

void SetClipboard(Clipboard* clipboard) {
    g_clipboard.store(clipboard);
}

} // namespace platform
