// The 3DM archive: typecode + length chunks (4-byte lengths up to archive version 4, 8-byte from 50 on),
// CRC-checked chunks, the start section, properties, settings, the tables and the end mark.
//
// Reading is strict: every length and count is checked against what remains of the enclosing chunk (or
// of the archive), so a damaged or truncated archive gives an error, never a read past its end or an
// allocation larger than the archive. Writing buffers each top-level chunk so that lengths and CRCs can
// be filled in before the bytes reach the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file3dm/ON_Base.h"
#include "platform/Text.h"

class ON_Object;
class ON_UserData;
class ON_Layer;
class ON_3dmObjectAttributes;
struct ON_3dmProperties;
struct ON_3dmSettings;

// Typecodes.
inline constexpr uint32_t TCODE_SHORT = 0x80000000u;
inline constexpr uint32_t TCODE_CRC = 0x00008000u;
inline constexpr uint32_t TCODE_TABLE = 0x10000000u;
inline constexpr uint32_t TCODE_TABLEREC = 0x20000000u;
inline constexpr uint32_t TCODE_USER = 0x40000000u;
inline constexpr uint32_t TCODE_INTERFACE = 0x02000000u;
inline constexpr uint32_t TCODE_OPENNURBS_OBJECT = 0x00020000u;

inline constexpr uint32_t TCODE_COMMENTBLOCK = 0x00000001u;
inline constexpr uint32_t TCODE_ENDOFFILE = 0x00007FFFu;
inline constexpr uint32_t TCODE_ENDOFFILE_GOO = 0x00007FFEu;
inline constexpr uint32_t TCODE_ENDOFTABLE = 0xFFFFFFFFu;
inline constexpr uint32_t TCODE_ANONYMOUS_CHUNK = TCODE_USER | TCODE_CRC | 0x0000;

inline constexpr uint32_t TCODE_MATERIAL_TABLE = TCODE_TABLE | 0x0010;
inline constexpr uint32_t TCODE_LAYER_TABLE = TCODE_TABLE | 0x0011;
inline constexpr uint32_t TCODE_LIGHT_TABLE = TCODE_TABLE | 0x0012;
inline constexpr uint32_t TCODE_OBJECT_TABLE = TCODE_TABLE | 0x0013;
inline constexpr uint32_t TCODE_PROPERTIES_TABLE = TCODE_TABLE | 0x0014;
inline constexpr uint32_t TCODE_SETTINGS_TABLE = TCODE_TABLE | 0x0015;
inline constexpr uint32_t TCODE_BITMAP_TABLE = TCODE_TABLE | 0x0016;
inline constexpr uint32_t TCODE_USER_TABLE = TCODE_TABLE | 0x0017;
inline constexpr uint32_t TCODE_GROUP_TABLE = TCODE_TABLE | 0x0018;
inline constexpr uint32_t TCODE_FONT_TABLE = TCODE_TABLE | 0x0019;
inline constexpr uint32_t TCODE_DIMSTYLE_TABLE = TCODE_TABLE | 0x0020;
inline constexpr uint32_t TCODE_INSTANCE_DEFINITION_TABLE = TCODE_TABLE | 0x0021;
inline constexpr uint32_t TCODE_HATCHPATTERN_TABLE = TCODE_TABLE | 0x0022;
inline constexpr uint32_t TCODE_LINETYPE_TABLE = TCODE_TABLE | 0x0023;
inline constexpr uint32_t TCODE_TEXTURE_MAPPING_TABLE = TCODE_TABLE | 0x0025;
inline constexpr uint32_t TCODE_HISTORYRECORD_TABLE = TCODE_TABLE | 0x0026;

inline constexpr uint32_t TCODE_PROPERTIES_REVISIONHISTORY = TCODE_TABLEREC | TCODE_CRC | 0x0021;
inline constexpr uint32_t TCODE_PROPERTIES_NOTES = TCODE_TABLEREC | TCODE_CRC | 0x0022;
inline constexpr uint32_t TCODE_PROPERTIES_PREVIEWIMAGE = TCODE_TABLEREC | TCODE_CRC | 0x0023;
inline constexpr uint32_t TCODE_PROPERTIES_APPLICATION = TCODE_TABLEREC | TCODE_CRC | 0x0024;
inline constexpr uint32_t TCODE_PROPERTIES_COMPRESSED_PREVIEWIMAGE = TCODE_TABLEREC | TCODE_CRC | 0x0025;
inline constexpr uint32_t TCODE_PROPERTIES_OPENNURBS_VERSION = TCODE_SHORT | TCODE_TABLEREC | 0x0026;

