/*
 * Keeps the program's own data in 3DM archives in two forms. Small user-data objects hang on
 * archive records: the Set functions attach or remove them, the Get functions look them up by
 * class id, and the archive calls their Read and Write. The other form is a binary user table of
 * view options and background images, which ReadOwnUserTable parses and WriteOwnUserTableBytes
 * builds, so the two must agree on the byte layout. Register3dmUserDataClasses has to run before
 * such records are read, because the archive creates objects through the class registry.
 * ResolveBackgroundImagePath finds the picture file for a stored name.
 */
#include "document/UserData3dm.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/FileUtilities.h"
#include "file3dm/ON_BinaryArchive.h"
#include "file3dm/ON_MemoryArchive.h"

// These ids are written into files and are also the lookup key of the accessors, so a changed
// value would cut off the data in files already saved.
const ON_UUID UUIDUserData::g_classId = ON_UUID::Parse("BF9D774C-B90C-4419-AA63-F39827CC72E2");
const ON_UUID OuterShellUserData::g_classId = ON_UUID::Parse("E461FBFC-C056-4f84-ACA6-73E37F8698E3");
const ON_UUID CavityUserData::g_classId = ON_UUID::Parse("F155C8D1-8E73-4012-9624-CAF6F65E0180");
const ON_UUID FlagsUserData::g_classId = ON_UUID::Parse("D0D33C41-9A63-4020-AD1D-9A56A7B809AA");
const ON_UUID HistoryUserData::g_classId = ON_UUID::Parse("4883A0CF-967D-4316-ABBB-B3DEDB9681CC");
const ON_UUID ObjectStateUserData::g_classId = ON_UUID::Parse("1FB26AE4-08EE-4183-A36A-91F7C52595DE");
const ON_UUID g_ownUserTablePluginId = ON_UUID::Parse("0F997D5A-000D-4CAA-819A-8117C8138A8A");

namespace {

// Factory for the class registry. It returns a raw pointer, so whoever calls it takes ownership.
template <class T> ON_Object* CreateUserData() {
    return new T;
}

bool SetDescription(platform::WString& description, const char16_t* text) {
    description = text;
    return true;
}

// The id finds the entry and the cast confirms its C++ type, so null means either that no entry
// has the id or that the entry is of another class.
template <class T> T* FindUserData(const ON_Object& object) {
    return dynamic_cast<T*>(object.GetUserData(T::g_classId));
}

// Gives the setters a T to write into: the one on the object is reused, else a new one is
// attached. The object owns it, so the reference must not be kept past a detach.
template <class T> T& AttachedUserData(ON_Object& object) {
    if (T* data = FindUserData<T>(object))
        return *data;
    // An entry with this id that is not a T fails the cast above. It is removed so that the new
    // entry does not share the id with it.
    object.DetachUserData(T::g_classId);
    auto data = std::make_unique<T>();
    // Taken before the move, since data is null afterwards.
    T* raw = data.get();
    object.AttachUserData(std::move(data));
    return *raw;
}

} // namespace

// Build3dmModel calls this at the start of each save, so repeated calls are normal. call_once also
// makes concurrent first callers wait until the registration is complete.
void Register3dmUserDataClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ON_RegisterClassId("UUIDUserData", "ON_UserData", CreateUserData<UUIDUserData>,
                           UUIDUserData::g_classId);
        ON_RegisterClassId("OuterShellUserData", "ON_UserData", CreateUserData<OuterShellUserData>,
                           OuterShellUserData::g_classId);
        ON_RegisterClassId("CavityUserData", "ON_UserData", CreateUserData<CavityUserData>,
                           CavityUserData::g_classId);
        ON_RegisterClassId("FlagsUserData", "ON_UserData", CreateUserData<FlagsUserData>,
                           FlagsUserData::g_classId);
        ON_RegisterClassId("HistoryUserData", "ON_UserData", CreateUserData<HistoryUserData>,
                           HistoryUserData::g_classId);
        ON_RegisterClassId("ObjectStateUserData", "ON_UserData", CreateUserData<ObjectStateUserData>,
                           ObjectStateUserData::g_classId);
    });
}

// The base class's m_userdata_uuid must equal g_classId: FindUserData searches by the one, and
// CopyUserData in the writer compares by the other. The other five constructors follow the same
// rule.
UUIDUserData::UUIDUserData() {
    m_userdata_uuid = g_classId;
}
bool UUIDUserData::GetDescription(platform::WString& description) {
    return SetDescription(description, u"UUID");
}
// The stored data has no field tags, so Read and Write of a class must handle the same fields in
// the same order.
bool UUIDUserData::Read(ON_BinaryArchive& archive) {
    return archive.ReadUuid(m_id);
}
bool UUIDUserData::Write(ON_BinaryArchive& archive) const {
    return archive.WriteUuid(m_id);
}

