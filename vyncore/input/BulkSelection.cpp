/*
 * Changes selection, highlight and flash marks across the whole document. The operations from
 * DeselectAll down run inside one frame that clears the selection mark, does the work and, if a
 * bit changed, sends a single notice, redraws and sets the mark anew; the clearing functions above
 * them work outside it and leave the redraw to their caller. Selecting all and inverting first
 * look for selected faces, edges or control points and stay at that level if they find some, so
 * whole objects are touched just when no such selection exists.
 */
#include "input/BulkSelection.h"

#include <vector>

#include "core/DirectoryWalker.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "input/SelectionUndo.h"

namespace {

bool HasSelectedSubObjects(GeomObjectBase* object) {
    BRep* brep = AsBRep(object);
    return brep && (brep->HasSelectedFaces() || brep->HasSelectedEdges());
}

// Selected points of an object that is not showing its points do not count, so they cannot hold
// SelectAll or InvertSelection at the point level.
bool HasSelectedControlPoint(const GeomObjectBase* object) {
    if (!object->GetShowPoints())
        return false;
    for (const ControlPointEntry& entry : object->GetControlPoints())
        if (entry.flags & kControlPointSelected)
            return true;
    return false;
}

// Sets the selected flag of every control point; true when one changed.
bool SelectAllControlPoints(GeomObjectBase* object, bool selected) {
    bool changed = false;
    const std::size_t count = object->GetControlPoints().size();
    for (std::size_t i = 0; i < count; ++i)
        changed |= object->SetControlPointSelected(i, selected);
    return changed;
}

// The state is read back after the call, so an object that does not take the new state counts as
// unchanged and causes no notice by itself.
bool SetSelectedChanged(GeomObjectBase* object, bool selected) {
    if (object->IsSelected() == selected)
        return false;
    object->SetSelected(selected);
    return object->IsSelected() == selected;
}

// Not hidden, locked or under a selection lock, itself or through an owner.
bool IsFreeForBulkSelection(const GeomObjectBase* object) {
    return !IsHiddenWithParents(object) && !IsLockedWithParents(object) &&
           !object->TestFlag(GeomObjectFlag_SelectionLock);
}

// Copies the list as raw pointers, so a caller walks a fixed snapshot; the copy keeps no object
// alive.
std::vector<GeomObjectBase*> TopLevelObjects() {
    std::vector<GeomObjectBase*> objects;
    for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects())
        objects.push_back(object.Get());
    return objects;
}

// For every B-rep with selected faces, each face takes the state the function gives it; likewise the
// edges of B-reps with selected edges. True when any B-rep had such a selection.
template <class Fn>
bool ForEachSelectedSubObjectLevel(const std::vector<GeomObjectBase*>& objects, bool& changed, Fn&& state) {
    // Kept apart from changed: a B-rep whose faces are all selected already changes nothing under
    // SelectAll, yet the selection is still at the face level.
    bool atSubLevel = false;
    for (GeomObjectBase* object : objects) {
        BRep* brep = AsBRep(object);
        if (!brep)
            continue;
        // Both levels are read before either is altered, so the state given to the faces cannot
        // decide whether the edges are treated.
        const bool faces = brep->HasSelectedFaces();
        const bool edges = brep->HasSelectedEdges();
        if (faces)
            for (Face* face : brep->GetFaces())
                changed |= SetSelectedChanged(face, state(face));
        if (edges)
            for (Curve* edge : brep->GetEdgeCurves())
                changed |= SetSelectedChanged(edge, state(edge));
        atSubLevel |= faces || edges;
    }
    return atSubLevel;
}

// The frame every bulk operation runs in: the restore point first, then, when anything changed, one
// notice, a redraw and the new mark.
template <class Fn> bool RunBulkSelection(Fn&& work) {
    ClearSelectionRevisionMark();
    const bool changed = work();
    if (changed) {
        NotifySelectionChanged();
        InvalidateViewports();
        MarkSelectionRevision();
    }
    return changed;
}

bool HasWildcards(platform::WStringView text) {
    return text.find_first_of(u"*?") != platform::WStringView::npos;
}

bool EqualsIgnoringCase(platform::WStringView a, platform::WStringView b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (platform::FoldCase(a[i]) != platform::FoldCase(b[i]))
            return false;
    return true;
}

void ShowWithSubObjects(GeomObjectBase* object) {
    object->SetHidden(false);
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
        sub->SetHidden(false);
}

} // namespace

bool ClearAllHighlights() {
    bool changed = false;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (object->TestFlag(GeomObjectFlag_Highlighted)) {
            object->SetFlag(GeomObjectFlag_Highlighted, false);
            changed = true;
        }
        if (!object->GetShowPoints())
            continue;
        for (const ControlPointEntry& entry : object->GetControlPoints()) {
            if (entry.flags & kControlPointHighlighted) {
                const_cast<ControlPointEntry&>(entry).flags &= ~kControlPointHighlighted;
                changed = true;
            }
        }
    }
    return changed;
}

