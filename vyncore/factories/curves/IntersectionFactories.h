// The intersection, projection and silhouette factories: curves and points where objects meet (or the
// 3-D curve two planar curves in different planes describe), curves and points projected onto targets
// to their closest points or along a direction, and the outlines of surfaces seen from a view.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class BRep;
class Curve;
class Face;
class IwEdge;

class IntersectFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"intersect")
    IntersectFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class ProjectFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"project")
    ProjectFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // "setDefaultDirection": the direction inputs from the first planar base curve's normal, else from
    // the coordinate plane holding the first straight base curve; left as they were when neither helps.
    void SetDefaultDirection();
};

class SilhouetteFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"silhouette")
    SilhouetteFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

// A point object per place where the curve meets the other object (a curve, B-rep or face), each related
// to [source, other]; nothing when both are the same object.
void IntersectCurveWithObject(GeometryFactoryBase& factory, const Curve* curve, GeomObjectBase* other,
                              GeomObjectBase* source, GeomObjectVector& created, bool factoryGenerated);
// The intersection curves of two B-reps, joined into chains and related to the sources; true when any
// was made.
bool IntersectBReps(GeometryFactoryBase& factory, GeomObjectVector& created,
                    const std::vector<GeomObjectBase*>& sources, BRep* a, BRep* b);
// Faces of one B-rep give nothing.
void IntersectFaces(GeometryFactoryBase& factory, Face* a, Face* b, GeomObjectVector& created);
void IntersectBRepWithFace(GeometryFactoryBase& factory, BRep* brep, Face* face, GeomObjectVector& created);
// A lamina edge always; otherwise the edge's two faces face opposite ways (one towards the view, one away)
// at all 11 samples, a sample where exactly one of them is seen edge-on counting in a parallel view.
bool IsSilhouetteEdge(const Point3d& direction, const IwEdge* edge, const Point3d& camera, bool perspective);
