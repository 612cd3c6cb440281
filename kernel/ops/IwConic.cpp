/*
 * Gives lines, circles and ellipses one common form, so that callers can evaluate, measure and
 * intersect them without caring which they hold. A type tag selects which stored gp object counts,
 * and each method switches on it and passes the work to ElCLib, so Value, Tangent and Parameter
 * share one parametrisation. Intersection works on two conics of one plane: both are rewritten in
 * the plane's coordinates, solved there by IntAna2d, and the points lifted back into space.
 */
#include "kernel/ops/IwConic.h"

#include <algorithm>
#include <cmath>

#include <Adaptor3d_Curve.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <IntAna2d_AnaIntersection.hxx>
#include <IntAna2d_Conic.hxx>
#include <gp_Circ2d.hxx>
#include <gp_Elips2d.hxx>
#include <gp_Lin2d.hxx>
#include <gp_Pnt2d.hxx>

IwConic IwConic::Line(const gp_Lin& crLine) {
    IwConic c;
    c.eType = GeomAbs_Line;
    c.sLine = crLine;
    return c;
}

IwConic IwConic::Circle(const gp_Circ& crCircle) {
    IwConic c;
    c.eType = GeomAbs_Circle;
    c.sCircle = crCircle;
    return c;
}

IwConic IwConic::Ellipse(const gp_Elips& crEllipse) {
    IwConic c;
    c.eType = GeomAbs_Ellipse;
    c.sEllipse = crEllipse;
    return c;
}

// Any tag other than line or circle is read as an ellipse, here and in the other switches, so the
// tag has to be one that the three factories set.
gp_Pnt IwConic::Value(double t) const {
    switch (eType) {
    case GeomAbs_Line:
        return ElCLib::Value(t, sLine);
    case GeomAbs_Circle:
        return ElCLib::Value(t, sCircle);
    default:
        return ElCLib::Value(t, sEllipse);
    }
}

// The derivative by the parameter, not a unit vector: its length is 1 on a line, the radius on a
// circle, and between the minor and major radius on an ellipse.
gp_Vec IwConic::Tangent(double t) const {
    switch (eType) {
    case GeomAbs_Line:
        return gp_Vec(sLine.Direction());
    case GeomAbs_Circle:
        return ElCLib::CircleDN(t, sCircle.Position(), sCircle.Radius(), 1);
    default:
        return ElCLib::EllipseDN(t, sEllipse.Position(), sEllipse.MajorRadius(), sEllipse.MinorRadius(), 1);
    }
}

// The inverse of Value for points on the conic: a signed length from the line's location, or an
// angle from 0 to 2 pi, so a point near the start of a circle may come back close to 2 pi.
double IwConic::Parameter(const gp_Pnt& crPoint) const {
    switch (eType) {
    case GeomAbs_Line:
        return ElCLib::Parameter(sLine, crPoint);
    case GeomAbs_Circle:
        return ElCLib::Parameter(sCircle, crPoint);
    default:
        return ElCLib::Parameter(sEllipse, crPoint);
    }
}

// For an ellipse the result is never below the true distance, as it is measured to some point of
// the ellipse. With radii 2 and 1, the point (0, 3) has angle pi/2, which gives (0, 1) and a
// distance of 2.
double IwConic::Distance(const gp_Pnt& crPoint) const {
    if (eType == GeomAbs_Line)
        return sLine.Distance(crPoint);
    // Exact for circles; for ellipses the angle of the point's projection, near enough for points that
    // are on the ellipse or plainly off it.
    return Value(Parameter(crPoint)).Distance(crPoint);
}

// The whole, untrimmed curve with the same parameters as Value, so the ends of a piece found on
// the conic can be used to trim it.
Handle(Geom_Curve) IwConic::MakeGeom() const {
    switch (eType) {
    case GeomAbs_Line:
        return new Geom_Line(sLine);
    case GeomAbs_Circle:
        return new Geom_Circle(sCircle);
    default:
        return new Geom_Ellipse(sEllipse);
    }
}

// The type is tested first because an adaptor raises an exception when asked for a conic it does
// not hold. On false rConic is left as it was.
bool IwConicOfCurve(const Adaptor3d_Curve& crCurve, IwConic& rConic) {
    switch (crCurve.GetType()) {
    case GeomAbs_Line:
        rConic = IwConic::Line(crCurve.Line());
        return true;
    case GeomAbs_Circle:
        rConic = IwConic::Circle(crCurve.Circle());
        return true;
    case GeomAbs_Ellipse:
        rConic = IwConic::Ellipse(crCurve.Ellipse());
        return true;
    default:
        return false;
    }
}

