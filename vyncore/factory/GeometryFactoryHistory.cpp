// History: a committed object keeps the state text of the factory that made it, and the ids that text
// names are its history parents. When a factory replaces an object one for one, the objects made from
// it (and those made from them) are re-created from their history with the replacement in place of the
// old object, and their results replace them in the preview until the factory commits or cancels.
#include "factory/GeometryFactoryBase.h"

#include <sstream>

#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "factory/AsyncUpdate.h"
#include "factory/FactoryStateText.h"
#include "geometry/ObjectKinds.h"

namespace {

GeomObjectBase* BaseOf(const ComPtr<IVynGeomObject>& object) {
    return object ? GetGeomObjectBaseOf(object.Get()) : nullptr;
}

// Collects the sub-objects into a vector first, so that callers can compare an old and a new
// object by count and position before they change anything.
std::vector<GeomObjectBase*> SubObjectsOf(GeomObjectBase* object) {
    std::vector<GeomObjectBase*> subs;
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
        subs.push_back(sub);
    return subs;
}

bool IsTopLevel(GeomObjectBase* object) {
    return object && GetTopLevelObject(object) == object;
}

// The number of the factory's existing inputs that hold objects.
std::size_t CountObjectInputs(const GeometryFactoryBase& factory) {
    // Counts input slots by type, not the objects in them: one object-list input holding ten
    // objects counts as 1. PeekInput makes nothing, so empty slots are skipped and stay empty.
    std::size_t count = 0;
    for (std::uint32_t i = 0; i < factory.inputs.size(); ++i)
        if (auto* input = dynamic_cast<FactoryInputBase*>(factory.PeekInput(i)))
            if (input->GetType() == FactoryInput_Object || input->GetType() == FactoryInput_ObjectList)
                ++count;
    return count;
}

} // namespace

// Gives the results the text from which ProcessHistory later re-creates this factory. Without
// results, or with noHistory set, no text is written.
void GeometryFactoryBase::SaveHistory(const GeomObjectVector& created) {
    if (created.empty() || noHistory)
        return;
    // Sources can be split by relation only while a single input holds objects. With Objects = {A,
    // B} and the relations A to A1 and B to B1, A1 names A alone, so a later replacement of A does
    // not recompute B1. In this branch a result that appears in no relation gets no history.
    if (CountObjectInputs(*this) == 1 && !relations.empty()) {
        // Each result names only its own sources.
        for (const ObjectRelation& relation : relations) {
            const platform::WString text = FactoryStateText(this, &relation.sources);
            for (GeomObjectBase* result : relation.results)
                if (result)
                    result->SetHistoryData(text);
        }
        return;
    }
    const platform::WString text = FactoryStateText(this);
    for (const ComPtr<IVynGeomObject>& object : created)
        if (GeomObjectBase* base = BaseOf(object))
            base->SetHistoryData(text);
}

// Starts a pass from scratch. ownOriginals must be filled before the relations are walked, because
// ScheduleHistoryDescendants tests against it.
void GeometryFactoryBase::InitializeHistoryProcessing() {
    historyState = {};
    historyState.active = true;
    for (const ComPtr<IVynGeomObject>& object : originalObjects)
        if (GeomObjectBase* base = BaseOf(object))
            historyState.ownOriginals.insert(base);
    for (const ObjectRelation& relation : relations) {
        // An old id can point at a single replacement only, so a relation with two sources or two
        // results schedules nothing, even when it is marked one for one.
        if (relation.kind != Relation_ReplacesOneForOne || relation.sources.size() != 1 ||
            relation.results.size() != 1)
            continue;
        MapReplacementIds(relation.sources.front(), relation.results.front(), historyState.idMap);
        ScheduleHistoryDescendants(relation.sources.front());
    }
}