OuterShellUserData::OuterShellUserData() {
    m_userdata_uuid = g_classId;
}
bool OuterShellUserData::GetDescription(platform::WString& description) {
    return SetDescription(description, u"OuterShellUserData");
}
bool OuterShellUserData::Read(ON_BinaryArchive& archive) {
    return archive.ReadInt(&m_cavityCount);
}
bool OuterShellUserData::Write(ON_BinaryArchive& archive) const {
    return archive.WriteInt(m_cavityCount);
}

CavityUserData::CavityUserData() {
    m_userdata_uuid = g_classId;
}
bool CavityUserData::GetDescription(platform::WString& description) {
    return SetDescription(description, u"CavityUserData");
}
bool CavityUserData::Read(ON_BinaryArchive& archive) {
    return archive.ReadUuid(m_outerShellId);
}
bool CavityUserData::Write(ON_BinaryArchive& archive) const {
    return archive.WriteUuid(m_outerShellId);
}

FlagsUserData::FlagsUserData() {
    m_userdata_uuid = g_classId;
}
bool FlagsUserData::GetDescription(platform::WString& description) {
    return SetDescription(description, u"FlagsUserData");
}
// The bits are not masked, so bits this program has no name for survive a read and a write.
bool FlagsUserData::Read(ON_BinaryArchive& archive) {
    return archive.ReadInt(&m_flags);
}
bool FlagsUserData::Write(ON_BinaryArchive& archive) const {
    return archive.WriteInt(m_flags);
}

HistoryUserData::HistoryUserData() {
    m_userdata_uuid = g_classId;
}
bool HistoryUserData::GetDescription(platform::WString& description) {
    return SetDescription(description, u"HistoryUserData");
}
bool HistoryUserData::Read(ON_BinaryArchive& archive) {
    // The archive's counted text: n units including the terminating zero, bounded by the chunk.
    return archive.ReadString(m_text);
}
bool HistoryUserData::Write(ON_BinaryArchive& archive) const {
    return archive.WriteString(platform::WStringView(m_text));
}

ObjectStateUserData::ObjectStateUserData() {
    m_userdata_uuid = g_classId;
}
bool ObjectStateUserData::GetDescription(platform::WString& description) {
    return SetDescription(description, u"ObjectStateUserData");
}
// Reads a 4-byte count and then that many bytes. A negative count fails, zero succeeds with no
// bytes, and m_bytes is empty after a failure.
bool ObjectStateUserData::Read(ON_BinaryArchive& archive) {
    m_bytes.clear();
    int32_t n = 0;
    if (!archive.ReadInt(&n))
        return false;
    if (n <= 0)
        return n == 0;
    // Checked before the resize, so a damaged count such as 2000000000 with 100 bytes left fails
    // here instead of allocating that much.
    if (uint64_t(n) > archive.RemainingInChunk())
        return false;
    m_bytes.resize(size_t(n));
    if (!archive.ReadByte(m_bytes.size(), m_bytes.data())) {
        m_bytes.clear();
        return false;
    }
    return true;
}
bool ObjectStateUserData::Write(ON_BinaryArchive& archive) const {
    bool ok = archive.WriteInt(int32_t(m_bytes.size()));
    // An empty block is stored as the zero count alone, which is where Read stops as well.
    if (ok && !m_bytes.empty())
        ok = archive.WriteByte(m_bytes.size(), m_bytes.data());
    return ok;
}

// Without the data id becomes nil, so the caller's old value is not left in place. The result
// tells a stored nil id from a missing one.
bool GetUUIDUserData(const ON_Object& object, ON_UUID& id) {
    if (auto* data = FindUserData<UUIDUserData>(object)) {
        id = data->m_id;
        return true;
    }
    id = ON_nil_uuid;
    return false;
}

// True when at least one bit of mask is set: with flags 5, mask 6 gives true through bit 4, and
// mask 2 gives false. Missing data counts as flags 0, which is why SetFlagsUserData can remove it
// for 0.
bool TestFlagsUserData(const ON_Object& object, std::int32_t mask) {
    auto* data = FindUserData<FlagsUserData>(object);
    return data && (data->m_flags & mask) != 0;
}

bool GetHistoryUserData(const ON_Object& object, platform::WString& text) {
    if (auto* data = FindUserData<HistoryUserData>(object)) {
        text = data->m_text;
        return true;
    }
    text.clear();
    return false;
}

