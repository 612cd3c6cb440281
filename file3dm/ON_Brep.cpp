/*
 * Reads, writes, copies and checks a boundary representation: 2D curves, 3D curves and surfaces,
 * plus vertices, edges, trims, loops and faces that refer to them and to each other by position in
 * their vectors. On disk each of these eight arrays sits in its own anonymous chunk, in a fixed
 * order that Read and Write must share, with a bounding box last. The helpers each handle one
 * array and pass failure up as false. Read ends with IsValidTopology, and the manifold and solid
 * tests run it again before they follow an index.
 */
#include "file3dm/ON_Brep.h"

#include "file3dm/ON_BinaryArchive.h"
#include "file3dm/ON_MemoryArchive.h"

namespace {

// Deep-copies the geometry. A null slot stays a null slot instead of being dropped, because edges,
// trims and faces refer to curves and surfaces by position. The static_cast is unchecked and
// relies on Duplicate returning an object of the same class as its source.
template <class T> std::vector<std::unique_ptr<T>> CopyAll(const std::vector<std::unique_ptr<T>>& from) {
    std::vector<std::unique_ptr<T>> to;
    for (const auto& item : from) {
        std::unique_ptr<ON_Object> copy = item ? item->Duplicate() : nullptr;
        to.emplace_back(static_cast<T*>(copy.release()));
    }
    return to;
}

// Reads a count and checks that many elements of at least `min_size` bytes can follow.
bool ReadCount(ON_BinaryArchive& archive, size_t min_size, int32_t* count) {
    if (!archive.ReadInt(count))
        return false;
    // The test runs before any caller resizes a vector, so a damaged count cannot cause a huge
    // allocation. The product is formed in 64 bits: with 400 bytes left and a minimum of 40, a
    // count of 10 passes and 11 is refused. Zero is a valid count.
    if (*count < 0 || uint64_t(*count) * min_size > archive.RemainingInChunk()) {
        archive.ReportError("B-rep array with an impossible element count");
        return false;
    }
    return true;
}

// Reads a counted list in which each slot is a present flag, followed by an object when the flag
// is not zero. The minimum element size is therefore the 4 bytes of the flag alone. Absent objects
// become null entries, which keeps later positions unchanged.
template <class T, class ReadOne>
bool ReadGeometryArray(ON_BinaryArchive& archive, std::vector<std::unique_ptr<T>>& items, ReadOne read_one) {
    items.clear();
    if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK))
        return false;
    int major = 0, minor = 0;
    int32_t count = 0;
    bool ok = archive.Read3dmChunkVersion(&major, &minor) && major == 1 && ReadCount(archive, 4, &count);
    for (int32_t i = 0; ok && i < count; ++i) {
        int32_t present = 0;
        ok = archive.ReadInt(&present);
        if (!ok)
            break;
        if (present == 0) {
            items.emplace_back();
            continue;
        }
        std::unique_ptr<T> item = read_one(archive);
        // A failed object still adds a null entry, but ok turns false, so the loop stops and the
        // whole array is reported as failed.
        ok = item != nullptr;
        items.push_back(std::move(item));
    }
    // EndRead3dmChunk stands first so that it runs even when ok is false; otherwise the chunk
    // would stay open and the caller's next read would still be confined to it.
    return archive.EndRead3dmChunk() && ok;
}

// Mirror of ReadGeometryArray: version 1.0, the count, then flag 1 and the object, or flag 0 alone
// for a null entry.
template <class T>
bool WriteGeometryArray(ON_BinaryArchive& archive, const std::vector<std::unique_ptr<T>>& items) {
    bool ok = archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0) && archive.Write3dmChunkVersion(1, 0) &&
              archive.WriteInt(int32_t(items.size()));
    for (const auto& item : items) {
        ok = ok && archive.WriteInt(int32_t(item ? 1 : 0));
        if (ok && item)
            ok = archive.WriteObject(*item);
    }
    return ok && archive.EndWrite3dmChunk();
}

