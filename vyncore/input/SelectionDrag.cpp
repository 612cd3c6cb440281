/*
 * Turns a press on an object into a modal move or copy of the selection. DragSelectedObjects
 * gathers the objects, FindDragStart turns the press into a 3D start point, and MakeDragPicker
 * connects a point picker to the "drag" factory, so that each picked point becomes that factory's
 * end input. The function then waits inside the picker and commits or cancels the factory by how
 * the wait ended. What is switched for the drag, namely g_dragging, the hit testing of the moved
 * objects and the dragging state of the object frame, has to be switched back afterwards.
 */
#include "input/SelectionDrag.h"

#include <cmath>
#include <vector>

#include "display/HitTestMap.h"
#include "display/ObjectFrame.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "factories/curves/MoveFactories.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ObjectSnapInfo.h"
#include "geometry/PointObject.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "input/SnapLocation.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

// True from the creation of the factory until DragSelectedObjects returns. The picker's wait
// happens inside that call, so a press handled during the wait must find this set and start no
// second drag.
bool g_dragging = false;

// The objects a drag moves: not hidden, nothing locked above them, and selected or holding selected
// control points (only top-level objects unless a copy is made).
std::vector<GeomObjectBase*> CollectDragObjects(bool copy) {
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        // Curve segments never move by themselves. Without a copy, a sub-object such as a face is
        // skipped as well, while a copy may take it on its own.
        if (IsCurveSegmentObject(object) || (!copy && !IsTopLevelGeomObject(object)))
            continue;
        if (IsHiddenWithParents(object) || IsLockedWithParents(object))
            continue;
        // An unselected curve still counts when its points are shown and at least one of them is
        // selected.
        if (object->IsSelected() || (object->GetShowPoints() && object->IsAnyControlPointSelected()))
            objects.push_back(object);
    }
    return objects;
}

// The start point with its snap kind: a point hit gives its position, else the point of the pressed
// object under the cursor, else the construction-plane point there.
bool FindDragStart(Viewport* viewport, int x, int y, const PickHit& hit, GeomObjectBase* raw, Point3d& start,
                   ObjectSnap_Type& kind, std::vector<ObjectSnapInfo>& snaps) {
    // An index past the end of the control points falls through to the object tests below instead
    // of failing the drag.
    if (hit.IsControlPoint()) {
        const std::vector<ControlPointEntry>& points = hit.object->GetControlPoints();
        if (std::size_t(hit.controlPoint) < points.size()) {
            start = points[std::size_t(hit.controlPoint)].point;
            kind = ObjectSnap_Pt;
            return true;
        }
    }
    if (const PointObject* point = AsPointObject(hit.object)) {
        start = point->GetPoint();
        kind = ObjectSnap_Pt;
        return true;
    }
    // The raw object is preferred because it may be the very face or edge under the cursor, where
    // hit.object is already the whole B-rep.
    GeomObjectBase* pressed = raw ? raw : hit.object;
    if (SnapDragStartToObject(pressed, viewport, x, y, start, kind, snaps))
        return true;
    const ViewCamera& camera = viewport->GetCamera();
    Line3d ray = camera.ScreenToWorldLine(x, y);
    NormalizeLineDirection(ray);
    // From here on no named snap point was found, so the start counts as merely lying on
    // something. snaps stays empty, and the caller makes a single record from kind and start.
    kind = ObjectSnap_On;
    if (const Curve* curve = AsCurve(pressed)) {
        double t = 0;
        if (curve->ClosestPointToRay(ray.start, ray.end - ray.start, t, start))
            return true;
    }
    IwPoint2d uv;
    if (const Face* face = AsFace(pressed); face && face->PickAtScreenPoint(camera, x, y, &start, &uv))
        return true;
    if (const BRep* brep = AsBRep(pressed))
        for (const Face* face : brep->GetFaces())
            if (face->PickAtScreenPoint(camera, x, y, &start, &uv))
                return true;
    return viewport->PickCPlanePoint(x, y, &start);
}

} // namespace

// Binding the factory input makes the picker write its point straight into the factory; if the
// factory has no such input, the picker runs unbound. The base point and the plane both use start,
// so movement is measured from the pressed point and stays at its depth.
ComPtr<PointPickerObject> MakeDragPicker(GeometryFactoryBase* factory, std::uint32_t input,
                                         const Point3d& start, const std::vector<ObjectSnapInfo>* snaps) {
    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    ComPtr<IVynGeometryFactoryInput> target;
    factory->getInput(input, &target);
    if (target)
        pickerObject->bindResultPt(target.Get());
    picker.finishOnMouseUp = true;
    picker.SetBasePoint(start, snaps);
    picker.RestrictToPlaneThroughPoint(start, false);
    return pickerObject;
}

