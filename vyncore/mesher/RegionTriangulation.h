// Polygon primitives of the trimmed-region triangulation and the ear clipping of the counter-clockwise (u, v)
// polygons that bound the trimmed parts of a patch.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "mesher/MesherPools.h"

struct PolygonVertex {
    double u, v;
    BasePoint3D<double> xyz;
    int32_t id;
    BasePoint3D<double> normal{0, 0, 0}; // surface normal, zero when unknown
};

// Drops every vertex within 1e-11 (in u, v) of its predecessor, and the first when the last repeats it.
void RemoveCoincidentVertices(std::vector<PolygonVertex>& polygon);
// Twice the signed (u, v) area.
double PolygonArea2(const std::vector<PolygonVertex>& polygon);
// Even-odd rule with a ray towards +u.
bool PointInPolygon(const std::vector<PolygonVertex>& polygon, double u, double v);

class RegionTriangulator {
public:
    // Appends the triangles (vertex ids, counter-clockwise) of one polygon. tolerance scales the orientation
    // tests (a cross product below it is reflex). False when the polygon is clockwise or the clipping ran out
    // of candidates before the end; what was clipped until then is kept.
    bool Triangulate(std::vector<PolygonVertex>& polygon, double tolerance, std::vector<int32_t>& triangles);

private:
    struct Node {
        int prev, next;
        int state; // 0 ear, 1 convex, 2 reflex
        double perimeter, worstCos;
        bool removed;
        bool folded; // the triangle faces against the surface normals of its corners
    };
    struct EarBefore {
        const RegionTriangulator* owner;
        bool operator()(int a, int b) const;
    };
    double Cross(int a, int b, int c) const;
    bool IsEar(int i) const;
    void ComputeEarMeasures(int i);
    void Update(int i);

    const std::vector<PolygonVertex>* m_poly = nullptr;
    std::vector<Node> m_nodes;
    std::vector<int> m_reflex;
    std::set<int, EarBefore, PooledAllocator<int>> m_ears{EarBefore{this}, PooledAllocator<int>(1024)};
    double m_tolerance = 1e-12;
};
