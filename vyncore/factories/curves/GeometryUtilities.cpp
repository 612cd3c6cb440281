/*
 * Stateless helpers for polygons, control-point grids, vector rotation and point ordering. The
 * grid and chaining routines work on whole sides or chains at a time, while the others are single
 * formulas or one change of frame.
 */
#include "factories/curves/GeometryUtilities.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <list>

#include "geometry/BaseParamPlane.h"
#include "kernel/geom/IwAxis2Placement.h"

bool IsPolygonCounterClockwise2D(const double* points, std::size_t n) {
    if (!points || n <= 2)
        return false;
    // Shoelace sum; the modulo closes the polygon from the last point back to the first. The unit
    // square (0,0), (1,0), (1,1), (0,1) adds 0, 1, 1 and 0, giving 2.
    double twiceArea = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* a = points + 2 * i;
        const double* b = points + 2 * ((i + 1) % n);
        twiceArea += a[0] * b[1] - a[1] * b[0];
    }
    return twiceArea >= 0;
}

// The value is twice the signed area of the triangle: (0,0), (1,0), (0,1) gives 1. It scales with
// the coordinates, so it is no angle or distance.
double Orientation2D(const double* p0, const double* p1, const double* p2) {
    return (p2[1] - p0[1]) * (p1[0] - p0[0]) - (p1[1] - p0[1]) * (p2[0] - p0[0]);
}

namespace {

// Collapses the side of length points starting at first, step apart, when they all lie within the
// tolerance of the first.
bool CollapseSide(Point3d* first, std::size_t length, std::size_t step, double tolerance) {
    const Point3d f = *first;
    // All points are tested before any is written, so a side that fails stays untouched. A side of
    // one point passes trivially and reports true.
    for (std::size_t i = 1; i < length; ++i)
        if (PointDistance(first[i * step], f) > tolerance)
            return false;
    for (std::size_t i = 1; i < length; ++i)
        first[i * step] = f;
    return true;
}

} // namespace

bool CollapseDegenerateGridSides(Point3d* grid, std::size_t count, std::size_t rows, double tolerance) {
    if (!grid || count == 0 || rows == 0)
        return false;
    bool collapsed = false;
    // The |= operator does not short-circuit, so all four sides are processed even after one
    // collapsed. With count 4 and rows 3, the last row starts at index 8 and the last column is 3,
    // 7, 11.
    collapsed |= CollapseSide(grid, count, 1, tolerance);
    collapsed |= CollapseSide(grid + (rows - 1) * count, count, 1, tolerance);
    collapsed |= CollapseSide(grid, rows, count, tolerance);
    collapsed |= CollapseSide(grid + (count - 1), rows, count, tolerance);
    return collapsed;
}

Point3d RotateVectorAboutAxis(const Point3d& v, const Point3d& axis, double angle) {
    Point3d w = axis;
    const double length = w.Length();
    if (length > 0)
        w = w * (1 / length);
    IwAxis2Placement world;
    // The world axes are turned and v's components are then applied along the turned axes, which
    // rotates v and keeps its length.
    world.RotateAboutAxis(IwPoint3d(0, 0, 0), IwVector3d(w.x, w.y, w.z), angle);
    const IwVector3d x = world.GetXAxis(), y = world.GetYAxis(), z = world.GetZAxis();
    ParamPlane rotated;
    rotated.Set({0, 0, 0}, {x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z});
    return rotated.LocalToWorldDirection(v);
}

// Starts with one chain per point and joins the two closest chain ends until one chain is left.
// Points at x = 0, 10, 1 first give {0,2}, then {0,2,1}. Each round compares every pair of chains,
// so the work grows with the cube of n.
void ChainPointsByNearestEnds(const Point3d* points, std::size_t n, std::vector<int>& out) {
    if (!points || n == 0)
        return;
    std::vector<std::vector<int>> chains;
    for (std::size_t i = 0; i < n; ++i)
        chains.push_back({static_cast<int>(i)});
    auto at = [&](int index) { return points[static_cast<std::size_t>(index)]; };
    while (chains.size() > 1) {
        double best = DBL_MAX;
        // These defaults join the first two chains when no distance compares below DBL_MAX, as
        // with NaN coordinates, so every round still removes a chain.
        std::size_t bestA = 0, bestB = 1;
        int bestJoin = 0;
        for (std::size_t a = 0; a < chains.size(); ++a)
            for (std::size_t b = a + 1; b < chains.size(); ++b) {
                const Point3d as = at(chains[a].front()), ae = at(chains[a].back());
                const Point3d bs = at(chains[b].front()), be = at(chains[b].back());
                const double d[4] = {PointDistanceSquared(ae, bs), PointDistanceSquared(as, be),
                                     PointDistanceSquared(as, bs), PointDistanceSquared(ae, be)};
                for (int k = 0; k < 4; ++k)
                    if (d[k] < best) {
                        best = d[k];
                        bestA = a, bestB = b, bestJoin = k;
                    }
            }
        std::vector<int>& a = chains[bestA];
        std::vector<int>& b = chains[bestB];
        switch (bestJoin) {
        case 0: // end of A to start of B
            a.insert(a.end(), b.begin(), b.end());
            break;
        case 1: // start of A to end of B
            b.insert(b.end(), a.begin(), a.end());
            // The joined chain was built in b, and the swap moves it to a, because b is erased
            // below.
            a.swap(b);
            break;
        case 2: // start of A to start of B
            std::reverse(a.begin(), a.end());
            a.insert(a.end(), b.begin(), b.end());
            break;
        default: // end of A to end of B
            a.insert(a.end(), b.rbegin(), b.rend());
            break;
        }
        // bestB is greater than bestA, so erasing it does not shift the joined chain.
        chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(bestB));
    }
    out.insert(out.end(), chains.front().begin(), chains.front().end());
}
