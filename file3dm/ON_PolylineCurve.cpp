/*
 * Stores a polyline as its points, their parameters and a dimension, and converts it to a degree 1
 * NURBS curve. Both Read and GetNurbForm insist on one parameter per point.
 */
#include "file3dm/ON_PolylineCurve.h"

#include "file3dm/ON_BinaryArchive.h"
#include "file3dm/ON_NurbsCurve.h"

ON_UUID ON_PolylineCurve::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4E6-E947-11d3-BFE5-0010830122F0");
    return id;
}

ON_Interval ON_PolylineCurve::Domain() const {
    if (m_t.size() < 2)
        return {};
    return {m_t.front(), m_t.back()};
}

bool ON_PolylineCurve::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    int32_t dim = 3;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadArray(m_pline) ||
        !archive.ReadArray(m_t) || !archive.ReadInt(&dim))
        return false;
    // Any stored dimension other than 2 is taken as 3, which keeps GetNurbForm within its three
    // coordinates.
    m_dim = dim == 2 ? 2 : 3;
    if (m_t.size() != m_pline.size()) {
        archive.ReportError("polyline with a parameter count that differs from its point count");
        return false;
    }
    return true;
}

bool ON_PolylineCurve::Write(ON_BinaryArchive& archive) const {
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteArray(m_pline) && archive.WriteArray(m_t) &&
           archive.WriteInt(int32_t(m_dim));
}

bool ON_PolylineCurve::GetNurbForm(ON_NurbsCurve& nurbs) const {
    const int n = PointCount();
    if (n < 2 || m_t.size() != m_pline.size())
        return false;
    nurbs = ON_NurbsCurve(m_dim, false, 2, n);
    // With order 2 the knot count equals the point count (4 points give 2 + 4 - 2 = 4 knots), so
    // the parameters serve as knots unchanged.
    nurbs.m_knot = m_t;
    for (int i = 0; i < n; ++i) {
        const ON_3dPoint& p = m_pline[size_t(i)];
        const double xyz[3] = {p.x, p.y, p.z};
        for (int k = 0; k < m_dim; ++k)
            nurbs.CV(i)[k] = xyz[k];
    }
    return true;
}
