/*
 * Turns what one command does to the document into a single undo step. Between BeginCommandRecord
 * and EndCommandRecord the tracking methods collect additions, removals and replacements in shared
 * sets; the end call merges them into change entries, writes the deleted sources to one object
 * stream and pushes a snapshot record. Records pushed earlier in the command share a group with
 * it. UndoCommand and RedoCommand first decide what the user's request means, and the free
 * functions save property and style states before a change.
 */
#include "document/UndoManager.h"

#include <algorithm>

#include "core/Log.h"
#include "core/ObjectStream.h"
#include "core/ObjectStreamWriter.h"
#include "core/SettingsFile.h"
#include "core/Singletons.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/StyleList.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

UndoManager* g_undoManager = nullptr;

void DestroyUndoManager() {
    delete g_undoManager;
    g_undoManager = nullptr;
}

constexpr std::size_t kSnapshotChunkSize = 200000;

} // namespace

UndoManager& GetUndoManager() {
    if (!g_undoManager) {
        g_undoManager = new UndoManager();
        core::SingletonObjectRegistry::RegisterObject(DestroyUndoManager);
    }
    return *g_undoManager;
}

UndoManager::UndoManager() {
    const core::SettingsFile& ini = core::GetSettingsFile();
    // The inherited defaults, 20 MB here and 10 steps below, stay in force unless the read
    // succeeds.
    std::int32_t megabytes = GetMaxMemorySizeMB();
    if (ini.ReadInt(u"Undo", u"MaxMemorySizeMB", megabytes))
        SetMaxMemorySizeMB(megabytes);
    std::uint32_t count = GetMinNumberOfUndos();
    if (ini.ReadInt(u"Undo", u"MinNumberOfUndos", count))
        SetMinNumberOfUndos(count);
}

UndoManager::~UndoManager() {
    const core::SettingsFile& ini = core::GetSettingsFile();
    ini.WriteInt(u"Undo", u"MaxMemorySizeMB", GetMaxMemorySizeMB());
    ini.WriteInt(u"Undo", u"MinNumberOfUndos", GetMinNumberOfUndos());
    Clear();
    ClearTracking();
}

void UndoManager::AddRecord(std::unique_ptr<UndoRecord> record) {
    // The group opens only when idle. During an undo the inverse belongs on the redo list, but a
    // group opened here would be closed by EndCommandRecord after the state is idle again, so it
    // would land on the undo list and clear redo. With m_ending set, a snapshot that is the
    // command's only record goes in without a group.
    if (m_recording && !m_ending && !HasOpenGroup() && GetState() == UndoState_Idle)
        BeginGroup(u"");
    UndoStack::AddRecord(std::move(record));
}

void UndoManager::ClearTracking() {
    m_added.clear();
    m_removed.clear();
    m_involved.clear();
    m_changes.clear();
    // The map holds iterators into m_changes, so the two are emptied together.
    m_resultMap.clear();
}

// Brackets do not nest: a second call drops what was tracked so far. A snapshot applied inside
// UndoCommand's bracket fits this, since its own begin and end push the inverse and the outer end
// finds no change left to record.
void UndoManager::BeginCommandRecord() {
    m_commandSpecificUndo = false;
    ClearTracking();
    m_pendingName.clear();
    m_recording = true;
    m_ending = false;
}

void UndoManager::RecordAdded(GeomObjectBase* object) {
    if (!m_recording || !object)
        return;
    CComClassPtr<GeomObjectBase> key(object);
    if (!m_involved.count(key))
        m_added.insert(key);
}

void UndoManager::RecordRemoved(GeomObjectBase* object) {
    if (!m_recording || !object)
        return;
    CComClassPtr<GeomObjectBase> key(object);
    if (!m_involved.count(key)) {
        // An object added and then removed within the command cancels out and ends up in neither
        // set.
        if (m_added.erase(key) == 0)
            m_removed.insert(key);
        return;
    }
    // An involved object that is not in the map is a source only, and its entry already covers the
    // removal.
    auto found = m_resultMap.find(object);
    if (found == m_resultMap.end())
        return;
    // A result removed again within the command. Its entry stays while it has sources, so that the
    // sources it replaced still come back on undo.
    auto entry = found->second;
    entry->results.erase(key);
    if (entry->results.empty() && entry->sources.empty())
        m_changes.erase(entry);
    m_resultMap.erase(found);
    m_involved.erase(key);
}