// Later lookups go by these ids: ReadFactoryState gets the map to resolve what a history text
// names, and ProcessHistory takes a mapped id as a parent that is done.
void GeometryFactoryBase::MapReplacementIds(GeomObjectBase* oldObject, GeomObjectBase* newObject,
                                            ObjectIdMap& map) {
    if (!oldObject || !newObject)
        return;
    if (oldObject->GetId() != GUID_NULL && newObject->GetId() != GUID_NULL)
        map[oldObject->GetId()] = MappedObjectId{newObject->GetId(), newObject};
    const std::vector<GeomObjectBase*> oldSubs = SubObjectsOf(oldObject);
    const std::vector<GeomObjectBase*> newSubs = SubObjectsOf(newObject);
    // Sub-objects are matched by position alone, which means nothing when the counts differ. An
    // old object with 6 parts and a new one with 7 leave just the entry for the whole object.
    if (oldSubs.size() != newSubs.size())
        return;
    // The kinds are compared in a loop of their own, before the first sub-object is entered, so a
    // mismatch at the last one leaves no half-made mapping.
    for (std::size_t i = 0; i < oldSubs.size(); ++i)
        if (oldSubs[i]->GetKind() != newSubs[i]->GetKind())
            return;
    for (std::size_t i = 0; i < oldSubs.size(); ++i)
        if (oldSubs[i]->GetId() != GUID_NULL && newSubs[i]->GetId() != GUID_NULL)
            map[oldSubs[i]->GetId()] = MappedObjectId{newSubs[i]->GetId(), newSubs[i]};
}

// Walks down the history tree depth first and collects what must be recomputed. The order of
// collection does not matter, since ProcessHistory sorts out which object can go first.
void GeometryFactoryBase::ScheduleHistoryDescendants(GeomObjectBase* object) {
    if (!object)
        return;
    std::vector<GeomObjectBase*> parts{object};
    // A history may name a face instead of the whole object, so the children of each sub-object
    // are looked up as well.
    for (GeomObjectBase* sub : SubObjectsOf(object))
        parts.push_back(sub);
    for (GeomObjectBase* part : parts) {
        GeomObjectClassSet children;
        GetHistoryChildren(part, children);
        for (const CComClassPtr<GeomObjectBase>& child : children) {
            GeomObjectBase* base = child.Get();
            if (!IsTopLevel(base) || !base->HasHistoryData() || historyState.ownOriginals.count(base) ||
                !base->TestFlag2(GeomObjectFlag2_UpdateWithHistory) || historyState.pending.count(child))
                continue;
            // Entered before the recursion, so that the pending test above ends a cycle and visits
            // a shared descendant once. If D is made from both B and C, it is scheduled through
            // the first of them and skipped at the second.
            historyState.pending.insert(child);
            historyState.scheduledIds.insert(base->GetId());
            // An object made from a part of this one must wait too, so the ids of the parts count
            // as scheduled.
            for (GeomObjectBase* sub : SubObjectsOf(base))
                historyState.scheduledIds.insert(sub->GetId());
            ScheduleHistoryDescendants(base);
        }
    }
}

// Adds to out without clearing it. The map is built at the first call and then reused, because
// building it walks the whole document.
void GeometryFactoryBase::GetHistoryChildren(GeomObjectBase* object, GeomObjectClassSet& out) {
    if (!historyChildrenMapBuilt) {
        BuildHistoryChildrenMap(historyChildrenMap);
        historyChildrenMapBuilt = true;
    }
    auto it = historyChildrenMap.find(CComClassPtr<GeomObjectBase>(object));
    if (it != historyChildrenMap.end())
        out.insert(it->second.begin(), it->second.end());
}

// Objects store the ids of their parents; this turns the link round, from parent to children. Ids
// the database cannot resolve are left out, and an object naming the same parent twice is entered
// once.
void GeometryFactoryBase::BuildHistoryChildrenMap(
    std::map<CComClassPtr<GeomObjectBase>, GeomObjectClassSet, ClassPtrAddressLess>& map) {
    GeometryDatabase* database = GetGeometryDatabase();
    for (const CComClassPtr<GeomObjectBase>& object : database->GetObjects()) {
        if (!object || !object->HasHistoryData())
            continue;
        for (const GUID& id : object->GetHistoryParentIds()) {
            if (id == GUID_NULL)
                continue;
            if (GeomObjectBase* parent = database->FindObjectById(id))
                map[CComClassPtr<GeomObjectBase>(parent)].insert(object);
        }
    }
}

