/*
 * Converts a layer to and from its versioned record. Read takes the base fields first and then one
 * group per minor version, while Write puts out minor 8 in full, so the two must keep the same
 * field order. Visibility and locking travel twice, as a single mode number and as separate flags,
 * and Read merges the two.
 */
#include "file3dm/ON_Layer.h"

#include "file3dm/ON_BinaryArchive.h"

ON_UUID ON_Layer::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("95809813-E985-11d3-BFE5-0010830122F0");
    return id;
}

bool ON_Layer::Read(ON_BinaryArchive& archive) {
    *this = ON_Layer();
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int32_t mode = 0, index = 0, iges = -1, material = -1, obsolete = 0, unused[3] = {};
    double line_width = 0.0;
    if (!archive.ReadInt(&mode) || !archive.ReadInt(&index) || !archive.ReadInt(&iges) ||
        !archive.ReadInt(&material) || !archive.ReadInt(&obsolete) || !archive.ReadColor(m_color) ||
        !archive.ReadInt(3, unused) || !archive.ReadDouble(&line_width) || !archive.ReadString(m_name))
        return false;
    m_layer_index = index;
    m_iges_level = iges;
    m_material_index = material;
    // Minor 0 records have nothing but the mode to go by. Mode 2 leaves the layer visible, and
    // mode 1 says nothing about a lock.
    m_bVisible = mode != 1;
    m_bLocked = mode == 2;
    // Fields of later minor versions; a record that ends early keeps the defaults.
    bool visible = true, locked = false;
    int32_t linetype = -1;
    if (minor >= 1) {
        if (!archive.ReadBool(&visible))
            return false;
        // Either source can hide the layer: mode 1 with a true flag still gives hidden.
        m_bVisible = visible && mode != 1;
    }
    if (minor >= 2) {
        if (!archive.ReadInt(&linetype))
            return false;
        m_linetype_index = linetype;
    }
    if (minor >= 3 && (!archive.ReadColor(m_plot_color) || !archive.ReadDouble(&m_plot_weight_mm)))
        return false;
    if (minor >= 4) {
        if (!archive.ReadBool(&locked))
            return false;
        // A layer that is both hidden and locked is written as mode 1, which loses the lock; this
        // flag restores it.
        m_bLocked = m_bLocked || locked;
    }
    if (minor >= 5 && !archive.ReadUuid(m_layer_id))
        return false;
    if (minor >= 6 && (!archive.ReadUuid(m_parent_layer_id) || !archive.ReadBool(&m_bExpanded)))
        return false;
    if (minor >= 7) {
        // Rendering attributes: a chunk of their own.
        uint32_t typecode = 0;
        int64_t value = 0;
        // The chunk is opened and closed without keeping its contents, to get to the id that
        // follows at minor 8.
        if (!archive.BeginRead3dmChunk(&typecode, &value))
            return false;
        if (!archive.EndRead3dmChunk())
            return false;
    }
    if (minor >= 8 && !archive.ReadUuid(m_display_material_id))
        return false;
    return true;
}

bool ON_Layer::Write(ON_BinaryArchive& archive) const {
    const int32_t unused[3] = {0, 0, 0};
    // The zero after the material index, the unused triple and the 1.0 are fillers that Read
    // discards, but they hold the later fields in position.
    bool ok = archive.Write3dmChunkVersion(1, 8) && archive.WriteInt(int32_t(Mode())) &&
              archive.WriteInt(int32_t(m_layer_index)) && archive.WriteInt(int32_t(m_iges_level)) &&
              archive.WriteInt(int32_t(m_material_index)) && archive.WriteInt(int32_t(0)) &&
              archive.WriteColor(m_color) && archive.WriteInt(3, unused) && archive.WriteDouble(1.0) &&
              archive.WriteString(m_name) && archive.WriteBool(m_bVisible) &&
              archive.WriteInt(int32_t(m_linetype_index)) && archive.WriteColor(m_plot_color) &&
              archive.WriteDouble(m_plot_weight_mm) && archive.WriteBool(m_bLocked) &&
              archive.WriteUuid(m_layer_id) && archive.WriteUuid(m_parent_layer_id) &&
              archive.WriteBool(m_bExpanded);
    // Read expects a chunk here from minor 7 on, so one with a single zero stands in front of the
    // display material id.
    ok = ok && archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0) && archive.WriteInt(int32_t(0)) &&
         archive.EndWrite3dmChunk();
    return ok && archive.WriteUuid(m_display_material_id);
}