inline constexpr uint32_t TCODE_SETTINGS_UNITSANDTOLS = TCODE_TABLEREC | TCODE_CRC | 0x0031;
inline constexpr uint32_t TCODE_SETTINGS_NAMED_VIEW_LIST = TCODE_TABLEREC | TCODE_CRC | 0x0036;
inline constexpr uint32_t TCODE_SETTINGS_VIEW_LIST = TCODE_TABLEREC | TCODE_CRC | 0x0037;
inline constexpr uint32_t TCODE_SETTINGS_CURRENT_LAYER_INDEX = TCODE_SHORT | TCODE_TABLEREC | 0x0038;
inline constexpr uint32_t TCODE_SETTINGS_CURRENT_MATERIAL_INDEX = TCODE_TABLEREC | TCODE_CRC | 0x0039;
inline constexpr uint32_t TCODE_SETTINGS_CURRENT_COLOR = TCODE_TABLEREC | TCODE_CRC | 0x003A;
inline constexpr uint32_t TCODE_SETTINGS_CURRENT_WIRE_DENSITY = TCODE_SHORT | TCODE_TABLEREC | 0x003C;

inline constexpr uint32_t TCODE_VIEW_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x003B;
inline constexpr uint32_t TCODE_VIEW_CPLANE = TCODE_TABLEREC | TCODE_CRC | 0x013B;
inline constexpr uint32_t TCODE_VIEW_VIEWPORT = TCODE_TABLEREC | TCODE_CRC | 0x023B;
inline constexpr uint32_t TCODE_VIEW_TARGET = TCODE_TABLEREC | TCODE_CRC | 0x083B;
inline constexpr uint32_t TCODE_VIEW_NAME = TCODE_TABLEREC | TCODE_CRC | 0x0A3B;
inline constexpr uint32_t TCODE_VIEW_POSITION = TCODE_TABLEREC | TCODE_CRC | 0x0B3B;

inline constexpr uint32_t TCODE_BITMAP_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0090;
inline constexpr uint32_t TCODE_MATERIAL_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0040;
inline constexpr uint32_t TCODE_LAYER_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0050;
inline constexpr uint32_t TCODE_LIGHT_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0060;
inline constexpr uint32_t TCODE_GROUP_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0073;
inline constexpr uint32_t TCODE_FONT_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0074;
inline constexpr uint32_t TCODE_DIMSTYLE_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0075;
inline constexpr uint32_t TCODE_INSTANCE_DEFINITION_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0076;
inline constexpr uint32_t TCODE_HATCHPATTERN_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0077;
inline constexpr uint32_t TCODE_LINETYPE_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0078;
inline constexpr uint32_t TCODE_TEXTURE_MAPPING_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x007A;
inline constexpr uint32_t TCODE_HISTORYRECORD_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x007B;
inline constexpr uint32_t TCODE_USER_TABLE_UUID = TCODE_TABLEREC | TCODE_CRC | 0x0080;
inline constexpr uint32_t TCODE_USER_TABLE_RECORD_HEADER = TCODE_TABLEREC | TCODE_CRC | 0x0082;
inline constexpr uint32_t TCODE_USER_RECORD = TCODE_TABLEREC | 0x0081;

inline constexpr uint32_t TCODE_OBJECT_RECORD = TCODE_TABLEREC | TCODE_CRC | 0x0070;
inline constexpr uint32_t TCODE_OBJECT_RECORD_TYPE = TCODE_INTERFACE | TCODE_SHORT | 0x0071;
inline constexpr uint32_t TCODE_OBJECT_RECORD_ATTRIBUTES = TCODE_INTERFACE | TCODE_CRC | 0x0072;
inline constexpr uint32_t TCODE_OBJECT_RECORD_ATTRIBUTES_USERDATA = TCODE_INTERFACE | 0x0073;
inline constexpr uint32_t TCODE_OBJECT_RECORD_END = TCODE_INTERFACE | TCODE_SHORT | 0x007F;

inline constexpr uint32_t TCODE_OPENNURBS_CLASS = TCODE_OPENNURBS_OBJECT | 0x7FFA;
inline constexpr uint32_t TCODE_OPENNURBS_CLASS_UUID = TCODE_OPENNURBS_OBJECT | TCODE_CRC | 0x7FFB;
inline constexpr uint32_t TCODE_OPENNURBS_CLASS_DATA = TCODE_OPENNURBS_OBJECT | TCODE_CRC | 0x7FFC;
inline constexpr uint32_t TCODE_OPENNURBS_CLASS_USERDATA = TCODE_OPENNURBS_OBJECT | 0x7FFD;
inline constexpr uint32_t TCODE_OPENNURBS_CLASS_USERDATA_HEADER = TCODE_OPENNURBS_OBJECT | TCODE_CRC | 0x7FF9;
inline constexpr uint32_t TCODE_OPENNURBS_CLASS_END = TCODE_OPENNURBS_OBJECT | TCODE_SHORT | 0x7FFF;

