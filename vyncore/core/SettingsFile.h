// The settings file, vyn.ini: typed values over the INI engine, the "$unicode$" encoding, whole-section
// reads and writes, the choice of its path and the tidying pass before the user edits it.
#pragma once

#include "core/WindowsUtilities.h"
#include "platform/Text.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace core {

using platform::WString;
using platform::WStringView;

// The missing-value text and the encoding prefix.
extern const platform::WChar* const kSettingsNoneText;      // "$$none$$"
extern const platform::WChar* const kSettingsUnicodePrefix; // "$unicode$"

// The settings file object: the file's full path. An empty path, section or key makes every single-key
// operation do nothing (reads report "missing"). Reads return false and leave the out value unchanged
// when the key is missing or its text does not convert.
class SettingsFile {
public:
    SettingsFile() = default;
    explicit SettingsFile(WString path) : m_path(std::move(path)) {}

    const WString& GetPath() const { return m_path; }
    void SetPath(WString path) { m_path = std::move(path); }

    bool ReadString(WStringView section, WStringView key, WString& value) const;
    void WriteString(WStringView section, WStringView key, WStringView value) const;

    bool ReadBool(WStringView section, WStringView key, bool& value) const;
    void WriteBool(WStringView section, WStringView key, bool value) const;

    // Unsigned 32-bit decimal, the whole text; a negative value written comes back as the same 32 bits.
    bool ReadInt(WStringView section, WStringView key, int32_t& value) const;
    bool ReadInt(WStringView section, WStringView key, uint32_t& value) const;
    void WriteInt(WStringView section, WStringView key, int32_t value) const;
    void WriteInt(WStringView section, WStringView key, uint32_t value) const;

    // Items joined with ","; empty items are dropped on reading; no white space is skipped.
    bool ReadIntList(WStringView section, WStringView key, std::vector<int32_t>& values) const;
    void WriteIntList(WStringView section, WStringView key, const std::vector<int32_t>& values) const;
    bool ReadUIntList(WStringView section, WStringView key, std::vector<uint32_t>& values) const;
    void WriteUIntList(WStringView section, WStringView key, const std::vector<uint32_t>& values) const;

    bool ReadRect(WStringView section, WStringView key, RECT& rect) const;
    void WriteRect(WStringView section, WStringView key, const RECT& rect) const;
    bool ReadIntPair(WStringView section, WStringView key, int32_t& first, int32_t& second) const;
    void WriteIntPair(WStringView section, WStringView key, int32_t first, int32_t second) const;
    // Packed 0xRRGGBB as "red,green,blue"; items clamped to 0..255 on reading.
    bool ReadColor(WStringView section, WStringView key, uint32_t& color) const;
    void WriteColor(WStringView section, WStringView key, uint32_t color) const;
    // Packed 0xAARRGGBB as four items, most significant byte first.
    bool ReadColorAlpha(WStringView section, WStringView key, uint32_t& color) const;
    void WriteColorAlpha(WStringView section, WStringView key, uint32_t color) const;

    void DeleteKey(WStringView section, WStringView key) const;
    // Writes the key with an empty value when it is missing, so that it shows in the file.
    void EnsureKey(WStringView section, WStringView key) const;
    // Replaces the whole section by the entries of the text (each "key=value" followed by a NUL, as made
    // by AppendSectionEntryText).
    void WriteSection(WStringView section, WStringView entryText) const;
    // Writes pending changes to disk and forgets the cached file.
    void Flush() const;

private:
    WString m_path;
};

// Appends key "=" value NUL; an encoded key or a key with \ ' " ; = [ ] escaped by backslashes, the
// value encoded when needed.
void AppendSectionEntryText(WString& text, WStringView key, WStringView value);

// Reader of one whole section, entry by entry, in file order.
class SettingsSection {
public:
    SettingsSection(const SettingsFile& file, WStringView section);
    // The next entry with its escapes removed and its encoding decoded; false after the last.
    bool ParseSectionEntry(WString& key, WString& value);

private:
    std::vector<platform::WChar> m_inline;
    std::vector<platform::WChar> m_heap;
    const platform::WChar* m_cursor = nullptr;
};

// The program's settings file; its path is set at start-up. Made on first use; at shutdown the singleton
// registry flushes and frees it.
SettingsFile& GetSettingsFile();

// Where the settings file lies: beside the program when it is there and writable; else in the per-user
// folder, copied there once from beside the program when there is one.
struct SettingsPathSources {
    WString processDir; // ends in "/"
    WString appDataDir; // ends in "/"
    std::function<bool(const WString&)> haveWriteAccess;
};
void ChooseSettingsFilePath(SettingsFile& file);
void ChooseSettingsFilePath(SettingsFile& file, const SettingsPathSources& sources);

// Inserts a blank line before every section header that follows a non-blank line.
void TidySettingsFile(WStringView path);

// Conversions used by the members.
WString EncodeUnicodeValue(WStringView value);
WString DecodeUnicodeValue(WStringView value);
bool HasUnicodePrefix(WStringView value);
// True when any character is above 255 or not printable.
bool NeedsUnicodeEncoding(WStringView value);
// "y", "yes", "1", "true", "t" / "n", "no", "0", "false", "f" after lower-casing.
bool ParseYesNo(WStringView text, bool& value);
const platform::WChar* BoolToYesNo(bool value);

} // namespace core
