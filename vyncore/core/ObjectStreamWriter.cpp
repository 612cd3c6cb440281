/*
 * Builds an object stream block: values are gathered in fixed-size input chunks, deflated, and
 * handed out behind a header. A record's length is known only at its end, so while any record is
 * open the chunks stay in memory and EndRecord patches the length field in place. Once the
 * outermost record closes, Compress passes the chunks to the deflater and their buffers are used
 * again. Every BeginRecord needs its EndRecord before Finish, and Finish comes before the header
 * is made. An exception inside a record leaves that record open, and Finish then throws until
 * Reset is called.
 */
#include "core/ObjectStreamWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/Globals.h"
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
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwVertex.h"
#include "kernel/topo/IwVertexuse.h"

namespace {

// Least significant byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34
// 12.
void StoreUInt32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The order of this walk matters: names, styles, flags and selections of sub-objects are written
// as plain lists, and an entry belongs to its sub-object by position alone.
std::vector<GeomObjectBase*> CollectSubObjects(const GeomObjectBase* object) {
    std::vector<GeomObjectBase*> subObjects;
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub != nullptr;
         sub = object->GetNextSubObject(sub))
        subObjects.push_back(sub);
    return subObjects;
}

// Indices outside the map pass through unchanged. With the map {5, 7}, 1 becomes 7 and 2 stays 2;
// -1 turns into 4294967295, lies beyond the map, and reads back as -1 when taken as a signed
// value.
std::uint32_t MapStyleIndex(std::int32_t index, const std::vector<std::uint32_t>* map) {
    auto value = static_cast<std::uint32_t>(index);
    if (map != nullptr && value < map->size())
        return (*map)[value];
    return value;
}

void WriteSelectionBlock(ObjectStreamWriter& w, const SelectionBlock& block) {
    w.WriteBool(block.selected);
    w.WriteUInt32(static_cast<std::uint32_t>(block.method));
    w.WritePoint(block.pickPoint);
    w.WritePoint(block.pickDirection);
    w.WriteUInt32(block.stamp);
}

// Reads back the kernel form of a B-rep just written (still in the input chunks) and checks that its
// topology can be made and that every edge-use and vertex-use is one the program can handle.
void VerifyBRepBytes(const ObjectStreamWriter& writer, std::size_t chunk, std::size_t offset) {
    IwContext& context = GetKernelContext();
    ObjectStreamVerifyIO io(writer, chunk, offset);
    IwTArray<IwAttribute*> attributes;
    IwBrepData* data = nullptr;
    IwStatus status = IwBrepData::ReadFromDB(context, 40, attributes, data, io);
    // Ownership is taken before the status is looked at, so data made by a read that then failed
    // is freed as well.
    std::unique_ptr<IwBrepData> owned(data);
    if (status != IW_SUCCESS || !owned)
        throw serialize_error();
    auto brep = std::make_unique<IwBrep>(context);
    if (brep->MakeTopologyFromData(*owned, attributes, 0, 0) != IW_SUCCESS)
        throw serialize_error();
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    // Each use of an edge must belong to a loop or a shell; a use of any other sort rejects the
    // B-rep.
    for (IwEdge* edge : edges) {
        IwTArray<IwEdgeuse*> uses;
        edge->GetEdgeuses(uses);
        for (IwEdgeuse* use : uses)
            if (!use->IsLoopEdgeuse() && !use->IsShellEdgeuse())
                throw serialize_error();
    }
    IwTArray<IwVertex*> vertices;
    brep->GetVertices(vertices);
    // A vertex-use may hang on a loop, a shell or an edge, and must in addition lead to a shell.
    for (IwVertex* vertex : vertices) {
        IwTArray<IwVertexuse*> uses;
        vertex->GetVertexuses(uses);
        for (IwVertexuse* use : uses)
            if ((!use->IsLoopVertexuse() && !use->IsShellVertexuse() && !use->IsEdgeVertexuse()) ||
                use->GetShell() == nullptr)
                throw serialize_error();
    }
}

} // namespace

// A chunk holds at least one byte. With a size of 0 the loop in Write would find every chunk full,
// copy nothing and not end.
ObjectStreamWriter::ObjectStreamWriter(std::size_t chunkSize, int level)
    : m_chunkSize(std::max<std::size_t>(chunkSize, 1)),
      m_deflate(BlockDeflate::kDefaultBlockSize, BlockDeflate::DefaultWorkerCount(), level) {}

