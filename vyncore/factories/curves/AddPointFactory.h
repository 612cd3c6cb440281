// The add-point factory: a point added to a curve where the user picks. On a curve showing its control
// points the factory's snap function offers the midpoint ("Mid") or the point under the cursor ("On") of a
// control-polygon edge, and a control point is inserted there; on any free curve a pick snapped to it adds
// a knot (or raises a low degree). With "Is corner" the curve is split at the new point. The result
// replaces the original one for one; a step that fails makes nothing and the original stays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "factory/DispatchGlue.h"
#include "factory/GeometryFactoryBase.h"

class Curve;
class CurveSegment;
class ViewCamera;
struct IVynPointPicker;

class AddPointFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"addpoint")
    AddPointFactory();
    ~AddPointFactory() override;
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // "setSnapFunc": the point picker as the only argument; E_FAIL otherwise, nothing stored.
    HRESULT SetSnapFunc(Variant* args, std::uint32_t count);
    // Called by the active picker as the mouse moves: offers a control-polygon point of a shown curve.
    void AddPointSnapFunction();

private:
    ComPtr<FunctionDispatch> m_snapCallback;
    ComPtr<IVynPointPicker> m_boundPicker;
    Point3d m_snapPoint;
    CComClassPtr<Curve> m_snapObject;
    std::int32_t m_edgeIndex = 0;
    // The callback's way back to the factory; emptied when the factory goes, since the picker may keep the
    // callback longer.
    std::shared_ptr<AddPointFactory*> m_self;
};

// The control-polygon point the snap function offers: the nearest edge midpoint within two thirds of the
// radius (when mid is on), else the nearest point of an edge under the cursor within the radius.
struct ControlPolygonSnap {
    bool found = false;
    bool mid = false;
    Point3d point;
    Curve* curve = nullptr;
    std::int32_t edge = 0;
};
ControlPolygonSnap FindControlPolygonSnap(const ViewCamera& camera, double cursorX, double cursorY,
                                          double radius, bool mid, const std::vector<Curve*>& curves);

// A new curve (properties from the curve) with a control point at point inserted into the edge from
// control point edge to the next, counted over the curve's control-point list; the segment is split
// there when corner. Null when a piece cannot be made or the edge is not found; a point within a
// millionth of the tolerance of the edge's ends leaves the curve as it was.
Curve* InsertControlPointIntoCurve(Curve* curve, std::int32_t edge, const Point3d& point, bool corner);
// A new curve (properties from the segment's curve) with a knot inserted into the segment at the
// parameter (degree 1 and 2 open segments are raised a degree instead), or split there when corner. Null
// when a step fails.
Curve* InsertKnotIntoCurve(CurveSegment* segment, double parameter, bool corner);
