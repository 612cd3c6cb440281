// What the boxes and rectangles read of a viewport camera: the clip planes with their corner tables, the
// projection to window pixels and the window centre.
#pragma once

#include <cstddef>

#include "geometry/BaseLine3D.h"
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
    // The camera frame: camera point, view direction (towards the scene; its length reaches the view plane
    // in perspective views), the view's x (right) and y (up) directions, and the model length of a pixel.
    Point3d cameraPoint;
    Point3d direction{0, 0, -1};
    Point3d xAxis{1, 0, 0};
    Point3d yAxis{0, 1, 0};
    double pixelSize = 1;

    // Fills the corner tables from the planes' normals.
    void UpdateCornerTables();
    // Window coordinates of each point, divided by the homogeneous w in perspective views.
    void ProjectPoints(std::size_t count, const Point3d* points, Point2d* out) const;
    // Centred view-plane coordinates (y up) to window coordinates: (x + centre x, centre y - y).
    void ViewPlaneToWindow(std::size_t count, const Point2d* points, Point2d* out) const;
    // The pick line through a window point, running in the view direction: in perspective views from the
    // camera point to the view plane, in parallel views from the view plane along the view direction.
    BaseLine3D<double> ScreenToWorldLine(double x, double y) const;
    // The start of the pick line and its unit direction (left as is when of zero length).
    void ScreenToWorldRay(double x, double y, Point3d* origin, Point3d* unitDirection) const;
};