bool ClearSubObjectFlash() {
    bool changed = false;
    for (GeomObjectBase* object : TopLevelObjects()) {
        if (BRep* brep = AsBRep(object)) {
            for (Curve* edge : brep->GetEdgeCurves()) {
                if (edge->TestFlag(GeomObjectFlag_Edge)) {
                    edge->SetFlag(GeomObjectFlag_Edge, false);
                    changed = true;
                }
            }
        }
    }
    return changed;
}

bool ClearSelectionLockFlags() {
    bool changed = false;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (object->TestFlag(GeomObjectFlag_SelectionLock)) {
            object->SetFlag(GeomObjectFlag_SelectionLock, false);
            changed = true;
        }
    }
    return changed;
}

bool ClearSelectionAndHighlights() {
    bool changed = false;
    bool selectionChanged = false;
    bool brepDeselected = false;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        for (GeomObjectFlag flag : {GeomObjectFlag_Highlighted, GeomObjectFlag_Edge}) {
            if (object->TestFlag(flag)) {
                object->SetFlag(flag, false);
                changed = true;
            }
        }
        const bool locked = object->TestFlag(GeomObjectFlag_SelectionLock);
        // Goes over the points of every object, also of those not showing them, unlike
        // ClearAllHighlights.
        for (const ControlPointEntry& entry : object->GetControlPoints()) {
            // A selection lock protects the selected bit but not the highlight: a locked object's
            // point that is both selected and highlighted loses just the highlight.
            std::uint8_t clear = kControlPointHighlighted | (locked ? 0 : kControlPointSelected);
            if (entry.flags & clear) {
                if (entry.flags & clear & kControlPointSelected)
                    selectionChanged = true;
                const_cast<ControlPointEntry&>(entry).flags &= ~clear;
                changed = true;
            }
        }
        if (!locked && object->IsSelected()) {
            // Written through the block so that the method changes along with the selected bit;
            // the rest of the block goes back as it was read.
            SelectionBlock block = object->GetSelectionBlock();
            block.selected = false;
            block.method = SelectionMethod_Code;
            object->SetSelectionBlock(block);
            selectionChanged = changed = true;
            if (object->GetKind() == GeomObject_BRep || IsBRepSubObject(object))
                brepDeselected = true;
        }
    }
    // One invalidation after the loop serves all deselected B-reps, faces and edges; other objects
    // leave the hit-test map as it is.
    if (brepDeselected)
        InvalidateHitTestMap();
    // Highlights and flash marks do not count as selection, so clearing them alone returns true
    // without sending a notice.
    if (selectionChanged)
        NotifySelectionChanged();
    return changed;
}

bool DeselectAll() {
    return RunBulkSelection([] {
        bool changed = false;
        for (GeomObjectBase* object : AllDocumentObjects()) {
            if (object->GetShowPoints())
                changed |= SelectAllControlPoints(object, false);
            if (object->IsSelected() && !object->TestFlag(GeomObjectFlag_SelectionLock))
                changed |= SetSelectedChanged(object, false);
        }
        return changed;
    });
}

bool SelectAll() {
    return RunBulkSelection([] {
        bool changed = false;
        const std::vector<GeomObjectBase*> objects = TopLevelObjects();
        // Both this pass and the next run to the end before the return, so selected faces, edges
        // and control points in different objects are all extended in one go.
        bool atSubLevel =
            ForEachSelectedSubObjectLevel(objects, changed, [](GeomObjectBase*) { return true; });
        for (GeomObjectBase* object : AllDocumentObjects()) {
            if (HasSelectedControlPoint(object)) {
                atSubLevel = true;
                changed |= SelectAllControlPoints(object, true);
            }
        }
        // A selection at a lower level ends here; otherwise picking out one face and selecting all
        // would take the free objects of the document as well.
        if (atSubLevel)
            return changed;
        for (GeomObjectBase* object : objects) {
            if (!IsFreeForBulkSelection(object))
                continue;
            // An object showing its points gets them selected in addition to being selected as a
            // whole; InvertSelection treats the two as alternatives.
            if (object->GetShowPoints())
                changed |= SelectAllControlPoints(object, true);
            if (!HasSelectedSubObjects(object))
                changed |= SetSelectedChanged(object, true);
        }
        return changed;
    });
}