ObjectStreamWriter::~ObjectStreamWriter() = default;

// Appends bytes to the chunks, taking new ones as needed. Both checks come before the first byte
// is copied, so a refused write leaves the content as it was.
void ObjectStreamWriter::Write(const void* bytes, std::size_t count) {
    if (m_finished)
        throw serialize_error();
    // The total is kept within 32 bits because the header and the record lengths are uint32
    // fields. As it cannot pass the maximum, the subtraction does not wrap.
    if (count > std::numeric_limits<std::uint32_t>::max() - m_uncompressedSize)
        throw serialize_error();
    const auto* source = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        // Chunks before the current one are full and those after it are empty. A full current
        // chunk is met here only while a record is open, since Compress would otherwise have
        // emptied it.
        if (m_input.empty() || m_input[m_current].used == m_chunkSize) {
            if (!m_input.empty())
                ++m_current;
            // Chunks left from an earlier round are filled again; a new one is allocated only past
            // the last.
            if (m_current == m_input.size())
                m_input.push_back(Chunk{std::make_unique<std::uint8_t[]>(m_chunkSize), 0});
        }
        Chunk& chunk = m_input[m_current];
        std::size_t n = std::min(count, m_chunkSize - chunk.used);
        std::memcpy(chunk.data.get() + chunk.used, source, n);
        chunk.used += n;
        m_uncompressedSize += n;
        source += n;
        count -= n;
        // Inside an open record this call does nothing, and the next pass moves on to a further
        // chunk. With 8-byte chunks, 20 bytes written into a record at a chunk's start fill 8, 8
        // and 4.
        if (chunk.used == m_chunkSize)
            Compress();
    }
}

void ObjectStreamWriter::WriteUInt16(std::uint16_t value) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    Write(b, 2);
}

void ObjectStreamWriter::WriteUInt32(std::uint32_t value) {
    std::uint8_t b[4];
    StoreUInt32(b, value);
    Write(b, 4);
}

void ObjectStreamWriter::WriteDouble(double value) {
    // The bit pattern is written, so negative zero and NaN payloads survive unchanged.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    Write(b, 8);
}

// Field by field, least significant byte first, which gives the same 16 bytes the reader loads
// straight into a GUID. Data4 is a byte array and has no byte order to settle.
void ObjectStreamWriter::WriteId(const GUID& id) {
    WriteUInt32(id.Data1);
    WriteUInt16(id.Data2);
    WriteUInt16(id.Data3);
    Write(id.Data4, 8);
}

void ObjectStreamWriter::WriteString(platform::WStringView text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw serialize_error();
    // The count is in UTF-16 units, not bytes, and no terminator follows: "ab" takes 4 + 4 bytes.
    WriteUInt32(static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text)
        WriteUInt16(static_cast<std::uint16_t>(c));
}

void ObjectStreamWriter::WritePoint(const Point3d& point) {
    WriteDouble(point.x);
    WriteDouble(point.y);
    WriteDouble(point.z);
}

void ObjectStreamWriter::WriteLine(const Line3d& line) {
    WritePoint(line.start);
    WritePoint(line.end);
}

void ObjectStreamWriter::WritePlane(const ParamPlane& plane) {
    WritePoint(plane.origin);
    WritePoint(plane.xAxis);
    WritePoint(plane.yAxis);
    WritePoint(plane.zAxis);
}

// Writes the id and a zero length, and returns where that length lies so that EndRecord can fill
// it in. Records may nest; the inner one must be ended first, or its bytes are counted wrongly.
ObjectStreamWriter::RecordSlot ObjectStreamWriter::BeginRecord(std::uint16_t id) {
    WriteUInt16(id);
    // Counted as open after the id but before the length. The id may go to the deflater at once,
    // whereas the length field must stay in the chunks until it is patched.
    ++m_openRecords;
    // The length field starts where the next byte goes: in the current chunk, or at the start of the
    // next one when the current is full.
    RecordSlot slot;
    if (!m_input.empty() && m_input[m_current].used < m_chunkSize) {
        slot.chunk = m_current;
        slot.offset = m_input[m_current].used;
    } else {
        // This chunk may not exist yet; writing the zero length below allocates it or takes an
        // emptied one.
        slot.chunk = m_input.empty() ? 0 : m_current + 1;
        slot.offset = 0;
    }
    WriteUInt32(0);
    // The length counts from here, so it covers neither the id nor the length field itself.
    slot.totalAfterLength = m_uncompressedSize;
    return slot;
}

