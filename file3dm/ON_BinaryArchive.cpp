/*
 * Reads and writes a 3DM archive as nested chunks, from little-endian numbers up to tables,
 * objects and user data. Ordinary reads pass through ReadByte, which checks them against the
 * innermost chunk on m_chunks and updates that chunk's CRC. Writes collect in m_wbuf until the
 * outermost chunk closes, because a length stands before its data but is known only at the end.
 * The start section comes first, since it sets m_3dm_version, without which no chunk opens. Errors
 * are counted, and m_fatal marks those after which reading or writing cannot sensibly go on.
 */
#include "file3dm/ON_BinaryArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "file3dm/ON_3dmObjectAttributes.h"
#include "file3dm/ON_Layer.h"
#include "file3dm/ON_MemoryArchive.h"
#include "file3dm/ON_Object.h"
#include "file3dm/ON_UserData.h"

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(value));
    return text;
}

// A short chunk is just a header whose second field is a value instead of a length. When read it
// is still pushed on m_chunks and needs EndRead3dmChunk. When written it is not pushed, so an
// EndWrite3dmChunk after it closes the enclosing chunk.
bool IsShort(uint32_t typecode) {
    return (typecode & TCODE_SHORT) != 0;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t count) {
    const auto* bytes = static_cast<const Bytef*>(data);
    while (count > 0) {
        // zlib takes the length as a uInt, so large blocks go in pieces of at most 1 GiB, each
        // continuing from the CRC so far. A block of 2.5 GiB takes three calls.
        const uInt n = uInt(std::min<size_t>(count, 1u << 30));
        crc = uint32_t(crc32(crc, bytes, n));
        bytes += n;
        count -= n;
    }
    return crc;
}

// Marks a device whose size is unknown. Callers test for it before doing arithmetic with an end
// position.
constexpr uint64_t g_noLimit = ~uint64_t(0);
// The limit is compared with the open chunks, so the 129th nested one is refused.
constexpr size_t g_maxChunkDepth = 128;

} // namespace

uint32_t ON_CRC32(uint32_t current_crc, const void* data, size_t count) {
    return Crc32(current_crc, data, count);
}

// Takes the unread content of the innermost chunk as it stands, nested chunks included, together
// with the stored CRC, so that WriteRawChunkContent can put both back unchanged. It is meant to be
// called before other content of the chunk is read.
bool ON_BinaryArchive::ReadRawChunkContent(std::vector<uint8_t>& bytes, uint32_t* stored_crc) {
    bytes.clear();
    if (stored_crc)
        *stored_crc = 0;
    if (m_chunks.empty())
        return false;
    bytes.resize(size_t(RemainingInChunk()));
    // The flag keeps ReadByte from updating the CRC. Bytes of nested chunks do not count in the
    // outer CRC, so a sum over the whole block would not match the stored one.
    m_in_header = true;
    const bool ok = ReadByte(bytes.size(), bytes.data());
    m_in_header = false;
    if (!ok)
        return false;
    Chunk& chunk = m_chunks.back();
    if (chunk.crc && chunk.data_end - chunk.data_begin >= 4) {
        uint8_t b[4] = {};
        const size_t pos = CurrentPosition();
        if (Read(4, b) != 4)
            return false;
        // Going back to the start of the CRC leaves the position where EndRead3dmChunk expects it,
        // four bytes before the end.
        SeekFromStart(pos);
        // EndRead3dmChunk will compare the stored value with this copy of it, so the content of a
        // raw chunk is not verified here.
        chunk.crc_value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        if (stored_crc)
            *stored_crc = chunk.crc_value;
    }
    return true;
}

// Appends content and sets the CRC that EndWrite3dmChunk will store, instead of computing one. The
// bytes must therefore be the chunk's whole content. In a chunk without a CRC the value is not
// used.
bool ON_BinaryArchive::WriteRawChunkContent(const std::vector<uint8_t>& bytes, uint32_t crc) {
    if (!WriteMode() || m_chunks.empty())
        return false;
    m_wbuf.insert(m_wbuf.end(), bytes.begin(), bytes.end());
    m_chunks.back().crc_value = crc;
    return true;
}

ON_BinaryArchive::ON_BinaryArchive(ON_ArchiveMode_Type mode) : m_mode(mode) {}

ON_BinaryArchive::~ON_BinaryArchive() = default;

// Keeps the message of the first error, since later ones often only follow from it, and counts
// them all.
void ON_BinaryArchive::ReportError(const std::string& message) {
    if (m_error_count == 0)
        m_error_message = message;
    ++m_error_count;
}

// ---- bounds ----------------------------------------------------------------------------------------

uint64_t ON_BinaryArchive::ContentEnd() const {
    if (m_chunks.empty()) {
        // Outside a chunk the archive's own size is the bound, if the device knows it.
        uint64_t size = 0;
        return KnownSize(&size) ? size : g_noLimit;
    }
    const Chunk& c = m_chunks.back();
    // The trailing CRC is not content. A CRC chunk with data from 100 to 150 ends at 146 for its
    // readers. A chunk too small to hold a CRC keeps its full range.
    return c.crc && c.data_end - c.data_begin >= 4 ? c.data_end - 4 : c.data_end;
}

uint64_t ON_BinaryArchive::RemainingInChunk() const {
    const uint64_t end = ContentEnd();
    const uint64_t pos = CurrentPosition();
    if (end == g_noLimit)
        return g_noLimit;
    // A position past the end gives 0 instead of wrapping round to a huge unsigned number.
    return pos < end ? end - pos : 0;
}

// Tests a request before bytes are read or memory is reserved. Running past a chunk is not fatal,
// because EndRead3dmChunk can still move to the chunk's end and the caller can go on with the next
// one.
bool ON_BinaryArchive::CheckRead(uint64_t count) {
    if (!ReadMode()) {
        ReportError("read on an archive that is being written");
        return false;
    }
    const uint64_t end = ContentEnd();
    // The count is compared with the remaining distance, because position plus count could
    // overflow. The position is tested first, since the unsigned difference would wrap. With end
    // 146 and position 140, 6 bytes pass and 7 fail.
    if (end != g_noLimit && (CurrentPosition() > end || count > end - CurrentPosition())) {
        ReportError(m_chunks.empty() ? std::string("read past the end of the archive")
                                     : "read past the end of chunk " + Hex(m_chunks.back().typecode));
        return false;
    }
    return true;
}

// Finds out by seeking whether an offset exists, for devices without a known size, and puts the
// position back afterwards.
bool ON_BinaryArchive::DeviceCanReach(uint64_t offset) {
    const size_t saved = CurrentPosition();
    const bool ok = SeekFromStart(offset);
    SeekFromStart(saved);
    return ok;
}

// ---- primitives ------------------------------------------------------------------------------------

bool ON_BinaryArchive::ReadByte(size_t count, void* buffer) {
    // An empty read succeeds without touching the buffer, so callers can pass the data pointer of
    // an empty vector.
    if (count == 0)
        return true;
    if (!CheckRead(count))
        return false;
    // The bounds check has passed, so a short read means that the device holds less than the chunk
    // lengths promise. No later position can be relied on, hence the fatal mark.
    if (Read(count, buffer) != count) {
        ReportError("unexpected end of the archive");
        m_fatal = true;
        return false;
    }
    // Only the innermost chunk's CRC is updated, so a parent's CRC covers just the bytes read
    // directly in it and not those of its children. WriteByte follows the same rule.
    if (!m_chunks.empty() && m_chunks.back().crc && !m_in_header)
        m_chunks.back().crc_value = Crc32(m_chunks.back().crc_value, buffer, count);
    return true;
}

bool ON_BinaryArchive::ReadChar(uint8_t* value) {
    return ReadByte(1, value);
}
bool ON_BinaryArchive::ReadChar(char* value) {
    return ReadByte(1, value);
}

bool ON_BinaryArchive::ReadBool(bool* value) {
    uint8_t c = 0;
    if (!ReadChar(&c))
        return false;
    *value = c != 0;
    return true;
}

// The value is put together from bytes, low byte first, so the result does not depend on the byte
// order of the machine. The wider readers do the same.
bool ON_BinaryArchive::ReadShort(int16_t* value) {
    uint8_t b[2];
    if (!ReadByte(2, b))
        return false;
    *value = int16_t(b[0] | b[1] << 8);
    return true;
}

