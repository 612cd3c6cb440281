/*
 * Lets a command wait for the user to select objects of permitted kinds. Mouse events go to the
 * ordinary selection code, and the picks are then gathered afresh from the document's selection,
 * so the selection itself is the state and the picked list a snapshot of it. The wait ends at once
 * if the existing selection already fits, after a click that satisfies the count, or when the
 * caller acts on an event such as "done". Kinds, limits and finishing mode should therefore be set
 * before waiting starts.
 */
#include "input/ObjectPicker.h"

#include "display/ViewportManager.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "document/ObjectVisibility.h"
#include "factory/CommandManager.h"
#include "factory/CommandUI.h"
#include "factory/EventWaitManager.h"
#include "geometry/BRep.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "input/BulkSelection.h"
#include "input/ClickSelection.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

ObjectPicker::ObjectPicker() : WaitableDispatch(kObjectPickerWaitableKind) {}

ComPtr<ObjectPicker> CreateObjectPicker() {
    return MakeCom<ObjectPicker>();
}

// The flags add up: an object passes if any one of them admits it. For curves the general flag
// covers both narrower ones, standalone curves and edges.
bool ObjectPicker::Accepts(IVynGeomObject* object) const {
    if (!object)
        return false;
    if (allowAll)
        return true;
    if (topLevelObjects && IsTopLevelObject(object))
        return true;
    switch (GetGeomObjectType(object)) {
    case GeomObject_BRep:
        return breps;
    case GeomObject_Face:
        return faces;
    case GeomObject_PointObject:
        return pointObjects;
    case GeomObject_Curve:
        return curves || (standaloneCurves && IsStandaloneCurve(object)) ||
               (edgeCurves && IsBRepEdgeCurve(GetGeomObjectBaseOf(object)));
    default:
        return false;
    }
}

// Rebuilds the list from the current selection and returns true when something is left after the
// limits. No selection gives false even with a minimum of 0.
bool ObjectPicker::ProcessPick(bool onlyPreselected) {
    m_picked.clear();
    const CommandManager* commands = FindCommandManager();
    // While a command runs, a first pass takes only what was selected before it started: with a
    // start stamp of 7, an object stamped 6 counts and one stamped 7 does not. Without a running
    // command the whole selection qualifies.
    const bool beforeCommandOnly = onlyPreselected && commands && commands->IsCommandRunning();
    const std::uint32_t commandStamp = commands ? commands->selectionStampAtStart : 0;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (!CanChangeSelection(object) || object->TestFlag(GeomObjectFlag_SelectionLock))
            continue;
        if (beforeCommandOnly && !(object->GetSelectionBlock().stamp < commandStamp))
            continue;
        IVynGeomObject* face = ToIVynGeomObject(object);
        if (!face)
            continue;
        if (!Accepts(face))
            continue;
        if (object->IsSelected() || (editPoints && object->IsAnyControlPointSelected())) {
            m_picked.emplace_back(face);
            continue;
        }
        // A selected single-face surface counts as its face when its B-rep is not taken.
        if (IsFaceObject(object)) {
            BRep* brep = AsBRep(GetFaceOwnerBRep(object));
            // The face stands in only when the B-rep itself is refused, so one surface is not
            // picked twice. With several faces it would be unclear which was meant.
            if (brep && brep->IsSelected() && brep->GetFaces().size() == 1 &&
                !Accepts(ToIVynGeomObject(brep)))
                m_picked.emplace_back(face);
        }
    }
    // Zero means no limit. Outside the limits the whole list is dropped rather than shortened:
    // with a maximum of 3, four objects give none.
    const std::size_t count = m_picked.size();
    if ((minCount != 0 && count < minCount) || (maxCount != 0 && count > maxCount))
        m_picked.clear();
    return !m_picked.empty();
}

void ObjectPicker::FinishWhenSatisfied() {
    if (ProcessPick(false))
        Finish();
}