bool ReadVertices(ON_BinaryArchive& archive, std::vector<ON_BrepVertex>& vertices) {
    int32_t count = 0;
    // 40 bytes is a vertex without edges: index 4, point 24, empty edge list 4, tolerance 8.
    if (!ReadCount(archive, 40, &count))
        return false;
    vertices.resize(size_t(count));
    for (auto& v : vertices) {
        int32_t index = 0;
        if (!archive.ReadInt(&index) || !archive.ReadPoint(v.point) || !archive.ReadArray(v.m_ei) ||
            !archive.ReadDouble(&v.m_tolerance))
            return false;
        v.m_vertex_index = index;
    }
    return true;
}

// Reads the edge records in one of two forms, with or without a trailing interval of 16 bytes. The
// records do not say which form they have, so ON_Brep::Read calls this with one and then, if
// needed, with the other.
bool ReadEdges(ON_BinaryArchive& archive, std::vector<ON_BrepEdge>& edges, bool with_domain) {
    int32_t count = 0;
    // 48 is the shorter form with no trims: three ints 12, interval 16, two vertex indices 8,
    // empty trim list 4, tolerance 8. It is a lower bound for both forms.
    if (!ReadCount(archive, 48, &count))
        return false;
    edges.resize(size_t(count));
    for (auto& e : edges) {
        int32_t head[3] = {}, vi[2] = {};
        if (!archive.ReadInt(3, head) || !archive.ReadInterval(e.m_proxy_domain) || !archive.ReadInt(2, vi) ||
            !archive.ReadArray(e.m_ti) || !archive.ReadDouble(&e.m_tolerance))
            return false;
        e.m_edge_index = head[0];
        e.m_c3i = head[1];
        e.m_bRev = head[2] != 0;
        e.m_vi[0] = vi[0];
        e.m_vi[1] = vi[1];
        // Without an interval of its own, the edge takes the proxy domain; the longer form
        // overwrites it on the next read.
        e.m_domain = e.m_proxy_domain;
        if (with_domain && !archive.ReadInterval(e.m_domain))
            return false;
    }
    return true;
}

bool ReadTrims(ON_BinaryArchive& archive, std::vector<ON_BrepTrim>& trims) {
    int32_t count = 0;
    // Trim records have a fixed size, so 132 is exact: 8 for the head, 16 interval, 4 edge index,
    // 8 vertex indices, 16 tail, 16 tolerances, 48 box and 8 for each legacy tolerance.
    if (!ReadCount(archive, 132, &count))
        return false;
    trims.resize(size_t(count));
    for (auto& t : trims) {
        int32_t head[2] = {}, ei = -1, vi[2] = {}, tail[4] = {};
        if (!archive.ReadInt(2, head) || !archive.ReadInterval(t.m_proxy_domain) || !archive.ReadInt(&ei) ||
            !archive.ReadInt(2, vi) || !archive.ReadInt(4, tail) || !archive.ReadDouble(2, t.m_tolerance) ||
            !archive.ReadBoundingBox(t.m_pbox) || !archive.ReadDouble(&t.m_legacy_2d_tol) ||
            !archive.ReadDouble(&t.m_legacy_3d_tol))
            return false;
        t.m_trim_index = head[0];
        t.m_c2i = head[1];
        t.m_ei = ei;
        t.m_vi[0] = vi[0];
        t.m_vi[1] = vi[1];
        t.m_bRev3d = tail[0] != 0;
        // The value is checked before the cast because the enum covers 0 to 7 here; a stored 9
        // becomes 0 instead of failing the read. The iso value below is treated the same way with
        // a limit of 6.
        t.m_type = ON_BrepTrimType_Type(tail[1] >= 0 && tail[1] <= 7 ? tail[1] : 0);
        t.m_iso = ON_SurfaceIso_Type(tail[2] >= 0 && tail[2] <= 6 ? tail[2] : 0);
        t.m_li = tail[3];
    }
    return true;
}

bool ReadLoops(ON_BinaryArchive& archive, std::vector<ON_BrepLoop>& loops) {
    int32_t count = 0;
    // 16 bytes is a loop with an empty trim list: index, list count, type and face index, 4 each.
    if (!ReadCount(archive, 16, &count))
        return false;
    loops.resize(size_t(count));
    for (auto& l : loops) {
        int32_t index = 0, type = 0, fi = -1;
        if (!archive.ReadInt(&index) || !archive.ReadArray(l.m_ti) || !archive.ReadInt(&type) ||
            !archive.ReadInt(&fi))
            return false;
        l.m_loop_index = index;
        l.m_type = ON_BrepLoopType_Type(type >= 0 && type <= 5 ? type : 0);
        l.m_fi = fi;
    }
    return true;
}

