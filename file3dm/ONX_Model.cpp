/*
 * Reads a 3DM archive into an ONX_Model and writes a model back. Both directions walk the same
 * fixed sequence: start section, properties, settings, record tables, layers, more record tables,
 * objects, history records, user tables and end mark. Layers and objects become typed objects,
 * while the other tables are held as ON_3dmRecord values that can be written only to an archive
 * with the same chunk length size. The path and memory overloads only set up an archive and call
 * the archive overload.
 */
#include "file3dm/ONX_Model.h"

#include "file3dm/ON_BinaryFile.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_Object.h"
#include "file3dm/ON_Read3dmV1.h"

namespace {

// Pairs a table's typecode with the model member that holds its records, so that one loop can
// read, count or write several tables.
struct RecordTable {
    uint32_t typecode;
    std::vector<ON_3dmRecord> ONX_Model::*records;
};

// The order of the entries is the order in the archive. Read and Write both walk these arrays, so
// a change here moves the table in both. The layer table sits between the two arrays because it
// has its own typed reader.
const RecordTable g_tablesBeforeLayers[] = {
    {TCODE_BITMAP_TABLE, &ONX_Model::m_bitmap_table},
    {TCODE_TEXTURE_MAPPING_TABLE, &ONX_Model::m_texture_mapping_table},
    {TCODE_MATERIAL_TABLE, &ONX_Model::m_material_table},
    {TCODE_LINETYPE_TABLE, &ONX_Model::m_linetype_table},
};
const RecordTable g_tablesAfterLayers[] = {
    {TCODE_GROUP_TABLE, &ONX_Model::m_group_table},
    {TCODE_FONT_TABLE, &ONX_Model::m_font_table},
    {TCODE_DIMSTYLE_TABLE, &ONX_Model::m_dimstyle_table},
    {TCODE_LIGHT_TABLE, &ONX_Model::m_light_table},
    {TCODE_HATCHPATTERN_TABLE, &ONX_Model::m_hatch_pattern_table},
    {TCODE_INSTANCE_DEFINITION_TABLE, &ONX_Model::m_idef_table},
};

// Archives before version 4 have no texture mapping, linetype, hatch pattern or history tables, and those
// before version 3 no font, dimension style or instance definition tables; readers of such archives stop
// at a table they do not expect.
bool TableInVersion(uint32_t typecode, int version) {
    // The versions 50 to 80 are numerically above 4 as well, so they have every table.
    if (version >= 4)
        return true;
    switch (typecode) {
    case TCODE_TEXTURE_MAPPING_TABLE:
    case TCODE_LINETYPE_TABLE:
    case TCODE_HATCHPATTERN_TABLE:
    case TCODE_HISTORYRECORD_TABLE:
        return false;
    case TCODE_FONT_TABLE:
    case TCODE_DIMSTYLE_TABLE:
    case TCODE_INSTANCE_DEFINITION_TABLE:
        // A font table is therefore kept for version 3 and left out for version 2, while a
        // linetype table is left out for both.
        return version >= 3;
    default:
        return true;
    }
}

bool Fail(ON_BinaryArchive& archive, std::string* error, const char* fallback) {
    // The archive's own message is preferred as the more specific one. The result is false in
    // every case, so callers can return this call directly.
    if (error)
        *error = archive.HasError() ? archive.ErrorMessage() : fallback;
    return false;
}

} // namespace

void ONX_Model::Destroy() {
    *this = ONX_Model();
}

