/*
 * Turns a compressed block back into model objects in two layers. The lower one checks the block
 * header, inflates the zlib data whole or window by window, and hands out bytes while m_position
 * counts the uncompressed ones. The upper one walks length-prefixed records, builds curves,
 * B-reps, points and construction lines, and applies attribute and history sub-records to them.
 * Open must succeed before anything is read, and a RecordExtent then bounds what a record's parser
 * may consume. Malformed data throws serialize_error; lists in m_scratch are reused between
 * records to save allocations.
 */
#include "core/ObjectStreamReader.h"

#include <Standard_Failure.hxx>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/Adler32.h"
#include "core/KernelContext.h"
#include "core/ObjectStreamIO.h"
#include "document/ObjectStyle.h"
#include "geometry/BRep.h"
#include "geometry/ConstructionLine.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/PointObject.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/topo/IwBrep.h"

namespace {

// Put together byte by byte, so p needs no alignment: the bytes 1A 92 D5 49 give 0x49D5921A.
std::uint32_t LoadUInt32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Flag 1, method 4, two points of 24 each, stamp 4: 1 + 4 + 24 + 24 + 4 = 57. It must follow any
// change to ReadSelectionBlock, because the attribute parser checks room with it.
constexpr std::uint64_t kSelectionBlockSize = 57;

// Makes no record check of its own; the caller has already required kSelectionBlockSize bytes per
// block.
SelectionBlock ReadSelectionBlock(ObjectStreamReader& r) {
    SelectionBlock block;
    block.selected = r.ReadFlag();
    block.method = r.ReadInt32();
    block.pickPoint = r.ReadPoint();
    block.pickDirection = r.ReadPoint();
    block.stamp = r.ReadUInt32();
    return block;
}

// Appends the object's sub-objects to subObjects.
void CollectSubObjects(const GeomObjectBase* object, std::vector<GeomObjectBase*>& subObjects) {
    // Records store sub-object values by position alone, so the order of this walk decides which
    // stored name, style or flag goes to which sub-object.
    GeomObjectBase* sub = object->GetFirstSubObject();
    if (sub == nullptr)
        return;
    // Reserved after a first sub-object is found, so an object without any costs no allocation.
    subObjects.reserve(16);
    for (; sub != nullptr; sub = object->GetNextSubObject(sub))
        subObjects.push_back(sub);
}

std::vector<GeomObjectBase*> CollectSubObjects(const GeomObjectBase* object) {
    std::vector<GeomObjectBase*> subObjects;
    CollectSubObjects(object, subObjects);
    return subObjects;
}

// A list taken over from the reader's scratch for the time of one record, or a new one.
template <class T> std::vector<T> TakeList(std::vector<T>& kept) {
    std::vector<T> list = std::move(kept);
    // A moved-from vector has an unspecified state, so the slot is set to an empty one. A nested
    // taker then gets a list of its own instead of sharing this one.
    kept = std::vector<T>();
    list.clear();
    return list;
}

// Clearing destroys the elements first, which for a list of unique_ptr deletes what they still
// own. The larger of the two storages is kept. When an exception skips this call, the taken list
// is simply freed and the next TakeList starts empty.
template <class T> void GiveList(std::vector<T>& kept, std::vector<T>& list) {
    list.clear();
    if (list.capacity() > kept.capacity())
        kept = std::move(list);
}

} // namespace

// At least one byte, because a window of 0 could never be filled and ReadSlow takes an empty
// window as the end of the data.
ObjectStreamReader::ObjectStreamReader(std::size_t windowSize)
    : m_windowSize(std::max<std::size_t>(windowSize, 1)) {}

// Delegating means the object counts as constructed before Open runs, so the destructor still
// frees the inflate state if Open throws.
ObjectStreamReader::ObjectStreamReader(std::size_t windowSize, const void* block, std::size_t size)
    : ObjectStreamReader(windowSize) {
    Open(block, size);
}

ObjectStreamReader::~ObjectStreamReader() {
    // inflateEnd may be called only on a state that inflateInit2 has set up.
    if (m_inflateStarted)
        inflateEnd(&m_zstream);
}

void ObjectStreamReader::DecompressorDeleter::operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
}

// Keeps a pointer into the caller's block and copies nothing, so the block must stay alive and
// unchanged until reading is done. The reader may be opened again for another block. State is
// cleared before the checks, so a refused block leaves the reader closed and ReadSlow throws.
void ObjectStreamReader::Open(const void* block, std::size_t size) {
    m_open = false;
    m_position = 0;
    m_consumed = 0;
    m_windowRead = 0;
    m_windowFilled = 0;
    m_streamEnded = false;
    m_compressed = nullptr;
    m_compressedSize = 0;
    m_uncompressedSize = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    if (bytes == nullptr || size < kObjectStreamHeaderSize || LoadUInt32(bytes) != kObjectStreamMagic)
        throw serialize_error();
    // The limit below is worked out in 64 bits so that it cannot wrap. A compressed size of 10
    // allows at most 10 * 1032 + 1032 = 11352 uncompressed bytes.
    std::uint32_t compressedSize = LoadUInt32(bytes + 8);
    std::uint32_t uncompressedSize = LoadUInt32(bytes + 12);
    // The header's sizes come from outside: the compressed bytes must lie inside the block, and deflate
    // cannot expand a byte into more than 1032.
    if (compressedSize > size - kObjectStreamHeaderSize ||
        std::uint64_t(uncompressedSize) > std::uint64_t(compressedSize) * 1032 + 1032)
        throw serialize_error();
    m_compressed = bytes + kObjectStreamHeaderSize;
    m_compressedSize = compressedSize;
    m_uncompressedSize = uncompressedSize;
    m_zlibHeaderRead = false;
    // Adler-32 starts at 1, not 0.
    m_adler = 1;
    m_wholeTried = false;
    // A buffer made for the whole content of an earlier block is not kept for the next one.
    if (m_bufferSize > m_windowSize) {
        m_window.reset();
        m_bufferSize = 0;
    }
    // The inflate state is set up once and then reset for later blocks, which spares zlib's
    // allocations.
    if (!m_inflateStarted) {
        m_zstream = z_stream{};
        // The deflate data alone: the zlib header and checksum are read here, the checksum summed 32 bytes
        // at a time (zlib's own sum takes a tenth of the reading).
        if (inflateInit2(&m_zstream, -MAX_WBITS) != Z_OK)
            throw serialize_error();
        m_inflateStarted = true;
    } else if (inflateReset(&m_zstream) != Z_OK) {
        throw serialize_error();
    }
    // Set last, so a throw anywhere above leaves the reader closed.
    m_open = true;
}

