// Reads an object stream block: checks the header against the block, inflates it and hands out the record
// sequence. A sound block whose content is not too large is inflated whole on the first read (the header
// gives its size); any other block streams through a fixed window, a damaged one included, so that what
// lies before the damage is read as it was. Every malformed or truncated input throws serialize_error; no
// count read from the stream is trusted beyond what the block still holds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "com/Guid.h"
#include "core/ObjectStream.h"
#include "core/SerializeError.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

#include "core/DisplayMesh.h"

#include "com/Unknown.h"

struct libdeflate_decompressor;

class BRep;
class GeomObjectBase;
class IwBSplineCurve;
class ObjectStyle;

class ObjectStreamReader {
public:
    // A record read by ReadRecordHeader: id, payload length and the position after the payload.
    struct RecordExtent {
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        std::uint64_t end = 0;
    };

    // Blocks with more content than this stream through the window instead of being inflated whole.
    static constexpr std::size_t kDefaultWholeBlockLimit = std::size_t(64) << 20;

    explicit ObjectStreamReader(std::size_t windowSize);
    ObjectStreamReader(std::size_t windowSize, const void* block, std::size_t size);
    ~ObjectStreamReader();
    ObjectStreamReader(const ObjectStreamReader&) = delete;
    ObjectStreamReader& operator=(const ObjectStreamReader&) = delete;

    // Opens a block (the bytes must outlive the reading). The header must fit the block: magic, and a
    // compressed size no larger than what follows the header. The version is not examined.
    void Open(const void* block, std::size_t size);

    // A null destination skips the bytes. Reading past the uncompressed size throws, and so does reaching
    // it when the zlib stream does not end there with a good checksum.
    void Read(void* destination, std::size_t count) {
        // Most reads lie inside the window and end before the block does: a plain copy.
        if (count < m_windowFilled - m_windowRead && m_open && count < GetRemaining()) {
            if (destination != nullptr)
                std::memcpy(destination, m_window.get() + m_windowRead, count);
            m_windowRead += count;
            m_position += count;
            return;
        }
        ReadSlow(destination, count);
    }
    // Values lie little-endian in the stream, as they do in memory here: each is read straight into place.
    std::uint8_t ReadUInt8() { return ReadValue<std::uint8_t>(); }
    // Bit 0 of the byte.
    bool ReadFlag() { return (ReadUInt8() & 1) != 0; }
    std::uint16_t ReadUInt16() { return ReadValue<std::uint16_t>(); }
    std::uint32_t ReadUInt32() { return ReadValue<std::uint32_t>(); }
    std::int32_t ReadInt32() { return ReadValue<std::int32_t>(); }
    double ReadDouble() { return ReadValue<double>(); }
    // uint32, uint16, uint16, 8 bytes: the GUID as it lies in memory.
    GUID ReadId() { return ReadValue<GUID>(); }
    // A string whose units must fit in the record (or the block, for a null extent).
    void ReadString(platform::WString& text, const RecordExtent* within = nullptr);
    platform::WString ReadString();
    Point3d ReadPoint();
    Line3d ReadLine();
    ParamPlane ReadPlane();
    // A uint32 count of items of the given size, refused when that many items cannot follow within the
    // record (or the block, for a default extent).
    std::uint32_t ReadCount(std::size_t itemSize, const RecordExtent* within = nullptr);

    // A record header whose payload must fit in the block and, when given, in the enclosing record.
    RecordExtent ReadRecordHeader(const RecordExtent* within = nullptr);
    // True at the record's end; throws when already past it.
    bool AtRecordEnd(const RecordExtent& extent) const;
    // Skips what is left of the record; throws when already past its end.
    void FinishRecord(const RecordExtent& extent);
    // Skips the payload; the position must be right after the record's header.
    void SkipRecord(const RecordExtent& extent);

    // Reads records to the end of the block. Objects read are appended; style records become new styles
    // appended to the styles (skipped without them); records of unknown ids are skipped. The plane receives
    // the last record 30, the world frame when there is none. Objects and styles read before a
    // serialize_error stay in their lists.
    void ReadObjects(std::vector<CComClassPtr<GeomObjectBase>>& objects, bool skipMeshRebuild,
                     std::vector<ComPtr<ObjectStyle>>* styles, ParamPlane* plane);
    // The same without styles.
    void ReadObjects(std::vector<CComClassPtr<GeomObjectBase>>& objects, bool skipMeshRebuild,
                     ParamPlane* plane) {
        ReadObjects(objects, skipMeshRebuild, nullptr, plane);
    }
    // Dispatches object records; false (nothing read) for other ids.
    bool ReadObjectRecord(const RecordExtent& extent, CComClassPtr<GeomObjectBase>* object,
                          bool skipMeshRebuild);
    CComClassPtr<GeomObjectBase> ReadCurveRecord(const RecordExtent& extent);
    // The kernel B-rep, face and edge ids (applied when their counts match), display mesh lists and
    // sub-records 20, 21 and 22. Faces take the meshes read when there is one list per face; otherwise
    // they are meshed afresh unless the rebuild is skipped.
    CComClassPtr<GeomObjectBase> ReadBRepRecord(const RecordExtent& extent, bool skipMeshRebuild);
    // Record 22 into the B-rep's faces, only when its count equals the face count.
    void ReadFaceSourceIdsRecord(const RecordExtent& extent, BRep* brep);
    // A face's display mesh list; every index must name a vertex of its chunk and whole triangles only.
    void ReadDisplayMeshList(const RecordExtent& extent, DisplayMeshList& list);
    CComClassPtr<GeomObjectBase> ReadPointRecord(const RecordExtent& extent);
    CComClassPtr<GeomObjectBase> ReadConstructionLineRecord(const RecordExtent& extent);
    // Record 20 into the object. Everything is read and checked before anything is applied.
    void ReadAttributesRecord(const RecordExtent& extent, GeomObjectBase* object);
    // Record 21 into the object; a sub-object count that does not match changes nothing.
    void ReadHistoryRecord(const RecordExtent& extent, GeomObjectBase* object, bool withSubObjects);
    // The fields of a history record without applying them (fields may hold an earlier record's, which
    // are replaced); false (the record skipped) when its sub-object count is not the expected one
    // (kAnySubObjectCount takes any).
    struct HistoryRecordFields {
        std::uint32_t subCount = 0;
        std::vector<platform::WString> names;
        std::vector<std::int32_t> styles;
        std::vector<bool> hidden;
        std::vector<bool> locked;
        bool hasId = false;
        GUID id{};
    };
    static constexpr std::size_t kAnySubObjectCount = static_cast<std::size_t>(-1);
    bool ParseHistoryRecord(const RecordExtent& extent, HistoryRecordFields& fields,
                            std::size_t expectedSubObjects);
    // Record 23: name and colour; the rest of the record is skipped.
    void ReadStyleRecord(const RecordExtent& extent, platform::WString& name, std::uint32_t& color);
    // Record 30 into the plane; the rest of the record is skipped.
    void ReadPlaneRecord(const RecordExtent& extent, ParamPlane& plane);