// Patches the record's length into its slot. The payload includes nested records with their
// headers, so a plane record, twelve doubles, gets 96.
void ObjectStreamWriter::EndRecord(const RecordSlot& slot) {
    // Refuses an end without a beginning, and a slot that lies beyond what has been written, such
    // as one kept from before a Reset.
    if (m_openRecords <= 0 || slot.totalAfterLength > m_uncompressedSize)
        throw serialize_error();
    std::uint64_t length = m_uncompressedSize - slot.totalAfterLength;
    std::size_t chunk = slot.chunk;
    std::size_t offset = slot.offset;
    // The field may straddle two chunks, hence byte by byte. With 10-byte chunks and offset 8, two
    // bytes go to the end of this chunk and two to the start of the next.
    for (int i = 0; i < 4; ++i) {
        if (offset == m_chunkSize) {
            ++chunk;
            offset = 0;
        }
        if (chunk >= m_input.size())
            throw serialize_error();
        m_input[chunk].data[offset++] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    --m_openRecords;
    if (m_openRecords == 0 && !m_input.empty()) {
        // Small top-level records gather in the first chunk until it is more than four fifths
        // full. With 1000-byte chunks, 800 bytes wait and 801 are compressed.
        bool smallFirst = m_current == 0 && m_input[0].used <= m_chunkSize * 4 / 5;
        if (!smallFirst)
            Compress();
    }
}

// Writes one object as a record. False means that nothing was written: a null object, a curve
// without segments, a B-rep without its kernel form, or a kind that has no record here.
bool ObjectStreamWriter::WriteObject(GeomObjectBase* object, bool skipAttributes, bool includeDisplayMeshes,
                                     bool verifyBReps, const std::vector<std::uint32_t>* styleIndexMap) {
    (void)includeDisplayMeshes;
    (void)verifyBReps;
    if (object == nullptr)
        return false;
    switch (object->GetKind()) {
    case GeomObject_Curve: {
        auto* curve = static_cast<Curve*>(object);
        // Tested before BeginRecord, because a record once begun cannot be withdrawn.
        if (curve->GetSegmentCount() == 0)
            return false;
        RecordSlot slot = BeginRecord(ObjectStreamRecord_Curve);
        WriteId(curve->GetId());
        WriteUInt32(static_cast<std::uint32_t>(curve->GetSegmentCount()));
        IwContext& context = GetKernelContext();
        for (const CComClassPtr<CurveSegment>& segment : curve->GetSegments()) {
            WriteId(segment->GetId());
            ObjectStreamWriterIO io(*this);
            IwTArray<IwAttribute*> attributes;
            IwMapPtrToPtr map(100);
            // The record is already open at this point, so a segment without a kernel curve throws
            // instead of returning false.
            if (segment->GetIwCurve() == nullptr ||
                IwBrepData::WriteCurveToDB(context, segment->GetIwCurve(), 40, attributes, map, io) !=
                    IW_SUCCESS)
                throw serialize_error();
        }
        if (!skipAttributes)
            WriteAttributesRecord(object, styleIndexMap);
        EndRecord(slot);
        return true;
    }
    case GeomObject_BRep:
        return WriteBRepRecord(static_cast<BRep*>(object), skipAttributes, includeDisplayMeshes, verifyBReps,
                               styleIndexMap);
    case GeomObject_PointObject: {
        auto* point = static_cast<PointObject*>(object);
        RecordSlot slot = BeginRecord(ObjectStreamRecord_PointObject);
        WritePoint(point->GetPoint());
        WriteId(point->GetId());
        WriteString(point->GetLabel());
        WriteUInt8(point->GetLabelBoxAlpha());
        WriteUInt8(point->GetLabelTextAlpha());
        if (!skipAttributes)
            WriteAttributesRecord(object, styleIndexMap);
        EndRecord(slot);
        return true;
    }
    case GeomObject_ConstructionLine: {
        auto* line = static_cast<ConstructionLine*>(object);
        // The payload has a fixed size of 64 bytes: two points of 24 bytes and the id.
        RecordSlot slot = BeginRecord(ObjectStreamRecord_ConstructionLine);
        WriteLine(line->GetLine());
        WriteId(line->GetId());
        EndRecord(slot);
        return true;
    }
    default:
        return false;
    }
}

// Writes the B-rep's id, its kernel form, the face and edge ids, the display meshes when asked
// for, and then the sub-records. The fields before the sub-records carry no ids of their own, so
// their order is the format.
bool ObjectStreamWriter::WriteBRepRecord(BRep* brep, bool skipAttributes, bool includeDisplayMeshes,
                                         bool verifyBReps, const std::vector<std::uint32_t>* styleIndexMap) {
    if (brep->GetIwBrep() == nullptr)
        return false;
    RecordSlot slot = BeginRecord(ObjectStreamRecord_BRep);
    WriteId(brep->GetId());
    IwContext& context = GetKernelContext();
    IwTArray<IwAttribute*> attributes;
    IwBrepData data;
    if (data.FromBrep(*brep->GetIwBrep(), attributes) != IW_SUCCESS)
        throw serialize_error();
    // The kernel form starts here; the open record keeps it in the input chunks for verification.
    const std::size_t chunk = m_current;
    // May equal the chunk size when the current chunk is full; CopyBuffered takes such an offset
    // as the start of the next chunk.
    const std::size_t offset = m_input.empty() ? 0 : m_input[m_current].used;
    ObjectStreamWriterIO io(*this);
    IwMapPtrToPtr map(100);
    if (data.WriteToDB(context, 40, attributes, map, io) != IW_SUCCESS)
        throw serialize_error();
    // Done before anything else is appended, so the kernel form is the last thing in the chunks
    // and a read beyond its end finds no further bytes.
    if (verifyBReps)
        VerifyBRepBytes(*this, chunk, offset);
    const std::vector<Face*>& faces = brep->GetFaces();
    const std::vector<Curve*>& edges = brep->GetEdgeCurves();
    // Both counts come before the ids, so a reader whose B-rep has other counts still knows how
    // many ids to pass over.
    WriteUInt32(static_cast<std::uint32_t>(faces.size()));
    WriteUInt32(static_cast<std::uint32_t>(edges.size()));
    for (Face* face : faces)
        WriteId(face->GetId());
    for (Curve* edge : edges)
        WriteId(edge->GetId());
    WriteBool(includeDisplayMeshes);
    if (includeDisplayMeshes) {
        // Must come before the loop, which writes whatever list each face holds at that moment. A
        // face without one still writes a count of 0, which keeps one list per face.
        brep->EnsureDisplayMeshes();
        for (Face* face : faces)
            WriteDisplayMeshList(face->GetDisplayMeshes().get());
    }
    if (!skipAttributes)
        WriteAttributesRecord(brep, styleIndexMap);
    // Source ids go out only from the compute process and only on a writer marked as
    // inter-process. They lie inside the B-rep's record.
    if (m_interProcess && g_IsComputeProcess)
        WriteFaceSourceIdsRecord(brep);
    EndRecord(slot);
    return true;
}

void ObjectStreamWriter::WriteDisplayMeshList(const DisplayMeshList* list) {
    if (list == nullptr) {
        WriteUInt32(0);
        return;
    }
    WriteUInt32(static_cast<std::uint32_t>(list->size()));
    for (const DisplayMeshChunk& chunk : *list) {
        WriteUInt32(chunk.vertexCount);
        // The vertices are written as they lie in memory, so the layout of DisplayVertex is part
        // of the stream format and changing it changes what readers must expect.
        if (chunk.vertexCount != 0)
            Write(chunk.vertices, std::size_t(chunk.vertexCount) * sizeof(DisplayVertex));
        WriteUInt32(chunk.indexCount);
        for (std::uint32_t i = 0; i < chunk.indexCount; ++i)
            WriteUInt16(chunk.indices[i]);
    }
}

void ObjectStreamWriter::WriteFaceSourceIdsRecord(const BRep* brep) {
    RecordSlot slot = BeginRecord(ObjectStreamRecord_FaceSourceIds);
    WriteUInt32(static_cast<std::uint32_t>(brep->GetFaces().size()));
    for (const Face* face : brep->GetFaces())
        WriteId(face->GetSourceId());
    EndRecord(slot);
}

// Copies from the chunks and moves the caller's chunk and offset along, so calls can follow one
// another. The result is smaller than count when the written bytes run out. With 8-byte chunks, 5
// bytes from offset 6 take 2 here and 3 from the next chunk, leaving offset 3.
std::size_t ObjectStreamWriter::CopyBuffered(std::size_t& chunk, std::size_t& offset, void* destination,
                                             std::size_t count) const {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t copied = 0;
    while (copied < count && chunk < m_input.size()) {
        if (offset >= m_chunkSize) {
            ++chunk;
            offset = 0;
            continue;
        }
        const Chunk& in = m_input[chunk];
        // A chunk that is not full is the last one with data. The position stays here, so a later
        // call continues if more has been written.
        if (offset >= in.used)
            break;
        std::size_t n = std::min(count - copied, in.used - offset);
        std::memcpy(out + copied, in.data.get() + offset, n);
        copied += n;
        offset += n;
    }
    return copied;
}

// Writes the attributes record and, after closing it, the history record beside it rather than
// inside it. WriteObject calls this within the object's record, so both become its sub-records.
void ObjectStreamWriter::WriteAttributesRecord(GeomObjectBase* object,
                                               const std::vector<std::uint32_t>* styleIndexMap) {
    const std::vector<GeomObjectBase*> subObjects = CollectSubObjects(object);
    RecordSlot slot = BeginRecord(ObjectStreamRecord_Attributes);
    WriteUInt32(object->TestFlag2(GeomObjectFlag2_UpdateWithHistory) ? 4 : 0);
    WriteUInt32(static_cast<std::uint32_t>(subObjects.size()));
    WriteBool(object->IsHidden());
    WriteUInt8(0);
    WriteSelectionBlock(*this, object->GetSelectionBlock());
    // The sub-objects' selections are left out when none is selected; the flag tells the reader
    // whether the list follows.
    bool anySelected = false;
    for (GeomObjectBase* sub : subObjects)
        anySelected = anySelected || sub->IsSelected();
    WriteBool(anySelected);
    if (anySelected)
        for (GeomObjectBase* sub : subObjects)
            WriteSelectionBlock(*this, sub->GetSelectionBlock());
    WriteBool(object->GetShowPoints());
    if (object->GetShowPoints()) {
        const std::vector<ControlPointEntry>& points = object->GetControlPoints();
        WriteUInt32(static_cast<std::uint32_t>(points.size()));
        // Other bits of the point's flags are masked off and do not reach the stream.
        for (const ControlPointEntry& point : points)
            WriteUInt8(point.flags & kControlPointSelected);
    }
    WriteString(object->GetHistoryData());
    EndRecord(slot);
    WriteHistoryRecord(object, true, styleIndexMap);
}

// Without sub-objects the lists are empty, the count is 0 and the object's own id is stored; with
// them GUID_NULL takes the place of the id.
void ObjectStreamWriter::WriteHistoryRecord(GeomObjectBase* object, bool withSubObjects,
                                            const std::vector<std::uint32_t>* styleIndexMap) {
    const std::vector<GeomObjectBase*> subObjects =
        withSubObjects ? CollectSubObjects(object) : std::vector<GeomObjectBase*>();
    RecordSlot slot = BeginRecord(ObjectStreamRecord_History);
    WriteUInt16(0);
    WriteUInt32(static_cast<std::uint32_t>(subObjects.size()));
    WriteString(object->GetName());
    for (GeomObjectBase* sub : subObjects)
        WriteString(sub->GetName());
    WriteUInt32(MapStyleIndex(object->GetStyleIndex(), styleIndexMap));
    for (GeomObjectBase* sub : subObjects)
        WriteUInt32(MapStyleIndex(sub->GetStyleIndex(), styleIndexMap));
    // Writes the object's own flag, then whether any sub-object has it set, and the single flags
    // only in that case. Sub-objects with 0, 1, 0 give own, 1, 0, 1, 0; with none set, just own,
    // 0.
    auto writeFlags = [&](bool (GeomObjectBase::*test)() const) {
        WriteBool((object->*test)());
        bool any = false;
        for (GeomObjectBase* sub : subObjects)
            any = any || (sub->*test)();
        WriteBool(any);
        if (any)
            for (GeomObjectBase* sub : subObjects)
                WriteBool((sub->*test)());
    };
    writeFlags(&GeomObjectBase::IsHidden);
    // The id stands between the hidden and the locked flags; the reader has to take the three in
    // this order.
    WriteId(withSubObjects ? GUID_NULL : object->GetId());
    writeFlags(&GeomObjectBase::IsLocked);
    EndRecord(slot);
}

void ObjectStreamWriter::WriteStyleRecord(platform::WStringView name, std::uint32_t color) {
    RecordSlot slot = BeginRecord(ObjectStreamRecord_Style);
    WriteString(name);
    WriteUInt32(color);
    EndRecord(slot);
}

void ObjectStreamWriter::WriteStyleRecord(const ObjectStyle& style) {
    WriteStyleRecord(style.GetName(), style.GetColor());
}

void ObjectStreamWriter::WritePlaneRecord(const ParamPlane& plane) {
    RecordSlot slot = BeginRecord(ObjectStreamRecord_ConstructionPlane);
    WritePlane(plane);
    EndRecord(slot);
}

// Passes the gathered chunks to the deflater and empties them. While a record is open it returns
// at once, since a length field still to be patched may lie in any of them; callers need not check
// for that.
void ObjectStreamWriter::Compress() {
    if (m_openRecords != 0)
        return;
    for (Chunk& chunk : m_input) {
        // Chunks fill in order, so the first empty one ends the data.
        if (chunk.used == 0)
            break;
        m_deflate.Append(chunk.data.get(), chunk.used);
    }
    // Only the fill counts are cleared; the buffers stay allocated for the next round.
    for (Chunk& chunk : m_input)
        chunk.used = 0;
    m_current = 0;
}

// Ends the stream; later calls return at once and later writes throw. The check for open records
// comes before the flag is set, so a caller refused here can still end them and call again.
void ObjectStreamWriter::Finish() {
    if (m_finished)
        return;
    if (m_openRecords != 0)
        throw serialize_error();
    m_finished = true;
    // With nothing written the deflater is not finished, and TakeBuffer then hands out no block.
    if (m_uncompressedSize == 0)
        return;
    Compress();
    m_deflate.Finish();
    m_compressedSize = m_deflate.GetSize();
    if (m_compressedSize > std::numeric_limits<std::uint32_t>::max())
        throw serialize_error();
}

// Four uint32 values at offsets 0, 4, 8 and 12. The compressed size is set by Finish, so that must
// have run first.
void ObjectStreamWriter::MakeHeader(std::uint8_t* header) const {
    StoreUInt32(header, kObjectStreamMagic);
    StoreUInt32(header + 4, kObjectStreamVersion);
    StoreUInt32(header + 8, static_cast<std::uint32_t>(m_compressedSize));
    StoreUInt32(header + 12, static_cast<std::uint32_t>(m_uncompressedSize));
}

// Finishes the stream and returns a newly allocated block, header first, owned by the caller. An
// empty stream gives null and a size of 0.
std::unique_ptr<std::uint8_t[]> ObjectStreamWriter::TakeBuffer(std::size_t* size) {
    Finish();
    *size = 0;
    if (m_compressedSize == 0)
        return nullptr;
    std::size_t total = kObjectStreamHeaderSize + m_compressedSize;
    auto block = std::make_unique<std::uint8_t[]>(total);
    MakeHeader(block.get());
    m_deflate.CopyTo(block.get() + kObjectStreamHeaderSize);
    *size = total;
    return block;
}

void ObjectStreamWriter::TakeVector(std::vector<std::uint8_t>& bytes) {
    std::size_t size = 0;
    auto block = TakeBuffer(&size);
    // For an empty stream both pointers are null, and the vector is left empty.
    bytes.assign(block.get(), block.get() + size);
}

// Makes the writer ready for a new stream, also after an exception left records open. Slots from
// before are void, while the chunk buffers are kept.
void ObjectStreamWriter::Reset() {
    m_deflate.Reset();
    for (Chunk& chunk : m_input)
        chunk.used = 0;
    m_current = 0;
    m_uncompressedSize = 0;
    m_compressedSize = 0;
    m_openRecords = 0;
    m_finished = false;
}
