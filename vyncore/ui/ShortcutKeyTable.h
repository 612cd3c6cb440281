// Shortcut keys: the table of key texts ("Ctrl+Shift+C") and the commands they run, kept in the section
// "Shortcut Keys" of vyn.ini and seeded with the program's defaults; the text form of a key; and the
// dispatch of a pressed key, to the running command when it registered the key, else to the table.
//
// A command text is a command name or "script:" followed by script text; an empty command leaves the key
// unbound (that is how a removed default stays removed).
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

struct ShortcutKey {
    std::uint32_t vk = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// "Ctrl+" "Shift+" "Alt+" (in this order) and the key's name; empty when the key has no name.
platform::WString FormatShortcut(std::uint32_t vk, bool ctrl, bool shift, bool alt);
// The prefixes in any order and case, then a key name; false for an empty text, a text without a key
// name, or a name that names no key.
bool ParseShortcut(platform::WStringView text, ShortcutKey& key);
// The name of a key: its entry in the key-name table, else the character the layout gives it; empty
// when it has neither.
platform::WString KeyNameFromCode(std::uint32_t vk);
// The key of a name of the table (any case) or of one character; 0 for any other name.
std::uint32_t KeyCodeFromName(platform::WStringView name);

struct ShortcutKeyLess {
    bool operator()(const platform::WString& a, const platform::WString& b) const {
        return platform::CompareNoCase(a, b) < 0;
    }
};

class ShortcutKeyTable {
public:
    using Entries = std::map<platform::WString, platform::WString, ShortcutKeyLess>;

    // The defaults, in their order.
    static const std::vector<std::pair<const char16_t*, const char16_t*>>& Defaults();

    // Reads the section: keys normalised to their text form, the first of equal keys kept, then every
    // default whose key the file does not name. An entry whose key does not parse is logged, binds nothing
    // and is written back as it was.
    void Load();
    // Replaces the section by the bindings, each default the table lacks as its key with an empty value,
    // and the entries that did not parse.
    void Save() const;
    bool IsLoaded() const { return m_loaded; }

    // The command of the key (never an empty one); loads the table first when needed.
    std::optional<platform::WString> Lookup(std::uint32_t vk, bool ctrl, bool shift, bool alt);
    // The key text the running command registered for this key, as it registered it.
    std::optional<platform::WString> MatchCommandSpecific(std::uint32_t vk, bool ctrl, bool shift,
                                                          bool alt) const;
    // Sets every default (over a changed command of its key); other bindings stay.
    void SetDefaults();

    // The bindings; the options page's list reads and rewrites them.
    Entries& GetEntries() { return m_entries; }

private:
    Entries m_entries;
    std::vector<std::pair<platform::WString, platform::WString>> m_unparsed;
    bool m_loaded = false;
};

// The process's table, made on first use; its destruction at shutdown saves it when it was loaded.
ShortcutKeyTable& GetShortcutKeyTable();
ShortcutKeyTable* FindShortcutKeyTable();

// The defaults again ("restore defaults" of the shortcut keys): an edit open in the options page's list
// ends first, and the list shows the table afterwards.
void ResetShortcutKeys();

// The command object's registered keys go to the keyboard focus state (emptied when the command's
// display resets), and "restore defaults" of the shortcut keys resets the table.
void InstallShortcutKeys();

// A key pressed (with the modifier state of the input): posts the running command's key, else runs the
// table's command; handled is set when it did. Ctrl+C/V/X and Delete/Backspace stay with an edited text
// field.
void DispatchShortcutKey(std::uint32_t vk, bool& handled);
// Whether the key with the current modifiers would be dispatched; runs nothing.
bool IsShortcutAssigned(std::uint32_t vk);
