/*
 * Condenses the current selection into one shared panel object and calls the page's registered
 * function when the page should read it again. Recompute walks the document and skips its work
 * while the selection counter equals the one last seen; setting the seen counter to 0 makes the
 * next update run in full. The more exact box is left to ComputeAccurateBox, which works on
 * request and keeps its result. Attribute edits record undo state first, then change the objects
 * and refresh the panel. InstallPropertiesPanel connects all this to the document, the frame
 * drags, the command panel and the script host.
 */
#include "ui/PropertiesPanel.h"

#include <set>
#include <vector>

#include "com/BStr.h"
#include "core/Globals.h"
#include "core/Singletons.h"
#include "core/Tolerances.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "document/UndoManager.h"
#include "factory/CommandManager.h"
#include "factory/EventWaitManager.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "input/ObjectFrameDrags.h"
#include "objectmodel/CommandObject.h"
#include "objectmodel/ObjectModel.h"
#include "ui/BehaviorHost.h"
#include "ui/CommandPanel.h"
#include "ui/PropertiesPanelObject.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

// Null until the first GetPropertiesPanel call and again once the singletons are destroyed; a call
// after that would make a new panel.
PropertiesPanel* g_panel = nullptr;

void DestroyPropertiesPanel() {
    delete g_panel;
    g_panel = nullptr;
}

// An exact comparison without tolerance. A plane that differs from the world frame by mere
// rounding takes the ToLocal route instead.
bool IsWorldFrame(const ParamPlane& plane) {
    return plane == ParamPlane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
}

// With world false the box is in plane coordinates: for a plane at (10, 0, 0) with world axes, the
// point (12, 3, 0) is added as (2, 3, 0).
void AddWorldPoint(BoundingBox3d& box, const ParamPlane& plane, bool world, const Point3d& p) {
    box.AddPoint(world ? p : plane.ToLocal(p));
}

// A world box added through its eight corners.
void AddWorldBox(BoundingBox3d& box, const ParamPlane& plane, bool world, const BoundingBox3d& other) {
    if (!other.valid)
        return;
    if (world) {
        box.AddBox(other);
        return;
    }
    // The bits of k choose the corner: k = 5 (binary 101) takes max x, min y and max z. In a
    // turned plane any corner may be the outermost, so all eight are needed. The result encloses
    // the object but may be too large: a 1 by 1 box turned by 45 degrees measures about 1.41
    // across.
    for (int k = 0; k < 8; ++k)
        AddWorldPoint(box, plane, world,
                      Point3d{k & 4 ? other.max.x : other.min.x, k & 2 ? other.max.y : other.min.y,
                              k & 1 ? other.max.z : other.min.z});
}

// The style a selected object shows: a B-rep's first face's, -1 when its faces or edges differ.
std::int32_t SelectionStyleOf(GeomObjectBase* object, bool& varies) {
    varies = false;
    BRep* brep = AsBRep(object);
    if (!brep)
        return object->GetStyleIndex();
    Face* first = GetFirstFace(brep);
    // A B-rep without faces falls back to its own style. Edges are compared with the first face's
    // style too, so faces 3, 3 with edges 3, 5 give -1 and varies.
    const std::int32_t style = first ? first->GetStyleIndex() : brep->GetStyleIndex();
    for (Face* face : brep->GetFaces())
        varies |= face->GetStyleIndex() != style;
    for (Curve* edge : brep->GetEdgeCurves())
        varies |= edge->GetStyleIndex() != style;
    return varies ? -1 : style;
}

// When this holds, the box takes the selected points in place of the whole object, whether or not
// the object itself is selected.
bool HasSelectedControlPoints(const GeomObjectBase* object) {
    return object->GetShowPoints() && object->IsAnyControlPointSelected();
}

// A face with exactly one edge on a planar surface (the caps of cylinders and cones).
bool IsPlanarCap(const Face* face) {
    return face->GetEdgeCurves().size() == 1 && face->IsPlanar();
}

