/*
 * These commands change the hidden, locked, selected and show-points flags of document objects,
 * with one algorithm serving both hide and lock through a mode argument. Hide or lock, isolate and
 * subset pick run inside RunVisibilityCommand, which turns a call made during a subset pick into
 * the event that ends it. Isolation keeps its saved flags in a map per mode between two calls,
 * while a subset pick keeps its snapshot only for its own length. ToggleShowPoints stands apart
 * and runs without the bracket.
 */
#include "document/ObjectVisibility.h"

#include <map>

#include "com/Guid.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

using IsolationMap = std::map<GUID, std::uint8_t>;

// Indexed by the mode, so hide and lock isolations are saved independently. An empty map means
// that no isolation is in effect; a stored 1 means the object already had the flag before the
// isolation.
IsolationMap g_isolation[2];
bool g_subsetPickRunning = false;

bool ModeFlag(const GeomObjectBase* object, VisibilityMode_Type mode) {
    return mode == VisibilityMode_Hide ? object->IsHidden() : object->IsLocked();
}

void SetModeFlag(GeomObjectBase* object, VisibilityMode_Type mode, bool on) {
    if (mode == VisibilityMode_Hide)
        object->SetHidden(on);
    else
        object->SetLocked(on);
}

// The same flag as ModeFlag, for code that tests or writes the bit directly instead of going
// through SetHidden and SetLocked.
GeomObjectFlag RawModeFlag(VisibilityMode_Type mode) {
    return mode == VisibilityMode_Hide ? GeomObjectFlag_Hidden : GeomObjectFlag_Locked;
}

// A selected point counts only while the object shows its points, so the answer can change when
// the show-points flag does.
bool HasSelectedControlPoint(const GeomObjectBase* object) {
    if (!ShowsControlPoints(object))
        return false;
    for (const ControlPointEntry& point : object->GetControlPoints())
        if (point.flags & kControlPointSelected)
            return true;
    return false;
}

// The next sub-object is looked up from the current one after fn has run, so fn may change flags
// but must not detach the sub-object it is given.
template <class Fn> void ForSubObjects(GeomObjectBase* object, Fn&& fn) {
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub != nullptr;
         sub = object->GetNextSubObject(sub))
        fn(sub);
}

// Common ending of a command that changed something; callers skip it when nothing changed, so the
// database revision does not move for an idle command.
void Finish() {
    IncrementDatabaseRevision();
    InvalidateViewports();
    ClearActivePointPickerSnapCache();
}

// Every operation but ToggleShowPoints: during a subset pick it only ends the pick; otherwise the work
// runs inside the selection's revision bracket.
template <class Fn> void RunVisibilityCommand(Fn&& work) {
    const VisibilityServices& services = GetVisibilityServices();
    // The picker is called from inside a command's work, so a second command can arrive while the
    // first is still on the stack. Its work is dropped, and the first one goes on to restore the
    // flags.
    if (g_subsetPickRunning) {
        if (services.postCommandEvent)
            services.postCommandEvent(u"done");
        return;
    }
    if (services.clearSelectionRevisionNote)
        services.clearSelectionRevisionNote();
    // A return inside the work lambda leaves only the lambda, so the note below is still taken on
    // such early exits.
    work();
    if (services.noteSelectionRevision)
        services.noteSelectionRevision();
}

// A selected B-rep, or one with both a selected face and a selected edge, keeps its selection whole: the
// selected bits of its faces and edge curves are cleared (no notices).
void ClearWholeBRepSubSelections(BRep* brep) {
    if (!brep->IsSelected() && !(brep->HasSelectedFaces() && brep->HasSelectedEdges()))
        return;
    for (Face* face : brep->GetFaces())
        face->SetFlag(GeomObjectFlag_Selected, false);
    for (Curve* edge : brep->GetEdgeCurves())
        edge->SetFlag(GeomObjectFlag_Selected, false);
}

// Collects the top-level B-reps into a separate list, so callers can change them without walking
// the database's own container. The pointers are plain and meant for immediate use.
std::vector<BRep*> DocumentBReps() {
    std::vector<BRep*> breps;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        if (BRep* brep = AsBRep(object.Get()))
            breps.push_back(brep);
    return breps;
}

