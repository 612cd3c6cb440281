/*
 * Reads and writes the settings table: units, view lists and the current layer, material, colour
 * and wire density. Reading descends from the table loop through a view list to single views and
 * their viewport and construction plane, and the writers follow the same nesting. Damage is
 * contained at the level where it occurs, so a bad view is dropped while its neighbours survive,
 * and only a fatal archive stops the whole read. Chunk types tell the parts apart, but inside a
 * chunk the order of fields is fixed and must agree between reader and writer.
 */
#include "file3dm/ON_3dmSettings.h"

#include <cmath>

#include "file3dm/ON_BinaryArchive.h"

bool ON_3dmUnitsAndTolerances::Read(ON_BinaryArchive& archive) {
    *this = ON_3dmUnitsAndTolerances();
    // The version here is a single integer from 100 to 199, not a major and minor pair. Fields are
    // only ever appended within that range: 101 adds the distance display, 102 the custom unit. A
    // version 100 record thus keeps the defaults for both, and 200 or more is refused as an
    // unknown layout.
    int32_t version = 0, units = 0;
    if (!archive.ReadInt(&version) || version < 100 || version >= 200)
        return false;
    if (!archive.ReadInt(&units) || !archive.ReadDouble(&m_absolute_tolerance) ||
        !archive.ReadDouble(&m_angle_tolerance) || !archive.ReadDouble(&m_relative_tolerance))
        return false;
    m_unit_system = units;
    if (version >= 101) {
        int32_t mode = 0, precision = 0;
        if (!archive.ReadInt(&mode) || !archive.ReadInt(&precision))
            return false;
        m_distance_display_mode = mode;
        m_distance_display_precision = precision;
    }
    if (version >= 102) {
        if (!archive.ReadDouble(&m_custom_unit_scale) || !archive.ReadString(m_custom_unit_name))
            return false;
    }
    return true;
}

// Always states 102, so every field must be written, including the custom unit when it is not in
// use.
bool ON_3dmUnitsAndTolerances::Write(ON_BinaryArchive& archive) const {
    return archive.WriteInt(int32_t(102)) && archive.WriteInt(int32_t(m_unit_system)) &&
           archive.WriteDouble(m_absolute_tolerance) && archive.WriteDouble(m_angle_tolerance) &&
           archive.WriteDouble(m_relative_tolerance) && archive.WriteInt(int32_t(m_distance_display_mode)) &&
           archive.WriteInt(int32_t(m_distance_display_precision)) &&
           archive.WriteDouble(m_custom_unit_scale) && archive.WriteString(m_custom_unit_name);
}

// Returns half the opening angle, in radians, across the narrower side of the frustum. With left
// -2, right 2, bottom -1, top 1 and near 1, the half sizes are 2 and 1, giving atan(1 / 1), about
// 0.785. The projection type is not consulted.
double ON_Viewport::CameraAngle() const {
    const double half_w = std::fabs(m_frus_right - m_frus_left) * 0.5;
    const double half_h = std::fabs(m_frus_top - m_frus_bottom) * 0.5;
    const double half = half_w < half_h ? half_w : half_h;
    // The negated comparisons also catch NaN, which a plain <= 0 test would let through. An empty
    // frustum or a near distance of zero or less gives 0.
    if (!(m_frus_near > 0.0) || !(half > 0.0))
        return 0.0;
    return std::atan(half / m_frus_near);
}

// Camera vectors are read straight into the members, while flags, frustum and port wait in locals
// until the whole block has been read. A failed read can therefore leave a new camera with the old
// frustum.
bool ON_Viewport::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int32_t valid[3] = {}, projection = 0, port[6] = {};
    double frustum[6] = {};
    if (!archive.ReadInt(3, valid) || !archive.ReadInt(&projection) || !archive.ReadPoint(m_CamLoc) ||
        !archive.ReadPoint(m_CamDir) || !archive.ReadPoint(m_CamUp) || !archive.ReadPoint(m_CamX) ||
        !archive.ReadPoint(m_CamY) || !archive.ReadPoint(m_CamZ) || !archive.ReadDouble(6, frustum) ||
        !archive.ReadInt(6, port))
        return false;
    m_bValidCamera = valid[0] != 0;
    m_bValidFrustum = valid[1] != 0;
    m_bValidPort = valid[2] != 0;
    // Only 1 and 2 are kept; any other stored number, such as 5, becomes 0.
    m_projection = ON_ViewProjection_Type(projection == 1 || projection == 2 ? projection : 0);
    m_frus_left = frustum[0];
    m_frus_right = frustum[1];
    m_frus_bottom = frustum[2];
    m_frus_top = frustum[3];
    m_frus_near = frustum[4];
    m_frus_far = frustum[5];
    m_port_left = port[0];
    m_port_right = port[1];
    m_port_bottom = port[2];
    m_port_top = port[3];
    m_port_near = port[4];
    m_port_far = port[5];
    return true;
}

