// The revolve factories: profiles turned about an axis, and a profile turned along a rail.
#pragma once

#include <cstdint>

#include "factory/GeometryFactoryBase.h"
#include "kernel/geom/IwTArray.h"

class Curve;
class CurveSegment;
class IwBrep;
class IwBSplineCurve;

class RevolveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"revolve")
    RevolveFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
};

class RailRevolveFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"railrevolve")
    RailRevolveFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    // The frame whose z axis is the axis, origin level with the rail's start and x towards the profile;
    // the profile (trimmed at the axis) and the rail.
    bool GetAxisFrame(ParamPlane& frame, CComClassPtr<Curve>& rail, CComClassPtr<Curve>& profile);
};

// A profile that crosses the axis keeps one side (the longest piece, or the piece on the negative side of
// the plane through the axis when two pieces are nearly as long); a planar profile just off the axis's
// plane is moved into it first. The profile is replaced only when something changed.
void TrimProfileAtAxis(const Point3d& axisStart, const Point3d& axisEnd, CComClassPtr<Curve>& profile);
// A line perpendicular to the axis with an end on it.
bool IsSegmentOnAxis(const Point3d& axisStart, const CurveSegment* segment, const Point3d& axisEnd);
// Deletes the purely topological seam edges of faces on bilinear patches.
void RemoveRuledSeamEdges(IwBrep* brep);
// The rail and profile curves (in the frame whose z axis is the axis) joined and swung into a sewn B-rep;
// the curves stay the caller's. Null when nothing can be made.
IwBrep* BuildRailRevolveBrep(const IwTArray<IwBSplineCurve*>& rail, const IwTArray<IwBSplineCurve*>& profile);