bool ON_BinaryArchive::ReadInt(uint32_t* value) {
    uint8_t b[4];
    if (!ReadByte(4, b))
        return false;
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ON_BinaryArchive::ReadInt(int32_t* value) {
    uint32_t u = 0;
    if (!ReadInt(&u))
        return false;
    *value = int32_t(u);
    return true;
}

// Reads one value at a time without checking the total first, so after a failure the values read
// before it remain in the array.
bool ON_BinaryArchive::ReadInt(size_t count, int32_t* values) {
    for (size_t i = 0; i < count; ++i)
        if (!ReadInt(&values[i]))
            return false;
    return true;
}

bool ON_BinaryArchive::ReadInt64(int64_t* value) {
    uint8_t b[8];
    if (!ReadByte(8, b))
        return false;
    uint64_t u = 0;
    // Starting with b[7] leaves b[0] as the lowest byte: the bytes 1, 2 and six zeros give 0x0201,
    // which is 513.
    for (int i = 7; i >= 0; --i)
        u = u << 8 | b[i];
    *value = int64_t(u);
    return true;
}

bool ON_BinaryArchive::ReadFloat(float* value) {
    uint32_t u = 0;
    if (!ReadInt(&u))
        return false;
    // Copying the bits keeps the exact value, which a numeric conversion from the integer would
    // not.
    std::memcpy(value, &u, 4);
    return true;
}

bool ON_BinaryArchive::ReadDouble(double* value) {
    int64_t u = 0;
    if (!ReadInt64(&u))
        return false;
    std::memcpy(value, &u, 8);
    return true;
}

bool ON_BinaryArchive::ReadDouble(size_t count, double* values) {
    // Checking the total first lets a block that is too long for the chunk fail before a value is
    // stored.
    if (!CheckRead(uint64_t(count) * 8))
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!ReadDouble(&values[i]))
            return false;
    return true;
}

// Data1 to Data3 are little-endian numbers and Data4 is plain bytes, so the stored order differs
// from the text form. The id CF33BE2A-09B4-... begins with the bytes 2A BE 33 CF B4 09.
bool ON_BinaryArchive::ReadUuid(ON_UUID& value) {
    uint32_t d1 = 0;
    int16_t d2 = 0, d3 = 0;
    if (!ReadInt(&d1) || !ReadShort(&d2) || !ReadShort(&d3) || !ReadByte(8, value.Data4.data()))
        return false;
    value.Data1 = d1;
    value.Data2 = uint16_t(d2);
    value.Data3 = uint16_t(d3);
    return true;
}

bool ON_BinaryArchive::ReadColor(ON_Color& value) {
    return ReadInt(&value.m_color);
}

bool ON_BinaryArchive::ReadPoint(ON_3dPoint& value) {
    return ReadDouble(&value.x) && ReadDouble(&value.y) && ReadDouble(&value.z);
}

bool ON_BinaryArchive::ReadInterval(ON_Interval& value) {
    return ReadDouble(2, value.m_t);
}

// A plane takes 16 doubles, 128 bytes. The equation is taken as stored and not recomputed from
// origin and z axis.
bool ON_BinaryArchive::ReadPlane(ON_Plane& value) {
    return ReadPoint(value.origin) && ReadPoint(value.xaxis) && ReadPoint(value.yaxis) &&
           ReadPoint(value.zaxis) && ReadDouble(&value.plane_equation.a) &&
           ReadDouble(&value.plane_equation.b) && ReadDouble(&value.plane_equation.c) &&
           ReadDouble(&value.plane_equation.d);
}

bool ON_BinaryArchive::ReadLine(ON_Line& value) {
    return ReadPoint(value.from) && ReadPoint(value.to);
}

bool ON_BinaryArchive::ReadCircle(ON_Circle& value) {
    // Three points on the circle follow; they only served older readers.
    ON_3dPoint legacy[3];
    // The three points are dropped but must be read, since the next field, such as an arc's angle
    // interval, starts after them.
    return ReadPlane(value.plane) && ReadDouble(&value.radius) && ReadPoint(legacy[0]) &&
           ReadPoint(legacy[1]) && ReadPoint(legacy[2]);
}

bool ON_BinaryArchive::ReadArc(ON_Arc& value) {
    return ReadCircle(value) && ReadInterval(value.m_angle);
}

bool ON_BinaryArchive::ReadBoundingBox(ON_BoundingBox& value) {
    return ReadPoint(value.m_min) && ReadPoint(value.m_max);
}

bool ON_BinaryArchive::ReadXform(ON_Xform& value) {
    return ReadDouble(16, &value.m_xform[0][0]);
}

// The stored count is in 16-bit units and includes the terminating zero, while 0 stands for an
// empty string with no terminator.
bool ON_BinaryArchive::ReadString(platform::WString& value) {
    value.clear();
    uint32_t count = 0;
    if (!ReadInt(&count))
        return false;
    if (count == 0)
        return true;
    // The size is tested before the allocation, because a wrong count could otherwise ask for up
    // to 8 GiB.
    if (!CheckRead(uint64_t(count) * 2))
        return false;
    std::vector<uint8_t> bytes(size_t(count) * 2);
    if (!ReadByte(bytes.size(), bytes.data()))
        return false;
    value.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t c = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        // The text ends at the first zero, but the whole block has been read by now, so the
        // position is right for the next field.
        if (c == 0)
            break;
        value.push_back(c);
    }
    return true;
}

// The byte version of the reader above: the count includes the terminator, and the text is cut at
// the first zero. The bytes are kept as stored, with no change of encoding.
bool ON_BinaryArchive::ReadString(std::string& value) {
    value.clear();
    uint32_t count = 0;
    if (!ReadInt(&count))
        return false;
    if (count == 0)
        return true;
    if (!CheckRead(count))
        return false;
    value.resize(count);
    if (!ReadByte(count, value.data()))
        return false;
    const size_t zero = value.find('\0');
    if (zero != std::string::npos)
        value.resize(zero);
    return true;
}

bool ON_BinaryArchive::ReadArray(std::vector<int32_t>& values) {
    values.clear();
    int32_t count = 0;
    if (!ReadInt(&count))
        return false;
    // The sign is tested first, because -1 converted to unsigned would become a huge count.
    // CheckRead reports its own failure, so a message is added here just for a negative count.
    if (count < 0 || !CheckRead(uint64_t(count) * 4)) {
        if (count < 0)
            ReportError("negative array count");
        return false;
    }
    values.resize(size_t(count));
    return ReadInt(values.size(), values.data());
}

bool ON_BinaryArchive::ReadArray(std::vector<double>& values) {
    values.clear();
    int32_t count = 0;
    if (!ReadInt(&count))
        return false;
    if (count < 0 || !CheckRead(uint64_t(count) * 8)) {
        if (count < 0)
            ReportError("negative array count");
        return false;
    }
    values.resize(size_t(count));
    return ReadDouble(values.size(), values.data());
}

bool ON_BinaryArchive::ReadArray(std::vector<ON_3dPoint>& values) {
    values.clear();
    int32_t count = 0;
    if (!ReadInt(&count))
        return false;
    // A point is three doubles, 24 bytes, so 10 points need 240 bytes left in the chunk before the
    // vector is resized.
    if (count < 0 || !CheckRead(uint64_t(count) * 24)) {
        if (count < 0)
            ReportError("negative array count");
        return false;
    }
    values.resize(size_t(count));
    for (auto& p : values)
        if (!ReadPoint(p))
            return false;
    return true;
}

// Unlike the array readers this one has an unsigned count, and it counts bytes.
bool ON_BinaryArchive::ReadBytesBlock(std::vector<uint8_t>& values) {
    values.clear();
    uint32_t count = 0;
    if (!ReadInt(&count))
        return false;
    if (!CheckRead(count))
        return false;
    values.resize(count);
    return ReadByte(count, values.data());
}

// The common path for written content. Chunk headers, stored CRCs and raw content go straight into
// m_wbuf instead, because they must not change the running CRC.
bool ON_BinaryArchive::WriteByte(size_t count, const void* buffer) {
    if (!WriteMode()) {
        ReportError("write on an archive that is being read");
        return false;
    }
    const auto* b = static_cast<const uint8_t*>(buffer);
    m_wbuf.insert(m_wbuf.end(), b, b + count);
    // Outside a chunk there is no length to fill in later, so the bytes go to the device at once.
    if (m_chunks.empty())
        return FlushWriteBuffer();
    if (m_chunks.back().crc)
        m_chunks.back().crc_value = Crc32(m_chunks.back().crc_value, b, count);
    return true;
}

bool ON_BinaryArchive::WriteChar(uint8_t value) {
    return WriteByte(1, &value);
}
bool ON_BinaryArchive::WriteBool(bool value) {
    return WriteChar(value ? 1 : 0);
}