bool InvertSelection() {
    return RunBulkSelection([] {
        bool changed = false;
        const std::vector<GeomObjectBase*> objects = TopLevelObjects();
        // Each state is worked out from the sub-object just before it is set: a box with 2 of 6
        // faces selected ends with the other 4, and its edges stay as they are when none was
        // selected.
        bool atSubLevel = ForEachSelectedSubObjectLevel(
            objects, changed, [](GeomObjectBase* sub) { return !sub->IsSelected(); });
        for (GeomObjectBase* object : AllDocumentObjects()) {
            if (!HasSelectedControlPoint(object))
                continue;
            atSubLevel = true;
            const std::vector<ControlPointEntry>& points = object->GetControlPoints();
            bool anyUnselected = false;
            for (const ControlPointEntry& entry : points)
                anyUnselected |= !(entry.flags & kControlPointSelected);
            // Inverting a fully selected set would leave nothing selected, so such an object keeps
            // its points. With 1 of 4 points selected, the other 3 end up selected.
            if (!anyUnselected)
                continue;
            for (std::size_t i = 0; i < points.size(); ++i)
                changed |= object->SetControlPointSelected(i, !(points[i].flags & kControlPointSelected));
        }
        if (atSubLevel)
            return changed;
        for (GeomObjectBase* object : objects) {
            if (!IsFreeForBulkSelection(object))
                continue;
            // Here the points stand for the object: 0 of 4 selected becomes 4, and the object's
            // own selected bit is left alone.
            if (object->GetShowPoints()) {
                const std::vector<ControlPointEntry>& points = object->GetControlPoints();
                for (std::size_t i = 0; i < points.size(); ++i)
                    changed |= object->SetControlPointSelected(i, !(points[i].flags & kControlPointSelected));
            } else {
                changed |= SetSelectedChanged(object, !object->IsSelected());
            }
        }
        return changed;
    });
}

bool SelectObjectsByName(platform::WStringView text) {
    if (text.empty())
        return false;
    return RunBulkSelection([text] {
        bool changed = false;
        const bool wildcards = HasWildcards(text);
        std::vector<GeomObjectBase*> matches;
        for (GeomObjectBase* object : AllDocumentObjects()) {
            const platform::WString& name = object->GetName();
            // Unnamed objects are left out even for the pattern '*', as are locked ones; hidden
            // ones pass and are shown below.
            if (name.empty() || IsLockedWithParents(object))
                continue;
            if (EqualsIgnoringCase(name, text) || (wildcards && core::MatchesNamePattern(text, name)))
                matches.push_back(object);
        }
        for (GeomObjectBase* object : matches) {
            if (object->IsHidden()) {
                ShowWithSubObjects(object);
                changed = true;
            }
            // Showing a face or edge is not enough while its owner is hidden, so the owner is
            // shown too; its other parts keep their hidden state.
            GeomObjectBase* top = object->GetOwnerObject();
            if (top && top->IsHidden()) {
                top->SetHidden(false);
                changed = true;
            }
            changed |= SetSelectedChanged(object, true);
        }
        for (GeomObjectBase* object : TopLevelObjects()) {
            BRep* brep = AsBRep(object);
            if (!brep)
                continue;
            // Keeps a B-rep from being selected as a whole and in parts at once. If the text is
            // its exact name, the whole wins and its parts are deselected; if a part matched, or a
            // pattern was used, the parts win and the whole is deselected.
            if (!wildcards && EqualsIgnoringCase(brep->GetName(), text))
                changed |= brep->DeselectSubObjects();
            else if (brep->IsSelected() && HasSelectedSubObjects(brep))
                changed |= SetSelectedChanged(brep, false);
        }
        return changed;
    });
}

bool SelectLastCreated(std::uint64_t startRevision, std::uint64_t endRevision) {
    return RunBulkSelection([=] {
        bool changed = false;
        for (GeomObjectBase* object : TopLevelObjects()) {
            const std::uint64_t revision = object->GetDatabaseRevision();
            // The range excludes the start and includes the end: from 10 to 12 takes revisions 11
            // and 12, and equal bounds take nothing.
            if (revision <= startRevision || revision > endRevision || !CanChangeSelection(object) ||
                object->IsSelected())
                continue;
            changed |= SetSelectedChanged(object, true);
            if (BRep* brep = AsBRep(object))
                changed |= brep->DeselectSubObjects();
        }
        return changed;
    });
}

bool SelectLoop() {
    return RunBulkSelection([] {
        bool changed = false;
        for (GeomObjectBase* object : TopLevelObjects()) {
            BRep* brep = AsBRep(object);
            if (!brep)
                continue;
            for (Face* face : brep->GetFaces()) {
                for (const std::vector<Curve*>& loop : face->GetLoopEdgeCurves()) {
                    const std::size_t n = loop.size();
                    bool qualifies = false;
                    for (std::size_t i = 0; i < n && !qualifies; ++i) {
                        if (!loop[i]->IsSelected())
                            continue;
                        // Neighbours wrap round the loop, and n is added before subtracting
                        // because the index is unsigned: with 4 edges, edge 0 has neighbours 3 and
                        // 1. In a loop of one edge the edge is its own neighbour, so selecting it
                        // is enough.
                        qualifies = IsEdgeLamina(loop[i]) || loop[(i + n - 1) % n]->IsSelected() ||
                                    loop[(i + 1) % n]->IsSelected();
                    }
                    if (qualifies)
                        for (Curve* edge : loop)
                            changed |= SetSelectedChanged(edge, true);
                }
            }
        }
        return changed;
    });
}
