/*
 * Joins curves into one and stores them as nested objects. The curve owns its segments, so copying
 * duplicates each one. The parameters in m_t are kept apart from the segments' own domains: Append
 * extends them by each new domain's length, and Read takes them from the archive before the
 * segments.
 */
#include "file3dm/ON_PolyCurve.h"

#include "file3dm/ON_BinaryArchive.h"

ON_PolyCurve::ON_PolyCurve(const ON_PolyCurve& other) : ON_ObjectImpl(other) {
    *this = other;
}

ON_PolyCurve& ON_PolyCurve::operator=(const ON_PolyCurve& other) {
    if (this == &other)
        return *this;
    // The hand-written assignment must call the base itself, or the user data would not be copied.
    ON_Object::operator=(other);
    m_segment.clear();
    for (const auto& segment : other.m_segment) {
        // A null segment is copied as null, which keeps segment indexes in step with m_t.
        std::unique_ptr<ON_Object> copy = segment ? segment->Duplicate() : nullptr;
        m_segment.emplace_back(static_cast<ON_Curve*>(copy.release()));
    }
    m_t = other.m_t;
    return *this;
}

ON_UUID ON_PolyCurve::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("4ED7D4E0-E947-11d3-BFE5-0010830122F0");
    return id;
}

int ON_PolyCurve::Dimension() const {
    return m_segment.empty() || !m_segment[0] ? 0 : m_segment[0]->Dimension();
}

ON_Interval ON_PolyCurve::Domain() const {
    if (m_t.size() < 2)
        return {};
    return {m_t.front(), m_t.back()};
}

void ON_PolyCurve::Append(std::unique_ptr<ON_Curve> curve) {
    if (!curve)
        return;
    const ON_Interval d = curve->Domain();
    // The first segment sets the start. Appending curves with domains [2, 5] and [0, 4] gives m_t
    // = {2, 5, 9}; the second curve keeps its own domain.
    if (m_t.empty())
        m_t.push_back(d.m_t[0]);
    m_t.push_back(m_t.back() + d.Length());
    m_segment.push_back(std::move(curve));
}

bool ON_PolyCurve::Read(ON_BinaryArchive& archive) {
    m_segment.clear();
    m_t.clear();
    int major = 0, minor = 0;
    int32_t count = 0, reserved[2] = {};
    ON_BoundingBox bbox;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1 || !archive.ReadInt(&count) ||
        !archive.ReadInt(2, reserved) || !archive.ReadBoundingBox(bbox) || !archive.ReadArray(m_t))
        return false;
    // Three segments need four parameters. The count is also held to the bytes left, as each
    // segment takes at least one.
    if (count < 0 || (count > 0 && m_t.size() != size_t(count) + 1) ||
        uint64_t(count) > archive.RemainingInChunk()) {
        archive.ReportError("polycurve with a wrong segment count");
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<ON_Curve> segment = ON_ReadCurve(archive);
        if (!segment)
            return false;
        m_segment.push_back(std::move(segment));
    }
    return true;
}

bool ON_PolyCurve::Write(ON_BinaryArchive& archive) const {
    const int32_t reserved[2] = {0, 0};
    bool ok = archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(int32_t(m_segment.size())) &&
              archive.WriteInt(2, reserved) && archive.WriteBoundingBox(ON_BoundingBox()) &&
              archive.WriteArray(m_t);
    // A null segment makes the whole write fail.
    for (const auto& segment : m_segment)
        ok = ok && segment && archive.WriteObject(*segment);
    return ok;
}
