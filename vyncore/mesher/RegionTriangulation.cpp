/*
 * Turns a counter-clockwise (u, v) polygon into triangles of vertex ids by ear clipping.
 * Triangulate drops coincident vertices, rejects a non-positive area, links the rest into a ring
 * of nodes and keeps the ears in an ordered set. It cuts off the first ear, relinks its two
 * neighbours and tests them again, until three vertices are left. Ears are recognised in (u, v),
 * but ranked by positions and normals in space. Nodes, reflex list and ear set hold one polygon at
 * a time, so calls on one triangulator must not overlap.
 */
#include "mesher/RegionTriangulation.h"

#include <algorithm>
#include <cmath>

#include "mesher/MeshSettings.h"

void RemoveCoincidentVertices(std::vector<PolygonVertex>& polygon) {
    auto close = [](const PolygonVertex& a, const PolygonVertex& b) {
        double du = a.u - b.u, dv = a.v - b.v;
        return du * du + dv * dv < 1e-22;
    };
    // Each vertex is compared with the last one kept, not with its raw predecessor, so a run of
    // tiny steps still leaves a vertex once it has moved 1e-11 away.
    size_t w = 0;
    for (size_t i = 0; i < polygon.size(); ++i)
        if (w == 0 || !close(polygon[i], polygon[w - 1]))
            polygon[w++] = polygon[i];
    polygon.resize(w);
    if (polygon.size() > 1 && close(polygon.back(), polygon.front()))
        polygon.erase(polygon.begin());
    // Fewer than three vertices bound no area; Triangulate treats the emptied polygon as done and
    // returns true.
    if (polygon.size() < 3)
        polygon.clear();
}

// Shoelace sum: the unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, and the
// reverse order gives -2.
double PolygonArea2(const std::vector<PolygonVertex>& polygon) {
    double a = 0;
    for (size_t i = 0, n = polygon.size(); i < n; ++i) {
        const PolygonVertex& p = polygon[i];
        const PolygonVertex& q = polygon[(i + 1) % n];
        a += p.u * q.v - q.u * p.v;
    }
    return a;
}

bool PointInPolygon(const std::vector<PolygonVertex>& polygon, double u, double v) {
    bool inside = false;
    for (size_t i = 0, n = polygon.size(); i < n; ++i) {
        const PolygonVertex& a = polygon[i];
        const PolygonVertex& b = polygon[(i + 1) % n];
        if (a.u == b.u && a.v == b.v)
            continue;
        // The half-open ranges keep a vertex exactly at height v from being counted twice where
        // the outline crosses the ray. They also exclude horizontal edges, so b.v - a.v below is
        // not zero.
        if ((a.v <= v && v < b.v) || (b.v <= v && v < a.v)) {
            double x = a.u + (v - a.v) / (b.v - a.v) * (b.u - a.u);
            if (u < x)
                inside = !inside;
        }
    }
    return inside;
}

double RegionTriangulator::Cross(int a, int b, int c) const {
    const PolygonVertex& p = (*m_poly)[a];
    const PolygonVertex& q = (*m_poly)[b];
    const PolygonVertex& r = (*m_poly)[c];
    return (q.u - p.u) * (r.v - p.v) - (q.v - p.v) * (r.u - p.u);
}

