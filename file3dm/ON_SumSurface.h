// A translational surface: S(u, v) = curve0(u) + curve1(v) - basepoint.
#pragma once

#include <memory>

#include "file3dm/ON_Geometry.h"

// Owns its two curves through unique_ptr, which is why copying is written out by hand and
// duplicates them. Domain takes direction 0 from the first curve and any other value from the
// second.
class ON_SumSurface : public ON_ObjectImpl<ON_SumSurface, ON_Surface> {
public:
    ON_SumSurface() = default;
    ON_SumSurface(const ON_SumSurface& other);
    ON_SumSurface& operator=(const ON_SumSurface& other);
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_SumSurface"; }
    int Dimension() const override { return 3; }
    ON_Interval Domain(int dir) const override;
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    std::unique_ptr<ON_Curve> m_curve[2];
    ON_3dVector m_basepoint;
    ON_BoundingBox m_bbox;
};
