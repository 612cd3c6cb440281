/*
 * Turns mouse positions into picks, highlights and selection changes. A pick tries point objects
 * and control points first, then curves from the hit-test map, then a grip of the object frame,
 * then whatever else the map holds; the result may be raised to its whole B-rep and is highlighted
 * alone. The press handler builds on this pick: it toggles at once or waits for the drag decision,
 * then runs a click, a drag or a window selection and picks again under the cursor. Selection
 * changes made by code go through the same toggle, which also updates the owner B-rep.
 */
#include "input/ClickSelection.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "display/HitTestMap.h"
#include "display/ObjectFrame.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PointObject.h"
#include "input/BulkSelection.h"
#include "input/CurvePointDrag.h"
#include "input/ObjectFrameDrags.h"
#include "input/SelectionDrag.h"
#include "input/SelectionUndo.h"
#include "input/WindowSelection.h"
#include "objectmodel/SelectionObject.h"

namespace {

// True while a press is being handled; a nested call then returns false without touching the
// selection.
bool g_inMouseDown = false;

// The curve a hit of the map stands for (segments are drawn, curves are picked); null for other hits.
GeomObjectBase* CurveOfHit(GeomObjectBase* object) {
    if (IsCurveSegmentObject(object))
        object = GetParentObject(object);
    return IsCurveObject(object) ? object : nullptr;
}

// An edge of a B-rep is pickable when its B-rep is selected or has selected edges, or, when the B-rep has
// no selected faces, when neither adjacent face is there to be picked.
bool IsPickableEdge(const GeomObjectBase* edge) {
    const BRep* brep = AsBRep(GetCurveOwnerBRep(edge));
    if (!brep)
        return false;
    if (brep->IsSelected() || brep->HasSelectedEdges())
        return true;
    return !brep->HasSelectedFaces() && IsEdgeWithoutActiveFaces(edge);
}

// A curve hit counts when the curve is not under a selection lock and is free or a pickable edge.
bool CurveCounts(const GeomObjectBase* curve) {
    if (!curve || curve->TestFlag(GeomObjectFlag_SelectionLock))
        return false;
    return HasNoOwnerBRep(curve) || IsPickableEdge(curve);
}

bool IsPickablePoint(const GeomObjectBase* object) {
    return !IsHiddenWithParents(object) && !IsLockedWithParents(object) &&
           !object->TestFlag(GeomObjectFlag_SelectionLock) && object->IsHitTestOn();
}

// Step one: point objects and shown control points within the pick radius, nearest first.
bool PickPointsAt(Viewport* viewport, int x, int y, PickHit& hit) {
    const ViewCamera& camera = viewport->GetCamera();
    const int radius = GetSelectionPickSize();
    const std::int64_t limit = std::int64_t(radius) * radius;
    bool found = false;
    auto consider = [&](GeomObjectBase* object, std::int32_t index, const Point3d& p) {
        // In perspective a point on or behind the camera plane would project to a meaningless
        // screen position and could seem to be under the cursor.
        if (camera.IsPerspective() && camera.GetCameraPlane().Evaluate(p) <= 0)
            return;
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        const std::int64_t dx = std::lround(s.x) - x, dy = std::lround(s.y) - y;
        const std::int64_t d = dx * dx + dy * dy;
        // The radius itself is outside: with a radius of 5 the limit is 25, so an offset of (3,4)
        // misses and (3,3), at 18, hits. On equal distances the point found first stays.
        if (d >= limit || (found && d >= hit.squaredDistance))
            return;
        hit.object = object;
        hit.controlPoint = index;
        hit.squaredDistance = std::int32_t(d);
        found = true;
    };
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (!IsPickablePoint(object))
            continue;
        if (const PointObject* point = AsPointObject(object))
            consider(object, -1, point->GetPoint());
        if (!object->GetShowPoints())
            continue;
        const std::vector<ControlPointEntry>& points = object->GetControlPoints();
        for (std::size_t i = 0; i < points.size(); ++i)
            consider(object, std::int32_t(i), points[i].point);
    }
    return found;
}