// Hands out a pointer to the attached bytes, not a copy, so it holds until the data is changed or
// removed. bytes may be null when the caller just asks whether the data exists.
bool GetObjectStateUserData(const ON_Object& object, const std::vector<std::uint8_t>** bytes) {
    auto* data = FindUserData<ObjectStateUserData>(object);
    if (bytes)
        *bytes = data ? &data->m_bytes : nullptr;
    return data != nullptr;
}

// A stored count of 0 and missing data both give 0; the return value tells them apart.
bool GetOuterShellUserData(const ON_Object& object, std::int32_t& cavityCount) {
    auto* data = FindUserData<OuterShellUserData>(object);
    cavityCount = data ? data->m_cavityCount : 0;
    return data != nullptr;
}

bool GetCavityUserData(const ON_Object& object, ON_UUID& outerShellId) {
    auto* data = FindUserData<CavityUserData>(object);
    outerShellId = data ? data->m_outerShellId : ON_nil_uuid;
    return data != nullptr;
}

// A nil id is stored as a value, unlike empty flags, text or bytes, whose setters remove the data.
void SetUUIDUserData(ON_Object& object, const ON_UUID& id) {
    AttachedUserData<UUIDUserData>(object).m_id = id;
}
void SetFlagsUserData(ON_Object& object, std::int32_t flags) {
    if (flags == 0)
        object.DetachUserData(FlagsUserData::g_classId);
    else
        AttachedUserData<FlagsUserData>(object).m_flags = flags;
}
void SetHistoryUserData(ON_Object& object, platform::WStringView text) {
    if (text.empty())
        object.DetachUserData(HistoryUserData::g_classId);
    else
        AttachedUserData<HistoryUserData>(object).m_text.assign(text);
}
// The bytes come by value so that a caller can move a large record in; the last branch moves it on
// without a copy.
void SetObjectStateUserData(ON_Object& object, std::vector<std::uint8_t> bytes) {
    if (bytes.empty())
        object.DetachUserData(ObjectStateUserData::g_classId);
    else
        AttachedUserData<ObjectStateUserData>(object).m_bytes = std::move(bytes);
}
void SetOuterShellUserData(ON_Object& object, std::int32_t cavityCount) {
    AttachedUserData<OuterShellUserData>(object).m_cavityCount = cavityCount;
}
void SetCavityUserData(ON_Object& object, const ON_UUID& outerShellId) {
    AttachedUserData<CavityUserData>(object).m_outerShellId = outerShellId;
}

// ---- The user table ----

namespace {

// These numbers are the type tags stored in the table, shared by reader and writer. A new kind of
// record needs a new number, since the reader skips types it does not know.
constexpr uint32_t kViewOptionRecord_BackgroundImages = 1;
constexpr uint32_t kImageField_Properties = 1;
constexpr uint32_t kImageField_Embedded = 2;

// Reads `length` bytes into a block; false when they are not there.
bool ReadBlock(ON_BinaryArchive& archive, uint32_t length, std::vector<uint8_t>& block) {
    // Checking first keeps a damaged length from driving the resize. The table reader passes the
    // same block again and again, so its contents hold until the next call.
    if (uint64_t(length) > archive.RemainingInChunk())
        return false;
    block.resize(length);
    return length == 0 || archive.ReadByte(length, block.data());
}

// Parses a unit count, the UTF-16 units, twelve frame doubles, width, height and a hidden byte.
// The values are gathered in a local image, so a block that ends early leaves the caller's image
// as it was.
bool ReadImageProperties(const std::vector<uint8_t>& block, OwnUserTableImage& image) {
    ON_MemoryArchive in(block.data(), block.size(), 50);
    int32_t n = 0;
    // A unit takes two bytes, and the product is formed in 64 bits so that a huge n cannot wrap
    // around and pass.
    if (!in.ReadInt(&n) || n < 0 || uint64_t(n) * 2 > in.RemainingInChunk())
        return false;
    std::u16string name(size_t(n), u'\0');
    for (int32_t i = 0; i < n; ++i) {
        int16_t unit = 0;
        if (!in.ReadShort(&unit))
            return false;
        // Units above 0x7FFF arrive as negative shorts: 0x9053 is read as -28589, and the casts
        // restore it.
        name[size_t(i)] = char16_t(uint16_t(unit));
    }
    // The writer counts the terminating zero, so "a.png" arrives as 6 units and is cut back to 5.
    // Without the cut the zero would be part of the name.
    if (auto zero = name.find(u'\0'); zero != std::u16string::npos)
        name.resize(zero);
    OwnUserTableImage read;
    read.fileName = std::move(name);
    uint8_t hidden = 0;
    if (!in.ReadDouble(12, read.frame) || !in.ReadDouble(&read.width) || !in.ReadDouble(&read.height) ||
        !in.ReadChar(&hidden))
        return false;
    read.hidden = hidden != 0;
    // The embedded field may come before the properties, so its bytes are carried over before the
    // whole image is replaced.
    read.embedded = std::move(image.embedded);
    image = std::move(read);
    return true;
}

// The block has its own byte count inside; bytes beyond it are ignored. After a failed read the
// image may hold partial bytes, and the caller then discards it.
bool ReadEmbeddedImage(const std::vector<uint8_t>& block, OwnUserTableImage& image) {
    ON_MemoryArchive in(block.data(), block.size(), 50);
    int32_t n = 0;
    if (!in.ReadInt(&n) || n < 0 || uint64_t(n) > in.RemainingInChunk())
        return false;
    image.embedded.resize(size_t(n));
    return n == 0 || in.ReadByte(size_t(n), image.embedded.data());
}

// Returning false lets a caller set the message and leave in one statement. A null error discards
// the text.
bool Fail(std::string* error, const char* message) {
    if (error)
        *error = message;
    return false;
}

} // namespace