// Expects a convex vertex i. It is enough to test reflex vertices: if the triangle holds other
// polygon vertices, a reflex one is among them.
bool RegionTriangulator::IsEar(int i) const {
    int p0 = m_nodes[i].prev, p2 = m_nodes[i].next;
    const auto& poly = *m_poly;
    auto same = [&](int a, int b) { return poly[a].u == poly[b].u && poly[a].v == poly[b].v; };
    // A point passing the three tests has barycentric coordinates of at least -tolerance / area2, so it lies
    // within the triangle's box widened by twice that fraction of the box: points outside it are skipped.
    const PolygonVertex &a = poly[p0], &b = poly[i], &c = poly[p2];
    double u0 = std::min({a.u, b.u, c.u}), u1 = std::max({a.u, b.u, c.u});
    double v0 = std::min({a.v, b.v, c.v}), v1 = std::max({a.v, b.v, c.v});
    double area2 = Cross(p0, i, p2);
    bool boxed = area2 > 0 && std::isfinite(area2);
    if (boxed) {
        double f = 2 * std::max(m_tolerance, 0.0) / area2 * (1 + 1e-6);
        double mu = f * (u1 - u0) + 1e-9 * (u1 - u0), mv = f * (v1 - v0) + 1e-9 * (v1 - v0);
        u0 -= mu, u1 += mu, v0 -= mv, v1 += mv;
        boxed = std::isfinite(u0) && std::isfinite(u1) && std::isfinite(v0) && std::isfinite(v1);
    }
    for (int q : m_reflex) {
        const PolygonVertex& x = poly[q];
        if (boxed && (x.u < u0 || x.u > u1 || x.v < v0 || x.v > v1))
            continue;
        const Node& n = m_nodes[q];
        // The list is pruned only now and then, so clipped vertices and ones that have turned
        // convex can still be in it.
        if (n.removed || n.state != 2 || q == p0 || q == p2 || q == i)
            continue;
        // A vertex at the same (u, v) as a corner, as where the outline touches itself, would
        // otherwise pass the tests below and block the ear.
        if (same(q, p0) || same(q, i) || same(q, p2))
            continue;
        // The negative bound makes points on an edge, or just outside it, block the ear too.
        double t = -m_tolerance;
        if (Cross(p0, i, q) >= t && Cross(i, p2, q) >= t && Cross(p2, p0, q) >= t)
            return false;
    }
    return true;
}

void RegionTriangulator::ComputeEarMeasures(int i) {
    const auto& poly = *m_poly;
    const BasePoint3D<double>& a = poly[m_nodes[i].prev].xyz;
    const BasePoint3D<double>& b = poly[i].xyz;
    const BasePoint3D<double>& c = poly[m_nodes[i].next].xyz;
    double ab = std::sqrt(PointDistanceSquared(a, b)), ac = std::sqrt(PointDistanceSquared(a, c)),
           bc = std::sqrt(PointDistanceSquared(b, c));
    Node& n = m_nodes[i];
    n.perimeter = ab + ac + bc;
    BasePoint3D<double> normal = poly[m_nodes[i].prev].normal + poly[i].normal + poly[m_nodes[i].next].normal;
    // Where the corner normals are all unknown their sum is zero, and the ear is not counted as
    // folded.
    n.folded = !IsZeroVector(normal) && CrossProduct(b - a, c - a).Dot(normal) <= 0;
    // A side without length would divide by zero below; cosine 1 ranks the ear among the sharpest.
    if (ab < 1e-12 || ac < 1e-12 || bc < 1e-12) {
        n.worstCos = 1;
        return;
    }
    // Absolute cosines rate angles near 0 and near 180 degrees alike. A 3-4-5 triangle gives 0.8,
    // 0.6 and 0, so worstCos is 0.8.
    double ca = std::fabs((b - a).Dot(c - a)) / (ab * ac);
    double cb = std::fabs((a - b).Dot(c - b)) / (ab * bc);
    double cc = std::fabs((a - c).Dot(b - c)) / (ac * bc);
    n.worstCos = std::max({ca, cb, cc});
}

// Unfolded ears come first, then those without a sharp angle, then the shorter perimeter. The
// index breaks ties, because the set would refuse a second ear that compares equal.
bool RegionTriangulator::EarBefore::operator()(int a, int b) const {
    const Node& x = owner->m_nodes[a];
    const Node& y = owner->m_nodes[b];
    if (x.folded != y.folded)
        return y.folded;
    bool sharpX = x.worstCos > g_cosTenDegrees, sharpY = y.worstCos > g_cosTenDegrees;
    if (sharpX != sharpY)
        return sharpY;
    if (x.perimeter != y.perimeter)
        return x.perimeter < y.perimeter;
    return a < b;
}