// Subset mode, set for the length of one pick whatever way it ends.
struct SubsetModeScope {
    // The flag here routes further commands to the running pick, and the database gets its own
    // copy of the state. Both are reset in the destructor, so early returns are covered too.
    SubsetModeScope() {
        g_subsetPickRunning = true;
        GetGeometryDatabase()->SetSubsetModeActive(true);
    }
    ~SubsetModeScope() {
        g_subsetPickRunning = false;
        GetGeometryDatabase()->SetSubsetModeActive(false);
    }
};

} // namespace

VisibilityServices& GetVisibilityServices() {
    // Built on the first call, so a neighbour can install its entries during start-up whatever the
    // initialisation order.
    static VisibilityServices services;
    return services;
}

bool IsSubsetPickRunning() {
    return g_subsetPickRunning;
}

bool IsIsolationActive(VisibilityMode_Type mode) {
    return !g_isolation[mode].empty();
}

// The first pass flags the selection, and the second runs only if that pass found nothing. With A
// selected and B hidden, a hide call hides A and leaves B alone; a call with nothing selected
// shows B and selects it.
void HideOrLockSelected(VisibilityMode_Type mode) {
    RunVisibilityCommand([mode] {
        bool set = false;
        for (GeomObjectBase* object : AllDocumentObjects())
            if (object->IsSelected()) {
                SetModeFlag(object, mode, true);
                set = true;
            }
        if (set) {
            Finish();
            return;
        }
        // Nothing selected: show (unlock) everything instead.
        bool changed = false;
        for (GeomObjectBase* object : AllDocumentObjects()) {
            if (mode == VisibilityMode_Hide && object->IsHidden()) {
                object->SetHidden(false);
                object->SetSelected(true);
                changed = true;
            } else if (mode == VisibilityMode_Lock && object->IsLocked()) {
                object->SetLocked(false);
                // An unlocked object that is still hidden is not selected, since the user could
                // not see it as part of the selection.
                if (!object->IsHidden())
                    object->SetSelected(true);
                changed = true;
            }
        }
        // The loop above may have selected a B-rep together with its own faces and edges; this
        // leaves the selection on the B-rep alone.
        for (BRep* brep : DocumentBReps())
            ClearWholeBRepSubSelections(brep);
        if (changed)
            Finish();
    });
}

// Acts as a toggle on the saved map. With A selected, B visible and C hidden, the first hide call
// saves A 0, B 0, C 1 and hides B; the second shows B again and leaves C hidden, because its saved
// flag was 1.
void IsolateSelected(VisibilityMode_Type mode) {
    RunVisibilityCommand([mode] {
        IsolationMap& saved = g_isolation[mode];
        if (!saved.empty()) {
            bool found = false, changed = false;
            for (GeomObjectBase* object : AllDocumentObjects()) {
                // Objects added since the isolation have no saved flag and keep the one they have.
                auto it = saved.find(object->GetId());
                if (it == saved.end())
                    continue;
                found = true;
                bool flag = it->second != 0;
                if (ModeFlag(object, mode) != flag) {
                    SetModeFlag(object, mode, flag);
                    changed = true;
                }
            }
            // Emptied before the outcome is known: the isolation has ended either way, and a fresh
            // one below must start without entries of vanished objects.
            saved.clear();
            // One surviving object is enough to make this call a restore, even if its flag already
            // matches and nothing needs redrawing.
            if (found) {
                if (changed)
                    Finish();
                return;
            }
            // Every saved object is gone: isolate afresh.
        }
        bool anySelected = false;
        for (GeomObjectBase* object : AllDocumentObjects()) {
            saved[object->GetId()] = ModeFlag(object, mode) ? 1 : 0;
            // A hidden object is saved like the others, but its selection does not count as
            // something to isolate.
            if (!object->IsHidden() && (object->IsSelected() || HasSelectedControlPoint(object)))
                anySelected = true;
        }
        if (!anySelected) {
            // Without this the map would make IsIsolationActive report an isolation that never
            // took place.
            saved.clear();
            return;
        }
        bool changed = false;
        for (const auto& top : GetGeometryDatabase()->GetObjects()) {
            GeomObjectBase* object = top.Get();
            // Already flagged objects are skipped, so changed stays false unless a flag is really
            // written.
            if (object->IsSelected() || HasSelectedControlPoint(object) || ModeFlag(object, mode))
                continue;
            BRep* brep = AsBRep(object);
            // With only parts of a B-rep selected, the B-rep itself stays unflagged and its other
            // edges and faces are flagged one by one; flagging the whole would take the selected
            // parts with it.
            if (brep && brep->HasSelectedSubObjects()) {
                for (Curve* edge : brep->GetEdgeCurves())
                    if (!edge->IsSelected() && !ModeFlag(edge, mode)) {
                        SetModeFlag(edge, mode, true);
                        changed = true;
                    }
                for (Face* face : brep->GetFaces())
                    if (!face->IsSelected() && !ModeFlag(face, mode)) {
                        SetModeFlag(face, mode, true);
                        changed = true;
                    }
            } else {
                SetModeFlag(object, mode, true);
                changed = true;
            }
        }
        if (changed)
            Finish();
    });
}

