/*
 * Puts recorded states back into the document and has the inverse recorded on the way. The stack
 * takes a record off its list and calls Apply; the record saves or tracks the present state and
 * restores the old one, and the inverse goes to the open group or to the list that the stack's
 * state selects. Object, property and style records push through GetUndoManager rather than the
 * argument, so they belong on the document's own manager.
 */
#include "document/UndoRecord.h"

#include <map>

#include "core/Log.h"
#include "core/ObjectStream.h"
#include "core/ObjectStreamReader.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "document/StyleList.h"
#include "document/UndoManager.h"
#include "document/UndoStack.h"
#include "geometry/GeomObjectBase.h"

namespace {

constexpr std::size_t kSnapshotWindowSize = 200000;

} // namespace

// Later members were recorded on top of earlier ones, so they are undone first. The inverses
// collect in the group opened here: members 1, 2, 3 give inverses in the order 3, 2, 1, which the
// next Apply runs as 1, 2, 3.
void UndoGroupRecord::Apply(UndoStack& stack) {
    stack.BeginGroup(m_name);
    for (auto it = m_members.rbegin(); it != m_members.rend(); ++it)
        (*it)->Apply(stack);
    stack.EndGroup();
}

std::uint64_t UndoGroupRecord::GetMemorySize() const {
    std::uint64_t size = 2 * static_cast<std::uint64_t>(m_name.size());
    for (const std::unique_ptr<UndoRecord>& member : m_members)
        size += member->GetMemorySize();
    return size;
}

ObjectSnapshotUndoRecord::ObjectSnapshotUndoRecord(platform::WString name, std::vector<Entry> entries,
                                                   std::vector<std::uint8_t> block,
                                                   std::vector<CComClassPtr<GeomObjectBase>> retained)
    : m_name(std::move(name)), m_entries(std::move(entries)), m_block(std::move(block)),
      m_retained(std::move(retained)) {}

ObjectSnapshotUndoRecord::~ObjectSnapshotUndoRecord() = default;

std::uint64_t ObjectSnapshotUndoRecord::GetMemorySize() const {
    std::uint64_t ids = 0;
    for (const Entry& entry : m_entries)
        ids += entry.idsToRestore.capacity() + entry.idsToRemove.capacity();
    return 2 * static_cast<std::uint64_t>(m_name.size()) + 4 * ids + m_block.size() + 56;
}

void ObjectSnapshotUndoRecord::Apply(UndoStack&) {
    ApplySnapshot();
}

bool ObjectSnapshotUndoRecord::ApplySnapshot() {
    // Read and check everything before the document changes.
    std::vector<CComClassPtr<GeomObjectBase>> read;
    if (!m_block.empty()) {
        try {
            ObjectStreamReader reader(kSnapshotWindowSize, m_block.data(), m_block.size());
            reader.ReadObjects(read, false, nullptr);
        } catch (const serialize_error&) {
            core::cdbg << __FILE__ << " " << __LINE__ << ": damaged undo record \""
                       << platform::ToUtf8(m_name) << "\" left the document unchanged" << std::endl;
            return false;
        }
    }
    std::map<GUID, GeomObjectBase*> byId;
    for (const CComClassPtr<GeomObjectBase>& object : read)
        byId.emplace(object->GetId(), object.Get());
    for (const CComClassPtr<GeomObjectBase>& object : m_retained)
        byId.emplace(object->GetId(), object.Get());
    // Checked before the first change, so a missing object cannot leave the document half restored
    // and the byId lookup below finds each id.
    for (const Entry& entry : m_entries)
        for (const GUID& id : entry.idsToRestore)
            if (!byId.count(id)) {
                core::cdbg << __FILE__ << " " << __LINE__ << ": undo record \"" << platform::ToUtf8(m_name)
                           << "\" misses an object and left the document unchanged" << std::endl;
                return false;
            }

    GeometryDatabase* database = GetGeometryDatabase();
    UndoManager& undo = GetUndoManager();
    undo.BeginCommandRecord();
    undo.SetPendingName(m_name);
    for (const Entry& entry : m_entries) {
        std::vector<GeomObjectBase*> removed;
        std::vector<CComClassPtr<GeomObjectBase>> keep;
        for (const GUID& id : entry.idsToRemove)
            if (GeomObjectBase* object = database->FindObjectById(id)) {
                // Holds the object until RecordReplacement has taken its own reference, in case
                // the document held the last one.
                keep.emplace_back(object);
                if (database->RemoveObject(object))
                    removed.push_back(object);
            }
        std::vector<GeomObjectBase*> restored;
        for (const GUID& id : entry.idsToRestore) {
            GeomObjectBase* object = byId[id];
            if (database->AddObject(object))
                restored.push_back(object);
        }
        // What was removed becomes the source and what was restored the result. Undoing {A} to {B}
        // removes B, restores A and records {B} to {A}, ready for redo.
        undo.RecordReplacement(removed, restored);
    }
    undo.EndCommandRecord(u"");
    return true;
}

std::uint64_t ObjectPropertyUndoRecord::GetMemorySize() const {
    // Capacities are summed because spare room is allocated too: four slots with buffers of 100,
    // 50 and 10 bytes give 128 + 160 = 288.
    std::uint64_t size = 32 * static_cast<std::uint64_t>(m_entries.capacity());
    for (const Entry& entry : m_entries)
        size += entry.bytes.capacity();
    return size;
}

void ObjectPropertyUndoRecord::Apply(UndoStack&) {
    if (m_entries.empty())
        return;
    GeometryDatabase* database = GetGeometryDatabase();
    std::vector<GeomObjectBase*> found;
    // A missing object leaves a null slot, which keeps found in step with m_entries for the
    // restoring loop.
    for (const Entry& entry : m_entries)
        found.push_back(database->FindObjectById(entry.id));
    std::vector<GeomObjectBase*> present;
    for (GeomObjectBase* object : found)
        if (object)
            present.push_back(object);
    // The present states must be saved before DeserializeHistory overwrites them, or the inverse
    // would hold the restored values.
    RecordObjectStates(present);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (found[i])
            DeserializeHistory(found[i], m_entries[i].bytes, true);
    IncrementDatabaseRevision();
    NotifySelectionChanged();
}

void StyleChangeUndoRecord::Apply(UndoStack&) {
    // The current table is saved before the restore replaces it; in the other order redo would
    // change nothing.
    RecordStyleSnapshot();
    RestoreStyleTable(m_bytes);
    IncrementDatabaseRevision();
    NotifySelectionChanged();
}
