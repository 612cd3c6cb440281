/*
 * Converts object attributes to and from two archive layouts: a fixed run of fields (major version
 * 1) and a list of id-tagged items (major version 2). Reading picks the layout from the version
 * stored in the record, while writing picks it from the archive version, with 50 as the boundary.
 * Neither reader resets the object first, so fields absent from the record keep their former
 * values, and a newly constructed object is needed for absence to mean the default. Each writer
 * must keep the same field order and widths as its reader, because the fields themselves carry no
 * lengths.
 */
#include "file3dm/ON_3dmObjectAttributes.h"

#include "file3dm/ON_BinaryArchive.h"

namespace {

// Item ids of the compact attribute layout: only fields that differ from their defaults are written,
// each after its id; 0 ends the list.
enum AttributeItem : uint8_t {
    // These numbers are stored in archives, so an id must keep its value and its payload type once
    // used. A new id makes readers that lack it stop at that item and lose whatever follows, so it
    // is best written after the existing ones.
    g_itemEnd = 0,
    g_itemName = 1,
    g_itemUrl = 2,
    g_itemLinetypeIndex = 3,
    g_itemMaterialIndex = 4,
    g_itemRenderingAttributes = 5,
    g_itemColor = 6,
    g_itemPlotColor = 7,
    g_itemPlotWeight = 8,
    g_itemDecoration = 9,
    g_itemWireDensity = 10,
    g_itemVisible = 11,
    g_itemMode = 12,
    g_itemColorSource = 13,
    g_itemPlotColorSource = 14,
    g_itemPlotWeightSource = 15,
    g_itemMaterialSource = 16,
    g_itemLinetypeSource = 17,
    g_itemGroups = 18,
    g_itemSpace = 19,
    g_itemViewportId = 20,
    g_itemDisplayMaterialRefs = 21,
};

// Keeps the low four bits and maps anything outside 0 to 3 to Normal. For example 0x12 gives 2
// (Locked), while 0x07 gives Normal. The upper bits are dropped, so a later save does not bring
// them back.
ON_ObjectMode_Type ModeFrom(int value) {
    const int mode = value & 0x0F;
    return mode >= 0 && mode <= 3 ? ON_ObjectMode_Type(mode) : ON_ObjectMode_Type::Normal;
}

} // namespace

// The id is parsed once, on the first call, and the static copy is returned from then on.
ON_UUID ON_3dmObjectAttributes::ClassUuid() const {
    static const ON_UUID id = ON_UUID::Parse("A828C015-09F5-477c-8665-F0482F5D6996");
    return id;
}

// Consumes the version pair, so both layout readers start right behind it. The minor version only
// matters for major 1, where it tells which trailing fields exist; an unknown major is refused
// because its field order is unknown.
bool ON_3dmObjectAttributes::Read(ON_BinaryArchive& archive) {
    int major = 0, minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major == 1)
        return ReadV1(archive, minor);
    if (major == 2)
        return ReadV5(archive, minor);
    return false;
}

// Scalars go through locals and reach the members only after the whole fixed block has been read.
// The id, colour, name and URL are read straight into the members, so after a false return the
// object may be partly filled.
bool ON_3dmObjectAttributes::ReadV1(ON_BinaryArchive& archive, int minor_version) {
    // The three unused integers and the width are read only to move past their bytes; skipping
    // them would shift every later field.
    int32_t layer = 0, material = -1, unused[3] = {}, wire = 1;
    double width = 0.0;
    uint8_t mode = 0, color_source = 0, linetype_source = 0, material_source = 0;
    if (!archive.ReadUuid(m_uuid) || !archive.ReadInt(&layer) || !archive.ReadInt(&material) ||
        !archive.ReadColor(m_color) || !archive.ReadInt(3, unused) || !archive.ReadDouble(&width) ||
        !archive.ReadInt(&wire) || !archive.ReadChar(&mode) || !archive.ReadChar(&color_source) ||
        !archive.ReadChar(&linetype_source) || !archive.ReadChar(&material_source) ||
        !archive.ReadString(m_name) || !archive.ReadString(m_url))
        return false;
    m_layer_index = layer;
    m_material_index = material;
    m_wire_density = wire;
    m_mode = ModeFrom(mode);
    // A colour source above 3 falls back to FromLayer, for example 7 becomes 0. The linetype and
    // material sources are plain integers and are kept as read.
    m_color_source = ON_ColorSource_Type(color_source <= 3 ? color_source : 0);
    m_linetype_source = linetype_source;
    m_material_source = material_source;
    // Each minor version appends to the one before: 1.0 ends after the URL, 1.1 adds the groups
    // and 1.2 the visibility flag. A 1.0 record therefore leaves both members untouched.
    if (minor_version >= 1 && !archive.ReadArray(m_group))
        return false;
    if (minor_version >= 2 && !archive.ReadBool(&m_bVisible))
        return false;
    // Later fields (display material references, plot settings, linetype, space) are not used here.
    return true;
}

