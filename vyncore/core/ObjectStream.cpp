#include "core/ObjectStream.h"

#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"

namespace {

ObjectStreamWriter g_sharedWriter(20000);
ObjectStreamReader g_sharedReader(20000);

} // namespace

ObjectStreamWriter& GetSharedObjectStreamWriter() {
    return g_sharedWriter;
}
ObjectStreamReader& GetSharedObjectStreamReader() {
    return g_sharedReader;
}

bool SerializeHistory(GeomObjectBase* object, std::vector<std::uint8_t>& bytes, bool withSubObjects,
                      const std::vector<std::uint32_t>* styleIndexMap) {
    if (object == nullptr)
        return false;
    try {
        g_sharedWriter.Reset();
        g_sharedWriter.WriteHistoryRecord(object, withSubObjects, styleIndexMap);
        g_sharedWriter.TakeVector(bytes);
        return true;
    } catch (const serialize_error&) {
        g_sharedWriter.Reset();
        return false;
    }
}

bool DeserializeHistory(GeomObjectBase* object, const std::vector<std::uint8_t>& bytes, bool withSubObjects) {
    if (object == nullptr || bytes.empty())
        return false;
    try {
        g_sharedReader.Open(bytes.data(), bytes.size());
        ObjectStreamReader::RecordExtent extent = g_sharedReader.ReadRecordHeader();
        if (extent.id != ObjectStreamRecord_History)
            return false;
        g_sharedReader.ReadHistoryRecord(extent, object, withSubObjects);
        return true;
    } catch (const serialize_error&) {
        return false;
    }
}