// The face whose surface tells the radius or the length of a B-rep selection: a face itself, the only
// face, or the one face of fewer than four that is not a planar cap.
const Face* RoundFaceOf(GeomObjectBase* object, bool& singleFace) {
    // Tells the caller whether the face stands for the whole selection; Recompute tries a sphere
    // only in that case.
    singleFace = false;
    if (const Face* face = AsFace(object)) {
        singleFace = true;
        return face;
    }
    const BRep* brep = AsBRep(object);
    if (!brep || brep->GetFaces().empty())
        return nullptr;
    if (brep->GetFaces().size() == 1) {
        singleFace = true;
        return brep->GetFaces().front();
    }
    // A capped cylinder has three faces, two caps and the side, and gives the side. A box with six
    // faces stops here.
    if (brep->GetFaces().size() >= 4)
        return nullptr;
    const Face* side = nullptr;
    for (const Face* face : brep->GetFaces()) {
        if (IsPlanarCap(face))
            continue;
        // A second face that is not a cap makes the choice ambiguous, so there is no answer. If
        // all faces are caps, side stays null as well.
        if (side)
            return nullptr;
        side = face;
    }
    return side;
}

} // namespace

std::int32_t GetPropertiesObjectKind(const GeomObjectBase* object) {
    if (!object)
        return PropertiesObjectKind_Objects;
    switch (object->GetKind()) {
    case GeomObject_Curve: {
        const auto* curve = static_cast<const Curve*>(object);
        // Tested before closedness, so a circular edge of a B-rep is an edge and not a closed
        // curve.
        if (HasOwnerBRep(object))
            return PropertiesObjectKind_Edge;
        return curve->IsClosed() ? PropertiesObjectKind_ClosedCurve : PropertiesObjectKind_Curve;
    }
    case GeomObject_BRep: {
        const auto* brep = static_cast<const BRep*>(object);
        // The solid test comes first: a B-rep of one face that counts as a manifold solid is
        // reported as a solid, not as a surface.
        if (IsManifoldSolidBRep(brep))
            return PropertiesObjectKind_Solid;
        return IsSingleFaceBRep(brep) ? PropertiesObjectKind_Surface : PropertiesObjectKind_JoinedSurface;
    }
    case GeomObject_Face:
        return PropertiesObjectKind_Face;
    case GeomObject_PointObject:
        return PropertiesObjectKind_Point;
    default:
        return PropertiesObjectKind_Objects;
    }
}

const char16_t* PropertiesKindSingularTextId(std::int32_t kind) {
    // Indexed by the kind code, so the order must follow PropertiesObjectKind; the same holds for
    // the plural list.
    static const char16_t* const ids[] = {
        u"Properties panel short type Curve",   u"Properties panel short type Closed crv",
        u"Properties panel short type Edge",    u"Properties panel short type Face",
        u"Properties panel short type Surface", u"Properties panel short type Joined srf",
        u"Properties panel short type Solid",   u"Properties panel short type Point"};
    // Kind 8 has no singular text and gives an empty id, as does a code out of range.
    return kind >= 0 && kind < 8 ? ids[kind] : u"";
}

const char16_t* PropertiesKindPluralTextId(std::int32_t kind) {
    static const char16_t* const ids[] = {
        u"Properties panel short type Curves",   u"Properties panel short type Closed crvs",
        u"Properties panel short type Edges",    u"Properties panel short type Faces",
        u"Properties panel short type Surfaces", u"Properties panel short type Joined srfs",
        u"Properties panel short type Solids",   u"Properties panel short type Points",
        u"Properties panel short type Objects"};
    // Codes out of range share the last entry with kind 8.
    return kind >= 0 && kind < 8 ? ids[kind] : ids[8];
}

PropertiesPanel& GetPropertiesPanel() {
    if (!g_panel) {
        g_panel = new PropertiesPanel();
        core::SingletonObjectRegistry::RegisterObject(DestroyPropertiesPanel);
        if (CommandObject* command = GetCommandObject()) {
            BStr name(u"UseDiameterDefault");
            Variant option;
            // Read once, when the panel is made. If the option can't be read or is not a boolean,
            // useDiameter keeps its initial false.
            if (SUCCEEDED(command->getOption(name.Get(), VARIANT_FALSE, &option)) && option.vt == VT_BOOL)
                g_panel->useDiameter = option.boolVal != VARIANT_FALSE;
        }
    }
    return *g_panel;
}

