// A curve made of segments joined end to end; segment i spans [m_t[i], m_t[i+1]].
#pragma once

#include <memory>
#include <vector>

#include "file3dm/ON_Geometry.h"

class ON_PolyCurve : public ON_ObjectImpl<ON_PolyCurve, ON_Curve> {
public:
    ON_PolyCurve() = default;
    ON_PolyCurve(const ON_PolyCurve& other);
    ON_PolyCurve& operator=(const ON_PolyCurve& other);
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_PolyCurve"; }
    int Dimension() const override;
    ON_Interval Domain() const override;
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    int Count() const { return int(m_segment.size()); }
    const ON_Curve* SegmentCurve(int i) const {
        return i >= 0 && i < Count() ? m_segment[size_t(i)].get() : nullptr;
    }
    // Appends a segment; its interval continues the last one by the segment's domain length.
    void Append(std::unique_ptr<ON_Curve> curve);

    std::vector<std::unique_ptr<ON_Curve>> m_segment;
    std::vector<double> m_t;
};
