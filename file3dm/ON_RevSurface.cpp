/*
 * Holds a surface of revolution as a profile curve, an axis, an angle interval and a separate
 * parameter interval, and moves it to and from an archive. Read accepts chunk versions 1 and 2,
 * while Write emits only 2.0, so a surface read from the older layout is saved in the newer one.
 * The transposed flag swaps which direction runs along the angle, and Domain applies it.
 */
#include "file3dm/ON_RevSurface.h"

#include "file3dm/ON_BinaryArchive.h"

ON_RevSurface::ON_RevSurface(const ON_RevSurface& other) : ON_ObjectImpl(other) {
    *this = other;
}

ON_RevSurface& ON_RevSurface::operator=(const ON_RevSurface& other) {
    if (this == &other)
        return *this;
    ON_Object::operator=(other);
    std::unique_ptr<ON_Object> copy = other.m_curve ? other.m_curve->Duplicate() : nullptr;
    // The cast is unchecked and relies on the copy of a curve being a curve; release hands over
    // ownership, so each surface keeps its own profile.
    m_curve.reset(static_cast<ON_Curve*>(copy.release()));
    m_axis = other.m_axis;
    m_angle = other.m_angle;
    m_t = other.m_t;
    m_bbox = other.m_bbox;
    m_bTransposed = other.m_bTransposed;
    return *this;
}

ON_UUID ON_RevSurface::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("A16220D3-163B-11d4-8000-0010830122F0");
    return id;
}

ON_Interval ON_RevSurface::Domain(int dir) const {
    // Untransposed, direction 0 runs along the angle; transposed, 0 != 1 makes direction 1 do so.
    const bool along_angle = (dir == 0) != m_bTransposed;
    if (along_angle)
        return m_t;
    return m_curve ? m_curve->Domain() : ON_Interval();
}

bool ON_RevSurface::Read(ON_BinaryArchive& archive) {
    m_curve.reset();
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major == 1) {
        // Older layout: the profile first.
        int32_t transposed = 0;
        if (!archive.ReadLine(m_axis) || !archive.ReadInterval(m_angle) || !archive.ReadBoundingBox(m_bbox) ||
            !archive.ReadInt(&transposed))
            return false;
        m_bTransposed = transposed != 0;
        // Version 1 has no parameter interval of its own, so the angle interval doubles as the
        // domain.
        m_t = m_angle;
        m_curve = ON_ReadCurve(archive);
        return m_curve != nullptr;
    }
    if (major != 2)
        return false;
    int32_t transposed = 0;
    uint8_t has_curve = 0;
    if (!archive.ReadLine(m_axis) || !archive.ReadInterval(m_angle) || !archive.ReadInterval(m_t) ||
        !archive.ReadBoundingBox(m_bbox) || !archive.ReadInt(&transposed) || !archive.ReadChar(&has_curve))
        return false;
    m_bTransposed = transposed != 0;
    // A cleared flag is valid and leaves the profile null, whereas a set flag with an unreadable
    // curve fails the read.
    if (has_curve) {
        m_curve = ON_ReadCurve(archive);
        if (!m_curve)
            return false;
    }
    return true;
}

bool ON_RevSurface::Write(ON_BinaryArchive& archive) const {
    // The field order must match the version 2 branch of Read, and the first failed write stops
    // the rest.
    bool ok = archive.Write3dmChunkVersion(2, 0) && archive.WriteLine(m_axis) &&
              archive.WriteInterval(m_angle) && archive.WriteInterval(m_t) &&
              archive.WriteBoundingBox(m_bbox) && archive.WriteInt(int32_t(m_bTransposed ? 1 : 0)) &&
              archive.WriteChar(m_curve ? 1 : 0);
    if (ok && m_curve)
        ok = archive.WriteObject(*m_curve);
    return ok;
}
