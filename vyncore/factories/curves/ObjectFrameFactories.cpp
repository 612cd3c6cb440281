/*
 * Turns drags of the object frame into scales, mirrors and rotations of the selected objects, and
 * spreads objects or the faces of one solid away from an origin. The factories read inputs by
 * position, build a matrix, and then hand objects to the shared transform helpers, register
 * proxies or add new copies to the created list. The wheel factory just leaves its matrix in
 * members. The scale factory keeps flags between passes for the axis snap and the mirror copy, so
 * the order in which a pass reads and clears them matters.
 */
#include "factories/curves/ObjectFrameFactories.h"

#include <algorithm>
#include <cmath>

#include "core/MatrixOperations.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/ObjectList.h"
#include "geometry/BRep.h"
#include "geometry/BRepBuilding.h"
#include "geometry/ConstructionLine.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/Face.h"
#include "geometry/FrameRoutines.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "input/PointPicker.h"
#include "objectmodel/DrawingAidsObject.h"

namespace {

constexpr InputDescriptor kExplodemoveInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_Double, u"Scale factor"},
    {FactoryInput_Point, u"Origin"},
};

// Row order fixes the index given to the input getters: "Dim" is 7, "Make copies" 8, "From Corner"
// 9. The scale and rotate factories share this table, so moving a row means renumbering the reads
// in both.
constexpr InputDescriptor kObjectframescaleInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Frame"},
    {FactoryInput_Double, u"Width"},
    {FactoryInput_Double, u"Height"},
    {FactoryInput_Int, u"WhichGrip"},
    {FactoryInput_Point, u"DragBasePt"},
    {FactoryInput_Point, u"RefPt"},
    {FactoryInput_Int, u"Dim"},
    {FactoryInput_Bool, u"Make copies"},
    {FactoryInput_Bool, u"From Corner"},
    {FactoryInput_Bool, u"Enable mirror copy"},
};

constexpr InputDescriptor kObjectframerotatewheelInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},
    {FactoryInput_CoordinateFrame, u"Frame"},
    {FactoryInput_Bool, u"Make copies"},
};

// Null until installed, so the rotate factory tests it before calling. There is one slot: a later
// install replaces the earlier one, and installing null stops the calls.
ObjectFrameRotator g_objectFrameRotator = nullptr;

Point3d FramePoint(const ParamPlane& frame, double u, double v) {
    return frame.origin + frame.xAxis * u + frame.yAxis * v;
}

// Takes the matrix by value because TransposeMatrix works in place; the caller's matrix stays as
// it was.
Matrix4d Transposed(Matrix4d m) {
    TransposeMatrix(m);
    return m;
}

// The screen image of a world point (pixels), false behind the eye.
bool ToScreen(const Viewport& viewport, const Point3d& p, double& x, double& y) {
    const Point4d q = TransformPoint4(viewport.GetCamera().GetWorldToScreenMatrix(), p);
    // The division by w below needs a positive w. On failure x and y keep their old values, so
    // callers must check the result first.
    if (q.w <= 1e-12)
        return false;
    x = q.x / q.w, y = q.y / q.w;
    return true;
}

// Distance of (x, y) from the screen line through a and b.
double DistanceToScreenLine(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, l = std::hypot(dx, dy);
    // An axis seen end on projects both points to one pixel and gives no line direction, so the
    // distance to that pixel is used and the division by l is avoided.
    if (l < 1e-12)
        return std::hypot(x - ax, y - ay);
    // Cross product over length: for the line (0, 0) to (10, 0) and the point (3, 4) this is 40 /
    // 10 = 4.
    return std::abs((x - ax) * dy - (y - ay) * dx) / l;
}

} // namespace

void SetObjectFrameRotator(ObjectFrameRotator rotator) {
    g_objectFrameRotator = rotator;
}

