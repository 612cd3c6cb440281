/*
 * Reads and edits INI files as lists of text lines, so comments, blank lines and unknown text
 * survive a change. Public functions take one lock, directly or through another public function,
 * and work on a cached document that GetDocument refreshes when the file's stamp differs. Readers
 * find a section's line range, then the key inside it, and return copies. Writers check their
 * input, alter the cached lines and pass them to WriteDocument, which replaces the file and renews
 * the stamp. The helpers in the unnamed namespace expect the lock to be held whenever they touch
 * the cache.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Remembered from reading so that a rewrite keeps the file's encoding and byte-order mark.
enum class Encoding_Type { Utf8, Utf8Bom, Utf16Le };

// Identifies one state of a file. Device and inode are compared too, so a file replaced by another
// is noticed even when size and time agree. The default value stands for a missing file.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The lines are kept without their line ends and are otherwise as read; names and values are
// parsed out of them on each query.
struct IniDocument {
    FileStamp stamp;
    Encoding_Type encoding = Encoding_Type::Utf8;
    std::vector<WString> lines;
};

// Allocated once and never destroyed, so it stays usable while static objects are torn down at
// exit. The mutex is not recursive: code that holds it must not call a public function that locks
// again.
std::mutex& IniLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Keyed by the path as spelled, so two spellings of one file have separate documents, each checked
// by its own stamp.
std::map<std::string, IniDocument>& IniCache() {
    static auto* cache = new std::map<std::string, IniDocument>;
    return *cache;
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat info;
    // A folder or device gets the same stamp as a missing file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // Seconds and nanoseconds are joined into one number: 5 s and 7 ns give 5000000007.
    stamp.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t';
}

WStringView TrimBlanks(WStringView text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A final line break adds no empty line: "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives three
// lines. One CR before the LF is dropped, and a last line without LF is still taken.
void SplitLines(WStringView text, std::vector<WString>& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        std::size_t next = end == WStringView::npos ? text.size() : end + 1;
        std::size_t stop = end == WStringView::npos ? text.size() : end;
        if (stop > start && text[stop - 1] == u'\r')
            --stop;
        lines.emplace_back(text.substr(start, stop - start));
        start = next;
    }
}

// Leaves an empty UTF-8 document when the file cannot be opened. The stamp is the caller's
// business.
void ReadDocument(const std::string& path, IniDocument& doc) {
    doc.lines.clear();
    doc.encoding = Encoding_Type::Utf8;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return;
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    std::fclose(file);

    WString text;
    // The casts matter because char may be signed, and then the byte FF would compare as -1.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        doc.encoding = Encoding_Type::Utf16Le;
        text.reserve(bytes.size() / 2);
        // Starts behind the two-byte mark, low byte first: 41 00 gives 0x0041. An odd last byte is
        // ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(WChar(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        doc.encoding = Encoding_Type::Utf8Bom;
        text = FromUtf8(std::string_view(bytes).substr(3));
    } else {
        text = FromUtf8(bytes);
    }
    SplitLines(text, doc.lines);
}

// On failure the cache entry is erased, and doc is a reference into that entry. Callers must
// therefore return without touching doc again.
bool WriteDocument(const std::string& path, IniDocument& doc) {
    WString text;
    // Each line gets CR LF, the last one too, so a file with bare LF is converted as a whole by
    // its first change.
    for (const WString& line : doc.lines) {
        text += line;
        text += u"\r\n";
    }
    std::string bytes;
    if (doc.encoding == Encoding_Type::Utf16Le) {
        bytes.reserve(2 + text.size() * 2);
        bytes += "\xFF\xFE";
        for (WChar c : text) {
            // Low byte first, as the reader expects: 0x20AC is stored as AC 20.
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
    } else {
        if (doc.encoding == Encoding_Type::Utf8Bom)
            bytes = "\xEF\xBB\xBF";
        bytes += ToUtf8(text);
    }
    // Written beside and renamed over: a full disk leaves the old file whole, not a cut one.
    const bool ok = WriteFileAtomically(path, bytes, nullptr);
    // Taken after the write, so the next call does not mistake this change for another process's
    // and read the file again.
    doc.stamp = StampOf(path);
    if (!ok)
        IniCache().erase(path); // reread whatever the disk holds next time
    return ok;
}

// The document of the path, read again when the file changed since it was cached.
IniDocument& GetDocument(const std::string& path) {
    // A new entry starts with the stamp of a missing file, so for a path without a file nothing is
    // read and the document stays empty.
    IniDocument& doc = IniCache()[path];
    FileStamp now = StampOf(path);
    // The second test empties a document that still has lines although its file is missing.
    if (!(now == doc.stamp) || (!now.exists && !doc.lines.empty())) {
        doc.stamp = now;
        ReadDocument(path, doc);
    }
    return doc;
}

// Line classification.
std::optional<WStringView> SectionNameOf(const WString& line) {
    // "[ Main ] x" gives "Main", and so does "[Main" without the closing bracket. The view points
    // into the line and is valid only while that line is unchanged.
    WStringView text = TrimBlanks(line);
    if (text.empty() || text.front() != u'[')
        return std::nullopt;
    text.remove_prefix(1);
    std::size_t close = text.find(u']');
    if (close != WStringView::npos)
        text = text.substr(0, close);
    return TrimBlanks(text);
}

// Whatever is not blank, a comment or a header counts as an entry, even without "=".
bool IsEntryLine(const WString& line) {
    WStringView text = TrimBlanks(line);
    return !text.empty() && text.front() != u';' && text.front() != u'[';
}

// Splits at the first "=": " a = b = c" has the key "a" and the value "b = c". Without "=" the
// whole trimmed line is the key.
WStringView KeyOf(const WString& line) {
    WStringView text = TrimBlanks(line);
    std::size_t eq = text.find(u'=');
    return TrimBlanks(eq == WStringView::npos ? text : text.substr(0, eq));
}

WStringView ValueOf(const WString& line) {
    WStringView text = TrimBlanks(line);
    std::size_t eq = text.find(u'=');
    return eq == WStringView::npos ? WStringView() : TrimBlanks(text.substr(eq + 1));
}

// [header, end) of a section: header is the index of its "[...]" line, end the index of the next header.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

// Only the first section of that name is found; a later one with the same name is not merged in.
// For "[A]", "x=1", "[B]" a search for "a" gives header 0 and end 2.
std::optional<SectionRange> FindSection(const IniDocument& doc, WStringView section) {
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        auto name = SectionNameOf(doc.lines[i]);
        if (!name || !EqualsNoCase(*name, TrimBlanks(section)))
            continue;
        std::size_t end = i + 1;
        while (end < doc.lines.size() && !SectionNameOf(doc.lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// Comment lines are passed over, so ";x=1" does not match the key ";x".
std::optional<std::size_t> FindKey(const IniDocument& doc, const SectionRange& range, WStringView key) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (IsEntryLine(doc.lines[i]) && EqualsNoCase(KeyOf(doc.lines[i]), TrimBlanks(key)))
            return i;
    }
    return std::nullopt;
}

// Where a new entry of the section goes: after its last entry, else right after the header.
std::size_t EntryInsertPosition(const IniDocument& doc, const SectionRange& range) {
    // Comments and blank lines after the last entry stay below the new one: with header 0, "a=1"
    // at 1 and a blank line at 2 the answer is 2.
    std::size_t pos = range.header + 1;
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (IsEntryLine(doc.lines[i]))
            pos = i + 1;
    }
    return pos;
}

bool HasLineBreak(WStringView text) {
    return text.find_first_of(u"\r\n") != WStringView::npos;
}

// A "]" would end the name early when the header is read back.
bool IsAcceptedSection(WStringView section) {
    return !HasLineBreak(section) && section.find(u']') == WStringView::npos;
}

// A leading "[" or ";" would turn the entry into a header or a comment on the next read. An empty
// key is accepted and stored as "=value".
bool IsAcceptedKey(WStringView key) {
    WStringView trimmed = TrimBlanks(key);
    return !HasLineBreak(key) && key.find(u'=') == WStringView::npos &&
           (trimmed.empty() || (trimmed.front() != u'[' && trimmed.front() != u';'));
}

// A leading ";" is allowed here, so a caller can store comment lines; they are not returned as
// entries later.
bool IsAcceptedEntry(WStringView entry) {
    WStringView trimmed = TrimBlanks(entry);
    return !HasLineBreak(entry) && (trimmed.empty() || trimmed.front() != u'[');
}

WString SectionHeader(WStringView section) {
    WString header;
    header.reserve(section.size() + 2);
    header.push_back(u'[');
    header.append(section);
    header.push_back(u']');
    return header;
}

WString EntryLine(WStringView key, WStringView value) {
    WString line;
    line.reserve(key.size() + value.size() + 1);
    line.append(key);
    line.push_back(u'=');
    line.append(value);
    return line;
}

// Copies NUL-terminated strings followed by one more NUL; cut with size - 2 when too small.
uint32_t CopyStringList(const std::vector<WString>& items, WChar* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    // Handled apart because size - 2 below would wrap around in unsigned arithmetic.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    uint32_t pos = 0;
    for (const WString& item : items) {
        // One place stays reserved for the list's final NUL. With size 6, "ab" fits and moves pos
        // to 3, but "cd" would need 6 of 5 places. One character is copied, giving "ab", NUL, "c",
        // NUL, NUL and the answer 4.
        if (pos + item.size() + 1 > size - 1) {
            // Not enough room: copy what fits and end the list with two NULs. The items before may
            // already reach size - 1, leaving no room at all.
            uint32_t room = pos < size - 2 ? size - 2 - pos : 0;
            std::copy_n(item.data(), std::min<std::size_t>(room, item.size()), buffer + pos);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::copy(item.begin(), item.end(), buffer + pos);
        pos += uint32_t(item.size());
        buffer[pos++] = 0;
    }
    // The final NUL is not counted: "ab" and "cd" in a large buffer answer 6. An empty list writes
    // a single NUL and answers 0.
    buffer[pos] = 0;
    return pos;
}

uint32_t CopyValue(WStringView value, WChar* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    // Leaves room for the NUL: "hello" with size 4 becomes "hel" and answers 3.
    uint32_t count = uint32_t(std::min<std::size_t>(value.size(), size - 1));
    std::copy_n(value.data(), count, buffer);
    buffer[count] = 0;
    return count;
}

// Repeated section names are listed as often as they occur, although lookups reach only the first.
std::vector<WString> SectionNames(const IniDocument& doc) {
    std::vector<WString> names;
    for (const WString& line : doc.lines) {
        if (auto name = SectionNameOf(line))
            names.emplace_back(*name);
    }
    return names;
}

std::vector<WString> KeyNames(const IniDocument& doc, WStringView section) {
    std::vector<WString> names;
    if (auto range = FindSection(doc, section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            if (IsEntryLine(doc.lines[i]))
                names.emplace_back(KeyOf(doc.lines[i]));
        }
    }
    return names;
}

std::vector<WString> SectionEntries(const IniDocument& doc, WStringView section) {
    std::vector<WString> entries;
    if (auto range = FindSection(doc, section)) {
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            const WString& line = doc.lines[i];
            if (!IsEntryLine(line))
                continue;
            // Blanks around the first "=" are dropped, so "a = 1" is returned as "a=1". A line
            // without "=" must not gain one.
            if (line.find(u'=') == WString::npos)
                entries.emplace_back(TrimBlanks(line));
            else
                entries.push_back(EntryLine(KeyOf(line), ValueOf(line)));
        }
    }
    return entries;
}

// A key that is present without a value gives an empty string, which differs from the nullopt of a
// missing key. The result is a copy, independent of the cached line.
std::optional<WString> Lookup(const IniDocument& doc, WStringView section, WStringView key) {
    auto range = FindSection(doc, section);
    if (!range)
        return std::nullopt;
    auto index = FindKey(doc, *range, key);
    if (!index)
        return std::nullopt;
    return WString(ValueOf(doc.lines[*index]));
}

bool SetValue(const std::string& path, WStringView section, WStringView key, WStringView value) {
    // Checked before the document is touched, so a refused call leaves both cache and file as they
    // were.
    if (!IsAcceptedSection(section) || !IsAcceptedKey(key) || HasLineBreak(value))
        return false;
    IniDocument& doc = GetDocument(path);
    WString line = EntryLine(TrimBlanks(key), TrimBlanks(value));
    auto range = FindSection(doc, section);
    if (!range) {
        doc.lines.push_back(SectionHeader(TrimBlanks(section)));
        doc.lines.push_back(line);
    } else if (auto index = FindKey(doc, *range, key)) {
        // An identical line saves the write. The comparison uses the normal form, so a stored "a =
        // 1" is still rewritten as "a=1".
        if (doc.lines[*index] == line)
            return true;
        doc.lines[*index] = line;
    } else {
        doc.lines.insert(doc.lines.begin() + EntryInsertPosition(doc, *range), line);
    }
    return WriteDocument(path, doc);
}

// A missing section or key counts as success and writes nothing. Only the first match is removed,
// so a later duplicate key becomes the visible one.
bool RemoveKey(const std::string& path, WStringView section, WStringView key) {
    IniDocument& doc = GetDocument(path);
    auto range = FindSection(doc, section);
    if (!range)
        return true;
    auto index = FindKey(doc, *range, key);
    if (!index)
        return true;
    doc.lines.erase(doc.lines.begin() + *index);
    return WriteDocument(path, doc);
}

bool RemoveSection(const std::string& path, WStringView section) {
    IniDocument& doc = GetDocument(path);
    auto range = FindSection(doc, section);
    if (!range)
        return true;
    // The range runs to the next header, so the section's comments and blank lines go with it.
    doc.lines.erase(doc.lines.begin() + range->header, doc.lines.begin() + range->end);
    return WriteDocument(path, doc);
}

bool ReplaceSection(const std::string& path, WStringView section, const std::vector<WString>& entries) {
    if (!IsAcceptedSection(section))
        return false;
    // The whole list is checked before the first change, so one refused entry cannot leave the
    // section half replaced.
    for (const WString& entry : entries) {
        if (!IsAcceptedEntry(entry))
            return false;
    }
    IniDocument& doc = GetDocument(path);
    auto range = FindSection(doc, section);
    std::size_t insertAt;
    if (!range) {
        doc.lines.push_back(SectionHeader(TrimBlanks(section)));
        insertAt = doc.lines.size();
    } else {
        // Drop the old entries; comments and blank lines of the section stay where they were.
        std::vector<WString> kept;
        // Moving the lines out is fine because this whole range is erased next. Comments that
        // stood between old entries end up together above the new ones.
        for (std::size_t i = range->header + 1; i < range->end; ++i) {
            if (!IsEntryLine(doc.lines[i]))
                kept.push_back(std::move(doc.lines[i]));
        }
        doc.lines.erase(doc.lines.begin() + range->header + 1, doc.lines.begin() + range->end);
        // Trailing blank lines keep separating this section from the next.
        std::size_t trailing = 0;
        while (trailing < kept.size() && TrimBlanks(kept[kept.size() - 1 - trailing]).empty())
            ++trailing;
        std::size_t pos = range->header + 1;
        doc.lines.insert(doc.lines.begin() + pos, kept.begin(), kept.end());
        // With the header at 3 and a comment plus two blank lines kept, pos is 4 and trailing is
        // 2, so the entries go in at 4 + 3 - 2 = 5, right below the comment.
        insertAt = pos + kept.size() - trailing;
    }
    std::vector<WString> lines;
    for (const WString& entry : entries) {
        // Blank entries are skipped; the others are stored untrimmed. An empty list leaves the
        // section with its header.
        if (!TrimBlanks(entry).empty())
            lines.emplace_back(entry);
    }
    doc.lines.insert(doc.lines.begin() + insertAt, lines.begin(), lines.end());
    return WriteDocument(path, doc);
}

// The result serves both as cache key and as the name given to the file calls.
std::string PathKey(WStringView path) {
    return ToUtf8(path);
}

WStringView ViewOf(const WChar* text) {
    return text ? WStringView(text) : WStringView();
}

} // namespace

// Holds the lock itself and therefore calls the unnamed helpers, not the public readers. The copy
// into the buffer also happens under the lock.
uint32_t GetPrivateProfileStringW(const WChar* section, const WChar* key, const WChar* defaultValue,
                                  WChar* buffer, uint32_t size, const WChar* path) {
    if (!path || !*path)
        return CopyValue(TrimBlanks(ViewOf(defaultValue)), buffer, size);
    std::lock_guard<std::mutex> lock(IniLock());
    const IniDocument& doc = GetDocument(PathKey(path));
    if (!section)
        return CopyStringList(SectionNames(doc), buffer, size);
    if (!key)
        return CopyStringList(KeyNames(doc, section), buffer, size);
    // A key with an empty value answers the empty value; the default is for missing keys.
    if (auto value = Lookup(doc, section, key))
        return CopyValue(*value, buffer, size);
    return CopyValue(TrimBlanks(ViewOf(defaultValue)), buffer, size);
}

// Takes no lock, because each function it hands over to locks for itself and a second lock on the
// same thread would deadlock.
bool WritePrivateProfileStringW(const WChar* section, const WChar* key, const WChar* value,
                                const WChar* path) {
    if (!path || !*path)
        return false;
    if (!section) {
        if (key || value)
            return false;
        FlushProfileCache(path);
        return true;
    }
    if (!key)
        return DeleteProfileSection(path, section);
    if (!value)
        return DeleteProfileKey(path, section, key);
    return WriteProfileValue(path, section, key, value);
}

uint32_t GetPrivateProfileSectionW(const WChar* section, WChar* buffer, uint32_t size, const WChar* path) {
    if (!section || !path || !*path)
        return CopyStringList({}, buffer, size);
    return CopyStringList(ReadProfileSection(path, section), buffer, size);
}

bool WritePrivateProfileSectionW(const WChar* section, const WChar* entries, const WChar* path) {
    if (!section || !path || !*path)
        return false;
    if (!entries)
        return DeleteProfileSection(path, section);
    std::vector<WString> list;
    // Steps over each string and its NUL: "a=1", NUL, "b=2", NUL, NUL advances by 4 twice and then
    // stops. Without the closing empty string the loop would run past the caller's data.
    for (const WChar* entry = entries; *entry; entry += list.back().size() + 1)
        list.emplace_back(entry);
    return WriteProfileSection(path, section, list);
}

// The value is copied before the lock is released, so another thread's write cannot affect the
// result.
std::optional<WString> ReadProfileValue(WStringView path, WStringView section, WStringView key) {
    std::lock_guard<std::mutex> lock(IniLock());
    return Lookup(GetDocument(PathKey(path)), section, key);
}

std::vector<WString> ReadProfileSection(WStringView path, WStringView section) {
    std::lock_guard<std::mutex> lock(IniLock());
    return SectionEntries(GetDocument(PathKey(path)), section);
}

std::vector<WString> ReadProfileSectionNames(WStringView path) {
    std::lock_guard<std::mutex> lock(IniLock());
    return SectionNames(GetDocument(PathKey(path)));
}

std::vector<WString> ReadProfileKeyNames(WStringView path, WStringView section) {
    std::lock_guard<std::mutex> lock(IniLock());
    return KeyNames(GetDocument(PathKey(path)), section);
}

bool WriteProfileValue(WStringView path, WStringView section, WStringView key, WStringView value) {
    std::lock_guard<std::mutex> lock(IniLock());
    return SetValue(PathKey(path), section, key, value);
}

bool DeleteProfileKey(WStringView path, WStringView section, WStringView key) {
    std::lock_guard<std::mutex> lock(IniLock());
    return RemoveKey(PathKey(path), section, key);
}

bool DeleteProfileSection(WStringView path, WStringView section) {
    std::lock_guard<std::mutex> lock(IniLock());
    return RemoveSection(PathKey(path), section);
}

bool WriteProfileSection(WStringView path, WStringView section, const std::vector<WString>& entries) {
    std::lock_guard<std::mutex> lock(IniLock());
    return ReplaceSection(PathKey(path), section, entries);
}

// Changes are written at once, so dropping the document loses nothing; the next use builds it anew
// from the file.
void FlushProfileCache(WStringView path) {
    std::lock_guard<std::mutex> lock(IniLock());
    IniCache().erase(PathKey(path));
}

} // namespace platform
