// Constants of the object stream's block layout and record ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/Unknown.h"

class GeomObjectBase;
class ObjectStyle;

inline constexpr std::uint32_t kObjectStreamMagic = 0x49D5921A;
inline constexpr std::uint32_t kObjectStreamVersion = 1;
// Magic, version, compressed size, uncompressed size.
inline constexpr std::size_t kObjectStreamHeaderSize = 16;
// Record id (uint16) and payload length (uint32).
inline constexpr std::size_t kObjectStreamRecordHeaderSize = 6;

enum ObjectStreamRecord_Type : std::uint16_t {
    ObjectStreamRecord_Curve = 1,
    ObjectStreamRecord_BRep = 2,
    ObjectStreamRecord_PointObject = 3,
    ObjectStreamRecord_ConstructionLine = 4,
    ObjectStreamRecord_Attributes = 20,
    ObjectStreamRecord_History = 21,
    ObjectStreamRecord_FaceSourceIds = 22,
    ObjectStreamRecord_Style = 23,
    ObjectStreamRecord_ConstructionPlane = 30,
};

// The process-wide writer (chunk size 20000) and reader (window 20000) behind the functions below. They
// have no lock: the functions must not run on two threads at once.
class ObjectStreamWriter;
class ObjectStreamReader;
ObjectStreamWriter& GetSharedObjectStreamWriter();
ObjectStreamReader& GetSharedObjectStreamReader();

// A block holding one history record of the object; false for a null object or a stream failure.
bool SerializeHistory(GeomObjectBase* object, std::vector<std::uint8_t>& bytes, bool withSubObjects,
                      const std::vector<std::uint32_t>* styleIndexMap);
// The same block of the object alone in stored (uncompressed) deflate blocks, which every reader reads as
// the other: for records held in memory a short while (the properties a kernel object carries through an
// operation), where compressing costs more than it saves.
bool SerializeHistoryStored(GeomObjectBase* object, std::vector<std::uint8_t>& bytes);
// Reads the history record of a block made by SerializeHistory into the object; false for a null object,
// empty bytes, a block that does not start with a history record, or a malformed block.
bool DeserializeHistory(GeomObjectBase* object, const std::vector<std::uint8_t>& bytes, bool withSubObjects);
// The id of the object a history record was written from; false when the block holds no such id.
bool ReadHistoryRecordSourceId(const std::vector<std::uint8_t>& bytes, GUID& id);

// A block of one style record per style, in order; false for an empty vector or a stream failure.
bool SerializeStyles(const std::vector<ComPtr<ObjectStyle>>& styles, std::vector<std::uint8_t>& bytes);
// Appends the styles of a block made by SerializeStyles; false for empty bytes, at the first record that
// is not a style, or for a malformed block (the styles read before it stay appended).
bool DeserializeStyles(std::vector<ComPtr<ObjectStyle>>& styles, const std::vector<std::uint8_t>& bytes);