// Grips are numbered 0 at (0, 0), 1 at (w, 0), 2 at (0, h) and 3 at (w, h). A left grip reflects
// across u = w to 2w, a right one across u = 0 to -w, and likewise in v. With w = 10 and h = 4,
// grip 3 gives (-10, 4) and (10, -4).
MirrorCopyTargets GetMirrorCopyTargets(const ParamPlane& frame, double w, double h, int grip) {
    MirrorCopyTargets t;
    const bool left = grip == 0 || grip == 2, bottom = grip == 0 || grip == 1;
    t.x = FramePoint(frame, left ? 2 * w : -w, bottom ? 0 : h);
    t.y = FramePoint(frame, left ? 0 : w, bottom ? 2 * h : -h);
    // A side must exceed one percent of the longer one. With w = 10 and h = 0.05 the limit is 0.1,
    // so the Y target is disabled; when both sides are zero, both are.
    const double m = std::max(std::abs(w), std::abs(h));
    t.xEnabled = std::abs(w) > 0.01 * m;
    t.yEnabled = std::abs(h) > 0.01 * m;
    return t;
}

void GetMirrorCopyPlane(const ParamPlane& frame, double w, double h, int grip, bool alongY, Point3d& point,
                        Point3d& normal) {
    // The plane lies on the side away from the grip, matching GetMirrorCopyTargets: for grip 0 and
    // w = 10 it stands at u = 10, halfway between the grip at 0 and its target at 20. The two
    // functions must keep the same grip numbering.
    if (!alongY) {
        point = grip == 0 || grip == 2 ? FramePoint(frame, w, 0) : frame.origin;
        normal = frame.xAxis;
    } else {
        point = grip == 0 || grip == 1 ? FramePoint(frame, 0, h) : frame.origin;
        normal = frame.yAxis;
    }
}

// ---- explode move -----------------------------------------------------------------------------------

ExplodeMoveFactory::ExplodeMoveFactory() {
    historyComputedInProcess = true;
    originalsMode = OriginalsGhosted;
}

void ExplodeMoveFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kExplodemoveInputs, table, count);
}

bool ExplodeMoveFactory::TransformObjects(const std::vector<IVynGeomObject*>& objects,
                                          GeomObjectVector& created) {
    createdToOriginal.clear();
    double k = 0;
    if (!GetDoubleInput(1, k))
        return false;
    BRep* solid = objects.size() == 1 ? AsBRep(GetGeomObjectBaseOf(objects[0])) : nullptr;
    // The faces are made in a foreground pass and reused while the list is not empty. A worker
    // pass uses the faces already there, and without them moves the input objects whole.
    if (!computingInBackground && solid && explodedFaces.empty()) {
        // One face at a time: faces copied together stay joined along their shared edges.
        for (Face* face : solid->GetFaces()) {
            std::vector<IwBrep*> pieces;
            CopyFacesToSeparateBReps({face}, pieces);
            for (IwBrep* piece : pieces)
                if (BRep* copy = CreateBRepObject(piece, solid, nullptr, false))
                    explodedFaces.emplace_back(copy);
        }
    }
    GeomObjectVector moving;
    if (!explodedFaces.empty())
        for (const CComClassPtr<GeomObjectBase>& face : explodedFaces)
            moving.emplace_back(ToIVynGeomObject(face.Get()));
    else
        for (IVynGeomObject* object : objects)
            moving.emplace_back(object);
    Point3d origin;
    // "Origin" may be left out. The centre of the joint bounding box then stands in for it, and
    // the pass fails when no object has a valid box.
    if (!GetPointInput(2, origin)) {
        BoundingBox3d all;
        for (const ComPtr<IVynGeomObject>& object : moving) {
            BoundingBox3d box;
            GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
            if (base && base->GetBoundingBox(&box) && box.valid)
                all.valid ? all.AddBox(box) : (void)(all = box);
        }
        if (!all.valid)
            return false;
        origin = (all.min + all.max) * 0.5;
    }
    AddUIPoint(origin);
    bool brepProxies = false, curveProxies = false;
    DecideTransformProxies(moving, brepProxies, curveProxies, nullptr, nullptr);
    for (const ComPtr<IVynGeomObject>& object : moving) {
        GeomObjectBase* base = GetGeomObjectBaseOf(object.Get());
        BoundingBox3d box;
        if (!base || !base->GetBoundingBox(&box) || !box.valid)
            continue;
        const Point3d centre = (box.min + box.max) * 0.5;
        // Each object is moved, not resized: its box centre ends up k times as far from the
        // origin. A centre 4 units away with k = 1.5 goes to 6, a shift of 2; k = 1 leaves it in
        // place and k = 0 brings it to the origin.
        const Point3d shift = (origin + (centre - origin) * k) - centre;
        const Matrix4d matrix = Matrix4d::Translation(shift), companion = Matrix4d::Translation(-shift);
        if (explodedFaces.empty()) {
            TransformOneObject(object.Get(), matrix, companion, brepProxies, curveProxies, created);
            continue;
        }
        // A face of the solid: a new surface that the solid, erased at commit, was made into.
        CComClassPtr<GeomObjectBase> copy;
        base->CreateTransformedCopy(matrix, companion, &copy);
        if (!copy)
            continue;
        created.emplace_back(ToIVynGeomObject(copy.Get()));
        // The face was made here and is not an input, so the copy is mapped to the input solid
        // instead.
        createdToOriginal[created.back()] = ComPtr<IVynGeomObject>(objects[0]);
        RelateObjects(solid, copy.Get(), Relation_Replaces);
    }
    return true;
}