// Does its work once per block, so Inflate and CheckStreamEnd can both call it before handing
// bytes to zlib, which was set up for raw deflate and would take these two bytes as data.
void ObjectStreamReader::ReadZlibHeader() {
    if (m_zlibHeaderRead)
        return;
    // Deflate with a window of at most 32 KB, no preset dictionary, and the check bits right: what zlib's
    // own header reading accepts.
    if (m_compressedSize - m_consumed < 2)
        throw serialize_error();
    const unsigned cmf = m_compressed[m_consumed], flg = m_compressed[m_consumed + 1];
    // For the common pair 78 9C: the low nibble 8 is deflate, the high nibble 7 a 32 KB window,
    // 0x789C = 30876 = 31 * 996 passes the check, and bit 0x20 is clear, so no dictionary.
    if ((cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0)
        throw serialize_error();
    m_consumed += 2;
    m_zlibHeaderRead = true;
}

// To be called once inflate has reported Z_STREAM_END, with m_consumed just behind the deflate
// data and m_adler already covering the last bytes produced.
void ObjectStreamReader::EndZlibStream() {
    // The checksum of everything inflated, most significant byte first, right after the deflate data.
    if (m_compressedSize - m_consumed < 4)
        throw serialize_error();
    const std::uint8_t* p = m_compressed + m_consumed;
    const std::uint32_t stored =
        std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    if (stored != m_adler)
        throw serialize_error();
    m_consumed += 4;
    m_streamEnded = true;
}

// Drops the old buffer before allocating, so the two never exist together and the contents are
// lost: call it only when the window has been read out. The size is zeroed in between so that a
// failed allocation does not leave a size without a buffer.
void ObjectStreamReader::ReserveBuffer(std::size_t size) {
    if (m_bufferSize >= size)
        return;
    m_window.reset();
    m_bufferSize = 0;
    m_window = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    m_bufferSize = size;
}

// The fast path: the whole content becomes one window. It answers false for empty content, content
// over m_wholeBlockLimit, or data libdeflate refuses. In those cases the positions are untouched,
// so the streaming path can start from the first compressed byte.
bool ObjectStreamReader::InflateWhole() {
    if (m_uncompressedSize == 0 || m_uncompressedSize > m_wholeBlockLimit)
        return false;
    if (!m_decompressor) {
        m_decompressor.reset(libdeflate_alloc_decompressor());
        if (!m_decompressor)
            throw std::bad_alloc();
    }
    ReserveBuffer(m_uncompressedSize);
    // Exactly the header's size, the zlib header and checksum checked; what may follow the checksum in
    // the block is left, as the streaming read leaves it.
    std::size_t used = 0;
    if (libdeflate_zlib_decompress_ex(m_decompressor.get(), m_compressed, m_compressedSize, m_window.get(),
                                      m_uncompressedSize, &used, nullptr) != LIBDEFLATE_SUCCESS)
        return false;
    m_consumed = used;
    // With both flags set, later calls of Inflate and CheckStreamEnd find nothing left to do,
    // since libdeflate has already verified header and checksum.
    m_zlibHeaderRead = true;
    m_streamEnded = true;
    m_windowFilled = m_uncompressedSize;
    return true;
}

// Refills the window and must be called only when it is read out, because it starts by discarding
// it. A window still empty on return means that no more data could be had, which ReadSlow turns
// into an exception.
void ObjectStreamReader::Inflate() {
    m_windowFilled = 0;
    m_windowRead = 0;
    if (m_streamEnded || m_consumed >= m_compressedSize)
        return;
    // A damaged block streams from its start: the bytes before the damage are read as they are.
    if (!m_wholeTried) {
        m_wholeTried = true;
        if (InflateWhole())
            return;
    }
    ReserveBuffer(m_windowSize);
    ReadZlibHeader();
    // Pointers and sizes are set again on each call from m_consumed, the one record of the input
    // position. The cast is there because zlib's input pointer is not const by default; inflate
    // does not write through it.
    m_zstream.next_in = const_cast<Bytef*>(m_compressed + m_consumed);
    m_zstream.avail_in = static_cast<uInt>(m_compressedSize - m_consumed);
    m_zstream.next_out = m_window.get();
    m_zstream.avail_out = static_cast<uInt>(m_windowSize);
    for (;;) {
        uInt before = m_zstream.avail_in;
        int rc = inflate(&m_zstream, Z_NO_FLUSH);
        m_consumed += before - m_zstream.avail_in;
        const std::size_t filled = m_windowSize - m_zstream.avail_out;
        // Must come before m_windowFilled moves on, so that the newly made bytes alone are summed.
        // With a window of 20000, 12000 filled before and avail_out now 3000, filled is 17000 and
        // the 5000 bytes from 12000 on are added.
        m_adler = UpdateAdler32(m_adler, m_window.get() + m_windowFilled, filled - m_windowFilled);
        m_windowFilled = filled;
        if (rc == Z_STREAM_END) {
            EndZlibStream();
            return;
        }
        // Z_BUF_ERROR, inflate's answer when it can make no progress, counts as damage too.
        if (rc != Z_OK)
            throw serialize_error();
        // A full window is the normal stop. Running out of input also stops, so a truncated stream
        // still yields the bytes before the cut.
        if (m_zstream.avail_out == 0 || m_zstream.avail_in == 0)
            return;
    }
}

// A null destination skips bytes, which are still inflated and checksummed. The count is checked
// against the whole block up front, but a failure later in the loop can leave the destination
// partly filled. A read may span windows: 100 bytes with 30 left copies 30, refills, then copies
// 70.
void ObjectStreamReader::ReadSlow(void* destination, std::size_t count) {
    if (!m_open || count > GetRemaining())
        throw serialize_error();
    auto* out = static_cast<std::uint8_t*>(destination);
    while (count > 0) {
        if (m_windowRead == m_windowFilled) {
            Inflate();
            if (m_windowFilled == 0)
                throw serialize_error();
        }
        std::size_t n = std::min(count, m_windowFilled - m_windowRead);
        if (out != nullptr) {
            std::memcpy(out, m_window.get() + m_windowRead, n);
            out += n;
        }
        m_windowRead += n;
        m_position += n;
        count -= n;
    }
    // Reaching the last byte triggers the final checks, so the read that completes the content is
    // the one that throws for a bad checksum.
    if (m_position == m_uncompressedSize)
        CheckStreamEnd();
}

void ObjectStreamReader::CheckStreamEnd() {
    // The content must end where the header says, and the zlib stream with it, checksum included.
    if (m_windowRead != m_windowFilled)
        throw serialize_error();
    // The window can fill with the last content byte before inflate has seen the end-of-stream
    // code. One spare output byte lets inflate go on: if it gets written, the content is longer
    // than the header says. A call that returns Z_OK without using input is refused, since the
    // loop could otherwise run forever.
    while (!m_streamEnded) {
        ReadZlibHeader();
        std::uint8_t scratch;
        m_zstream.next_in = const_cast<Bytef*>(m_compressed + m_consumed);
        m_zstream.avail_in = static_cast<uInt>(m_compressedSize - m_consumed);
        m_zstream.next_out = &scratch;
        m_zstream.avail_out = 1;
        int rc = inflate(&m_zstream, Z_NO_FLUSH);
        std::size_t used = m_compressedSize - m_consumed - m_zstream.avail_in;
        m_consumed += used;
        if (m_zstream.avail_out == 0 || (rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && used == 0))
            throw serialize_error();
        if (rc == Z_STREAM_END)
            EndZlibStream();
    }
}

// Looks ahead without moving the position, and no further than the current window: with 10 bytes
// left there it sees 2 words. So 0 does not prove that the next word is nonzero, and the caller
// needs an ordinary read to fall back on. It knows nothing of records either; the caller checks
// the extent.
std::size_t ObjectStreamReader::CountZeroWordsAhead(std::size_t most) const {
    if (!m_open)
        return 0;
    const std::size_t words = std::min(most, (m_windowFilled - m_windowRead) / 4);
    const std::uint8_t* p = m_window.get() + m_windowRead;
    std::size_t n = 0;
    while (n < words && LoadUInt32(p + 4 * n) == 0)
        ++n;
    return n;
}

// Reads a count and refuses it when that many items of itemSize bytes cannot fit in what is left,
// so that callers may size lists by it. itemSize is the smallest size an item can have: with 40
// bytes left and 16 per item, 2 passes and 3 throws. An extent narrows the room to the record, and
// an itemSize of 0 turns the test off.
std::uint32_t ObjectStreamReader::ReadCount(std::size_t itemSize, const RecordExtent* within) {
    std::uint32_t count = ReadUInt32();
    std::uint64_t room = GetRemaining();
    if (within != nullptr) {
        if (m_position > within->end)
            throw serialize_error();
        room = std::min<std::uint64_t>(room, within->end - m_position);
    }
    // Dividing the room avoids a product that could overflow.
    if (itemSize != 0 && count > room / itemSize)
        throw serialize_error();
    return count;
}

// Text is a count of 16-bit units and then the units, with no terminator. A count of 0 empties
// whatever text held before.
void ObjectStreamReader::ReadString(platform::WString& text, const RecordExtent* within) {
    std::uint32_t count = ReadCount(2, within);
    // The units lie little-endian in the stream, as they do in memory here.
    text.resize(count);
    if (count != 0)
        Read(text.data(), std::size_t(count) * 2);
}

platform::WString ObjectStreamReader::ReadString() {
    platform::WString text;
    ReadString(text);
    return text;
}

// Takes 24 bytes, which the size checks of the record parsers count on.
Point3d ObjectStreamReader::ReadPoint() {
    Point3d p;
    p.x = ReadDouble();
    p.y = ReadDouble();
    p.z = ReadDouble();
    return p;
}

Line3d ObjectStreamReader::ReadLine() {
    Line3d line;
    line.start = ReadPoint();
    line.end = ReadPoint();
    return line;
}

ParamPlane ObjectStreamReader::ReadPlane() {
    ParamPlane plane;
    plane.origin = ReadPoint();
    plane.xAxis = ReadPoint();
    plane.yAxis = ReadPoint();
    plane.zAxis = ReadPoint();
    return plane;
}

// The end is taken after both header fields are read, so it is an absolute position: a header at
// 100 with length 50 has its payload from 106 to 156. For a nested record both the header and the
// payload must fit inside the parent, or a child could read into the parent's neighbour.
ObjectStreamReader::RecordExtent ObjectStreamReader::ReadRecordHeader(const RecordExtent* within) {
    if (within != nullptr && m_position + kObjectStreamRecordHeaderSize > within->end)
        throw serialize_error();
    RecordExtent extent;
    extent.id = ReadUInt16();
    extent.length = ReadUInt32();
    extent.end = m_position + extent.length;
    if (extent.length > GetRemaining() || (within != nullptr && extent.end > within->end))
        throw serialize_error();
    return extent;
}

// The condition of the sub-record loops. Being past the end has to throw, because a loop waiting
// for equality would go on into the next record.
bool ObjectStreamReader::AtRecordEnd(const RecordExtent& extent) const {
    if (m_position > extent.end)
        throw serialize_error();
    return m_position == extent.end;
}

// Passes over bytes the parser did not use, so a record may be longer than the fields read from
// it.
void ObjectStreamReader::FinishRecord(const RecordExtent& extent) {
    if (m_position > extent.end)
        throw serialize_error();
    Read(nullptr, static_cast<std::size_t>(extent.end - m_position));
}

// Valid only straight after ReadRecordHeader; the test throws if any of the payload has been read.
void ObjectStreamReader::SkipRecord(const RecordExtent& extent) {
    if (m_position + extent.length != extent.end)
        throw serialize_error();
    Read(nullptr, extent.length);
}

void ObjectStreamReader::ReadPlaneRecord(const RecordExtent& extent, ParamPlane& plane) {
    // 96 is the origin and three axes at 24 bytes each.
    if (m_position > extent.end || extent.end - m_position < 96)
        throw serialize_error();
    plane = ReadPlane();
    FinishRecord(extent);
}

// ReadSlow bounds a read by the block, not by the record, so parsers call this before fixed-size
// fields. The position is compared first because the subtraction makes sense only when it is not
// past the end.
void ObjectStreamReader::RequireInRecord(const RecordExtent& extent, std::uint64_t bytes) const {
    if (m_position > extent.end || extent.end - m_position < bytes)
        throw serialize_error();
}

// Walks the top-level records to the end of the block and appends objects in stream order. Record
// ids not handled here are skipped. If several plane records occur the last one wins; if there is
// none, plane receives a default ParamPlane.
void ObjectStreamReader::ReadObjects(std::vector<CComClassPtr<GeomObjectBase>>& objects, bool skipMeshRebuild,
                                     std::vector<ComPtr<ObjectStyle>>* styles, ParamPlane* plane) {
    ParamPlane local;
    // The plane goes out even when a later record is malformed, like the objects read before it.
    struct PlaneOut {
        ParamPlane& local;
        ParamPlane* out;
        ~PlaneOut() {
            if (out != nullptr)
                *out = local;
        }
    } planeOut{local, plane};
    while (!AtEnd()) {
        RecordExtent extent = ReadRecordHeader();
        if (extent.id == ObjectStreamRecord_ConstructionPlane) {
            ReadPlaneRecord(extent, local);
            continue;
        }
        // Without a style list, style records go on to ReadObjectRecord, which declines them, and
        // are then skipped.
        if (extent.id == ObjectStreamRecord_Style && styles != nullptr) {
            ComPtr<ObjectStyle> style = NewObjectStyle();
            if (!style)
                throw std::bad_alloc();
            platform::WString name;
            std::uint32_t color = 0;
            // The record is parsed before the style is filled in and appended, so a malformed
            // record adds no half-made style.
            ReadStyleRecord(extent, name, color);
            style->SetName(name);
            style->SetColor(color);
            styles->push_back(style);
            continue;
        }
        CComClassPtr<GeomObjectBase> object;
        if (!ReadObjectRecord(extent, &object, skipMeshRebuild)) {
            SkipRecord(extent);
            continue;
        }
        if (object)
            objects.push_back(object);
    }
}

// False means that the id is not an object record and that no payload byte was read, which
// SkipRecord relies on.
bool ObjectStreamReader::ReadObjectRecord(const RecordExtent& extent, CComClassPtr<GeomObjectBase>* object,
                                          bool skipMeshRebuild) {
    switch (extent.id) {
    case ObjectStreamRecord_Curve:
        *object = ReadCurveRecord(extent);
        return true;
    case ObjectStreamRecord_BRep:
        *object = ReadBRepRecord(extent, skipMeshRebuild);
        return true;
    case ObjectStreamRecord_PointObject:
        *object = ReadPointRecord(extent);
        return true;
    case ObjectStreamRecord_ConstructionLine:
        *object = ReadConstructionLineRecord(extent);
        return true;
    default:
        return false;
    }
}

// Pairs with GiveBack. The pointers do not own the sub-objects, so the object must outlive the
// list.
std::vector<GeomObjectBase*> ObjectStreamReader::TakeSubObjects(const GeomObjectBase* object) {
    std::vector<GeomObjectBase*> subObjects = TakeList(m_scratch.subObjects);
    CollectSubObjects(object, subObjects);
    return subObjects;
}

void ObjectStreamReader::GiveBack(std::vector<GeomObjectBase*>& subObjects) {
    GiveList(m_scratch.subObjects, subObjects);
}

// Call after the object's fixed fields are read, since everything up to the record's end is taken
// as sub-records. The sub-objects are collected once and shared by all of them.
void ObjectStreamReader::ReadObjectSubRecords(const RecordExtent& extent, GeomObjectBase* object) {
    std::vector<GeomObjectBase*> subObjects = TakeSubObjects(object);
    while (!AtRecordEnd(extent)) {
        RecordExtent sub = ReadRecordHeader(&extent);
        if (sub.id == ObjectStreamRecord_Attributes)
            ReadAttributesRecord(sub, object, subObjects);
        else if (sub.id == ObjectStreamRecord_History)
            ReadHistoryRecord(sub, object, subObjects, true);
        else
            SkipRecord(sub);
    }
    GiveBack(subObjects);
}

// Layout: object id, segment count, then an id and a kernel curve per segment, then sub-records.
// The object is created after all segments have been read, so a broken segment leaves no partial
// curve object.
CComClassPtr<GeomObjectBase> ObjectStreamReader::ReadCurveRecord(const RecordExtent& extent) {
    RequireInRecord(extent, 16 + 4);
    GUID id = ReadId();
    // Each segment takes at least its id.
    std::uint32_t count = ReadCount(16, &extent);
    if (count == 0)
        throw serialize_error();
    IwContext& context = GetKernelContext();
    std::vector<GUID> ids = TakeList(m_scratch.segmentIds);
    std::vector<std::unique_ptr<IwBSplineCurve>> owned = TakeList(m_scratch.segmentCurves);
    ids.reserve(count);
    owned.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        RequireInRecord(extent, 16);
        ids.push_back(ReadId());
        ObjectStreamReaderIO io(*this);
        IwTArray<IwAttribute*> attributes;
        IwCurve* curve = nullptr;
        IwStatus status = IwBrepData::ReadCurveFromDB(context, 3, 40, attributes, curve, io);
        // Owned before the status is looked at, so a curve handed out along with an error is
        // deleted when the exception unwinds.
        std::unique_ptr<IwCurve> read(curve);
        // The kernel reads through the adapter without knowing the record's bounds, so an overrun
        // is caught afterwards. The kind test is what makes the static_cast below valid.
        if (status != IW_SUCCESS || !read || !read->IsKindOf(IW_BSPLINE_CURVE) || m_position > extent.end)
            throw serialize_error();
        owned.emplace_back(static_cast<IwBSplineCurve*>(read.release()));
    }
    // The creator works on raw pointers and marks those it takes by nulling them, so ownership
    // stays in owned until that is known.
    std::vector<IwBSplineCurve*> curves = TakeList(m_scratch.segmentPointers);
    curves.reserve(owned.size());
    for (auto& curve : owned)
        curves.push_back(curve.get());
    Curve* created = CreateCurveObjectFromVector(curves, nullptr, false, false);
    // The creator owns the curves it took (their slots became null).
    for (std::size_t i = 0; i < owned.size(); ++i)
        if (curves[i] == nullptr)
            (void)owned[i].release();
    // Curves the creator left are deleted here.
    GiveList(m_scratch.segmentCurves, owned);
    GiveList(m_scratch.segmentPointers, curves);
    if (created == nullptr)
        throw serialize_error();
    CComClassPtr<GeomObjectBase> object(created);
    created->SetId(id);
    // Ids are matched by position, which holds only while the number of segments is unchanged. If
    // 3 were stored and the object has 2, the stored ids are dropped.
    if (ids.size() == created->GetSegmentCount())
        for (std::size_t i = 0; i < ids.size(); ++i)
            created->GetSegment(i)->SetId(ids[i]);
    GiveList(m_scratch.segmentIds, ids);
    ReadObjectSubRecords(extent, created);
    return object;
}

