// A type library as data: library attributes, the interfaces with their ids and bases, the enumerations.
// Members of an interface are registered by the code that implements it (VYN_DESCRIBE_INTERFACE) and
// are attached when the interface's TypeInfo is first asked for.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "com/TypeInfo.h"

struct InterfaceEntry {
    const char16_t* name;
    IID iid;
    const char16_t* base; // null: IDispatch
    bool dual = true;     // false for a plain interface
};

struct EnumConstant {
    const char16_t* name;
    std::int32_t value;
};

struct EnumEntry {
    const char16_t* name;
    std::vector<EnumConstant> constants;
};

struct TypeLibAttributes {
    const char16_t* name;
    GUID libid;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    LCID locale;
    const char16_t* helpString;
};

class TypeLib {
public:
    TypeLib(TypeLibAttributes attributes, std::vector<InterfaceEntry> interfaces,
            std::vector<EnumEntry> enums);
    TypeLib(const TypeLib&) = delete;
    TypeLib& operator=(const TypeLib&) = delete;

    const TypeLibAttributes& Attributes() const { return m_attributes; }
    const std::vector<InterfaceEntry>& Interfaces() const { return m_interfaces; }
    const std::vector<EnumEntry>& Enums() const { return m_enums; }

    // The type information of an interface, with its members; null when the library has no such interface.
    TypeInfo* GetTypeInfoOfGuid(const IID& iid);
    TypeInfo* GetTypeInfoOfName(platform::WStringView name);
    const InterfaceEntry* FindInterface(const IID& iid) const;
    const InterfaceEntry* FindInterface(platform::WStringView name) const;
    // An enumeration constant by name (without regard to case).
    bool FindConstant(platform::WStringView name, std::int32_t* value) const;

private:
    TypeInfo* Build(const InterfaceEntry& entry);

    TypeLibAttributes m_attributes;
    std::vector<InterfaceEntry> m_interfaces;
    std::vector<EnumEntry> m_enums;
    std::recursive_mutex m_mutex;
    std::map<IID, std::unique_ptr<TypeInfo>> m_built;
};

// Member describers, by interface id; each runs once when the interface's TypeInfo is built.
using InterfaceDescriber = void (*)(TypeInfo& info);
bool RegisterInterfaceMembers(const IID& iid, InterfaceDescriber describe);
void DescribeRegisteredMembers(const IID& iid, TypeInfo& info);

// Describes the members of interface I in a source file:
//     VYN_DESCRIBE_INTERFACE(IVynPoint) {
//         b.Property<&IVynPoint::get_x, &IVynPoint::put_x>(u"x");
//     }
#define VYN_DESCRIBE_INTERFACE(I)                                                                            \
    static void VynDescribe_##I(TypeInfoBuilder<I>& b);                                                      \
    static const bool g_vynDescribed_##I = RegisterInterfaceMembers(I::kIid, [](TypeInfo& info) {            \
        TypeInfoBuilder<I> builder(info);                                                                    \
        VynDescribe_##I(builder);                                                                            \
    });                                                                                                      \
    static void VynDescribe_##I([[maybe_unused]] TypeInfoBuilder<I>& b)