bool ON_Viewport::Write(ON_BinaryArchive& archive) const {
    const int32_t valid[3] = {m_bValidCamera, m_bValidFrustum, m_bValidPort};
    // Pairs run left-right, bottom-top, near-far, as Read unpacks them. Swapping two entries would
    // still read without error but distort the view.
    const double frustum[6] = {m_frus_left, m_frus_right, m_frus_bottom, m_frus_top, m_frus_near, m_frus_far};
    const int32_t port[6] = {m_port_left, m_port_right, m_port_bottom, m_port_top, m_port_near, m_port_far};
    return archive.Write3dmChunkVersion(1, 0) && archive.WriteInt(3, valid) &&
           archive.WriteInt(int32_t(m_projection)) && archive.WritePoint(m_CamLoc) &&
           archive.WritePoint(m_CamDir) && archive.WritePoint(m_CamUp) && archive.WritePoint(m_CamX) &&
           archive.WritePoint(m_CamY) && archive.WritePoint(m_CamZ) && archive.WriteDouble(6, frustum) &&
           archive.WriteInt(6, port);
}

bool ON_3dmConstructionPlane::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor) || major != 1)
        return false;
    int32_t lines = 0, thick = 0;
    if (!archive.ReadPlane(m_plane) || !archive.ReadDouble(&m_grid_spacing) ||
        !archive.ReadDouble(&m_snap_spacing) || !archive.ReadInt(&lines) || !archive.ReadInt(&thick) ||
        !archive.ReadString(m_name))
        return false;
    m_grid_line_count = lines;
    m_grid_thick_frequency = thick;
    // A 1.0 record ends at the name, so the depth buffer flag keeps the value it had before the
    // call.
    if (minor >= 1 && !archive.ReadBool(&m_bDepthBuffer))
        return false;
    return true;
}

// Version 1.1 promises the depth buffer flag at the end; dropping the flag would require going
// back to 1.0.
bool ON_3dmConstructionPlane::Write(ON_BinaryArchive& archive) const {
    return archive.Write3dmChunkVersion(1, 1) && archive.WritePlane(m_plane) &&
           archive.WriteDouble(m_grid_spacing) && archive.WriteDouble(m_snap_spacing) &&
           archive.WriteInt(int32_t(m_grid_line_count)) &&
           archive.WriteInt(int32_t(m_grid_thick_frequency)) && archive.WriteString(m_name) &&
           archive.WriteBool(m_bDepthBuffer);
}

// Reads the sub-chunks of a view record up to its end mark.
bool ON_3dmView::Read(ON_BinaryArchive& archive) {
    *this = ON_3dmView();
    uint32_t typecode = 0;
    int64_t value = 0;
    bool ok = true;
    while (archive.PeekAt3dmChunkType(&typecode, &value)) {
        // Remembers the nesting level so that a chunk left open by a failed begin can be closed
        // before the next peek.
        const int depth = archive.ChunkDepth();
        if (!archive.BeginRead3dmChunk(&typecode, &value)) {
            if (archive.ChunkDepth() > depth)
                archive.EndRead3dmChunk();
            if (archive.IsFatal())
                return false;
            // The view will be reported as damaged, but the loop goes on so that the remaining
            // sub-chunks are still consumed in step.
            ok = false;
            continue;
        }
        int major = 0, minor = 0;
        int32_t maximized = 0;
        if (typecode == TCODE_ENDOFTABLE) {
            archive.EndRead3dmChunk();
            break;
        } else if (typecode == TCODE_VIEW_VIEWPORT) {
            // The read stands to the left of && ok so that it runs even after an earlier failure;
            // the other order would skip it.
            ok = m_vp.Read(archive) && ok;
        } else if (typecode == TCODE_VIEW_CPLANE) {
            ok = m_cplane.Read(archive) && ok;
        } else if (typecode == TCODE_VIEW_TARGET) {
            // The flag is set only when the point was read. Write leaves the chunk out when it is
            // clear, so a view without a target stays that way. Neither a bad target nor a bad
            // name makes the view count as damaged.
            m_bTargetSet = archive.ReadPoint(m_target);
        } else if (typecode == TCODE_VIEW_NAME) {
            archive.ReadString(m_name);
        } else if (typecode == TCODE_VIEW_POSITION && archive.Read3dmChunkVersion(&major, &minor) &&
                   archive.ReadInt(&maximized)) {
            m_bMaximized = maximized != 0;
            archive.ReadDouble(&m_wnd_left) && archive.ReadDouble(&m_wnd_right) &&
                archive.ReadDouble(&m_wnd_top) && archive.ReadDouble(&m_wnd_bottom);
        }
        archive.EndRead3dmChunk();
    }
    return ok;
}

