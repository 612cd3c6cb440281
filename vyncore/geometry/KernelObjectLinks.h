// From kernel objects back to the geometry objects that wrap them (attribute 10000), by kind, and from an
// edge to its curve-segment object and that segment's curve. Each accepts null and answers null.
#pragma once

class BRep;
class Curve;
class CurveSegment;
class Face;
class IwEdge;
class IwObject;

CurveSegment* GetCurveSegmentOfKernelObject(const IwObject* object);
Face* GetFaceOfKernelObject(const IwObject* object);
BRep* GetBRepOfKernelObject(const IwObject* object);
// The curve-segment object of the edge's curve (GetEdgeCurveObject), and the curve object holding it.
CurveSegment* GetEdgeCurveSegment(const IwEdge* edge);
Curve* GetEdgeParentObject(const IwEdge* edge);
inline Curve* GetEdgeCurveParentObject(const IwEdge* edge) {
    return GetEdgeParentObject(edge);
}
