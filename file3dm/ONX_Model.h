// A whole 3DM model in memory: everything an archive holds, read in one call and written back in one.
// Records of tables this library does not decode are kept as bytes (ON_3dmRecord) so that a save
// carries them over.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "file3dm/ON_3dmObjectAttributes.h"
#include "file3dm/ON_3dmProperties.h"
#include "file3dm/ON_3dmSettings.h"
#include "file3dm/ON_BinaryArchive.h"
#include "file3dm/ON_Layer.h"

struct ONX_ModelObject {
    std::shared_ptr<ON_Object> m_object;
    ON_3dmObjectAttributes m_attributes;
};

class ONX_Model {
public:
    // Archive version this library writes for a model of its own: the version-5 layout with 8-byte chunk
    // lengths.
    static constexpr int g_writeVersion = 50;
    // True for the archive versions this library can write (2 to 4, 50, 60, 70, 80).
    static bool IsWritableVersion(int version);

    int m_3dm_file_version = 0;
    unsigned int m_3dm_opennurbs_version = 0;
    platform::WString m_sStartSectionComment;
    ON_3dmProperties m_properties;
    ON_3dmSettings m_settings;

    std::vector<ON_3dmRecord> m_bitmap_table;
    std::vector<ON_3dmRecord> m_texture_mapping_table;
    std::vector<ON_3dmRecord> m_material_table;
    std::vector<ON_3dmRecord> m_linetype_table;
    std::vector<std::shared_ptr<ON_Layer>> m_layer_table;
    std::vector<ON_3dmRecord> m_group_table;
    std::vector<ON_3dmRecord> m_font_table;
    std::vector<ON_3dmRecord> m_dimstyle_table;
    std::vector<ON_3dmRecord> m_light_table;
    std::vector<ON_3dmRecord> m_hatch_pattern_table;
    std::vector<ON_3dmRecord> m_idef_table;
    std::vector<ONX_ModelObject> m_object_table;
    std::vector<ON_3dmRecord> m_history_record_table;
    std::vector<ON_3dmUserTable> m_userdata_table;

    // Records that were damaged and skipped while reading.
    int m_damaged_record_count = 0;
    // Every table was read up to the end mark; damaged records may still have been skipped.
    bool m_read_to_end = false;

    void Destroy();

    // Reads everything. False with a message when the archive is not a 3DM archive or is damaged or
    // truncated; what was read before the damage stays in the model.
    bool Read(ON_BinaryArchive& archive, std::string* error = nullptr);
    bool Read(const std::string& path, std::string* error = nullptr);
    bool Read(const void* data, size_t size, std::string* error = nullptr);

    // Writes archive version m_3dm_file_version when it is writable, else g_writeVersion. Kept records and
    // objects of unknown classes are written as they were read; one whose chunk-length size differs from
    // the written version's cannot be carried over and is left out (their count goes to `dropped`).
    int WriteVersion() const;
    bool Write(ON_BinaryArchive& archive, std::string* error = nullptr, int* dropped = nullptr) const;
    bool Write(const std::string& path, std::string* error = nullptr, int* dropped = nullptr) const;
};