namespace {

// A conic of a plane in the plane's coordinates.
struct Conic2d {
    // Only the member that eType names is filled in; the others stay at their defaults.
    GeomAbs_CurveType eType;
    gp_Lin2d sLine;
    gp_Circ2d sCircle;
    gp_Elips2d sEllipse;
};

// Relies on the conic lying in the plane: heights above it are dropped, and a direction along the
// normal would leave a zero vector, which gp_Dir2d refuses.
Conic2d InPlane(const gp_Pln& crPlane, const IwConic& crConic) {
    const gp_Ax3& frame = crPlane.Position();
    auto point = [&](const gp_Pnt& p) {
        double u = 0, v = 0;
        ElSLib::Parameters(crPlane, p, u, v);
        return gp_Pnt2d(u, v);
    };
    auto dir = [&](const gp_Dir& d) {
        return gp_Dir2d(d.Dot(frame.XDirection()), d.Dot(frame.YDirection()));
    };
    Conic2d c;
    c.eType = crConic.eType;
    if (crConic.eType == GeomAbs_Line) {
        c.sLine = gp_Lin2d(point(crConic.sLine.Location()), dir(crConic.sLine.Direction()));
    } else {
        const gp_Ax2& ax =
            crConic.eType == GeomAbs_Circle ? crConic.sCircle.Position() : crConic.sEllipse.Position();
        // Both axes are carried over so that the sense of rotation survives. A circle whose normal
        // opposes the plane's gets, for example, X (1, 0) and Y (0, -1), a left-handed frame.
        const gp_Ax22d ax2d(point(ax.Location()), dir(ax.XDirection()), dir(ax.YDirection()));
        if (crConic.eType == GeomAbs_Circle)
            c.sCircle = gp_Circ2d(ax2d, crConic.sCircle.Radius());
        else
            c.sEllipse = gp_Elips2d(ax2d, crConic.sEllipse.MajorRadius(), crConic.sEllipse.MinorRadius());
    }
    return c;
}

// IntAna2d takes its second curve as an implicit equation, which this builds from whichever member
// is in use.
IntAna2d_Conic AsConic(const Conic2d& crConic) {
    switch (crConic.eType) {
    case GeomAbs_Line:
        return IntAna2d_Conic(crConic.sLine);
    case GeomAbs_Circle:
        return IntAna2d_Conic(crConic.sCircle);
    default:
        return IntAna2d_Conic(crConic.sEllipse);
    }
}

} // namespace

// The conics are taken whole, so points may lie outside the pieces a caller has in mind. Points
// are appended to rPoints. False means the solver failed or the two coincide, where no finite set
// of points would describe the meeting.
bool IwConicsMeetInPlane(const gp_Pln& crPlane, const IwConic& crA, const IwConic& crB,
                         std::vector<gp_Pnt>& rPoints) {
    const Conic2d a = InPlane(crPlane, crA), b = InPlane(crPlane, crB);
    IntAna2d_AnaIntersection inter;
    switch (a.eType) {
    case GeomAbs_Line:
        inter.Perform(a.sLine, AsConic(b));
        break;
    case GeomAbs_Circle:
        inter.Perform(a.sCircle, AsConic(b));
        break;
    default:
        inter.Perform(a.sEllipse, AsConic(b));
        break;
    }
    if (!inter.IsDone() || inter.IdenticalElements())
        return false;
    // Parallel lines or concentric circles are a settled answer, no points, and so differ from the
    // failure above.
    if (inter.ParallelElements())
        return true;
    for (int i = 1; i <= inter.NbPoints(); ++i) {
        const gp_Pnt2d q = inter.Point(i).Value();
        rPoints.push_back(ElSLib::Value(q.X(), q.Y(), crPlane));
    }
    return true;
}

// The cross product's length is both lengths times the sine of the angle, so this tests for a sine
// below 1e-6 whatever the lengths. Opposite directions count as tangent too. A zero vector does
// not, since 0 < 0 is false.
bool IwNearlyTangent(const gp_Vec& crA, const gp_Vec& crB) {
    return crA.Crossed(crB).Magnitude() < 1e-6 * crA.Magnitude() * crB.Magnitude();
}
