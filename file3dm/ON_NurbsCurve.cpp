#include "file3dm/ON_NurbsCurve.h"

#include "file3dm/ON_BinaryArchive.h"

ON_NurbsCurve::ON_NurbsCurve(int dimension, bool is_rational, int order, int cv_count)
    : m_dim(dimension), m_is_rat(is_rational ? 1 : 0), m_order(order), m_cv_count(cv_count) {
    if (order >= 2 && cv_count >= order && dimension >= 1) {
        m_knot.assign(size_t(KnotCount()), 0.0);
        m_cv.assign(size_t(cv_count) * CVSize(), 0.0);
    }
}

ON_UUID ON_NurbsCurve::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4DD-E947-11d3-BFE5-0010830122F0");
    return id;
}

ON_Interval ON_NurbsCurve::Domain() const {
    if (!IsValid())
        return {};
    return {m_knot[size_t(m_order - 2)], m_knot[size_t(m_cv_count - 1)]};
}

bool ON_NurbsCurve::IsValid() const {
    return m_dim >= 1 && m_order >= 2 && m_cv_count >= m_order && m_knot.size() == size_t(KnotCount()) &&
           m_cv.size() == size_t(m_cv_count) * CVSize();
}

bool ON_NurbsCurve::Read(ON_BinaryArchive& archive) {
    *this = ON_NurbsCurve();
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int32_t dim = 0, is_rat = 0, order = 0, cv_count = 0, reserved[2] = {};
    ON_BoundingBox bbox;
    if (!archive.ReadInt(&dim) || !archive.ReadInt(&is_rat) || !archive.ReadInt(&order) ||
        !archive.ReadInt(&cv_count) || !archive.ReadInt(2, reserved) || !archive.ReadBoundingBox(bbox))
        return false;
    if (dim < 1 || dim > g_onMaxDimension || order < 2 || order > g_onMaxOrder || cv_count < order ||
        (is_rat != 0 && is_rat != 1)) {
        archive.ReportError("NURBS curve with invalid dimension, order or control-point count");
        return false;
    }
    m_dim = dim;
    m_is_rat = is_rat;
    m_order = order;
    m_cv_count = cv_count;
    int32_t count = 0;
    if (!archive.ReadInt(&count))
        return false;
    if (count != KnotCount()) {
        archive.ReportError("NURBS curve with a wrong knot count");
        return false;
    }
    if (uint64_t(count) * 8 > archive.RemainingInChunk())
        return archive.ReadDouble(size_t(count), nullptr);
    m_knot.resize(size_t(count));
    if (!archive.ReadDouble(m_knot.size(), m_knot.data()))
        return false;
    if (!archive.ReadInt(&count))
        return false;
    if (count != cv_count) {
        archive.ReportError("NURBS curve with a wrong control-point count");
        return false;
    }
    const uint64_t values = uint64_t(count) * uint64_t(CVSize());
    if (values * 8 > archive.RemainingInChunk())
        return archive.ReadDouble(size_t(values), nullptr);
    m_cv.resize(size_t(values));
    return archive.ReadDouble(m_cv.size(), m_cv.data());
}

bool ON_NurbsCurve::Write(ON_BinaryArchive& archive) const {
    const int32_t reserved[2] = {0, 0};
    const bool valid = IsValid();
    bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(int32_t(m_dim)) &&
              archive.WriteInt(int32_t(m_is_rat)) && archive.WriteInt(int32_t(m_order)) &&
              archive.WriteInt(int32_t(m_cv_count)) && archive.WriteInt(2, reserved) &&
              archive.WriteBoundingBox(ON_BoundingBox());
    ok = ok && archive.WriteInt(int32_t(valid ? m_knot.size() : 0)) &&
         (!valid || archive.WriteDouble(m_knot.size(), m_knot.data()));
    ok = ok && archive.WriteInt(int32_t(valid ? m_cv_count : 0)) &&
         (!valid || archive.WriteDouble(m_cv.size(), m_cv.data()));
    return ok;
}