// Layout: object id, kernel B-rep data, face and edge counts, their ids, a mesh flag with optional
// mesh lists, then sub-records. The steps follow the stream and cannot be reordered.
CComClassPtr<GeomObjectBase> ObjectStreamReader::ReadBRepRecord(const RecordExtent& extent,
                                                                bool skipMeshRebuild) {
    RequireInRecord(extent, 16);
    GUID id = ReadId();
    IwContext& context = GetKernelContext();
    IwBrep* kernelBrep = nullptr;
    {
        // The inner scope frees the intermediate data and attributes as soon as the topology is
        // made, before the object is built.
        ObjectStreamReaderIO io(*this);
        IwTArray<IwAttribute*> attributes;
        IwBrepData* data = nullptr;
        IwStatus status = IwBrepData::ReadFromDB(context, 40, attributes, data, io);
        std::unique_ptr<IwBrepData> owned(data);
        if (status != IW_SUCCESS || !owned || m_position > extent.end)
            throw serialize_error();
        auto brep = std::make_unique<IwBrep>(context);
        // Until release below, the unique_ptr deletes the B-rep if building its topology fails.
        if (brep->MakeTopologyFromData(*owned, attributes, 0, 0) != IW_SUCCESS)
            throw serialize_error();
        kernelBrep = brep.release();
    }
    // Display meshes come later, from the stream or made afresh. Geometry that the modelling kernel
    // refuses while the object is built is a malformed stream too.
    BRep* created = nullptr;
    // Standard_Failure is the base of Open CASCADE's exceptions; translating it spares callers a
    // second exception type.
    try {
        created = CreateBRepObject(kernelBrep, nullptr, nullptr, true);
    } catch (const Standard_Failure&) {
        throw serialize_error();
    }
    if (created == nullptr)
        throw std::bad_alloc();
    CComClassPtr<GeomObjectBase> object(created);
    created->SetId(id);

    RequireInRecord(extent, 8);
    std::uint32_t faceCount = ReadCount(16, &extent);
    std::uint32_t edgeCount = ReadCount(16, &extent);
    // ReadCount tested each count by itself, and two that fit singly may not fit together. 6 faces
    // and 12 edges need 18 * 16 bytes plus the mesh flag: 289. The sum is made in 64 bits so that
    // it cannot wrap.
    RequireInRecord(extent, (std::uint64_t(faceCount) + edgeCount) * 16 + 1);
    std::vector<GUID> faceIds(faceCount), edgeIds(edgeCount);
    for (GUID& faceId : faceIds)
        faceId = ReadId();
    for (GUID& edgeId : edgeIds)
        edgeId = ReadId();
    // As with curve segments, ids are applied by position and dropped when the rebuilt B-rep has
    // another number of faces; the edges are treated alike below.
    if (faceIds.size() == created->GetFaces().size())
        for (std::size_t i = 0; i < faceIds.size(); ++i)
            created->GetFaces()[i]->SetId(faceIds[i]);
    if (edgeIds.size() == created->GetEdgeCurves().size())
        for (std::size_t i = 0; i < edgeIds.size(); ++i)
            created->GetEdgeCurves()[i]->SetId(edgeIds[i]);

    std::vector<DisplayMeshList> meshLists;
    // When the flag is set there is one list for each stored face, without a count of its own.
    if (ReadUInt8() != 0) {
        // Each list takes at least its chunk count.
        RequireInRecord(extent, std::uint64_t(faceCount) * 4);
        meshLists.resize(faceCount);
        for (DisplayMeshList& list : meshLists)
            ReadDisplayMeshList(extent, list);
    }
    std::vector<GeomObjectBase*> subObjects = TakeSubObjects(created);
    while (!AtRecordEnd(extent)) {
        RecordExtent sub = ReadRecordHeader(&extent);
        if (sub.id == ObjectStreamRecord_Attributes)
            ReadAttributesRecord(sub, created, subObjects);
        else if (sub.id == ObjectStreamRecord_History)
            ReadHistoryRecord(sub, created, subObjects, true);
        else if (sub.id == ObjectStreamRecord_FaceSourceIds)
            ReadFaceSourceIdsRecord(sub, created);
        else
            SkipRecord(sub);
    }
    GiveBack(subObjects);
    // Lists that do not match the faces make the B-rep mesh its faces afresh, which a caller that skips
    // the rebuild did not ask for.
    const bool listsFit = !meshLists.empty() && meshLists.size() == created->GetFaces().size();
    // With lists stored for 5 faces and a B-rep of 6, nothing is built if skipMeshRebuild is set;
    // otherwise the lists are passed on and do not fit. No stored lists means a null argument,
    // again only when rebuilding is wanted.
    if (listsFit || !skipMeshRebuild)
        created->BuildDisplayMeshes(meshLists.empty() ? nullptr : &meshLists);
    return object;
}

