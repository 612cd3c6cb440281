/*
 * Collects member describers per interface id and builds type information from them on first
 * request. RegisterInterfaceMembers fills a program-wide table, and a TypeLib looks up an
 * interface entry, builds its base, then runs the matching describers over a new TypeInfo. Results
 * are cached by id, so a describer must be registered before its interface is first requested;
 * later ones do not reach the cached object.
 */
#include "com/TypeLib.h"

#include <map>

namespace {

struct DescriberTable {
    std::mutex mutex;
    std::multimap<IID, InterfaceDescriber> describers;
};

DescriberTable& Describers() {
    // Creating the table on first use makes it ready whichever registration runs first.
    static DescriberTable* table = new DescriberTable; // never destroyed: registrations run at load time
    return *table;
}

} // namespace

bool RegisterInterfaceMembers(const IID& iid, InterfaceDescriber describe) {
    auto& t = Describers();
    std::lock_guard lock(t.mutex);
    t.describers.emplace(iid, describe);
    // The constant result lets a registration serve as the initializer of a static variable.
    return true;
}

void DescribeRegisteredMembers(const IID& iid, TypeInfo& info) {
    std::vector<InterfaceDescriber> found;
    {
        auto& t = Describers();
        std::lock_guard lock(t.mutex);
        auto [first, last] = t.describers.equal_range(iid);
        // Copied out so the describers run without the table lock and may use the table
        // themselves. Those sharing an id run in registration order, which decides the dispids
        // they hand out.
        for (auto it = first; it != last; ++it)
            found.push_back(it->second);
    }
    for (InterfaceDescriber d : found)
        d(info);
}

TypeLib::TypeLib(TypeLibAttributes attributes, std::vector<InterfaceEntry> interfaces,
                 std::vector<EnumEntry> enums)
    : m_attributes(attributes), m_interfaces(std::move(interfaces)), m_enums(std::move(enums)) {}

const InterfaceEntry* TypeLib::FindInterface(const IID& iid) const {
    for (const auto& e : m_interfaces)
        if (e.iid == iid)
            return &e;
    return nullptr;
}

const InterfaceEntry* TypeLib::FindInterface(platform::WStringView name) const {
    for (const auto& e : m_interfaces)
        if (platform::EqualsNoCase(e.name, name))
            return &e;
    return nullptr;
}

TypeInfo* TypeLib::GetTypeInfoOfGuid(const IID& iid) {
    const InterfaceEntry* entry = FindInterface(iid);
    if (!entry)
        return nullptr;
    std::lock_guard lock(m_mutex);
    return Build(*entry);
}

TypeInfo* TypeLib::GetTypeInfoOfName(platform::WStringView name) {
    const InterfaceEntry* entry = FindInterface(name);
    if (!entry)
        return nullptr;
    std::lock_guard lock(m_mutex);
    return Build(*entry);
}

TypeInfo* TypeLib::Build(const InterfaceEntry& entry) {
    // Both callers hold m_mutex, and the recursion below calls Build directly so as not to lock
    // again.
    auto it = m_built.find(entry.iid);
    if (it != m_built.end())
        return it->second.get();
    TypeInfo* base = nullptr;
    if (entry.base) {
        const InterfaceEntry* baseEntry = FindInterface(platform::WStringView(entry.base));
        // An entry naming itself as base would recurse without end, so it is built with no base.
        if (baseEntry && baseEntry != &entry)
            base = Build(*baseEntry);
    }
    auto info = std::make_unique<TypeInfo>(entry.name, entry.iid, base);
    TypeInfo* raw = info.get();
    m_built.emplace(entry.iid, std::move(info));
    // The base must be complete by now, since a TypeInfoBuilder numbers members from the base's
    // last dispid.
    DescribeRegisteredMembers(entry.iid, *raw);
    return raw;
}

bool TypeLib::FindConstant(platform::WStringView name, std::int32_t* value) const {
    for (const auto& e : m_enums)
        for (const auto& c : e.constants)
            if (platform::EqualsNoCase(c.name, name)) {
                // The first match across the enums wins; a null value pointer just tests for
                // existence.
                if (value)
                    *value = c.value;
                return true;
            }
    return false;
}