// Steps two and four: a curve near the cursor first (within half the pick radius, preferring what a Ctrl
// click would change), else the nearest thing the map shows.
GeomObjectBase* PickFromMap(const std::vector<HitTestHit>& hits, bool ctrlOnly) {
    // Whole-number halving, with the border included: a pick size of 7 gives 3, and squared
    // distances up to 9 pass.
    const int half = GetSelectionPickSize() / 2;
    const std::int32_t halfLimit = half * half;
    bool earlierOutsidePenalty = false;
    for (const HitTestHit& h : hits) {
        // Ending here relies on the hits being sorted from near to far.
        if (h.squaredDistance > halfLimit)
            break;
        GeomObjectBase* curve = CurveOfHit(h.object);
        if (!CurveCounts(curve))
            continue;
        // A plain click looks for an unselected curve, Ctrl alone for a selected one, so
        // overlapping curves can be told apart. In a plain click a hit marked hidden does not win
        // over a visible curve passed before it: a visible selected curve at 4 and a hidden
        // unselected one at 9 leave the choice to the loop below, which returns the first.
        if (curve->IsSelected() == ctrlOnly && (ctrlOnly || !h.hidden || !earlierOutsidePenalty))
            return curve;
        earlierOutsidePenalty |= !h.hidden;
    }
    // No preferred curve was near, so the first curve that counts is taken, whatever its selection
    // state and up to the full query radius.
    for (const HitTestHit& h : hits)
        if (GeomObjectBase* curve = CurveOfHit(h.object); CurveCounts(curve))
            return curve;
    return nullptr;
}

GeomObjectBase* FirstPickableHit(const std::vector<HitTestHit>& hits) {
    for (const HitTestHit& h : hits) {
        GeomObjectBase* object = h.object;
        if (GeomObjectBase* curve = CurveOfHit(object))
            object = curve;
        if (!object || object->TestFlag(GeomObjectFlag_SelectionLock))
            continue;
        // While just edges of the B-rep are selected, its faces are passed over, so that further
        // picks stay at the edge level.
        if (IsFaceObject(object)) {
            const BRep* brep = AsBRep(GetFaceOwnerBRep(object));
            if (brep && brep->HasSelectedEdges() && !brep->HasSelectedFaces())
                continue;
        } else if (IsBRepEdgeCurve(object) && !IsPickableEdge(object)) {
            continue;
        }
        return object;
    }
    return nullptr;
}

// Step five: a face or edge stands for its whole B-rep until the B-rep is selected.
GeomObjectBase* Promote(GeomObjectBase* object, bool ctrlOnly) {
    const bool face = IsFaceObject(object);
    if (!face && !IsBRepEdgeCurve(object))
        return object;
    BRep* brep = AsBRep(GetOwnerBRep(object));
    if (!brep)
        return object;
    const bool brepSelected = brep->IsSelected();
    // A click on an untouched B-rep takes the whole. The single face of a B-rep is no smaller
    // choice than the B-rep, so it is raised too, but an edge is not. With Ctrl alone a part of a
    // selected B-rep stands for the whole, which lets the toggle deselect it.
    if ((!brepSelected && !brep->HasSelectedSubObjects()) || (face && brep->GetFaces().size() == 1) ||
        (ctrlOnly && brepSelected))
        return brep;
    return object;
}

bool SetHighlightFlag(GeomObjectBase* object, bool on) {
    if (object->TestFlag(GeomObjectFlag_Highlighted) == on)
        return false;
    object->SetFlag(GeomObjectFlag_Highlighted, on);
    return true;
}

bool SetControlPointHighlight(GeomObjectBase* object, std::size_t index, bool on) {
    const std::vector<ControlPointEntry>& points = object->GetControlPoints();
    if (index >= points.size())
        return false;
    auto& flags = const_cast<ControlPointEntry&>(points[index]).flags;
    const bool was = (flags & kControlPointHighlighted) != 0;
    if (was == on)
        return false;
    flags = std::uint8_t(on ? flags | kControlPointHighlighted : flags & ~kControlPointHighlighted);
    return true;
}

// Step six: the hit gets the highlight alone (a selected B-rep keeps its own under a hit sub-object).
bool HighlightExclusively(const PickHit& hit) {
    GeomObjectBase* keep = nullptr;
    if (hit && !hit.IsControlPoint() && IsBRepSubObject(hit.object)) {
        GeomObjectBase* brep = GetOwnerBRep(hit.object);
        if (brep && brep->IsSelected())
            keep = brep;
    }
    bool changed = false;
    // Walks the whole document with or without a hit, so an empty hit switches off the highlight
    // of each object and its shown points. True means that a flag changed and the views need a
    // redraw.
    for (GeomObjectBase* object : AllDocumentObjects()) {
        const bool on = (object == hit.object && !hit.IsControlPoint()) ||
                        (object == keep && object->TestFlag(GeomObjectFlag_Highlighted));
        changed |= SetHighlightFlag(object, on);
        if (!object->GetShowPoints())
            continue;
        const std::size_t count = object->GetControlPoints().size();
        for (std::size_t i = 0; i < count; ++i)
            changed |= SetControlPointHighlight(object, i,
                                                object == hit.object && hit.controlPoint == std::int32_t(i));
    }
    return changed;
}