// The id and layer index are always present, then items follow in any order until the end id. A
// hidden object on layer 3 with all else at default is stored as its id, 3, item 11, false, item
// 0. A repeated item simply overwrites the earlier value.
bool ON_3dmObjectAttributes::ReadV5(ON_BinaryArchive& archive, int) {
    int32_t layer = 0;
    if (!archive.ReadUuid(m_uuid) || !archive.ReadInt(&layer))
        return false;
    m_layer_index = layer;
    for (;;) {
        uint8_t item = 0, c = 0;
        int32_t i = 0;
        if (!archive.ReadChar(&item))
            return false;
        bool ok = true;
        switch (item) {
        case g_itemEnd:
            return true;
        case g_itemName:
            ok = archive.ReadString(m_name);
            break;
        case g_itemUrl:
            ok = archive.ReadString(m_url);
            break;
        case g_itemLinetypeIndex:
            // The comma form assigns the member even when the read failed. The check after the
            // switch then returns false, and the member's value means nothing in that case.
            ok = archive.ReadInt(&i), m_linetype_index = i;
            break;
        case g_itemMaterialIndex:
            ok = archive.ReadInt(&i), m_material_index = i;
            break;
        case g_itemRenderingAttributes: {
            uint32_t typecode = 0;
            int64_t value = 0;
            // This item is wrapped in its own chunk, so opening and closing it skips the contents
            // without knowing their layout. Nothing is stored, and Write does not emit the item.
            ok = archive.BeginRead3dmChunk(&typecode, &value) && archive.EndRead3dmChunk();
            break;
        }
        case g_itemColor:
            ok = archive.ReadColor(m_color);
            break;
        case g_itemPlotColor:
            ok = archive.ReadColor(m_plot_color);
            break;
        case g_itemPlotWeight:
            ok = archive.ReadDouble(&m_plot_weight_mm);
            break;
        case g_itemDecoration:
            ok = archive.ReadChar(&c), m_object_decoration = c;
            break;
        case g_itemWireDensity:
            ok = archive.ReadInt(&i), m_wire_density = i;
            break;
        case g_itemVisible:
            ok = archive.ReadBool(&m_bVisible);
            break;
        case g_itemMode:
            ok = archive.ReadChar(&c), m_mode = ModeFrom(c);
            break;
        case g_itemColorSource:
            ok = archive.ReadChar(&c), m_color_source = ON_ColorSource_Type(c <= 3 ? c : 0);
            break;
        case g_itemPlotColorSource:
            ok = archive.ReadChar(&c), m_plot_color_source = c;
            break;
        case g_itemPlotWeightSource:
            ok = archive.ReadChar(&c), m_plot_weight_source = c;
            break;
        case g_itemMaterialSource:
            ok = archive.ReadChar(&c), m_material_source = c;
            break;
        case g_itemLinetypeSource:
            ok = archive.ReadChar(&c), m_linetype_source = c;
            break;
        case g_itemGroups:
            ok = archive.ReadArray(m_group);
            break;
        case g_itemSpace:
            ok = archive.ReadChar(&c), m_space = c;
            break;
        case g_itemViewportId:
            ok = archive.ReadUuid(m_viewport_id);
            break;
        case g_itemDisplayMaterialRefs: {
            int32_t count = 0;
            // Each entry is two 16-byte ids, so a count of 3 needs 96 bytes left in the chunk. The
            // negative test must come before the widening cast, and the 64-bit product cannot
            // overflow, so a damaged count is refused before the loop starts. The ids are read
            // only to get past them.
            ok = archive.ReadInt(&count) && count >= 0 && uint64_t(count) * 32 <= archive.RemainingInChunk();
            for (int32_t k = 0; ok && k < count; ++k) {
                ON_UUID a, b;
                ok = archive.ReadUuid(a) && archive.ReadUuid(b);
            }
            break;
        }
        default:
            // An item of a later version: its size is unknown, so the rest of the record is left unread.
            return true;
        }
        if (!ok)
            return false;
    }
}

