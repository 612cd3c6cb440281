// The helix factory: a helix about the axis from the base point to the end point, its radius going from
// the start radius to the end radius, or a flat spiral in the base plane when the axis has no length.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class IwBSplineCurve;

class HelixFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"helix")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The start frame (origin B, normal along the axis when it has a length) and the same frame at E;
    // false when "Base point" or "End point" is unset.
    bool GetHelixFrames(ParamPlane& start, ParamPlane& end, Point3d& b, Point3d& e);
};

// The helix from a0 to a1 starting at the start point (projected onto the plane through a0 normal to the
// axis), its radius running to endRadius; turns, or the axis length over pitch when turns is 0. Null for
// a degenerate axis or radius, negative counts, both counts positive, or when the spiral fit fails.
IwBSplineCurve* CreateHelixCurve(const Point3d& a0, const Point3d& a1, const Point3d& start, double endRadius,
                                 double turns, double pitch, bool reverse, double tolerance);
