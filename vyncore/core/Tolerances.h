// Modelling tolerances derived from the size of what is being built.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"

class GeomObjectBase;
class IwBrep;
class IwCurve;
class IwObject;

// The fixed geometry tolerance.
inline constexpr double kGeometryTolerance = 0.001;
inline double GetGeometryTolerance() {
    return kGeometryTolerance;
}

// With d the diagonal: empty box, 1 <= d <= 50 or d < 1e-12: 0.001; d < 1: min(d x 0.01, 0.001);
// d > 50: max(d x 1e-5, 0.001).
double ToleranceFromBoundingBox(const BoundingBox3d& box);
// Its box; 0.001 when the box cannot be had.
double ToleranceForBrep(const IwBrep* brep);
// Its bounding box; a null object counts as an empty box.
double ToleranceForObject(const GeomObjectBase* object);
// A kernel curve or surface (or B-rep) by its box; 0.001 for anything else.
double ToleranceForKernelObject(const IwObject* object);
double ToleranceForPoints(const Point3d* points, std::size_t count);
// The tolerance of the united boxes of the non-null items, T. With refine: the smallest tolerance of
// an item's own box that is not below T x 1e-8, or T when none is smaller.
double ToleranceForCurves(const std::vector<IwCurve*>& curves, bool refine);
double ToleranceForObjectList(const std::vector<GeomObjectBase*>& objects, bool refine);
double ToleranceForObjectList2(const std::vector<IwObject*>& objects, bool refine);
