// Shared working forms of the NLib routines: plain points, a vector form of curve and surface records,
// basis evaluation, knot insertion and dense linear solves.
#pragma once

#include "kernel/nlib/gw_Records.h"

#include <array>
#include <cstdint>
#include <vector>

// An NLib point: x, y, z.
struct gw_point {
    double x = 0, y = 0, z = 0;
};

// A curve in homogeneous working form: (x·w, y·w, z·w, w) with w = 1 for a polynomial curve.
struct NCurveData {
    int degree = 0;
    int dim = 3;
    bool rational = false;
    std::vector<double> knots;
    std::vector<std::array<double, 4>> points;

    int Count() const { return static_cast<int>(points.size()); }
    double DomainMin() const { return knots[degree]; }
    double DomainMax() const { return knots[points.size()]; }
};

// A surface in homogeneous working form; point (i, j) is points[i · nv + j] (i along u).
struct NSurfaceData {
    int udegree = 0, vdegree = 0;
    bool rational = false;
    int nu = 0, nv = 0;
    std::vector<double> uknots, vknots;
    std::vector<std::array<double, 4>> points;

    std::array<double, 4>& At(int i, int j) { return points[static_cast<size_t>(i) * nv + j]; }
    const std::array<double, 4>& At(int i, int j) const { return points[static_cast<size_t>(i) * nv + j]; }
};

NCurveData NCurveFromRecord(const gw_curve& record);
// Writes the data into the record, replacing its arrays by bracket memory when the sizes changed. The
// record's periodic flag is kept. False when the bracket refuses.
bool NCurveToRecord(const NCurveData& data, gw_curve& record, gw_Bracket& bracket);
// A new record in the bracket; null on failure.
gw_curve* NNewCurveRecord(const NCurveData& data, gw_Bracket& bracket);

NSurfaceData NSurfaceFromRecord(const gw_surface& record);
bool NSurfaceToRecord(const NSurfaceData& data, gw_surface& record, gw_Bracket& bracket);
gw_surface* NNewSurfaceRecord(const NSurfaceData& data, gw_Bracket& bracket);

// Index of the knot span [k[s], k[s + 1]) holding t, clamped to [degree, count - 1] where count is the
// number of control points.
int NFindSpan(const std::vector<double>& knots, int degree, int count, double t);
// The degree + 1 basis values (and derivatives up to order, rows by order) at t; returns the index of the
// first non-zero basis function.
int NEvalBasis(const std::vector<double>& knots, int degree, int count, double t, int order,
               std::vector<std::vector<double>>& values);

// Homogeneous point and Cartesian derivatives of a curve at t.
std::array<double, 4> NEvalHomogeneous(const NCurveData& curve, double t);
gw_point NEvalPoint(const NCurveData& curve, double t);
gw_point NEvalSurfacePoint(const NSurfaceData& surface, double u, double v);

// Inserts t until its multiplicity is times (at most degree); false for t outside the knots.
bool NInsertKnot(NCurveData& curve, double t, int times);
// Raises the degree by one or more (a curve of any knot form; done on clamped pieces when clamped).
bool NElevateDegree(NCurveData& curve, int newDegree);
// Clamps the curve to [a, b] inside its domain (end knots of multiplicity degree + 1).
bool NClampToDomain(NCurveData& curve, double a, double b);

// Solves A x = B for the columns of B (n × n matrix row by row, B n × m row by row) by Gauss with partial
// pivoting, within the band for large banded matrices. False when singular.
bool NSolveDense(std::vector<double> matrix, int n, std::vector<double>& rhs, int m);

// Knot multiplicity of the value at index i (counting equal values around it).
int NKnotMultiplicity(const std::vector<double>& knots, double value, double tolerance = 0);

class Geom_BSplineCurve;
class Geom_BSplineSurface;
#include <Standard_Handle.hxx>

// OpenCASCADE forms (the curve as 3D; dim is kept by the caller).
Handle(Geom_BSplineCurve) NCurveToGeom(const NCurveData& curve);
bool NCurveFromGeom(const Handle(Geom_BSplineCurve) & geom, int dim, NCurveData& curve);
Handle(Geom_BSplineSurface) NSurfaceToGeom(const NSurfaceData& surface);
bool NSurfaceFromGeom(const Handle(Geom_BSplineSurface) & geom, NSurfaceData& surface);
