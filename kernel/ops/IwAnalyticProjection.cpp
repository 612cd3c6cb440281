#include "kernel/ops/IwAnalyticProjection.h"

#include <cmath>

#include <ElCLib.hxx>
#include <GeomAdaptor_Curve.hxx>

#include "kernel/ops/IwAnalyticFaces.h"

namespace {

// Points closer than this are one crossing (a vertex met through both its edges).
constexpr double kMerge = 1e-6;
// A point found on a curve lies this near it.
constexpr double kOnCurve = 1e-5;
// Planes this near the direction (as the sine of the angle) are neither walls nor clean images.
constexpr double kSteep = 1e-3;
// Walls run along the direction to within this.
constexpr double kAlong = 1e-12;

// The image of a conic projected along a direction onto a plane; the image's parameter is
// dScale * t + dShift at the conic's t.
struct Image {
    IwConic sConic;
    Handle(Geom_Curve) hCurve;
    double dScale = 1, dShift = 0;
};

// False when the conic is seen edge-on along the direction (its image is a point or a segment).
bool ProjectConic(const IwConic& crConic, const gp_Pln& crPlane, const gp_Dir& crDirection, Image& rImage) {
    const gp_Dir& n = crPlane.Axis().Direction();
    const double dn = crDirection.Dot(n);
    const gp_Vec d(crDirection);
    auto point = [&](const gp_Pnt& p) {
        return p.Translated(d * (gp_Vec(p, crPlane.Location()).Dot(gp_Vec(n)) / dn));
    };
    auto vector = [&](const gp_Vec& v) { return v - d * (v.Dot(gp_Vec(n)) / dn); };
    if (crConic.eType == GeomAbs_Line) {
        const gp_Vec along = vector(gp_Vec(crConic.sLine.Direction()));
        if (along.Magnitude() < 1e-9)
            return false;
        rImage.sConic = IwConic::Line(gp_Lin(point(crConic.sLine.Location()), gp_Dir(along)));
        rImage.dScale = along.Magnitude();
        rImage.dShift = 0;
    } else {
        const bool bCircle = crConic.eType == GeomAbs_Circle;
        const gp_Ax2& ax = bCircle ? crConic.sCircle.Position() : crConic.sEllipse.Position();
        const double r1 = bCircle ? crConic.sCircle.Radius() : crConic.sEllipse.MajorRadius();
        const double r2 = bCircle ? r1 : crConic.sEllipse.MinorRadius();
        // The image is c + a cos t + b sin t; its axes lie where |a cos t + b sin t| is largest and least.
        const gp_Vec a = vector(gp_Vec(ax.XDirection()) * r1), b = vector(gp_Vec(ax.YDirection()) * r2);
        const double t0 = 0.5 * std::atan2(2 * a.Dot(b), a.Dot(a) - b.Dot(b));
        const gp_Vec major = a * std::cos(t0) + b * std::sin(t0), minor = b * std::cos(t0) - a * std::sin(t0);
        const double rMajor = major.Magnitude(), rMinor = minor.Magnitude();
        if (rMinor < 1e-9 * std::max(1.0, rMajor))
            return false;
        const gp_Ax2 frame(point(ax.Location()), gp_Dir(major.Crossed(minor)), gp_Dir(major));
        rImage.sConic = rMajor - rMinor <= 1e-12 * rMajor ? IwConic::Circle(gp_Circ(frame, rMajor))
                                                          : IwConic::Ellipse(gp_Elips(frame, rMajor, rMinor));
        rImage.dScale = 1;
        rImage.dShift = -t0;
    }
    rImage.hCurve = rImage.sConic.MakeGeom();
    return true;
}

// The image of the curve on a planar face across the direction, cut by the face's boundary.
bool OntoPlane(const IwConic& crCurve, double dFirst, double dLast, const gp_Dir& crDirection,
               const IwAnalyticFace& crFace, double dMinLength, std::vector<IwCurvePiece>& rPieces) {
    Image image;
    if (!ProjectConic(crCurve, crFace.Plane(), crDirection, image))
        return false;
    const IwConic& c = image.sConic;
    const double lo = image.dScale * dFirst + image.dShift, hi = image.dScale * dLast + image.dShift;
    std::vector<IwConicCrossing> crossings;
    for (const IwAnalyticEdge& e : crFace.Edges()) {
        std::vector<gp_Pnt> points;
        if (!IwConicsMeetInPlane(crFace.Plane(), c, e.sConic, points))
            return false;
        for (const gp_Pnt& p : points) {
            double te = e.sConic.Parameter(p);
            if (!e.Holds(te) || e.sConic.Distance(p) > kOnCurve || c.Distance(p) > kOnCurve)
                continue;
            double s = c.Parameter(p);
            if (IwNearlyTangent(c.Tangent(s), e.sConic.Tangent(te)))
                return false;
            if (c.IsPeriodic())
                s = ElCLib::InPeriod(s, lo, lo + 2 * M_PI);
            crossings.push_back({s, p});
        }
    }
    std::vector<std::pair<double, double>> ranges;
    if (!IwInsidePieces(
            GeomAdaptor_Curve(image.hCurve), crossings, lo, hi, kMerge, dMinLength,
            [&](const gp_Pnt& p) { return crFace.Classify(p); }, ranges))
        return false;
    for (const auto& [f, l] : ranges)
        rPieces.push_back({image.hCurve, f, l});
    return true;
}

// The lines along the direction through the points where the curve passes over a wall, whose outline
// seen along the direction is crOutline, cut by the wall's boundary.
bool OntoWall(const IwConic& crCurve, double dFirst, double dLast, const gp_Dir& crDirection,
              const IwAnalyticFace& crFace, const IwConic& crOutline, double dMinLength,
              std::vector<IwCurvePiece>& rPieces) {
    const gp_Pln view(crOutline.Value(0), crDirection);
    Image image;
    if (!ProjectConic(crCurve, view, crDirection, image))
        return false;
    std::vector<gp_Pnt> points;
    if (!IwConicsMeetInPlane(view, image.sConic, crOutline, points))
        return false;
    for (const gp_Pnt& q : points) {
        const double s = image.sConic.Parameter(q);
        if (image.sConic.Distance(q) > kOnCurve || crOutline.Distance(q) > kOnCurve)
            continue;
        if (IwNearlyTangent(image.sConic.Tangent(s), crOutline.Tangent(crOutline.Parameter(q))))
            return false;
        double t = (s - image.dShift) / image.dScale;
        if (crCurve.IsPeriodic())
            t = ElCLib::InPeriod(t, dFirst - 1e-12, dFirst - 1e-12 + 2 * M_PI);
        if (t < dFirst - 1e-12 || t > dLast + 1e-12)
            continue;
        const gp_Lin line(crCurve.Value(t), crDirection);
        // The plane through the line across the wall meets the wall's edges on the line (and, on a
        // cylinder, on the line opposite).
        gp_Dir across;
        if (crFace.Type() == GeomAbs_Plane) {
            across = crOutline.sLine.Direction();
        } else {
            const gp_Lin axis(crFace.Cylinder().Axis());
            const gp_Vec radial = axis.Normal(line.Location()).Direction();
            across = gp_Dir(gp_Vec(crDirection).Crossed(radial));
        }
        const gp_Pln cut(line.Location(), across);
        std::vector<IwConicCrossing> crossings;
        for (const IwAnalyticEdge& e : crFace.Edges()) {
            if (e.sConic.eType == GeomAbs_Line && e.sConic.sLine.Direction().IsParallel(crDirection, 1e-9)) {
                if (e.sConic.sLine.Distance(line.Location()) < kOnCurve)
                    return false; // the line runs along the edge
                continue;
            }
            std::vector<double> params;
            if (!IwEdgeMeetsSurface(
                    e, IntAna_Quadric(cut), [&](const gp_Pnt& p) { return cut.Distance(p); }, params))
                return false;
            for (double te : params) {
                const gp_Pnt p = e.sConic.Value(te);
                if (line.Distance(p) > kOnCurve)
                    continue;
                if (IwNearlyTangent(gp_Vec(crDirection), e.sConic.Tangent(te)))
                    return false;
                crossings.push_back({ElCLib::Parameter(line, p), p});
            }
        }
        if (crossings.empty())
            continue;
        double bottom = crossings.front().t, top = bottom;
        for (const IwConicCrossing& c : crossings)
            bottom = std::min(bottom, c.t), top = std::max(top, c.t);
        const Handle(Geom_Curve) hAlong = IwConic::Line(line).MakeGeom();
        std::vector<std::pair<double, double>> ranges;
        if (!IwInsidePieces(
                GeomAdaptor_Curve(hAlong), crossings, bottom, top, kMerge, dMinLength,
                [&](const gp_Pnt& p) { return crFace.Classify(p); }, ranges))
            return false;
        for (const auto& [f, l] : ranges)
            rPieces.push_back({hAlong, f, l});
    }
    return true;
}

} // namespace

