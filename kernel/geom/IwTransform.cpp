/*
 * Builds 4 × 4 matrices for moving, scaling and rotating, combines them, and applies them to
 * points and vectors. The factories start from the identity and fill in only the entries they
 * need, so their bottom row stays (0, 0, 0, 1). Points go through the homogeneous product and are
 * divided by w if needed, while vectors use the 3 × 3 block alone and ignore translation. The
 * queries tell whether a matrix is projective and whether it keeps angles.
 */
#include "kernel/geom/IwTransform.h"

#include <cmath>

IwTransform::IwTransform() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = r == c ? 1.0 : 0.0;
}

IwTransform::IwTransform(const std::array<double, 16>& rowMajor) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = rowMajor[4 * r + c];
}

IwTransform IwTransform::Translation(const IwVector3d& t) {
    IwTransform m;
    m.m_m[0][3] = t.x, m.m_m[1][3] = t.y, m.m_m[2][3] = t.z;
    return m;
}

IwTransform IwTransform::Scaling(double s, const IwPoint3d& centre) {
    IwTransform m;
    for (int i = 0; i < 3; ++i)
        m.m_m[i][i] = s;
    // The offset keeps the centre fixed: with s = 2 and centre.x = 10 it is -10, and 2 · 10 - 10 =
    // 10 again.
    m.m_m[0][3] = centre.x * (1 - s), m.m_m[1][3] = centre.y * (1 - s), m.m_m[2][3] = centre.z * (1 - s);
    return m;
}

IwTransform IwTransform::Rotation(const IwPoint3d& point, const IwVector3d& axis, double angle) {
    IwVector3d a = axis.Unit();
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    IwTransform r;
    r.m_m[0][0] = t * a.x * a.x + c, r.m_m[0][1] = t * a.x * a.y - s * a.z,
    r.m_m[0][2] = t * a.x * a.z + s * a.y;
    r.m_m[1][0] = t * a.x * a.y + s * a.z, r.m_m[1][1] = t * a.y * a.y + c,
    r.m_m[1][2] = t * a.y * a.z - s * a.x;
    r.m_m[2][0] = t * a.x * a.z - s * a.y, r.m_m[2][1] = t * a.y * a.z + s * a.x,
    r.m_m[2][2] = t * a.z * a.z + c;
    // Read from the right: the point is moved to the origin, the rotation is applied there, and
    // the point is moved back.
    return Translation(point) * r * Translation(-point);
}

// The right operand acts first, so A * B applied to a point equals A applied to the result of B.
IwTransform IwTransform::operator*(const IwTransform& o) const {
    IwTransform m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m_m[r][k] * o.m_m[k][c];
            m.m_m[r][c] = sum;
        }
    return m;
}

IwPoint3d IwTransform::TransformPoint(const IwPoint3d& p) const {
    double h[4] = {p.x, p.y, p.z, 1.0};
    TransformHomogeneous(h);
    // With w = 0 there is no finite point to divide to, and the raw coordinates are returned.
    if (h[3] != 0 && h[3] != 1)
        return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
    return {h[0], h[1], h[2]};
}

IwVector3d IwTransform::TransformVector(const IwVector3d& v) const {
    return {m_m[0][0] * v.x + m_m[0][1] * v.y + m_m[0][2] * v.z,
            m_m[1][0] * v.x + m_m[1][1] * v.y + m_m[1][2] * v.z,
            m_m[2][0] * v.x + m_m[2][1] * v.y + m_m[2][2] * v.z};
}

void IwTransform::TransformHomogeneous(double p[4]) const {
    // Each output row needs all four input values, so p is overwritten only after the last row is
    // computed.
    double out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m_m[r][0] * p[0] + m_m[r][1] * p[1] + m_m[r][2] * p[2] + m_m[r][3] * p[3];
    for (int r = 0; r < 4; ++r)
        p[r] = out[r];
}

bool IwTransform::IsProjective() const {
    return m_m[3][0] != 0 || m_m[3][1] != 0 || m_m[3][2] != 0 || m_m[3][3] != 1;
}

double IwTransform::Determinant3() const {
    const auto& m = m_m;
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool IwTransform::IsSimilarity(double* scale) const {
    if (IsProjective())
        return false;
    // Columns of the 3 × 3 block must be orthogonal and of one length.
    IwVector3d c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = {m_m[0][i], m_m[1][i], m_m[2][i]};
    double l = c[0].Length();
    if (!(l > 0))
        return false;
    // Scaled by the squared length, the limit judges proportions and not size.
    const double tol = 1e-9 * l * l;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(c[i].LengthSquared() - l * l) > tol)
            return false;
        for (int j = i + 1; j < 3; ++j)
            if (std::abs(c[i].Dot(c[j])) > tol)
                return false;
    }
    // The factor is a length and so positive even for a reflection; the sign of Determinant3 tells
    // the two apart.
    if (scale)
        *scale = l;
    return true;
}
