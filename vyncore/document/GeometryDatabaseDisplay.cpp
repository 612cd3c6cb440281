// The document's display services: transform proxies, overlays, the bounding box of what is shown, the
// walk over what a viewport draws, and the reset of the B-reps' display meshes.
#include <algorithm>
#include <new>

#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectIterator.h"
#include "document/SelectionNotices.h"
#include "geometry/BRep.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

// Answers what the viewports ask about the shown document, its extent and what to draw, and keeps
// the extra geometry drawn with it. The box and the drawing walk both run over AllDocumentObjects,
// leave out what is hidden itself or through a parent, and share this test for a control point.
// Transform proxies and line overlays sit in vectors that the box reads after the objects; shape
// overlays do not enter the box. Changing those vectors moves the document's revision, which
// starts the deferred change notice.
bool IsDrawnControlPoint(const ControlPointEntry& point, bool selectedOnly) {
    return !selectedOnly || (point.flags & kControlPointSelected) != 0;
}

} // namespace

// Grows an empty box source by source and answers whether any of them gave something. A caller
// that needs only the answer may pass null; otherwise the box is written even when the answer is
// false. The selected-only filter applies to objects and their control points, while proxies and
// line overlays count in both modes.
bool GeometryDatabase::ComputeBoundingBox(BoundingBox3d* box, bool includePointObjects,
                                          bool selectedOnly) const {
    BoundingBox3d result;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (IsHiddenWithParents(object))
            continue;
        if (IsPointObject(object) && !includePointObjects)
            continue;
        if (selectedOnly && !object->IsSelected())
            continue;
        BoundingBox3d objectBox;
        if (object->GetBoundingBox(&objectBox) && objectBox.valid)
            result.AddBox(objectBox);
        if (object->GetShowPoints() && object->CanShowPoints())
            for (const ControlPointEntry& point : object->GetControlPoints())
                if (IsDrawnControlPoint(point, selectedOnly))
                    result.AddPoint(point.point);
    }
    const DocumentServices& services = GetDocumentServices();
    if (services.addBackgroundImageBoxes)
        services.addBackgroundImageBoxes(result);
    for (const std::vector<TransformProxy>* proxies : {&m_brepProxies, &m_curveProxies})
        for (const TransformProxy& proxy : *proxies) {
            BoundingBox3d objectBox;
            if (!proxy.object || !proxy.object->GetBoundingBox(&objectBox) || !objectBox.valid)
                continue;
            // All eight corners are moved, since two opposite ones do not bound a turned box. Turn
            // a unit square at the origin by 45° about z: (0,0) and (1,1) land on (0,0) and
            // (0,1.414), which have no width between them, while the other two land at x = ±0.707
            // and give it.
            objectBox.UpdateCorners();
            Point3d moved[8];
            TransformPointsProjective(proxy.pointMatrix, objectBox.corners, 8, moved);
            result.AddPoints(moved, 8);
        }
    for (const LineOverlay& overlay : m_lineOverlays)
        if (overlay)
            for (const LineOverlaySegment& segment : overlay->segments) {
                result.AddPoint(segment.start);
                result.AddPoint(segment.end);
            }
    if (result.valid)
        result.UpdateCorners();
    if (box)
        *box = result;
    return result.valid;
}

bool GeometryDatabase::ForEachDrawable(const ViewCamera* view, bool selectedOnly,
                                       DrawableVisitor& visitor) const {
    (void)view;
    for (GeomObjectBase* object : AllDocumentObjects()) {
        if (IsHiddenWithParents(object))
            continue;
        // Control points come before the selection test below, so a selected point is visited even
        // when its object is not selected.
        if (object->GetShowPoints() && object->CanShowPoints()) {
            const std::vector<ControlPointEntry>& points = object->GetControlPoints();
            for (std::size_t i = 0; i < points.size(); ++i)
                if (IsDrawnControlPoint(points[i], selectedOnly) &&
                    !visitor.VisitControlPoint(object, i, points[i].point))
                    return false;
        }
        if (selectedOnly && !object->IsSelected())
            continue;
        // Sub-objects are drawn by their owners, except a selected one of an unselected owner in
        // selected-only mode.
        if (GeomObjectBase* owner = GetParentObject(object))
            if (!selectedOnly || owner->IsSelected())
                continue;
        // A null geometry visitor skips just this object, while false from VisitDisplayGeometry
        // ends the whole walk.
        DisplayGeometryVisitor* geometry = visitor.BeginObject(object);
        if (geometry && !object->VisitDisplayGeometry(*geometry))
            return false;
    }
    // Background images come last, and not at all in selected-only mode.
    const DocumentServices& services = GetDocumentServices();
    if (!selectedOnly && services.visitBackgroundImages && !services.visitBackgroundImages(view, visitor))
        return false;
    return true;
}

void GeometryDatabase::AddBRepTransformProxy(GeomObjectBase* object, const Matrix4d& pointMatrix,
                                             const Matrix4d& normalMatrix, bool selected) {
    m_brepProxies.push_back(
        TransformProxy{CComClassPtr<GeomObjectBase>(object), pointMatrix, normalMatrix, selected});
    IncrementDatabaseRevision();
    if (selected)
        NotifySelectionChanged();
}

void GeometryDatabase::AddCurveTransformProxy(GeomObjectBase* object, const Matrix4d& matrix, bool selected) {
    // One matrix serves for both points and normals here, unlike the B-rep proxies.
    m_curveProxies.push_back(TransformProxy{CComClassPtr<GeomObjectBase>(object), matrix, matrix, selected});
    IncrementDatabaseRevision();
    if (selected)
        NotifySelectionChanged();
}

void GeometryDatabase::ClearTransformProxies() {
    // Clearing when there is nothing to clear leaves the revision alone, so it does not make the
    // document count as modified.
    bool had = !m_brepProxies.empty() || !m_curveProxies.empty();
    m_brepProxies.clear();
    m_curveProxies.clear();
    if (had)
        IncrementDatabaseRevision();
}

void GeometryDatabase::AddLineOverlay(const LineOverlay& overlay) {
    m_lineOverlays.push_back(overlay);
    IncrementDatabaseRevision();
}

void GeometryDatabase::RemoveLineOverlay(const LineOverlay& overlay) {
    // Compares pointers, not segments: an overlay added twice goes with one call, and an equal
    // copy stays. The revision moves even when nothing matched.
    std::erase(m_lineOverlays, overlay);
    IncrementDatabaseRevision();
}

void GeometryDatabase::AddShapeOverlay(const std::shared_ptr<ShapeOverlay>& overlay) {
    m_shapeOverlays.push_back(overlay);
    IncrementDatabaseRevision();
}

void GeometryDatabase::RemoveShapeOverlay(const std::shared_ptr<ShapeOverlay>& overlay) {
    std::erase(m_shapeOverlays, overlay);
    IncrementDatabaseRevision();
}

void GeometryDatabase::ResetBRepDisplayData() {
    // Every old mesh is dropped before the first new one is built, so the two sets never fill
    // memory together. If memory runs out, the B-reps not yet reached stay without rebuilt meshes,
    // and the revision still moves because the display data has changed.
    try {
        for (const CComClassPtr<GeomObjectBase>& object : m_breps)
            if (BRep* brep = AsBRep(object.Get()))
                brep->ClearFaceDisplayMeshes();
        for (const CComClassPtr<GeomObjectBase>& object : m_breps)
            if (BRep* brep = AsBRep(object.Get()))
                brep->BuildDisplayMeshes(nullptr);
    } catch (const std::bad_alloc&) {
    }
    IncrementDatabaseRevision();
}
