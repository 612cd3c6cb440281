/*
 * Writes and reads values as text, each reader taking back the form its writer put out. The
 * functions that switch the stream to hexadecimal switch it back to decimal, which the length
 * reader depends on. Readers test the stream after extracting and throw serialize_error before a
 * failed value is used. Ids can be redirected through a map and then resolved to a script
 * interface.
 */
#include "core/ObjectStreamText.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <string>

#include "document/GeometryDatabase.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

void Check(const std::wistream& in) {
    if (!in)
        throw serialize_error();
}

std::uint64_t ReadLength(std::wistream& in) {
    // Digits only: a sign or a blank-free garbage token is malformed text.
    in >> std::ws;
    // Extraction into an unsigned type accepts a minus sign and wraps, so "-1" would give
    // 18446744073709551615. Requiring a digit first rules that out, and the end of the text fails
    // here too.
    if (!std::iswdigit(in.peek()))
        throw serialize_error();
    std::uint64_t length = 0;
    in >> length;
    Check(in);
    return length;
}

} // namespace

void WriteLengthPrefixedString(std::wostream& out, platform::WStringView text) {
    out << std::dec << text.size() << L' ';
    for (char16_t unit : text)
        out.put(static_cast<wchar_t>(unit));
}

void ReadCountedString(std::wistream& in, platform::WString& text) {
    std::uint64_t length = ReadLength(in);
    text.clear();
    // The separator stays unread here; the whitespace skip of the next ReadLength passes over it.
    if (length == 0)
        return;
    in.get(); // the separator
    Check(in);
    // The string grows as characters arrive, so a length beyond the text throws at its end instead
    // of reserving that much memory first.
    for (std::uint64_t i = 0; i < length; ++i) {
        std::wistream::int_type c = in.get();
        if (c == std::wistream::traits_type::eof() || static_cast<std::uint32_t>(c) > 0xFFFF)
            throw serialize_error();
        text.push_back(static_cast<char16_t>(c));
    }
}

void SkipCountedString(std::wistream& in) {
    std::uint64_t length = ReadLength(in);
    // One pass more than the length, for the separator: a length of 3 takes four characters.
    for (std::uint64_t i = 0; i <= length; ++i)
        if (in.get() == std::wistream::traits_type::eof())
            throw serialize_error();
}

void WriteDoubleText(std::wostream& out, double value) {
    // 1.0 becomes "3ff0000000000000 (1)". The printed value is rounded to the stream's precision,
    // so only the bits restore the double.
    out << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec << L" (" << value << L')';
}

double ReadDoubleText(std::wistream& in) {
    std::uint64_t bits = 0;
    in >> std::hex >> bits >> std::dec;
    Check(in);
    std::wstring ignored;
    in >> ignored;
    Check(in);
    return std::bit_cast<double>(bits);
}

void WritePointText(std::wostream& out, const Point3d& point) {
    WriteDoubleText(out, point.x);
    out << L' ';
    WriteDoubleText(out, point.y);
    out << L' ';
    WriteDoubleText(out, point.z);
}

Point3d ReadPointText(std::wistream& in) {
    Point3d p;
    p.x = ReadDoubleText(in);
    p.y = ReadDoubleText(in);
    p.z = ReadDoubleText(in);
    return p;
}

void WriteObjectIdText(std::wostream& out, const GeomObjectBase* object) {
    // Upper-case hexadecimal digits, as the system's GUID text has them.
    const std::string text = FormatGuid(object ? object->GetId() : GUID_NULL);
    for (char c : text)
        out.put(static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c))));
}

int ReadObjectIdText(std::wistream& in, const ObjectIdMap* map, IVynGeomObject** object, GUID* id) {
    std::wstring token;
    in >> token;
    Check(in);
    std::string narrow;
    for (wchar_t c : token) {
        // Only printable ASCII passes, so the narrowing cast below loses nothing.
        if (c < 0x20 || c > 0x7E)
            throw serialize_error();
        narrow.push_back(static_cast<char>(c));
    }
    std::optional<GUID> parsed = ParseGuid(narrow);
    if (!parsed)
        throw serialize_error();
    GUID value = *parsed;
    GeomObjectBase* mapped = nullptr;
    // The new id is not looked up again. An entry with a null object still replaces the id, and
    // the document is then searched for the new one.
    if (map != nullptr)
        if (auto it = map->find(value); it != map->end()) {
            value = it->second.id;
            mapped = it->second.object;
        }
    if (id != nullptr)
        *id = value;
    if (object == nullptr)
        return 0;
    *object = nullptr;
    GeomObjectBase* found = mapped ? mapped : GetGeometryDatabase()->FindObjectById(value);
    IVynGeomObject* face = found ? ToIVynGeomObject(found) : nullptr;
    // Also reached when the object was found but has no script face. *object is then null, while
    // *id has already been set.
    if (face == nullptr)
        return 2;
    // This reference belongs to the caller, who must release it.
    face->AddRef();
    *object = face;
    return 0;
}