bool IsHitSelected(const PickHit& hit) {
    if (!hit)
        return false;
    if (!hit.IsControlPoint())
        return hit.object->IsSelected();
    const std::vector<ControlPointEntry>& points = hit.object->GetControlPoints();
    return std::size_t(hit.controlPoint) < points.size() &&
           (points[std::size_t(hit.controlPoint)].flags & kControlPointSelected) != 0;
}

void FlagHitEdges(const PickHit& hit, bool on) {
    if (!hit || hit.IsControlPoint())
        return;
    if (BRep* brep = AsBRep(hit.object))
        brep->FlagEdges(on);
    else if (Face* face = AsFace(hit.object))
        face->FlagEdges(on);
}

// The cursor's client position in the viewport, when it lies inside it.
bool CursorInViewport(Viewport* viewport, int* x, int* y) {
    ViewportGetCursorPos(x, y);
    viewport->ScreenToClient(x, y);
    return *x >= 0 && *y >= 0 && *x < viewport->GetClientWidth() && *y < viewport->GetClientHeight();
}

bool IsCommandRunningOrWaiting() {
    const ViewportServices& services = GetViewportServices();
    return (services.isCommandRunning && services.isCommandRunning()) ||
           (services.isWaiting && services.isWaiting());
}

} // namespace

bool IsCtrlOnlyDown() {
    return IsViewportKeyDown(vynmsg::VK_CONTROL) && !IsViewportKeyDown(vynmsg::VK_SHIFT) &&
           !IsViewportKeyDown(vynmsg::VK_MENU);
}

bool IsShiftCtrlDown() {
    return IsViewportKeyDown(vynmsg::VK_CONTROL) && IsViewportKeyDown(vynmsg::VK_SHIFT);
}

bool PickObjectsAtPoint(Viewport* viewport, int x, int y, PickHit& hit, bool gripsAllowed, bool* gripHit,
                        GeomObjectBase** rawHit) {
    // The outputs are reset first, so they are defined on each early return. The result tells
    // whether a highlight changed, not whether something was hit; for that the caller looks at
    // hit.
    hit = PickHit();
    if (gripHit)
        *gripHit = false;
    if (rawHit)
        *rawHit = nullptr;
    if (!viewport)
        return false;
    const bool ctrlOnly = IsCtrlOnlyDown();
    // A point within the radius wins outright: neither the map nor the frame is consulted, even if
    // a curve lies nearer.
    if (!PickPointsAt(viewport, x, y, hit)) {
        HitTestMap& map = viewport->GetHitTestMap();
        if (FAILED(map.Build(*viewport, HitTestMode_Selection)))
            return false;
        std::vector<HitTestHit> hits;
        map.Query(x, y, GetSelectionPickSize(), hits);
        if (GeomObjectBase* curve = PickFromMap(hits, ctrlOnly)) {
            hit.object = curve;
            // The first entry for the curve, or for one of its segments, gives the distance that
            // the grip is measured against.
            for (const HitTestHit& h : hits)
                if (CurveOfHit(h.object) == curve) {
                    hit.squaredDistance = h.squaredDistance;
                    break;
                }
        }
        // A grip of the object frame nearer than the hit wins.
        int grip = -1;
        if (gripsAllowed && IsEditFrameShown() && !IsCommandRunningOrWaiting()) {
            GetObjectFrame().Update();
            FrameRect rect;
            double distance = 0;
            // The hit holds a squared distance, so the grip's is squared before comparing: a grip
            // at 3 gives 9 and beats a curve at 16. Faces are not considered until later, so with
            // no curve in reach the grip wins over any face.
            if (HitTestObjectFrame(viewport, x, y, rect, grip, distance) &&
                (!hit || distance * distance < double(hit.squaredDistance))) {
                hit = PickHit();
                if (gripHit)
                    *gripHit = true;
            } else {
                grip = -1;
            }
        }
        if (grip < 0 && !hit)
            hit.object = FirstPickableHit(hits);
        if (hit.object && hit.squaredDistance == 0)
            for (const HitTestHit& h : hits)
                if (h.object == hit.object || CurveOfHit(h.object) == hit.object) {
                    hit.squaredDistance = h.squaredDistance;
                    break;
                }
        // Taken before Promote, so the caller can still learn which face or edge lay under the
        // cursor when the hit becomes the whole B-rep.
        if (rawHit)
            *rawHit = hit.object;
        if (hit.object)
            hit.object = Promote(hit.object, ctrlOnly);
        bool changed = HighlightExclusively(hit);
        // Just one of the two shows at a time: with a grip the empty hit has cleared the objects
        // and the frame lights up, otherwise the frame's highlight goes.
        changed |= grip >= 0 ? SetObjectFrameHighlight(viewport, grip) : ClearObjectFrameHighlight();
        return changed;
    }
    if (rawHit)
        *rawHit = hit.object;
    bool changed = HighlightExclusively(hit);
    changed |= ClearObjectFrameHighlight();
    return changed;
}

