/*
 * Copies, loads and saves a surface held as two owned curves, a base point and a stored box. Read
 * and Write share one order, version, base point, box, curve 0, curve 1, so a change to one needs
 * the same change in the other.
 */
#include "file3dm/ON_SumSurface.h"

#include "file3dm/ON_BinaryArchive.h"

ON_SumSurface::ON_SumSurface(const ON_SumSurface& other) : ON_ObjectImpl(other) {
    *this = other;
}

ON_SumSurface& ON_SumSurface::operator=(const ON_SumSurface& other) {
    if (this == &other)
        return *this;
    ON_Object::operator=(other);
    for (int i = 0; i < 2; ++i) {
        // Duplicate hands back an ON_Object pointer, hence the release and cast to ON_Curve; an
        // empty slot stays empty in the copy.
        std::unique_ptr<ON_Object> copy = other.m_curve[i] ? other.m_curve[i]->Duplicate() : nullptr;
        m_curve[i].reset(static_cast<ON_Curve*>(copy.release()));
    }
    m_basepoint = other.m_basepoint;
    m_bbox = other.m_bbox;
    return *this;
}

ON_UUID ON_SumSurface::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("C4CD5359-446D-4690-9FF5-29059732472B");
    return id;
}

ON_Interval ON_SumSurface::Domain(int dir) const {
    const auto& curve = m_curve[dir ? 1 : 0];
    return curve ? curve->Domain() : ON_Interval();
}

bool ON_SumSurface::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadPoint(m_basepoint) ||
        !archive.ReadBoundingBox(m_bbox))
        return false;
    // A failure here returns false with the base point and box already replaced.
    for (auto& curve : m_curve) {
        curve = ON_ReadCurve(archive);
        if (!curve)
            return false;
    }
    return true;
}

bool ON_SumSurface::Write(ON_BinaryArchive& archive) const {
    // Checked before the first write, so a surface lacking a curve puts nothing into the archive.
    if (!m_curve[0] || !m_curve[1])
        return false;
    return archive.Write3dmChunkVersion(1, 0) && archive.WritePoint(m_basepoint) &&
           archive.WriteBoundingBox(m_bbox) && archive.WriteObject(*m_curve[0]) &&
           archive.WriteObject(*m_curve[1]);
}
