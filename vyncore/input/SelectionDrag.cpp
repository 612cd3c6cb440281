#include "input/SelectionDrag.h"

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

namespace {

bool g_dragging = false;

// The objects a drag moves: not hidden, nothing locked above them, and selected or holding selected
// control points (only top-level objects unless a copy is made).
std::vector<GeomObjectBase*> CollectDragObjects(bool copy) {
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (IsCurveSegmentObject(object) || (!copy && !IsTopLevelGeomObject(object)))
            continue;
        if (IsHiddenWithParents(object) || IsLockedWithParents(object))
            continue;
        if (object->IsSelected() || (object->GetShowPoints() && object->IsAnyControlPointSelected()))
            objects.push_back(object);
    }
    return objects;
}

// The start point with its snap kind: a point hit gives its position, else the point of the pressed
// object under the cursor, else the construction-plane point there.
bool FindDragStart(Viewport* viewport, int x, int y, const PickHit& hit, GeomObjectBase* raw, Point3d& start,
                   ObjectSnap_Type& kind) {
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
    const ViewCamera& camera = viewport->GetCamera();
    Line3d ray = camera.ScreenToWorldLine(x, y);
    NormalizeLineDirection(ray);
    GeomObjectBase* pressed = raw ? raw : hit.object;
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

void DragSelectedObjects(Viewport* viewport, int x, int y, const PickHit& hit, GeomObjectBase* rawHit) {
    if (g_dragging || !viewport)
        return;
    const bool copy = IsViewportKeyDown(vynmsg::VK_CONTROL);
    if (!copy && hit && !hit.IsControlPoint() && IsBRepSubObject(hit.object) && hit.object->IsSelected())
        return;
    std::vector<GeomObjectBase*> objects = CollectDragObjects(copy);
    if (objects.empty())
        return;
    Point3d start;
    ObjectSnap_Type kind = ObjectSnap_None;
    if (!FindDragStart(viewport, x, y, hit, rawHit, start, kind))
        return;
    ComPtr<IVynGeometryFactory> factory;
    if (FAILED(CreateFactory(u"drag", nullptr, &factory)) || !factory)
        return;
    auto* base = dynamic_cast<GeometryFactoryBase*>(factory.Get());
    if (!base)
        return;
    g_dragging = true;
    struct Reset {
        ~Reset() { g_dragging = false; }
    } reset;
    if (copy)
        base->setInput(3, Variant::Bool(true));
    ComPtr<ObjectList> list = CreateObjectListFromVector(objects);
    base->SetObjectListInput(0, list.Get());
    base->SetPointInput(1, start);
    ObjectFrame& frame = GetObjectFrame();
    const bool frameShown = IsEditFrameShown() && frame.valid;
    if (auto* drag = dynamic_cast<DragFactory*>(base))
        drag->moveObjectFrame = frameShown && !copy;
    AddActiveFactory(factory.Get());

    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    ComPtr<IVynGeometryFactoryInput> offset;
    base->getInput(2, &offset);
    if (offset)
        pickerObject->bindResultPt(offset.Get());
    picker.finishOnMouseUp = true;
    const std::vector<ObjectSnapInfo> snaps{ObjectSnapInfo(kind, start)};
    picker.SetBasePoint(start, &snaps);
    picker.RestrictToPlaneThroughPoint(start, false);
    picker.disableTanPerpObjectSnap = true;
    picker.noTangentPerpendicularNormalStraightSnaps = true;

    // The moved objects do not snap to themselves.
    if (!copy) {
        for (GeomObjectBase* object : objects)
            object->SetHitTest(false);
        InvalidateHitTestMap();
    }
    if (frameShown)
        SaveObjectFrameForDrag();
    frame.SetSelectionDragging(true);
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
