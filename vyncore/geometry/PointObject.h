// A single point in the document, optionally with a text label drawn in a box beside it.
#pragma once

#include <cstdint>

#include "geometry/GeomObjectImpl.h"

class PointObject final : public GeomObjectImpl<IVynPointObject> {
public:
    static constexpr GeomObject_Type kKind = GeomObject_PointObject;

    explicit PointObject(const Point3d& point);

    const Point3d& GetPoint() const { return m_point; }
    void SetPoint(const Point3d& point) { m_point = point; }
    const platform::WString& GetLabel() const { return m_label; }
    void SetLabel(platform::WStringView label) { m_label.assign(label); }
    // 0 transparent ... 255 opaque.
    std::uint8_t GetLabelBoxAlpha() const { return m_labelBoxAlpha; }
    std::uint8_t GetLabelTextAlpha() const { return m_labelTextAlpha; }
    void SetLabelAlphas(std::uint8_t boxAlpha, std::uint8_t textAlpha);

    // The box whose corners are both the point; always valid.
    bool GetBoundingBox(BoundingBox3d* box) const override;
    // One point.
    bool VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const override;
    // The box of the point's local coordinates in the frame.
    bool GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const override;
    // The point as (x, y, z, 1) times the matrix, divided by w; this object's properties.
    void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                               CComClassPtr<GeomObjectBase>* out) override;

    // A new script point holding a copy.
    HRESULT get_pt(IVynPoint** point) override;
    // A point object at the same point with this object's properties, outside any document.
    HRESULT clone(IVynGeomObject** copy) override;

private:
    Point3d m_point;
    platform::WString m_label;
    std::uint8_t m_labelBoxAlpha = 255;
    std::uint8_t m_labelTextAlpha = 255;
};

// A new point object, no reference taken (null when memory runs out); with a source its properties are
// copied onto it.
PointObject* CreatePointObject(const Point3d& point, GeomObjectBase* propertySource = nullptr);
// A labelled point with box alpha 207 and text alpha 136.
PointObject* CreatePointObjectNamed(const Point3d& point, platform::WStringView label);
