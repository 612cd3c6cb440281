// A right-handed frame: origin, x axis and y axis (unit, orthogonal); the z axis is x × y.
#pragma once

#include "kernel/geom/IwVector.h"

#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>

class IwAxis2Placement {
public:
    IwAxis2Placement() = default;
    IwAxis2Placement(const IwPoint3d& origin, const IwVector3d& xAxis, const IwVector3d& yAxis) {
        SetCanonical(origin, xAxis, yAxis);
    }

    // Sets the frame from an origin and two directions: x is normalised, y is made orthogonal to x and
    // normalised. Fails (leaving the frame unchanged) when x is zero or y is parallel to x.
    bool SetCanonical(const IwPoint3d& origin, const IwVector3d& xAxis, const IwVector3d& yAxis);
    void GetCanonical(IwPoint3d& origin, IwVector3d& xAxis, IwVector3d& yAxis) const {
        origin = m_origin, xAxis = m_x, yAxis = m_y;
    }

    const IwPoint3d& GetOrigin() const { return m_origin; }
    const IwVector3d& GetXAxis() const { return m_x; }
    const IwVector3d& GetYAxis() const { return m_y; }
    IwVector3d GetZAxis() const { return m_x.Cross(m_y); }

    // Point at local coordinates and back.
    IwPoint3d LocalToGlobal(const IwVector3d& local) const {
        return m_origin + m_x * local.x + m_y * local.y + GetZAxis() * local.z;
    }
    IwVector3d GlobalToLocal(const IwPoint3d& p) const {
        IwVector3d d = p - m_origin;
        return {d.Dot(m_x), d.Dot(m_y), d.Dot(GetZAxis())};
    }

    // Turns the frame about the line through the point along the direction (right hand) through the
    // angle in radians; a zero direction leaves it unchanged.
    void RotateAboutAxis(const IwPoint3d& point, const IwVector3d& direction, double angle);

    gp_Ax3 ToAx3() const;
    gp_Ax2 ToAx2() const;
    static IwAxis2Placement From(const gp_Ax3& ax);
    static IwAxis2Placement From(const gp_Ax2& ax);

private:
    IwPoint3d m_origin{0, 0, 0};
    IwVector3d m_x{1, 0, 0};
    IwVector3d m_y{0, 1, 0};
};