bool ReadFaces(ON_BinaryArchive& archive, std::vector<ON_BrepFace>& faces, int minor) {
    int32_t count = 0;
    if (!ReadCount(archive, 20, &count))
        return false;
    faces.resize(size_t(count));
    for (auto& f : faces) {
        int32_t index = 0, si = -1, rev = 0, channel = 0;
        if (!archive.ReadInt(&index) || !archive.ReadArray(f.m_li) || !archive.ReadInt(&si) ||
            !archive.ReadInt(&rev) || !archive.ReadInt(&channel))
            return false;
        f.m_face_index = index;
        f.m_si = si;
        f.m_bRev = rev != 0;
        f.m_face_material_channel = channel;
    }
    // The ids follow as a block after all face records, not inside each one, hence the second
    // pass. Arrays of minor version 0 end before them, and their faces keep the default id.
    if (minor >= 1)
        for (auto& f : faces)
            if (!archive.ReadUuid(f.m_face_uuid))
                return false;
    return true;
}

// Runs `read` inside an anonymous chunk after its version byte; false when the chunk is damaged or the
// read does not use up the chunk.
template <class Read> bool ReadTopologyArray(ON_BinaryArchive& archive, Read read) {
    if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK))
        return false;
    int major = 0, minor = 0;
    // Any major version other than 1 stops before `read` runs. The minor version is handed on
    // because the face array grows with it; the other callers ignore it.
    bool ok = archive.Read3dmChunkVersion(&major, &minor) && major == 1 && read(archive, minor);
    return archive.EndRead3dmChunk() && ok;
}

} // namespace

ON_Brep::ON_Brep(const ON_Brep& other) : ON_ObjectImpl(other) {
    *this = other;
}

// The geometry is held by unique_ptr, so it has to be duplicated, while the topology vectors hold
// plain values and indices and copy directly. The indices stay right in the copy because CopyAll
// keeps positions. The copy constructor relies on this operator for all members declared here.
ON_Brep& ON_Brep::operator=(const ON_Brep& other) {
    if (this == &other)
        return *this;
    ON_Object::operator=(other);
    m_C2 = CopyAll(other.m_C2);
    m_C3 = CopyAll(other.m_C3);
    m_S = CopyAll(other.m_S);
    m_V = other.m_V;
    m_E = other.m_E;
    m_T = other.m_T;
    m_L = other.m_L;
    m_F = other.m_F;
    m_bbox = other.m_bbox;
    return *this;
}

ON_UUID ON_Brep::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("60B5DBC5-E660-11d3-BFE4-0010830122F0");
    return id;
}