bool PropertiesPanel::Recompute() {
    const std::uint64_t counter = GetSelectionCounter();
    if (counter == seenSelectionCounter)
        return false;
    // Everything gathered per object starts afresh. Making accurateBox invalid also drops the box
    // ComputeAccurateBox kept from the previous selection.
    commonName.clear();
    nameVaries = false;
    objectKind = PropertiesObjectKind_Objects;
    kindVaries = false;
    styleIndex = -1;
    styleVaries = false;
    quickBox = BoundingBox3d();
    accurateBox = BoundingBox3d();
    numSelectedObjects = 0;
    numSelectedPoints = 0;
    const ParamPlane& plane = GetConstructionPlane();
    const bool world = IsWorldFrame(plane);

    GeomObjectBase* single = nullptr;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (!object || IsHiddenWithParents(object))
            continue;
        if (object->IsSelected()) {
            bool varies = false;
            const std::int32_t style = SelectionStyleOf(object, varies);
            const std::int32_t kind = GetPropertiesObjectKind(object);
            if (numSelectedObjects == 0) {
                commonName = object->GetName();
                objectKind = kind;
                styleIndex = style;
                styleVaries = varies;
                single = object;
            } else {
                // The flag separates differing names from a shared empty name: "A" and "B" give an
                // empty name with nameVaries set, two unnamed objects an empty name without it.
                if (!nameVaries && object->GetName() != commonName) {
                    commonName.clear();
                    nameVaries = true;
                }
                // After a mix objectKind is 8, which a later object of kind 8 would match;
                // kindVaries stays set regardless.
                if (kind != objectKind) {
                    objectKind = PropertiesObjectKind_Objects;
                    kindVaries = true;
                }
                // Styles 2, 2 keep 2; styles 2, 4 give -1 with styleVaries. An object whose own
                // parts differ has the same effect.
                if (varies || style != styleIndex) {
                    styleIndex = -1;
                    styleVaries = true;
                }
            }
            ++numSelectedObjects;
        }
        // Selected points count even when their object is not selected. An object selected along
        // with some of its points adds to both counts, but just those points extend the box.
        if (HasSelectedControlPoints(object)) {
            for (const ControlPointEntry& entry : object->GetControlPoints()) {
                if (entry.flags & kControlPointSelected) {
                    AddWorldPoint(quickBox, plane, world, entry.point);
                    ++numSelectedPoints;
                }
            }
        } else if (object->IsSelected()) {
            BoundingBox3d box;
            if (object->GetBoundingBox(&box))
                AddWorldBox(quickBox, plane, world, box);
        }
    }

    // The line, plane, radius and joined end are not cleared here, so they mean something only
    // while their flag is set.
    hasLength = hasRadius = hasJoinedEnd = false;
    showMaintainProportions = true;
    if (numSelectedPoints == 0 && numSelectedObjects == 1 && single) {
        if (Curve* curve = AsCurve(single)) {
            hasLength = curve->GetLine(lengthLine);
            double sweep = 0;
            // The second call runs only when the first finds no arc. Its sweep is not used.
            hasRadius = curve->GetArc(radiusPlane, radius) || curve->GetArcData(radiusPlane, radius, sweep);
            // Edges of a B-rep are left out: a joined end is looked for on a free line or arc
            // only.
            if (!HasOwnerBRep(curve) && (hasLength || hasRadius)) {
                const double tol = ToleranceForObject(curve);
                const Point3d ends[2] = {curve->GetStartPoint(), curve->GetEndPoint()};
                for (GeomObjectBase* object : AllDocumentObjects()) {
                    CurveSegment* segment = AsCurveSegment(object);
                    // The curve's own segments share its ends and would match at once, so they are
                    // skipped.
                    if (!segment || GetParentObject(segment) == curve)
                        continue;
                    const Point3d others[2] = {segment->GetStartPoint(), segment->GetEndPoint()};
                    for (const Point3d& end : ends) {
                        for (const Point3d& other : others) {
                            // Squared distances spare the square root: with a tolerance of 0.01,
                            // ends 0.005 apart give 0.000025 < 0.0001 and count as joined. The
                            // search does not stop at a match, so when both ends touch something
                            // the last match found stays in joinedEnd.
                            if (PointDistanceSquared(end, other) < tol * tol) {
                                hasJoinedEnd = true;
                                joinedEnd = end;
                            }
                        }
                    }
                }
            }
        } else if (CurveSegment* segment = AsCurveSegment(single)) {
            hasLength = segment->GetLine(lengthLine);
            double sweep = 0;
            hasRadius = segment->GetArcData(radiusPlane, radius, sweep);
        } else {
            bool singleFace = false;
            if (const Face* face = RoundFaceOf(single, singleFace)) {
                double height = 0;
                ParamPlane frame;
                // The order matters: sphere, then cylinder, then cone, each tried after the one
                // before has failed. A sphere gives a radius and no length.
                if (singleFace && face->GetSphere(&radiusPlane, &radius)) {
                    hasRadius = true;
                } else if (face->GetCylinder(&radiusPlane, &radius, &height)) {
                    hasRadius = true;
                    double r = 0;
                    BoundingBox3d along;
                    // Uses its own frame and r, so the plane and radius from GetCylinder stay as
                    // they are; only the length line comes from this call.
                    if (face->GetCylinderOfTrimmedSurface(&frame, &r, &height)) {
                        hasLength = true;
                        lengthLine = Line3d(frame.origin, frame.origin + frame.zAxis * height);
                    } else if (face->GetBoundingBoxInFrame(&along, radiusPlane)) {
                        // A surface the kernel keeps in closed form: the face's own extent along the axis.
                        hasLength = true;
                        // The box is measured in the cylinder's own frame, so its z range is the
                        // extent along the axis: z from -2 to 5 gives a line of length 7.
                        lengthLine = Line3d(radiusPlane.PointAt(0, 0, along.min.z),
                                            radiusPlane.PointAt(0, 0, along.max.z));
                    }
                } else if (face->GetConeOfTrimmedSurface(&radiusPlane, &radius, &height)) {
                    hasRadius = true;
                    hasLength = true;
                    // The length runs along the axis, not down the slanted side.
                    lengthLine = Line3d(radiusPlane.origin, radiusPlane.origin + radiusPlane.zAxis * height);
                }
            }
        }
        // With both or neither of the two, the option stays on, as for a cylinder. With a length
        // alone it is on just for a part of a B-rep, so a straight edge has it and a free line
        // does not. With a radius alone, as for a circle, it is off.
        if (hasRadius != hasLength)
            showMaintainProportions = hasLength && IsBRepSubObject(single);
    }
    if (quickBox.valid)
        quickBox.UpdateCorners();
    // Stores the value read at the start, so a selection change during the walk still causes
    // another recompute.
    seenSelectionCounter = counter;
    return true;
}