bool ONX_Model::Read(ON_BinaryArchive& archive, std::string* error) {
    // Old contents go first, so a failed read leaves only what was read from this archive before
    // the failure.
    Destroy();
    if (!archive.Read3dmStartSection(&m_3dm_file_version, m_sStartSectionComment))
        return Fail(archive, error, "not a 3DM archive");
    // Version 1 archives are handed over whole to a separate reader; none of the table steps below
    // run for them.
    if (m_3dm_file_version < 2)
        return Read3dmV1Objects(archive, *this, error);
    if (!archive.Read3dmProperties(m_properties) || !archive.Read3dmSettings(m_settings))
        return Fail(archive, error, "damaged properties or settings");
    m_3dm_opennurbs_version = archive.ArchiveOpenNURBSVersion();

    auto read_records = [&](const RecordTable& table) {
        // A table that cannot be begun is taken as absent and its list stays empty; only a fatal
        // archive state makes this a failure.
        if (!archive.BeginRead3dmTable(table.typecode))
            return !archive.IsFatal();
        auto& records = this->*table.records;
        for (;;) {
            ON_3dmRecord record;
            // A result of 1 stores the record, -1 counts a damaged one and goes on with the next,
            // and 0 or -2 ends the loop. After -2 it is left to the end-of-table call and the
            // fatal test to decide whether reading can continue.
            const int rc = archive.Read3dmRecord(record);
            if (rc == 1)
                records.push_back(std::move(record));
            if (rc == -1)
                ++m_damaged_record_count;
            if (rc == 0 || rc == -2)
                break;
        }
        return archive.EndRead3dmTable(table.typecode) && !archive.IsFatal();
    };
    for (const auto& table : g_tablesBeforeLayers)
        if (!read_records(table))
            return Fail(archive, error, "damaged table");
    // Layers follow the same result codes as the records above, but each arrives as an owned
    // ON_Layer.
    if (archive.BeginRead3dmTable(TCODE_LAYER_TABLE)) {
        for (;;) {
            std::unique_ptr<ON_Layer> layer;
            const int rc = archive.Read3dmLayer(layer);
            if (rc == 1)
                m_layer_table.push_back(std::move(layer));
            if (rc == -1)
                ++m_damaged_record_count;
            if (rc == 0 || rc == -2)
                break;
        }
        if (!archive.EndRead3dmTable(TCODE_LAYER_TABLE) || archive.IsFatal())
            return Fail(archive, error, "damaged layer table");
    } else if (archive.IsFatal()) {
        return Fail(archive, error, "damaged archive");
    }
    for (const auto& table : g_tablesAfterLayers)
        if (!read_records(table))
            return Fail(archive, error, "damaged table");
    if (archive.BeginRead3dmTable(TCODE_OBJECT_TABLE)) {
        for (;;) {
            // The item is created anew on each pass, so attributes from a damaged object cannot
            // carry over into the next one.
            ONX_ModelObject item;
            std::unique_ptr<ON_Object> object;
            const int rc = archive.Read3dmObject(object, &item.m_attributes);
            if (rc == 1) {
                item.m_object = std::move(object);
                m_object_table.push_back(std::move(item));
            }
            if (rc == -1)
                ++m_damaged_record_count;
            if (rc == 0 || rc == -2)
                break;
        }
        if (!archive.EndRead3dmTable(TCODE_OBJECT_TABLE) || archive.IsFatal())
            return Fail(archive, error, "damaged object table");
    } else if (archive.IsFatal()) {
        return Fail(archive, error, "damaged archive");
    }
    // History records come after the objects, so this table stands outside the two arrays.
    if (!read_records({TCODE_HISTORYRECORD_TABLE, &ONX_Model::m_history_record_table}))
        return Fail(archive, error, "damaged table");
    // The number of user tables is not known beforehand, so they are read until one is refused. A
    // refusal can mean the end or an error, which the fatal test after the loop tells apart.
    for (;;) {
        ON_3dmUserTable table;
        if (!archive.Read3dmAnyUserTable(table))
            break;
        m_userdata_table.push_back(std::move(table));
    }
    if (archive.IsFatal())
        return Fail(archive, error, "damaged user table");
    uint64_t length = 0;
    if (!archive.Read3dmEndMark(&length))
        return Fail(archive, error, "the archive has no end mark (truncated)");
    // Set before damaged records are reported, so after a false result the caller can tell an
    // archive read to its end with records skipped from one that broke off. In the first case the
    // readable contents are in the model.
    m_read_to_end = true;
    if (m_damaged_record_count > 0)
        return Fail(archive, error, "damaged records were skipped");
    return true;
}

