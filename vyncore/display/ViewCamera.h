// What the boxes and rectangles read of a viewport camera: the clip planes with their corner tables, the
// projection to window pixels and the window centre.
#pragma once

#include <cstddef>

#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"

struct Point2d {
    double x = 0, y = 0;
};

// a x + b y + c z + d, positive on the visible side.
struct ClipPlane {
    double a = 0, b = 0, c = 0, d = 0;
    double Distance(const Point3d& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

struct ViewCamera {
    // Box-corner indices (corner order of BoundingBox3d) for one plane: the corner farthest against the
    // plane's normal (first to leave the visible side) and the one farthest along it (last to leave).
    struct CornerPair {
        int against = 0;
        int along = 7;
    };

    bool perspective = false;
    ClipPlane nearPlane, farPlane;
    ClipPlane sidePlanes[4];
    CornerPair nearCorners, farCorners;
    CornerPair sideCorners[4];
    // Row-vector transform from world to window pixels (homogeneous in perspective views).
    Matrix4d worldToWindow;
    double centreX = 0, centreY = 0;

    // Fills the corner tables from the planes' normals.
    void UpdateCornerTables();
    // Window coordinates of each point, divided by the homogeneous w in perspective views.
    void ProjectPoints(std::size_t count, const Point3d* points, Point2d* out) const;
    // Centred view-plane coordinates (y up) to window coordinates: (x + centre x, centre y - y).
    void ViewPlaneToWindow(std::size_t count, const Point2d* points, Point2d* out) const;
};
