/*
 * Implements the arithmetic and text forms of the small value types: ids to and from text, plane
 * and circle evaluation, and unit conversion. Circles evaluate through their plane, and unit
 * factors come from one table of metres per unit. The functions keep no state, and input they
 * cannot use gives a neutral result (false, the nil id, 0 or a factor of 1) or leaves the object
 * as it was.
 */
#include "file3dm/ON_Base.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

bool ON_UUID::IsNil() const {
    return *this == ON_UUID{};
}

// Compares field by field from Data1 to Data4, which gives a strict order that fits ordered
// containers and agrees with operator==.
bool ON_UUID::operator<(const ON_UUID& other) const {
    return std::tie(Data1, Data2, Data3, Data4) <
           std::tie(other.Data1, other.Data2, other.Data3, other.Data4);
}

std::string ON_UUID::ToString() const {
    // The text takes 36 characters and a terminating zero, so 40 bytes are enough.
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(Data1),
                  unsigned(Data2), unsigned(Data3), Data4[0], Data4[1], Data4[2], Data4[3], Data4[4],
                  Data4[5], Data4[6], Data4[7]);
    return text;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ON_UUID::FromString(const std::string& text, ON_UUID& out) {
    std::string s = text;
    // 38 characters are the 36 of the plain form and two braces. A single brace fails the length
    // test below.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    uint8_t bytes[16];
    int n = 0;
    // Takes two digits at a time and steps over hyphens. At the last character s[i + 1] is the
    // string's terminating zero, which is no hex digit, so an odd digit there is refused.
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '-') {
            ++i;
            continue;
        }
        const int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    // Extra hyphens leave fewer than 16 bytes. With the four required hyphens there are at most 32
    // digits, so the array cannot overflow.
    if (n != 16)
        return false;
    // The text has the high byte first: "CF33BE2A" gives Data1 0xCF33BE2A. out is assigned only
    // from here on, so a failed parse leaves it unchanged.
    out.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    out.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(out.Data4.data(), bytes + 8, 8);
    return true;
}

ON_UUID ON_UUID::Parse(const char* text) {
    ON_UUID id;
    if (!FromString(text, id))
        id = ON_UUID{};
    return id;
}

void ON_Plane::UpdateEquation() {
    // The normal is scaled to unit length, so the equation's value at a point is its signed
    // distance. With z axis (0, 0, 2) and origin (0, 0, 5) the result is c = 1 and d = -5. A
    // zero-length axis leaves the old equation in place.
    const double len = std::sqrt(zaxis.x * zaxis.x + zaxis.y * zaxis.y + zaxis.z * zaxis.z);
    if (len <= 0.0)
        return;
    plane_equation.a = zaxis.x / len;
    plane_equation.b = zaxis.y / len;
    plane_equation.c = zaxis.z / len;
    plane_equation.d =
        -(plane_equation.a * origin.x + plane_equation.b * origin.y + plane_equation.c * origin.z);
}

// The axes are used as they are, so s and t are distances only while xaxis and yaxis have unit
// length.
ON_3dPoint ON_Plane::PointAt(double s, double t) const {
    return {origin.x + s * xaxis.x + t * yaxis.x, origin.y + s * xaxis.y + t * yaxis.y,
            origin.z + s * xaxis.z + t * yaxis.z};
}

// The angle is in radians, from the plane's x axis towards its y axis.
ON_3dPoint ON_Circle::PointAt(double angle) const {
    return plane.PointAt(radius * std::cos(angle), radius * std::sin(angle));
}

// A sweep counts as full in either direction when it is within about 6.3e-12 radians of two pi.
bool ON_Arc::IsCircle() const {
    return std::fabs(std::fabs(m_angle.Length()) - 2.0 * g_onPi) <= 1e-12 * 2.0 * g_onPi;
}

// Compares the bits of the sixteen numbers, so 0.0 and -0.0 count as different.
bool ON_Xform::operator==(const ON_Xform& other) const {
    return std::memcmp(m_xform, other.m_xform, sizeof m_xform) == 0;
}

double ON_MetersPerUnit(int unit_system) {
    switch (ON_LengthUnitSystem_Type(unit_system)) {
    case ON_LengthUnitSystem_Type::Angstroms:
        return 1.0e-10;
    case ON_LengthUnitSystem_Type::Nanometers:
        return 1.0e-9;
    case ON_LengthUnitSystem_Type::Microns:
        return 1.0e-6;
    case ON_LengthUnitSystem_Type::Millimeters:
        return 1.0e-3;
    case ON_LengthUnitSystem_Type::Centimeters:
        return 1.0e-2;
    case ON_LengthUnitSystem_Type::Decimeters:
        return 1.0e-1;
    case ON_LengthUnitSystem_Type::Meters:
        return 1.0;
    case ON_LengthUnitSystem_Type::Dekameters:
        return 1.0e1;
    case ON_LengthUnitSystem_Type::Hectometers:
        return 1.0e2;
    case ON_LengthUnitSystem_Type::Kilometers:
        return 1.0e3;
    case ON_LengthUnitSystem_Type::Megameters:
        return 1.0e6;
    case ON_LengthUnitSystem_Type::Gigameters:
        return 1.0e9;
    case ON_LengthUnitSystem_Type::Microinches:
        return 2.54e-8;
    case ON_LengthUnitSystem_Type::Mils:
        return 2.54e-5;
    case ON_LengthUnitSystem_Type::Inches:
        return 0.0254;
    case ON_LengthUnitSystem_Type::Feet:
        return 0.3048;
    case ON_LengthUnitSystem_Type::Yards:
        return 0.9144;
    case ON_LengthUnitSystem_Type::Miles:
        return 1609.344;
    case ON_LengthUnitSystem_Type::PrinterPoints:
        return 0.0254 / 72.0;
    case ON_LengthUnitSystem_Type::PrinterPicas:
        return 0.0254 / 6.0;
    case ON_LengthUnitSystem_Type::NauticalMiles:
        return 1852.0;
    case ON_LengthUnitSystem_Type::AstronomicalUnits:
        return 1.495978707e11;
    case ON_LengthUnitSystem_Type::LightYears:
        return 9.4607304725808e15;
    case ON_LengthUnitSystem_Type::Parsecs:
        return 3.08567758e16;
    default:
        return 0.0;
    }
}

double ON_UnitScale(int from_unit_system, int to_unit_system) {
    // Equal codes give 1 before the table is consulted, so this also holds for units without a
    // known size.
    if (from_unit_system == to_unit_system)
        return 1.0;
    const double from = ON_MetersPerUnit(from_unit_system);
    const double to = ON_MetersPerUnit(to_unit_system);
    if (from <= 0.0 || to <= 0.0)
        return 1.0;
    // Exact factors for the common pairs keep 25.4 and 1/25.4 exact.
    if (from_unit_system == int(ON_LengthUnitSystem_Type::Inches) &&
        to_unit_system == int(ON_LengthUnitSystem_Type::Millimeters))
        return 25.4;
    if (from_unit_system == int(ON_LengthUnitSystem_Type::Millimeters) &&
        to_unit_system == int(ON_LengthUnitSystem_Type::Inches))
        return 1.0 / 25.4;
    // Going through metres, feet to metres gives 0.3048 / 1.0, and a length of 10 feet becomes
    // 3.048 metres.
    return from / to;
}
