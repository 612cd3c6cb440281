/*
 * Turns pressed keys into commands. A key code and its modifiers are formatted to one canonical
 * text, which is also the map key, so bindings read from the settings file pass through
 * ParseShortcut and FormatShortcut before they are stored. Dispatch asks the keys registered by
 * the running command first and the table second. The table loads itself on the first lookup and
 * is saved when its destroy function runs, while InstallShortcutKeys sets the hooks through which
 * commands register their keys.
 */
#include "ui/ShortcutKeyTable.h"

#include "core/Log.h"
#include "core/SettingsFile.h"
#include "core/Singletons.h"
#include "factory/CommandManager.h"
#include "factory/EventWaitManager.h"
#include "objectmodel/CommandObject.h"
#include "objectmodel/ObjectModel.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkKeyboard.h"
#include "ui/KeyboardFocusState.h"
#include "ui/ShortcutKeyListControl.h"

using platform::WString;
using platform::WStringView;
namespace keys = platform::gtk;

namespace {

constexpr const char16_t* kSection = u"Shortcut Keys";

struct KeyName {
    const char16_t* name;
    std::uint32_t vk;
};
// Named keys; every other key is named by the character it types. Enter, Escape and F13 to F24 are named
// too, so that a file entry such as "Ctrl+Enter" means that key.
constexpr KeyName kKeyNameTable[] = {
    {u"F1", 112},       {u"F2", 113},       {u"F3", 114},        {u"F4", 115},    {u"F5", 116},
    {u"F6", 117},       {u"F7", 118},       {u"F8", 119},        {u"F9", 120},    {u"F10", 121},
    {u"F11", 122},      {u"F12", 123},      {u"F13", 124},       {u"F14", 125},   {u"F15", 126},
    {u"F16", 127},      {u"F17", 128},      {u"F18", 129},       {u"F19", 130},   {u"F20", 131},
    {u"F21", 132},      {u"F22", 133},      {u"F23", 134},       {u"F24", 135},   {u"UpArrow", 38},
    {u"DownArrow", 40}, {u"LeftArrow", 37}, {u"RightArrow", 39}, {u"Home", 36},   {u"End", 35},
    {u"PageUp", 33},    {u"PageDown", 34},  {u"Insert", 45},     {u"Delete", 46}, {u"Backspace", 8},
    {u"Space", 32},     {u"Tab", 9},        {u"Enter", 13},      {u"Escape", 27},
};

// These keys go into the map without being parsed, so each must be spelled as FormatShortcut
// writes it: Ctrl before Shift before Alt, then the name. "Shift+Ctrl+C" here would never match a
// pressed key.
const std::vector<std::pair<const char16_t*, const char16_t*>> kDefaults = {
    {u"F1", u"script:vyn.launchHelp();"},
    {u"Ctrl+A", u"script:vyn.geometryDatabase.selectAll();"},
    {u"Ctrl+C", u"CopyClipboard"},
    {u"Ctrl+Shift+C", u"CopyClipboardWithOrigin"},
    {u"Ctrl+N", u"New"},
    {u"Ctrl+O", u"Open"},
    {u"Ctrl+S", u"Save"},
    {u"Ctrl+V", u"Paste"},
    {u"Ctrl+Shift+V", u"PastePart"},
    {u"Ctrl+X", u"Cut"},
    {u"Ctrl+Y", u"script:vyn.command.redo();"},
    {u"Ctrl+Z", u"script:vyn.command.undo();"},
    {u"Delete", u"Delete"},
};

ShortcutKeyTable* g_table = nullptr;

// A table that was never loaded must not be saved: its map is empty, so Save would write every
// default as unbound and replace the user's section.
void DestroyShortcutKeyTable() {
    if (g_table && g_table->IsLoaded())
        g_table->Save();
    delete g_table;
    g_table = nullptr;
}

// The offset must not exceed the text's size, since the unsigned subtraction would wrap.
// ParseShortcut keeps to this by advancing only past a prefix that matched.
bool StartsWithNoCase(WStringView text, std::size_t at, WStringView prefix) {
    return text.size() - at >= prefix.size() &&
           platform::EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

bool IsCommandRunning() {
    CommandManager* manager = FindCommandManager();
    return manager && manager->IsCommandRunning();
}

// The sign bit of the key state marks a key that is down.
bool KeyHeld(unsigned vk) {
    return keys::GetKeyState(vk) < 0;
}

} // namespace

WString KeyNameFromCode(std::uint32_t vk) {
    for (const KeyName& entry : kKeyNameTable)
        if (entry.vk == vk)
            return entry.name;
    // A zero character means the key types nothing; the empty name then makes FormatShortcut
    // return an empty text, which callers treat as no shortcut.
    const char16_t ch = keys::MapVirtualKeyToChar(vk);
    return ch ? WString(1, ch) : WString();
}

std::uint32_t KeyCodeFromName(WStringView name) {
    if (name.empty())
        return 0;
    for (const KeyName& entry : kKeyNameTable)
        if (platform::EqualsNoCase(name, entry.name))
            return entry.vk;
    // One character: the key that types it. A longer name that is not in the table names no key.
    if (name.size() != 1)
        return 0;
    // The low byte is the key code and the rest is shift state, which is dropped because modifiers
    // come only from the prefixes. A result of 0x0143 gives 0x43.
    const short scan = keys::VkKeyScan(name[0]);
    return scan == -1 ? 0 : std::uint32_t(scan & 0xFF);
}

WString FormatShortcut(std::uint32_t vk, bool ctrl, bool shift, bool alt) {
    const WString name = KeyNameFromCode(vk);
    if (name.empty())
        return {};
    WString text;
    if (ctrl)
        text += u"Ctrl+";
    if (shift)
        text += u"Shift+";
    if (alt)
        text += u"Alt+";
    return text + name;
}

bool ParseShortcut(WStringView text, ShortcutKey& key) {
    if (text.empty())
        return false;
    ShortcutKey parsed;
    std::size_t at = 0;
    // Each pass consumes one prefix. "shift+CTRL+f5" moves the offset to 6, then to 11, and leaves
    // "f5", which is key 116. "Ctrl+" leaves an empty name and fails.
    for (;;) {
        if (StartsWithNoCase(text, at, u"ctrl+")) {
            parsed.ctrl = true;
            at += 5;
        } else if (StartsWithNoCase(text, at, u"shift+")) {
            parsed.shift = true;
            at += 6;
        } else if (StartsWithNoCase(text, at, u"alt+")) {
            parsed.alt = true;
            at += 4;
        } else {
            break;
        }
    }
    parsed.vk = KeyCodeFromName(text.substr(at));
    if (parsed.vk == 0)
        return false;
    // Written only on success, so a failed parse leaves the caller's key as it was.
    key = parsed;
    return true;
}

const std::vector<std::pair<const char16_t*, const char16_t*>>& ShortcutKeyTable::Defaults() {
    return kDefaults;
}

void ShortcutKeyTable::Load() {
    m_entries.clear();
    m_unparsed.clear();
    core::SettingsSection section(core::GetSettingsFile(), kSection);
    WString key, value;
    while (section.ParseSectionEntry(key, value)) {
        // An entry without a key is not remembered either, so the next Save drops it.
        if (key.empty())
            continue;
        ShortcutKey parsed;
        // A key can parse and still have no name to format; both cases give an empty text and are
        // kept as unparsed.
        const WString text = ParseShortcut(key, parsed)
                                 ? FormatShortcut(parsed.vk, parsed.ctrl, parsed.shift, parsed.alt)
                                 : WString();
        if (text.empty()) {
            VYN_LOG("Shortcut key \"" << platform::ToUtf8(key)
                                      << "\" names no key: its entry binds nothing and stays in the file");
            m_unparsed.emplace_back(key, value);
            continue;
        }
        m_entries.emplace(text, value); // the first of equal keys stays
    }
    // emplace does not replace, so a key from the file wins over its default. This holds for an
    // empty command too: "Ctrl+N" stored with no command stays unbound.
    for (const auto& [defaultKey, command] : kDefaults)
        m_entries.emplace(defaultKey, command);
    m_loaded = true;
}

void ShortcutKeyTable::Save() const {
    // The unbound placeholders go into a copy, so m_entries holds no entries that are needed only
    // in the file.
    Entries written = m_entries;
    // A default the user removed is written unbound, so that the next start does not bring it back.
    for (const auto& [defaultKey, command] : kDefaults)
        written.emplace(defaultKey, WString());
    WString text;
    for (const auto& [key, command] : written)
        core::AppendSectionEntryText(text, key, command);
    // An unparsed key that equals a written one, in any case, is left out so that the section does
    // not name it twice.
    for (const auto& [key, command] : m_unparsed)
        if (!written.count(key))
            core::AppendSectionEntryText(text, key, command);
    core::GetSettingsFile().WriteSection(kSection, text);
}

std::optional<WString> ShortcutKeyTable::Lookup(std::uint32_t vk, bool ctrl, bool shift, bool alt) {
    if (!m_loaded)
        Load();
    const WString text = FormatShortcut(vk, ctrl, shift, alt);
    if (text.empty())
        return std::nullopt;
    auto found = m_entries.find(text);
    if (found == m_entries.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

std::optional<WString> ShortcutKeyTable::MatchCommandSpecific(std::uint32_t vk, bool ctrl, bool shift,
                                                              bool alt) const {
    const WString text = FormatShortcut(vk, ctrl, shift, alt);
    if (text.empty() || !IsCommandRunning())
        return std::nullopt;
    // Registered texts are normalised before the comparison, but the command gets back its own
    // spelling. "shift+ctrl+f5" matches a pressed Ctrl+Shift+F5 and is returned as
    // "shift+ctrl+f5". A text that does not parse is compared as it stands.
    for (const WString& registered : GetKeyboardFocusState().commandShortcutTexts) {
        ShortcutKey parsed;
        const WString normal = ParseShortcut(registered, parsed)
                                   ? FormatShortcut(parsed.vk, parsed.ctrl, parsed.shift, parsed.alt)
                                   : registered;
        if (platform::EqualsNoCase(normal, text))
            return registered;
    }
    return std::nullopt;
}

void ShortcutKeyTable::SetDefaults() {
    // Load clears the map, so it has to come first; a later lazy load would throw the restored
    // defaults away.
    if (!m_loaded)
        Load();
    // Assignment, unlike the emplace in Load, replaces a changed or emptied command.
    for (const auto& [key, command] : kDefaults)
        m_entries[key] = command;
}

ShortcutKeyTable& GetShortcutKeyTable() {
    if (!g_table) {
        core::GetSettingsFile(); // made first, so that it is still there when the table saves
        g_table = new ShortcutKeyTable;
        core::SingletonObjectRegistry::RegisterObject(DestroyShortcutKeyTable);
    }
    return *g_table;
}

ShortcutKeyTable* FindShortcutKeyTable() {
    return g_table;
}

void ResetShortcutKeys() {
    // The open edit ends before the defaults are set, so that anything it stores cannot overwrite
    // them; the rows are reloaded last, from the finished table.
    ShortcutKeyListControl* list = GetCurrentShortcutKeyListControl();
    if (list)
        list->EndEdit();
    GetShortcutKeyTable().SetDefaults();
    if (list)
        list->LoadRows();
}

void InstallShortcutKeys() {
    GetCommandObjectHooks().registerCommandSpecificShortcutKey = [](WStringView key) {
        GetKeyboardFocusState().commandShortcutTexts.emplace_back(key);
    };
    // Without this the next command would also answer to the keys of the one before it.
    GetCommandManagerHooks().clearCommandShortcutKeys = [] {
        GetKeyboardFocusState().commandShortcutTexts.clear();
    };
    GetObjectModelHooks().restoreShortcutKeyDefaults = [] { ResetShortcutKeys(); };
}

void DispatchShortcutKey(std::uint32_t vk, bool& handled) {
    // A modifier pressed alone is no shortcut; it only counts as state for the key that follows.
    // On this and every other return without a match, handled keeps the caller's value.
    if (vk == keys::VK_SHIFT || vk == keys::VK_CONTROL || vk == keys::VK_MENU)
        return;
    const bool ctrl = KeyHeld(keys::VK_CONTROL), shift = KeyHeld(keys::VK_SHIFT),
               alt = KeyHeld(keys::VK_MENU);
    if (GetKeyboardFocusState().textFieldFocused) {
        if (ctrl && !shift && !alt && (vk == 'C' || vk == 'V' || vk == 'X'))
            return;
        if (vk == keys::VK_DELETE || vk == keys::VK_BACK)
            return;
    }
    ShortcutKeyTable& table = GetShortcutKeyTable();
    // The command's own keys hide a table binding of the same key while it runs. The modifiers are
    // part of the compared text, so they must match exactly.
    if (const auto key = table.MatchCommandSpecific(vk, ctrl, shift, alt)) {
        PostCommandEvent(*key);
        handled = true;
    } else if (const auto command = table.Lookup(vk, ctrl, shift, alt)) {
        handled = true;
        GetCommandManager()->ExecCommand(*command, true);
    }
}

// Asks in the same order as DispatchShortcutKey. It may load the table, as Lookup does that on
// first use.
bool IsShortcutAssigned(std::uint32_t vk) {
    const bool ctrl = KeyHeld(keys::VK_CONTROL), shift = KeyHeld(keys::VK_SHIFT),
               alt = KeyHeld(keys::VK_MENU);
    ShortcutKeyTable& table = GetShortcutKeyTable();
    return table.MatchCommandSpecific(vk, ctrl, shift, alt) || table.Lookup(vk, ctrl, shift, alt);
}
