/*
 * Stores a line segment with its parameter interval and converts it to a degree 1 NURBS curve.
 */
#include "file3dm/ON_LineCurve.h"

#include "file3dm/ON_BinaryArchive.h"
#include "file3dm/ON_NurbsCurve.h"

ON_UUID ON_LineCurve::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4DB-E947-11d3-BFE5-0010830122F0");
    return id;
}

bool ON_LineCurve::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    int32_t dim = 3;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadLine(m_line) ||
        !archive.ReadInterval(m_t) || !archive.ReadInt(&dim))
        return false;
    // Any stored dimension but 2 becomes 3, which fits the three coordinates GetNurbForm copies
    // from.
    m_dim = dim == 2 ? 2 : 3;
    return true;
}

bool ON_LineCurve::Write(ON_BinaryArchive& archive) const {
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteLine(m_line) && archive.WriteInterval(m_t) &&
           archive.WriteInt(int32_t(m_dim));
}

bool ON_LineCurve::GetNurbForm(ON_NurbsCurve& nurbs) const {
    nurbs = ON_NurbsCurve(m_dim, false, 2, 2);
    // Order 2 with two control points takes 2 + 2 - 2 = 2 knots, so the interval's ends serve
    // directly as knots.
    nurbs.m_knot = {m_t.m_t[0], m_t.m_t[1]};
    const ON_3dPoint* p[2] = {&m_line.from, &m_line.to};
    for (int i = 0; i < 2; ++i) {
        const double xyz[3] = {p[i]->x, p[i]->y, p[i]->z};
        for (int k = 0; k < m_dim; ++k)
            nurbs.CV(i)[k] = xyz[k];
    }
    // An empty or reversed interval gives false, although nurbs has already been overwritten.
    return m_t.m_t[0] < m_t.m_t[1];
}
