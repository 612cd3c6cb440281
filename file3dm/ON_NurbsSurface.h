// A NURBS surface: control points stored u-major (point (i, j) at index i * cv_count[1] + j).
#pragma once

#include <vector>

#include "file3dm/ON_Geometry.h"

// The arrays must match the numbers beside them: m_knot[dir] holds KnotCount(dir) values and m_cv
// holds both control-point counts multiplied together, times CVSize(). The fields are public, so
// code that changes an order, a count or the rational flag must resize the arrays too.
class ON_NurbsSurface : public ON_ObjectImpl<ON_NurbsSurface, ON_Surface> {
public:
    ON_NurbsSurface() = default;
    ON_NurbsSurface(int dimension, bool is_rational, int order0, int order1, int cv_count0, int cv_count1);
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_NurbsSurface"; }
    int Dimension() const override { return m_dim; }
    ON_Interval Domain(int dir) const override;
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    bool IsRational() const { return m_is_rat != 0; }
    int Order(int dir) const { return m_order[dir ? 1 : 0]; }
    int Degree(int dir) const { return Order(dir) - 1; }
    int CVCount(int dir) const { return m_cv_count[dir ? 1 : 0]; }
    int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
    int KnotCount(int dir) const { return Order(dir) + CVCount(dir) - 2; }
    // No bounds check. With 5 points in the second direction of a rational 3D surface, CV(2, 3)
    // starts at value (2 * 5 + 3) * 4 = 52.
    double* CV(int i, int j) { return m_cv.data() + (size_t(i) * m_cv_count[1] + j) * CVSize(); }
    const double* CV(int i, int j) const { return m_cv.data() + (size_t(i) * m_cv_count[1] + j) * CVSize(); }
    bool IsValid() const;

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = {0, 0};
    int m_cv_count[2] = {0, 0};
    std::vector<double> m_knot[2];
    std::vector<double> m_cv;
};