void RegionTriangulator::Update(int i) {
    Node& n = m_nodes[i];
    if (n.state == 2) {
        // Cutting a neighbour can turn a reflex vertex convex; while it stays reflex it cannot be
        // an ear.
        if (Cross(n.prev, i, n.next) >= m_tolerance)
            n.state = 1;
        else
            return;
    }
    bool ear = IsEar(i);
    // The set is ordered by measures stored in the node, so the vertex must leave it before
    // ComputeEarMeasures overwrites them, or the lookup could miss it.
    if (n.state == 0)
        m_ears.erase(i);
    if (ear) {
        ComputeEarMeasures(i);
        n.state = 0;
        m_ears.insert(i);
    } else {
        n.state = 1;
    }
}

bool RegionTriangulator::Triangulate(std::vector<PolygonVertex>& polygon, double tolerance,
                                     std::vector<int32_t>& triangles) {
    RemoveCoincidentVertices(polygon);
    int n = int(polygon.size());
    if (n < 3)
        return true;
    if (PolygonArea2(polygon) <= 0)
        return false;
    // A skipped triangle only drops output: its vertex still leaves the ring.
    auto emit = [&](int a, int b, int c) {
        const auto& p = polygon;
        if (p[a].id == p[b].id || p[b].id == p[c].id || p[a].id == p[c].id)
            return;
        if (p[a].xyz == p[b].xyz || p[b].xyz == p[c].xyz || p[a].xyz == p[c].xyz)
            return; // collapsed in space (a pole): nothing to draw
        triangles.push_back(p[a].id);
        triangles.push_back(p[b].id);
        triangles.push_back(p[c].id);
    };
    if (n == 3) {
        emit(0, 1, 2);
        return true;
    }
    m_poly = &polygon;
    m_tolerance = tolerance;
    m_nodes.assign(n, Node{0, 0, 1, 0, 0, false, false});
    m_reflex.clear();
    m_ears.clear();
    for (int i = 0; i < n; ++i) {
        m_nodes[i].prev = (i + n - 1) % n;
        m_nodes[i].next = (i + 1) % n;
    }
    // Every reflex vertex has to be listed before the first IsEar call, which tests against that
    // list.
    for (int i = 0; i < n; ++i)
        if (Cross(m_nodes[i].prev, i, m_nodes[i].next) < tolerance) {
            m_nodes[i].state = 2;
            m_reflex.push_back(i);
        }
    for (int i = 0; i < n; ++i)
        if (m_nodes[i].state == 1 && IsEar(i)) {
            ComputeEarMeasures(i);
            m_nodes[i].state = 0;
            m_ears.insert(i);
        }
    int remaining = n;
    int any = 0;
    bool complete = true;
    // Each pass removes one vertex: a polygon of 5 takes two cuts, and the last three vertices
    // form the third triangle.
    while (remaining > 3) {
        int v = -1;
        if (!m_ears.empty()) {
            v = *m_ears.begin();
            m_ears.erase(m_ears.begin());
        } else {
            // With no ear left, a convex vertex is cut anyway to keep going, although its triangle
            // may hold another vertex. Without a convex one the clipping gives up.
            for (int k = 0, i = any; k < remaining; ++k, i = m_nodes[i].next)
                if (m_nodes[i].state == 1) {
                    v = i;
                    break;
                }
            if (v < 0) {
                complete = false;
                break;
            }
        }
        Node& node = m_nodes[v];
        emit(node.prev, v, node.next);
        m_nodes[node.prev].next = node.next;
        m_nodes[node.next].prev = node.prev;
        node.removed = true;
        --remaining;
        // v is out of the ring now, so later walks must start from a vertex that is still linked.
        any = node.next;
        Update(node.prev);
        Update(node.next);
        // Reflex vertices only ever turn convex or go: drop them from the list now and then.
        if ((remaining & 63) == 0)
            m_reflex.erase(std::remove_if(m_reflex.begin(), m_reflex.end(),
                                          [&](int q) { return m_nodes[q].removed || m_nodes[q].state != 2; }),
                           m_reflex.end());
    }
    if (remaining == 3) {
        int a = any, b = m_nodes[a].next, c = m_nodes[b].next;
        emit(a, b, c);
    }
    m_ears.clear();
    m_poly = nullptr;
    return complete;
}