// Layout: chunk count, then per chunk a vertex count, the vertices, an index count and 16-bit
// indices. Chunks are filled in place in the list, so after an exception the last one may be
// incomplete.
void ObjectStreamReader::ReadDisplayMeshList(const RecordExtent& extent, DisplayMeshList& list) {
    RequireInRecord(extent, 4);
    // A chunk takes at least its two counts.
    std::uint32_t chunks = ReadCount(8, &extent);
    for (std::uint32_t c = 0; c < chunks; ++c) {
        DisplayMeshChunk& chunk = list.emplace_back();
        RequireInRecord(extent, 4);
        std::uint32_t vertexCount = ReadCount(sizeof(DisplayVertex), &extent);
        chunk.SetVertexCount(vertexCount);
        // Vertices are copied as they lie in memory, so the layout of DisplayVertex is part of the
        // stream format.
        Read(chunk.vertices, std::size_t(vertexCount) * sizeof(DisplayVertex));
        RequireInRecord(extent, 4);
        std::uint32_t indexCount = ReadCount(2, &extent);
        // Whole triangles only, each index naming a vertex of the chunk: the display trusts both.
        if (indexCount % 3 != 0)
            throw serialize_error();
        chunk.SetIndexCount(indexCount);
        for (std::uint32_t i = 0; i < indexCount; ++i) {
            // Read one at a time so that each is checked before it is stored: with 4 vertices, 3
            // is the highest index accepted.
            std::uint16_t index = ReadUInt16();
            if (index >= vertexCount)
                throw serialize_error();
            chunk.indices[i] = index;
        }
        // The slot and the bounds are not in the stream. The bounds are computed here because the
        // chunk's vertices and indices must be in place first.
        chunk.drawingSlot = -1;
        ComputeChunkBounds(chunk);
    }
}

