// Small value types of the 3DM archive: ids, points, intervals, planes, colours, unit systems.
#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr double ON_UNSET_VALUE = -1.23432101234321e+308;
inline constexpr double g_onPi = 3.141592653589793238462643;

struct ON_UUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    bool IsNil() const;
    bool operator==(const ON_UUID& other) const = default;
    bool operator<(const ON_UUID& other) const;
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case.
    std::string ToString() const;
    // Parses the form above (either case, optional braces); false on anything else.
    static bool FromString(const std::string& text, ON_UUID& out);
    // Parses a literal that is known to be valid; the nil id otherwise.
    static ON_UUID Parse(const char* text);
};

inline const ON_UUID ON_nil_uuid{};

struct ON_3dPoint {
    double x = 0.0, y = 0.0, z = 0.0;
    bool operator==(const ON_3dPoint& other) const = default;
};
using ON_3dVector = ON_3dPoint;

struct ON_Interval {
    double m_t[2] = {0.0, 0.0};
    ON_Interval() = default;
    ON_Interval(double t0, double t1) : m_t{t0, t1} {}
    double Min() const { return m_t[0] < m_t[1] ? m_t[0] : m_t[1]; }
    double Max() const { return m_t[0] < m_t[1] ? m_t[1] : m_t[0]; }
    double Length() const { return m_t[1] - m_t[0]; }
    bool operator==(const ON_Interval& other) const {
        return m_t[0] == other.m_t[0] && m_t[1] == other.m_t[1];
    }
};

// Plane equation a*x + b*y + c*z + d = 0.
struct ON_PlaneEquation {
    double a = 0.0, b = 0.0, c = 1.0, d = 0.0;
    bool operator==(const ON_PlaneEquation& other) const = default;
};

struct ON_Plane {
    ON_3dPoint origin;
    ON_3dVector xaxis{1, 0, 0};
    ON_3dVector yaxis{0, 1, 0};
    ON_3dVector zaxis{0, 0, 1};
    ON_PlaneEquation plane_equation;
    bool operator==(const ON_Plane& other) const = default;
    // Recomputes the equation from origin and z axis.
    void UpdateEquation();
    ON_3dPoint PointAt(double s, double t) const;
    static ON_Plane World_xy() { return ON_Plane(); }
};

struct ON_Line {
    ON_3dPoint from;
    ON_3dPoint to;
    bool operator==(const ON_Line& other) const = default;
};

struct ON_Circle {
    ON_Plane plane;
    double radius = 1.0;
    bool operator==(const ON_Circle& other) const = default;
    ON_3dPoint PointAt(double angle) const;
};

struct ON_Arc : ON_Circle {
    ON_Interval m_angle{0.0, 6.283185307179586};
    bool operator==(const ON_Arc& other) const = default;
    bool IsCircle() const;
};

struct ON_BoundingBox {
    ON_3dPoint m_min{1, 0, 0};
    ON_3dPoint m_max{-1, 0, 0};
    bool IsValid() const { return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z; }
    bool operator==(const ON_BoundingBox& other) const = default;
};

struct ON_Xform {
    double m_xform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bool operator==(const ON_Xform& other) const;
};

// Stored as 0x00BBGGRR (alpha in the high byte, 0 = opaque).
struct ON_Color {
    uint32_t m_color = 0;
    ON_Color() = default;
    explicit ON_Color(uint32_t abgr) : m_color(abgr) {}
    static ON_Color FromRgb(int r, int g, int b) {
        return ON_Color(uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16);
    }
    int Red() const { return m_color & 0xFF; }
    int Green() const { return (m_color >> 8) & 0xFF; }
    int Blue() const { return (m_color >> 16) & 0xFF; }
    int Alpha() const { return (m_color >> 24) & 0xFF; }
    bool operator==(const ON_Color& other) const = default;
    static constexpr uint32_t UnsetColor = 0xFFFFFFFFu;
};

// Length unit systems as the archive numbers them.
enum class ON_LengthUnitSystem_Type : int {
    None = 0,
    Microns = 1,
    Millimeters = 2,
    Centimeters = 3,
    Meters = 4,
    Kilometers = 5,
    Microinches = 6,
    Mils = 7,
    Inches = 8,
    Feet = 9,
    Miles = 10,
    CustomUnits = 11,
    Angstroms = 12,
    Nanometers = 13,
    Decimeters = 14,
    Dekameters = 15,
    Hectometers = 16,
    Megameters = 17,
    Gigameters = 18,
    Yards = 19,
    PrinterPoints = 20,
    PrinterPicas = 21,
    NauticalMiles = 22,
    AstronomicalUnits = 23,
    LightYears = 24,
    Parsecs = 25,
};

// Meters per unit; 0 for none, custom and codes outside the table.
double ON_MetersPerUnit(int unit_system);
// The factor by which a length in `from` units is multiplied to be in `to` units; 1 when either has no
// known size.
double ON_UnitScale(int from_unit_system, int to_unit_system);