enum class ON_ArchiveMode_Type { Read3dm, Write3dm };

// One record of a table kept as it was read: the record chunk's typecode and content. `object` is the
// record's decoded object when its first class chunk could be read (an ON_UnknownObject for classes this
// build does not know), else null.
struct ON_3dmRecord {
    uint32_t typecode = 0;
    std::vector<uint8_t> data;
    uint32_t crc = 0;
    int chunk_length_size = 8;
    int archive_version = 0;
    std::shared_ptr<ON_Object> object;
};

// A user table: the plug-in id and the record bytes.
struct ON_3dmUserTable {
    ON_UUID plugin_id;
    bool last_saved_as_goo = false;
    int archive_3dm_version = 0;
    unsigned int archive_opennurbs_version = 0;
    std::vector<uint8_t> data;
};

class ON_BinaryArchive {
public:
    explicit ON_BinaryArchive(ON_ArchiveMode_Type mode);
    virtual ~ON_BinaryArchive();
    ON_BinaryArchive(const ON_BinaryArchive&) = delete;
    ON_BinaryArchive& operator=(const ON_BinaryArchive&) = delete;

    ON_ArchiveMode_Type Mode() const { return m_mode; }
    bool ReadMode() const { return m_mode == ON_ArchiveMode_Type::Read3dm; }
    bool WriteMode() const { return m_mode == ON_ArchiveMode_Type::Write3dm; }

    // Device operations a derived archive supplies.
    virtual size_t CurrentPosition() const = 0;
    // Fails, position unchanged, when the new position would lie outside the device.
    virtual bool SeekFromCurrentPosition(int64_t offset) = 0;
    virtual bool SeekFromStart(uint64_t offset) = 0;
    virtual bool AtEnd() const = 0;

    // Archive version: 1 to 4 (4-byte chunk lengths), 50, 60, 70, 80 (8-byte chunk lengths). Set by
    // Read3dmStartSection and Write3dmStartSection.
    int Archive3dmVersion() const { return m_3dm_version; }
    void SetArchive3dmVersion(int version) { m_3dm_version = version; }
    unsigned int ArchiveOpenNURBSVersion() const { return m_opennurbs_version; }
    // Writing: the library version the properties name, which tells readers the layouts of the records
    // (0: this library's, g_file3dmOpenNurbsVersion).
    void SetArchiveOpenNURBSVersion(unsigned int version) { m_opennurbs_version = version; }
    int SizeofChunkLength() const { return m_3dm_version >= 50 ? 8 : 4; }
    // CRCs cover the bytes a chunk holds directly (not its sub-chunks); they are checked when a chunk is
    // read to its end. On by default.
    void SetVerifyCrc(bool verify) { m_verify_crc = verify; }

    // Errors: the first message is kept; the count tells how many occurred.
    bool HasError() const { return m_error_count > 0; }
    int ErrorCount() const { return m_error_count; }
    const std::string& ErrorMessage() const { return m_error_message; }
    void ReportError(const std::string& message);
    // Reading cannot go on (a chunk header that does not fit, a failed device).
    bool IsFatal() const { return m_fatal; }

    // Primitives (little-endian). Reads fail when the value does not fit in the current chunk.
    bool ReadByte(size_t count, void* buffer);
    bool ReadChar(uint8_t* value);
    bool ReadChar(char* value);
    bool ReadBool(bool* value);
    bool ReadShort(int16_t* value);
    bool ReadInt(int32_t* value);
    bool ReadInt(size_t count, int32_t* values);
    bool ReadInt(uint32_t* value);
    bool ReadInt64(int64_t* value);
    bool ReadFloat(float* value);
    bool ReadDouble(double* value);
    bool ReadDouble(size_t count, double* values);
    bool ReadUuid(ON_UUID& value);
    bool ReadColor(ON_Color& value);
    bool ReadPoint(ON_3dPoint& value);
    bool ReadInterval(ON_Interval& value);
    bool ReadPlane(ON_Plane& value);
    bool ReadLine(ON_Line& value);
    bool ReadCircle(ON_Circle& value);
    bool ReadArc(ON_Arc& value);
    bool ReadBoundingBox(ON_BoundingBox& value);
    bool ReadXform(ON_Xform& value);
    // Counted UTF-16 text (the count includes the terminating zero unit); the text ends at the first zero.
    bool ReadString(platform::WString& value);
    // Counted 8-bit text.
    bool ReadString(std::string& value);
    bool ReadArray(std::vector<int32_t>& values);
    bool ReadArray(std::vector<double>& values);
    bool ReadArray(std::vector<ON_3dPoint>& values);
    // Size-prefixed byte block: u32 count then the bytes.
    bool ReadBytesBlock(std::vector<uint8_t>& values);

