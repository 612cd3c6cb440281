/*
 * Answers questions about straight segments by putting points into plane equations. One test tells
 * whether a segment carries on straight from another. The other picks a frame axis perpendicular
 * to a line, first from the given frame and then from the world axes, and lets a bounding box
 * settle a choice between two.
 */
#include "display/LineRelations.h"

#include <vector>

#include "core/Tolerances.h"
#include "display/Viewport.h"
#include "geometry/PlaneEquation.h"

namespace {

// Both ends have the same value on the plane through the origin with the normal.
bool RunsParallelTo(const Point3d& origin, const Point3d& normal, const Line3d& line) {
    const PlaneEquation plane(origin, normal);
    // The difference is the line's travel along the normal, so where the origin lies does not
    // matter.
    return std::fabs(plane.Evaluate(line.end) - plane.Evaluate(line.start)) <= GetGeometryTolerance();
}

// Corners lying on the plane count for neither side, so a box that merely touches it is not split.
// The bits of k choose the corner: k = 5 is max x, min y, max z.
bool SplitsBox(const Point3d& through, const Point3d& normal, const BoundingBox3d& box) {
    const PlaneEquation plane(through, normal);
    bool below = false, above = false;
    for (int k = 0; k < 8; ++k) {
        const Point3d corner(k & 4 ? box.max.x : box.min.x, k & 2 ? box.max.y : box.min.y,
                             k & 1 ? box.max.z : box.min.z);
        const double value = plane.Evaluate(corner);
        below = below || value < 0;
        above = above || value > 0;
    }
    return below && above;
}

} // namespace

bool IsCollinearContinuation(const Line3d& a, const Line3d& b) {
    // The limits are squared distances: 1e-24 stands for 1e-12.
    if (a.DistanceSquaredTo(b.start) > 1e-24 || a.DistanceSquaredTo(b.end) > 1e-24)
        return false;
    if (PointDistanceSquared(b.start, a.end) > 1e-24)
        return false;
    Point3d direction = a.end - a.start;
    if (VectorLengthSquared(direction) < 1e-24)
        return false;
    direction.Normalize();
    // Positive means b ends beyond a's end; a segment folding back over a gives a negative value.
    return PlaneEquation(a.end, direction).Evaluate(b.end) > 0;
}

bool ChooseFrameAxisForLine(const ParamPlane& frame, const Line3d& line, Point3d* direction,
                            const BoundingBox3d* box) {
    auto candidatesOf = [&](const Point3d& origin, const Point3d(&normals)[3]) {
        std::vector<Point3d> found;
        for (const Point3d& n : normals)
            if (RunsParallelTo(origin, n, line))
                found.push_back(n);
        return found;
    };
    // The order matters: the first match wins when the box does not decide, so z goes before x and
    // y.
    const Point3d own[3] = {frame.zAxis, frame.xAxis, frame.yAxis};
    std::vector<Point3d> candidates = candidatesOf(frame.origin, own);
    if (candidates.empty()) {
        const Point3d world[3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
        candidates = candidatesOf({0, 0, 0}, world);
    }
    if (candidates.empty() || candidates.size() == 3)
        return false;
    Point3d chosen = candidates[0];
    if (candidates.size() == 2 && box && box->valid) {
        int splitting = 0;
        for (int e = 0; e < 2; ++e)
            // The plane through the line holding candidate e's normal has the other candidate's normal.
            if (SplitsBox(line.start, candidates[1 - e], *box)) {
                ++splitting;
                chosen = candidates[e];
            }
        // Both planes or neither split the box, so it says nothing and the first candidate stands.
        if (splitting != 1)
            chosen = candidates[0];
    }
    *direction = chosen;
    return true;
}

bool ChooseCPlaneAxisForLine(const Line3d& line, Point3d* direction, const BoundingBox3d* box) {
    return ChooseFrameAxisForLine(GetActiveConstructionPlane(), line, direction, box);
}