// View-option records come first, then the images, each made of typed fields. A payload is read
// whole before its type is looked at, so an unknown type is passed over and the archive stands at
// the next header.
bool ReadOwnUserTable(ON_BinaryArchive& archive, OwnUserTable& table, std::string* error) {
    // Clears what an earlier read left, so even after a failure the content comes from this
    // archive alone.
    table = OwnUserTable();
    // Each record and field header takes 8 bytes, so a count above what remains / 8 is damage.
    uint32_t count = 0;
    if (!archive.ReadInt(&count))
        return Fail(error, "the program's user table is truncated");
    // With 100 bytes left, 12 records need at least 96 and pass, while 13 need 104 and fail.
    if (count > kOwnUserTableMaxRecords || uint64_t(count) * 8 > archive.RemainingInChunk())
        return Fail(error, "the program's user table has an impossible number of view options");
    std::vector<uint8_t> block;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0, length = 0;
        if (!archive.ReadInt(&type) || !archive.ReadInt(&length) || !ReadBlock(archive, length, block))
            return Fail(error, "a view-option record of the program's user table is truncated");
        if (type == kViewOptionRecord_BackgroundImages) {
            // Bytes past the third are ignored. If the record occurs twice, the later one replaces
            // the values.
            if (block.size() < 3)
                return Fail(error, "the background-image view options are truncated");
            table.hasViewOptions = true;
            table.drawOrder = block[0];
            table.showIn = block[1];
            table.transparency = block[2];
        }
    }
    uint32_t imageCount = 0;
    if (!archive.ReadInt(&imageCount)) // tables without images end here
        return true;
    // An image takes at least the 4 bytes of its field count, hence the factor 4 here and not 8.
    if (imageCount > kOwnUserTableMaxImages || uint64_t(imageCount) * 4 > archive.RemainingInChunk())
        return Fail(error, "the program's user table has an impossible number of background images");
    for (uint32_t i = 0; i < imageCount; ++i) {
        uint32_t fieldCount = 0;
        if (!archive.ReadInt(&fieldCount) || fieldCount > kOwnUserTableMaxRecords ||
            uint64_t(fieldCount) * 8 > archive.RemainingInChunk())
            return Fail(error, "a background image of the program's user table is damaged");
        OwnUserTableImage image;
        // Tracked apart from the image, because an embedded field alone would fill it without a
        // name, frame or size.
        bool hasProperties = false;
        for (uint32_t k = 0; k < fieldCount; ++k) {
            uint32_t type = 0, length = 0;
            if (!archive.ReadInt(&type) || !archive.ReadInt(&length) || !ReadBlock(archive, length, block))
                return Fail(error, "a background-image field of the program's user table is truncated");
            if (type == kImageField_Properties) {
                if (!ReadImageProperties(block, image))
                    return Fail(error, "the properties of a background image are damaged");
                hasProperties = true;
            } else if (type == kImageField_Embedded) {
                if (!ReadEmbeddedImage(block, image))
                    return Fail(error, "the embedded picture of a background image is damaged");
            }
        }
        // An image record without properties is dropped.
        if (hasProperties)
            table.images.push_back(std::move(image));
    }
    return true;
}