bool ON_BinaryArchive::WriteShort(int16_t value) {
    // The value is made unsigned before the shift, so that a negative number shifts plain bits: -2
    // is written as FE FF.
    const uint8_t b[2] = {uint8_t(value), uint8_t(uint16_t(value) >> 8)};
    return WriteByte(2, b);
}

bool ON_BinaryArchive::WriteInt(uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return WriteByte(4, b);
}

bool ON_BinaryArchive::WriteInt(int32_t value) {
    return WriteInt(uint32_t(value));
}

bool ON_BinaryArchive::WriteInt(size_t count, const int32_t* values) {
    for (size_t i = 0; i < count; ++i)
        if (!WriteInt(values[i]))
            return false;
    return true;
}

bool ON_BinaryArchive::WriteInt64(int64_t value) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = uint8_t(uint64_t(value) >> (8 * i));
    return WriteByte(8, b);
}

bool ON_BinaryArchive::WriteFloat(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return WriteInt(u);
}

bool ON_BinaryArchive::WriteDouble(double value) {
    int64_t u;
    std::memcpy(&u, &value, 8);
    return WriteInt64(u);
}

bool ON_BinaryArchive::WriteDouble(size_t count, const double* values) {
    for (size_t i = 0; i < count; ++i)
        if (!WriteDouble(values[i]))
            return false;
    return true;
}

bool ON_BinaryArchive::WriteUuid(const ON_UUID& value) {
    return WriteInt(value.Data1) && WriteShort(int16_t(value.Data2)) && WriteShort(int16_t(value.Data3)) &&
           WriteByte(8, value.Data4.data());
}

bool ON_BinaryArchive::WriteColor(const ON_Color& value) {
    return WriteInt(value.m_color);
}

bool ON_BinaryArchive::WritePoint(const ON_3dPoint& value) {
    return WriteDouble(value.x) && WriteDouble(value.y) && WriteDouble(value.z);
}

bool ON_BinaryArchive::WriteInterval(const ON_Interval& value) {
    return WriteDouble(2, value.m_t);
}

// Writes the stored equation as it is, so code that changes the origin or z axis has to call
// UpdateEquation before saving.
bool ON_BinaryArchive::WritePlane(const ON_Plane& value) {
    return WritePoint(value.origin) && WritePoint(value.xaxis) && WritePoint(value.yaxis) &&
           WritePoint(value.zaxis) && WriteDouble(value.plane_equation.a) &&
           WriteDouble(value.plane_equation.b) && WriteDouble(value.plane_equation.c) &&
           WriteDouble(value.plane_equation.d);
}

bool ON_BinaryArchive::WriteLine(const ON_Line& value) {
    return WritePoint(value.from) && WritePoint(value.to);
}

bool ON_BinaryArchive::WriteCircle(const ON_Circle& value) {
    // ReadCircle expects three points after the radius. They are computed here at angles 0, pi / 2
    // and pi, so they agree with the plane and radius being written.
    return WritePlane(value.plane) && WriteDouble(value.radius) && WritePoint(value.PointAt(0.0)) &&
           WritePoint(value.PointAt(0.5 * g_onPi)) && WritePoint(value.PointAt(g_onPi));
}

bool ON_BinaryArchive::WriteArc(const ON_Arc& value) {
    return WriteCircle(value) && WriteInterval(value.m_angle);
}

bool ON_BinaryArchive::WriteBoundingBox(const ON_BoundingBox& value) {
    return WritePoint(value.m_min) && WritePoint(value.m_max);
}

bool ON_BinaryArchive::WriteXform(const ON_Xform& value) {
    return WriteDouble(16, &value.m_xform[0][0]);
}

bool ON_BinaryArchive::WriteString(platform::WStringView value) {
    if (value.empty())
        return WriteInt(uint32_t(0));
    // The count includes the terminator: "ab" is written as 3 and then six bytes, the last two of
    // them zero.
    if (!WriteInt(uint32_t(value.size() + 1)))
        return false;
    std::vector<uint8_t> bytes((value.size() + 1) * 2, 0);
    for (size_t i = 0; i < value.size(); ++i) {
        bytes[2 * i] = uint8_t(value[i]);
        bytes[2 * i + 1] = uint8_t(value[i] >> 8);
    }
    return WriteByte(bytes.size(), bytes.data());
}

bool ON_BinaryArchive::WriteString(const std::string& value) {
    if (value.empty())
        return WriteInt(uint32_t(0));
    // c_str() ends with a zero byte, so one byte more than size() can be written from it.
    return WriteInt(uint32_t(value.size() + 1)) && WriteByte(value.size() + 1, value.c_str());
}

// The signed 32-bit count comes first and the elements follow with no padding, as ReadArray
// expects.
bool ON_BinaryArchive::WriteArray(const std::vector<int32_t>& values) {
    return WriteInt(int32_t(values.size())) && WriteInt(values.size(), values.data());
}

bool ON_BinaryArchive::WriteArray(const std::vector<double>& values) {
    return WriteInt(int32_t(values.size())) && WriteDouble(values.size(), values.data());
}

bool ON_BinaryArchive::WriteArray(const std::vector<ON_3dPoint>& values) {
    if (!WriteInt(int32_t(values.size())))
        return false;
    for (const auto& p : values)
        if (!WritePoint(p))
            return false;
    return true;
}

bool ON_BinaryArchive::WriteBytesBlock(const std::vector<uint8_t>& values) {
    return WriteInt(uint32_t(values.size())) && WriteByte(values.size(), values.data());
}

// ---- chunks ----------------------------------------------------------------------------------------

bool ON_BinaryArchive::ReadChunkHeader(uint32_t* typecode, int64_t* value) {
    // The destructor clears the flag on each return path. If it stayed set after a failed read,
    // ReadByte would stop updating CRCs for the content that follows.
    struct HeaderScope {
        bool& flag;
        explicit HeaderScope(bool& f) : flag(f) { flag = true; }
        ~HeaderScope() { flag = false; }
    } scope(m_in_header);
    if (!ReadInt(typecode))
        return false;
    if (SizeofChunkLength() == 8)
        return ReadInt64(value);
    // In an archive with 4-byte lengths the field 0xFFFFFFFF gives -1 for a short chunk and
    // 4294967295 for a long one.
    uint32_t v = 0;
    if (!ReadInt(&v))
        return false;
    // Short chunk values are signed; lengths of 4-byte archives are not.
    *value = IsShort(*typecode) ? int64_t(int32_t(v)) : int64_t(v);
    return true;
}

// Opens the next chunk, whatever its type, and leaves the position at its data. When it returns
// false nothing has been pushed on m_chunks, and when it returns true one EndRead3dmChunk must
// follow.
bool ON_BinaryArchive::BeginRead3dmChunk(uint32_t* typecode, int64_t* value) {
    if (m_3dm_version == 0) {
        ReportError("chunk read before the start section");
        return false;
    }
    if (m_chunks.size() >= g_maxChunkDepth) {
        // Records nest only a few levels deep; deeper nesting comes from damaged or hostile input and would
        // otherwise recurse without bound.
        ReportError("chunks nested too deeply");
        m_fatal = true;
        return false;
    }
    // This is the bound of the container, so it has to be taken before the new chunk is pushed.
    const uint64_t limit = ContentEnd();
    if (!ReadChunkHeader(typecode, value)) {
        m_fatal = true;
        return false;
    }
    Chunk chunk;
    chunk.typecode = *typecode;
    chunk.value = *value;
    chunk.data_begin = CurrentPosition();
    // A short chunk keeps this empty range, so reading content from it fails and ending it moves
    // nothing.
    chunk.data_end = chunk.data_begin;
    if (!IsShort(*typecode)) {
        // A child must end inside its container. With a limit of 200 and data starting at 120, a
        // length of 80 is accepted and 81 is refused. Comparing with the distance left avoids
        // overflow. Without a known limit the device is asked to seek to the end of the chunk.
        const bool fits =
            *value >= 0 && (limit == g_noLimit ? DeviceCanReach(chunk.data_begin + uint64_t(*value))
                                               : uint64_t(*value) <= limit - chunk.data_begin);
        if (!fits) {
            ReportError("chunk " + Hex(*typecode) + " at offset " + std::to_string(chunk.data_begin) +
                        " has a length that runs past its container (damaged or truncated archive)");
            m_fatal = true;
            return false;
        }
        chunk.data_end = chunk.data_begin + uint64_t(*value);
        chunk.crc = (*typecode & TCODE_CRC) != 0;
    }
    m_chunks.push_back(chunk);
    return true;
}

