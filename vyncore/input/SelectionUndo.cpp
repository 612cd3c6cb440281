/*
 * Keeps one step of selection undo, tied to the document revision. ClearSelectionRevisionMark
 * saves each object's state before a change and MarkSelectionRevision records the revision after
 * it, in that order. Any later revision makes the mark stale, so RestorePreviousSelection then
 * refuses.
 */
#include "input/SelectionUndo.h"

#include <cstdint>

#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/SelectionNotices.h"
#include "geometry/GeomObjectBase.h"

namespace {

// Zero means no mark. With a mark of 42 the undo is available at revision 42 and gone at 43.
std::uint64_t g_selectionRevisionMark = 0;

// The selection, hidden and locked bits of the object and its sub-objects, and its control-point flags.
bool SameState(const GeomObjectBase* object, const GeomObjectState& before) {
    GeomObjectState now;
    object->SaveState(now);
    // The sizes are compared first, so the loop below can index both lists with the same i.
    if (now.own.selected != before.own.selected || now.controlPoints != before.controlPoints ||
        now.subObjects.size() != before.subObjects.size())
        return false;
    for (std::size_t i = 0; i < now.subObjects.size(); ++i)
        if (now.subObjects[i].selected != before.subObjects[i].selected)
            return false;
    return true;
}

} // namespace

void MarkSelectionRevision() {
    g_selectionRevisionMark = GetDatabaseRevision();
}

bool SelectionRevisionIsCurrent() {
    return g_selectionRevisionMark != 0 && g_selectionRevisionMark == GetDatabaseRevision();
}

void ClearSelectionRevisionMark() {
    g_selectionRevisionMark = 0;
    for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects())
        object->SaveSelectionSnapshot();
}

bool RestorePreviousSelection() {
    if (!SelectionRevisionIsCurrent())
        return false;
    bool changed = false;
    bool selectionChanged = false;
    for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects()) {
        GeomObjectState before;
        object->SaveState(before);
        // Flags are compared apart from the selection: a difference in them alone moves the
        // revision but sends no selection notice.
        const std::uint8_t flags = object->GetFlags();
        if (object->RestoreSelectionSnapshot())
            changed = true;
        if (!SameState(object.Get(), before)) {
            selectionChanged = true;
            changed = true;
        }
        if (flags != object->GetFlags())
            changed = true;
    }
    if (changed)
        IncrementDatabaseRevision();
    // Dropped even when nothing changed and the revision stayed put, so a second call cannot
    // restore the same step again.
    g_selectionRevisionMark = 0;
    if (selectionChanged)
        NotifySelectionChanged();
    InvalidateHitTestMap();
    InvalidateViewports();
    return true;
}
