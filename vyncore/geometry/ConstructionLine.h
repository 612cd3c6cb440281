// An infinite guide line through two points that point input snaps to; optionally temporary (removed when
// the command that made it ends) and divided for division snaps. No kernel geometry, no bounding box.
#pragma once

#include "geometry/BaseLine3D.h"
#include "geometry/GeomObjectImpl.h"

class ConstructionLine final : public GeomObjectImpl<IVynConstructionLine> {
public:
    static constexpr GeomObject_Type kKind = GeomObject_ConstructionLine;

    ConstructionLine(const Line3d& line, bool isTemporary);

    const Line3d& GetLine() const { return m_line; }
    // Moves the line (point input moving or turning the current construction line).
    void SetLine(const Line3d& line) { m_line = line; }
    bool IsTemporary() const { return m_isTemporary; }
    bool IsDivisionSnapOn() const { return m_divisionSnapOn; }
    double GetDivisions() const { return m_divisions; }
    // Division snaps are offered when on and the count exceeds 1e-12.
    void SetDivisionSnap(bool on, double divisions);
    bool HasDivisionSnaps() const { return m_divisionSnapOn && m_divisions > 1e-12; }

    // Both points as (x, y, z, 1) times the point matrix, each divided by its w; same temporary flag.
    void CreateTransformedCopy(const Matrix4d& pointMatrix, const Matrix4d& normalMatrix,
                               CComClassPtr<GeomObjectBase>* out) override;

    HRESULT get_isTemporary(VARIANT_BOOL* value) override;
    HRESULT put_isTemporary(VARIANT_BOOL value) override;
    // The same line and temporary flag only: no divisions, name or style.
    HRESULT clone(IVynGeomObject** copy) override;

private:
    Line3d m_line;
    bool m_isTemporary;
    bool m_divisionSnapOn = false;
    double m_divisions = 0.0;
};

// A new construction line, no reference taken (null when memory runs out).
ConstructionLine* CreateConstructionLine(const Line3d& line, bool isTemporary);