    bool WriteByte(size_t count, const void* buffer);
    bool WriteChar(uint8_t value);
    bool WriteBool(bool value);
    bool WriteShort(int16_t value);
    bool WriteInt(int32_t value);
    bool WriteInt(size_t count, const int32_t* values);
    bool WriteInt(uint32_t value);
    bool WriteInt64(int64_t value);
    bool WriteFloat(float value);
    bool WriteDouble(double value);
    bool WriteDouble(size_t count, const double* values);
    bool WriteUuid(const ON_UUID& value);
    bool WriteColor(const ON_Color& value);
    bool WritePoint(const ON_3dPoint& value);
    bool WriteInterval(const ON_Interval& value);
    bool WritePlane(const ON_Plane& value);
    bool WriteLine(const ON_Line& value);
    bool WriteCircle(const ON_Circle& value);
    bool WriteArc(const ON_Arc& value);
    bool WriteBoundingBox(const ON_BoundingBox& value);
    bool WriteXform(const ON_Xform& value);
    // Writes n = length + 1 and the units with the terminating zero; n = 0 for an empty text.
    bool WriteString(platform::WStringView value);
    bool WriteString(const std::string& value);
    bool WriteArray(const std::vector<int32_t>& values);
    bool WriteArray(const std::vector<double>& values);
    bool WriteArray(const std::vector<ON_3dPoint>& values);
    bool WriteBytesBlock(const std::vector<uint8_t>& values);

    // Chunks. A short chunk (TCODE_SHORT set) carries its value in the length field and has no data.
    bool BeginRead3dmChunk(uint32_t* typecode, int64_t* value);
    // Begins a chunk that must have the given typecode.
    bool BeginRead3dmChunk(uint32_t expected_typecode, int64_t* value = nullptr);
    // Begins a chunk of the given typecode whose data starts with two 32-bit version numbers.
    bool BeginRead3dmChunk(uint32_t expected_typecode, int* major_version, int* minor_version);
    // Skips what is left of the current chunk.
    bool EndRead3dmChunk();
    // Typecode and value of the next chunk; the position does not move.
    bool PeekAt3dmChunkType(uint32_t* typecode, int64_t* value);
    // Reads what is left of the current chunk as bytes and gives the chunk's stored CRC (0 for a chunk
    // without one). The CRC is not checked: it covers only the bytes outside the sub-chunks, which raw
    // bytes do not tell apart; writing the same bytes back with WriteRawChunkContent keeps it valid.
    bool ReadRawChunkContent(std::vector<uint8_t>& bytes, uint32_t* stored_crc);
    // Writes bytes that form the whole content of the current chunk, with the CRC they were read with.
    bool WriteRawChunkContent(const std::vector<uint8_t>& bytes, uint32_t crc);
    // Bytes left to read in the current chunk (its CRC excluded), or in the archive at top level.
    uint64_t RemainingInChunk() const;
    int ChunkDepth() const { return int(m_chunks.size()); }

    bool BeginWrite3dmChunk(uint32_t typecode, int64_t value = 0);
    bool BeginWrite3dmChunk(uint32_t typecode, int major_version, int minor_version);
    bool EndWrite3dmChunk();

    // One byte: major * 16 + minor.
    bool Write3dmChunkVersion(int major_version, int minor_version);
    bool Read3dmChunkVersion(int* major_version, int* minor_version);

    // Records.
    // Reads a class chunk. Returns 1 for a known class, 2 for an unknown class kept as bytes
    // (ON_UnknownObject), 0 on failure.
    int ReadObject(std::unique_ptr<ON_Object>& object);
    bool WriteObject(const ON_Object& object);
    // Reads the user-data chunks that follow in the current chunk up to the class end mark.
    bool ReadObjectUserData(ON_Object& object);
    bool WriteObjectUserData(const ON_Object& object);

