/*
 * Stores a point object as a chunk version followed by its coordinates; Read accepts any minor
 * version but only major version 1.
 */
#include "file3dm/ON_Point.h"

#include "file3dm/ON_BinaryArchive.h"

ON_UUID ON_Point::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("C3101A1D-F157-11d3-BFE7-0010830122F0");
    return id;
}

bool ON_Point::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    return archive.Read3dmChunkVersion(&major, &minor) && major == 1 && archive.ReadPoint(point);
}

bool ON_Point::Write(ON_BinaryArchive& archive) const {
    return archive.Write3dmChunkVersion(1, 0) && archive.WritePoint(point);
}