// Peeks first, so a chunk of another type stays unread and the caller can still handle or skip it.
// The mismatch is reported but is not fatal. When no header follows it returns false without
// adding an error.
bool ON_BinaryArchive::BeginRead3dmChunk(uint32_t expected_typecode, int64_t* value) {
    uint32_t typecode = 0;
    int64_t v = 0;
    const size_t start = CurrentPosition();
    if (!PeekAt3dmChunkType(&typecode, &v))
        return false;
    if (typecode != expected_typecode) {
        ReportError("expected chunk " + Hex(expected_typecode) + ", found " + Hex(typecode) + " at offset " +
                    std::to_string(start));
        return false;
    }
    const size_t depth = m_chunks.size();
    if (!BeginRead3dmChunk(&typecode, &v)) {
        if (m_chunks.size() > depth)
            EndRead3dmChunk();
        return false;
    }
    if (value)
        *value = v;
    return true;
}

// The two versions are 32-bit numbers at the start of the content and count in its CRC, unlike the
// packed byte of Read3dmChunkVersion. If they cannot be read the chunk is closed here, so the
// caller ends it only after a true result.
bool ON_BinaryArchive::BeginRead3dmChunk(uint32_t expected_typecode, int* major_version, int* minor_version) {
    if (!BeginRead3dmChunk(expected_typecode))
        return false;
    int32_t major = 0, minor = 0;
    if (!ReadInt(&major) || !ReadInt(&minor)) {
        EndRead3dmChunk();
        return false;
    }
    *major_version = major;
    *minor_version = minor;
    return true;
}

// Closes the innermost chunk and moves to its end, even if the content was read only in part. That
// lets a reader ignore trailing fields it does not know.
bool ON_BinaryArchive::EndRead3dmChunk() {
    if (m_chunks.empty()) {
        ReportError("chunk end without a chunk");
        return false;
    }
    const Chunk chunk = m_chunks.back();
    // The chunk comes off the stack before the checks, so the stack stays balanced when one of
    // them fails.
    m_chunks.pop_back();
    // The CRC can be compared only when the content was read exactly to its end. After a partial
    // read the running value covers too few bytes, so the comparison is left out.
    if (chunk.crc && m_verify_crc && chunk.data_end - chunk.data_begin >= 4 &&
        CurrentPosition() == chunk.data_end - 4) {
        uint8_t stored[4] = {};
        if (Read(4, stored) != 4) {
            ReportError("unexpected end of the archive");
            m_fatal = true;
            return false;
        }
        const uint32_t expected = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 |
                                  uint32_t(stored[3]) << 24;
        // Reading the stored CRC has already brought the position to the chunk's end. A mismatch
        // is therefore not fatal, and the caller can go on with the next chunk.
        if (expected != chunk.crc_value) {
            ReportError("CRC error in chunk " + Hex(chunk.typecode) + " at offset " +
                        std::to_string(chunk.data_begin));
            return false;
        }
    }
    if (CurrentPosition() == chunk.data_end)
        return true;
    if (CurrentPosition() > chunk.data_end) {
        ReportError("read past the end of chunk " + Hex(chunk.typecode));
        SeekFromStart(chunk.data_end);
        return false;
    }
    // Unread content is passed over by seeking. If that fails, the start of the next chunk cannot
    // be reached, so the error is fatal.
    if (!SeekFromStart(chunk.data_end)) {
        ReportError("cannot skip chunk " + Hex(chunk.typecode));
        m_fatal = true;
        return false;
    }
    return true;
}

// Looks at the next header and puts the position back, without changing m_chunks, the CRC or the
// error count. The reading loops use its false result as the sign that the container is finished.
bool ON_BinaryArchive::PeekAt3dmChunkType(uint32_t* typecode, int64_t* value) {
    const size_t pos = CurrentPosition();
    const uint64_t end = ContentEnd();
    if (end != g_noLimit && (pos >= end || end - pos < uint64_t(4 + SizeofChunkLength())))
        return false;
    uint8_t header[12];
    // The typecode takes 4 bytes and the value 4 or 8, so a header has 8 or 12 bytes.
    const size_t n = size_t(4 + SizeofChunkLength());
    if (Read(n, header) != n) {
        SeekFromStart(pos);
        return false;
    }
    SeekFromStart(pos);
    *typecode = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                uint32_t(header[3]) << 24;
    uint64_t v = 0;
    // Goes from the last header byte down to header[4], the lowest byte of the value, and stops
    // before the typecode.
    for (size_t i = n; i > 4; --i)
        v = v << 8 | header[i - 1];
    *value = n == 8 ? (IsShort(*typecode) ? int64_t(int32_t(uint32_t(v))) : int64_t(v)) : int64_t(v);
    return true;
}

// Opens and closes the next chunk without reading its content. The depth tells whether a chunk was
// really pushed and so has to be ended.
bool ON_BinaryArchive::SkipChunk() {
    uint32_t typecode = 0;
    int64_t value = 0;
    const size_t depth = m_chunks.size();
    const bool began = BeginRead3dmChunk(&typecode, &value);
    if (m_chunks.size() > depth)
        return EndRead3dmChunk() && began;
    return false;
}

// Starts a chunk in m_wbuf. The value is stored just for a short chunk, while a long one gets its
// length from EndWrite3dmChunk, whatever value is passed.
bool ON_BinaryArchive::BeginWrite3dmChunk(uint32_t typecode, int64_t value) {
    if (!WriteMode()) {
        ReportError("write on an archive that is being read");
        return false;
    }
    if (m_3dm_version == 0) {
        ReportError("chunk written before the start section");
        return false;
    }
    if (IsShort(typecode)) {
        // Chunk headers do not count in the enclosing chunk's CRC.
        uint8_t header[12];
        for (int i = 0; i < 4; ++i)
            header[i] = uint8_t(typecode >> (8 * i));
        for (int i = 0; i < SizeofChunkLength(); ++i)
            header[4 + i] = uint8_t(uint64_t(value) >> (8 * i));
        m_wbuf.insert(m_wbuf.end(), header, header + 4 + SizeofChunkLength());
        return m_chunks.empty() ? FlushWriteBuffer() : true;
    }
    Chunk chunk;
    chunk.typecode = typecode;
    chunk.crc = (typecode & TCODE_CRC) != 0;
    m_chunks.push_back(chunk); // keeps the buffer from being flushed while the header is written
    // Zeros hold the place of the length until EndWrite3dmChunk overwrites them.
    const uint8_t zeros[8] = {};
    const uint8_t tc[4] = {uint8_t(typecode), uint8_t(typecode >> 8), uint8_t(typecode >> 16),
                           uint8_t(typecode >> 24)};
    m_wbuf.insert(m_wbuf.end(), tc, tc + 4);
    m_wbuf.insert(m_wbuf.end(), zeros, zeros + SizeofChunkLength());
    // When writing, data_begin is an index into m_wbuf and not an archive offset. It stays valid
    // because the buffer is not flushed while a chunk is open.
    m_chunks.back().data_begin = m_wbuf.size();
    return true;
}

bool ON_BinaryArchive::BeginWrite3dmChunk(uint32_t typecode, int major_version, int minor_version) {
    return BeginWrite3dmChunk(typecode, 0) && WriteInt(int32_t(major_version)) &&
           WriteInt(int32_t(minor_version));
}

