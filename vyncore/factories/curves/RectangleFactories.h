// The rectangle factories: corner to corner, centre to corner (one class in two modes), and three points.
// The readers below are shared with the box and plane factories.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"

class RectangleFactory : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"rectangle")
    explicit RectangleFactory(std::int32_t mode = 0);
    // 0 corner to corner, 1 centre to corner.
    std::int32_t GetMode() const { return m_mode; }
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // The rectangle of the current inputs in the factory's mode.
    bool ReadRectangle(ParamPlane& frame, double& width, double& height);

private:
    const std::int32_t m_mode;
};

class RectCenterFactory final : public RectangleFactory {
    VYN_FACTORY_CLASS(u"rectcenter")
    RectCenterFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
};

class Rect3PtsFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"rect3pts")
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// Readers of a rectangle from a factory's inputs: frame input 0 ("Base pt"), point 1 ("Corner pt"),
// doubles 2 and 3 ("Width", "Height"). True when both sizes are non-zero.
bool ReadCornerRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height);
// Centred on the base point; the frame's origin moves to the rectangle's corner.
bool ReadCenterRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height);
// Points 0 to 2 ("Pt A", "Pt B", "Pt C"), doubles 3 and 4 ("Width", "Height").
bool ReadThreePointRectangle(GeometryFactoryBase* factory, ParamPlane& frame, double& width, double& height);
// The line shown while only Pt A and Pt B are picked; null otherwise.
GeomObjectBase* FirstEdgePreview(GeometryFactoryBase* factory);
// The radius of the corner arc (tangent to both edges) through the point; false for a flat rectangle.
bool RoundRadiusFromPoint(const ParamPlane& frame, double width, double height, const Point3d& point,
                          double& radius);
// The script members "rectWidth" and "rectHeight" of the three-point factories (inputs as above).
HRESULT GetThreePointRectangleWidth(GeometryFactoryBase* factory, Variant* result);
HRESULT GetThreePointRectangleHeight(GeometryFactoryBase* factory, Variant* result);
// The script member "customSnap" of the three-point factories: while Pt C is picked, offers the corner
// that makes the rectangle square to the active point picker as its snap-function point ("Square snap").
// The arguments are ignored; it always answers S_OK.
HRESULT ThreePointRectangleSquareSnap(GeometryFactoryBase* factory, Variant* args, std::uint32_t count,
                                      Variant* result);
// Turns the frame upright when the corner lies on its x or y axis; the origin stays.
void ReorientFrameForVerticalRectangle(ParamPlane& frame, const Point3d& corner);
