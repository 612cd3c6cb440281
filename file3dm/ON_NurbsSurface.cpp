/*
 * Builds, checks and stores a NURBS surface. Its dimension, rational flag, orders and
 * control-point counts fix the lengths of both knot vectors and of the control-point array. Read
 * therefore takes these numbers first, checks them, and then accepts only stored counts that agree
 * with them. IsValid makes the same size comparison on a surface in memory, and Domain and Write
 * consult it before they touch the arrays.
 */
#include "file3dm/ON_NurbsSurface.h"

#include "file3dm/ON_BinaryArchive.h"

ON_NurbsSurface::ON_NurbsSurface(int dimension, bool is_rational, int order0, int order1, int cv_count0,
                                 int cv_count1)
    : m_dim(dimension),
      m_is_rat(is_rational ? 1 : 0), m_order{order0, order1}, m_cv_count{cv_count0, cv_count1} {
    // Arguments that fail this test are still kept in the fields, but the arrays stay empty and
    // IsValid returns false.
    if (dimension >= 1 && order0 >= 2 && order1 >= 2 && cv_count0 >= order0 && cv_count1 >= order1) {
        m_knot[0].assign(size_t(KnotCount(0)), 0.0);
        m_knot[1].assign(size_t(KnotCount(1)), 0.0);
        m_cv.assign(size_t(cv_count0) * cv_count1 * CVSize(), 0.0);
    }
}

ON_UUID ON_NurbsSurface::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4DE-E947-11d3-BFE5-0010830122F0");
    return id;
}

// Compares sizes only: knot order and weights are not looked at.
bool ON_NurbsSurface::IsValid() const {
    for (int dir = 0; dir < 2; ++dir)
        if (m_order[dir] < 2 || m_cv_count[dir] < m_order[dir] ||
            m_knot[dir].size() != size_t(KnotCount(dir)))
            return false;
    return m_dim >= 1 && m_cv.size() == size_t(m_cv_count[0]) * m_cv_count[1] * CVSize();
}

ON_Interval ON_NurbsSurface::Domain(int dir) const {
    if (!IsValid())
        return {};
    dir = dir ? 1 : 0;
    // The archive's knot vector omits the two superfluous end knots, hence order - 2 instead of
    // order - 1. With order 4 and 6 control points there are 8 knots, and the domain runs from
    // knot 2 to knot 5.
    return {m_knot[dir][size_t(m_order[dir] - 2)], m_knot[dir][size_t(m_cv_count[dir] - 1)]};
}

bool ON_NurbsSurface::Read(ON_BinaryArchive& archive) {
    *this = ON_NurbsSurface();
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    // The last two integers and the bounding box are read only to move past them; Write fills them
    // with zeros and a default box.
    int32_t head[8] = {};
    ON_BoundingBox bbox;
    if (!archive.ReadInt(8, head) || !archive.ReadBoundingBox(bbox))
        return false;
    m_dim = head[0];
    m_is_rat = head[1];
    m_order[0] = head[2];
    m_order[1] = head[3];
    m_cv_count[0] = head[4];
    m_cv_count[1] = head[5];
    bool sane = m_dim >= 1 && m_dim <= g_onMaxDimension && (m_is_rat == 0 || m_is_rat == 1);
    for (int dir = 0; dir < 2; ++dir)
        sane = sane && m_order[dir] >= 2 && m_order[dir] <= g_onMaxOrder && m_cv_count[dir] >= m_order[dir];
    if (!sane) {
        archive.ReportError("NURBS surface with invalid dimension, orders or control-point counts");
        *this = ON_NurbsSurface();
        return false;
    }
    for (int dir = 0; dir < 2; ++dir) {
        int32_t count = 0;
        if (!archive.ReadInt(&count))
            return false;
        // The orders and control-point counts already determine this number, so a different one
        // means a damaged record. Testing the bytes left before the resize keeps a bad count from
        // causing a large allocation.
        if (count != KnotCount(dir) || uint64_t(count) * 8 > archive.RemainingInChunk()) {
            archive.ReportError("NURBS surface with a wrong knot count");
            return false;
        }
        m_knot[dir].resize(size_t(count));
        if (!archive.ReadDouble(m_knot[dir].size(), m_knot[dir].data()))
            return false;
    }
    int32_t count = 0;
    if (!archive.ReadInt(&count))
        return false;
    const uint64_t points = uint64_t(m_cv_count[0]) * uint64_t(m_cv_count[1]);
    const uint64_t values = points * uint64_t(CVSize());
    // A rational 3D surface of 4 by 5 points must store the count 20, and needs 80 values or 640
    // bytes.
    if (uint64_t(uint32_t(count)) != points || values * 8 > archive.RemainingInChunk()) {
        archive.ReportError("NURBS surface with a wrong control-point count");
        return false;
    }
    m_cv.resize(size_t(values));
    return archive.ReadDouble(m_cv.size(), m_cv.data());
}

bool ON_NurbsSurface::Write(ON_BinaryArchive& archive) const {
    // An invalid surface still gets a header, but with zero knot and point counts and no arrays,
    // so WriteDouble never runs on arrays of the wrong size.
    const bool valid = IsValid();
    const int32_t head[8] = {m_dim, m_is_rat, m_order[0], m_order[1], m_cv_count[0], m_cv_count[1], 0, 0};
    bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(8, head) &&
              archive.WriteBoundingBox(ON_BoundingBox());
    for (int dir = 0; dir < 2; ++dir)
        ok = ok && archive.WriteInt(int32_t(valid ? m_knot[dir].size() : 0)) &&
             (!valid || archive.WriteDouble(m_knot[dir].size(), m_knot[dir].data()));
    ok = ok && archive.WriteInt(int32_t(valid ? m_cv_count[0] * m_cv_count[1] : 0)) &&
         (!valid || archive.WriteDouble(m_cv.size(), m_cv.data()));
    return ok;
}
