// The faces a snap location lies on, from its snap list: On srf snaps and snaps on faces give their face,
// a Cen snap on an edge gives the face its edge bounds on the side of the centre, other snaps the faces
// next to their objects.
#pragma once

#include <vector>

#include "geometry/ObjectSnapInfo.h"

class Face;

struct FaceUnderPoint {
    Face* face = nullptr;
    Point3d point;
    double u = 0, v = 0;
    bool hasUV = false;
};

// Each face once, in the order found.
std::vector<FaceUnderPoint> CollectFacesUnderPoint(const std::vector<ObjectSnapInfo>& snaps);

// The normal at the point of the one face under the snaps: the only face, or among several the one face
// selected itself or through its object; false when there is no such face or the point is not on it.
bool SurfaceNormalUnderPoint(const std::vector<ObjectSnapInfo>& snaps, const Point3d& point, Point3d* normal);