// Ids that do not match the face count are read and dropped without an error, and the faces keep
// the source ids they have.
void ObjectStreamReader::ReadFaceSourceIdsRecord(const RecordExtent& extent, BRep* brep) {
    RequireInRecord(extent, 4);
    std::uint32_t count = ReadCount(16, &extent);
    std::vector<GUID> ids(count);
    for (GUID& id : ids)
        id = ReadId();
    FinishRecord(extent);
    if (ids.size() == brep->GetFaces().size())
        for (std::size_t i = 0; i < ids.size(); ++i)
            brep->GetFaces()[i]->SetSourceId(ids[i]);
}

CComClassPtr<GeomObjectBase> ObjectStreamReader::ReadPointRecord(const RecordExtent& extent) {
    // Point 24, id 16 and the label's count 4. The label's own length is checked by ReadCount, and
    // the two alpha bytes behind it separately.
    RequireInRecord(extent, 24 + 16 + 4);
    Point3d point = ReadPoint();
    GUID id = ReadId();
    platform::WString label;
    ReadString(label, &extent);
    RequireInRecord(extent, 2);
    std::uint8_t boxAlpha = ReadUInt8();
    std::uint8_t textAlpha = ReadUInt8();
    // Created after the fixed fields are complete, so a record cut short there makes no object.
    PointObject* created = CreatePointObject(point);
    if (created == nullptr)
        throw std::bad_alloc();
    CComClassPtr<GeomObjectBase> object(created);
    created->SetId(id);
    created->SetLabel(label);
    created->SetLabelAlphas(boxAlpha, textAlpha);
    ReadObjectSubRecords(extent, created);
    return object;
}

