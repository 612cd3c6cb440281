// The arc and conic factories: an arc about a centre, through three points, tangent to curves, continuing
// a curve, and the conic from its ends and apex.
#pragma once

#include <cstdint>

#include "factories/curves/CircleFactories.h"
#include "factory/GeometryFactoryBase.h"

struct IVynPointPicker;

class ArcCenterFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arccenter")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The frame (x towards the start), radius and angles of the arc; false when the inputs make none. Follows
    // the end point around the centre: the direction flips only when the end crosses the start direction.
    bool ApplyFrameRule(ParamPlane& frame, double& radius, double& startDegrees, double& endDegrees);

    double lastEndAngle = 0;
    bool clockwise = false;
};

class Arc3PtFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arc3pt")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// Has the circle tangent's members.
class ArcTangentFactory final : public CircleTangentFactory {
    VYN_FACTORY_CLASS(u"arctangent")
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class ArcContinueFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arccontinue")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The circle leaving the snapped curve at "Start pt" tangentially towards "End pt" and the arc's angles.
    bool ApplyContinueRule(ParamPlane& frame, double& radius, double& startDegrees, double& endDegrees);
};

class ConicFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"conic")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The rho of the last conic made through "Through pt".
    double rho = 0;
};

// The rational quadratic from start to end with the apex as middle control point of weight rho / (1 - rho);
// null unless 1e-12 <= rho <= 0.999999999999.
IwBSplineCurve* CreateRhoConicCurve(const Point3d& start, const Point3d& apex, const Point3d& end,
                                    double rho);

// The point picker of a script method's first argument; null when it is none.
ComPtr<IVynPointPicker> PickerArgument(Variant* args, std::uint32_t count);