bool ON_BinaryArchive::EndWrite3dmChunk() {
    if (m_chunks.empty() || !WriteMode()) {
        ReportError("chunk end without a chunk");
        return false;
    }
    const Chunk chunk = m_chunks.back();
    // The CRC goes straight into the buffer so that it does not count in itself. It is added
    // before the length is taken: 10 bytes of content give a length of 14, which matches the 4
    // bytes ContentEnd leaves out when reading.
    if (chunk.crc) {
        const uint32_t crc = chunk.crc_value;
        const uint8_t b[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
        m_wbuf.insert(m_wbuf.end(), b, b + 4);
    }
    const uint64_t length = m_wbuf.size() - chunk.data_begin;
    if (SizeofChunkLength() == 4 && length > 0xFFFFFFFFu) {
        ReportError("chunk too long for a 4-byte length");
        return false;
    }
    // The length field stands directly before the data, so it begins 4 or 8 bytes ahead of
    // data_begin.
    const size_t at = size_t(chunk.data_begin) - size_t(SizeofChunkLength());
    for (int i = 0; i < SizeofChunkLength(); ++i)
        m_wbuf[at + i] = uint8_t(length >> (8 * i));
    m_chunks.pop_back();
    // Closing the outermost chunk makes the lengths final, so the buffer can go to the device. An
    // inner chunk stays in the buffer.
    return m_chunks.empty() ? FlushWriteBuffer() : true;
}

bool ON_BinaryArchive::FlushWriteBuffer() {
    if (m_wbuf.empty())
        return true;
    const size_t n = m_wbuf.size();
    const bool ok = Write(n, m_wbuf.data()) == n;
    // Write3dmEndMark works out the archive's length from this total, so bytes must not reach the
    // device by a path that leaves it out.
    m_written_total += n;
    m_wbuf.clear();
    if (!ok) {
        ReportError("cannot write the archive");
        m_fatal = true;
    }
    return ok;
}

bool ON_BinaryArchive::Write3dmChunkVersion(int major_version, int minor_version) {
    // Both numbers share one byte, major in the high half: version 2.2 is stored as 0x22. Each
    // must lie between 0 and 15, since higher bits are cut off.
    return WriteChar(uint8_t((major_version & 0x0F) << 4 | (minor_version & 0x0F)));
}

bool ON_BinaryArchive::Read3dmChunkVersion(int* major_version, int* minor_version) {
    uint8_t c = 0;
    if (!ReadChar(&c))
        return false;
    *major_version = c >> 4;
    *minor_version = c & 0x0F;
    return true;
}

// ---- objects and user data -------------------------------------------------------------------------

int ON_BinaryArchive::ReadObject(std::unique_ptr<ON_Object>& object) {
    // Returns 0 on failure, 1 for a known class and 2 when the data was kept raw in an
    // ON_UnknownObject. The caller's pointer is set only on success and is empty otherwise.
    object.reset();
    if (!BeginRead3dmChunk(TCODE_OPENNURBS_CLASS))
        return 0;
    ON_UUID uuid;
    bool ok = false;
    // A class record holds its id, then the class data, then optional user data and an end mark.
    // The id comes first because it decides which class reads the data.
    if (BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_UUID)) {
        ok = ReadUuid(uuid);
        ok = EndRead3dmChunk() && ok;
    }
    std::unique_ptr<ON_Object> obj;
    int rc = 0;
    if (ok) {
        const ON_ClassId* cls = ON_FindClassId(uuid);
        if (cls)
            obj.reset(cls->create());
        if (BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_DATA)) {
            if (obj) {
                ok = obj->Read(*this);
                if (!ok)
                    ReportError(std::string("cannot read the class data of ") + cls->class_name);
                rc = 1;
            } else {
                auto unknown = std::make_unique<ON_UnknownObject>();
                unknown->m_class_uuid = uuid;
                // Raw data may contain chunk headers, whose size depends on the archive. The size
                // is kept so that WriteObject can refuse an archive where it differs.
                unknown->m_source_chunk_length_size = SizeofChunkLength();
                unknown->m_source_archive_version = m_3dm_version;
                ok = ReadRawChunkContent(unknown->m_data, &unknown->m_data_crc);
                obj = std::move(unknown);
                rc = 2;
            }
            ok = EndRead3dmChunk() && ok;
        } else {
            ok = false;
        }
    }
    // ok is still true only if the class data was read, so obj points to an object here.
    if (ok)
        ok = ReadObjectUserData(*obj);
    // The class chunk is ended on failure too, which keeps the stack balanced and lets the caller
    // go on after this record.
    ok = EndRead3dmChunk() && ok;
    if (!ok)
        return 0;
    object = std::move(obj);
    return rc;
}

// Reads user data up to the end mark or the end of the chunk, and serves both objects and their
// attributes. Chunks of other types are skipped.
bool ON_BinaryArchive::ReadObjectUserData(ON_Object& object) {
    for (;;) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!PeekAt3dmChunkType(&typecode, &value))
            return true;
        if (typecode == TCODE_OPENNURBS_CLASS_USERDATA) {
            // A user data item that cannot be read is dropped and the object is kept, because its
            // chunk has been closed and the next one can be read. A fatal error ends the loop.
            if (!ReadUserDataChunk(object) && m_fatal)
                return false;
        } else {
            const bool end = typecode == TCODE_OPENNURBS_CLASS_END;
            if (!SkipChunk() && m_fatal)
                return false;
            if (end)
                return true;
        }
    }
}

bool ON_BinaryArchive::ReadUserDataChunk(ON_Object& object) {
    if (!BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA))
        return false;
    int major = 0, minor = 0;
    bool ok = Read3dmChunkVersion(&major, &minor);
    // With another major version the content is skipped by the EndRead3dmChunk at the end, and the
    // result is still true.
    if (ok && major == 2) {
        ON_UUID class_uuid, userdata_uuid, application_uuid;
        int32_t copycount = 0;
        ON_Xform xform;
        bool goo = false;
        // These defaults stay when the header has a minor version below 2, which does not store
        // the versions.
        int32_t version = m_3dm_version;
        uint32_t opennurbs_version = m_opennurbs_version;
        ok = BeginRead3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA_HEADER);
        if (ok) {
            ok = ReadUuid(class_uuid) && ReadUuid(userdata_uuid) && ReadInt(&copycount) && ReadXform(xform);
            // Each minor version adds fields at the end: 1 adds the application id, and 2 adds a
            // flag and two version numbers. A header with minor version 0 ends after the
            // transform.
            if (ok && minor >= 1)
                ok = ReadUuid(application_uuid);
            if (ok && minor >= 2)
                ok = ReadBool(&goo) && ReadInt(&version) && ReadInt(&opennurbs_version);
            ok = EndRead3dmChunk() && ok;
        }
        if (ok && BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK)) {
            const ON_ClassId* cls = ON_FindClassId(class_uuid);
            std::unique_ptr<ON_UserData> data;
            if (cls) {
                std::unique_ptr<ON_Object> created(cls->create());
                // Ownership moves to data only if the created object really is user data.
                // Otherwise created deletes it, and the payload is kept raw like that of an
                // unknown class.
                if (auto* ud = dynamic_cast<ON_UserData*>(created.get())) {
                    created.release();
                    data.reset(ud);
                }
            }
            if (data) {
                data->m_userdata_uuid = userdata_uuid;
                data->m_application_uuid = application_uuid;
                data->m_userdata_copycount = copycount;
                data->m_userdata_xform = xform;
                // A short payload leaves the class's defaults; the data is kept.
                data->Read(*this);
            } else {
                auto unknown = std::make_unique<ON_UnknownUserData>();
                unknown->m_unknownclass_uuid = class_uuid;
                unknown->m_userdata_uuid = userdata_uuid;
                unknown->m_application_uuid = application_uuid;
                unknown->m_userdata_copycount = copycount;
                unknown->m_userdata_xform = xform;
                unknown->m_source_chunk_length_size = SizeofChunkLength();
                unknown->m_3dm_version = version;
                unknown->m_opennurbs_version = opennurbs_version;
                // The payload is kept as raw bytes with its CRC, so that user data of a class not
                // registered here can be saved again.
                ok = ReadRawChunkContent(unknown->m_data, &unknown->m_data_crc);
                data = std::move(unknown);
            }
            ok = EndRead3dmChunk() && ok;
            if (ok && !object.AttachUserData(std::move(data))) {
                // A second copy of the same id: the first one stays.
            }
        } else {
            ok = false;
        }
    }
    ok = EndRead3dmChunk() && ok;
    return ok;
}

bool ON_BinaryArchive::WriteUserDataChunk(const ON_UserData& data) {
    const auto* unknown = dynamic_cast<const ON_UnknownUserData*>(&data);
    // Raw content is tied to the chunk-length size of its source archive. With another size the
    // item is left out and the result is true, so the object itself is still saved.
    if (unknown && unknown->m_source_chunk_length_size != SizeofChunkLength())
        return true; // cannot carry it
    bool ok = BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA, 0) && Write3dmChunkVersion(2, 2);
    ok = ok && BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_USERDATA_HEADER, 0);
    if (ok) {
        // The field order must match ReadUserDataChunk, and version 2.2 promises the application
        // id and the last three fields. For raw data the versions of its source archive are kept,
        // since they describe how the payload was written. Other data gets the present ones.
        ok = WriteUuid(data.ClassUuid()) && WriteUuid(data.m_userdata_uuid) &&
             WriteInt(int32_t(data.m_userdata_copycount)) && WriteXform(data.m_userdata_xform) &&
             WriteUuid(data.m_application_uuid) && WriteBool(unknown != nullptr) &&
             WriteInt(int32_t(unknown ? unknown->m_3dm_version : m_3dm_version)) &&
             WriteInt(unknown ? unknown->m_opennurbs_version : g_file3dmOpenNurbsVersion);
        ok = EndWrite3dmChunk() && ok;
    }
    ok = ok && BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 0);
    if (ok) {
        ok = data.Write(*this);
        ok = EndWrite3dmChunk() && ok;
    }
    // Closes the user data chunk itself. The header and the payload chunk were ended above.
    return EndWrite3dmChunk() && ok;
}