CComClassPtr<GeomObjectBase> ObjectStreamReader::ReadConstructionLineRecord(const RecordExtent& extent) {
    // Two points of 24 bytes and the id.
    RequireInRecord(extent, 48 + 16);
    Line3d line = ReadLine();
    GUID id = ReadId();
    ConstructionLine* created = CreateConstructionLine(line, false);
    if (created == nullptr)
        throw std::bad_alloc();
    CComClassPtr<GeomObjectBase> object(created);
    created->SetId(id);
    // Sub-records are stepped over here, attributes and history included, but their headers must
    // still be well formed.
    while (!AtRecordEnd(extent))
        SkipRecord(ReadRecordHeader(&extent));
    return object;
}

void ObjectStreamReader::ReadAttributesRecord(const RecordExtent& extent, GeomObjectBase* object) {
    ReadAttributesRecord(extent, object, CollectSubObjects(object));
}

// Parses the whole record into locals before touching the object, so a malformed record changes
// nothing on it. subObjects must be in the order of CollectSubObjects.
void ObjectStreamReader::ReadAttributesRecord(const RecordExtent& extent, GeomObjectBase* object,
                                              const std::vector<GeomObjectBase*>& subObjects) {
    RequireInRecord(extent, 4 + 4 + 1 + 1);
    std::uint32_t flagWord = ReadUInt32();
    std::uint32_t subCount = ReadUInt32();
    // With a different number of sub-objects the stored lists are still read, to keep the position
    // right, but not applied. The object's own values are.
    const bool applySubs = subCount == subObjects.size();
    bool hidden = ReadFlag();
    std::vector<bool> subHidden;
    if (ReadUInt8() != 0) {
        // Checked before the loop, so that an oversized count throws at once instead of growing
        // the list first.
        RequireInRecord(extent, subCount);
        for (std::uint32_t i = 0; i < subCount; ++i)
            subHidden.push_back(ReadFlag());
    }
    RequireInRecord(extent, kSelectionBlockSize + 1);
    SelectionBlock own = ReadSelectionBlock(*this);
    std::vector<SelectionBlock> subBlocks;
    if (ReadUInt8() != 0) {
        // The constant is 64-bit, so the product cannot wrap for a 32-bit count; 3 sub-objects
        // need 171 bytes.
        RequireInRecord(extent, subCount * kSelectionBlockSize);
        for (std::uint32_t i = 0; i < subCount; ++i)
            subBlocks.push_back(ReadSelectionBlock(*this));
    }
    RequireInRecord(extent, 1);
    bool showPoints = ReadFlag();
    std::vector<std::uint8_t> pointFlags;
    // The point flags are in the stream only when showPoints is set.
    if (showPoints) {
        RequireInRecord(extent, 4);
        pointFlags.resize(ReadCount(1, &extent));
        Read(pointFlags.data(), pointFlags.size());
    }
    RequireInRecord(extent, 4);
    platform::WString text;
    ReadString(text, &extent);
    // Stricter than the history and style records: left-over bytes here are an error.
    if (!AtRecordEnd(extent))
        throw serialize_error();

    // Of the flag word, bit 4 alone is used. The lists below stay empty when their leading byte
    // was 0, and then the sub-objects keep their present state.
    object->SetFlag2(GeomObjectFlag2_UpdateWithHistory, (flagWord & 4) != 0);
    object->SetHidden(hidden);
    if (applySubs)
        for (std::size_t i = 0; i < subHidden.size(); ++i)
            subObjects[i]->SetHidden(subHidden[i]);
    object->SetSelected(own.selected);
    object->SetSelectionBlock(own);
    if (applySubs)
        for (std::size_t i = 0; i < subBlocks.size(); ++i) {
            subObjects[i]->SetSelected(subBlocks[i].selected);
            subObjects[i]->SetSelectionBlock(subBlocks[i]);
        }
    object->SetFlag2(GeomObjectFlag2_ShowPoints, showPoints);
    // Selection is by position too, so it is left alone unless there is one flag per control
    // point.
    if (showPoints && pointFlags.size() == object->GetControlPoints().size())
        for (std::size_t i = 0; i < pointFlags.size(); ++i)
            object->SetControlPointSelected(i, (pointFlags[i] & kControlPointSelected) != 0);
    // Empty text leaves the object's present history data in place.
    if (!text.empty())
        object->SetHistoryData(text);
}