const BoundingBox3d& PropertiesPanel::ComputeAccurateBox() {
    // The box is kept until Recompute makes it invalid again.
    if (accurateBox.valid)
        return accurateBox;
    const ParamPlane& plane = GetConstructionPlane();
    const bool world = IsWorldFrame(plane);
    BoundingBox3d box;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (!object || IsHiddenWithParents(object))
            continue;
        if (HasSelectedControlPoints(object)) {
            for (const ControlPointEntry& entry : object->GetControlPoints())
                if (entry.flags & kControlPointSelected)
                    AddWorldPoint(box, plane, world, entry.point);
        } else if (object->IsSelected()) {
            BoundingBox3d exact;
            // Measures the object directly in the plane's axes, which avoids the growth that
            // converting eight world corners brings.
            if (object->GetBoundingBoxInFrame(&exact, plane))
                box.AddBox(exact);
        }
    }
    // Falls back to the quick box when no exact one could be had. With nothing selected both are
    // invalid, and the next call walks the document again.
    accurateBox = box.valid ? box : quickBox;
    if (accurateBox.valid)
        accurateBox.UpdateCorners();
    return accurateBox;
}

bool PropertiesPanel::IsInactive(bool force) const {
    // Comes first because keepVisible overrides the hidden state, running commands and waits
    // alike.
    if (keepVisible)
        return false;
    if (!shown)
        return true;
    if (CommandManager* manager = GetCommandManager())
        if (manager->IsCommandRunning() || manager->HasPendingCommand())
            return true;
    // force passes over a script's wait only; a hidden panel or a running or pending command still
    // makes the panel inactive.
    if (!force)
        if (EventWaitManager* waits = GetEventWaitManager(); waits && waits->IsWaiting())
            return true;
    return false;
}

void PropertiesPanel::Update(bool redrawNow) {
    // While inactive, Recompute is not reached and the seen counter stays old, so a later update
    // still notices the change.
    if (IsInactive(redrawNow) || !Recompute())
        return;
    // The page engine repaints the pages by itself once the callback changed them.
    CallPageCallback();
}

void PropertiesPanel::CallPageCallback() {
    if (!updateCallback)
        return;
    ComPtr<IDispatch> callback = updateCallback; // the page may register another one meanwhile
    // The function gets no arguments: the page reads the new values through the script object. Its
    // result and any failure are ignored.
    DISPPARAMS params{};
    Variant result;
    callback->Invoke(DISPID_VALUE, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                     nullptr);
}