bool ON_BinaryArchive::WriteObjectUserData(const ON_Object& object) {
    bool ok = true;
    for (const auto& data : object.UserData())
        if (data && data->Archive())
            ok = WriteUserDataChunk(*data) && ok;
    return ok;
}

bool ON_BinaryArchive::WriteObject(const ON_Object& object) {
    if (const auto* unknown = dynamic_cast<const ON_UnknownObject*>(&object)) {
        // Tested before the class chunk is opened, so a refused object adds no bytes here.
        if (unknown->m_source_chunk_length_size != SizeofChunkLength()) {
            ReportError("a record of an unknown class read from an archive of another chunk-length size "
                        "cannot be written");
            return false;
        }
    }
    bool ok = BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS, 0);
    if (!ok)
        return false;
    ok = BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_UUID, 0) && WriteUuid(object.ClassUuid());
    ok = EndWrite3dmChunk() && ok;
    ok = ok && BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_DATA, 0);
    if (ok) {
        ok = object.Write(*this);
        ok = EndWrite3dmChunk() && ok;
    }
    ok = ok && WriteObjectUserData(object);
    // The end mark is a short chunk and opens nothing, so the EndWrite3dmChunk below closes the
    // class chunk.
    ok = ok && BeginWrite3dmChunk(TCODE_OPENNURBS_CLASS_END, 0);
    return EndWrite3dmChunk() && ok;
}

// ---- sections ----------------------------------------------------------------------------------------

bool ON_BinaryArchive::Read3dmStartSection(int* version, platform::WString& comment) {
    comment.clear();
    char header[33] = {};
    // The header has 32 bytes: 24 of fixed text and 8 for the version, padded with spaces on the
    // left.
    if (!ReadMode() || Read(32, header) != 32) {
        ReportError("not a 3DM archive: too short");
        m_fatal = true;
        return false;
    }
    if (std::memcmp(header, "3D Geometry File Format ", 24) != 0) {
        ReportError("not a 3DM archive: the header is missing");
        m_fatal = true;
        return false;
    }
    int v = 0;
    bool digits = false;
    for (int i = 24; i < 32; ++i) {
        const char c = header[i];
        // Spaces are allowed only before the first digit: "       4" gives 4 and "      50" gives
        // 50, while a space after a digit makes the version invalid. Eight digits cannot overflow
        // an int.
        if (c == ' ' && !digits)
            continue;
        if (c < '0' || c > '9') {
            v = -1;
            break;
        }
        digits = true;
        v = v * 10 + (c - '0');
    }
    // The single digits 5 to 9 are brought to the two-digit form, so 5 becomes 50 and the rest of
    // the code compares one kind of number.
    if (v >= 5 && v <= 9)
        v *= 10;
    if (!(v >= 1 && v <= 4) && !(v >= 50 && v <= 90 && v % 10 == 0)) {
        ReportError("not a 3DM archive: unsupported archive version");
        m_fatal = true;
        return false;
    }
    // Must be set before the comment is read, because BeginRead3dmChunk refuses to work while the
    // version is 0.
    m_3dm_version = v;
    if (version)
        *version = v;
    uint32_t typecode = 0;
    int64_t value = 0;
    if (PeekAt3dmChunkType(&typecode, &value) && typecode == TCODE_COMMENTBLOCK) {
        if (!BeginRead3dmChunk(TCODE_COMMENTBLOCK))
            return false;
        std::string text(size_t(RemainingInChunk()), '\0');
        const bool ok = ReadByte(text.size(), text.data());
        EndRead3dmChunk();
        if (!ok)
            return false;
        // Write3dmStartSection ends the comment with 0x1A and a zero. The text is cut at the zero
        // first, which makes the 0x1A the last character so that the loop below can remove it.
        const size_t zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
        while (!text.empty() && text.back() == '\x1a')
            text.pop_back();
        comment = platform::FromUtf8(text);
    }
    if (v >= 2) {
        // Further start-section chunks are skipped up to the first table.
        while (PeekAt3dmChunkType(&typecode, &value) && (typecode & 0xF0000000u) != TCODE_TABLE &&
               typecode != TCODE_ENDOFFILE && typecode != TCODE_ENDOFFILE_GOO)
            if (!SkipChunk())
                return false;
    }
    return !m_fatal;
}

// Gives a table's place in the archive, counted from 1, and 0 for a type not in the list.
// BeginRead3dmTable depends on this order to know when a table can no longer follow, so a new
// entry has to go in its true place.
int ON_BinaryArchive::TableOrder(uint32_t typecode) const {
    static const uint32_t order[] = {TCODE_PROPERTIES_TABLE,
                                     TCODE_SETTINGS_TABLE,
                                     TCODE_BITMAP_TABLE,
                                     TCODE_TEXTURE_MAPPING_TABLE,
                                     TCODE_MATERIAL_TABLE,
                                     TCODE_LINETYPE_TABLE,
                                     TCODE_LAYER_TABLE,
                                     TCODE_GROUP_TABLE,
                                     TCODE_FONT_TABLE,
                                     TCODE_DIMSTYLE_TABLE,
                                     TCODE_LIGHT_TABLE,
                                     TCODE_HATCHPATTERN_TABLE,
                                     TCODE_INSTANCE_DEFINITION_TABLE,
                                     TCODE_OBJECT_TABLE,
                                     TCODE_HISTORYRECORD_TABLE,
                                     TCODE_USER_TABLE,
                                     TCODE_ENDOFFILE};
    for (size_t i = 0; i < std::size(order); ++i)
        if (order[i] == typecode)
            return int(i) + 1;
    return 0;
}

// Searches forward for a table and opens it. Since it does not go back, tables must be asked for
// in archive order, and a table that was passed over is out of reach. False also means that the
// table is absent, which is not reported as an error.
bool ON_BinaryArchive::BeginRead3dmTable(uint32_t table_typecode) {
    if (!ReadMode() || m_3dm_version < 2 || m_fatal)
        return false;
    const int wanted = TableOrder(table_typecode);
    for (;;) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!PeekAt3dmChunkType(&typecode, &value))
            return false;
        if (typecode == table_typecode) {
            const size_t depth = m_chunks.size();
            if (BeginRead3dmChunk(&typecode, &value))
                return true;
            if (m_chunks.size() > depth)
                EndRead3dmChunk();
            return false;
        }
        // A later table ends the search and stays unread for the next request. Looking for the
        // layer table (7) stops at the object table (14), while the material table (5) is skipped,
        // as are types of order 0.
        const int order = TableOrder(typecode);
        if (typecode == TCODE_ENDOFFILE || typecode == TCODE_ENDOFFILE_GOO ||
            (order != 0 && wanted != 0 && order > wanted))
            return false;
        if (!SkipChunk())
            return false;
    }
}

bool ON_BinaryArchive::EndRead3dmTable(uint32_t table_typecode) {
    // Chunks opened inside the table must be closed first, or the innermost typecode does not
    // match.
    if (m_chunks.empty() || m_chunks.back().typecode != table_typecode) {
        ReportError("table end without its table");
        return false;
    }
    return EndRead3dmChunk();
}

// Returns 1 with a layer, 0 at the end of the table, -1 for a record that could not be read and -2
// after a fatal error. After -1 the caller may call again for the next record.
int ON_BinaryArchive::Read3dmLayer(std::unique_ptr<ON_Layer>& layer) {
    layer.reset();
    for (;;) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!PeekAt3dmChunkType(&typecode, &value))
            return m_fatal ? -2 : 0;
        if (typecode == TCODE_ENDOFTABLE) {
            SkipChunk();
            return 0;
        }
        if (typecode != TCODE_LAYER_RECORD) {
            if (!SkipChunk() && m_fatal)
                return -2;
            continue;
        }
        const size_t depth = m_chunks.size();
        if (!BeginRead3dmChunk(&typecode, &value)) {
            if (m_chunks.size() > depth)
                EndRead3dmChunk();
            return m_fatal ? -2 : -1;
        }
        std::unique_ptr<ON_Object> object;
        const int rc = ReadObject(object);
        const bool ended = EndRead3dmChunk();
        if (m_fatal)
            return -2;
        auto* as_layer = dynamic_cast<ON_Layer*>(object.get());
        // A layer needs result 1 from ReadObject, because data kept raw (2) is not an ON_Layer. A
        // failed end of the record chunk also rejects it.
        if (rc != 1 || !as_layer || !ended) {
            ReportError("damaged layer record");
            return -1;
        }
        // The cast succeeded, so both pointers name the same object. Releasing it first leaves
        // layer as the single owner.
        object.release();
        layer.reset(as_layer);
        return 1;
    }
}