bool ReadOwnUserTable(const std::vector<std::uint8_t>& bytes, int archiveVersion, OwnUserTable& table,
                      std::string* error) {
    // Wrapping the bytes in a memory archive lets both overloads share one parser and its checks.
    // A version of 0 or less becomes 50.
    ON_MemoryArchive in(bytes.data(), bytes.size(), archiveVersion > 0 ? archiveVersion : 50);
    return ReadOwnUserTable(in, table, error);
}

namespace {

// Lowest byte first, as 3DM archives store integers: 0x01020304 becomes 04 03 02 01.
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// memcpy takes the bit pattern without breaking the aliasing rules, and the shifts then give the
// low byte first whatever the byte order of the host.
void AppendDouble(std::vector<uint8_t>& out, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// The stored length counts the payload without the 8 header bytes, which is how ReadBlock takes
// it.
void AppendRecord(std::vector<uint8_t>& out, uint32_t type, const std::vector<uint8_t>& payload) {
    AppendU32(out, type);
    AppendU32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace

// The layout is the same for every archive version, so the version argument has no name and no
// effect. Without view options the first count is 0 and no record follows, and the reader leaves
// hasViewOptions false.
std::vector<std::uint8_t> WriteOwnUserTableBytes(const OwnUserTable& table, int) {
    std::vector<uint8_t> out;
    AppendU32(out, table.hasViewOptions ? 1u : 0u);
    if (table.hasViewOptions)
        AppendRecord(out, kViewOptionRecord_BackgroundImages,
                     {table.drawOrder, table.showIn, table.transparency});
    AppendU32(out, uint32_t(table.images.size()));
    for (const OwnUserTableImage& image : table.images) {
        // This field count must match the records appended below: the properties in every case,
        // the embedded picture when there are bytes.
        AppendU32(out, image.embedded.empty() ? 1u : 2u);
        // For "a.png" the payload is 4 bytes of count, 12 of name, 96 of frame, 16 of width and
        // height and 1 for hidden, 129 together.
        std::vector<uint8_t> props;
        // The name with its terminating zero unit.
        AppendU32(props, uint32_t(image.fileName.size() + 1));
        // The low byte of a unit goes first, so U+0161 becomes 61 01.
        for (char16_t c : image.fileName) {
            props.push_back(uint8_t(c & 0xFF));
            props.push_back(uint8_t(c >> 8));
        }
        props.push_back(0);
        props.push_back(0);
        for (double d : image.frame)
            AppendDouble(props, d);
        AppendDouble(props, image.width);
        AppendDouble(props, image.height);
        props.push_back(image.hidden ? 1 : 0);
        AppendRecord(out, kImageField_Properties, props);
        if (!image.embedded.empty()) {
            std::vector<uint8_t> pic;
            // The size is stored twice, as ReadEmbeddedImage expects: 1000 picture bytes give an
            // inner count of 1000 and a record length of 1004.
            AppendU32(pic, uint32_t(image.embedded.size()));
            pic.insert(pic.end(), image.embedded.begin(), image.embedded.end());
            AppendRecord(out, kImageField_Embedded, pic);
        }
    }
    return out;
}

bool WriteOwnUserTable(ON_BinaryArchive& archive, const OwnUserTable& table) {
    // The result is never empty, because the two counts alone take 8 bytes.
    std::vector<uint8_t> bytes = WriteOwnUserTableBytes(table, archive.Archive3dmVersion());
    return archive.WriteByte(bytes.size(), bytes.data());
}

platform::WString ResolveBackgroundImagePath(platform::WStringView storedName,
                                             platform::WStringView modelPath) {
    namespace fs = std::filesystem;
    if (storedName.empty())
        return {};
    // With an error code is_regular_file does not throw, so a path that cannot be examined counts
    // as absent.
    std::error_code ec;
    std::string stored = platform::ToUtf8(storedName);
    fs::path storedPath(stored);
    if (storedPath.is_absolute() && fs::is_regular_file(storedPath, ec))
        return platform::WString(storedName);
    if (modelPath.empty())
        return {};
    // Only the file name counts, whichever separators the writer used.
    size_t cut = stored.find_last_of("/\\");
    std::string fileName = cut == std::string::npos ? stored : stored.substr(cut + 1);
    // A name ending in a separator leaves nothing here, and the dot names would point at the
    // folder or its parent instead of a file in it.
    if (fileName.empty() || fileName == "." || fileName == "..")
        return {};
    fs::path folder = fs::path(platform::ToUtf8(modelPath)).parent_path();
    fs::path candidate = folder / fileName;
    if (!fs::is_regular_file(candidate, ec))
        return {};
    return platform::FromUtf8(candidate.string());
}