// ---- object frame scale -----------------------------------------------------------------------------

ObjectFrameScaleFactory::ObjectFrameScaleFactory() {
    historyComputedInProcess = true;
    originalsMode = OriginalsHidden;
}

void ObjectFrameScaleFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectframescaleInputs, table, count);
}

bool ObjectFrameScaleFactory::IsMakeCopies() {
    // A mirror copy leaves the original in place, so it counts as copying whatever "Make copies"
    // says. Callers that want the input's answer must clear mirrorCopyShown first.
    if (mirrorCopyShown)
        return true;
    bool copies = makeCopiesDefault;
    return GetBoolInput(8, copies) ? copies : makeCopiesDefault;
}

bool ObjectFrameScaleFactory::DimFromViewport(const ParamPlane& frame, double width, double height,
                                              const Point3d& base, std::int32_t& dim, bool& axisY) {
    CComClassPtr<PickedPoint> picked;
    ComPtr<IVynViewport> pickedIn;
    PointPicker* picker = PointPicker::GetActive();
    // Without a point picked in a viewport and an active picker there is no cursor to judge by;
    // the caller then falls back on the stored "Dim".
    if (!GetPickedPointInput(6, picked) || !picked || picked->get_viewport(&pickedIn) != S_OK || !pickedIn ||
        !picker || !picker->GetViewport())
        return false;
    dim = 3;
    if (picker->shiftDown) {
        dim = 2;
    } else if (!axisSnapGivenUp) {
        AddUIPoint(base);
        const DrawingAidsSettings& aids = PickerDrawingAids();
        // A line shown in the last pass is held by a threshold of its own, which keeps the snap
        // from flickering at the edge. It must be read before axisLineShown is cleared below.
        const double t = axisLineShown ? 1.5 * aids.straightSnapKeepActiveDistance
                                       : double(aids.straightSnapActivateDistance);
        axisLineShown = false;
        double cx = 0, cy = 0, bx = 0, by = 0, xx = 0, xy = 0, yx = 0, yy = 0;
        picked->get_screenX(&cx);
        picked->get_screenY(&cy);
        const Viewport& viewport = *picker->GetViewport();
        // Both axis lines pass through the base point, so near it the cursor is close to both and
        // the choice would be arbitrary. The first snap therefore waits until the cursor is over 5
        // pixels away in x or y.
        if (ToScreen(viewport, base, bx, by) && ToScreen(viewport, base + frame.xAxis, xx, xy) &&
            ToScreen(viewport, base + frame.yAxis, yx, yy) &&
            (axisSnapEngaged || std::abs(cx - bx) > 5 || std::abs(cy - by) > 5)) {
            const double dx = DistanceToScreenLine(cx, cy, bx, by, xx, xy);
            const double dy = DistanceToScreenLine(cx, cy, bx, by, yx, yy);
            bool snapped = false;
            // The nearer axis wins, and a tie goes to X unless the width is zero. A side of zero
            // length is refused because the scale factor is later divided by it.
            if (dx <= dy && dx < t && std::abs(width) > 1e-12)
                snapped = true, axisY = false;
            else if (dx >= dy && dy < t && std::abs(height) > 1e-12)
                snapped = true, axisY = true;
            if (snapped) {
                dim = 1;
                const Point3d along = axisY ? frame.yAxis : frame.xAxis;
                if (ConstructionLine* line = CreateConstructionLine(Line3d(base, base + along), true))
                    AddUIObject(ToIVynGeomObject(line), true);
                axisLineShown = axisSnapEngaged = true;
            } else if (dx > 4 * t && dy > 4 * t) {
                // Far from both lines the drag counts as free, and later passes skip the snap
                // while this is set. With t = 10 the cursor must be over 40 pixels from each line.
                axisSnapGivenUp = true;
            }
        }
    }
    // Stored so that a pass with no viewport pick can read the same kind of scale back from "Dim".
    SetIntInput(7, dim);
    return true;
}

