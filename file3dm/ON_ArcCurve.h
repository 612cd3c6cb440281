// A circular arc (or full circle) with its parameter interval.
#pragma once

#include "file3dm/ON_Geometry.h"

// Pairs an arc with a parameter interval and a dimension. The angles in m_arc and the parameters
// in m_t are separate values, so changing one does not adjust the other.
class ON_ArcCurve : public ON_ObjectImpl<ON_ArcCurve, ON_Curve> {
public:
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_ArcCurve"; }
    int Dimension() const override { return m_dim; }
    ON_Interval Domain() const override { return m_t; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool IsCircle() const { return m_arc.IsCircle(); }

    ON_Arc m_arc;
    ON_Interval m_t{0.0, 6.283185307179586};
    int m_dim = 3;
};
