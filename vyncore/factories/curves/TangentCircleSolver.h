// The circle tangent to curves that "circletangent" and "arctangent" draw: tangent to two curves with a
// radius, to three curves, or to two curves through a point. The picks are the factory's inputs 0 to 4:
// "Is radius", "Pt A", "Pt B", "Pt C" and "Radius"; "Pt A" and "Pt B" must be snapped on curves (curve
// segments or construction lines).
#pragma once

#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"

class GeometryFactoryBase;

// frame: the circle's plane with its centre as origin. cachedParameters: the curve parameters of the last
// solve through a point, used as the start of the next one (updated here). tangentPoints, when given,
// receives the points where the circle touches the curves. False when no circle is found.
bool SolveTangentCircle(GeometryFactoryBase* factory, ParamPlane& frame, double& radius,
                        std::vector<double>& cachedParameters, std::vector<Point3d>* tangentPoints);
// The plane of the curves under "Pt A" and "Pt B" as a frame whose origin is the world origin projected
// onto it; false when there is no such plane.
bool GetTangentObjectsFrame(GeometryFactoryBase* factory, ParamPlane& frame);