// Uses the same results as Read3dmLayer. Attributes are optional: with a null pointer their chunks
// are skipped. Otherwise they are reset first, so values of the previous object do not carry over.
int ON_BinaryArchive::Read3dmObject(std::unique_ptr<ON_Object>& object, ON_3dmObjectAttributes* attributes) {
    object.reset();
    if (attributes)
        *attributes = ON_3dmObjectAttributes();
    for (;;) {
        uint32_t typecode = 0;
        int64_t value = 0;
        if (!PeekAt3dmChunkType(&typecode, &value))
            return m_fatal ? -2 : 0;
        if (typecode == TCODE_ENDOFTABLE) {
            SkipChunk();
            return 0;
        }
        if (typecode != TCODE_OBJECT_RECORD) {
            if (!SkipChunk() && m_fatal)
                return -2;
            continue;
        }
        const size_t depth = m_chunks.size();
        if (!BeginRead3dmChunk(&typecode, &value)) {
            if (m_chunks.size() > depth)
                EndRead3dmChunk();
            return m_fatal ? -2 : -1;
        }
        uint32_t object_type = 0;
        bool ok = true;
        std::unique_ptr<ON_Object> obj;
        // The parts of the record are told apart by type and not by position. A second class
        // chunk, unknown types and the end mark go to the last branch, which skips them.
        while (ok && PeekAt3dmChunkType(&typecode, &value)) {
            if (typecode == TCODE_OBJECT_RECORD_TYPE) {
                // The type record is a short chunk, so the peeked value already is the object type
                // and nothing remains to be read.
                object_type = uint32_t(value);
                ok = SkipChunk();
            } else if (typecode == TCODE_OPENNURBS_CLASS && !obj) {
                // Both 1 and 2 are accepted, so an object of an unknown class is returned with its
                // raw data.
                ok = ReadObject(obj) != 0;
            } else if (typecode == TCODE_OBJECT_RECORD_ATTRIBUTES && attributes) {
                ok = BeginRead3dmChunk(TCODE_OBJECT_RECORD_ATTRIBUTES);
                if (ok) {
                    ok = attributes->Read(*this);
                    if (!ok)
                        ReportError("cannot read object attributes");
                    ok = EndRead3dmChunk() && ok;
                }
            } else if (typecode == TCODE_OBJECT_RECORD_ATTRIBUTES_USERDATA && attributes) {
                ok = BeginRead3dmChunk(TCODE_OBJECT_RECORD_ATTRIBUTES_USERDATA);
                if (ok) {
                    ok = ReadObjectUserData(*attributes);
                    ok = EndRead3dmChunk() && ok;
                }
            } else {
                const bool end = typecode == TCODE_OBJECT_RECORD_END;
                ok = SkipChunk();
                if (end)
                    break;
            }
        }
        const bool ended = EndRead3dmChunk();
        if (m_fatal)
            return -2;
        if (!ok || !ended || !obj) {
            ReportError("damaged object record");
            return -1;
        }
        // Raw data cannot tell what kind of object it holds, so the type comes from the record.
        if (auto* unknown = dynamic_cast<ON_UnknownObject*>(obj.get()))
            unknown->m_object_type = ON_ObjectType_Type(object_type);
        object = std::move(obj);
        return 1;
    }
}

// Returns the next record of a table with its raw content, so that it can be written back
// unchanged, and also tries to decode an object from it. The results are those of Read3dmLayer.
int ON_BinaryArchive::Read3dmRecord(ON_3dmRecord& record) {
    record = ON_3dmRecord();
    uint32_t typecode = 0;
    int64_t value = 0;
    if (!PeekAt3dmChunkType(&typecode, &value))
        return m_fatal ? -2 : 0;
    if (typecode == TCODE_ENDOFTABLE) {
        SkipChunk();
        return 0;
    }
    const size_t depth = m_chunks.size();
    if (!BeginRead3dmChunk(&typecode, &value)) {
        if (m_chunks.size() > depth)
            EndRead3dmChunk();
        return m_fatal ? -2 : -1;
    }
    record.typecode = typecode;
    // Write3dmRecord compares this size with its own archive before it puts the raw bytes back.
    record.chunk_length_size = SizeofChunkLength();
    record.archive_version = m_3dm_version;
    bool ok = true;
    if (!(typecode & TCODE_SHORT))
        ok = ReadRawChunkContent(record.data, &record.crc);
    ok = EndRead3dmChunk() && ok;
    if (!ok)
        return m_fatal ? -2 : -1;
    // Decoding works on the copied bytes through a second archive, so a failure there does not
    // touch this archive's position or errors. The record is still returned with result 1 but
    // without an object. Only content that starts with a class chunk is tried.
    ON_MemoryArchive sub(record.data.data(), record.data.size(), m_3dm_version);
    uint32_t inner = 0;
    if (sub.PeekAt3dmChunkType(&inner, &value) && inner == TCODE_OPENNURBS_CLASS) {
        std::unique_ptr<ON_Object> object;
        if (sub.ReadObject(object) != 0)
            record.object = std::move(object);
    }
    return 1;
}

bool ON_BinaryArchive::BeginRead3dmUserTable(ON_UUID& plugin_id, bool* last_saved_as_goo,
                                             int* archive_3dm_version,
                                             unsigned int* archive_opennurbs_version) {
    plugin_id = ON_nil_uuid;
    // Closes a user table that is still open, so a caller can go from one plug-in's table to the
    // next by calling this again.
    if (m_in_user_table)
        EndRead3dmUserTable();
    if (!BeginRead3dmTable(TCODE_USER_TABLE))
        return false;
    bool goo = false;
    // Stays in force when the table has no record header, as in those BeginWrite3dmUserTable
    // writes below version 50.
    int32_t version = m_3dm_version;
    uint32_t opennurbs_version = m_opennurbs_version;
    bool ok = BeginRead3dmChunk(TCODE_USER_TABLE_UUID);
    if (ok) {
        ok = ReadUuid(plugin_id);
        uint32_t typecode = 0;
        int64_t value = 0;
        if (ok && PeekAt3dmChunkType(&typecode, &value) && typecode == TCODE_USER_TABLE_RECORD_HEADER) {
            int major = 0, minor = 0;
            if (BeginRead3dmChunk(TCODE_USER_TABLE_RECORD_HEADER, &major, &minor)) {
                ok = ReadBool(&goo) && ReadInt(&version) && ReadInt(&opennurbs_version);
                ok = EndRead3dmChunk() && ok;
            }
        }
        ok = EndRead3dmChunk() && ok;
    }
    // On success both the table and this record remain open, and the position is at the plug-in's
    // data. EndRead3dmUserTable closes the two.
    ok = ok && BeginRead3dmChunk(TCODE_USER_RECORD);
    if (!ok) {
        // The id chunk has been ended by now, so the table is the innermost chunk and can be
        // closed before returning.
        EndRead3dmTable(TCODE_USER_TABLE);
        return false;
    }
    if (last_saved_as_goo)
        *last_saved_as_goo = goo;
    if (archive_3dm_version)
        *archive_3dm_version = version;
    if (archive_opennurbs_version)
        *archive_opennurbs_version = opennurbs_version;
    m_in_user_table = true;
    return true;
}

bool ON_BinaryArchive::EndRead3dmUserTable() {
    if (!m_in_user_table)
        return false;
    m_in_user_table = false;
    // The record is closed before the table. Data the plug-in left unread is passed over, but a
    // chunk it left open makes this fail.
    bool ok = !m_chunks.empty() && m_chunks.back().typecode == TCODE_USER_RECORD && EndRead3dmChunk();
    ok = EndRead3dmTable(TCODE_USER_TABLE) && ok;
    return ok;
}

bool ON_BinaryArchive::Read3dmAnyUserTable(ON_3dmUserTable& table) {
    table = ON_3dmUserTable();
    if (!BeginRead3dmUserTable(table.plugin_id, &table.last_saved_as_goo, &table.archive_3dm_version,
                               &table.archive_opennurbs_version))
        return false;
    // What remains in the open record is the plug-in's whole data, which is kept as bytes without
    // being interpreted.
    table.data.resize(size_t(RemainingInChunk()));
    const bool ok = ReadByte(table.data.size(), table.data.data());
    return EndRead3dmUserTable() && ok;
}

