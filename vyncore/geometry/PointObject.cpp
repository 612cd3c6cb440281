/*
 * Implements a document point whose boxes, display and transforms all derive from one stored
 * coordinate triple. Clones and transformed copies both go through CreatePointObject with this
 * object as property source, while the named factory sets a label and its alphas instead.
 */
#include "geometry/PointObject.h"

#include <new>

#include "geometry/ScriptValueObjects.h"

PointObject::PointObject(const Point3d& point) : GeomObjectImpl(GeomObject_PointObject), m_point(point) {}

void PointObject::SetLabelAlphas(std::uint8_t boxAlpha, std::uint8_t textAlpha) {
    m_labelBoxAlpha = boxAlpha;
    m_labelTextAlpha = textAlpha;
}

bool PointObject::GetBoundingBox(BoundingBox3d* box) const {
    if (!box)
        return false;
    *box = BoundingBox3d(m_point, m_point);
    return true;
}

bool PointObject::VisitDisplayGeometry(DisplayGeometryVisitor& visitor) const {
    return visitor.VisitPoints(&m_point, 1);
}

bool PointObject::GetBoundingBoxInFrame(BoundingBox3d* box, const ParamPlane& frame) const {
    if (!box)
        return false;
    // Converted before the box is built, so both corners coincide in the frame's own axes.
    Point3d local = frame.ToLocal(m_point);
    *box = BoundingBox3d(local, local);
    return true;
}

// The normal matrix goes unused because a point has no normal; this object stays unmoved.
void PointObject::CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d&,
                                        CComClassPtr<GeomObjectBase>* out) {
    if (!out)
        return;
    Point3d moved;
    TransformPointsProjective(pointMatrix, &m_point, 1, &moved);
    out->Assign(CreatePointObject(moved, this));
}

HRESULT PointObject::get_pt(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    return CreateScriptPoint(m_point, point);
}

HRESULT PointObject::clone(IVynGeomObject** copy) {
    if (!copy)
        return E_POINTER;
    return HandOutNew(CreatePointObject(m_point, this), copy);
}

PointObject* CreatePointObject(const Point3d& point, GeomObjectBase* propertySource) {
    // Gives null rather than throwing when memory runs out, hence the test before properties are
    // copied.
    PointObject* object = new (std::nothrow) PointObject(point);
    if (object && propertySource)
        GeomObjectBase::CopyObjectProperties(propertySource, object);
    return object;
}

PointObject* CreatePointObjectNamed(const Point3d& point, platform::WStringView label) {
    PointObject* object = new (std::nothrow) PointObject(point);
    if (object) {
        object->SetLabel(label);
        // Out of 255, the box is about 81% opaque and the text about 53%.
        object->SetLabelAlphas(207, 136);
    }
    return object;
}
