/*
 * Reads and writes a plane surface as a versioned chunk: the plane, two domains, then two extents.
 */
#include "file3dm/ON_PlaneSurface.h"

#include "file3dm/ON_BinaryArchive.h"

ON_UUID ON_PlaneSurface::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4DF-E947-11d3-BFE5-0010830122F0");
    return id;
}

bool ON_PlaneSurface::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadPlane(m_plane) ||
        !archive.ReadInterval(m_domain[0]) || !archive.ReadInterval(m_domain[1]))
        return false;
    // Records with minor version 0 hold no extents, so the domains stand in for them; from minor
    // version 1 on the stored extents replace these values. Write stores version 1.1.
    m_extents[0] = m_domain[0];
    m_extents[1] = m_domain[1];
    if (minor >= 1)
        return archive.ReadInterval(m_extents[0]) && archive.ReadInterval(m_extents[1]);
    return true;
}

bool ON_PlaneSurface::Write(ON_BinaryArchive& archive) const {
    return archive.Write3dmChunkVersion(1, 1) && archive.WritePlane(m_plane) &&
           archive.WriteInterval(m_domain[0]) && archive.WriteInterval(m_domain[1]) &&
           archive.WriteInterval(m_extents[0]) && archive.WriteInterval(m_extents[1]);
}