// Each call searches pending from the start, because the set is ordered by address and a child may
// stand before its parent. Objects still waiting stay in the set for a later call, after
// PostProcessHistory has mapped more ids.
void GeometryFactoryBase::ProcessHistory(ComPtr<IVynGeometryFactory>& factory,
                                         CComClassPtr<GeomObjectBase>& object) {
    factory.Reset();
    object = nullptr;
    HistoryProcessingState& pass = historyState;
    for (auto it = pass.pending.begin(); it != pass.pending.end();) {
        GeomObjectBase* candidate = it->Get();
        if (!IsTopLevel(candidate) || !candidate->HasHistoryData() || pass.idMap.count(candidate->GetId())) {
            it = pass.pending.erase(it);
            continue;
        }
        bool parentWaits = false;
        // A parent is unfinished while it is scheduled but has no replacement. With B made from A
        // and C from B, where A is the replaced original, B is free at once, since A was never
        // scheduled. C waits until B has its entry in idMap.
        for (const GUID& id : candidate->GetHistoryParentIds())
            if (pass.scheduledIds.count(id) && !pass.idMap.count(id)) {
                parentWaits = true;
                break;
            }
        if (parentWaits) {
            ++it;
            continue;
        }
        // Copied before the erase, which destroys the set's own pointer; the object must outlive
        // its entry, as it is read below and handed to the caller.
        CComClassPtr<GeomObjectBase> held = *it;
        it = pass.pending.erase(it);
        std::wistringstream in(ToStreamText(held->GetHistoryData()));
        ComPtr<IVynGeometryFactory> made;
        // With the map passed in, the factory is read with the replacements as its inputs instead
        // of the old objects.
        if (ReadFactoryState(in, &pass.idMap, &made) == kStateTextRead && made) {
            factory = made;
            object = held;
            return;
        }
        // A history that cannot be read, or names what is gone: the object stays as it is.
    }
}

void GeometryFactoryBase::PostProcessHistory(GeomObjectBase* oldObject, platform::WStringView stateText,
                                             const GeomObjectVector& created) {
    if (!oldObject)
        return;
    // Read before the erasing, adding and hiding below, because PreserveCachedGeometryCalculations
    // needs the revision from before those changes.
    const std::uint64_t revision = GetDatabaseRevision();
    // The results of the previous pass stay in the preview until the first new one arrives. The
    // flag limits this to once per pass; otherwise the second child's result would erase the
    // first's.
    if (!historyState.firstResultErased) {
        historyState.firstResultErased = true;
        DoEraseCreatedObjects(historyCreatedObjects, true);
        historyCreatedObjects.clear();
    }
    ComPtr<IVynGeomObject> old(ToIVynGeomObject(oldObject));
    historyReplacedObjects.insert(old);
    if (created.size() == 1) {
        if (GeomObjectBase* made = BaseOf(created.front())) {
            made->ScriptCopyPropertiesFrom(old.Get());
            if (IsBRepObject(made)) {
                const std::vector<GeomObjectBase*> newSubs = SubObjectsOf(made);
                // The order matters: the sub-objects first take the style of the whole, then the
                // properties of their old counterparts go on top. When the counts differ there are
                // no counterparts, and the style of the whole stands.
                for (GeomObjectBase* sub : newSubs)
                    sub->SetStyleIndex(made->GetStyleIndex(), false);
                const std::vector<GeomObjectBase*> oldSubs = SubObjectsOf(oldObject);
                if (oldSubs.size() == newSubs.size())
                    for (std::size_t i = 0; i < newSubs.size(); ++i)
                        newSubs[i]->ScriptCopyPropertiesFrom(ToIVynGeomObject(oldSubs[i]));
            }
        }
    }
    GeometryDatabase* database = GetGeometryDatabase();
    for (const ComPtr<IVynGeomObject>& object : created) {
        GeomObjectBase* made = BaseOf(object);
        if (!made)
            continue;
        historyCreatedObjects.push_back(object);
        database->AddObject(made);
        // ComputeHistoryChildHere passes the text of the re-created factory, not the old object's,
        // so the stored parents are the replacements and the next change can follow them.
        made->SetHistoryData(stateText);
        // ScheduleHistoryDescendants passes over objects without this flag, so without it the
        // result would drop out of later passes.
        made->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
        made->SetHitTest(false);
    }
    // This entry is what frees the waiting children in ProcessHistory. Two or more results give no
    // single replacement, so objects naming the old one keep waiting and are unchanged when the
    // pass ends.
    if (created.size() == 1)
        MapReplacementIds(oldObject, BaseOf(created.front()), historyState.idMap);
    GeomObjectVector replaced(historyReplacedObjects.begin(), historyReplacedObjects.end());
    DoHideOriginalObjects(replaced, true);
    PreserveCachedGeometryCalculations(revision);
    InvalidateViewports();
}

