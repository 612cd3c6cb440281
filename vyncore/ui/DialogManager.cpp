/*
 * Keeps dialog sizes in a map by name, filled lazily from the settings file and written back as
 * one whole section. Loaded entries pass through RememberSize like those set by callers, so both
 * meet the same range check. GetDialogManager makes the single instance and registers its
 * destruction, while FindDialogManager never creates it. Destruction does not save, so SaveSizes
 * has to run before the singletons go.
 */
#include "ui/DialogManager.h"

#include "core/Log.h"
#include "core/SettingsFile.h"
#include "core/Singletons.h"
#include "ui/HtmlDialogWindow.h"

#include <charconv>
#include <string>

using platform::WString;
using platform::WStringView;

namespace {

constexpr const char16_t* kSection = u"Dialog Sizes";
DialogManager* g_dialogManager = nullptr;

// At shutdown the open dialogs go with the manager.
void DestroyDialogManager() {
    delete g_dialogManager;
    g_dialogManager = nullptr;
    DestroyAllDialogs();
}

// The cast turns a negative value into a huge one (-1 becomes 4294967295), so the upper bound
// refuses it too.
bool InSizeRange(int value) {
    return unsigned(value) >= 1 && unsigned(value) <= 5000;
}

// A whole decimal int32 and nothing else.
bool ParseWholeInt(WStringView text, int& value) {
    const std::string narrow = platform::ToUtf8(text);
    if (narrow.empty())
        return false;
    const char* end = narrow.data() + narrow.size();
    auto [ptr, error] = std::from_chars(narrow.data(), end, value);
    // Both tests are needed: "640px" parses as 640 but stops before the end, and "99999999999" is
    // consumed whole but reports an overflow.
    return error == std::errc() && ptr == end;
}

} // namespace

bool DialogManager::GetRememberedSize(WStringView name, int& width, int& height) {
    LoadSizes();
    auto found = m_sizes.find(WString(name));
    if (found == m_sizes.end())
        return false;
    width = found->second.width;
    height = found->second.height;
    return true;
}

void DialogManager::RememberSize(WStringView name, int width, int height) {
    if (!InSizeRange(width) || !InSizeRange(height))
        return;
    m_sizes[WString(name)] = Size{width, height};
}

void DialogManager::LoadSizes() {
    if (m_loaded)
        return;
    // Set before reading, so an empty or partly malformed section is not read again.
    m_loaded = true;
    core::SettingsSection section(core::GetSettingsFile(), kSection);
    WString key, value;
    while (section.ParseSectionEntry(key, value)) {
        const std::size_t comma = value.find(u',');
        int width = 0, height = 0;
        // Exactly one comma is accepted: "800,600" gives 800 and 600, while "800,600,1" and ",600"
        // are logged and skipped.
        if (comma == WString::npos || value.find(u',', comma + 1) != WString::npos ||
            !ParseWholeInt(WStringView(value).substr(0, comma), width) ||
            !ParseWholeInt(WStringView(value).substr(comma + 1), height)) {
            VYN_LOG("Skipped the dialog size " << platform::ToUtf8(key) << "=" << platform::ToUtf8(value));
            continue;
        }
        RememberSize(key, width, height);
    }
}

void DialogManager::SaveSizes() const {
    if (m_sizes.empty())
        return;
    WString text;
    for (const auto& [name, size] : m_sizes)
        core::AppendSectionEntryText(text, name,
                                     platform::FromUtf8(std::to_string(unsigned(size.width)) + "," +
                                                        std::to_string(unsigned(size.height))));
    core::GetSettingsFile().WriteSection(kSection, text);
}

DialogManager* GetDialogManager() {
    if (!g_dialogManager) {
        g_dialogManager = new DialogManager;
        core::SingletonObjectRegistry::RegisterObject(DestroyDialogManager);
    }
    return g_dialogManager;
}

DialogManager* FindDialogManager() {
    return g_dialogManager;
}
