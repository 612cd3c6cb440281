// How a B-rep edge sits on its faces: the binormal of an edge use (the direction across the edge into
// its face) and whether a point lies on a face's underlying surface.
#pragma once

#include "geometry/BasePoint3D.h"

class Curve;
class Face;
class IwEdgeuse;

// The unit vector at the edge curve's start, perpendicular to the edge and to the face's normal there,
// pointing into the face; false when the edge does not border the face or nothing can be computed.
bool EdgeBinormalIntoFace(const Curve* edge, const Face* face, Point3d* binormal);
// The point lies within the tolerance of the face's surface (trims ignored); u, v of the nearest point.
bool IsPointOnFaceSurface(const Face* face, const Point3d& point, double tolerance, double* u, double* v);
// The edge use's trim curve is a line of constant u (direction 0) or constant v (direction 1) of its face's
// surface, within 1e-6 of the domain's size; increasing: the other parameter grows along the trim curve.
bool FindEdgeIsoBoundary(const IwEdgeuse* use, int& direction, bool& increasing);