// Layout: a 16-bit value, the sub-object count and the names, then optionally styles, hidden
// flags, id and locked flags. An optional part is present if bytes remain, so a later one cannot
// occur without those before it. False means that the count was not the expected one; the record
// has then been consumed and the name list still holds old entries.
bool ObjectStreamReader::ParseHistoryRecord(const RecordExtent& extent, HistoryRecordFields& fields,
                                            std::size_t expectedSubObjects) {
    RequireInRecord(extent, 2 + 4);
    // Read to move the position; its value is not used.
    ReadUInt16();
    fields.styles.clear();
    fields.hidden.clear();
    fields.locked.clear();
    fields.hasId = false;
    fields.id = GUID{};
    fields.subCount = ReadUInt32();
    if (expectedSubObjects != kAnySubObjectCount && fields.subCount != expectedSubObjects) {
        FinishRecord(extent);
        return false;
    }
    // Slot 0 is the object itself and slots 1 to n - 1 are its sub-objects, in all the lists.
    const std::size_t n = std::size_t(fields.subCount) + 1;
    RequireInRecord(extent, 4 * std::uint64_t(n)); // before anything is sized by the count
    fields.names.resize(n);
    for (std::size_t i = 0; i < n;) {
        // Most sub-objects, and many objects, have no name: counts of 0 one after another, taken at once.
        const std::size_t unnamed = CountZeroWordsAhead(n - i);
        // With name lengths 7, 0, 0, 0, 0 the first name is read normally; the next round then
        // clears four names and skips their 16 bytes in one read, if they all lie in the window.
        if (unnamed != 0) {
            // The zero words were counted without regard to the record's end, so they must be
            // shown to lie inside it before they are taken as names.
            RequireInRecord(extent, 4 * unnamed);
            for (std::size_t k = 0; k < unnamed; ++k)
                fields.names[i + k].clear();
            Read(nullptr, 4 * unnamed);
            i += unnamed;
            continue;
        }
        RequireInRecord(extent, 4);
        ReadString(fields.names[i++], &extent);
    }
    auto left = [&] {
        if (m_position > extent.end)
            throw serialize_error();
        return extent.end - m_position;
    };
    if (left() > 0) {
        RequireInRecord(extent, 4 * n);
        fields.styles.resize(n);
        // Little-endian int32s, as they lie in memory here.
        Read(fields.styles.data(), 4 * n);
    }
    // One flag of the object, the any byte, then one flag per sub-object when it is set.
    auto readFlags = [&](std::vector<bool>& flags) {
        // Leaves a list of 1 or n flags. Users loop up to its size, so when the second byte is 0
        // the sub-objects are not touched.
        RequireInRecord(extent, 2);
        flags.reserve(n);
        flags.push_back(ReadFlag());
        if (ReadUInt8() != 0) {
            RequireInRecord(extent, n - 1);
            for (std::size_t i = 1; i < n; ++i)
                flags.push_back(ReadFlag());
        }
    };
    if (left() > 0)
        readFlags(fields.hidden);
    if (left() > 0) {
        RequireInRecord(extent, 16);
        fields.id = ReadId();
        fields.hasId = true;
    }
    if (left() > 0)
        readFlags(fields.locked);
    FinishRecord(extent);
    return true;
}