// With finishWhenPicked, a click that changed the selection can end the wait as soon as the limits
// allow. An exact count, such as 2 and 2, ends it by itself at the second object, even without
// that flag.
void ObjectPicker::OnLButtonDown(Viewport* viewport, std::uint32_t, int x, int y) {
    const bool changed = HandleSelectionMouseDown(viewport, x, y, false, !windowingDisabled);
    if (changed && finishWhenPicked) {
        FinishWhenSatisfied();
        // The wait may already have ended above; a second Finish() has to be avoided.
        if (HasResult())
            return;
    }
    if (minCount != 0 && minCount == maxCount)
        FinishWhenSatisfied();
}

void ObjectPicker::OnMouseMove(Viewport* viewport, std::uint32_t, int x, int y) {
    UpdateHighlightAtPoint(viewport, x, y, false, !windowingDisabled);
}

void ObjectPicker::OnMouseLeave(Viewport*) {
    if (ClearAllHighlights())
        InvalidateViewports();
}

void ObjectPicker::OnCancelMode(Viewport* viewport) {
    OnMouseLeave(viewport);
}

// A fitting selection made beforehand ends the wait without any click. Otherwise, when an exact
// count is asked for, the old selection is cleared so that counting starts from nothing: with 1
// and 1, three selected objects would block every further pick.
void ObjectPicker::OnWaitStart() {
    if (ProcessPick(true)) {
        Finish();
        return;
    }
    if (minCount != 0 && minCount == maxCount && ClearSelectionAndHighlights())
        InvalidateViewports();
}

// Takes away the hover highlighting but leaves the selection as it is.
void ObjectPicker::OnWaitEnd() {
    if (ClearAllHighlights())
        InvalidateViewports();
}

// The first permitted kind switches off the accept-everything default; further kinds widen the
// filter.
void ObjectPicker::Allow(bool& flag) {
    allowAll = false;
    flag = true;
}