void UpdateHighlightAtPoint(Viewport* viewport, int x, int y, bool gripsAllowed, bool windowAllowed) {
    if (!viewport)
        return;
    bool changed = false;
    if (windowAllowed && IsShiftCtrlDown()) {
        changed = ClearAllHighlights();
        changed |= ClearObjectFrameHighlight();
    } else {
        PickHit hit;
        changed = PickObjectsAtPoint(viewport, x, y, hit, gripsAllowed, nullptr, nullptr);
    }
    if (changed) {
        InvalidateViewports();
        viewport->Update();
    }
}

void ToggleHitSelection(const PickHit& hit, const Line3d* ray) {
    if (!hit)
        return;
    GeomObjectBase* object = hit.object;
    if (hit.IsControlPoint()) {
        const bool now = !IsHitSelected(hit);
        object->SetControlPointSelected(std::size_t(hit.controlPoint), now);
        // A newly selected control point renews the stamp of its object; deselecting leaves the
        // old stamp.
        if (now) {
            SelectionBlock block = object->GetSelectionBlock();
            block.stamp = NextSelectionStamp();
            object->SetSelectionBlock(block);
        }
        return;
    }
    // The block is copied, changed and written back whole, so fields not touched here, such as the
    // pick point without a ray, keep their values.
    SelectionBlock block = object->GetSelectionBlock();
    const bool now = !block.selected;
    block.selected = now;
    if (now) {
        block.method = SelectionMethod_Click;
        if (ray) {
            block.pickPoint = ray->start;
            block.pickDirection = ray->end - ray->start;
        }
        block.stamp = NextSelectionStamp();
    } else {
        block.method = SelectionMethod_Code;
    }
    object->SetSelectionBlock(block);
    if (IsBRepObject(object)) {
        InvalidateHitTestMap();
        return;
    }
    BRep* brep = AsBRep(GetOwnerBRep(object));
    if (!brep || IsCurveSegmentObject(object))
        return;
    // Selecting a face or edge takes the selection off its whole B-rep, so the two levels do not
    // overlap. When the last selected part goes, no selection is left inside the B-rep; both moves
    // invalidate the hit-test map.
    if (now && brep->IsSelected()) {
        SelectionBlock owner = brep->GetSelectionBlock();
        owner.selected = false;
        owner.method = SelectionMethod_Code;
        brep->SetSelectionBlock(owner);
        InvalidateHitTestMap();
    } else if (!now && !brep->HasSelectedSubObjects()) {
        InvalidateHitTestMap();
    }
}

void SetHitSelected(const PickHit& hit, bool selected, bool quiet) {
    if (!hit || IsHitSelected(hit) == selected)
        return;
    ToggleHitSelection(hit, nullptr);
    if (!quiet)
        NotifySelectionChanged();
}

void SetPickHighlight(bool on, const PickHit& hit) {
    if (!hit)
        return;
    if (hit.IsControlPoint())
        SetControlPointHighlight(hit.object, std::size_t(hit.controlPoint), on);
    else
        SetHighlightFlag(hit.object, on);
}