bool ObjectFrameScaleFactory::TransformObjects(const std::vector<IVynGeomObject*>& objects,
                                               GeomObjectVector& created) {
    createdToOriginal.clear();
    mirrorCopyActive = false;
    originalsMode = IsMakeCopies() ? OriginalsShown : OriginalsHidden;
    ParamPlane frame;
    double w = 0, h = 0;
    std::int32_t grip = -1;
    Point3d base, ref;
    // Corner grips 0 to 3 are accepted here; the rotate factory takes grip 4 from the same input.
    if (!GetCoordinateFrameInput(1, frame) || !GetDoubleInput(2, w) || !GetDoubleInput(3, h) ||
        !GetIntInput(4, grip) || grip < 0 || grip > 3 || !GetPointInput(5, base) || !GetPointInput(6, ref))
        return false;
    GeomObjectVector all(objects.begin(), objects.end());
    bool brepProxies = false, curveProxies = false;
    DecideTransformProxies(all, brepProxies, curveProxies, nullptr, nullptr);

    bool mirrorCopy = false;
    if (GetBoolInput(10, mirrorCopy) && mirrorCopy) {
        const MirrorCopyTargets targets = GetMirrorCopyTargets(frame, w, h, grip);
        // The comparison is exact, so a reference point merely near a target scales as usual. It
        // has to come before ref is projected onto the frame's plane below.
        const bool onY = targets.yEnabled && ref == targets.y, onX = targets.xEnabled && ref == targets.x;
        if (onX || onY) {
            mirrorCopyActive = true;
            originalsMode = OriginalsShown;
            Point3d point, normal;
            GetMirrorCopyPlane(frame, w, h, grip, onY, point, normal);
            const Matrix4d mirror = MakeMirrorMatrix(point, normal);
            for (IVynGeomObject* object : objects) {
                GeomObjectBase* b = GetGeomObjectBaseOf(object);
                if (!b)
                    continue;
                if (brepProxies && IsBRepObject(b)) {
                    AddTransformProxy(b, mirror, mirror, false);
                    continue;
                }
                if (curveProxies && IsCurveObject(b)) {
                    AddTransformProxy(b, mirror, false);
                    continue;
                }
                CComClassPtr<GeomObjectBase> copy;
                b->CreateMirroredCopy(point, normal, &copy);
                if (!copy)
                    continue;
                created.emplace_back(ToIVynGeomObject(copy.Get()));
                createdToOriginal[created.back()] = ComPtr<IVynGeomObject>(object);
                RelateObjects(b, copy.Get(), Relation_Copies);
                copy->SetFlag2(GeomObjectFlag2_UpdateWithHistory, true);
            }
            // Runs on the pass that switches into the mirror copy, since mirrorCopyShown is set
            // just after. The originals were hidden or being replaced and must be visible again
            // beside their copy.
            if (!mirrorCopyShown && !computingInBackground) {
                RestoreOriginalObjects(GetOriginalObjectVector());
                ResetHistory();
                InvalidateHitTestMap();
            }
            mirrorCopyShown = true;
            return true;
        }
    }
    // The way back from a mirror copy to scaling. The flag is cleared before IsMakeCopies is
    // asked, which would otherwise still answer true.
    if (mirrorCopyShown && !computingInBackground) {
        mirrorCopyShown = false;
        originalsMode = IsMakeCopies() ? OriginalsShown : OriginalsHidden;
        HideOriginalObjects(GetOriginalObjectVector());
        InvalidateHitTestMap();
    }
    // Clears the flag for worker passes too, so the later IsMakeCopies call follows the input.
    mirrorCopyShown = false;

    base = frame.ProjectPoint(base);
    ref = frame.ProjectPoint(ref);
    std::int32_t dim = 3;
    bool axisY = false;
    if (!DimFromViewport(frame, w, h, base, dim, axisY))
        if (!GetIntInput(7, dim))
            dim = 3;
    bool fromCorner = false;
    GetBoolInput(9, fromCorner);
    // The fixed point is the middle of the rectangle, or with "From Corner" the corner opposite
    // the grip. For w = 10 and h = 4, grip 1 at (10, 0) scales about (0, 4).
    double cu = w / 2, cv = h / 2;
    if (fromCorner) {
        cu = grip == 0 || grip == 2 ? w : 0;
        cv = grip == 0 || grip == 1 ? h : 0;
    }
    ParamPlane centre = frame;
    centre.origin = FramePoint(frame, cu, cv);
    double u = centre.LocalX(ref), v = (ref - centre.origin).Dot(frame.yAxis);
    const bool uZero = std::abs(u) < 1e-12, vZero = std::abs(v) < 1e-12;
    // A reference point on the centre would shrink both sides to nothing, so the pass fails. If
    // just one coordinate is zero, the objects are flattened instead.
    if (w > 1e-12 && uZero && h > 1e-12 && vZero)
        return false;
    if ((w > 1e-12 && uZero) || (h > 1e-12 && vZero)) {
        ParamPlane flat;
        // The plane's normal is the collapsed axis, so a factor of 0 along its z presses the
        // objects onto the plane through the centre. Such a matrix has no inverse, hence the
        // separate branch ahead of the 1 / s below.
        flat.SetOriginAndNormal(centre.origin, w > 1e-12 && uZero ? frame.xAxis : frame.yAxis);
        const Matrix4d matrix = ScaleInFrame(flat, 1, 1, 0);
        for (IVynGeomObject* object : objects)
            TransformOneObject(object, matrix, Transposed(matrix), brepProxies, curveProxies, created);
        return true;
    }
    // A left grip starts at negative u from the centre, so a positive u means it was pulled
    // across. The sign is kept here because the next step makes u and v absolute.
    bool mirrorX = grip == 0 || grip == 2 ? u > 0 : u < 0;
    bool mirrorY = grip == 0 || grip == 1 ? v > 0 : v < 0;
    u = std::abs(u), v = std::abs(v);
    // The grip's starting distance from the centre, against which the drag is measured: with w =
    // 10 about the middle, a drag to u = 8 gives 8 / 5 = 1.6.
    const double wr = fromCorner ? w : w / 2, hr = fromCorner ? h : h / 2;
    double s = 0, divisor = 0, numerator = 0;
    if (dim == 1) {
        if (!axisY)
            numerator = u, divisor = wr, mirrorY = false;
        else
            numerator = v, divisor = hr, mirrorX = false;
    } else {
        // Picks the side with the larger factor. For w = 10, h = 4 and a reference at u = 6, v =
        // 4, rp = 1.5 is below rw = 2.5, so s = 4 / 2 = 2 and not 6 / 5 = 1.2. A zero height makes
        // rw 0 and leads to the width.
        const double rw = std::abs(h) > 1e-12 ? w / h : 0;
        const double rp = std::abs(v) > 1e-12 ? u / v : 0;
        if (std::abs(w) < 1e-12 || rp < rw)
            numerator = v, divisor = hr;
        else
            numerator = u, divisor = wr;
    }
    // Both must be nonzero: s divides by the one, and the inverse matrix needs 1 / s.
    if (std::abs(divisor) < 1e-12 || std::abs(numerator) < 1e-12)
        return false;
    s = numerator / divisor;
    Matrix4d scale, inverse;
    if (dim == 1 && !axisY)
        scale = ScaleInFrame(centre, s, 1, 1), inverse = ScaleInFrame(centre, 1 / s, 1, 1);
    else if (dim == 1)
        scale = ScaleInFrame(centre, 1, s, 1), inverse = ScaleInFrame(centre, 1, 1 / s, 1);
    else if (dim == 2)
        scale = ScaleInFrame(centre, s, s, 1), inverse = ScaleInFrame(centre, 1 / s, 1 / s, 1);
    else
        scale = ScaleInFrame(centre, s, s, s), inverse = ScaleInFrame(centre, 1 / s, 1 / s, 1 / s);
    Matrix4d full = scale, fullInverse = inverse;
    if (mirrorX) {
        const Matrix4d m = MakeMirrorMatrix(centre.origin, frame.xAxis);
        // A mirror is its own inverse, and it commutes with a scale along the same axes through
        // the same centre. Multiplying both matrices by m therefore keeps fullInverse the inverse
        // of full.
        full *= m, fullInverse *= m;
    }
    if (mirrorY) {
        const Matrix4d m = MakeMirrorMatrix(centre.origin, frame.yAxis);
        full *= m, fullInverse *= m;
    }
    const Matrix4d companion = Transposed(fullInverse);
    const bool copies = IsMakeCopies();
    for (IVynGeomObject* object : objects) {
        GeomObjectBase* b = GetGeomObjectBaseOf(object);
        if (!b)
            continue;
        // Objects with selected control points go the long way, through a real copy, as their
        // change may touch just part of the shape.
        if (brepProxies && IsBRepObject(b) && !HasSelectedControlPoint(b)) {
            AddTransformProxy(b, full, companion, !copies);
            continue;
        }
        if (curveProxies && IsCurveObject(b) && !HasSelectedControlPoint(b)) {
            AddTransformProxy(b, full, !copies);
            continue;
        }
        CComClassPtr<GeomObjectBase> copy;
        b->CreateTransformedCopy(scale, inverse, &copy);
        // The copy has so far been scaled without mirroring, so each mirror is applied in turn to
        // the previous result. If one fails, copy becomes null, the loop stops and the object is
        // left out.
        for (int axis = 0; axis < 2 && copy; ++axis) {
            if (!(axis == 0 ? mirrorX : mirrorY))
                continue;
            // The copy mirrors the same selected control points as the original.
            GeomObjectState state;
            b->SaveState(state);
            copy->RestoreState(state);
            CComClassPtr<GeomObjectBase> mirrored;
            copy->CreateMirroredCopy(centre.origin, axis == 0 ? frame.xAxis : frame.yAxis, &mirrored);
            copy = mirrored;
        }
        if (!copy)
            continue;
        created.emplace_back(ToIVynGeomObject(copy.Get()));
        createdToOriginal[created.back()] = ComPtr<IVynGeomObject>(object);
        RelateObjects(b, copy.Get(), copies ? Relation_Copies : Relation_ReplacesOneForOne);
    }
    return true;
}