// Resets the object, then fills it array by array in file order, each step running only if the
// ones before succeeded. The members are filled in place, so after a false return the object may
// hold part of the data and should not be used.
bool ON_Brep::Read(ON_BinaryArchive& archive) {
    *this = ON_Brep();
    int major = 0, minor = 0;
    // Major versions 2 and 3 are read with the same layout; Write produces 3.
    if (!archive.Read3dmChunkVersion(&major, &minor) || (major != 2 && major != 3))
        return false;
    bool ok = ReadGeometryArray(archive, m_C2, ON_ReadCurve) &&
              ReadGeometryArray(archive, m_C3, ON_ReadCurve) &&
              ReadGeometryArray(archive, m_S, ON_ReadSurface);
    ok = ok && ReadTopologyArray(archive, [&](ON_BinaryArchive& a, int) { return ReadVertices(a, m_V); });
    if (ok) {
        // Edges of some writers carry their own interval after the tolerance; which form a record has is
        // told by which one uses up the array exactly.
        uint32_t typecode = 0;
        int64_t length = 0;
        // The edge array bypasses ReadTopologyArray because it may have to be parsed twice: its
        // content is taken as raw bytes, and each attempt works on those.
        ok = archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &length);
        if (ok) {
            std::vector<uint8_t> bytes;
            uint32_t stored_crc = 0;
            ok = archive.ReadRawChunkContent(bytes, &stored_crc);
            // ReadRawChunkContent leaves the CRC unchecked. It can be compared here over the whole
            // content because an edge array has no sub-chunks, whose bytes the chunk's CRC would
            // leave out.
            if (ok && ON_CRC32(0, bytes.data(), bytes.size()) != stored_crc) {
                archive.ReportError("CRC error in a B-rep edge array");
                ok = false;
            }
            ok = archive.EndRead3dmChunk() && ok;
            (void)typecode;
            bool parsed = false;
            // The likelier form goes first: Write adds the interval from archive version 3 on, so
            // those archives start with it and older ones without.
            const bool first = archive.Archive3dmVersion() >= 3;
            for (int attempt = 0; ok && attempt < 2 && !parsed; ++attempt) {
                const bool with_domain = attempt == 0 ? first : !first;
                // Each attempt gets a fresh archive over the same bytes and its own vector, so a
                // wrong guess neither touches m_E nor counts as an error in the outer archive.
                ON_MemoryArchive sub(bytes.data(), bytes.size(), archive.Archive3dmVersion());
                int emajor = 0, eminor = 0;
                std::vector<ON_BrepEdge> edges;
                // AtEnd is what separates the forms. One edge with two trims takes 5 bytes of
                // version and count plus 56, so 61, or 77 with the interval. Reading 61 bytes as
                // the long form runs out of data; reading 77 as the short form leaves 16 over.
                parsed = sub.Read3dmChunkVersion(&emajor, &eminor) && emajor == 1 &&
                         ReadEdges(sub, edges, with_domain) && sub.AtEnd() && !sub.HasError();
                if (parsed)
                    m_E = std::move(edges);
            }
            if (ok && !parsed) {
                archive.ReportError("damaged B-rep edge array");
                ok = false;
            }
        }
    }
    ok = ok && ReadTopologyArray(archive, [&](ON_BinaryArchive& a, int) { return ReadTrims(a, m_T); });
    ok = ok && ReadTopologyArray(archive, [&](ON_BinaryArchive& a, int) { return ReadLoops(a, m_L); });
    ok = ok && ReadTopologyArray(archive, [&](ON_BinaryArchive& a, int m) { return ReadFaces(a, m_F, m); });
    if (!ok)
        return false;
    // The box is optional: fewer than 48 bytes left, the size of six doubles, means there is none,
    // and m_bbox keeps its reset value.
    if (archive.RemainingInChunk() >= 48 && !archive.ReadBoundingBox(m_bbox))
        return false;
    std::string message;
    // Stored indices have been taken as they came until now. This check has to follow the last
    // array, since vertices refer to edges and edges to trims that are read later.
    if (!IsValidTopology(&message)) {
        archive.ReportError("B-rep with invalid topology: " + message);
        return false;
    }
    return true;
}