bool ONX_Model::Read(const std::string& path, std::string* error) {
    std::FILE* file = ON_BinaryFile::Open(path, ON_ArchiveMode_Type::Read3dm);
    if (!file) {
        // Clears the model here too, so a path that cannot be opened does not leave the previous
        // model in place.
        Destroy();
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    bool ok = false;
    {
        // The inner scope destroys the archive object before the file it works on is closed.
        ON_BinaryFile archive(ON_ArchiveMode_Type::Read3dm, file);
        ok = Read(archive, error);
    }
    std::fclose(file);
    return ok;
}

bool ONX_Model::Read(const void* data, size_t size, std::string* error) {
    // Damaged records and a missing end mark give the same results here as for a file.
    ON_MemoryArchive archive(data, size);
    return Read(archive, error);
}

bool ONX_Model::IsWritableVersion(int version) {
    // Accepts 2, 3, 4, 50, 60, 70 and 80. Values such as 5 or 55 are rejected, and so is 1, which
    // can be read but not written.
    return (version >= 2 && version <= 4) || (version >= 50 && version <= 80 && version % 10 == 0);
}

int ONX_Model::WriteVersion() const {
    // A model keeps the version it was read from where possible; one read from a version 1 archive
    // is written as g_writeVersion.
    return IsWritableVersion(m_3dm_file_version) ? m_3dm_file_version : g_writeVersion;
}

// Predicts how many items a complete Write would skip, without writing. Its tests must stay in
// step with those in Write, or the two counts will differ.
int ONX_Model::UnwritableRecordCount() const {
    const int version = WriteVersion();
    // Records carry the chunk length size of their source archive. If a model with 8-byte records
    // is set to version 4, the size here is 4 and each of those records counts as unwritable.
    const int lengthSize = version >= 50 ? 8 : 4;
    int count = 0;
    auto table = [&](uint32_t typecode, const std::vector<ON_3dmRecord>& records) {
        for (const auto& record : records)
            if (!TableInVersion(typecode, version) || record.chunk_length_size != lengthSize)
                ++count;
    };
    for (const auto& t : g_tablesBeforeLayers)
        table(t.typecode, this->*t.records);
    for (const auto& t : g_tablesAfterLayers)
        table(t.typecode, this->*t.records);
    table(TCODE_HISTORYRECORD_TABLE, m_history_record_table);
    // Only objects held as ON_UnknownObject depend on the chunk length size. A null object fails
    // the cast and is not counted, just as Write passes over it without counting.
    for (const auto& item : m_object_table)
        if (const auto* unknown = dynamic_cast<const ON_UnknownObject*>(item.m_object.get());
            unknown && unknown->m_source_chunk_length_size != lengthSize)
            ++count;
    return count;
}

bool ONX_Model::Write(ON_BinaryArchive& archive, std::string* error, int* dropped) const {
    int skipped = 0;
    // Records of writers of version 6 and later are read by their layouts only when the archive names
    // such a writer, so a model read from such an archive names the writer it was read from.
    const int version = WriteVersion();
    // A model read from a version 70 archive passes on its stored writer version; one of version
    // 50, or one falling back from version 1, passes 0.
    archive.SetArchiveOpenNURBSVersion(
        version >= 60 && m_3dm_file_version == version ? m_3dm_opennurbs_version : 0u);
    bool ok = archive.Write3dmStartSection(version, m_sStartSectionComment) &&
              archive.Write3dmProperties(m_properties) && archive.Write3dmSettings(m_settings);
    // Once ok is false nothing more is written, as each archive call is guarded by it.
    auto write_records = [&](uint32_t typecode, const std::vector<ON_3dmRecord>& records) {
        // The table is left out completely, without even a begin and end, and all its records
        // count as skipped. An empty table that the version does have is still written.
        if (!TableInVersion(typecode, archive.Archive3dmVersion())) {
            skipped += int(records.size());
            return;
        }
        ok = ok && archive.BeginWrite3dmTable(typecode);
        for (const auto& record : records) {
            if (!ok)
                break;
            // A record with the other length size is skipped and counted, and the write goes on;
            // it is not an error.
            if (record.chunk_length_size != archive.SizeofChunkLength()) {
                ++skipped;
                continue;
            }
            ok = archive.Write3dmRecord(record);
        }
        ok = ok && archive.EndWrite3dmTable(typecode);
    };
    for (const auto& table : g_tablesBeforeLayers)
        write_records(table.typecode, this->*table.records);
    ok = ok && archive.BeginWrite3dmTable(TCODE_LAYER_TABLE);
    for (const auto& layer : m_layer_table)
        ok = ok && layer && archive.Write3dmLayer(*layer);
    ok = ok && archive.EndWrite3dmTable(TCODE_LAYER_TABLE);
    for (const auto& table : g_tablesAfterLayers)
        write_records(table.typecode, this->*table.records);
    ok = ok && archive.BeginWrite3dmTable(TCODE_OBJECT_TABLE);
    for (const auto& item : m_object_table) {
        if (!ok || !item.m_object)
            continue;
        // Objects of known classes are written whatever archive they came from; an unknown one
        // must match the length size of this archive.
        if (const auto* unknown = dynamic_cast<const ON_UnknownObject*>(item.m_object.get());
            unknown && unknown->m_source_chunk_length_size != archive.SizeofChunkLength()) {
            ++skipped;
            continue;
        }
        ok = archive.Write3dmObject(*item.m_object, &item.m_attributes);
    }
    ok = ok && archive.EndWrite3dmTable(TCODE_OBJECT_TABLE);
    write_records(TCODE_HISTORYRECORD_TABLE, m_history_record_table);
    // User tables are written without a version or length size test, so they never add to the
    // skipped count.
    for (const auto& table : m_userdata_table)
        ok = ok && archive.Write3dmAnyUserTable(table);
    ok = ok && archive.Write3dmEndMark();
    // Reported even when the write failed; the count then covers only what was reached. A caller
    // should look at it after success too, since skipped records do not make the result false.
    if (dropped)
        *dropped = skipped;
    if (!ok)
        return Fail(archive, error, "cannot write the archive");
    return true;
}

bool ONX_Model::Write(const std::string& path, std::string* error, int* dropped) const {
    std::FILE* file = ON_BinaryFile::Open(path, ON_ArchiveMode_Type::Write3dm);
    if (!file) {
        if (error)
            *error = "cannot create " + path;
        return false;
    }
    bool ok = false;
    {
        // As in Read, the archive object is gone before the file is closed.
        ON_BinaryFile archive(ON_ArchiveMode_Type::Write3dm, file);
        ok = Write(archive, error, dropped);
    }
    // Closing flushes buffered data, so a full disk may show up only here and must turn success
    // into failure. fclose stands on the left of the && so that it runs even when the write has
    // already failed.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