void ShowPropertiesPanel() {
    PropertiesPanel& panel = GetPropertiesPanel();
    if (panel.keepVisible)
        return;
    panel.shown = true;
    panel.Recompute();
    // Called whatever Recompute returned, because shown may have changed even if the selection did
    // not.
    panel.CallPageCallback();
}

void HidePropertiesPanel() {
    PropertiesPanel& panel = GetPropertiesPanel();
    if (panel.keepVisible)
        return;
    panel.shown = false;
    // Nothing is recomputed for a hidden panel; the page is called so that it can read the new
    // show value.
    panel.CallPageCallback();
}

void UpdatePropertiesPanel(bool redrawNow) {
    GetPropertiesPanel().Update(redrawNow);
}

void UpdatePropertiesPanelForSelection() {
    PropertiesPanel& panel = GetPropertiesPanel();
    if (panel.IsInactive(false)) {
        // The page is not called now; the 0 makes the next update recompute.
        panel.seenSelectionCounter = 0;
        return;
    }
    panel.Recompute();
    panel.CallPageCallback();
}

void InvalidatePropertiesPanel() {
    PropertiesPanel& panel = GetPropertiesPanel();
    // A new plane need not move the selection counter, yet the boxes depend on it. If the panel is
    // inactive, the 0 waits for a later update.
    panel.seenSelectionCounter = 0;
    panel.Update(false);
}

namespace {

std::vector<GeomObjectBase*> SelectedObjects() {
    std::vector<GeomObjectBase*> selected;
    for (GeomObjectBase* object : AllDocumentObjects())
        if (object && object->IsSelected())
            selected.push_back(object);
    return selected;
}

void AfterAttributeEdit() {
    IncrementDatabaseRevision();
    // Makes the refresh independent of whether the edit moved the selection counter.
    GetPropertiesPanel().seenSelectionCounter = 0;
    UpdatePropertiesPanel(false);
}

} // namespace

bool SetSelectedAttributes(const platform::WString* name, const std::int32_t* style) {
    const std::vector<GeomObjectBase*> selected = SelectedObjects();
    if (selected.empty() || (!name && !style))
        return false;
    // Must precede the loop, since undo needs the old names and styles. The same list is recorded
    // and edited, so the two cover the same objects.
    RecordObjectStates(selected);
    for (GeomObjectBase* object : selected) {
        if (name)
            object->SetName(*name);
        if (style) {
            object->SetStyleIndex(*style, true);
        }
    }
    AfterAttributeEdit();
    return true;
}

bool SetParentStyleOfSelection(std::uint32_t style) {
    bool recorded = false, changed = false;
    for (const CComClassPtr<GeomObjectBase>& held : GetGeometryDatabase()->GetBReps()) {
        GeomObjectBase* brep = held.Get();
        if (!brep || !brep->IsSelected())
            continue;
        // Recorded once, at the first selected B-rep and before any style changes. Without a
        // selected B-rep nothing is recorded.
        if (!recorded) {
            RecordSelectedObjectStates();
            recorded = true;
        }
        if (brep->GetStyleIndex() != std::int32_t(style)) {
            brep->SetObjectStyleIndex(std::int32_t(style));
            changed = true;
        }
    }
    // If the selected B-reps had the style already, the revision stays, no notice goes out and the
    // result is false.
    if (changed) {
        IncrementDatabaseRevision();
        NotifySelectionChanged();
    }
    return changed;
}

void InstallPropertiesPanel() {
    GetDocumentServices().updatePropertiesPanelForSelection = [] {
        // During shutdown the panel may be deleted already, and GetPropertiesPanel would then make
        // a new one.
        if (!g_ShuttingDown)
            UpdatePropertiesPanelForSelection();
    };
    GetObjectFrameDragServices().updatePropertiesPanel = [](bool redrawNow) {
        UpdatePropertiesPanel(redrawNow);
    };
    CommandPanelHooks& hooks = GetCommandPanelHooks();
    hooks.showPropertiesPanel = [] { ShowPropertiesPanel(); };
    hooks.hidePropertiesPanel = [] { HidePropertiesPanel(); };
    AddBehaviorHostService("propertiesPanel", ComPtr<IDispatch>(GetPropertiesPanelObject()));
}
