// Lines, circles and ellipses as the exact sections and projections of analytic faces handle them.
#pragma once

#include <vector>

#include <GeomAbs_CurveType.hxx>
#include <Geom_Curve.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>

class Adaptor3d_Curve;

// A line, circle or ellipse; lines are parametrised by length, the others by angle.
struct IwConic {
    GeomAbs_CurveType eType = GeomAbs_OtherCurve;
    gp_Lin sLine;
    gp_Circ sCircle;
    gp_Elips sEllipse;

    static IwConic Line(const gp_Lin& crLine);
    static IwConic Circle(const gp_Circ& crCircle);
    static IwConic Ellipse(const gp_Elips& crEllipse);

    bool IsPeriodic() const { return eType != GeomAbs_Line; }
    gp_Pnt Value(double t) const;
    gp_Vec Tangent(double t) const;
    double Parameter(const gp_Pnt& crPoint) const;
    double Distance(const gp_Pnt& crPoint) const;
    Handle(Geom_Curve) MakeGeom() const;
};

// The curve as a conic; false when it is neither a line nor a circle nor an ellipse.
bool IwConicOfCurve(const Adaptor3d_Curve& crCurve, IwConic& rConic);

// The points where two conics lying in a plane meet; false when they are one curve or the intersection
// fails.
bool IwConicsMeetInPlane(const gp_Pln& crPlane, const IwConic& crA, const IwConic& crB,
                         std::vector<gp_Pnt>& rPoints);

// Whether two directions are so near parallel that a crossing of curves along them is no clean crossing.
bool IwNearlyTangent(const gp_Vec& crA, const gp_Vec& crB);