bool HandleSelectionMouseDown(Viewport* viewport, int x, int y, bool dragAllowed, bool windowAllowed) {
    if (g_inMouseDown || !viewport)
        return false;
    g_inMouseDown = true;
    // Clears the flag on every way out, including the early return for a grip.
    struct Reset {
        ~Reset() { g_inMouseDown = false; }
    } reset;
    ClearSelectionRevisionMark();

    PickHit hit;
    GeomObjectBase* raw = nullptr;
    const bool shiftCtrl = windowAllowed && IsShiftCtrlDown();
    // The hit stays empty even over an object, so the press can start a window there.
    if (shiftCtrl) {
        ClearAllHighlights();
        ClearObjectFrameHighlight();
    } else {
        bool grip = false;
        PickObjectsAtPoint(viewport, x, y, hit, dragAllowed, &grip, &raw);
        if (grip) {
            OnObjectFrameMouseDown(viewport, x, y);
            return false;
        }
    }
    Line3d ray = viewport->GetCamera().ScreenToWorldLine(x, y);
    NormalizeLineDirection(ray);

    // An unselected free curve that shows its points is left unselected at the press, because a
    // drag on it goes to StartCurvePointDrag instead of the drag of selected objects.
    const bool curvePointDrag = dragAllowed && hit && !hit.IsControlPoint() && IsCurveObject(hit.object) &&
                                HasNoOwnerBRep(hit.object) && !hit.object->IsSelected() &&
                                hit.object->GetShowPoints();
    // This is a part of a B-rep selected as a whole, since Promote raises the parts of untouched
    // B-reps. With dragging allowed the choice waits: a click moves the selection down to the
    // part, a drag leaves the whole B-rep selected.
    bool brepSubWithoutSelection = false;
    if (hit && !hit.IsControlPoint() && IsBRepSubObject(hit.object))
        if (const BRep* brep = AsBRep(GetOwnerBRep(hit.object)))
            brepSubWithoutSelection = !brep->HasSelectedSubObjects();

    bool changed = false;
    bool immediate = false;
    // An unselected hit is toggled at the press so that a drag can take it at once. A selected one
    // waits, because a click is to deselect it while a drag is to move it. Without dragging there
    // is nothing to wait for.
    if (hit && (!dragAllowed || (!IsHitSelected(hit) && !brepSubWithoutSelection && !curvePointDrag))) {
        ToggleHitSelection(hit, &ray);
        immediate = changed = true;
        if (IsHitSelected(hit))
            FlagHitEdges(hit, true);
        viewport->Invalidate();
        viewport->Update();
    }

    const int radius = hit.IsControlPoint() ? kControlPointDragRadius
                       : curvePointDrag     ? kCurvePointDragRadius
                                            : kObjectDragRadius;
    // Below, 1 is treated as a click and 0 as a drag; another value runs neither branch.
    const int decision = viewport->DragDetect(x, y, radius, 0, false);
    // The edges flagged at the press stay marked until the decision is in; the notice goes out
    // after it as well.
    if (immediate) {
        ClearSubObjectFlash();
        NotifySelectionChanged();
    }

    bool dragRan = false;
    if (decision == 1) {
        if (!immediate) {
            if (hit) {
                ToggleHitSelection(hit, &ray);
                changed = true;
                if (IsFaceObject(hit.object) && hit.object->IsSelected()) {
                    FlagHitEdges(hit, true);
                    // Painted before the pause, so the flash is seen for at least 50 milliseconds
                    // before the marks go.
                    viewport->Invalidate();
                    viewport->Update();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    ClearSubObjectFlash();
                }
                NotifySelectionChanged();
            } else {
                changed = ClearSelectionAndHighlights();
            }
        }
    } else if (decision == 0 && hit && dragAllowed) {
        if (immediate && IsHitSelected(hit) && !IsBRepSubObject(hit.object)) {
            // A fresh selection moves alone.
            ClearSelectionAndHighlights();
            // The call above deselected the hit too, so it is selected again before the drag.
            SetHitSelected(hit, true, false);
        }
        UndoManager& undo = GetUndoManager();
        // Opened before the drag starts so that its changes end up in one named undo record.
        undo.BeginCommandRecord();
        if (curvePointDrag) {
            StartCurvePointDrag(viewport, x, y, hit.object);
            undo.EndCommandRecord(kDragCurveRecordName);
        } else {
            DragSelectedObjects(viewport, x, y, hit, raw);
            undo.EndCommandRecord(kDragRecordName);
        }
        dragRan = true;
    } else if (decision == 0 && !hit && windowAllowed) {
        WindowSelectionCache cache;
        Point2d start{double(x), double(y)}, end{double(x), double(y)};
        const bool completed = viewport->TrackRubberBand(
            true, false, &start, &end, [&cache](Viewport* v, int sx, int sy, int cx, int cy) {
                WindowSelectionPreview(v, sx, sy, cx, cy, cache);
            });
        viewport->SetRubberBandStyle(2);
        if (completed)
            changed |= WindowSelect(viewport, int(start.x), int(start.y), int(end.x), int(end.y), cache);
        else
            ClearAllHighlights();
    }

    int cx = 0, cy = 0;
    // The selection or positions may have changed and the cursor moved, so the highlight is set
    // afresh for what lies there now.
    if (!shiftCtrl && CursorInViewport(viewport, &cx, &cy)) {
        PickHit again;
        PickObjectsAtPoint(viewport, cx, cy, again, dragAllowed, nullptr, nullptr);
    }
    // Marks a pure selection change; after a drag the mark cleared at the start is not set again
    // here.
    if (changed && !dragRan)
        MarkSelectionRevision();
    InvalidateViewports();
    return changed;
}