// Without sub-objects the list is empty, so a record that stores any has an unexpected count and
// is passed over unapplied.
void ObjectStreamReader::ReadHistoryRecord(const RecordExtent& extent, GeomObjectBase* object,
                                           bool withSubObjects) {
    ReadHistoryRecord(extent, object,
                      withSubObjects ? CollectSubObjects(object) : std::vector<GeomObjectBase*>(),
                      withSubObjects);
}

void ObjectStreamReader::ReadHistoryRecord(const RecordExtent& extent, GeomObjectBase* object,
                                           const std::vector<GeomObjectBase*>& subObjects,
                                           bool withSubObjects) {
    // The fields of the last record read (the parse empties them): its names keep their storage for the
    // next one. A read nested in this one makes its own.
    std::optional<HistoryRecordFields> own;
    HistoryRecordFields& fields = m_historyInUse ? own.emplace() : m_scratch.history;
    // Puts the old value back on every way out, exceptions included. A nested read restores true,
    // so the outer one's fields stay reserved until it is finished.
    struct InUse {
        bool& flag;
        bool was;
        ~InUse() { flag = was; }
    } inUse{m_historyInUse, m_historyInUse};
    m_historyInUse = true;
    // The parse is complete before the object is changed. On a count mismatch nothing is applied,
    // not even the object's own name.
    if (!ParseHistoryRecord(extent, fields, subObjects.size()))
        return;
    const std::size_t n = subObjects.size() + 1;
    object->SetName(fields.names[0]);
    for (std::size_t i = 1; i < n; ++i)
        subObjects[i - 1]->SetName(fields.names[i]);
    if (!fields.styles.empty()) {
        object->SetStyleIndex(fields.styles[0], false);
        for (std::size_t i = 1; i < n; ++i)
            subObjects[i - 1]->SetStyleIndex(fields.styles[i], false);
    }
    if (!fields.hidden.empty()) {
        // Read alone, an object without an owner keeps its present hidden state.
        if (withSubObjects || object->GetOwnerObject() != nullptr)
            object->SetHidden(fields.hidden[0]);
        for (std::size_t i = 1; i < fields.hidden.size(); ++i)
            subObjects[i - 1]->SetHidden(fields.hidden[i]);
    }
    // The id is applied as the source id when the object is read alone; reading with sub-objects,
    // as the object records do, ignores it.
    if (fields.hasId && !withSubObjects)
        object->SetSourceId(fields.id);
    if (!fields.locked.empty()) {
        object->SetLocked(fields.locked[0]);
        for (std::size_t i = 1; i < fields.locked.size(); ++i)
            subObjects[i - 1]->SetLocked(fields.locked[i]);
    }
}

// Name first, then color, then any extra bytes are skipped. The outputs are written as they are
// read, so after an exception name may be changed while color is not.
void ObjectStreamReader::ReadStyleRecord(const RecordExtent& extent, platform::WString& name,
                                         std::uint32_t& color) {
    RequireInRecord(extent, 4);
    ReadString(name, &extent);
    RequireInRecord(extent, 4);
    color = ReadUInt32();
    FinishRecord(extent);
}
