/*
 * Turns the size of geometry into a modelling tolerance. The public functions get a bounding box
 * for their input, from the kernel, the object or the points, and pass it to
 * ToleranceFromBoundingBox, which maps the diagonal to a length. A box that cannot be had stays
 * invalid and leads to the fixed tolerance, so callers get a number rather than an error. The list
 * versions share one template and differ only in how an item's box is read.
 */
#include "core/Tolerances.h"

#include "geometry/GeomObjectBase.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"

namespace {

BoundingBox3d FromExtent(const IwExtent3d& extent) {
    if (!extent.IsInitialized())
        return BoundingBox3d();
    const IwPoint3d& a = extent.GetMin();
    const IwPoint3d& b = extent.GetMax();
    return BoundingBox3d(Point3d(a.x, a.y, a.z), Point3d(b.x, b.y, b.z));
}

// A null object fails all three casts and ends as an empty box.
BoundingBox3d KernelObjectBox(const IwObject* object) {
    if (auto* curve = dynamic_cast<const IwCurve*>(object))
        return FromExtent(curve->CalculateBoundingBox());
    if (auto* surface = dynamic_cast<const IwSurface*>(object)) {
        IwExtent3d extent;
        if (IwSucceeded(surface->CalculateBoundingBox(surface->GetNaturalUVDomain(), extent)))
            return FromExtent(extent);
        return BoundingBox3d();
    }
    if (auto* brep = dynamic_cast<const IwBrep*>(object)) {
        IwExtent3d extent;
        if (IwSucceeded(brep->CalculateBoundingBox(extent)))
            return FromExtent(extent);
    }
    return BoundingBox3d();
}

BoundingBox3d ObjectBox(const GeomObjectBase* object) {
    BoundingBox3d box;
    // Drops whatever a failed call may have written to the box.
    if (object && !object->GetBoundingBox(&box))
        box = BoundingBox3d();
    return box;
}

template <class Item, class BoxOf>
double ListTolerance(const std::vector<Item*>& items, bool refine, BoxOf boxOf) {
    BoundingBox3d united;
    for (Item* item : items) {
        if (!item)
            continue;
        BoundingBox3d box = boxOf(item);
        if (box.valid)
            united.AddBox(box);
    }
    double t = ToleranceFromBoundingBox(united);
    if (!refine)
        return t;
    double best = t;
    for (Item* item : items) {
        if (!item)
            continue;
        // Measures each item alone. If the united diagonal is 1000, t is 0.01; an item of diagonal
        // 0.02 gives 0.0002 and is taken, while one of 1e-9 gives 1e-11, below the floor of 1e-10,
        // and is passed over. An item without a valid box counts as 0.001 here, which can lower
        // the result too.
        double own = ToleranceFromBoundingBox(boxOf(item));
        if (own < best && own >= t * 1e-8)
            best = own;
    }
    return best;
}

} // namespace

double ToleranceFromBoundingBox(const BoundingBox3d& box) {
    if (!box.valid)
        return kGeometryTolerance;
    double d = box.GetDiagonalLength();
    // The result leaves 0.001 only for diagonals below 0.1 or above 100: 0.5 and 80 still give
    // 0.001, but 0.05 gives 0.0005 and 200 gives 0.002. Diagonals below 1e-12, such as a single
    // point's, are kept out of the scaling, which would bring the tolerance to almost zero.
    if ((d >= 1 && d <= 50) || d < 1e-12)
        return kGeometryTolerance;
    if (d < 1)
        return std::min(d * 0.01, kGeometryTolerance);
    return std::max(d * 1e-5, kGeometryTolerance);
}

double ToleranceForBrep(const IwBrep* brep) {
    BoundingBox3d box = KernelObjectBox(brep);
    return box.valid ? ToleranceFromBoundingBox(box) : kGeometryTolerance;
}

double ToleranceForObject(const GeomObjectBase* object) {
    return ToleranceFromBoundingBox(ObjectBox(object));
}

double ToleranceForKernelObject(const IwObject* object) {
    return ToleranceFromBoundingBox(KernelObjectBox(object));
}

double ToleranceForPoints(const Point3d* points, std::size_t count) {
    BoundingBox3d box;
    box.SetFromPoints(points, count);
    return ToleranceFromBoundingBox(box);
}

double ToleranceForCurves(const std::vector<IwCurve*>& curves, bool refine) {
    return ListTolerance(curves, refine, [](const IwCurve* c) { return KernelObjectBox(c); });
}

double ToleranceForObjectList(const std::vector<GeomObjectBase*>& objects, bool refine) {
    return ListTolerance(objects, refine, [](const GeomObjectBase* o) { return ObjectBox(o); });
}

double ToleranceForObjectList2(const std::vector<IwObject*>& objects, bool refine) {
    return ListTolerance(objects, refine, [](const IwObject* o) { return KernelObjectBox(o); });
}
