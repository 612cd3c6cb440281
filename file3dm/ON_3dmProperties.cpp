/*
 * Reads and writes the properties table as a sequence of typed chunks. The reader accepts the
 * chunks in any order, passes over types it does not know and tolerates damage inside one of them,
 * giving up only when the archive is marked fatal. The library version number is the exception in
 * the data flow: it is kept in the archive object rather than in the properties, and the writer
 * takes it from there.
 */
#include "file3dm/ON_3dmProperties.h"

#include "file3dm/ON_BinaryArchive.h"

// Reads all eight fields in one call. A failure stops the caller's && chain before it reaches the
// fields behind the time.
static bool ReadTime(ON_BinaryArchive& archive, std::array<int, 8>& time) {
    return archive.ReadInt(time.size(), time.data());
}

// Starts from defaults, so nothing of an earlier model remains. Version 1 archives and archives
// where the table cannot be opened give default properties and still count as success unless the
// archive is fatal.
bool ON_BinaryArchive::Read3dmProperties(ON_3dmProperties& properties) {
    properties = ON_3dmProperties();
    if (m_3dm_version < 2)
        return !m_fatal;
    if (!BeginRead3dmTable(TCODE_PROPERTIES_TABLE))
        return !m_fatal;
    for (;;) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!PeekAt3dmChunkType(&typecode, &value))
            break;
        // A failed begin may or may not have pushed a chunk. Comparing depths closes it only if it
        // was pushed; otherwise the next peek would look inside the damaged chunk, or an outer
        // chunk would be closed by mistake.
        const size_t depth = m_chunks.size();
        if (!BeginRead3dmChunk(&typecode, &value)) {
            if (m_chunks.size() > depth)
                EndRead3dmChunk();
            if (m_fatal)
                return false;
            continue;
        }
        int major = 0, minor = 0;
        if (typecode == TCODE_ENDOFTABLE) {
            // The end mark was opened like any other chunk, so it has to be closed before the
            // table is.
            EndRead3dmChunk();
            break;
        } else if (typecode == TCODE_PROPERTIES_OPENNURBS_VERSION) {
            // The number is the chunk's header value, so there is no body to read.
            m_opennurbs_version = unsigned(value);
        } else if (typecode == TCODE_PROPERTIES_REVISIONHISTORY && Read3dmChunkVersion(&major, &minor)) {
            auto& h = properties.m_RevisionHistory;
            int32_t count = 0;
            // The count is stored only when everything before it was read; names and times go
            // directly into the properties and stay there after a later failure.
            if (ReadString(h.m_sCreatedBy) && ReadTime(*this, h.m_create_time) &&
                ReadString(h.m_sLastEditedBy) && ReadTime(*this, h.m_last_edit_time) && ReadInt(&count))
                h.m_revision_count = count;
        } else if (typecode == TCODE_PROPERTIES_NOTES && Read3dmChunkVersion(&major, &minor)) {
            auto& n = properties.m_Notes;
            // Flags and window edges pass through locals, so a truncated chunk leaves them at
            // their defaults, though the note text may already be set.
            int32_t html = 0, visible = 0, rect[4] = {};
            if (ReadInt(&html) && ReadString(n.m_notes) && ReadInt(&visible) && ReadInt(4, rect)) {
                n.m_bHTML = html != 0;
                n.m_bVisible = visible != 0;
                n.m_window_left = rect[0];
                n.m_window_top = rect[1];
                n.m_window_right = rect[2];
                n.m_window_bottom = rect[3];
            }
        } else if (typecode == TCODE_PROPERTIES_APPLICATION && Read3dmChunkVersion(&major, &minor)) {
            auto& a = properties.m_Application;
            // The result is ignored: the chain stops at the first string that fails, and those
            // before it are kept.
            ReadString(a.m_application_name) && ReadString(a.m_application_URL) &&
                ReadString(a.m_application_details);
        }
        EndRead3dmChunk();
        if (m_fatal)
            return false;
    }
    return EndRead3dmTable(TCODE_PROPERTIES_TABLE) && !m_fatal;
}

bool ON_BinaryArchive::Write3dmProperties(const ON_3dmProperties& properties) {
    bool ok = BeginWrite3dmTable(TCODE_PROPERTIES_TABLE);
    // Zero means no version was read or set on this archive, and the library's own number is used.
    const unsigned int version = m_opennurbs_version ? m_opennurbs_version : g_file3dmOpenNurbsVersion;
    // The number travels in the chunk header. Unlike the chunks below, this one has no body and no
    // matching end call.
    ok = ok && BeginWrite3dmChunk(TCODE_PROPERTIES_OPENNURBS_VERSION, int64_t(version));
    const auto& h = properties.m_RevisionHistory;
    ok = ok && BeginWrite3dmChunk(TCODE_PROPERTIES_REVISIONHISTORY, 0) && Write3dmChunkVersion(1, 0) &&
         WriteString(h.m_sCreatedBy) && WriteInt(h.m_create_time.size(), h.m_create_time.data()) &&
         WriteString(h.m_sLastEditedBy) && WriteInt(h.m_last_edit_time.size(), h.m_last_edit_time.data()) &&
         WriteInt(int32_t(h.m_revision_count)) && EndWrite3dmChunk();
    const auto& n = properties.m_Notes;
    const int32_t rect[4] = {n.m_window_left, n.m_window_top, n.m_window_right, n.m_window_bottom};
    ok = ok && BeginWrite3dmChunk(TCODE_PROPERTIES_NOTES, 0) && Write3dmChunkVersion(1, 0) &&
         WriteInt(int32_t(n.m_bHTML ? 1 : 0)) && WriteString(n.m_notes) &&
         WriteInt(int32_t(n.m_bVisible ? 1 : 0)) && WriteInt(4, rect) && EndWrite3dmChunk();
    const auto& a = properties.m_Application;
    ok = ok && BeginWrite3dmChunk(TCODE_PROPERTIES_APPLICATION, 0) && Write3dmChunkVersion(1, 0) &&
         WriteString(a.m_application_name) && WriteString(a.m_application_URL) &&
         WriteString(a.m_application_details) && EndWrite3dmChunk();
    return ok && EndWrite3dmTable(TCODE_PROPERTIES_TABLE);
}