// Gathers the picks anew and reports whether they satisfy the limits, without ending the wait.
HRESULT ObjectPicker::done(VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = ProcessPick(false) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Hands out a new list whose reference belongs to the caller. It holds the picks of the last
// gathering, so later selection changes don't show in it.
HRESULT ObjectPicker::get_objects(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    ComPtr<ObjectList> made = CreateObjectList();
    if (!made)
        return E_OUTOFMEMORY;
    for (const ComPtr<IVynGeomObject>& object : m_picked)
        made->Add(object.Get());
    *list = made.Detach();
    return S_OK;
}

HRESULT ObjectPicker::allowCurves() {
    Allow(curves);
    return S_OK;
}

HRESULT ObjectPicker::allowStandaloneCurves() {
    Allow(standaloneCurves);
    return S_OK;
}

HRESULT ObjectPicker::allowEdgeCurves() {
    Allow(edgeCurves);
    return S_OK;
}

HRESULT ObjectPicker::allowFaces() {
    Allow(faces);
    return S_OK;
}

HRESULT ObjectPicker::allowBReps() {
    Allow(breps);
    return S_OK;
}

HRESULT ObjectPicker::allowPointObjects() {
    Allow(pointObjects);
    return S_OK;
}

// Leaves the kind filter alone: this widens what counts as selected to objects with a selected
// control point, which must still be of a permitted kind.
HRESULT ObjectPicker::allowEditPoints() {
    editPoints = true;
    return S_OK;
}

HRESULT ObjectPicker::allowTopLevelObjects() {
    Allow(topLevelObjects);
    return S_OK;
}

// Resets the kinds only; edit points, limits and the windowing setting keep their values.
HRESULT ObjectPicker::resetAllow() {
    curves = standaloneCurves = edgeCurves = faces = breps = pointObjects = topLevelObjects = false;
    allowAll = true;
    return S_OK;
}

HRESULT ObjectPicker::disableWindowing() {
    windowingDisabled = true;
    return S_OK;
}

HRESULT ObjectPicker::put_min(std::uint32_t value) {
    minCount = value;
    return S_OK;
}

HRESULT ObjectPicker::get_min(std::uint32_t* value) {
    if (!value)
        return E_POINTER;
    *value = minCount;
    return S_OK;
}

HRESULT ObjectPicker::put_max(std::uint32_t value) {
    maxCount = value;
    return S_OK;
}

HRESULT ObjectPicker::get_max(std::uint32_t* value) {
    if (!value)
        return E_POINTER;
    *value = maxCount;
    return S_OK;
}

// Any nonzero value counts as true and reads back as VARIANT_TRUE.
HRESULT ObjectPicker::put_finishOnPick(VARIANT_BOOL value) {
    finishWhenPicked = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT ObjectPicker::get_finishOnPick(VARIANT_BOOL* value) {
    if (!value)
        return E_POINTER;
    *value = finishWhenPicked ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Returns false when the wait is cancelled. True can come with an empty list, if "done" arrives
// with nothing suitable selected. The pointers returned are borrowed, since the picker's
// references end with this call.
bool RunSubsetObjectPicker(platform::WStringView page, std::vector<GeomObjectBase*>& picked) {
    picked.clear();
    ComPtr<ObjectPicker> picker = CreateObjectPicker();
    if (!picker)
        return false;
    CommandUI& ui = GetCommandUI();
    const bool pageShown = !page.empty();
    if (pageShown) {
        ui.LoadUI(CommandPanel::Command, page);
        // The page shows once it has loaded (bounded: a page that never loads is shown as it is).
        const std::uint64_t deadline = platform::GetTickCount64() + 10000;
        // Events keep being handled during the wait, for ten seconds at most.
        platform::RunNested(
            [&ui, deadline] { return ui.IsCommandUIIdle() || platform::GetTickCount64() > deadline; });
        ui.ShowUI(CommandPanel::Command);
    }
    // Events queued up to now are dropped, so that an earlier "done" can't end the new wait.
    if (EventWaitManager* manager = FindEventWaitManager())
        manager->ClearQueuedEvents();
    bool accepted = false;
    for (;;) {
        if (!picker->WaitForEvent())
            break;
        if (picker->result == WaitResult_Finished) {
            accepted = true;
            break;
        }
        // Other events are ignored and the wait resumes. The picks are gathered here because
        // "done" comes as an event and not through the picker finishing itself.
        if (picker->result == WaitResult_Event && picker->eventText == u"done") {
            picker->ProcessPick(false);
            accepted = true;
            break;
        }
    }
    // Unloads only while this page is still on top, so that a page someone else has put there
    // meanwhile is left alone.
    if (pageShown && ui.GetTopPageUrl(CommandPanel::Command) == page)
        ui.UnloadPushedPages(CommandPanel::Command);
    if (!accepted)
        return false;
    for (const ComPtr<IVynGeomObject>& object : picker->GetPicked())
        if (GeomObjectBase* base = GetGeomObjectBaseOf(object.Get()))
            picked.push_back(base);
    return true;
}

// A picker installed earlier is kept, so calling this again changes nothing.
void InstallObjectPickerServices() {
    VisibilityServices& visibility = GetVisibilityServices();
    if (!visibility.runSubsetPicker)
        visibility.runSubsetPicker = RunSubsetObjectPicker;
}

// The picked objects can only be read through this interface, while the limits and finishOnPick
// can be both read and set.
VYN_DESCRIBE_INTERFACE(IVynObjectPicker) {
    using O = IVynObjectPicker;
    b.At(6)
        .Method<&O::done>(u"done")
        .PropertyGet<&O::get_objects>(u"objects")
        .Method<&O::allowCurves>(u"allowCurves")
        .Method<&O::allowStandaloneCurves>(u"allowStandaloneCurves")
        .Method<&O::allowEdgeCurves>(u"allowEdgeCurves")
        .Method<&O::allowFaces>(u"allowFaces")
        .Method<&O::allowBReps>(u"allowBReps")
        .Method<&O::allowPointObjects>(u"allowPointObjects")
        .Method<&O::allowEditPoints>(u"allowEditPoints")
        .Method<&O::allowTopLevelObjects>(u"allowTopLevelObjects")
        .Method<&O::resetAllow>(u"resetAllow")
        .Method<&O::disableWindowing>(u"disableWindowing")
        .Property<&O::get_min, &O::put_min>(u"min")
        .Property<&O::get_max, &O::put_max>(u"max")
        .Property<&O::get_finishOnPick, &O::put_finishOnPick>(u"finishOnPick");
}
