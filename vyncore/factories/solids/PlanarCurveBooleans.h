// The boolean factories on curves that all lie in one plane: closed loops become planar regions, open
// chains slits (or, for bases of a difference or intersection, curves to split), the kernel's planar
// boolean combines the regions and the boundaries of the result come back as curves.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "kernel/ops/IwPrimitiveCreation.h"

class Curve;
class IwBrep;
class IwCurve;
class ObjectList;

// Planar faces made from one closed loop group, or the curves of one open chain (a slit region).
struct PlanarRegion {
    std::unique_ptr<IwBrep> body;     // null for a slit region
    std::vector<IwCurve*> slitCurves; // owned
    std::vector<Curve*> sourceCurves; // the input curves it was made from
    PlanarRegion() = default;
    PlanarRegion(const PlanarRegion&) = delete;
    PlanarRegion& operator=(const PlanarRegion&) = delete;
    ~PlanarRegion();
    bool HasStrutEdges() const { return !body; }
};
using PlanarRegionList = std::vector<std::unique_ptr<PlanarRegion>>;

// What planar curve mode works with: the plane, the box of every curve, the regions of both lists and
// the open base curves set aside.
struct PlanarCurveInputs {
    Point3d origin, normal;
    BoundingBox3d box;
    PlanarRegionList first, second;
    std::vector<Curve*> openCurves;
    std::vector<Curve*> allCurves;
};

// True when planar curve mode applies: the second list is not empty, both lists hold only standalone
// curves and every curve lies in one plane (within 0.0005). With splitOpenBases the open chains of the
// second list go to openCurves; else they become slit regions like those of the first list.
bool MakePlanarRegionsFromCurves(ObjectList* first, ObjectList* second, bool splitOpenBases,
                                 PlanarCurveInputs& out);

// A new body: A combined with B (neither is changed); null when nothing is left.
IwBrep* Boolean2DRegions(const PlanarRegion& a, const PlanarRegion& b, Iw2DBooleanOperationType operation,
                         const PlanarCurveInputs& inputs);
// A new body: the regions combined (slit regions first, as the areas their curves enclose); null when
// nothing is left.
IwBrep* UnionPlanarRegionList(const PlanarRegionList& regions, Iw2DBooleanOperationType operation,
                              const PlanarCurveInputs& inputs);
// The open curves split where they cross the regions' boundaries; keep mode 1 keeps the pieces inside a
// plain region, 2 those outside (with slit regions only, every piece). Curves that cross nothing are
// left alone. The pieces go to created, the curves that were split to split.
bool SplitOpenCurvesByRegions(const std::vector<Curve*>& curves, const PlanarRegionList& regions,
                              int keepMode, GeomObjectVector& created, std::vector<Curve*>& split);
// The boundary loops of the body's faces as curve objects (pieces of one input curve segment that meet
// joined back into one), each with the properties of the first-selected input curve it holds.
void AddPlanarBooleanResult(const IwBrep* body, const PlanarCurveInputs& inputs, GeomObjectVector& created);

// The four factories' planar curve mode: true when it applied (the factory does nothing more).
bool RunPlanarCurveDifference(GeometryFactoryBase* factory, GeomObjectVector& originals,
                              GeomObjectVector& created);
bool RunPlanarCurveCombination(GeometryFactoryBase* factory, Iw2DBooleanOperationType operation,
                               GeomObjectVector& originals, GeomObjectVector& created);
bool RunPlanarCurveIntersection(GeometryFactoryBase* factory, GeomObjectVector& originals,
                                GeomObjectVector& created);