bool IwAnalyticParallelProjection(IwContext& crContext, const Handle(Geom_Curve) & hCurve, double dFirst,
                                  double dLast, const gp_Dir& crDirection, const TopoDS_Shape& crTarget,
                                  double dMinLength, IwTArray<IwCurve*>& rCurves) {
    IwConic curve;
    if (hCurve.IsNull() || !(dFirst < dLast) ||
        !IwConicOfCurve(GeomAdaptor_Curve(hCurve, dFirst, dLast), curve))
        return false;
    std::vector<IwAnalyticFace> faces;
    if (!IwReadAnalyticFaces(crTarget, faces))
        return false;
    std::vector<IwCurvePiece> pieces;
    for (const IwAnalyticFace& f : faces) {
        bool bDone = false;
        if (f.Type() == GeomAbs_Plane) {
            const gp_Dir& n = f.Plane().Axis().Direction();
            const double dn = std::abs(crDirection.Dot(n));
            if (dn < kAlong)
                bDone = OntoWall(curve, dFirst, dLast, crDirection, f,
                                 IwConic::Line(gp_Lin(f.Plane().Location(), n.Crossed(crDirection))),
                                 dMinLength, pieces);
            else if (dn >= kSteep)
                bDone = OntoPlane(curve, dFirst, dLast, crDirection, f, dMinLength, pieces);
        } else if (f.Type() == GeomAbs_Cylinder) {
            const gp_Ax1& axis = f.Cylinder().Axis();
            if (gp_Vec(axis.Direction()).Crossed(gp_Vec(crDirection)).Magnitude() < kAlong)
                bDone = OntoWall(
                    curve, dFirst, dLast, crDirection, f,
                    IwConic::Circle(gp_Circ(gp_Ax2(axis.Location(), crDirection), f.Cylinder().Radius())),
                    dMinLength, pieces);
        }
        if (!bDone)
            return false;
    }
    return IwAddPieceCurves(crContext, pieces, rCurves);
}
