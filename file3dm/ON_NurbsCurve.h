// A NURBS curve: dimension, rational flag, order, control points and the knot vector as the archive
// stores it (order + cv_count - 2 knots, without the two superfluous end knots).
#pragma once

#include <vector>

#include "file3dm/ON_Geometry.h"

class ON_NurbsCurve : public ON_ObjectImpl<ON_NurbsCurve, ON_Curve> {
public:
    ON_NurbsCurve() = default;
    ON_NurbsCurve(int dimension, bool is_rational, int order, int cv_count);
    ON_UUID ClassUuid() const override;
    const char* ClassName() const override { return "ON_NurbsCurve"; }
    int Dimension() const override { return m_dim; }
    ON_Interval Domain() const override;
    bool Read(ON_BinaryArchive& archive) override;
    bool Write(ON_BinaryArchive& archive) const override;

    bool IsRational() const { return m_is_rat != 0; }
    int Order() const { return m_order; }
    int Degree() const { return m_order - 1; }
    int CVCount() const { return m_cv_count; }
    int CVSize() const { return m_dim + (m_is_rat ? 1 : 0); }
    int KnotCount() const { return m_order + m_cv_count - 2; }
    // Control point i: CVSize() values (homogeneous when rational).
    double* CV(int i) { return m_cv.data() + size_t(i) * CVSize(); }
    const double* CV(int i) const { return m_cv.data() + size_t(i) * CVSize(); }
    double Knot(int i) const { return m_knot[size_t(i)]; }
    bool IsValid() const;
    bool GetNurbForm(ON_NurbsCurve& nurbs) const override;

    // Point (and first derivative when der_count is 1) at t: Dimension() values each, written to v.
    // side < 0 takes the limit from below at a knot, otherwise from above. False for an invalid curve.
    bool Evaluate(double t, int der_count, int side, double* v) const;
    ON_3dPoint PointAt(double t) const;
    ON_3dVector DerivativeAt(double t, int side = 0) const;

    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    int m_cv_count = 0;
    std::vector<double> m_knot;
    std::vector<double> m_cv;
};
