/*
 * Stores typed settings as text in an INI file and reads them back. Typed writers format their
 * value and end in WriteString, which encodes text that plain INI storage might not keep; typed
 * readers start from ReadString, which undoes that, and then parse. A failed read returns false
 * and leaves the caller's output as it was, so a default can be set beforehand. Whole sections go
 * through AppendSectionEntryText and WriteSection on the way out, and SettingsSection on the way
 * in. The rest picks the file's location, owns the single shared instance and inserts blank lines
 * between sections.
 */
#include "core/SettingsFile.h"

#include "core/FileUtilities.h"
#include "core/Singletons.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <cstdio>
#include <string>

namespace core {

// A key that holds exactly this text reads as if it were missing (see ReadString).
const platform::WChar* const kSettingsNoneText = u"$$none$$";
const platform::WChar* const kSettingsUnicodePrefix = u"$unicode$";

namespace {

using platform::WChar;

// Must equal the length of kSettingsUnicodePrefix: the prefix test compares this many characters,
// and decoding starts at this offset.
constexpr std::size_t kPrefixLength = 9; // "$unicode$"

bool IsHexDigit(WChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Expects a character that IsHexDigit accepts; anything else falls through to the last line and
// gives a meaningless number.
int HexValue(WChar c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return c - u'A' + 10;
}

bool IsSpace(WChar c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A group of characters read as wcstol with base 16 reads it: leading white space, a sign, an optional
// "0x", then the leading hexadecimal digits (0 when there are none).
WChar ReadHexGroup(WStringView group) {
    std::size_t i = 0;
    while (i < group.size() && IsSpace(group[i]))
        ++i;
    bool negative = false;
    if (i < group.size() && (group[i] == u'+' || group[i] == u'-')) {
        negative = group[i] == u'-';
        ++i;
    }
    // The prefix is skipped only when a digit follows it: "0x1F" gives 0x1F, while in "0xZZ" the
    // leading 0 is read as the number and the x ends it.
    if (i + 2 < group.size() && group[i] == u'0' && (group[i + 1] == u'x' || group[i + 1] == u'X') &&
        IsHexDigit(group[i + 2]))
        i += 2;
    long value = 0;
    bool any = false;
    for (; i < group.size() && IsHexDigit(group[i]); ++i) {
        value = value * 16 + HexValue(group[i]);
        any = true;
    }
    if (!any)
        return 0;
    // A negative number wraps into 16 bits: "-001" becomes 0xFFFF.
    return WChar(negative ? -value : value);
}

// Accepts decimal digits only: no sign, no spaces, no empty text. The output is assigned only on
// success.
bool ParseUnsigned(WStringView text, uint32_t& value) {
    if (text.empty())
        return false;
    uint64_t result = 0;
    for (WChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + uint64_t(c - u'0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the text is;
        // "4294967296" fails at its last digit.
        if (result > 0xFFFFFFFFull)
            return false;
    }
    value = uint32_t(result);
    return true;
}

// Takes one optional sign and leaves the digits to ParseUnsigned, so a sign alone fails as empty
// text.
bool ParseSigned(WStringView text, int32_t& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    uint32_t magnitude;
    if (!ParseUnsigned(text, magnitude))
        return false;
    // The negative range reaches one further: "-2147483648" passes, "2147483648" does not.
    if (negative ? magnitude > 0x80000000u : magnitude > 0x7FFFFFFFu)
        return false;
    // Negated in 64 bits, because 0x80000000 has no positive int32_t counterpart.
    value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    return true;
}

// Drops empty items, so "1,,2," gives "1" and "2", and an empty text gives an empty list. Items
// are not trimmed. They are views into the text, which must outlive them.
std::vector<WStringView> SplitItems(WStringView text) {
    std::vector<WStringView> items;
    while (!text.empty()) {
        std::size_t comma = text.find(u',');
        WStringView item = text.substr(0, comma);
        if (!item.empty())
            items.push_back(item);
        if (comma == WStringView::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

// Writes no spaces after the commas, since the parsers behind SplitItems reject them: {1, -2}
// becomes "1,-2". An empty vector becomes an empty text.
template <class T> WString JoinItems(const std::vector<T>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += ',';
        text += std::to_string(values[i]);
    }
    return platform::FromUtf8(text);
}

// Packs the items with the first one highest, clamping those above 255: "255,128,0" gives
// 0xFF8000. A list of any other length than count fails. With three items the top byte stays 0.
bool ReadColorItems(const SettingsFile& file, WStringView section, WStringView key, std::size_t count,
                    uint32_t& color) {
    std::vector<uint32_t> items;
    if (!file.ReadUIntList(section, key, items) || items.size() != count)
        return false;
    uint32_t packed = 0;
    for (uint32_t item : items)
        packed = (packed << 8) | std::min<uint32_t>(item, 255);
    color = packed;
    return true;
}

bool IsUsable(const WString& path, WStringView section, WStringView key) {
    return !path.empty() && !section.empty() && !key.empty();
}

} // namespace

// --- Conversions ---

bool HasUnicodePrefix(WStringView value) {
    // A value shorter than the prefix is compared whole and so does not match.
    return value.substr(0, kPrefixLength) == kSettingsUnicodePrefix;
}

// Decides for keys as well as values. Characters 0x20 to 0x7E and 0xA0 to 0xFF stay plain; one
// character outside them makes the whole text encoded.
bool NeedsUnicodeEncoding(WStringView value) {
    // A value that begins with the prefix would read back decoded: it is stored encoded as well.
    if (HasUnicodePrefix(value))
        return true;
    for (WChar c : value) {
        // Printable as the system's iswprint sees it: no C0 or C1 control characters, nothing above 255.
        if (c > 255 || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

// Writes four upper-case hexadecimal digits per UTF-16 unit, so U+03A9 becomes "$unicode$03A9" and
// a surrogate pair takes two groups. The fixed width is what lets DecodeUnicodeValue cut the text
// without separators.
WString EncodeUnicodeValue(WStringView value) {
    WString encoded = kSettingsUnicodePrefix;
    char digits[8];
    for (WChar c : value) {
        std::snprintf(digits, sizeof digits, "%04X", unsigned(c));
        for (const char* d = digits; *d; ++d)
            encoded.push_back(WChar(*d));
    }
    return encoded;
}

// Text that cannot be an encoding is returned unchanged: no prefix, nothing after it, or a
// remainder that does not divide into groups of four.
WString DecodeUnicodeValue(WStringView value) {
    if (!HasUnicodePrefix(value) || value.size() <= kPrefixLength || (value.size() - kPrefixLength) % 4 != 0)
        return WString(value);
    WString decoded;
    for (std::size_t i = kPrefixLength; i < value.size(); i += 4)
        decoded.push_back(ReadHexGroup(value.substr(i, 4)));
    return decoded;
}

// Ignores case and accepts the whole word only. A text in neither list returns false and leaves
// the value alone.
bool ParseYesNo(WStringView text, bool& value) {
    WString lower = platform::ToLower(text);
    for (const char16_t* yes : {u"y", u"yes", u"1", u"true", u"t"}) {
        if (lower == yes) {
            value = true;
            return true;
        }
    }
    for (const char16_t* no : {u"n", u"no", u"0", u"false", u"f"}) {
        if (lower == no) {
            value = false;
            return true;
        }
    }
    return false;
}

const platform::WChar* BoolToYesNo(bool value) {
    return value ? u"y" : u"n";
}

// --- SettingsFile ---

bool SettingsFile::ReadString(WStringView section, WStringView key, WString& value) const {
    if (!IsUsable(m_path, section, key))
        return false;
    // Values of any length are read whole.
    std::optional<WString> stored = platform::ReadProfileValue(m_path, section, key);
    // Compared before decoding, so only the plain stored form of the marker counts as missing.
    if (!stored || *stored == kSettingsNoneText)
        return false;
    WString decoded = HasUnicodePrefix(*stored) ? DecodeUnicodeValue(*stored) : std::move(*stored);
    value.swap(decoded);
    return true;
}

// Without a path, section or key nothing is written and the caller is not told.
void SettingsFile::WriteString(WStringView section, WStringView key, WStringView value) const {
    if (!IsUsable(m_path, section, key))
        return;
    if (NeedsUnicodeEncoding(value))
        platform::WriteProfileValue(m_path, section, key, EncodeUnicodeValue(value));
    else
        platform::WriteProfileValue(m_path, section, key, value);
}

bool SettingsFile::ReadBool(WStringView section, WStringView key, bool& value) const {
    WString text;
    return ReadString(section, key, text) && ParseYesNo(text, value);
}

void SettingsFile::WriteBool(WStringView section, WStringView key, bool value) const {
    WriteString(section, key, BoolToYesNo(value));
}

bool SettingsFile::ReadInt(WStringView section, WStringView key, uint32_t& value) const {
    WString text;
    return ReadString(section, key, text) && ParseUnsigned(text, value);
}

// Takes the unsigned decimal text and reinterprets its 32 bits: "4294967295" reads as -1. A text
// with a minus sign fails here, unlike in ReadIntList.
bool SettingsFile::ReadInt(WStringView section, WStringView key, int32_t& value) const {
    uint32_t bits;
    if (!ReadInt(section, key, bits))
        return false;
    value = int32_t(bits);
    return true;
}

void SettingsFile::WriteInt(WStringView section, WStringView key, uint32_t value) const {
    WriteString(section, key, platform::FromUtf8(std::to_string(value)));
}

// Stores the bit pattern as unsigned text, the form the signed ReadInt expects: -5 is written as
// "4294967291".
void SettingsFile::WriteInt(WStringView section, WStringView key, int32_t value) const {
    WriteInt(section, key, uint32_t(value));
}

// One bad item fails the whole list; the items gathered so far are discarded and the caller's
// vector is untouched. An empty stored text succeeds with an empty list.
bool SettingsFile::ReadIntList(WStringView section, WStringView key, std::vector<int32_t>& values) const {
    WString text;
    if (!ReadString(section, key, text))
        return false;
    std::vector<int32_t> result;
    for (WStringView item : SplitItems(text)) {
        int32_t value;
        if (!ParseSigned(item, value))
            return false;
        result.push_back(value);
    }
    values.swap(result);
    return true;
}

void SettingsFile::WriteIntList(WStringView section, WStringView key,
                                const std::vector<int32_t>& values) const {
    WriteString(section, key, JoinItems(values));
}

bool SettingsFile::ReadUIntList(WStringView section, WStringView key, std::vector<uint32_t>& values) const {
    WString text;
    if (!ReadString(section, key, text))
        return false;
    std::vector<uint32_t> result;
    for (WStringView item : SplitItems(text)) {
        uint32_t value;
        if (!ParseUnsigned(item, value))
            return false;
        result.push_back(value);
    }
    values.swap(result);
    return true;
}

void SettingsFile::WriteUIntList(WStringView section, WStringView key,
                                 const std::vector<uint32_t>& values) const {
    WriteString(section, key, JoinItems(values));
}

// Needs exactly four items, in the order left, top, right, bottom that WriteRect uses.
bool SettingsFile::ReadRect(WStringView section, WStringView key, RECT& rect) const {
    std::vector<int32_t> items;
    if (!ReadIntList(section, key, items) || items.size() != 4)
        return false;
    rect = RECT{items[0], items[1], items[2], items[3]};
    return true;
}

void SettingsFile::WriteRect(WStringView section, WStringView key, const RECT& rect) const {
    WriteIntList(section, key, {rect.left, rect.top, rect.right, rect.bottom});
}

bool SettingsFile::ReadIntPair(WStringView section, WStringView key, int32_t& first, int32_t& second) const {
    std::vector<int32_t> items;
    if (!ReadIntList(section, key, items) || items.size() != 2)
        return false;
    first = items[0];
    second = items[1];
    return true;
}

void SettingsFile::WriteIntPair(WStringView section, WStringView key, int32_t first, int32_t second) const {
    WriteIntList(section, key, {first, second});
}

bool SettingsFile::ReadColor(WStringView section, WStringView key, uint32_t& color) const {
    return ReadColorItems(*this, section, key, 3, color);
}

// Writes red, green and blue from 0xRRGGBB as decimal items; the top byte is dropped, so alpha
// needs WriteColorAlpha.
void SettingsFile::WriteColor(WStringView section, WStringView key, uint32_t color) const {
    WriteUIntList(section, key, {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF});
}

// Alpha is the first of the four items and lands in the top byte: "128,255,0,0" gives 0x80FF0000.
// A three-item colour is refused.
bool SettingsFile::ReadColorAlpha(WStringView section, WStringView key, uint32_t& color) const {
    return ReadColorItems(*this, section, key, 4, color);
}

void SettingsFile::WriteColorAlpha(WStringView section, WStringView key, uint32_t color) const {
    WriteUIntList(section, key, {color >> 24, (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF});
}

void SettingsFile::DeleteKey(WStringView section, WStringView key) const {
    if (IsUsable(m_path, section, key))
        platform::DeleteProfileKey(m_path, section, key);
}

// Creates the key with an empty value unless it already reads back. A key holding the "$$none$$"
// marker counts as unreadable, so its value is replaced by the empty one.
void SettingsFile::EnsureKey(WStringView section, WStringView key) const {
    WString value;
    if (IsUsable(m_path, section, key) && !ReadString(section, key, value))
        platform::WriteProfileValue(m_path, section, key, u"");
}

// Expects entries as AppendSectionEntryText builds them, each ended by a null character.
void SettingsFile::WriteSection(WStringView section, WStringView entryText) const {
    if (m_path.empty() || section.empty())
        return;
    WString text(entryText);
    // The list must end in an additional null after the last entry's own. The copies also give the
    // call null-terminated strings, which a view does not promise.
    text.push_back(0);
    WString sectionName(section);
    platform::WritePrivateProfileSectionW(sectionName.c_str(), text.c_str(), m_path.c_str());
}

void SettingsFile::Flush() const {
    // Null for section, key and value is the Win32 profile convention for flushing the file's
    // cached contents.
    if (!m_path.empty())
        platform::WritePrivateProfileStringW(nullptr, nullptr, nullptr, m_path.c_str());
}

// --- Whole sections ---

void AppendSectionEntryText(WString& text, WStringView key, WStringView value) {
    // An encoded key holds only "$", letters and digits, so it needs no backslashes. A plain key
    // has its special characters escaped: a=b with value 1 becomes a\=b=1. The value is not
    // escaped, because ParseSectionEntry takes everything after the first unescaped "=".
    if (NeedsUnicodeEncoding(key)) {
        text += EncodeUnicodeValue(key);
    } else {
        for (WChar c : key) {
            if (WStringView(u"\\'\";=[]").find(c) != WStringView::npos)
                text.push_back(u'\\');
            text.push_back(c);
        }
    }
    text.push_back(u'=');
    text += NeedsUnicodeEncoding(value) ? EncodeUnicodeValue(value) : WString(value);
    text.push_back(0);
}

// Reads the section once, as null-terminated entries ended by an empty one, and leaves m_cursor at
// the first. The cursor points into this object's own buffers. An absent or empty section leaves
// it null.
SettingsSection::SettingsSection(const SettingsFile& file, WStringView section) {
    const WString& path = file.GetPath();
    WString sectionName(section);
    m_inline.assign(16000, 0);
    uint32_t result = platform::GetPrivateProfileSectionW(sectionName.c_str(), m_inline.data(),
                                                          uint32_t(m_inline.size()), path.c_str());
    const WChar* buffer = m_inline.data();
    // A result of the buffer size minus 2 is the profile call's sign of truncation, here 15998.
    if (result == m_inline.size() - 2) {
        // The buffer was too small: grow a heap buffer until the section fits (or the buffer is very large).
        for (;;) {
            // Sizes double from 32000; 1024000 is still below the limit, so the last attempt uses
            // 2048000 characters. If that is also too small, its truncated contents are used.
            if (m_heap.size() >= 1048576)
                break;
            m_heap.assign(m_heap.empty() ? 32000 : m_heap.size() * 2, 0);
            result = platform::GetPrivateProfileSectionW(sectionName.c_str(), m_heap.data(),
                                                         uint32_t(m_heap.size()), path.c_str());
            buffer = m_heap.data();
            if (!(result >= m_heap.size() - 2 && result != 0))
                break;
        }
    }
    m_cursor = result == 0 ? nullptr : buffer;
}

// Call repeatedly until it returns false, which means the list is at its end. An entry without "="
// gives a key and an empty value. The text a\=b=1 gives key a=b and value 1.
bool SettingsSection::ParseSectionEntry(WString& key, WString& value) {
    key.clear();
    value.clear();
    if (!m_cursor || !*m_cursor)
        return false;
    WStringView entry(m_cursor);
    // Advanced past the entry and its null before parsing, so the early return below also moves
    // on.
    m_cursor += entry.size() + 1;
    // An entry without a key still returns true, with both outputs empty, so that the caller's
    // loop goes on to the next entry.
    if (entry.front() == u'=')
        return true;
    std::size_t i = 0;
    for (; i < entry.size(); ++i) {
        WChar c = entry[i];
        if (c == u'\\') {
            // The escaped character is taken literally, even "=" or another backslash; a lone
            // backslash at the end is dropped.
            if (i + 1 < entry.size())
                key.push_back(entry[++i]);
            continue;
        }
        if (c == u'=')
            break;
        key.push_back(c);
    }
    if (i < entry.size())
        value = WString(entry.substr(i + 1));
    // Decoded only after the split and unescaping, so a decoded "=" cannot be mistaken for the
    // separator.
    if (HasUnicodePrefix(key))
        key = DecodeUnicodeValue(key);
    if (HasUnicodePrefix(value))
        value = DecodeUnicodeValue(value);
    return true;
}

// --- The program's file ---

namespace {

SettingsFile* g_settingsFile = nullptr;

// Flushes before deleting, since the path is lost with the object. The pointer is cleared, so a
// later GetSettingsFile would create a new instance.
void DestroySettingsFile() {
    if (g_settingsFile)
        g_settingsFile->Flush();
    delete g_settingsFile;
    g_settingsFile = nullptr;
}

} // namespace

// Created on first use and registered for destruction at that moment. The new object gets its path
// separately, through ChooseSettingsFilePath; with an empty path, reads fail and writes do
// nothing.
SettingsFile& GetSettingsFile() {
    if (!g_settingsFile) {
        g_settingsFile = new SettingsFile;
        SingletonObjectRegistry::RegisterObject(DestroySettingsFile);
    }
    return *g_settingsFile;
}

// A writable vyn.ini beside the program wins. If it exists but cannot be written, it seeds the
// per-user file once and later runs keep the user's own copy. Both directories must end in a
// separator, because the file name is appended directly.
void ChooseSettingsFilePath(SettingsFile& file, const SettingsPathSources& sources) {
    WString besideProgram = sources.processDir + u"vyn.ini";
    WString perUser = sources.appDataDir + u"vyn.ini";
    if (FileExists(besideProgram)) {
        if (sources.haveWriteAccess(besideProgram)) {
            file.SetPath(besideProgram);
            return;
        }
        if (!FileExists(perUser))
            platform::CopyFile(besideProgram, perUser, true);
    }
    file.SetPath(perUser);
}

void ChooseSettingsFilePath(SettingsFile& file) {
    ChooseSettingsFilePath(
        file, SettingsPathSources{GetProcessDir(), GetAppDataDir(),
                                  [](const WString& path) { return HaveWriteAccessToFile(path); }});
}

// --- Tidying ---

namespace {

// Lines of any length, each with its line end.
template <class Char>
std::vector<std::basic_string_view<Char>> SplitKeepingEnds(std::basic_string_view<Char> text) {
    std::vector<std::basic_string_view<Char>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(Char('\n'), start);
        // A last line without a line feed is kept too, so joining the pieces restores the text
        // exactly.
        std::size_t next = end == text.npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// The range from tab to carriage return includes the line end, so "\r\n" counts as blank.
template <class Char> bool IsBlankLine(std::basic_string_view<Char> line) {
    for (Char c : line) {
        if (!(c == Char(' ') || (c >= Char('\t') && c <= Char('\r'))))
            return false;
    }
    return true;
}

// The text with "\r\n" before every "[" line that follows a non-blank line; false when nothing changes.
template <class Char> bool TidyText(std::basic_string_view<Char> text, std::basic_string<Char>& tidied) {
    bool previousBlank = true; // the start of the file counts as a blank line
    bool changed = false;
    for (auto line : SplitKeepingEnds(text)) {
        // "a=1\r\n[b]" becomes "a=1\r\n\r\n[b]". A second pass then finds a blank line before the
        // bracket and changes nothing.
        if (!previousBlank && !line.empty() && line.front() == Char('[')) {
            tidied.push_back(Char('\r'));
            tidied.push_back(Char('\n'));
            changed = true;
        }
        tidied.append(line);
        previousBlank = IsBlankLine(line);
    }
    return changed;
}

} // namespace

// Rewrites the file only when a blank line has to be inserted; an unreadable file is left alone.
void TidySettingsFile(WStringView path) {
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return;
    std::string tidied;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        // A UTF-16LE file is tidied unit by unit, so the inserted line end is UTF-16 too.
        std::u16string units;
        // Starts after the byte order mark and joins low byte first; the mark itself is put back
        // below.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        std::u16string tidiedUnits;
        if (!TidyText<char16_t>(units, tidiedUnits))
            return;
        tidied = bytes.substr(0, 2);
        for (char16_t c : tidiedUnits) {
            tidied.push_back(char(c & 0xFF));
            tidied.push_back(char(c >> 8));
        }
        // An odd last byte forms no unit, so it is carried over unchanged.
        if (bytes.size() % 2)
            tidied.push_back(bytes.back());
    } else if (!TidyText<char>(bytes, tidied)) {
        return;
    }
    // Replaced through a new file beside it: a failed write leaves the settings as they were.
    if (platform::WriteFileAtomically(platform::ToUtf8(path), tidied, nullptr))
        platform::FlushProfileCache(path);
}

} // namespace core
