// A straight line segment with its parameter interval.
#pragma once

#include "file3dm/ON_Geometry.h"

// Both ends are kept as 3D points whatever the dimension; m_dim decides how many coordinates
// GetNurbForm passes on.
class ON_LineCurve : public ON_ObjectImpl<ON_LineCurve, ON_Curve> {
public:
    ON_LineCurve() = default;
    ON_LineCurve(const ON_3dPoint& from, const ON_3dPoint& to) : m_line{from, to} {}
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_LineCurve"; }
    int Dimension() const override { return m_dim; }
    ON_Interval Domain() const override { return m_t; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool GetNurbForm(ON_NurbsCurve& nurbs) const override;

    ON_Line m_line;
    // The two-point constructor leaves this at 0 to 1, however long the segment is.
    ON_Interval m_t{0.0, 1.0};
    int m_dim = 3;
};