// ---- object frame rotate ----------------------------------------------------------------------------

ObjectFrameRotateFactory::ObjectFrameRotateFactory() {
    historyComputedInProcess = true;
    originalsMode = OriginalsHidden;
}

void ObjectFrameRotateFactory::GetInputDescriptions(const InputDescriptor** table,
                                                    std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectframescaleInputs, table, count);
}

bool ObjectFrameRotateFactory::IsMakeCopies() {
    bool copies = makeCopiesDefault;
    return GetBoolInput(8, copies) ? copies : makeCopiesDefault;
}

bool ObjectFrameRotateFactory::TransformObjects(const std::vector<IVynGeomObject*>& objects,
                                                GeomObjectVector& created) {
    createdToOriginal.clear();
    lastAngle = 0;
    ParamPlane frame;
    double w = 0, h = 0;
    std::int32_t grip = -1;
    Point3d base, ref;
    // Grip 4 is the rotate handle. "DragBasePt" must be present although the angle is measured
    // from the frame's y axis.
    if (!GetCoordinateFrameInput(1, frame) || !GetDoubleInput(2, w) || !GetDoubleInput(3, h) ||
        !GetIntInput(4, grip) || grip != 4 || !GetPointInput(5, base) || !GetPointInput(6, ref))
        return false;
    ref = frame.ProjectPoint(ref);
    ParamPlane centre = frame;
    centre.origin = FramePoint(frame, w / 2, h / 2);
    // The handle's rest direction is the frame's y axis through the centre, so a reference point
    // straight along it means no turn.
    if (!AngleBetweenPointsInFrame(centre, centre.origin + frame.yAxis, ref, lastAngle))
        return false;
    const Matrix4d matrix = RotationMatrixAboutAxis(centre.origin, frame.zAxis, lastAngle);
    GeomObjectVector all(objects.begin(), objects.end());
    bool brepProxies = false, curveProxies = false;
    DecideTransformProxies(all, brepProxies, curveProxies, nullptr, nullptr);
    for (IVynGeomObject* object : objects)
        TransformOneObject(object, matrix, Transposed(matrix), brepProxies, curveProxies, created);
    // The shown frame follows when the originals themselves turn. Copies leave it with the
    // originals, and a worker pass must not touch the display.
    if (!computingInBackground && !IsMakeCopies() && g_objectFrameRotator)
        g_objectFrameRotator(matrix);
    return true;
}

// ---- object frame rotate wheel ----------------------------------------------------------------------

ObjectFrameRotateWheelFactory::ObjectFrameRotateWheelFactory() {
    historyComputedInProcess = true;
    originalsMode = OriginalsGhosted;
}

void ObjectFrameRotateWheelFactory::GetInputDescriptions(const InputDescriptor** table,
                                                         std::uint32_t* count) const {
    ReturnInputDescriptors(kObjectframerotatewheelInputs, table, count);
}

bool ObjectFrameRotateWheelFactory::IsMakeCopies() {
    bool copies = makeCopiesDefault;
    // This factory has its own shorter table, where "Make copies" is 2 and not 8.
    return GetBoolInput(2, copies) ? copies : makeCopiesDefault;
}

bool ObjectFrameRotateWheelFactory::CalculateTransform() {
    ParamPlane frame;
    if (!GetCoordinateFrameInput(1, frame))
        return false;
    // The input frame is itself the transform, so no angle or drag point is read.
    transformMatrix = frame.ToMatrix();
    companionMatrix = Transposed(transformMatrix);
    return true;
}
