#include "kernel/geom/IwAxis2Placement.h"

bool IwAxis2Placement::SetCanonical(const IwPoint3d& origin, const IwVector3d& xAxis,
                                    const IwVector3d& yAxis) {
    // The comparisons also refuse not-a-number: a tiny axis has no unit vector (its length underflows).
    IwVector3d x = xAxis.Unit();
    if (!(x.LengthSquared() > 0.5))
        return false;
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

IwAxis2Placement IwAxis2Placement::From(const gp_Ax3& ax) {
    IwAxis2Placement frame;
    frame.SetCanonical(IwPoint3d::From(ax.Location()), IwVector3d::From(ax.XDirection().XYZ()),
                       IwVector3d::From(ax.YDirection().XYZ()));
    return frame;
}

IwAxis2Placement IwAxis2Placement::From(const gp_Ax2& ax) {
    return From(gp_Ax3(ax));
}
