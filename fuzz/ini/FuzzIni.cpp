// Reads any byte block as an INI file through every lookup, then writes one value into it: the value must
// read back from the file and every other value must stay as it was. Nothing may crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Text.h"

#include "../FuzzScratchFile.h"

using platform::WString;

namespace {

const std::string& ScratchPath() {
    return FuzzScratchPath("ini", ".ini");
}

bool WriteScratch(const std::uint8_t* data, std::size_t size) {
    return WriteFuzzScratch(ScratchPath(), data, size);
}

struct Entry {
    WString section;
    WString key;
    std::optional<WString> value;
};

// The values of the first sections' keys, as lookups see them.
std::vector<Entry> ReadEntries(const WString& path) {
    std::vector<Entry> entries;
    std::vector<WString> sections = platform::ReadProfileSectionNames(path);
    if (sections.size() > 16)
        sections.resize(16);
    for (const WString& section : sections) {
        std::vector<WString> keys = platform::ReadProfileKeyNames(path, section);
        if (keys.size() > 16)
            keys.resize(16);
        for (const WString& key : keys)
            entries.push_back({section, key, platform::ReadProfileValue(path, section, key)});
        (void)platform::ReadProfileSection(path, section);
    }
    return entries;
}

// The Windows-shaped forms with buffers cut to a few sizes; ASan sees any write past a buffer.
void ReadIntoBuffers(const WString& path, const std::vector<Entry>& entries) {
    for (std::uint32_t size : {1u, 2u, 3u, 8u}) {
        std::vector<platform::WChar> buffer(size);
        platform::GetPrivateProfileStringW(nullptr, nullptr, u"", buffer.data(), size, path.c_str());
        platform::GetPrivateProfileSectionW(u"", buffer.data(), size, path.c_str());
        if (!entries.empty()) {
            const Entry& e = entries.front();
            platform::GetPrivateProfileStringW(e.section.c_str(), nullptr, u"", buffer.data(), size,
                                               path.c_str());
            platform::GetPrivateProfileStringW(e.section.c_str(), e.key.c_str(), u"", buffer.data(), size,
                                               path.c_str());
            platform::GetPrivateProfileSectionW(e.section.c_str(), buffer.data(), size, path.c_str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteScratch(data, size))
        return 0;
    const WString path = platform::FromUtf8(ScratchPath());
    // A file rewritten within one clock tick with the same size would look unchanged to the cache.
    platform::FlushProfileCache(path);
    const std::vector<Entry> before = ReadEntries(path);
    ReadIntoBuffers(path, before);

    const WString section = before.empty() ? WString(u"Fuzz") : before.front().section;
    const WString key = u"FuzzWritten";
    if (platform::WriteProfileValue(path, section, key, u"value")) {
        platform::FlushProfileCache(path); // read back what the disk holds
        if (platform::ReadProfileValue(path, section, key) != std::optional<WString>(u"value"))
            __builtin_trap(); // the value written is found
        for (const Entry& e : before) {
            if (platform::EqualsNoCase(e.section, section) && platform::EqualsNoCase(e.key, key))
                continue;
            if (platform::ReadProfileValue(path, e.section, e.key) != e.value)
                __builtin_trap(); // the other values are kept
        }
    }
    platform::FlushProfileCache(path);
    std::remove(ScratchPath().c_str());
    return 0;
}
