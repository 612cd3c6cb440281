// A straight line segment: a B-spline of degree 1 with two control points over [0, length].
#pragma once

#include "kernel/geom/IwBSplineCurve.h"

class IwLine : public IwBSplineCurve {
public:
    explicit IwLine(IwContext& context) : IwBSplineCurve(context) {}

    IwKind_Type GetType() const override { return IW_LINE; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_LINE || IwBSplineCurve::IsKindOf(kind);
    }

    // A segment from start to end (dim 2 drops z). Fails for coincident points (closer than 1e-12) or a
    // bad dimension; line is then null.
    static IwStatus CreateLineSegment(IwContext& context, long dim, const IwPoint3d& start,
                                      const IwPoint3d& end, IwLine*& line);
};
