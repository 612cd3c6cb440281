// How closely a triangle mesh of a face follows the face's exact surface, measured by dense sampling: every
// triangle sampled on a barycentric grid, each sample projected onto the surface.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

namespace mesh_quality {

struct Triangle {
    gp_Pnt a, b, c;
};

struct Quality {
    // Largest angle (degrees) between the surface normals at two vertices of one triangle.
    double vertexTurn = 0;
    // Largest angle (degrees) between a triangle's own normal and the surface normal under a point of it.
    double facetTurn = 0;
    // Largest distance from a point of a triangle to the surface.
    double deviation = 0;
    size_t triangles = 0;
    // Triangles whose points lie further from the surface than a surface of the face's largest curvature
    // allows over the triangle's circumcircle (beyond what its vertices are off already).
    size_t beyondCurvature = 0;

    void Merge(const Quality& q) {
        vertexTurn = std::max(vertexTurn, q.vertexTurn);
        facetTurn = std::max(facetTurn, q.facetTurn);
        deviation = std::max(deviation, q.deviation);
        triangles += q.triangles;
        beyondCurvature += q.beyondCurvature;
    }
};

inline double AngleDegrees(const gp_Vec& a, const gp_Vec& b) {
    double la = a.Magnitude(), lb = b.Magnitude();
    if (la < 1e-300 || lb < 1e-300)
        return 0;
    // Facing is not measured here: a surface normal and its opposite count as the same line.
    return std::acos(std::clamp(std::fabs(a.Dot(b)) / (la * lb), 0.0, 1.0)) * 180 / M_PI;
}

// The surface's unit normal at its point nearest p; false where the surface has none (a pole). A guess near
// the answer (the last one's) speeds the search.
class SurfaceProbe {
public:
    explicit SurfaceProbe(const TopoDS_Face& face)
        : m_surface(BRep_Tool::Surface(face)), m_analysis(new ShapeAnalysis_Surface(m_surface)) {}
    bool Probe(const gp_Pnt& p, gp_Vec& normal, double& distance, const gp_Pnt2d* near = nullptr) {
        m_last = near ? m_analysis->NextValueOfUV(*near, p, 1e-9) : m_analysis->ValueOfUV(p, 1e-9);
        distance = m_analysis->Gap();
        GeomLProp_SLProps props(m_surface, m_last.X(), m_last.Y(), 1, 1e-9);
        if (!props.IsNormalDefined())
            return false;
        normal = props.Normal();
        return true;
    }
    gp_Pnt2d Last() const { return m_last; }

private:
    Handle(Geom_Surface) m_surface;
    Handle(ShapeAnalysis_Surface) m_analysis;
    gp_Pnt2d m_last;
};

// Needles along a trim (height below a hundredth of the longest side) carry no normal of their own.
inline bool IsNeedle(const Triangle& t) {
    gp_Vec n = gp_Vec(t.a, t.b).Crossed(gp_Vec(t.a, t.c));
    double longest = std::max({t.a.SquareDistance(t.b), t.b.SquareDistance(t.c), t.c.SquareDistance(t.a)});
    return n.Magnitude() <= 0.01 * longest || n.Magnitude() < 1e-14;
}

// The largest principal curvature of the face's surface over a grid of its (u, v) box.
inline double LargestCurvature(const TopoDS_Face& face, int grid = 24) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double u0, u1, v0, v1;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    double largest = 0;
    for (int i = 0; i <= grid; ++i)
        for (int j = 0; j <= grid; ++j) {
            GeomLProp_SLProps props(surface, u0 + (u1 - u0) * i / grid, v0 + (v1 - v0) * j / grid, 2, 1e-9);
            if (props.IsCurvatureDefined())
                largest =
                    std::max({largest, std::fabs(props.MaxCurvature()), std::fabs(props.MinCurvature())});
        }
    return largest;
}

inline double Circumradius(const Triangle& t) {
    double a = t.b.Distance(t.c), b = t.c.Distance(t.a), c = t.a.Distance(t.b);
    double area2 = gp_Vec(t.a, t.b).Crossed(gp_Vec(t.a, t.c)).Magnitude();
    return area2 > 0 ? a * b * c / (2 * area2) : 1e300;
}

// Samples every triangle on a barycentric grid of the given number of steps a side; curvature is the face's
// largest (LargestCurvature).
inline Quality Measure(const TopoDS_Face& face, const std::vector<Triangle>& triangles, int grid,
                       double curvature) {
    SurfaceProbe probe(face);
    Quality q;
    q.triangles = triangles.size();
    for (const Triangle& t : triangles) {
        const gp_Pnt corners[3] = {t.a, t.b, t.c};
        gp_Vec normals[3];
        bool have[3];
        gp_Pnt2d uv[3];
        double vertexGap = 0, gap = 0;
        for (int k = 0; k < 3; ++k) {
            double d;
            have[k] = probe.Probe(corners[k], normals[k], d);
            uv[k] = probe.Last();
            vertexGap = std::max(vertexGap, d);
        }
        gap = vertexGap;
        for (int k = 0; k < 3; ++k)
            if (have[k] && have[(k + 1) % 3])
                q.vertexTurn = std::max(q.vertexTurn, AngleDegrees(normals[k], normals[(k + 1) % 3]));
        const bool needle = IsNeedle(t);
        const double size = std::max({t.a.Distance(t.b), t.b.Distance(t.c), t.c.Distance(t.a)});
        const gp_Vec facet = gp_Vec(t.a, t.b).Crossed(gp_Vec(t.a, t.c));
        for (int i = 0; i <= grid; ++i)
            for (int j = 0; i + j <= grid; ++j) {
                double wb = double(i) / grid, wc = double(j) / grid, wa = 1 - wb - wc;
                gp_Pnt p(wa * t.a.XYZ() + wb * t.b.XYZ() + wc * t.c.XYZ());
                // From the nearest vertex (an average of (u, v) could land across a seam), and from scratch
                // when that finds no near point.
                const gp_Pnt2d& guess = wa >= wb && wa >= wc ? uv[0] : wb >= wc ? uv[1] : uv[2];
                gp_Vec n;
                double d;
                bool found = probe.Probe(p, n, d, &guess);
                if (!found || d > 0.01 * size) {
                    gp_Vec n2;
                    double d2;
                    if (probe.Probe(p, n2, d2) && (!found || d2 < d))
                        n = n2, d = d2, found = true;
                }
                if (!found)
                    continue;
                gap = std::max(gap, d);
                if (!needle) {
                    double ft = AngleDegrees(facet, n);
                    q.facetTurn = std::max(q.facetTurn, ft);
                }
            }
        q.deviation = std::max(q.deviation, gap);
        // Over its circumcircle of radius r a surface of curvature k departs from the plane through the
        // triangle's vertices by about k r^2 / 2.
        const double r = Circumradius(t);
        if (!needle && gap > vertexGap + 1.1 * curvature * r * r / 2 + 1e-9)
            ++q.beyondCurvature;
    }
    return q;
}

} // namespace mesh_quality