// The objects leave the added and removed sets and become involved, so the document may report the
// sources' removal and the results' addition before or after this call without their being counted
// twice.
void UndoManager::RecordReplacement(const std::vector<GeomObjectBase*>& sources,
                                    const std::vector<GeomObjectBase*>& results) {
    m_changes.emplace_back();
    auto entry = std::prev(m_changes.end());
    for (GeomObjectBase* source : sources)
        if (source)
            entry->sources.emplace(source);
    for (GeomObjectBase* result : results)
        if (result) {
            entry->results.emplace(result);
            m_resultMap[result] = entry;
        }
    for (const UndoObjectSet* set : {&entry->sources, &entry->results})
        for (const CComClassPtr<GeomObjectBase>& object : *set) {
            m_involved.insert(object);
            m_added.erase(object);
            m_removed.erase(object);
        }
}

void UndoManager::EndCommandRecord(platform::WStringView name) {
    m_ending = true;
    m_commandSpecificUndo = false;
    // Changes outside any replacement form one last entry: if A was removed and B added, it is {A}
    // to {B}, and undo takes B out and brings A back.
    if (!m_removed.empty() || !m_added.empty()) {
        m_changes.push_back(ChangeEntry{m_removed, m_added});
    }
    m_involved.clear();
    m_added.clear();
    m_removed.clear();
    m_resultMap.clear();

    if (!m_changes.empty()) {
        std::vector<ObjectSnapshotUndoRecord::Entry> entries;
        std::vector<CComClassPtr<GeomObjectBase>> retained;
        std::set<GeomObjectBase*> written;
        ObjectStreamWriter writer(kSnapshotChunkSize);
        bool streamFailed = false;
        for (const ChangeEntry& change : m_changes) {
            ObjectSnapshotUndoRecord::Entry entry;
            for (const CComClassPtr<GeomObjectBase>& source : change.sources) {
                GeomObjectBase* object = source.Get();
                // Only top-level sources that are gone need restoring. With A still in the
                // document and B deleted, idsToRestore gets B alone.
                if (object->GetDatabaseState() != ObjectDatabaseState_Deleted ||
                    !IsTopLevelGeomObject(object))
                    continue;
                // A source of several entries goes into the stream once, while its id goes into
                // each of those entries. The set also lists what to retain should the stream fail.
                if (written.insert(object).second) {
                    bool carried = false;
                    if (!streamFailed) {
                        try {
                            carried = writer.WriteObject(object, false, false, false, nullptr);
                        } catch (const serialize_error&) {
                            streamFailed = true;
                        }
                    }
                    // What the stream cannot carry is kept as it is, so undo never loses it.
                    if (!carried)
                        retained.emplace_back(object);
                }
                entry.idsToRestore.push_back(object->GetId());
            }
            for (const CComClassPtr<GeomObjectBase>& result : change.results)
                entry.idsToRemove.push_back(result->GetId());
            entries.push_back(std::move(entry));
        }
        std::vector<std::uint8_t> block;
        if (!streamFailed) {
            try {
                writer.Finish();
                writer.TakeVector(block);
            } catch (const serialize_error&) {
                streamFailed = true;
            }
        }
        if (streamFailed) {
            // Keep every deleted source by reference instead of a partial block.
            block.clear();
            // Rebuilt from written, because sources carried before the failure were only in the
            // lost block and are not in retained yet.
            retained.clear();
            for (GeomObjectBase* object : written)
                retained.emplace_back(object);
            core::cdbg << __FILE__ << " " << __LINE__ << ": undo snapshot kept without a stream" << std::endl;
        }
        // ApplySnapshot passes an empty name and sets the pending one, so the inverse keeps the
        // name of the step it reverses.
        platform::WString recordName = m_pendingName.empty() ? platform::WString(name) : m_pendingName;
        AddRecord(std::make_unique<ObjectSnapshotUndoRecord>(std::move(recordName), std::move(entries),
                                                             std::move(block), std::move(retained)));
    }
    // The group the command's first record opened is the command's one step: it takes its name.
    if (UndoGroupRecord* group = GetOpenGroup(); group && group->GetName().empty())
        group->SetName(m_pendingName.empty() ? platform::WString(name) : m_pendingName);
    m_changes.clear();
    m_pendingName.clear();
    // A group opened by the command is closed here; while a record is applied, the group being applied
    // closes itself, so that its inverse stays one step.
    if (GetState() == UndoState_Idle)
        CloseAllGroups();
    m_recording = false;
    m_ending = false;
}

