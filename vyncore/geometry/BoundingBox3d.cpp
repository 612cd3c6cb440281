/*
 * Builds axis-aligned boxes from points, other boxes and display vertices, moves them by matrices
 * and tests them against a camera's frustum. min and max are the primary state; corners are
 * derived from them by UpdateCorners, and valid decides whether new input starts the box or
 * extends it. The frustum tests read only the corners, so after a growing call UpdateCorners has
 * to run before them. Transform refreshes the corners itself, before and after the move.
 */
#include "geometry/BoundingBox3d.h"

#include <algorithm>

namespace {

void Grow(Point3d& min, Point3d& max, const Point3d& p) {
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    min.z = std::min(min.z, p.z);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
    max.z = std::max(max.z, p.z);
}

Point3d VertexPosition(const DisplayVertex& v) {
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

} // namespace

BoundingBox3d::BoundingBox3d(const Point3d& minimum, const Point3d& maximum)
    : min(minimum), max(maximum), valid(true) {
    UpdateCorners();
}

void BoundingBox3d::UpdateCorners() {
    // The order is a contract: the frustum tests index this array with the numbers that the
    // camera's GetFrustumCorners returns. Corner 6 (binary 110), for example, is (max.x, max.y,
    // min.z).
    for (int k = 0; k < 8; ++k)
        corners[k] = {k & 4 ? max.x : min.x, k & 2 ? max.y : min.y, k & 1 ? max.z : min.z};
}

void BoundingBox3d::SetFromPoints(const Point3d* points, std::size_t count) {
    if (count == 0 || !points)
        return;
    // Seeding both ends with the first point discards the former box and needs no artificial
    // extreme values.
    min = max = points[0];
    for (std::size_t i = 1; i < count; ++i)
        Grow(min, max, points[i]);
    valid = true;
    UpdateCorners();
}

void BoundingBox3d::AddPoints(const Point3d* points, std::size_t count) {
    // An empty box made by default has min and max at the origin; growing it directly would
    // wrongly take the origin in.
    if (!valid) {
        SetFromPoints(points, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        Grow(min, max, points[i]);
}

void BoundingBox3d::AddBox(const BoundingBox3d& other) {
    // valid is set without looking at other.valid, so passing an empty box here would turn this
    // one into a valid box.
    if (!valid) {
        min = other.min;
        max = other.max;
        valid = true;
        return;
    }
    // Two opposite corners are enough, since the other six only combine their coordinates.
    Grow(min, max, other.min);
    Grow(min, max, other.max);
}

void BoundingBox3d::AddFloatVertices(const DisplayMeshChunk& chunk) {
    std::size_t count = chunk.vertexCount;
    if (count == 0 || !chunk.vertices)
        return;
    std::size_t first = 0;
    if (!valid) {
        min = max = VertexPosition(chunk.vertices[0]);
        valid = true;
        first = 1;
    }
    for (std::size_t i = first; i < count; ++i)
        Grow(min, max, VertexPosition(chunk.vertices[i]));
}

// The comparisons are strict, so boxes that merely touch are not disjoint: x ranges 0 to 1 and 1
// to 2 share the value 1.
bool BoundingBox3d::IsDisjoint(const BoundingBox3d& other) const {
    return other.max.x < min.x || other.max.y < min.y || other.max.z < min.z || other.min.x > max.x ||
           other.min.y > max.y || other.min.z > max.z;
}

double BoundingBox3d::GetDiagonalLength() const {
    return PointDistance(min, max);
}

// For a box of 1 x 2 x 3 the mean edge gives 2 * 0.01 = 0.02 and the longest edge 3 * 0.015 =
// 0.045.
double BoundingBox3d::GetTolerance(bool longestEdge) const {
    if (!valid)
        return 0;
    double dx = max.x - min.x, dy = max.y - min.y, dz = max.z - min.z;
    if (longestEdge)
        return std::max({dx, dy, dz}) * 0.015;
    return (dx + dy + dz) / 3 * 0.01;
}

void BoundingBox3d::Inflate(double factor) {
    // Measured once, before either end moves. Using the diagonal gives a flat box thickness too: 3
    // x 4 x 0 with factor 0.1 has diagonal 5, grows 0.5 per side and becomes 4 x 5 x 1.
    double g = GetDiagonalLength() * factor;
    Point3d grow(g, g, g);
    min -= grow;
    max += grow;
    UpdateCorners();
}

void BoundingBox3d::Transform(const Matrix4d& matrix) {
    if (!valid)
        return;
    // Earlier growing calls may have left the corners stale, and the move starts from them.
    UpdateCorners();
    Point3d moved[8];
    TransformPointsProjective(matrix, corners, 8, moved);
    // The new box encloses the moved corners, not the original contents, so repeated rotations
    // inflate it: a unit square turned by 45 degrees and back ends up 2 wide. Keep the original
    // box when many transforms follow.
    SetFromPoints(moved, 8);
}

int BoundingBox3d::ClassifyAgainstFrustum(const ViewCamera& camera) const {
    // A frustum plane at the box corner first to leave its inside (against) or last to leave it (along).
    auto against = [&](int plane) {
        return camera.GetFrustumPlane(plane).Evaluate(corners[camera.GetFrustumCorners(plane).against]);
    };
    auto along = [&](int plane) {
        return camera.GetFrustumPlane(plane).Evaluate(corners[camera.GetFrustumCorners(plane).along]);
    };
    // Inside needs the against corner strictly in front of each tested plane. Near and far count
    // only for a perspective camera.
    bool inside = true;
    for (int i = FrustumPlane_Left; i <= FrustumPlane_Bottom && inside; ++i)
        inside = against(i) > 0;
    if (inside && camera.IsPerspective())
        inside = against(FrustumPlane_Near) > 0 && against(FrustumPlane_Far) > 0;
    if (inside)
        return FrustumClass_Inside;
    // One plane with even its along corner behind it proves the box outside. Crossing is the
    // cautious answer: a box near a frustum edge can miss the frustum without lying wholly behind
    // a single plane.
    for (int i = FrustumPlane_Left; i < FrustumPlane_Bottom; ++i)
        if (along(i) < 0)
            return FrustumClass_Outside;
    bool crossing = along(FrustumPlane_Bottom) >= 0;
    if (crossing && camera.IsPerspective())
        crossing = along(FrustumPlane_Near) >= 0 && along(FrustumPlane_Far) >= 0;
    return crossing ? FrustumClass_Crossing : FrustumClass_Outside;
}

bool BoundingBox3d::IsOutsideFrustum(const ViewCamera& camera) const {
    return ClassifyAgainstFrustum(camera) == FrustumClass_Outside;
}

bool BoundingBox3d::IsClipped(const ViewCamera& camera, const Matrix4d& matrix) const {
    if (!valid)
        return false;
    // Outcode bits of the side planes in order, then near and far.
    static constexpr int kSideBits[4] = {1 << 2, 1 << 3, 1 << 5, 1 << 4};
    // Starts with all six plane bits; the AND keeps only planes that each corner so far lies
    // behind. Corners with codes 4 and 8 leave 0, not clipped, while 5 and 4 leave 4, clipped.
    int mask = 63;
    for (const Point3d& corner : corners) {
        Point4d q = TransformPoint4(matrix, corner);
        double r = 1.0 / q.w;
        Point3d p(q.x * r, q.y * r, q.z * r);
        int code = 0;
        for (int i = 0; i < 4; ++i)
            if (camera.GetFrustumPlane(FrustumPlane_Left + i).Evaluate(p) < 0)
                code |= kSideBits[i];
        if (camera.GetFrustumPlane(FrustumPlane_Near).Evaluate(p) < 0)
            code |= 1;
        if (camera.GetFrustumPlane(FrustumPlane_Far).Evaluate(p) < 0)
            code |= 2;
        mask &= code;
    }
    return mask != 0;
}
