// Data a plug-in attaches to a record, saved with it under the user-data id.
#pragma once

#include "file3dm/ON_Object.h"

#include "platform/Text.h"

class ON_UserData : public ON_Object {
public:
    // User-data id (usually the class id of the user-data class).
    ON_UUID m_userdata_uuid;
    // Id of the application that owns the data; nil for none.
    ON_UUID m_application_uuid;
    // 0: the data does not follow a copy of its owner; otherwise it does and the count grows by one.
    int m_userdata_copycount = 0;
    ON_Xform m_userdata_xform;

    ON_ObjectType_Type ObjectType() const override { return ON_ObjectType_Type::UserData; }
    // Description text; true when the data has one.
    virtual bool GetDescription(platform::WString& description);
    // True when the data is saved with its owner.
    virtual bool Archive() const { return false; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
};

// User data of a class this build does not know: kept as bytes and written back unchanged.
class ON_UnknownUserData : public ON_ObjectImpl<ON_UnknownUserData, ON_UserData> {
public:
    ON_UUID ClassUuid() const override { return m_unknownclass_uuid; }
    const char* ClassName() const override { return "ON_UnknownUserData"; }
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    ON_UUID m_unknownclass_uuid;
    int m_source_chunk_length_size = 8;
    int m_3dm_version = 0;
    unsigned int m_opennurbs_version = 0;
    std::vector<uint8_t> m_data;
    uint32_t m_data_crc = 0;
};
