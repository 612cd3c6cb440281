// Our own INI files with the behaviour of the Windows profile functions that the settings file relies on.
//
// - Section and key names are trimmed of blanks and tabs and compare without regard to case; the first of
//   two equal sections or keys wins. Values are trimmed the same way; they may have any length.
// - Lines that begin with ";" are comments; lines before the first section belong to no section.
// - Encoding on disk: UTF-8. A file that begins with FF FE is read as UTF-16LE and written back as such; a
//   UTF-8 byte-order mark is kept. Lines end in CR LF when written; LF alone is read as well.
// - Every change is written to the file at once. A per-file cache of the parsed lines saves re-reading;
//   it is checked against the file's size and modification time before each use, so other processes'
//   writes are seen. "Flushing" (all names null) drops the cache entry.
// - Names and values that contain CR or LF, section names that contain "]" and keys that contain "=" are
//   refused (the write answers false and changes nothing): they would change the file's structure.
// - All functions are safe to call from any thread; one lock serialises them.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// --- Windows-shaped forms (null pointers carry the meanings of the Windows functions) ---

// section null: all section names; key null: all key names of the section; both as NUL-terminated names
// followed by one more NUL, truncated to the buffer with the answer size - 2 when it is too small.
// Otherwise the value, or the default (empty for null) when the key is missing, cut to size - 1
// characters. Answers the number of characters copied without the final NUL.
uint32_t GetPrivateProfileStringW(const WChar* section, const WChar* key, const WChar* defaultValue,
                                  WChar* buffer, uint32_t size, const WChar* path);

// value null deletes the key; key null deletes the section; section, key and value null flush the cache
// of the file. Answers false when the file cannot be written or a name is refused.
bool WritePrivateProfileStringW(const WChar* section, const WChar* key, const WChar* value,
                                const WChar* path);

// The section's entries ("key=value", or the line itself when it has no "="), each NUL-terminated,
// followed by one more NUL. When the buffer is too small the list is cut and the answer is size - 2.
uint32_t GetPrivateProfileSectionW(const WChar* section, WChar* buffer, uint32_t size, const WChar* path);

// Replaces all entries of the section by the NUL-separated list that ends with an empty string; the
// section is created at the end of the file when missing.
bool WritePrivateProfileSectionW(const WChar* section, const WChar* entries, const WChar* path);

// --- C++ forms ---

std::optional<WString> ReadProfileValue(WStringView path, WStringView section, WStringView key);
std::vector<WString> ReadProfileSection(WStringView path, WStringView section);
std::vector<WString> ReadProfileSectionNames(WStringView path);
std::vector<WString> ReadProfileKeyNames(WStringView path, WStringView section);
bool WriteProfileValue(WStringView path, WStringView section, WStringView key, WStringView value);
bool DeleteProfileKey(WStringView path, WStringView section, WStringView key);
bool DeleteProfileSection(WStringView path, WStringView section);
bool WriteProfileSection(WStringView path, WStringView section, const std::vector<WString>& entries);
void FlushProfileCache(WStringView path);

} // namespace platform