bool SnapDragStartToObject(GeomObjectBase* object, Viewport* viewport, int x, int y, Point3d& point,
                           ObjectSnap_Type& kind, std::vector<ObjectSnapInfo>& snaps) {
    if (!object || !viewport)
        return false;
    const PointPickerSettings& settings = GetPointPickerSettings();
    const DrawingAidsSettings aids = settings.drawingAids ? settings.drawingAids() : DrawingAidsSettings();
    // With none of these four kinds enabled there would be no candidates, so the caller goes on to
    // its plain ray tests.
    if (!aids.objectSnap ||
        !(aids.objectSnapEnd || aids.objectSnapMid || aids.objectSnapQuad || aids.objectSnapCen))
        return false;
    // The curves whose points count: a free curve itself, else every edge of the B-rep, whose faces add
    // their centres.
    std::vector<Curve*> curves;
    const BRep* brep = AsBRep(IsBRepObject(object) ? object : GetOwnerBRep(object));
    if (brep)
        curves = brep->GetEdgeCurves();
    else if (Curve* curve = AsCurve(object))
        curves.push_back(curve);
    const ViewCamera& camera = viewport->GetCamera();
    // The candidates nearest the cursor on screen: several when they coincide there (a corner of a box
    // seen from above is the end of edges on top and below).
    double best = -1;
    std::vector<ObjectSnapInfo> nearest;
    auto consider = [&](IVynGeomObject* owner, const Point3d& p, double parameter, ObjectSnap_Type type) {
        // In a perspective view a point on or behind the camera plane has no meaningful screen
        // position and could seem to lie under the cursor.
        if (camera.IsPerspective() && camera.GetCameraPlane().Evaluate(p) <= 0)
            return;
        Point2d s;
        camera.ProjectPoints(1, &p, &s);
        const double d = (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y);
        // Distances are squared, and those within 0.0001 of the best count as the same screen
        // spot. For distances 9, 4 and 4.00005, the 4 throws out the 9, and 4.00005 joins it,
        // leaving two records with best still 4. A negative best means that no candidate has been
        // taken yet.
        const bool tie = best >= 0 && std::fabs(d - best) < 0.0001;
        if (best >= 0 && !tie && d > best)
            return;
        if (!tie)
            nearest.clear();
        best = best < 0 ? d : std::min(best, d);
        nearest.push_back(ObjectSnapInfo(d, owner, parameter, type, p));
    };
    for (Curve* curve : curves) {
        if (!curve)
            continue;
        IVynGeomObject* owner = ToIVynGeomObject(curve);
        if (aids.objectSnapEnd)
            for (const CurveSnapCandidate& c : curve->GetEndSnaps())
                consider(owner, c.point, c.parameter, ObjectSnap_End);
        if (aids.objectSnapMid)
            for (const CurveSnapCandidate& c : curve->GetMidSnaps())
                consider(owner, c.point, c.parameter, ObjectSnap_Mid);
        // Edge centres are offered for B-reps alone; a free circle or arc pressed for a drag gives
        // its other points.
        if (aids.objectSnapCen && brep)
            for (const CurveSnapCandidate& c : curve->GetCentreSnaps())
                consider(owner, c.point, c.parameter, ObjectSnap_Cen);
        ParamPlane frame;
        double radius = 0;
        // The quadrant points lie one radius from the centre along both frame axes, in both
        // directions: with origin (2,0,0), x axis (1,0,0) and radius 3 the first is (5,0,0). Their
        // curve parameter is left marked as not computed.
        if (aids.objectSnapQuad && curve->GetCircle(frame, radius))
            for (const Point3d& axis : {frame.xAxis, frame.yAxis, -frame.xAxis, -frame.yAxis})
                consider(owner, frame.origin + axis * radius, kSnapParameterNotComputed, ObjectSnap_Quad);
    }
    if (brep && aids.objectSnapCen)
        for (const Face* face : brep->GetFaces())
            for (const LoopCentreSnap& centre : face->GetLoopCentreSnaps())
                consider(centre.object, centre.point, kSnapParameterNotComputed, ObjectSnap_Cen);
    // One and a half snap radii in whole pixels, rounded down: a radius of 5 gives 15 >> 1 = 7, so
    // best may be at most 49. It is squared because best is a squared distance.
    const std::int64_t reach = (3 * std::int64_t(aids.objectSnapRadius)) >> 1;
    if (best < 0 || best > double(reach * reach))
        return false;
    const PlaneEquation& cameraPlane = camera.GetCameraPlane();
    // Candidates that coincide on screen can lie at different depths, so the camera plane distance
    // decides between them. The first record left supplies both the point and the kind, which is
    // why they are read before the list is moved out.
    ChooseSnapLocation([&](const Point3d& q) { return cameraPlane.Evaluate(q); }, nearest);
    if (nearest.empty())
        return false;
    point = nearest.front().point;
    kind = ObjectSnap_Type(nearest.front().type);
    snaps = std::move(nearest);
    return true;
}

