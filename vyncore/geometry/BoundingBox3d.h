// An axis-aligned box: minimum and maximum corners, the eight corners and a valid flag.
//
// Corner k is (k & 4 ? max.x : min.x, k & 2 ? max.y : min.y, k & 1 ? max.z : min.z). The operations that
// set the box from scratch keep the corners current; the growing ones (AddPoints on a valid box, AddBox,
// AddFloatVertices) change only min, max and valid, and a caller that needs corners afterwards calls
// UpdateCorners.
#pragma once

#include <cstddef>

#include "core/DisplayMesh.h"
#include "display/ViewCamera.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"

enum FrustumClass_Type : int {
    FrustumClass_Inside = 0,
    FrustumClass_Outside = 1,
    FrustumClass_Crossing = 2,
};

class BoundingBox3d {
public:
    Point3d min;
    Point3d max;
    Point3d corners[8];
    bool valid = false;

    // An empty box.
    BoundingBox3d() = default;
    // Valid, corners computed.
    BoundingBox3d(const Point3d& minimum, const Point3d& maximum);
    BoundingBox3d(const BoundingBox3d&) = default;
    BoundingBox3d& operator=(const BoundingBox3d&) = default;

    void UpdateCorners();
    // Count 0 leaves the box untouched.
    void SetFromPoints(const Point3d* points, std::size_t count);
    void AddPoints(const Point3d* points, std::size_t count);
    void AddPoint(const Point3d& point) { AddPoints(&point, 1); }
    // `other` must be valid.
    void AddBox(const BoundingBox3d& other);
    void AddFloatVertices(const DisplayMeshChunk& chunk);

    // Both boxes must be valid.
    bool IsDisjoint(const BoundingBox3d& other) const;
    double GetDiagonalLength() const;
    // 0 for an empty box; the mean edge x 0.01, or with longestEdge the longest edge x 0.015.
    double GetTolerance(bool longestEdge) const;
    // Grows each side by the diagonal length x factor.
    void Inflate(double factor);
    // The box of the eight transformed corners (divided by w); an empty box stays empty.
    void Transform(const Matrix4d& matrix);

    // The corners must be current.
    int ClassifyAgainstFrustum(const ViewCamera& camera) const;
    bool IsOutsideFrustum(const ViewCamera& camera) const;
    // True when all eight corners, transformed by the matrix, lie outside one and the same clip plane.
    bool IsClipped(const ViewCamera& camera, const Matrix4d& matrix) const;
};

// A box as an object keeps it: minimum, maximum and valid, without the corners, which Expand makes again.
// Objects read by the ten thousand keep their boxes in a quarter of the room this way.
struct CompactBox3d {
    Point3d min;
    Point3d max;
    bool valid = false;

    CompactBox3d() = default;
    CompactBox3d(const BoundingBox3d& box) : min(box.min), max(box.max), valid(box.valid) {}

    // The box with its corners current.
    BoundingBox3d Expand() const {
        BoundingBox3d box;
        box.min = min;
        box.max = max;
        box.valid = valid;
        box.UpdateCorners();
        return box;
    }
};
