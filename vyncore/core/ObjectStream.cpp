/*
 * Packs history records and style lists into byte vectors and reads them back, turning a
 * serialize_error into a false result. The writers and the reader are file-wide objects used again
 * by each call: a write begins with Reset and ends with TakeVector, a read begins with Open. One
 * call must therefore be done with such an object before another starts on it.
 */
#include "core/ObjectStream.h"

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "document/ObjectStyle.h"

namespace {

ObjectStreamWriter g_sharedWriter(20000);
// Records kept in memory for a moment are not worth compressing.
ObjectStreamWriter g_storedWriter(20000, BlockDeflate::kStored);
ObjectStreamReader g_sharedReader(20000);

bool WriteHistory(ObjectStreamWriter& writer, GeomObjectBase* object, std::vector<std::uint8_t>& bytes,
                  bool withSubObjects, const std::vector<std::uint32_t>* styleIndexMap) {
    if (object == nullptr)
        return false;
    try {
        writer.Reset();
        writer.WriteHistoryRecord(object, withSubObjects, styleIndexMap);
        writer.TakeVector(bytes);
        return true;
    } catch (const serialize_error&) {
        // Drops what the failed record left behind, as the shared writer can also be reached
        // through GetSharedObjectStreamWriter.
        writer.Reset();
        return false;
    }
}

} // namespace

ObjectStreamWriter& GetSharedObjectStreamWriter() {
    return g_sharedWriter;
}
ObjectStreamReader& GetSharedObjectStreamReader() {
    return g_sharedReader;
}

bool SerializeHistory(GeomObjectBase* object, std::vector<std::uint8_t>& bytes, bool withSubObjects,
                      const std::vector<std::uint32_t>* styleIndexMap) {
    return WriteHistory(g_sharedWriter, object, bytes, withSubObjects, styleIndexMap);
}

bool SerializeHistoryStored(GeomObjectBase* object, std::vector<std::uint8_t>& bytes) {
    return WriteHistory(g_storedWriter, object, bytes, false, nullptr);
}

namespace {

// Opens the block with the shared reader and hands its first record, a history record, to read; false for
// empty bytes, another record or a malformed block.
template <class Read> bool ReadHistoryBlock(const std::vector<std::uint8_t>& bytes, Read read) {
    if (bytes.empty())
        return false;
    try {
        g_sharedReader.Open(bytes.data(), bytes.size());
        ObjectStreamReader::RecordExtent extent = g_sharedReader.ReadRecordHeader();
        // The callback runs only for a history record, so it can rely on the extent being one.
        return extent.id == ObjectStreamRecord_History && read(extent);
    } catch (const serialize_error&) {
        return false;
    }
}

} // namespace

bool DeserializeHistory(GeomObjectBase* object, const std::vector<std::uint8_t>& bytes, bool withSubObjects) {
    return object && ReadHistoryBlock(bytes, [&](const ObjectStreamReader::RecordExtent& extent) {
               g_sharedReader.ReadHistoryRecord(extent, object, withSubObjects);
               return true;
           });
}

bool ReadHistoryRecordSourceId(const std::vector<std::uint8_t>& bytes, GUID& id) {
    // Parses the record's fields without needing an object to fill. The caller's id is set only
    // when the record carries one.
    return ReadHistoryBlock(bytes, [&](const ObjectStreamReader::RecordExtent& extent) {
        ObjectStreamReader::HistoryRecordFields fields;
        if (!g_sharedReader.ParseHistoryRecord(extent, fields, ObjectStreamReader::kAnySubObjectCount) ||
            !fields.hasId)
            return false;
        id = fields.id;
        return true;
    });
}

bool SerializeStyles(const std::vector<ComPtr<ObjectStyle>>& styles, std::vector<std::uint8_t>& bytes) {
    if (styles.empty())
        return false;
    try {
        g_sharedWriter.Reset();
        // Null entries are skipped, so the list read back can be shorter and its positions can
        // differ.
        for (const auto& style : styles)
            if (style)
                g_sharedWriter.WriteStyleRecord(*style);
        g_sharedWriter.TakeVector(bytes);
        return true;
    } catch (const serialize_error&) {
        g_sharedWriter.Reset();
        return false;
    }
}

bool DeserializeStyles(std::vector<ComPtr<ObjectStyle>>& styles, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty())
        return false;
    try {
        g_sharedReader.Open(bytes.data(), bytes.size());
        while (!g_sharedReader.AtEnd()) {
            ObjectStreamReader::RecordExtent extent = g_sharedReader.ReadRecordHeader();
            // A record of another kind ends the reading, but the styles already appended stay in
            // the caller's vector: a failure at the third record leaves the first two. The same
            // holds for a serialize_error.
            if (extent.id != ObjectStreamRecord_Style)
                return false;
            ComPtr<ObjectStyle> style = NewObjectStyle();
            // Running out of memory is no fault of the bytes: this exception passes the handler
            // below and reaches the caller.
            if (!style)
                throw std::bad_alloc();
            platform::WString name;
            std::uint32_t color = 0;
            g_sharedReader.ReadStyleRecord(extent, name, color);
            style->SetName(name);
            style->SetColor(color);
            // Appends to whatever the vector already holds; it is not cleared first.
            styles.push_back(style);
        }
        return true;
    } catch (const serialize_error&) {
        return false;
    }
}
