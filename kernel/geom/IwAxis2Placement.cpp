/*
 * Builds orthonormal frames and converts them to and from OpenCASCADE axis systems. Both From
 * overloads end in SetCanonical, so what they return has been made orthogonal again.
 */
#include "kernel/geom/IwAxis2Placement.h"

#include <cmath>

bool IwAxis2Placement::SetCanonical(const IwPoint3d& origin, const IwVector3d& xAxis,
                                    const IwVector3d& yAxis) {
    // The comparisons also refuse not-a-number: a tiny axis has no unit vector (its length underflows).
    IwVector3d x = xAxis.Unit();
    if (!(x.LengthSquared() > 0.5))
        return false;
    // Takes away the part of y along x: with x = (1, 0, 0), y = (3, 4, 0) leaves (0, 4, 0).
    IwVector3d y = yAxis - x * yAxis.Dot(x);
    if (!(y.LengthSquared() >= 1e-24 * std::max(1.0, yAxis.LengthSquared())))
        return false;
    IwVector3d yUnit = y.Unit();
    if (!(yUnit.LengthSquared() > 0.5))
        return false;
    m_origin = origin;
    m_x = x;
    m_y = yUnit;
    return true;
}

gp_Ax3 IwAxis2Placement::ToAx3() const {
    return gp_Ax3(m_origin.ToPnt(), gp_Dir(GetZAxis().ToXYZ()), gp_Dir(m_x.ToXYZ()));
}

gp_Ax2 IwAxis2Placement::ToAx2() const {
    return gp_Ax2(m_origin.ToPnt(), gp_Dir(GetZAxis().ToXYZ()), gp_Dir(m_x.ToXYZ()));
}

// Takes x and y but not z, so a left-handed gp_Ax3 comes out right-handed with its z reversed.
IwAxis2Placement IwAxis2Placement::From(const gp_Ax3& ax) {
    IwAxis2Placement frame;
    frame.SetCanonical(IwPoint3d::From(ax.Location()), IwVector3d::From(ax.XDirection().XYZ()),
                       IwVector3d::From(ax.YDirection().XYZ()));
    return frame;
}

IwAxis2Placement IwAxis2Placement::From(const gp_Ax2& ax) {
    return From(gp_Ax3(ax));
}

namespace {

// Rodrigues' rotation of v about the unit axis k.
IwVector3d RotateVector(const IwVector3d& v, const IwVector3d& k, double c, double s) {
    return v * c + k.Cross(v) * s + k * (k.Dot(v) * (1 - c));
}

} // namespace

void IwAxis2Placement::RotateAboutAxis(const IwPoint3d& point, const IwVector3d& direction, double angle) {
    const double length = direction.Length();
    if (!(length > 0))
        return;
    const IwVector3d k = direction * (1 / length);
    const double c = std::cos(angle), s = std::sin(angle);
    // The origin circles the point, while the axes are directions and turn without it.
    m_origin = point + RotateVector(m_origin - point, k, c, s);
    m_x = RotateVector(m_x, k, c, s);
    m_y = RotateVector(m_y, k, c, s);
}
