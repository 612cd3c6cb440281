// Curves as polylines in a viewport's screen space: the Bezier segments of a curve object are projected
// with the camera (depth-biased, pixels from the centre with y up, depth 0 at near and 1 at the biased far
// plane), subdivided on the screen so that the tolerance is in pixels, and clipped in homogeneous
// coordinates against a screen rectangle into visible runs.
#pragma once

#include <cstdint>
#include <vector>

#include "display/CurveLinearisation.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BoundingBox3d.h"

class Curve;
class CurveSegment;
struct BezierSegment;
struct ViewCamera;

// The first point of each visible run; a run ends where the next begins, the last at the point count.
using RunArray = GrowableArray<std::uint32_t>;

// A pick window given by two corners in window pixels; outside is set when part of the curve lies outside
// it (or outside the view), or the whole curve is out of view.
struct WindowTest {
    bool outside = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

void LinearizeCurveObjectForView(const Curve& curve, Point3dArray& points, RunArray& runs, double tolerance,
                                 const ViewCamera& camera, WindowTest* window, const Matrix4d* matrix);
// The segment alone; closed only when its curve is closed and has this one segment.
void LinearizeCurveSegmentObjectForView(const CurveSegment& segment, Point3dArray& points, RunArray& runs,
                                        double tolerance, const ViewCamera& camera, WindowTest* window);
void LinearizeCurveForView(const BoundingBox3d& box, const CurveSegment* const* segments, std::size_t count,
                           bool closed, Point3dArray& points, RunArray& runs, double tolerance,
                           const ViewCamera& camera, WindowTest* window, const Matrix4d* matrix);
// The unclipped polyline of one segment: its start when addStart, the subdivision points, its end.
void LinearizeBezierSegmentOnScreen(const BezierSegment& segment, const ViewCamera& camera, double tolerance,
                                    Point3dArray& points, bool addStart, const Matrix4d* matrix);
void ClipLinearizeBezierSegment(const BezierSegment& segment, const ViewCamera& camera, double tolerance,
                                Point3dArray& points, RunArray& runs, bool addStart, bool* startInside,
                                bool* endInside, WindowTest* window, const Matrix4d* matrix);
