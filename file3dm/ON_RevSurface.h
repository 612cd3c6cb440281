// A surface of revolution: a profile curve turned about an axis through an angle interval.
#pragma once

#include <memory>

#include "file3dm/ON_Geometry.h"

class ON_RevSurface : public ON_ObjectImpl<ON_RevSurface, ON_Surface> {
public:
    ON_RevSurface() = default;
    ON_RevSurface(const ON_RevSurface& other);
    ON_RevSurface& operator=(const ON_RevSurface& other);
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_RevSurface"; }
    int Dimension() const override { return 3; }
    // Without transposition u runs along the angle and v along the profile.
    ON_Interval Domain(int dir) const override;
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    std::unique_ptr<ON_Curve> m_curve;
    ON_Line m_axis{{0, 0, 0}, {0, 0, 1}};
    ON_Interval m_angle{0.0, 6.283185307179586};
    ON_Interval m_t{0.0, 6.283185307179586};
    ON_BoundingBox m_bbox;
    bool m_bTransposed = false;
};