// The first matching case wins. Restoring the selection comes before the CanUndo test and so works
// with an empty undo list; cancelling a command with active factories comes after it and so needs
// a step to undo.
void UndoManager::UndoCommand() {
    if (m_services.isModalDialogEnabled && m_services.isModalDialogEnabled())
        return;
    if (m_commandSpecificUndo) {
        if (m_services.postCommandEvent)
            m_services.postCommandEvent(u"undo");
        return;
    }
    if (m_services.selectionChangedSinceDocumentChange && m_services.selectionChangedSinceDocumentChange() &&
        m_services.restorePreviousSelection) {
        m_services.restorePreviousSelection();
        return;
    }
    if (!CanUndo())
        return;
    if (m_services.hasActiveFactories && m_services.hasActiveFactories()) {
        if (m_services.cancelCommand)
            m_services.cancelCommand();
        return;
    }
    if (m_services.startCommand) {
        m_services.startCommand(u"undo", [this] { Undo(); });
        return;
    }
    BeginCommandRecord();
    Undo();
    EndCommandRecord(u"undo");
}

void UndoManager::RedoCommand() {
    if (m_services.isModalDialogEnabled && m_services.isModalDialogEnabled())
        return;
    if (m_commandSpecificUndo) {
        if (m_services.postCommandEvent)
            m_services.postCommandEvent(u"redo");
        return;
    }
    if (!CanRedo())
        return;
    if (m_services.startCommand) {
        m_services.startCommand(u"redo", [this] { Redo(); });
        return;
    }
    BeginCommandRecord();
    Redo();
    EndCommandRecord(u"redo");
}

// Call this before changing the objects, as it saves their present state. Null objects and those
// whose history cannot be serialized are left out; if none remain, no record is pushed.
void RecordObjectStates(const std::vector<GeomObjectBase*>& objects) {
    if (objects.empty())
        return;
    std::vector<ObjectPropertyUndoRecord::Entry> entries;
    entries.reserve(objects.size());
    for (GeomObjectBase* object : objects) {
        if (!object)
            continue;
        ObjectPropertyUndoRecord::Entry entry{object->GetId(), {}};
        if (!SerializeHistory(object, entry.bytes, true, nullptr))
            continue;
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return;
    GetUndoManager().AddRecord(std::make_unique<ObjectPropertyUndoRecord>(std::move(entries)));
}

void RecordSelectedObjectStates() {
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : AllDocumentObjects())
        if (object->IsSelected())
            objects.push_back(object);
    RecordObjectStates(objects);
}

void RecordAllObjectStates() {
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : AllDocumentObjects())
        if (!IsCurveSegmentObject(object))
            objects.push_back(object);
    RecordObjectStates(objects);
}

void RecordStyleSnapshot() {
    std::vector<std::uint8_t> bytes;
    if (!SerializeStyleTable(bytes) || bytes.empty())
        return;
    GetUndoManager().AddRecord(std::make_unique<StyleChangeUndoRecord>(std::move(bytes)));
}

// The styles are pushed first, so within a group undo restores the object states before the style
// table. With no group open and no command recording, the two records are separate steps.
void RecordStylesAndObjectStates() {
    RecordStyleSnapshot();
    RecordAllObjectStates();
}
