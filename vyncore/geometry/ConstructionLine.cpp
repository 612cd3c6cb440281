/*
 * Builds construction lines and makes changed or plain copies of them. Both kinds of copy go
 * through CreateConstructionLine, so they carry only the line and the temporary flag, and division
 * settings start again at their defaults.
 */
#include "geometry/ConstructionLine.h"

#include <new>

ConstructionLine::ConstructionLine(const Line3d& line, bool isTemporary)
    : GeomObjectImpl(GeomObject_ConstructionLine), m_line(line), m_isTemporary(isTemporary) {}

void ConstructionLine::SetDivisionSnap(bool on, double divisions) {
    m_divisionSnapOn = on;
    m_divisions = divisions;
}

// The normal matrix is ignored, since two points define the line. When memory runs out, Assign
// receives null and out ends up empty.
void ConstructionLine::CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d&,
                                             CComClassPtr<GeomObjectBase>* out) {
    if (!out)
        return;
    Point3d points[2] = {m_line.start, m_line.end};
    Point3d moved[2];
    TransformPointsProjective(pointMatrix, points, 2, moved);
    out->Assign(CreateConstructionLine(Line3d(moved[0], moved[1]), m_isTemporary));
}

HRESULT ConstructionLine::get_isTemporary(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = ToVariantBool(m_isTemporary);
    return S_OK;
}

// Every nonzero value counts as true, including VARIANT_TRUE, which is -1.
HRESULT ConstructionLine::put_isTemporary(VARIANT_BOOL value) {
    m_isTemporary = value != 0;
    return S_OK;
}

HRESULT ConstructionLine::clone(IVynGeomObject** copy) {
    if (!copy)
        return E_POINTER;
    return HandOutNew(CreateConstructionLine(m_line, m_isTemporary), copy);
}

ConstructionLine* CreateConstructionLine(const Line3d& line, bool isTemporary) {
    return new (std::nothrow) ConstructionLine(line, isTemporary);
}