// Writes the arrays in the order Read expects. Once a step fails, ok stays false and the remaining
// writes are skipped.
bool ON_Brep::Write(ON_BinaryArchive& archive) const {
    bool ok = archive.Write3dmChunkVersion(3, 0) && WriteGeometryArray(archive, m_C2) &&
              WriteGeometryArray(archive, m_C3) && WriteGeometryArray(archive, m_S);
    // Opens a topology array with version 1.minor and its count. It captures ok by reference, so
    // it also refuses to start a chunk after an earlier failure; assigning its result to ok
    // therefore loses no error.
    auto begin = [&](size_t count, int minor) {
        return ok && archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0) &&
               archive.Write3dmChunkVersion(1, minor) && archive.WriteInt(int32_t(count));
    };
    ok = begin(m_V.size(), 0);
    for (const auto& v : m_V)
        ok = ok && archive.WriteInt(int32_t(v.m_vertex_index)) && archive.WritePoint(v.point) &&
             archive.WriteArray(v.m_ei) && archive.WriteDouble(v.m_tolerance);
    ok = ok && archive.EndWrite3dmChunk();
    // Edges carry their own interval after the tolerance in archives from version 3 on (readers of those
    // archives expect it); trims carry their domain from version 50 on.
    const bool edge_domain = archive.Archive3dmVersion() >= 3;
    const bool with_domain = archive.Archive3dmVersion() >= 50;
    ok = begin(m_E.size(), 0);
    for (const auto& e : m_E) {
        const int32_t head[3] = {e.m_edge_index, e.m_c3i, e.m_bRev ? 1 : 0};
        ok = ok && archive.WriteInt(3, head) && archive.WriteInterval(e.m_proxy_domain) &&
             archive.WriteInt(2, e.m_vi) && archive.WriteArray(e.m_ti) &&
             archive.WriteDouble(e.m_tolerance) && (!edge_domain || archive.WriteInterval(e.m_domain));
    }
    ok = ok && archive.EndWrite3dmChunk();
    ok = begin(m_T.size(), 0);
    for (const auto& t : m_T) {
        const int32_t head[2] = {t.m_trim_index, t.m_c2i};
        const int32_t tail[4] = {t.m_bRev3d ? 1 : 0, int32_t(t.m_type), int32_t(t.m_iso), t.m_li};
        ok = ok && archive.WriteInt(2, head) && archive.WriteInterval(t.m_proxy_domain) &&
             archive.WriteInt(int32_t(t.m_ei)) && archive.WriteInt(2, t.m_vi) && archive.WriteInt(4, tail) &&
             archive.WriteDouble(2, t.m_tolerance);
        if (with_domain) {
            // From version 50 on, the six values that once held the parameter box start with the trim's
            // domain; readers take the trim's domain from there.
            const double slot[6] = {t.m_proxy_domain.m_t[0], t.m_proxy_domain.m_t[1], 0.0, 0.0, 0.0, 0.0};
            ok = ok && archive.WriteDouble(6, slot);
        } else {
            ok = ok && archive.WriteBoundingBox(t.m_pbox);
        }
        ok = ok && archive.WriteDouble(t.m_legacy_2d_tol) && archive.WriteDouble(t.m_legacy_3d_tol);
    }
    ok = ok && archive.EndWrite3dmChunk();
    ok = begin(m_L.size(), 0);
    for (const auto& l : m_L)
        ok = ok && archive.WriteInt(int32_t(l.m_loop_index)) && archive.WriteArray(l.m_ti) &&
             archive.WriteInt(int32_t(l.m_type)) && archive.WriteInt(int32_t(l.m_fi));
    ok = ok && archive.EndWrite3dmChunk();
    // Minor version 1 announces the block of face ids written after the records; ReadFaces looks
    // for it only then.
    ok = begin(m_F.size(), 1);
    for (const auto& f : m_F)
        ok = ok && archive.WriteInt(int32_t(f.m_face_index)) && archive.WriteArray(f.m_li) &&
             archive.WriteInt(int32_t(f.m_si)) && archive.WriteInt(int32_t(f.m_bRev ? 1 : 0)) &&
             archive.WriteInt(int32_t(f.m_face_material_channel));
    for (const auto& f : m_F)
        ok = ok && archive.WriteUuid(f.m_face_uuid);
    ok = ok && archive.EndWrite3dmChunk();
    return ok && archive.WriteBoundingBox(m_bbox);
}

