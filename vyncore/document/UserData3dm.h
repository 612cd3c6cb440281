// The program's own data in 3DM files: six user-data classes attached to archive records, and the
// program's user table (view options of the background images and the images themselves).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file3dm/ON_UserData.h"
#include "platform/Text.h"

class ON_BinaryArchive;

// Registers the six classes with the archive's class-id registry (once; further calls do nothing).
void Register3dmUserDataClasses();

// The id of a B-rep edge curve's curve object, on the edge's 3D curve.
class UUIDUserData : public ON_ObjectImpl<UUIDUserData, ON_UserData> {
public:
    static const ON_UUID g_classId;
    UUIDUserData();
    ON_UUID ClassUuid() const override { return g_classId; }
    const char* ClassName() const override { return "UUIDUserData"; }
    bool GetDescription(platform::WString& description) override;
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    ON_UUID m_id;
};

// On the outer shell of a solid with cavities: how many cavity B-reps belong to it.
class OuterShellUserData : public ON_ObjectImpl<OuterShellUserData, ON_UserData> {
public:
    static const ON_UUID g_classId;
    OuterShellUserData();
    ON_UUID ClassUuid() const override { return g_classId; }
    const char* ClassName() const override { return "OuterShellUserData"; }
    bool GetDescription(platform::WString& description) override;
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    std::int32_t m_cavityCount = 0;
};

// On a cavity B-rep: the object id of its outer shell.
class CavityUserData : public ON_ObjectImpl<CavityUserData, ON_UserData> {
public:
    static const ON_UUID g_classId;
    CavityUserData();
    ON_UUID ClassUuid() const override { return g_classId; }
    const char* ClassName() const override { return "CavityUserData"; }
    bool GetDescription(platform::WString& description) override;
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    ON_UUID m_outerShellId;
};

// Bits of FlagsUserData.
inline constexpr std::int32_t kFlagsUserData_Selected = 0x1;
inline constexpr std::int32_t kFlagsUserData_Hidden = 0x2;
inline constexpr std::int32_t kFlagsUserData_History = 0x4;
inline constexpr std::int32_t kFlagsUserData_Locked = 0x8;
// On the first layer: a single "Default" style of colour 0 is the file's own, not a placeholder.
inline constexpr std::int32_t kFlagsUserData_KeepDefaultStyle = 0x1;

class FlagsUserData : public ON_ObjectImpl<FlagsUserData, ON_UserData> {
public:
    static const ON_UUID g_classId;
    FlagsUserData();
    ON_UUID ClassUuid() const override { return g_classId; }
    const char* ClassName() const override { return "FlagsUserData"; }
    bool GetDescription(platform::WString& description) override;
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    std::int32_t m_flags = 0;
};

// The history text of the factory that made an object.
class HistoryUserData : public ON_ObjectImpl<HistoryUserData, ON_UserData> {
public:
    static const ON_UUID g_classId;
    HistoryUserData();
    ON_UUID ClassUuid() const override { return g_classId; }
    const char* ClassName() const override { return "HistoryUserData"; }
    bool GetDescription(platform::WString& description) override;
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    platform::WString m_text;
};

// The serialized history record of an object (an object-stream block).
class ObjectStateUserData : public ON_ObjectImpl<ObjectStateUserData, ON_UserData> {
public:
    static const ON_UUID g_classId;
    ObjectStateUserData();
    ON_UUID ClassUuid() const override { return g_classId; }
    const char* ClassName() const override { return "ObjectStateUserData"; }
    bool GetDescription(platform::WString& description) override;
    bool Archive() const override { return true; }
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;
    std::vector<std::uint8_t> m_bytes;
};

// Accessors on a record: absent data gives the stated default.
bool GetUUIDUserData(const ON_Object& object, ON_UUID& id);
bool TestFlagsUserData(const ON_Object& object, std::int32_t mask);
bool GetHistoryUserData(const ON_Object& object, platform::WString& text);
bool GetObjectStateUserData(const ON_Object& object, const std::vector<std::uint8_t>** bytes);
bool GetOuterShellUserData(const ON_Object& object, std::int32_t& cavityCount);
bool GetCavityUserData(const ON_Object& object, ON_UUID& outerShellId);

// Attaching (replacing data of the same class).
void SetUUIDUserData(ON_Object& object, const ON_UUID& id);
// Flags 0 removes the data.
void SetFlagsUserData(ON_Object& object, std::int32_t flags);
// An empty text removes the data.
void SetHistoryUserData(ON_Object& object, platform::WStringView text);
// Empty bytes remove the data.
void SetObjectStateUserData(ON_Object& object, std::vector<std::uint8_t> bytes);
void SetOuterShellUserData(ON_Object& object, std::int32_t cavityCount);
void SetCavityUserData(ON_Object& object, const ON_UUID& outerShellId);

// The plug-in id of the program's user table.
extern const ON_UUID g_ownUserTablePluginId;

// One background image of the user table.
struct OwnUserTableImage {
    // The image file as stored (may name a file elsewhere).
    platform::WString fileName;
    // Origin, x axis, y axis, z axis.
    double frame[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    double width = 0.0;
    double height = 0.0;
    bool hidden = false;
    // The image file's bytes when the model embeds them.
    std::vector<std::uint8_t> embedded;
};

// The program's user table as read.
struct OwnUserTable {
    bool hasViewOptions = false;
    // 0 below objects, 1 with objects, 2 above objects.
    std::uint8_t drawOrder = 0;
    // 0 all views, 1 ortho only.
    std::uint8_t showIn = 0;
    // Percent, 0 to 100.
    std::uint8_t transparency = 0;
    std::vector<OwnUserTableImage> images;
};

// Limits of the table reader: larger counts only come from damaged tables.
inline constexpr std::uint32_t kOwnUserTableMaxImages = 4096;
inline constexpr std::uint32_t kOwnUserTableMaxRecords = 4096;

// Reads the table from the archive, which is positioned inside the user table (BeginRead3dmUserTable).
// Every record and field is read within its stored length and every count is checked against the bytes
// that remain, so a damaged table gives what was read before the damage and false, never a read past it.
bool ReadOwnUserTable(ON_BinaryArchive& archive, OwnUserTable& table, std::string* error = nullptr);
// The same from the table's bytes (as ON_3dmUserTable keeps them).
bool ReadOwnUserTable(const std::vector<std::uint8_t>& bytes, int archiveVersion, OwnUserTable& table,
                      std::string* error = nullptr);
// Writes the table's content into the current user-table record.
bool WriteOwnUserTable(ON_BinaryArchive& archive, const OwnUserTable& table);
// The table's content as bytes for ON_3dmUserTable.
std::vector<std::uint8_t> WriteOwnUserTableBytes(const OwnUserTable& table, int archiveVersion);

// The file to load a background image from: the stored name when it is an absolute path to a file that
// exists; else the file of the same file name (no folders) in the folder of the 3DM file, when that
// exists. Empty when neither exists. A stored name never leads outside the model's folder otherwise.
platform::WString ResolveBackgroundImagePath(platform::WStringView storedName,
                                             platform::WStringView modelPath);
