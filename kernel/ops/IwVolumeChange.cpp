#include "kernel/ops/IwVolumeChange.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_MapOfOrientedShape.hxx>
#include <TopoDS.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What a face contributes: the flux of (x - p) / 3 out through it and its vector area (the integral of
// its outward normal).
struct FaceFlux {
    double volume = 0;
    gp_XYZ area{0, 0, 0};
};

// Half the integral of (x - p) x dx along the edge the way it runs (backwards when reversed); false for
// curves other than lines and circles, and for edges of neither orientation.
bool HalfMoment(const TopoDS_Edge& edge, const gp_XYZ& p, gp_XYZ& rMoment) {
    if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED)
        return false;
    BRepAdaptor_Curve curve(edge);
    const double t0 = curve.FirstParameter(), t1 = curve.LastParameter();
    const gp_XYZ a = curve.Value(t0).XYZ() - p, b = curve.Value(t1).XYZ() - p;
    gp_XYZ moment;
    switch (curve.GetType()) {
    case GeomAbs_Line:
        moment = a ^ b;
        break;
    case GeomAbs_Circle: {
        // x = c + r (cos t X + sin t Y): (x - p) x dx = (c - p) x dx + r^2 (X x Y) dt.
        const gp_Circ circle = curve.Circle();
        const gp_XYZ c = circle.Location().XYZ() - p;
        moment =
            (c ^ (b - a)) + circle.Axis().Direction().XYZ() * (circle.Radius() * circle.Radius() * (t1 - t0));
        break;
    }
    default:
        return false;
    }
    rMoment = (edge.Orientation() == TopAbs_REVERSED ? -0.5 : 0.5) * moment;
    return true;
}

// A plane: its vector area is half the moment of its boundary, and x - p has the same component along the
// normal all over it.
bool PlaneFlux(const TopoDS_Face& face, const gp_Pln& plane, const gp_XYZ& p, FaceFlux& rFlux) {
    for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
        gp_XYZ moment;
        if (!HalfMoment(TopoDS::Edge(e.Current()), p, moment))
            return false;
        rFlux.area += moment;
    }
    rFlux.volume = (plane.Location().XYZ() - p).Dot(rFlux.area) / 3;
    return true;
}

// A cylinder x = c + v Z + r n(u), n(u) = cos u X + sin u Y, its normal n(u) and dA = r du dv: over the
// face's domain D, the vector area r ∫∫ n(u) and the flux r/3 ∫∫ (r + (c - p)·n(u)), each by Green's
// theorem an integral of dv along the boundary's parameter lines, of F(u) = sin u X - cos u Y (F' = n) and
// of u. Only lines of constant u or v are integrated.
bool CylinderFlux(const TopoDS_Face& face, const gp_Cylinder& cylinder, const gp_XYZ& p, FaceFlux& rFlux) {
    if (!cylinder.Position().Direct())
        return false;
    const gp_XYZ x = cylinder.XAxis().Direction().XYZ(), y = cylinder.YAxis().Direction().XYZ();
    const double r = cylinder.Radius();
    // The domain as the surface runs, the face's orientation applied after.
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    double uArea = 0;
    gp_XYZ fArea(0, 0, 0);
    for (TopExp_Explorer e(forward, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (edge.Orientation() != TopAbs_FORWARD && edge.Orientation() != TopAbs_REVERSED)
            return false;
        double a, b;
        const Handle(Geom2d_Curve) trace = BRep_Tool::CurveOnSurface(edge, forward, a, b);
        if (trace.IsNull() || Handle(Geom2d_Line)::DownCast(trace).IsNull())
            return false;
        gp_Pnt2d from = trace->Value(a), to = trace->Value(b);
        if (edge.Orientation() == TopAbs_REVERSED)
            std::swap(from, to);
        const double du = to.X() - from.X(), dv = to.Y() - from.Y();
        if (du == 0) {
            const double u = from.X();
            uArea += u * dv;
            fArea += (x * std::sin(u) - y * std::cos(u)) * dv;
        } else if (dv != 0)
            return false;
    }
    const double sign = face.Orientation() == TopAbs_REVERSED ? -1 : 1;
    rFlux.area = fArea * (sign * r);
    rFlux.volume = sign * r * (r * uArea + (cylinder.Location().XYZ() - p).Dot(fArea)) / 3;
    return true;
}

bool FluxOf(const TopoDS_Face& face, const gp_XYZ& p, FaceFlux& rFlux) {
    if (face.Orientation() != TopAbs_FORWARD && face.Orientation() != TopAbs_REVERSED)
        return false;
    BRepAdaptor_Surface surface(face, Standard_False);
    switch (surface.GetType()) {
    case GeomAbs_Plane:
        return PlaneFlux(face, surface.Plane(), p, rFlux);
    case GeomAbs_Cylinder:
        return CylinderFlux(face, surface.Cylinder(), p, rFlux);
    default:
        return false;
    }
}

// The faces of one shape not among the other's.
std::vector<TopoDS_Face> FacesNotIn(const TopoDS_Shape& shape, const TopTools_MapOfOrientedShape& others) {
    std::vector<TopoDS_Face> out;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
        if (!others.Contains(f.Current()))
            out.push_back(TopoDS::Face(f.Current()));
    return out;
}

double VolumeOf(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

} // namespace

IwVolumeChange VolumeChange(const TopoDS_Shape& before, const TopoDS_Shape& after) {
    IwVolumeChange change;
    TopTools_MapOfOrientedShape beforeFaces, afterFaces;
    for (TopExp_Explorer f(before, TopAbs_FACE); f.More(); f.Next())
        beforeFaces.Add(f.Current());
    for (TopExp_Explorer f(after, TopAbs_FACE); f.More(); f.Next())
        afterFaces.Add(f.Current());
    const std::vector<TopoDS_Face> lost = FacesNotIn(before, afterFaces),
                                   gained = FacesNotIn(after, beforeFaces);
    // About the middle of the faces that changed, so that the terms stay of their size.
    gp_XYZ p(0, 0, 0);
    int points = 0;
    for (const std::vector<TopoDS_Face>* faces : {&lost, &gained})
        for (const TopoDS_Face& face : *faces)
            for (TopExp_Explorer v(face, TopAbs_VERTEX); v.More(); v.Next(), ++points)
                p += BRep_Tool::Pnt(TopoDS::Vertex(v.Current())).XYZ();
    if (points > 0)
        p /= points;
    gp_XYZ area(0, 0, 0);
    double areaScale = 0;
    for (const std::vector<TopoDS_Face>* faces : {&lost, &gained}) {
        const double sign = faces == &lost ? 1 : -1;
        for (const TopoDS_Face& face : *faces) {
            FaceFlux flux;
            if (!FluxOf(face, p, flux))
                return IwVolumeChange();
            change.lost += sign * flux.volume;
            change.scale = std::max(change.scale, std::abs(flux.volume));
            area += sign * flux.area;
            areaScale = std::max(areaScale, flux.area.Modulus());
        }
    }
    change.exact = true;
    change.closes = area.Modulus() <= 1e-9 * areaScale;
    return change;
}

bool LosesExactly(const TopoDS_Shape& before, const TopoDS_Shape& after, double volume) {
    const IwVolumeChange change = VolumeChange(before, after);
    if (change.exact)
        return change.closes &&
               std::abs(change.lost - volume) <= 1e-9 * std::max(change.scale, std::abs(volume));
    const double was = VolumeOf(before), is = VolumeOf(after);
    return std::abs(was - volume - is) <= 1e-9 * std::max(std::abs(was), std::abs(is));
}
