// A polyline: its points and one parameter per point.
#pragma once

#include <vector>

#include "file3dm/ON_Geometry.h"

// Keeps points and parameters in two parallel arrays that must have equal length. Points always
// have three coordinates; m_dim tells whether the curve counts as 2D, in which case GetNurbForm
// drops z.
class ON_PolylineCurve : public ON_ObjectImpl<ON_PolylineCurve, ON_Curve> {
public:
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_PolylineCurve"; }
    int Dimension() const override { return m_dim; }
    ON_Interval Domain() const override;
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool GetNurbForm(ON_NurbsCurve& nurbs) const override;
    int PointCount() const { return int(m_pline.size()); }

    std::vector<ON_3dPoint> m_pline;
    std::vector<double> m_t;
    int m_dim = 3;
};
