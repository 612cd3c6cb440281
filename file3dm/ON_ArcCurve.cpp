/*
 * Gives the arc curve its class id and its archive form: a packed version byte, the arc, the
 * parameter interval and the dimension, which Read takes back in the order Write puts them out.
 */
#include "file3dm/ON_ArcCurve.h"

#include "file3dm/ON_BinaryArchive.h"

ON_UUID ON_ArcCurve::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("CF33BE2A-09B4-11d4-BFFB-0010830122F0");
    return id;
}

bool ON_ArcCurve::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    int32_t dim = 3;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadArc(m_arc) ||
        !archive.ReadInterval(m_t) || !archive.ReadInt(&dim))
        return false;
    // A stored dimension other than 2 becomes 3, so 0 or 7 loads as 3.
    m_dim = dim == 2 ? 2 : 3;
    return true;
}

bool ON_ArcCurve::Write(ON_BinaryArchive& archive) const {
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteArc(m_arc) && archive.WriteInterval(m_t) &&
           archive.WriteInt(int32_t(m_dim));
}