bool ON_3dmView::Write(ON_BinaryArchive& archive) const {
    bool ok = archive.BeginWrite3dmChunk(TCODE_VIEW_CPLANE, 0) && m_cplane.Write(archive) &&
              archive.EndWrite3dmChunk();
    ok = ok && archive.BeginWrite3dmChunk(TCODE_VIEW_VIEWPORT, 0) && m_vp.Write(archive) &&
         archive.EndWrite3dmChunk();
    if (ok && m_bTargetSet)
        ok = archive.BeginWrite3dmChunk(TCODE_VIEW_TARGET, 0) && archive.WritePoint(m_target) &&
             archive.EndWrite3dmChunk();
    ok = ok && archive.BeginWrite3dmChunk(TCODE_VIEW_NAME, 0) && archive.WriteString(m_name) &&
         archive.EndWrite3dmChunk();
    ok = ok && archive.BeginWrite3dmChunk(TCODE_VIEW_POSITION, 0) && archive.Write3dmChunkVersion(1, 0) &&
         archive.WriteInt(int32_t(m_bMaximized ? 1 : 0)) && archive.WriteDouble(m_wnd_left) &&
         archive.WriteDouble(m_wnd_right) && archive.WriteDouble(m_wnd_top) &&
         archive.WriteDouble(m_wnd_bottom) && archive.EndWrite3dmChunk();
    // The end mark has no body and gets no end call here; the enclosing view record is closed by
    // WriteViewList.
    return ok && archive.BeginWrite3dmChunk(TCODE_ENDOFTABLE, 0);
}

// The stored count must be present but does not drive the loop, which runs until the chunk has no
// more sub-chunks. If the count says 5 and three good records follow, the list holds three. Since
// damaged views are left out, positions in the list can differ from those in the archive.
static bool ReadViewList(ON_BinaryArchive& archive, std::vector<ON_3dmView>& views) {
    views.clear();
    int32_t count = 0;
    if (!archive.ReadInt(&count))
        return false;
    uint32_t typecode = 0;
    int64_t value = 0;
    while (archive.PeekAt3dmChunkType(&typecode, &value)) {
        // Chunks of other types are opened and closed at once, which moves past them unread.
        if (typecode != TCODE_VIEW_RECORD) {
            archive.BeginRead3dmChunk(&typecode, &value);
            archive.EndRead3dmChunk();
            if (archive.IsFatal())
                return false;
            continue;
        }
        const int depth = archive.ChunkDepth();
        if (archive.BeginRead3dmChunk(&typecode, &value)) {
            ON_3dmView view;
            if (view.Read(archive))
                views.push_back(std::move(view));
        }
        // Runs whether the begin, the view or neither failed, so each record leaves the nesting as
        // it found it.
        if (archive.ChunkDepth() > depth)
            archive.EndRead3dmChunk();
        if (archive.IsFatal())
            return false;
    }
    return true;
}

// An empty list still produces a chunk with count 0. After a failure the loop keeps turning, but
// ok prevents any further output.
static bool WriteViewList(ON_BinaryArchive& archive, uint32_t typecode,
                          const std::vector<ON_3dmView>& views) {
    bool ok = archive.BeginWrite3dmChunk(typecode, 0) && archive.WriteInt(int32_t(views.size()));
    for (const auto& view : views)
        ok = ok && archive.BeginWrite3dmChunk(TCODE_VIEW_RECORD, 0) && view.Write(archive) &&
             archive.EndWrite3dmChunk();
    return ok && archive.EndWrite3dmChunk();
}

