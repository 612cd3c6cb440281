/*
 * Gives names repeatable numeric ids by hashing them and probing one process-wide table.
 * Registration starts at the name's hash and walks upward until it meets the same name or a free
 * id, so an id can differ from the hash and only the table can turn it back into a name. One lock
 * covers both registration and lookup.
 */
#include "platform/RegisteredNames.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct NameTable {
    std::mutex lock;
    std::map<uint32_t, WString> names; // id -> name as first registered
};

NameTable& Table() {
    // Allocated once and not deleted, so code that runs during static destruction can still use
    // the table.
    static NameTable* table = new NameTable;
    return *table;
}

constexpr uint32_t kRangeSize = kLastRegisteredId - kFirstRegisteredId + 1;

} // namespace

uint32_t RegisteredNameHash(WStringView name) {
    // FNV-1a over the UTF-16 units of the folded name.
    uint32_t hash = 2166136261u;
    for (WChar c : name) {
        WChar folded = FoldCase(c);
        hash = (hash ^ (folded & 0xFF)) * 16777619u;
        hash = (hash ^ (folded >> 8)) * 16777619u;
    }
    return kFirstRegisteredId + hash % kRangeSize;
}

uint32_t RegisterWindowMessage(WStringView name) {
    if (name.empty())
        return 0;
    NameTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    uint32_t id = RegisteredNameHash(name);
    for (uint32_t tried = 0; tried < kRangeSize; ++tried) {
        auto found = table.names.find(id);
        if (found == table.names.end()) {
            table.names.emplace(id, WString(name));
            return id;
        }
        if (EqualsNoCase(found->second, name))
            return id;
        // Wraps at the end of the range: 0xC000 follows 0xFFFF. Entries are not removed, so no gap
        // can hide a name further along.
        id = id == kLastRegisteredId ? kFirstRegisteredId : id + 1;
    }
    return 0;
}

uint32_t RegisterClipboardFormat(WStringView name) {
    return RegisterWindowMessage(name);
}

WString GetRegisteredName(uint32_t id) {
    NameTable& table = Table();
    std::lock_guard<std::mutex> lock(table.lock);
    auto found = table.names.find(id);
    return found == table.names.end() ? WString() : found->second;
}

} // namespace platform