// Clears the state of the pass but keeps historyCreatedObjects and historyReplacedObjects: the
// next pass erases the former, and ResetHistory needs both to undo the preview.
void GeometryFactoryBase::CompleteHistoryProcessing() {
    historyState = {};
    ClearCalculatingUI();
    RedrawViewports(GetViewportUnderCursor());
}

// Takes the history preview back: the recomputed results go first, then the objects they stood for
// return. Clearing the state also drops a pass under way, so the next AdvanceHistoryPass starts
// anew.
void GeometryFactoryBase::ResetHistory() {
    if (!historyCreatedObjects.empty()) {
        DoEraseCreatedObjects(historyCreatedObjects, true);
        historyCreatedObjects.clear();
    }
    if (!historyReplacedObjects.empty()) {
        GeomObjectVector replaced(historyReplacedObjects.begin(), historyReplacedObjects.end());
        DoRestoreOriginalObjects(replaced, true);
        historyReplacedObjects.clear();
    }
    CancelAsyncUpdate();
    historyState = {};
}

// Can be left and entered again: the active flag tells a new pass from one that resumes after a
// child was handed to the caller. The result of that child must be posted before the next call, or
// its descendants still count as waiting.
ComPtr<GeometryFactoryBase> GeometryFactoryBase::AdvanceHistoryPass(bool allHere) {
    if (!historyState.active) {
        InitializeHistoryProcessing();
        if (historyState.pending.empty()) {
            historyState = {};
            FinishAsyncWaiter();
            return nullptr;
        }
    }
    for (;;) {
        historyState.currentObject = nullptr;
        ComPtr<IVynGeometryFactory> made;
        CComClassPtr<GeomObjectBase> object;
        ProcessHistory(made, object);
        auto* child = dynamic_cast<GeometryFactoryBase*>(made.Get());
        // Ends the loop when ProcessHistory has nothing ready, as the cast of a null pointer is
        // null.
        if (!child)
            break;
        // Set before the child is handed out or computed, since the result comes back without
        // saying which object it replaces.
        historyState.currentObject = object;
        if (!allHere && !child->historyComputedInProcess)
            return ComPtr<GeometryFactoryBase>(child);
        ComputeHistoryChildHere(child);
    }
    CompleteHistoryProcessing();
    FinishAsyncWaiter();
    return nullptr;
}

void GeometryFactoryBase::ComputeHistoryChildHere(GeometryFactoryBase* child) {
    std::vector<GeomObjectBase*> inputs;
    CollectFactoryInputObjects(child, inputs);
    std::vector<bool> shownPoints;
    for (GeomObjectBase* input : inputs) {
        shownPoints.push_back(input->TestFlag2(GeomObjectFlag2_ShowPoints));
        input->SetFlag2(GeomObjectFlag2_ShowPoints, false);
    }
    // The child works only as a calculator: it shows no guide objects, and its results go into
    // local vectors, from which PostProcessHistory puts them into the preview of this factory.
    child->uiGeometryDisabled = true;
    child->computingInBackground = true;
    GeomObjectVector originals;
    GeomObjectVector created;
    if (!child->ComputeInto(originals, created))
        created.clear();
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i]->SetFlag2(GeomObjectFlag2_ShowPoints, shownPoints[i]);
    PostProcessHistory(historyState.currentObject.Get(), FactoryStateText(child), created);
}