    // Sections.
    bool Read3dmStartSection(int* version, platform::WString& comment);
    bool Read3dmProperties(ON_3dmProperties& properties);
    bool Read3dmSettings(ON_3dmSettings& settings);

    // Finds the table with the given typecode: chunks before it are skipped; false, position unchanged,
    // when the archive reaches a later table or its end first.
    bool BeginRead3dmTable(uint32_t table_typecode);
    // Skips the rest of the table.
    bool EndRead3dmTable(uint32_t table_typecode);
    // Each returns 1 for a record read, 0 at the end of the table, -1 for a damaged record that was skipped
    // (reading may go on) and -2 when the table cannot be read further.
    int Read3dmLayer(std::unique_ptr<ON_Layer>& layer);
    int Read3dmObject(std::unique_ptr<ON_Object>& object, ON_3dmObjectAttributes* attributes);
    // Any record of the current table, kept as bytes (and decoded when its class is known).
    int Read3dmRecord(ON_3dmRecord& record);

    // User tables. Begin finds the next user table and leaves the archive inside its record, so the
    // plug-in's data is read with the primitives; End skips the rest of the table.
    bool BeginRead3dmUserTable(ON_UUID& plugin_id, bool* last_saved_as_goo = nullptr,
                               int* archive_3dm_version = nullptr,
                               unsigned int* archive_opennurbs_version = nullptr);
    bool EndRead3dmUserTable();
    bool Read3dmAnyUserTable(ON_3dmUserTable& table);
    // Reads the end mark; false when the archive has none or its stored length differs.
    bool Read3dmEndMark(uint64_t* file_length);

    bool Write3dmStartSection(int version, platform::WStringView comment);
    bool Write3dmProperties(const ON_3dmProperties& properties);
    bool Write3dmSettings(const ON_3dmSettings& settings);
    bool BeginWrite3dmTable(uint32_t table_typecode);
    bool EndWrite3dmTable(uint32_t table_typecode);
    bool Write3dmLayer(const ON_Layer& layer);
    bool Write3dmObject(const ON_Object& object, const ON_3dmObjectAttributes* attributes);
    // Writes a kept record; false (nothing written) when it came from an archive of another chunk-length
    // size.
    bool Write3dmRecord(const ON_3dmRecord& record);
    bool BeginWrite3dmUserTable(const ON_UUID& plugin_id);
    bool EndWrite3dmUserTable();
    bool Write3dmAnyUserTable(const ON_3dmUserTable& table);
    bool Write3dmEndMark();

protected:
    // Size of the device when it is known; bounds reads outside any chunk.
    virtual bool KnownSize(uint64_t* size) const {
        (void)size;
        return false;
    }
    virtual size_t Read(size_t count, void* buffer) = 0;
    virtual size_t Write(size_t count, const void* buffer) = 0;
    virtual bool Flush() = 0;

private:
    struct Chunk {
        uint32_t typecode = 0;
        int64_t value = 0;
        uint64_t data_begin = 0; // reading: device offset; writing: buffer offset
        uint64_t data_end = 0;   // reading: end of data including the CRC
        bool crc = false;
        uint32_t crc_value = 0; // CRC of the bytes read or written directly in this chunk
    };
    uint64_t ContentEnd() const;
    bool CheckRead(uint64_t count);
    bool ReadChunkHeader(uint32_t* typecode, int64_t* value);
    bool DeviceCanReach(uint64_t offset);
    bool SkipChunk();
    bool FlushWriteBuffer();
    int ReadRecordChunk(uint32_t record_typecode, std::vector<uint8_t>& data, uint32_t* typecode);
    bool ReadUserDataChunk(ON_Object& object);
    bool WriteUserDataChunk(const ON_UserData& data);
    int TableOrder(uint32_t typecode) const;

    ON_ArchiveMode_Type m_mode;
    int m_3dm_version = 0;
    unsigned int m_opennurbs_version = 0;
    bool m_verify_crc = true;
    std::vector<Chunk> m_chunks;
    std::vector<uint8_t> m_wbuf;
    uint64_t m_written_total = 0;
    int m_error_count = 0;
    bool m_fatal = false;
    std::string m_error_message;
    bool m_in_user_table = false;
    bool m_in_header = false;
};

// zlib's CRC-32, the one the archive uses.
uint32_t ON_CRC32(uint32_t current_crc, const void* data, size_t count);

// Version of this library's writer as stored in the properties.
// The form is YYYYMMDDn with n the major version of the writer: readers refuse a version whose n is 0.
inline constexpr unsigned int g_file3dmOpenNurbsVersion = 201212105;