// Works in four steps: record both flags of every object, rewrite them so that only candidates
// show, run the picker, then restore the record and apply the result on top. The restore also runs
// after a cancelled pick.
void RunSubsetPick(VisibilityMode_Type mode) {
    RunVisibilityCommand([mode] {
        SubsetModeScope subsetMode;
        // Each object goes into one list of each pair, so both flags can be put back without
        // storing values. Both pairs are needed in either mode, because the preparation below
        // writes hidden and locked alike.
        std::vector<CComClassPtr<GeomObjectBase>> hidden, shown, locked, unlocked;
        for (GeomObjectBase* object : AllDocumentObjects()) {
            (object->IsHidden() ? hidden : shown).emplace_back(object);
            (object->IsLocked() ? locked : unlocked).emplace_back(object);
        }
        // Without a flagged object there is nothing to pick, and no flag has been touched yet.
        if ((mode == VisibilityMode_Hide ? hidden : locked).empty())
            return;

        // Show the flagged objects in place of the others; the flags are written directly.
        const GeomObjectFlag flag = RawModeFlag(mode);
        for (const auto& top : GetGeometryDatabase()->GetObjects()) {
            GeomObjectBase* object = top.Get();
            BRep* brep = AsBRep(object);
            // Gathered before any flag is written, since the branches below overwrite the bits it
            // reads.
            bool subFlagged = false;
            ForSubObjects(object,
                          [&](GeomObjectBase* sub) { subFlagged = subFlagged || sub->TestFlag(flag); });
            if (object->TestFlag(flag)) {
                // Both flags go, whatever the mode: a candidate for unlocking that is also hidden
                // must be visible to be picked.
                object->SetFlag(GeomObjectFlag_Hidden, false);
                object->SetFlag(GeomObjectFlag_Locked, false);
                ForSubObjects(object, [](GeomObjectBase* sub) {
                    sub->SetFlag(GeomObjectFlag_Hidden, false);
                    sub->SetFlag(GeomObjectFlag_Locked, false);
                });
                if (brep)
                    brep->EnsureDisplayMeshes();
            } else if (!subFlagged) {
                // Neither the object nor a part of it is a candidate, so it leaves the view for
                // the length of the pick.
                object->SetFlag(GeomObjectFlag_Hidden, true);
            } else {
                ForSubObjects(object, [&](GeomObjectBase* sub) {
                    if (IsCurveSegmentObject(sub))
                        return;
                    // Inverts the parts: in hide mode a hidden face becomes visible and its
                    // visible neighbours disappear. The hidden bit must be written first, because
                    // in lock mode the line below clears the very flag tested here.
                    sub->SetFlag(GeomObjectFlag_Hidden, !sub->TestFlag(flag));
                    sub->SetFlag(GeomObjectFlag_Locked, false);
                });
                if (brep)
                    brep->EnsureDisplayMeshes();
            }
        }
        IncrementDatabaseRevision();
        InvalidateViewports();
        NotifySelectionChanged();

        std::vector<GeomObjectBase*> picked;
        const VisibilityServices& services = GetVisibilityServices();
        // Without an installed picker this is false, and the code below takes the cancelled path.
        const bool done = services.runSubsetPicker &&
                          services.runSubsetPicker(mode == VisibilityMode_Lock ? u"vyn://ui/UnlockSubset.htm"
                                                                               : u"vyn://ui/ShowSubset.htm",
                                                   picked);

        // Every flag back as it was, nothing selected.
        for (GeomObjectBase* object : AllDocumentObjects())
            object->SetFlag(GeomObjectFlag_Selected, false);
        // The restore comes before the result is applied, so the picked objects are changed from
        // their real state and not from the one set up for picking.
        for (const auto& object : hidden)
            object->SetFlag(GeomObjectFlag_Hidden, true);
        for (const auto& object : shown)
            object->SetFlag(GeomObjectFlag_Hidden, false);
        for (const auto& object : locked)
            object->SetFlag(GeomObjectFlag_Locked, true);
        for (const auto& object : unlocked)
            object->SetFlag(GeomObjectFlag_Locked, false);

        if (done) {
            // Done without a pick means all candidates: every object with the mode's flag is
            // released and selected.
            if (picked.empty()) {
                for (GeomObjectBase* object : AllDocumentObjects())
                    if (ModeFlag(object, mode)) {
                        SetModeFlag(object, mode, false);
                        object->SetSelected(true);
                    }
            } else {
                for (GeomObjectBase* object : picked) {
                    // Only objects of the document come back.
                    if (!object || !IsInDatabase(object))
                        continue;
                    SetModeFlag(object, mode, false);
                    // The parts are released with the object; a face keeping its own flag would
                    // otherwise stay hidden or locked inside it.
                    ForSubObjects(object, [mode](GeomObjectBase* sub) { SetModeFlag(sub, mode, false); });
                    // A picked part is only of use if its owner is visible, so the owner is shown,
                    // in lock mode as well.
                    GetTopLevelObject(object)->SetHidden(false);
                    object->SetSelected(true);
                }
            }
        }
        // Runs after a cancelled pick too, because the flags were rewritten directly in both
        // directions.
        for (BRep* brep : DocumentBReps()) {
            if (!brep->IsHidden())
                brep->EnsureDisplayMeshes();
            ClearWholeBRepSubSelections(brep);
        }
        IncrementDatabaseRevision();
        InvalidateViewports();
        ClearActivePointPickerSnapCache();
        NotifySelectionChanged();
    });
}

