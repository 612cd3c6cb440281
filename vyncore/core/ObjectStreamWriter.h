// Writes an object stream block: records buffered in input chunks, handed on in runs whenever no record
// is open to a level-9 (or stored) zlib stream deflated in blocks (on worker threads for large blocks, see
// BlockDeflate), and a 16-byte header in front of the zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "com/Guid.h"
#include "core/BlockDeflate.h"
#include "core/ObjectStream.h"
#include "core/SerializeError.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "platform/Text.h"

#include "core/DisplayMesh.h"

class BRep;
class GeomObjectBase;
class ObjectStyle;

class ObjectStreamWriter {
public:
    // Where a record's length field lies and the uncompressed total just after it.
    struct RecordSlot {
        std::size_t chunk = 0;
        std::size_t offset = 0;
        std::uint64_t totalAfterLength = 0;
    };

    // At the deflate level (BlockDeflate::kBest, or kStored for blocks not worth compressing).
    explicit ObjectStreamWriter(std::size_t chunkSize, int level = BlockDeflate::kBest);
    ~ObjectStreamWriter();
    ObjectStreamWriter(const ObjectStreamWriter&) = delete;
    ObjectStreamWriter& operator=(const ObjectStreamWriter&) = delete;

    // Appends bytes; throws serialize_error after Finish or when the block would pass 4 GiB.
    void Write(const void* bytes, std::size_t count);
    void WriteUInt8(std::uint8_t value) { Write(&value, 1); }
    void WriteBool(bool value) { WriteUInt8(value ? 1 : 0); }
    void WriteUInt16(std::uint16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    void WriteDouble(double value);
    // The GUID as it lies in memory: uint32, uint16, uint16, 8 bytes.
    void WriteId(const GUID& id);
    // uint32 count of UTF-16 code units, then the units; no terminator.
    void WriteString(platform::WStringView text);
    void WritePoint(const Point3d& point);
    void WriteLine(const Line3d& line);
    // Origin, x axis, y axis, z axis: 96 bytes.
    void WritePlane(const ParamPlane& plane);

    RecordSlot BeginRecord(std::uint16_t id);
    // Patches the payload length; throws serialize_error when no record is open.
    void EndRecord(const RecordSlot& slot);

    // One top-level record by the object's kind: curve record 1 (its segments' kernel curves in kernel
    // form), B-rep record 2, point object record 3, construction line record 4, each with records 20 and 21
    // nested unless attributes are skipped (construction lines carry none). A curve without segments and a
    // B-rep without a kernel B-rep write nothing, and so does any other kind: the answer is then false.
    // With display meshes, a B-rep's faces are meshed first where they have none; with verification, the
    // B-rep's kernel form is read back from the buffer and its topology checked (serialize_error when it
    // fails). The style index map applies to the history records.
    bool WriteObject(GeomObjectBase* object, bool skipAttributes, bool includeDisplayMeshes, bool verifyBReps,
                     const std::vector<std::uint32_t>* styleIndexMap);
    // Record 20, then record 21 with sub-objects.
    void WriteAttributesRecord(GeomObjectBase* object, const std::vector<std::uint32_t>* styleIndexMap);
    // Record 2 (see WriteObject); record 22 is nested when this inter-process writer runs in vyncompute.
    bool WriteBRepRecord(BRep* brep, bool skipAttributes, bool includeDisplayMeshes, bool verifyBReps,
                         const std::vector<std::uint32_t>* styleIndexMap);
    // Record 22: the face count and each face's source id in face order.
    void WriteFaceSourceIdsRecord(const BRep* brep);
    // uint32 chunk count; per chunk the vertex count, the 36-byte vertices, the index count and the
    // uint16 indices. Null writes a count of 0.
    void WriteDisplayMeshList(const DisplayMeshList* list);
    // Record 21: names, style indices, hidden and locked flags; the object's own id without sub-objects.
    void WriteHistoryRecord(GeomObjectBase* object, bool withSubObjects,
                            const std::vector<std::uint32_t>* styleIndexMap);
    // Record 23: a style's name and its colour 0xRRGGBB.
    void WriteStyleRecord(platform::WStringView name, std::uint32_t color);
    void WriteStyleRecord(const ObjectStyle& style);
    // Record 30.
    void WritePlaneRecord(const ParamPlane& plane);

    // Ends the zlib stream. Throws serialize_error with a record open or when deflate failed. Nothing
    // written: no block.
    void Finish();
    // The whole block (header and zlib stream); null and size 0 when nothing was written.
    std::unique_ptr<std::uint8_t[]> TakeBuffer(std::size_t* size);
    // The block into the vector, or an empty vector when nothing was written.
    void TakeVector(std::vector<std::uint8_t>& bytes);
    // Usable again: deflate stream reset, chunks emptied, counters and the finished flag cleared.
    void Reset();

    // The 16-byte header of the current sizes.
    void MakeHeader(std::uint8_t* header) const;

    // Copies up to count buffered (not yet compressed) bytes from the input chunk and offset on, moving to
    // the next chunk whenever the offset reaches the chunk size; chunk and offset advance. Answers how many
    // were copied: fewer when the buffered bytes end first.
    std::size_t CopyBuffered(std::size_t& chunk, std::size_t& offset, void* destination,
                             std::size_t count) const;

    void SetInterProcess(bool on) { m_interProcess = on; }
    bool IsInterProcess() const { return m_interProcess; }
    std::size_t GetChunkSize() const { return m_chunkSize; }
    std::uint64_t GetUncompressedSize() const { return m_uncompressedSize; }
    // The size of the zlib stream, known once the writer is finished.
    std::uint64_t GetCompressedSize() const { return m_compressedSize; }
    int GetOpenRecordCount() const { return m_openRecords; }
    bool IsFinished() const { return m_finished; }

private:
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t used = 0;
    };

    // Hands every buffered input chunk to the deflater; does nothing while a record is open.
    void Compress();

    std::size_t m_chunkSize;
    std::vector<Chunk> m_input;
    std::size_t m_current = 0;
    std::uint64_t m_uncompressedSize = 0;
    std::uint64_t m_compressedSize = 0;
    int m_openRecords = 0;
    bool m_finished = false;
    bool m_interProcess = false;
    BlockDeflate m_deflate;
};
