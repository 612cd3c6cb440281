// The arrays along curves: "arraycurve" repeats objects along one path curve on frames that travel with
// it (optionally tilted onto a surface), "arraygem" sets gems one after another along path curves on a
// surface so that neighbouring girdles keep a gap. Both follow the array copy rules of ArrayCopies.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class Curve;
class PointPicker;

class ArrayCurveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arraycurve")
    ArrayCurveFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // The drag members of the script.
    HRESULT SnapFunc(PointPicker* picker);
    HRESULT DragBaseFunc(PointPicker* picker);
    HRESULT DragOffsetFunc(PointPicker* picker);

    std::int32_t numItems = 0; // items made in distance mode
    double distance = 0;       // spacing in count mode, or the distance the offset drag set
    Point3d basePoint;         // the path start after the last pass
    Point3d offsetPoint;       // the second item's position
    std::int32_t hitTestResult = -1;
    CComClassPtr<Curve> basePath;
    CComClassPtr<Curve> orientedPath;
};

class ArrayGemFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"arraygem")
    ArrayGemFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// The parameters at arc lengths 0, d, 2d... along the curve's natural interval; the end only when the
// last step to it is d within 0.0001. Empty for d <= 0 or more than maxCount parameters.
std::vector<double> ParametersAtDistance(const Curve* path, double d, std::size_t maxCount);
// The gap between the girdles (radius r, each in the plane of its frame) facing each other.
double GirdleGap(const ParamPlane& a, const ParamPlane& b, double r);
