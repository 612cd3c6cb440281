// A rectangle of a plane: the plane, its parameter domains and its extents along the plane's axes.
#pragma once

#include "file3dm/ON_Geometry.h"

class ON_PlaneSurface : public ON_ObjectImpl<ON_PlaneSurface, ON_Surface> {
public:
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_PlaneSurface"; }
    int Dimension() const override { return 3; }
    ON_Interval Domain(int dir) const override { return m_domain[dir ? 1 : 0]; }
    ON_Interval Extents(int dir) const { return m_extents[dir ? 1 : 0]; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    ON_Plane m_plane;
    ON_Interval m_domain[2] = {{0, 1}, {0, 1}};
    ON_Interval m_extents[2] = {{0, 1}, {0, 1}};
};