// Checks that every reference lands inside its target vector and stops at the first that does not,
// describing it in message unless that is null. An index of -1 means no reference and is accepted
// for curves, surfaces and the links of trims and loops, but an edge must have both vertices, and
// list entries must exist. Only ranges are checked, not whether two elements refer back to each
// other.
bool ON_Brep::IsValidTopology(std::string* message) const {
    auto fail = [&](const std::string& text) {
        if (message)
            *message = text;
        return false;
    };
    auto in = [](int index, size_t count) { return index >= 0 && size_t(index) < count; };
    for (size_t i = 0; i < m_V.size(); ++i)
        for (int ei : m_V[i].m_ei)
            if (!in(ei, m_E.size()))
                return fail("vertex " + std::to_string(i) + " refers to a missing edge");
    for (size_t i = 0; i < m_E.size(); ++i) {
        const auto& e = m_E[i];
        if (e.m_c3i != -1 && !in(e.m_c3i, m_C3.size()))
            return fail("edge " + std::to_string(i) + " has no 3D curve");
        if (!in(e.m_vi[0], m_V.size()) || !in(e.m_vi[1], m_V.size()))
            return fail("edge " + std::to_string(i) + " refers to a missing vertex");
        for (int ti : e.m_ti)
            if (!in(ti, m_T.size()))
                return fail("edge " + std::to_string(i) + " refers to a missing trim");
    }
    for (size_t i = 0; i < m_T.size(); ++i) {
        const auto& t = m_T[i];
        if (t.m_c2i != -1 && !in(t.m_c2i, m_C2.size()))
            return fail("trim " + std::to_string(i) + " has no 2D curve");
        if (t.m_ei != -1 && !in(t.m_ei, m_E.size()))
            return fail("trim " + std::to_string(i) + " refers to a missing edge");
        if (t.m_vi[0] != -1 && !in(t.m_vi[0], m_V.size()))
            return fail("trim " + std::to_string(i) + " refers to a missing vertex");
        if (t.m_vi[1] != -1 && !in(t.m_vi[1], m_V.size()))
            return fail("trim " + std::to_string(i) + " refers to a missing vertex");
        if (t.m_li != -1 && !in(t.m_li, m_L.size()))
            return fail("trim " + std::to_string(i) + " refers to a missing loop");
    }
    for (size_t i = 0; i < m_L.size(); ++i) {
        for (int ti : m_L[i].m_ti)
            if (!in(ti, m_T.size()))
                return fail("loop " + std::to_string(i) + " refers to a missing trim");
        if (m_L[i].m_fi != -1 && !in(m_L[i].m_fi, m_F.size()))
            return fail("loop " + std::to_string(i) + " refers to a missing face");
    }
    for (size_t i = 0; i < m_F.size(); ++i) {
        if (m_F[i].m_si != -1 && !in(m_F[i].m_si, m_S.size()))
            return fail("face " + std::to_string(i) + " has no surface");
        for (int li : m_F[i].m_li)
            if (!in(li, m_L.size()))
                return fail("face " + std::to_string(i) + " refers to a missing loop");
    }
    return true;
}

// True when no edge is used by more than two trims that are not singular. An edge with a single
// use passes, so an open sheet can be manifold. Invalid topology gives false first, which is what
// allows the unchecked m_T lookups below.
bool ON_Brep::IsManifold() const {
    if (!IsValidTopology())
        return false;
    for (const auto& e : m_E) {
        int uses = 0;
        for (int ti : e.m_ti)
            if (m_T[size_t(ti)].m_type != ON_BrepTrimType_Type::Singular)
                ++uses;
        if (uses > 2)
            return false;
    }
    return true;
}

// Demands more than IsManifold: at least one face, and on each edge exactly two trims that are not
// singular, running in opposite directions.
bool ON_Brep::IsSolid() const {
    if (m_F.empty() || !IsManifold())
        return false;
    // Combines the trim's own reversal with that of its face, two reversals cancelling out:
    // m_bRev3d true on a face with m_bRev true gives false. A trim without a loop, or whose loop
    // has no face, counts with its own flag alone.
    auto trim_direction = [&](int ti) {
        const ON_BrepTrim& t = m_T[size_t(ti)];
        bool reversed = t.m_bRev3d;
        if (t.m_li >= 0) {
            const ON_BrepLoop& l = m_L[size_t(t.m_li)];
            if (l.m_fi >= 0 && m_F[size_t(l.m_fi)].m_bRev)
                reversed = !reversed;
        }
        return reversed;
    };
    for (const auto& e : m_E) {
        std::vector<int> uses;
        for (int ti : e.m_ti)
            if (m_T[size_t(ti)].m_type != ON_BrepTrimType_Type::Singular)
                uses.push_back(ti);
        // One use is an open border, and none means the edge bounds nothing; either way the shell
        // is not closed.
        if (uses.size() != 2)
            return false;
        // Neighbouring faces that are oriented alike run along their shared edge in opposite
        // directions, so equal results mean one of the two is flipped against the other.
        if (trim_direction(uses[0]) == trim_direction(uses[1]))
            return false;
    }
    return true;
}