bool ON_BinaryArchive::Read3dmEndMark(uint64_t* file_length) {
    if (m_in_user_table)
        EndRead3dmUserTable();
    // Uses the table search, so tables that were not read are skipped on the way to the end mark.
    if (!BeginRead3dmTable(TCODE_ENDOFFILE))
        return false;
    uint64_t stored = 0;
    bool ok = true;
    if (SizeofChunkLength() == 8) {
        int64_t v = 0;
        ok = ReadInt64(&v);
        stored = uint64_t(v);
    } else {
        uint32_t v = 0;
        ok = ReadInt(&v);
        stored = v;
    }
    ok = EndRead3dmChunk() && ok;
    if (file_length)
        *file_length = stored;
    // The mark stores the length of the whole archive, itself included, and the position is now
    // just behind it. In an archive of 1012 bytes both are 1012.
    if (ok && stored != CurrentPosition()) {
        ReportError("the end mark's length differs from the archive's");
        return false;
    }
    return ok;
}

bool ON_BinaryArchive::Write3dmStartSection(int version, platform::WStringView comment) {
    if (!WriteMode())
        return false;
    // Writing accepts 2 to 4 and 50 to 80 in tens. Reading also accepts 1 and 90.
    if (!(version >= 2 && version <= 4) && !(version >= 50 && version <= 80 && version % 10 == 0)) {
        ReportError("cannot write archive version " + std::to_string(version));
        return false;
    }
    m_3dm_version = version;
    char header[40];
    // 24 characters of text and a number 8 wide make the 32 bytes that Read3dmStartSection
    // expects. The terminating zero fits the buffer but is not written.
    std::snprintf(header, sizeof header, "3D Geometry File Format %8d", version);
    if (!WriteByte(32, header))
        return false;
    std::string text = platform::ToUtf8(comment);
    text.push_back('\x1a');
    text.push_back('\0');
    return BeginWrite3dmChunk(TCODE_COMMENTBLOCK, 0) && WriteByte(text.size(), text.data()) &&
           EndWrite3dmChunk();
}

bool ON_BinaryArchive::BeginWrite3dmTable(uint32_t table_typecode) {
    // Tables stand at the top level, and EndWrite3dmTable relies on the table being the single
    // open chunk.
    if (!m_chunks.empty()) {
        ReportError("table begun inside a chunk");
        return false;
    }
    return BeginWrite3dmChunk(table_typecode, 0);
}

bool ON_BinaryArchive::EndWrite3dmTable(uint32_t table_typecode) {
    if (m_chunks.size() != 1 || m_chunks.back().typecode != table_typecode) {
        ReportError("table end without its table");
        return false;
    }
    // The end-of-table mark is a short chunk, so EndWrite3dmChunk closes the table. As this is the
    // outermost chunk, the table then goes to the device as one block.
    return BeginWrite3dmChunk(TCODE_ENDOFTABLE, 0) && EndWrite3dmChunk();
}

bool ON_BinaryArchive::Write3dmLayer(const ON_Layer& layer) {
    bool ok = BeginWrite3dmChunk(TCODE_LAYER_RECORD, 0);
    if (!ok)
        return false;
    ok = WriteObject(layer);
    return EndWrite3dmChunk() && ok;
}

bool ON_BinaryArchive::Write3dmObject(const ON_Object& object, const ON_3dmObjectAttributes* attributes) {
    if (const auto* unknown = dynamic_cast<const ON_UnknownObject*>(&object)) {
        // WriteObject makes the same test, but by then the record would be open. Testing here
        // keeps a partly written record out of the table.
        if (unknown->m_source_chunk_length_size != SizeofChunkLength()) {
            ReportError("an object of an unknown class read from an archive of another chunk-length size "
                        "cannot be written");
            return false;
        }
    }
    bool ok = BeginWrite3dmChunk(TCODE_OBJECT_RECORD, 0);
    if (!ok)
        return false;
    // A short chunk carries the type in its header. The conversion through uint32_t keeps a high
    // bit from turning into a negative number.
    ok = BeginWrite3dmChunk(TCODE_OBJECT_RECORD_TYPE, int64_t(uint32_t(object.ObjectType())));
    ok = ok && WriteObject(object);
    if (ok && attributes) {
        ok = BeginWrite3dmChunk(TCODE_OBJECT_RECORD_ATTRIBUTES, 0);
        if (ok) {
            ok = attributes->Write(*this);
            ok = EndWrite3dmChunk() && ok;
        }
        // The user data chunk is written only if at least one item will be archived, so no empty
        // chunk appears.
        bool any = false;
        for (const auto& data : attributes->UserData())
            any = any || (data && data->Archive());
        if (ok && any) {
            ok = BeginWrite3dmChunk(TCODE_OBJECT_RECORD_ATTRIBUTES_USERDATA, 0);
            if (ok) {
                ok = WriteObjectUserData(*attributes);
                ok = EndWrite3dmChunk() && ok;
            }
        }
    }
    // The record end is a short mark, and the EndWrite3dmChunk below closes the record itself.
    ok = ok && BeginWrite3dmChunk(TCODE_OBJECT_RECORD_END, 0);
    return EndWrite3dmChunk() && ok;
}

bool ON_BinaryArchive::Write3dmRecord(const ON_3dmRecord& record) {
    // Raw content with headers of another size could not be read in this archive. The refusal is a
    // plain false and adds no error.
    if (record.chunk_length_size != SizeofChunkLength())
        return false;
    if (record.typecode & TCODE_SHORT)
        return BeginWrite3dmChunk(record.typecode, 0);
    bool ok = BeginWrite3dmChunk(record.typecode, 0);
    if (!ok)
        return false;
    ok = WriteRawChunkContent(record.data, record.crc);
    return EndWrite3dmChunk() && ok;
}

bool ON_BinaryArchive::BeginWrite3dmUserTable(const ON_UUID& plugin_id) {
    bool ok = BeginWrite3dmTable(TCODE_USER_TABLE);
    ok = ok && BeginWrite3dmChunk(TCODE_USER_TABLE_UUID, 0) && WriteUuid(plugin_id);
    // The record header goes inside the id chunk, behind the id, where BeginRead3dmUserTable looks
    // for it. It is written from version 50 on.
    if (ok && m_3dm_version >= 50) {
        ok = BeginWrite3dmChunk(TCODE_USER_TABLE_RECORD_HEADER, 1, 0) && WriteBool(false) &&
             WriteInt(int32_t(m_3dm_version)) && WriteInt(g_file3dmOpenNurbsVersion) && EndWrite3dmChunk();
    }
    ok = ok && EndWrite3dmChunk();
    // Leaves the table and this record open for the plug-in's own writes, until
    // EndWrite3dmUserTable is called.
    ok = ok && BeginWrite3dmChunk(TCODE_USER_RECORD, 0);
    return ok;
}

bool ON_BinaryArchive::EndWrite3dmUserTable() {
    // Exactly the table and the record may be open, so the plug-in has to close the chunks it
    // began.
    if (m_chunks.size() != 2 || m_chunks.back().typecode != TCODE_USER_RECORD) {
        ReportError("user table end without its table");
        return false;
    }
    return EndWrite3dmChunk() && EndWrite3dmTable(TCODE_USER_TABLE);
}

bool ON_BinaryArchive::Write3dmAnyUserTable(const ON_3dmUserTable& table) {
    return BeginWrite3dmUserTable(table.plugin_id) && WriteByte(table.data.size(), table.data.data()) &&
           EndWrite3dmUserTable();
}

bool ON_BinaryArchive::Write3dmEndMark() {
    if (!m_chunks.empty()) {
        ReportError("end mark written inside a chunk");
        return false;
    }
    const int n = SizeofChunkLength();
    // The mark counts itself: a 4-byte typecode, a length of n bytes and a value of n bytes. After
    // 1000 written bytes the total is 1012 with 4-byte lengths and 1020 with 8-byte ones. No chunk
    // is open here, so m_written_total already covers what came before.
    const uint64_t total = m_written_total + 4 + 2 * uint64_t(n);
    bool ok = BeginWrite3dmChunk(TCODE_ENDOFFILE, 0);
    ok = ok && (n == 8 ? WriteInt64(int64_t(total)) : WriteInt(uint32_t(total)));
    ok = EndWrite3dmChunk() && ok;
    return Flush() && ok;
}