void DragSelectedObjects(Viewport* viewport, int x, int y, const PickHit& hit, GeomObjectBase* rawHit) {
    if (g_dragging || !viewport)
        return;
    const bool copy = IsViewportKeyDown(vynmsg::VK_CONTROL);
    // A plain drag on a selected face or edge is left alone, since the collection below would skip
    // that sub-object and could move other selected objects instead. Control points and copies are
    // exempt.
    if (!copy && hit && !hit.IsControlPoint() && IsBRepSubObject(hit.object) && hit.object->IsSelected())
        return;
    std::vector<GeomObjectBase*> objects = CollectDragObjects(copy);
    if (objects.empty())
        return;
    Point3d start;
    ObjectSnap_Type kind = ObjectSnap_None;
    std::vector<ObjectSnapInfo> snaps;
    if (!FindDragStart(viewport, x, y, hit, rawHit, start, kind, snaps))
        return;
    if (snaps.empty())
        snaps.push_back(ObjectSnapInfo(kind, start));
    // The factory is made before g_dragging is set, so a failure here can return with nothing to
    // undo.
    ComPtr<IVynGeometryFactory> factory;
    if (FAILED(CreateFactory(u"drag", nullptr, &factory)) || !factory)
        return;
    auto* base = dynamic_cast<GeometryFactoryBase*>(factory.Get());
    if (!base)
        return;
    g_dragging = true;
    // The destructor clears the flag on every way out, an exception included; otherwise no later
    // drag could start.
    struct Reset {
        ~Reset() { g_dragging = false; }
    } reset;
    // Input 3 asks for a copy, 0 takes the objects, 1 the start point, and 2 is the end point that
    // the picker feeds below.
    if (copy)
        base->setInput(3, Variant::Bool(true));
    ComPtr<ObjectList> list = CreateObjectListFromVector(objects);
    base->SetObjectListInput(0, list.Get());
    base->SetPointInput(1, start);
    ObjectFrame& frame = GetObjectFrame();
    // Read once before the drag, so that saving the frame and updating it afterwards happen as a
    // pair even if its visibility changes meanwhile. A copy leaves the originals in place, so the
    // frame does not travel with it.
    const bool frameShown = IsEditFrameShown() && frame.valid;
    if (auto* drag = dynamic_cast<DragFactory*>(base))
        drag->moveObjectFrame = frameShown && !copy;
    AddActiveFactory(factory.Get());

    ComPtr<PointPickerObject> pickerObject = MakeDragPicker(base, 2, start, &snaps);
    PointPicker& picker = pickerObject->Picker();
    picker.disableTanPerpObjectSnap = true;
    picker.noTangentPerpendicularNormalStraightSnaps = true;
    picker.dragStartSnapKind = kind;

    // The moved objects do not snap to themselves.
    if (!copy) {
        for (GeomObjectBase* object : objects)
            object->SetHitTest(false);
        // The hit-test map has to be dropped after the flags change, or it would still find the
        // moved objects at the cursor. A copy skips this, so its originals remain available to
        // snap to.
        InvalidateHitTestMap();
    }
    if (frameShown)
        SaveObjectFrameForDrag();
    frame.SetSelectionDragging(true);
    // Blocks until picking ends. Both a failed wait and a cancelled picker lead to cancel() below.
    const bool finished = pickerObject->WaitForEvent() && !pickerObject->IsCancelled();
    frame.SetSelectionDragging(false);
    if (!copy) {
        for (GeomObjectBase* object : objects)
            object->SetHitTest(true);
        InvalidateHitTestMap();
    }
    if (finished)
        base->commit();
    else
        base->cancel();
    if (frameShown)
        UpdateObjectFrameAfterDrag();
    InvalidateViewports();
}
