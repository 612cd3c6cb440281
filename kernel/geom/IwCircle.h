// A circular (or elliptic) arc in its exact NURBS form: rational quadratic pieces of at most 90 degrees.
// The parameter runs over the arc's angles in radians (exact at the piece ends, monotone in between).
#pragma once

#include "kernel/geom/IwBSplineCurve.h"

class IwCircle : public IwBSplineCurve {
public:
    // The arc origin + r1 cos(a) x + r2 sin(a) y for a from startDegrees to endDegrees (start < end,
    // at most 360 apart). x and y are made an orthonormal pair as IwAxis2Placement does. When the
    // arguments are unusable (radius at most 1e-12, parallel axes, empty extent) the curve stays empty
    // and GetGwNurbPointer gives null.
    IwCircle(IwContext& context, const IwPoint3d& origin, const IwVector3d& xAxis, const IwVector3d& yAxis,
             double startDegrees, double endDegrees, double radius1, double radius2, long dim = 3);
    IwCircle(IwContext& context, const IwPoint3d& origin, const IwVector3d& xAxis, const IwVector3d& yAxis,
             double startDegrees, double endDegrees, double radius, long dim = 3)
        : IwCircle(context, origin, xAxis, yAxis, startDegrees, endDegrees, radius, radius, dim) {}

    IwKind_Type GetType() const override { return IW_CIRCLE; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_CIRCLE || IwBSplineCurve::IsKindOf(kind);
    }
};