bool SelectObjectsFromUser(const std::vector<GeomObjectBase*>& objects, bool selected, bool deselectOthers) {
    ClearSelectionRevisionMark();
    bool changed = false;
    if (deselectOthers) {
        // Objects in the list are spared, so those already selected are not switched off and on
        // again and keep their stamps.
        const std::set<GeomObjectBase*> keep(objects.begin(), objects.end());
        for (GeomObjectBase* object : AllDocumentObjects())
            if (object->IsSelected() && !keep.count(object) &&
                !object->TestFlag(GeomObjectFlag_SelectionLock) && !IsCurveSegmentObject(object)) {
                SetHitSelected(PickHit{object}, false, true);
                changed = true;
            }
    }
    for (GeomObjectBase* object : objects) {
        // Also drops the second of two equal entries, since the first has already brought the
        // object to the wanted state.
        if (!object || IsHitSelected(PickHit{object}) == selected)
            continue;
        if (selected && (IsHiddenWithParents(object) || IsLockedWithParents(object) ||
                         object->TestFlag(GeomObjectFlag_SelectionLock)))
            continue;
        SetHitSelected(PickHit{object}, selected, true);
        changed = true;
    }
    if (changed) {
        NotifySelectionChanged();
        InvalidateViewports();
        MarkSelectionRevision();
    }
    return changed;
}

bool SelectVisible() {
    std::vector<Viewport*> viewports;
    CollectVisibleViewports(viewports);
    std::set<GeomObjectBase*> shown;
    for (Viewport* viewport : viewports) {
        HitTestMap& map = viewport->GetHitTestMap();
        if (SUCCEEDED(map.Build(*viewport, HitTestMode_Selection)))
            map.CollectVisibleObjects(shown);
    }
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : shown) {
        // Several shown parts lead to one object: three visible faces of a box add the box once. A
        // B-rep with selected parts is left as it is.
        GeomObjectBase* top = GetTopLevelObject(object);
        const BRep* brep = AsBRep(top);
        if (!top || top->IsSelected() || (brep && brep->HasSelectedSubObjects()))
            continue;
        if (std::find(objects.begin(), objects.end(), top) == objects.end())
            objects.push_back(top);
    }
    return SelectObjectsFromUser(objects, true, false);
}

void InstallSelectionMouseHandling() {
    InstallObjectFrameFollowing();
    SetSelectionPickSize(int(GetSelectionObject()->GetPickRadius()));
    ViewportServices& services = GetViewportServices();
    services.updateHighlightAtPoint = [](Viewport* viewport, int x, int y) {
        UpdateHighlightAtPoint(viewport, x, y, true, true);
    };
    services.selectionMouseDown = [](Viewport* viewport, int x, int y) {
        HandleSelectionMouseDown(viewport, x, y, true, true);
    };
    services.clearAllHighlights = [] {
        // Stored first so that both clearings run; with the frame's call on the right of the || it
        // would be skipped once an object highlight had been cleared.
        const bool frame = ClearObjectFrameHighlight();
        return ClearAllHighlights() || frame;
    };
    GetDocumentServices().selectVisible = [] { SelectVisible(); };
}