// Tries three groups in turn and stops at the first that is not empty. With two curves selected
// and points shown on one, the first call turns on the other, and the second call turns both off.
bool ToggleShowPoints() {
    std::vector<GeomObjectBase*> tops;
    for (const auto& object : GetGeometryDatabase()->GetObjects())
        tops.push_back(object.Get());
    // Sets the flag on the objects that pass; the notices when any changed.
    auto apply = [](const std::vector<GeomObjectBase*>& objects, bool on, bool notify) {
        bool selectedPoint = false;
        for (GeomObjectBase* object : objects) {
            // Tested before and after the write because selected points count only while shown:
            // turning off loses them in the second test, turning on reveals them only there.
            selectedPoint = selectedPoint || HasSelectedControlPoint(object);
            object->SetFlag2(GeomObjectFlag2_ShowPoints, on);
            selectedPoint = selectedPoint || HasSelectedControlPoint(object);
        }
        // False sends the caller on to the next group.
        if (objects.empty())
            return false;
        IncrementDatabaseRevision();
        InvalidateViewports();
        if (notify && selectedPoint)
            NotifySelectionChanged();
        return true;
    };
    // All three groups are sorted out from the same state, before any flag changes.
    std::vector<GeomObjectBase*> turnOn, turnOffSelected, turnOffAll;
    for (GeomObjectBase* object : tops) {
        if (object->IsSelected() && !object->GetShowPoints() && object->CanShowPoints())
            turnOn.push_back(object);
        if (object->IsSelected() && object->GetShowPoints())
            turnOffSelected.push_back(object);
        if (object->GetShowPoints())
            turnOffAll.push_back(object);
    }
    if (apply(turnOn, true, true))
        return true;
    if (apply(turnOffSelected, false, true))
        return true;
    return apply(turnOffAll, false, true);
}