    // The largest content inflated whole (0: every block streams), for blocks not yet read from.
    void SetWholeBlockLimit(std::size_t bytes) { m_wholeBlockLimit = bytes; }

    std::uint64_t GetPosition() const { return m_position; }
    std::uint32_t GetUncompressedSize() const { return m_uncompressedSize; }
    // Uncompressed bytes still to come.
    std::uint64_t GetRemaining() const { return m_uncompressedSize - m_position; }
    bool AtEnd() const { return m_position >= m_uncompressedSize; }

private:
    static_assert(std::endian::native == std::endian::little, "stream values are little-endian");
    static_assert(sizeof(GUID) == 16, "a GUID is read as its 16 bytes");
    template <class T> T ReadValue() {
        T value;
        Read(&value, sizeof value);
        return value;
    }
    // How many uint32 zeros follow at the position, up to most, of those that lie in the window (the
    // position stays).
    std::size_t CountZeroWordsAhead(std::size_t most) const;
    // Throws unless the record holds the given number of bytes after the position.
    void RequireInRecord(const RecordExtent& extent, std::uint64_t bytes) const;
    // Sub-records of an object record up to its end: 20, 21 (with sub-objects), others skipped.
    void ReadObjectSubRecords(const RecordExtent& extent, GeomObjectBase* object);
    // Records 20 and 21 with the object's sub-objects collected by the caller, once for both.
    void ReadAttributesRecord(const RecordExtent& extent, GeomObjectBase* object,
                              const std::vector<GeomObjectBase*>& subObjects);
    void ReadHistoryRecord(const RecordExtent& extent, GeomObjectBase* object,
                           const std::vector<GeomObjectBase*>& subObjects, bool withSubObjects);
    void ReadSlow(void* destination, std::size_t count);
    void Inflate();
    // The whole block into the buffer at once; false (nothing consumed) when it is too large or does not
    // inflate to exactly the header's size with its header and checksum right.
    bool InflateWhole();
    // A buffer of at least the given size (its bytes not kept).
    void ReserveBuffer(std::size_t size);
    void CheckStreamEnd();
    // The two bytes before the deflate data, once; the checksum after it, which ends the stream.
    void ReadZlibHeader();
    void EndZlibStream();

    const std::uint8_t* m_compressed = nullptr;
    std::size_t m_compressedSize = 0;
    std::size_t m_consumed = 0;
    std::uint32_t m_uncompressedSize = 0;
    std::uint64_t m_position = 0;
    bool m_open = false;
    bool m_streamEnded = false;
    z_stream m_zstream{};
    bool m_inflateStarted = false;
    std::size_t m_windowSize;
    // The window, or the whole content of a block inflated whole.
    std::unique_ptr<std::uint8_t[]> m_window;
    std::size_t m_bufferSize = 0;
    std::size_t m_wholeBlockLimit = kDefaultWholeBlockLimit;
    bool m_wholeTried = false;
    struct DecompressorDeleter {
        void operator()(libdeflate_decompressor* decompressor) const;
    };
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> m_decompressor;
    std::size_t m_windowFilled = 0;
    std::size_t m_windowRead = 0;
    bool m_zlibHeaderRead = false;
    std::uint32_t m_adler = 1; // of the bytes inflated so far

    // Lists that every object record needs, kept from one record to the next: a transfer reads objects by
    // the ten thousand, and most of them are small. A record takes a list over while it reads (so a nested
    // read finds none and makes its own) and hands it back emptied.
    struct Scratch {
        std::vector<GUID> segmentIds;
        std::vector<std::unique_ptr<IwBSplineCurve>> segmentCurves;
        std::vector<IwBSplineCurve*> segmentPointers;
        std::vector<GeomObjectBase*> subObjects;
        HistoryRecordFields history;
    };
    bool m_historyInUse = false;
    Scratch m_scratch;
    std::vector<GeomObjectBase*> TakeSubObjects(const GeomObjectBase* object);
    void GiveBack(std::vector<GeomObjectBase*>& subObjects);
};