// Marks the record as 1.2, which obliges it to include the groups and the visibility flag. Zeros
// and 1.0 fill the places that ReadV1 discards. Linetype index, plot settings, decoration, space
// and viewport id have no place in what is written here and are lost in such a save.
bool ON_3dmObjectAttributes::WriteV1(ON_BinaryArchive& archive) const {
    const int32_t unused[3] = {0, 0, 0};
    return archive.Write3dmChunkVersion(1, 2) && archive.WriteUuid(m_uuid) &&
           archive.WriteInt(int32_t(m_layer_index)) && archive.WriteInt(int32_t(m_material_index)) &&
           archive.WriteColor(m_color) && archive.WriteInt(3, unused) && archive.WriteDouble(1.0) &&
           archive.WriteInt(int32_t(m_wire_density)) && archive.WriteChar(uint8_t(m_mode)) &&
           archive.WriteChar(uint8_t(m_color_source)) && archive.WriteChar(uint8_t(m_linetype_source)) &&
           archive.WriteChar(uint8_t(m_material_source)) && archive.WriteString(m_name) &&
           archive.WriteString(m_url) && archive.WriteArray(m_group) && archive.WriteBool(m_bVisible);
}

bool ON_3dmObjectAttributes::Write(ON_BinaryArchive& archive) const {
    if (archive.Archive3dmVersion() < 50)
        return WriteV1(archive);
    bool ok = archive.Write3dmChunkVersion(2, 1) && archive.WriteUuid(m_uuid) &&
              archive.WriteInt(int32_t(m_layer_index));
    // Tests ok before writing the id. The assignments below overwrite ok, so this test is what
    // keeps an earlier failure from being forgotten and stops further output.
    auto item = [&](uint8_t id) { return ok && archive.WriteChar(id); };
    // Each condition from here on must match the member's initial value in the class. Wire density
    // 1 is left out, for instance, because a new object already holds 1; changing that initial
    // value alone would change what existing archives mean.
    if (!m_name.empty())
        ok = item(g_itemName) && archive.WriteString(m_name);
    if (!m_url.empty())
        ok = item(g_itemUrl) && archive.WriteString(m_url);
    if (m_linetype_index != -1)
        ok = item(g_itemLinetypeIndex) && archive.WriteInt(int32_t(m_linetype_index));
    if (m_material_index != -1)
        ok = item(g_itemMaterialIndex) && archive.WriteInt(int32_t(m_material_index));
    if (m_color.m_color != 0)
        ok = item(g_itemColor) && archive.WriteColor(m_color);
    if (m_plot_color.m_color != 0)
        ok = item(g_itemPlotColor) && archive.WriteColor(m_plot_color);
    if (m_plot_weight_mm != 0.0)
        ok = item(g_itemPlotWeight) && archive.WriteDouble(m_plot_weight_mm);
    if (m_object_decoration != 0)
        ok = item(g_itemDecoration) && archive.WriteChar(uint8_t(m_object_decoration));
    if (m_wire_density != 1)
        ok = item(g_itemWireDensity) && archive.WriteInt(int32_t(m_wire_density));
    if (!m_bVisible)
        ok = item(g_itemVisible) && archive.WriteBool(m_bVisible);
    if (m_mode != ON_ObjectMode_Type::Normal)
        ok = item(g_itemMode) && archive.WriteChar(uint8_t(m_mode));
    if (m_color_source != ON_ColorSource_Type::FromLayer)
        ok = item(g_itemColorSource) && archive.WriteChar(uint8_t(m_color_source));
    if (m_plot_color_source != 0)
        ok = item(g_itemPlotColorSource) && archive.WriteChar(uint8_t(m_plot_color_source));
    if (m_plot_weight_source != 0)
        ok = item(g_itemPlotWeightSource) && archive.WriteChar(uint8_t(m_plot_weight_source));
    if (m_material_source != 0)
        ok = item(g_itemMaterialSource) && archive.WriteChar(uint8_t(m_material_source));
    if (m_linetype_source != 0)
        ok = item(g_itemLinetypeSource) && archive.WriteChar(uint8_t(m_linetype_source));
    if (!m_group.empty())
        ok = item(g_itemGroups) && archive.WriteArray(m_group);
    if (m_space != 0)
        ok = item(g_itemSpace) && archive.WriteChar(uint8_t(m_space));
    if (!m_viewport_id.IsNil())
        ok = item(g_itemViewportId) && archive.WriteUuid(m_viewport_id);
    // Written even when no item was, since ReadV5 would otherwise take the bytes that follow for
    // item ids.
    return ok && archive.WriteChar(g_itemEnd);
}