// As with the properties, a version 1 archive or a table that cannot be opened yields default
// settings and success unless the archive is fatal.
bool ON_BinaryArchive::Read3dmSettings(ON_3dmSettings& settings) {
    settings = ON_3dmSettings();
    if (m_3dm_version < 2)
        return !m_fatal;
    if (!BeginRead3dmTable(TCODE_SETTINGS_TABLE))
        return !m_fatal;
    for (;;) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!PeekAt3dmChunkType(&typecode, &value))
            break;
        const size_t depth = m_chunks.size();
        if (!BeginRead3dmChunk(&typecode, &value)) {
            if (m_chunks.size() > depth)
                EndRead3dmChunk();
            if (m_fatal)
                return false;
            continue;
        }
        int32_t a = 0, b = 0;
        if (typecode == TCODE_ENDOFTABLE) {
            EndRead3dmChunk();
            break;
        } else if (typecode == TCODE_SETTINGS_UNITSANDTOLS) {
            // Damaged units are reported, but the settings read continues. Values read before the
            // damage remain and the others hold their defaults.
            if (!settings.m_ModelUnitsAndTolerances.Read(*this))
                ReportError("damaged units and tolerances");
        } else if (typecode == TCODE_SETTINGS_VIEW_LIST) {
            // The result is not used: views read before a failure stay in the list, and a fatal
            // error is caught after the chunk is closed.
            ReadViewList(*this, settings.m_views);
        } else if (typecode == TCODE_SETTINGS_NAMED_VIEW_LIST) {
            ReadViewList(*this, settings.m_named_views);
        } else if (typecode == TCODE_SETTINGS_CURRENT_LAYER_INDEX) {
            // Taken from the chunk header and narrowed to int, with no check here that such a
            // layer exists.
            settings.m_current_layer_index = int(value);
        } else if (typecode == TCODE_SETTINGS_CURRENT_MATERIAL_INDEX) {
            // The second integer must be readable for the index to be accepted, but its value is
            // discarded; the writer puts 0 there.
            if (ReadInt(&a) && ReadInt(&b))
                settings.m_current_material_index = a;
        } else if (typecode == TCODE_SETTINGS_CURRENT_COLOR) {
            ReadColor(settings.m_current_color);
        } else if (typecode == TCODE_SETTINGS_CURRENT_WIRE_DENSITY) {
            settings.m_current_wire_density = int(value);
        }
        // Closing also passes over what a branch left unread, such as the integer behind the
        // current colour.
        EndRead3dmChunk();
        if (m_fatal)
            return false;
    }
    return EndRead3dmTable(TCODE_SETTINGS_TABLE) && !m_fatal;
}

bool ON_BinaryArchive::Write3dmSettings(const ON_3dmSettings& settings) {
    bool ok = BeginWrite3dmTable(TCODE_SETTINGS_TABLE);
    ok = ok && BeginWrite3dmChunk(TCODE_SETTINGS_UNITSANDTOLS, 0) &&
         settings.m_ModelUnitsAndTolerances.Write(*this) && EndWrite3dmChunk();
    ok = ok && WriteViewList(*this, TCODE_SETTINGS_NAMED_VIEW_LIST, settings.m_named_views);
    ok = ok && WriteViewList(*this, TCODE_SETTINGS_VIEW_LIST, settings.m_views);
    // Layer index and wire density fit in the chunk header, so these two chunks have no body and
    // no end call. Material and colour have bodies and need one.
    ok = ok && BeginWrite3dmChunk(TCODE_SETTINGS_CURRENT_LAYER_INDEX, settings.m_current_layer_index);
    ok = ok && BeginWrite3dmChunk(TCODE_SETTINGS_CURRENT_MATERIAL_INDEX, 0) &&
         WriteInt(int32_t(settings.m_current_material_index)) && WriteInt(int32_t(0)) && EndWrite3dmChunk();
    ok = ok && BeginWrite3dmChunk(TCODE_SETTINGS_CURRENT_COLOR, 0) && WriteColor(settings.m_current_color) &&
         WriteInt(int32_t(0)) && EndWrite3dmChunk();
    ok = ok && BeginWrite3dmChunk(TCODE_SETTINGS_CURRENT_WIRE_DENSITY, settings.m_current_wire_density);
    return ok && EndWrite3dmTable(TCODE_SETTINGS_TABLE);
}
