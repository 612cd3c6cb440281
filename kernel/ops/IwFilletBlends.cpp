// Blends OpenCASCADE does not roll: sections of continuity 1 to 3, and constant-distance contacts. First
// on straight edges between planar faces, where every section across the edge is the same: the contact
// lines come from the rolling ball of the solver's radius (or lie at the solver's distance from the edge),
// the section is the generator's curve between them, and the prism of the region between the edge and the
// section, run past both ends of the edge, is cut from a convex edge or added to a concave one; where the
// round of such edges ends in planes square to them, its faces are replaced by the blends instead, with no
// boolean (ReplaceRoundSections). Then on
// edges with curved faces or curved edges: sections at stations along the edge, lofted into the solid that
// is cut from a convex edge or added to a concave one (MakeCurvedBlendTool). Other edges are refused.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools_History.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_IntCS.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/ops/IwFilletExecutive.h"
#include "kernel/ops/IwFilletRounds.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"

namespace {

bool PlaneOf(const TopoDS_Face& face, gp_Pln& plane) {
    Handle(Geom_Plane) surface = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    if (surface.IsNull())
        return false;
    plane = surface->Pln();
    return true;
}

IwPoint3d FromGp(const gp_Pnt& p) {
    return IwPoint3d(p.X(), p.Y(), p.Z());
}

// The solver's section between the two contacts, or null.
Handle(Geom_Curve)
    SectionBetween(const IwFilletSolver& solver, IwContext& context, const IwFilletContact ends[2]) {
    std::unique_ptr<IwBSplineCurve> section(
        solver.GetCrossSectionGenerator()->CreateSection(context, ends[0], ends[1]));
    return section ? section->GetGeomCurve() : Handle(Geom_Curve)();
}

// The prism the blend of one edge removes (or adds), and whether it is removed.
struct BlendTool {
    TopoDS_Shape prism;
    bool cut = true;
};

bool MakeBlendTool(const TopoDS_Shape& shape, const TopoDS_Edge& edge, const TopTools_ListOfShape& faces,
                   const IwFilletSolver& solver, IwContext& context, BlendTool& tool) {
    BRepAdaptor_Curve line(edge);
    if (line.GetType() != GeomAbs_Line || faces.Extent() != 2)
        return false;
    gp_Pln planes[2];
    if (!PlaneOf(TopoDS::Face(faces.First()), planes[0]) || !PlaneOf(TopoDS::Face(faces.Last()), planes[1]))
        return false;
    const gp_Pnt e0 = line.Value(line.FirstParameter()), e1 = line.Value(line.LastParameter());
    const double length = e0.Distance(e1);
    if (!(length > 1e-9))
        return false;
    const gp_Dir along(gp_Vec(e0, e1));
    // The rolling ball's contact lines: the edges of the round OpenCASCADE makes that run along the edge.
    BRepFilletAPI_MakeFillet round(shape);
    round.Add(solver.GetDistance(), edge);
    round.Build();
    if (!round.IsDone())
        return false;
    const TopTools_ListOfShape& generated = round.Generated(edge);
    if (generated.IsEmpty())
        return false;
    gp_Pnt contact[2];
    bool found[2] = {false, false};
    for (TopExp_Explorer it(generated.First(), TopAbs_EDGE); it.More(); it.Next()) {
        BRepAdaptor_Curve c(TopoDS::Edge(it.Current()));
        if (c.GetType() != GeomAbs_Line || c.Line().Direction().IsParallel(along, 1e-9) == Standard_False)
            continue;
        const gp_Pnt mid = c.Value(0.5 * (c.FirstParameter() + c.LastParameter()));
        for (int i = 0; i < 2; ++i)
            if (planes[i].Distance(mid) < 1e-7 && planes[1 - i].Distance(mid) > 1e-7) {
                // The contact in the section through the edge's start.
                const gp_Vec offset(e0, mid);
                contact[i] = mid.Translated(-gp_Vec(along) * offset.Dot(gp_Vec(along)));
                found[i] = true;
            }
    }
    if (!found[0] || !found[1])
        return false;
    if (solver.IsConstantDistance()) {
        const double distance = solver.GetDistance();
        for (gp_Pnt& c : contact) {
            const gp_Vec away(e0, c);
            if (!(away.Magnitude() > 1e-12))
                return false;
            c = e0.Translated(away.Normalized() * distance);
        }
    }
    IwFilletContact ends[2];
    for (int i = 0; i < 2; ++i) {
        const gp_Vec toEdge(contact[i], e0);
        if (!(toEdge.Magnitude() > 1e-12))
            return false;
        ends[i].point = FromGp(contact[i]);
        const gp_Dir d(toEdge);
        ends[i].across = IwVector3d(d.X(), d.Y(), d.Z());
        const gp_Dir n = planes[i].Axis().Direction();
        ends[i].normal = IwVector3d(n.X(), n.Y(), n.Z());
        ends[i].curvature = ends[i].curvatureRate = 0; // planes
    }
    Handle(Geom_Curve) sectionCurve = SectionBetween(solver, context, ends);
    if (sectionCurve.IsNull())
        return false;
    const double margin = std::max(contact[0].Distance(e0), contact[1].Distance(e0));
    BRepBuilderAPI_MakeWire wire;
    wire.Add(BRepBuilderAPI_MakeEdge(e0, contact[0]).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(sectionCurve).Edge());
    wire.Add(BRepBuilderAPI_MakeEdge(contact[1], e0).Edge());
    if (!wire.IsDone())
        return false;
    BRepBuilderAPI_MakeFace face(wire.Wire(), Standard_True);
    if (!face.IsDone())
        return false;
    gp_Trsf back;
    back.SetTranslation(gp_Vec(along) * -margin);
    const TopoDS_Shape start = BRepBuilderAPI_Transform(face.Face(), back, Standard_True).Shape();
    tool.prism = BRepPrimAPI_MakePrism(start, gp_Vec(along) * (length + 2 * margin)).Shape();
    // Convex edges hold material between the edge and the section; concave ones do not.
    const gp_Pnt inside =
        sectionCurve->Value(0.5 * (sectionCurve->FirstParameter() + sectionCurve->LastParameter()))
            .Translated(gp_Vec(along) * (0.5 * length));
    const gp_Pnt probe = gp_Pnt((inside.XYZ() + e0.Translated(gp_Vec(along) * (0.5 * length)).XYZ()) * 0.5);
    BRepClass3d_SolidClassifier classifier(shape, probe, 1e-7);
    tool.cut = classifier.State() == TopAbs_IN;
    return true;
}

// The surface of the face with its normal pointing out of the material.
struct FaceSurface {
    Handle(Geom_Surface) surface;
    bool reversed = false;

    // The closest point of the surface to p, its outward unit normal there; false when none.
    bool Project(const gp_Pnt& p, gp_Pnt& rOn, gp_Dir& rNormal) const {
        GeomAPI_ProjectPointOnSurf project(p, surface);
        if (project.NbPoints() == 0)
            return false;
        double u, v;
        project.LowerDistanceParameters(u, v);
        GeomLProp_SLProps props(surface, u, v, 1, 1e-9);
        if (!props.IsNormalDefined())
            return false;
        rOn = props.Value();
        rNormal = reversed ? props.Normal().Reversed() : props.Normal();
        return true;
    }
};

// A contact on the face at p in the section plane of normal `along`: leaving the face towards the edge
// point e, with the face's normal curvature along that direction and its rate of change by arc length
// (from the face's points a step and two steps on).
bool CurvedContact(const FaceSurface& face, const gp_Pnt& p, const gp_Dir& along, const gp_Pnt& e,
                   double step, IwFilletContact& rContact) {
    gp_Pnt on;
    gp_Dir n;
    if (!face.Project(p, on, n))
        return false;
    gp_Vec across = gp_Vec(along).Crossed(gp_Vec(n));
    if (across.Magnitude() < 1e-12)
        return false;
    if (across.Dot(gp_Vec(on, e)) < 0)
        across.Reverse();
    across.Normalize();
    // κ from the face's departure from its tangent line: ½ κ h² along the normal.
    const auto curvatureAt = [&](const gp_Pnt& from, const gp_Vec& dir, double h, double& k) {
        gp_Pnt at, q;
        gp_Dir nFrom, nq;
        if (!face.Project(from, at, nFrom) || !face.Project(at.Translated(dir * h), q, nq))
            return false;
        k = 2 * gp_Vec(at, q).Dot(gp_Vec(nFrom)) / (h * h);
        return true;
    };
    double k0 = 0, k1 = 0;
    if (!curvatureAt(on, across, step, k0) || !curvatureAt(on.Translated(across * step), across, step, k1))
        return false;
    rContact.point = FromGp(on);
    rContact.across = IwVector3d(across.X(), across.Y(), across.Z());
    rContact.normal = IwVector3d(n.X(), n.Y(), n.Z());
    rContact.curvature = k0;
    rContact.curvatureRate = (k1 - k0) / step;
    return true;
}

// The point of the curves nearest to p where they cross the plane, within the reach of p, or false.
bool CrossingNearest(const std::vector<Handle(Geom_Curve)>& curves, const gp_Pln& plane, const gp_Pnt& p,
                     double reach, gp_Pnt& rOut) {
    double best = reach;
    for (const Handle(Geom_Curve) & curve : curves) {
        GeomAPI_IntCS crossing(curve, new Geom_Plane(plane));
        if (!crossing.IsDone())
            continue;
        const double slack = 1e-9 * std::max(1.0, curve->LastParameter() - curve->FirstParameter());
        for (int i = 1; i <= crossing.NbPoints(); ++i) {
            // Only the curve's own stretch: the crossing may be found on the curve it was cut from.
            double u, v, w;
            crossing.Parameters(i, u, v, w);
            if (curve->IsPeriodic())
                w = ElCLib::InPeriod(w, curve->FirstParameter() - slack,
                                     curve->FirstParameter() - slack + curve->Period());
            if (w < curve->FirstParameter() - slack || w > curve->LastParameter() + slack)
                continue;
            if (crossing.Point(i).Distance(p) < best)
                best = crossing.Point(i).Distance(p), rOut = crossing.Point(i);
        }
    }
    return best < reach;
}

// The centre of the rolling ball of the radius in the section plane (point e, normal `along`) touching
// both faces on the side `side` of their outward normals (-1: inside the material, a convex edge), found
// from the guess by moving it onto both offset tangent planes in turn; false when it does not settle.
bool BallCentre(const FaceSurface faces[2], const gp_Pnt& e, const gp_Dir& along, double radius, double side,
                gp_Pnt& rCentre) {
    gp_Pnt c = rCentre;
    const double tolerance = 1e-9 * std::max(1.0, radius);
    for (int pass = 0; pass < 50; ++pass) {
        gp_Pnt on[2];
        gp_Dir n[2];
        for (int j = 0; j < 2; ++j)
            if (!faces[j].Project(c, on[j], n[j]))
                return false;
        // n_j · x = n_j · on_j + side r, along · x = along · e.
        const gp_Vec rows[3] = {gp_Vec(n[0]), gp_Vec(n[1]), gp_Vec(along)};
        const double rhs[3] = {gp_Vec(on[0].XYZ()).Dot(rows[0]) + side * radius,
                               gp_Vec(on[1].XYZ()).Dot(rows[1]) + side * radius,
                               gp_Vec(e.XYZ()).Dot(rows[2])};
        const double residual = std::max(std::abs(rhs[0] - gp_Vec(c.XYZ()).Dot(rows[0])),
                                         std::abs(rhs[1] - gp_Vec(c.XYZ()).Dot(rows[1])));
        if (pass > 0 && residual < tolerance) {
            rCentre = c;
            return true;
        }
        const double det = rows[0].Dot(rows[1].Crossed(rows[2]));
        if (!(std::abs(det) > 1e-9))
            return false;
        const gp_Vec x = (rows[1].Crossed(rows[2]) * rhs[0] + rows[2].Crossed(rows[0]) * rhs[1] +
                          rows[0].Crossed(rows[1]) * rhs[2]) /
                         det;
        c = gp_Pnt(x.XYZ());
    }
    return false;
}

// The plane of the face at the end vertex of an open edge that is neither of the edge's two faces, with
// its normal pointing out of the material; false when there is not exactly one such face or it is not
// planar.
bool EndPlane(const TopTools_IndexedDataMapOfShapeListOfShape& vertexFaces, const TopoDS_Vertex& vertex,
              const TopTools_ListOfShape& faces, gp_Pln& rPlane) {
    const int at = vertexFaces.FindIndex(vertex);
    if (at == 0)
        return false;
    TopoDS_Face end;
    TopTools_MapOfShape seen;
    for (TopTools_ListIteratorOfListOfShape it(vertexFaces(at)); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Value());
        if (face.IsSame(faces.First()) || face.IsSame(faces.Last()) || !seen.Add(face))
            continue;
        if (!end.IsNull())
            return false;
        end = face;
    }
    if (end.IsNull() || !PlaneOf(end, rPlane))
        return false;
    if (end.Orientation() == TopAbs_REVERSED)
        rPlane = gp_Pln(rPlane.Location(), rPlane.Axis().Direction().Reversed());
    return true;
}

double VolumeOfShape(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// The shape less what lies beyond the plane (on its normal's side); false when the cut fails.
bool CutBeyond(TopoDS_Shape& rShape, const gp_Pln& plane) {
    Bnd_Box box;
    BRepBndLib::Add(rShape, box);
    if (box.IsVoid())
        return false;
    const double size = 4 * std::sqrt(box.SquareExtent()) + 1;
    const gp_Ax3& axes = plane.Position();
    const gp_Pnt corner =
        plane.Location().Translated(gp_Vec(axes.XDirection()) * -size + gp_Vec(axes.YDirection()) * -size);
    const gp_Ax2 frame(corner, axes.Direction(), axes.XDirection());
    BRepAlgoAPI_Cut cut(rShape, BRepPrimAPI_MakeBox(frame, 2 * size, 2 * size, size).Shape());
    if (!cut.IsDone() || cut.HasErrors() || cut.Shape().IsNull())
        return false;
    rShape = cut.Shape();
    return true;
}

// The blend of an edge with a curved face or a curved edge: the rolling ball's contact curves (or those at
// the solver's distance from the edge) give a section in the plane across the edge at stations along it.
// On a convex edge each section closes with the tangent lines of the faces from its contacts to where they
// meet, and the solid lofted through the closed sections is cut; on a concave edge it closes behind the
// faces, inside the material, and the loft is added. An open edge's loft ends in the sections through its
// ends where the end faces are square to it; where an end face is a plane slanted to it, the loft runs on
// past that plane (the ball rolled on along the edge's extension) and the end face cuts the blend: the
// boolean does on a convex edge, and a concave edge's tool is cut back to the plane first. Refused (false)
// where a concave edge's material is too thin behind the faces, and where an end face is neither square
// nor a plane that crosses the edge clearly.
bool MakeCurvedBlendTool(const TopoDS_Shape& shape, const TopoDS_Edge& edge,
                         const TopTools_ListOfShape& faces, const IwFilletSolver& solver, IwContext& context,
                         BlendTool& tool) {
    if (faces.Extent() != 2)
        return false;
    FaceSurface surfaces[2];
    int k = 0;
    for (TopTools_ListIteratorOfListOfShape it(faces); it.More(); it.Next(), ++k) {
        const TopoDS_Face& face = TopoDS::Face(it.Value());
        surfaces[k].surface = BRep_Tool::Surface(face);
        surfaces[k].reversed = face.Orientation() == TopAbs_REVERSED;
    }
    BRepFilletAPI_MakeFillet round(shape);
    round.Add(solver.GetDistance(), edge);
    round.Build();
    if (!round.IsDone() || round.Generated(edge).IsEmpty())
        return false;
    // The contact edges: the blend's edges lying on one face and off the other.
    std::vector<Handle(Geom_Curve)> contacts[2];
    for (TopTools_ListIteratorOfListOfShape g(round.Generated(edge)); g.More(); g.Next())
        for (TopExp_Explorer it(g.Value(), TopAbs_EDGE); it.More(); it.Next()) {
            double a, b;
            Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(it.Current()), a, b);
            if (c.IsNull())
                continue;
            const gp_Pnt mid = c->Value(0.5 * (a + b));
            for (int i = 0; i < 2; ++i) {
                GeomAPI_ProjectPointOnSurf on(mid, surfaces[i].surface), off(mid, surfaces[1 - i].surface);
                if (on.NbPoints() && on.LowerDistance() < 1e-6 &&
                    (!off.NbPoints() || off.LowerDistance() > 1e-6))
                    contacts[i].push_back(new Geom_TrimmedCurve(c, a, b));
            }
        }
    if (contacts[0].empty() || contacts[1].empty())
        return false;
    BRepAdaptor_Curve line(edge);
    const double t0 = line.FirstParameter(), t1 = line.LastParameter();
    const bool closed = BRep_Tool::IsClosed(edge) || line.Value(t0).Distance(line.Value(t1)) < 1e-9;
    // An open edge's ends: square when the round's contacts end in the section through the end, else
    // slanted, with the end face's plane.
    struct End {
        double t;
        bool slanted = false;
        gp_Pln plane;
    };
    End ends[2];
    ends[0].t = t0;
    ends[1].t = t1;
    if (!closed) {
        TopTools_IndexedDataMapOfShapeListOfShape vertexFaces;
        TopExp::MapShapesAndAncestors(shape, TopAbs_VERTEX, TopAbs_FACE, vertexFaces);
        const TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
        const TopoDS_Vertex vertices[2] = {TopExp::FirstVertex(forward), TopExp::LastVertex(forward)};
        for (int i = 0; i < 2; ++i) {
            gp_Pnt e;
            gp_Vec d;
            line.D1(ends[i].t, e, d);
            if (d.Magnitude() < 1e-12)
                return false;
            const gp_Pln plane(e, gp_Dir(d));
            bool square = true;
            for (const auto& side : contacts) {
                double nearest = 1e300;
                for (const Handle(Geom_Curve) & c : side)
                    for (double u : {c->FirstParameter(), c->LastParameter()})
                        nearest = std::min(nearest, c->Value(u).Distance(e));
                bool inPlane = false;
                for (const Handle(Geom_Curve) & c : side)
                    for (double u : {c->FirstParameter(), c->LastParameter()})
                        inPlane = inPlane || (c->Value(u).Distance(e) <= nearest + 1e-9 &&
                                              plane.Distance(c->Value(u)) < 1e-6);
                square = square && inPlane;
            }
            if (square)
                continue;
            // A slanted end: a plane crossing the edge at least 10 degrees away from running along it,
            // with the edge leaving the material through it.
            if (vertices[i].IsNull() || !EndPlane(vertexFaces, vertices[i], faces, ends[i].plane))
                return false;
            const gp_Dir outward = ends[i].plane.Axis().Direction();
            const gp_Dir onward = i == 0 ? gp_Dir(d.Reversed()) : gp_Dir(d);
            if (!(outward.Dot(onward) > std::sin(10 * std::numbers::pi / 180)))
                return false;
            ends[i].slanted = true;
        }
    }
    const int nStations = 33;
    const double step = 1e-3 * solver.GetDistance();
    struct Station {
        gp_Pnt e;
        IwFilletContact ends[2];
        Handle(Geom_Curve) section;
        double t = 0;
        bool own = true; // within the edge, not past a slanted end
        gp_Pnt centre;   // the ball's, for the next station's guess
    };
    // The contacts and section of a station at t, from the round's contacts or, given a ball side, by
    // rolling the ball on from the guess.
    double reach = 1e300;
    // A station at e across `along`.
    const auto fillStation = [&](const gp_Pnt& e, const gp_Dir& along, const double* side,
                                 const gp_Pnt& guess, Station& station) {
        station.e = e;
        station.own = side == nullptr;
        gp_Pnt c[2];
        if (side) {
            station.centre = guess;
            if (!BallCentre(surfaces, e, along, solver.GetDistance(), *side, station.centre))
                return false;
            for (int j = 0; j < 2; ++j) {
                gp_Dir n;
                if (!surfaces[j].Project(station.centre, c[j], n))
                    return false;
            }
        } else {
            const gp_Pln plane(e, along);
            for (int j = 0; j < 2; ++j)
                if (!CrossingNearest(contacts[j], plane, e, reach, c[j]))
                    return false;
        }
        for (int j = 0; j < 2; ++j) {
            if (solver.IsConstantDistance()) {
                // At the distance from the edge, along the face: a step towards the ball's contact,
                // projected onto the face and drawn to the distance again.
                gp_Dir n;
                for (int pass = 0; pass < 4; ++pass) {
                    gp_Vec away(e, c[j]);
                    if (away.Magnitude() < 1e-12 ||
                        !surfaces[j].Project(e.Translated(away.Normalized() * solver.GetDistance()), c[j], n))
                        return false;
                }
            }
            if (!CurvedContact(surfaces[j], c[j], along, e, step, station.ends[j]))
                return false;
        }
        station.section = SectionBetween(solver, context, station.ends);
        return !station.section.IsNull();
    };
    const auto makeStation = [&](double t, Station& station) {
        gp_Pnt e;
        gp_Vec d;
        line.D1(t, e, d);
        station.t = t;
        return d.Magnitude() > 1e-12 && fillStation(e, gp_Dir(d), nullptr, gp_Pnt(), station);
    };
    std::vector<Station> stations;
    const int nOwn = closed ? nStations - 1 : nStations;
    // The contacts lie within twice the middle section's reach of the edge: a rim that turns further than
    // half a turn crosses the section plane again on its far side.
    {
        Station middle;
        if (!makeStation(t0 + (t1 - t0) * (nStations / 2) / (nStations - 1), middle))
            return false;
        reach = 2 * std::max(middle.e.Distance(middle.ends[0].point.ToPnt()),
                             middle.e.Distance(middle.ends[1].point.ToPnt()));
    }
    for (int i = 0; i < nOwn; ++i) {
        Station station;
        // The round ends on a slanted end face: its contacts stop short of the end sections there.
        if (!makeStation(t0 + (t1 - t0) * i / (nStations - 1), station)) {
            if (!(i == 0 || i + 1 == nOwn) || closed)
                return false;
            continue;
        }
        stations.push_back(station);
    }
    if (stations.size() < 3)
        return false;
    const auto middleOf = [](const Handle(Geom_Curve) & c) {
        return c->Value(0.5 * (c->FirstParameter() + c->LastParameter()));
    };
    const Station& middle = stations[stations.size() / 2];
    const gp_Pnt probe((middleOf(middle.section).XYZ() + middle.e.XYZ()) * 0.5);
    BRepClass3d_SolidClassifier classifier(shape, probe, 1e-7);
    const bool convex = classifier.State() == TopAbs_IN;
    if (!convex && classifier.State() != TopAbs_OUT)
        return false;
    // Past a slanted end the ball rolls on, inside the material on a convex edge, from the last station's
    // contacts, until a whole section lies beyond the end plane.
    if (ends[0].slanted || ends[1].slanted) {
        const double side = convex ? -1 : 1, radius = solver.GetDistance();
        for (Station& station : stations) {
            gp_Vec n0(station.ends[0].normal.x, station.ends[0].normal.y, station.ends[0].normal.z),
                n1(station.ends[1].normal.x, station.ends[1].normal.y, station.ends[1].normal.z);
            station.centre =
                gp_Pnt((station.ends[0].point.ToPnt().XYZ() + station.ends[1].point.ToPnt().XYZ() +
                        (n0 + n1).XYZ() * (side * radius)) *
                       0.5);
        }
        const double spacing = (t1 - t0) / (nStations - 1);
        for (int i = 0; i < 2; ++i) {
            if (!ends[i].slanted)
                continue;
            // On along the edge's curve carried on past its end.
            std::vector<Station> beyond;
            const Station& last = i == 0 ? stations.front() : stations.back();
            const double lastT = last.t;
            gp_Pnt guess = last.centre;
            gp_Pnt v;
            gp_Vec d;
            line.D1(ends[i].t, v, d);
            // The end's own section, where the round's contacts stop short of it: the ball rolled on.
            if (std::abs(lastT - ends[i].t) > 1e-12 * std::max(1.0, std::abs(t1 - t0))) {
                Station station;
                if (!fillStation(v, gp_Dir(d), &side, guess, station))
                    return false;
                station.t = ends[i].t;
                station.own = true;
                guess = station.centre;
                if (i == 0)
                    stations.insert(stations.begin(), station);
                else
                    stations.push_back(station);
            }
            const gp_Pln& plane = ends[i].plane;
            const auto beyondBy = [&](const gp_Pnt& p) {
                return gp_Vec(plane.Location(), p).Dot(gp_Vec(plane.Axis().Direction()));
            };
            // Wholly beyond: the section and the edge point, by a margin; a curve turning back towards the
            // plane ends the run at the section farthest past it, which must still be clear of it.
            bool past = false;
            double farthest = -1e300;
            for (int n = 1; n <= nStations && (!past || n <= 2); ++n) {
                Station station;
                gp_Pnt e;
                gp_Vec dn;
                const double t = ends[i].t + (i == 0 ? -n : n) * spacing;
                line.D1(t, e, dn);
                if (dn.Magnitude() < 1e-12 || !fillStation(e, gp_Dir(dn), &side, guess, station))
                    return false;
                station.t = t;
                guess = station.centre;
                const Handle(Geom_Curve)& section = station.section;
                double least = beyondBy(station.e);
                for (int s = 0; s <= 8; ++s)
                    least =
                        std::min(least, beyondBy(section->Value(
                                            section->FirstParameter() +
                                            (section->LastParameter() - section->FirstParameter()) * s / 8)));
                if (least < farthest) {
                    past = farthest > 0.02 * radius;
                    break;
                }
                farthest = least;
                past = least > 0.25 * radius;
                beyond.push_back(station);
            }
            if (!past)
                return false;
            if (i == 0)
                stations.insert(stations.begin(), beyond.rbegin(), beyond.rend());
            else
                stations.insert(stations.end(), beyond.begin(), beyond.end());
        }
    }
    // How deep a concave edge's tool reaches into the material behind the faces: four times the faces'
    // bending away from the chord between the edge and a contact (½ κ (L/2)²), at least a twentieth of the
    // size; checked to stay inside the material.
    double depth = 0.05 * solver.GetDistance();
    for (const Station& station : stations)
        for (const IwFilletContact& end : station.ends) {
            const double length = station.e.Distance(end.point.ToPnt());
            depth = std::max(depth, 0.5 * std::abs(end.curvature) * length * length);
        }
    // A concave edge's reach is checked at the middle section and at the first and last of its own: those
    // next to the ends of an open edge, whose end sections lie in the end faces.
    size_t firstChecked = 0, lastChecked = stations.size() - 1;
    while (firstChecked < lastChecked && !stations[firstChecked].own)
        ++firstChecked;
    while (lastChecked > firstChecked && !stations[lastChecked].own)
        --lastChecked;
    if (!closed && lastChecked > firstChecked + 2)
        ++firstChecked, --lastChecked;
    std::vector<TopoDS_Wire> wires;
    for (size_t i = 0; i < stations.size(); ++i) {
        const Station& station = stations[i];
        const gp_Pnt a = station.ends[0].point.ToPnt(), b = station.ends[1].point.ToPnt();
        const gp_Vec ta(station.ends[0].across.x, station.ends[0].across.y, station.ends[0].across.z),
            tb(station.ends[1].across.x, station.ends[1].across.y, station.ends[1].across.z);
        BRepBuilderAPI_MakeWire wire;
        wire.Add(BRepBuilderAPI_MakeEdge(station.section).Edge());
        if (convex) {
            // The section closes with the faces' tangent lines to where they meet (a + s ta = b + u tb),
            // which for a convex edge run outside the material that goes.
            const double c = ta.Dot(tb), det = 1 - c * c;
            if (!(det > 1e-9))
                return false;
            const gp_Vec ab(a, b);
            const double sa = (ab.Dot(ta) - c * ab.Dot(tb)) / det;
            if (!(sa > 0))
                return false;
            const gp_Pnt corner = a.Translated(ta * sa);
            wire.Add(BRepBuilderAPI_MakeEdge(b, corner).Edge());
            wire.Add(BRepBuilderAPI_MakeEdge(corner, a).Edge());
        } else {
            // A concave edge's tangent lines run inside the material: the section closes behind the faces
            // instead, from each contact down its face's normal and across behind the edge, so the tool
            // fills the whole gap between the faces and the section and overlaps only material.
            const gp_Vec na(station.ends[0].normal.x, station.ends[0].normal.y, station.ends[0].normal.z),
                nb(station.ends[1].normal.x, station.ends[1].normal.y, station.ends[1].normal.z);
            gp_Vec inward = -(na + nb);
            if (inward.Magnitude() < 1e-9)
                return false;
            inward.Normalize();
            const gp_Pnt aIn = a.Translated(-na * depth), bIn = b.Translated(-nb * depth),
                         behind = station.e.Translated(inward * depth);
            // Checked at the first, middle and last of the edge's own sections.
            const bool checked = i == firstChecked || i == lastChecked || i == stations.size() / 2;
            if (checked)
                for (const gp_Pnt& p : {aIn, bIn, behind}) {
                    BRepClass3d_SolidClassifier inside(shape, p, 1e-7);
                    if (inside.State() != TopAbs_IN)
                        return false;
                }
            wire.Add(BRepBuilderAPI_MakeEdge(b, bIn).Edge());
            wire.Add(BRepBuilderAPI_MakeEdge(bIn, behind).Edge());
            wire.Add(BRepBuilderAPI_MakeEdge(behind, aIn).Edge());
            wire.Add(BRepBuilderAPI_MakeEdge(aIn, a).Edge());
        }
        if (!wire.IsDone())
            return false;
        wires.push_back(wire.Wire());
    }
    BRepOffsetAPI_ThruSections loft(Standard_True, Standard_False, 1e-6);
    loft.CheckCompatibility(Standard_False);
    for (const TopoDS_Wire& wire : wires)
        loft.AddWire(wire);
    if (closed)
        loft.AddWire(wires.front());
    loft.Build();
    if (!loft.IsDone() || loft.Shape().IsNull())
        return false;
    tool.prism = loft.Shape();
    tool.cut = convex;
    // Material a concave edge's tool adds past a slanted end face is cut off at that face's plane.
    if (!convex)
        for (const End& end : ends)
            if (end.slanted && !CutBeyond(tool.prism, end.plane))
                return false;
    return true;
}

// Whether the section from a to b lies in the plane of the triangle (a, e, b), within it, and runs on from
// a towards b all the way: then it crosses neither itself nor the corner's sides (lines e a and e b) but at
// its ends, and stays within the larger of |e a| and |e b| of e. Shown for a polynomial Bezier curve by its
// poles, which hold it (and its derivative, all of whose poles lead towards b) in their convex hull, and
// which all bear on every point between its ends, b keeping it off the line e a and a off e b. False
// (not shown) for any other curve, or a pole outside the triangle by more than the tolerance.
bool SectionFitsCorner(const Handle(Geom_Curve) & curve, const gp_Pnt& a, const gp_Pnt& e, const gp_Pnt& b,
                       double tolerance) {
    Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve);
    if (spline.IsNull() || spline->IsRational() || spline->NbKnots() != 2 || spline->NbPoles() < 2)
        return false;
    const gp_Vec ea(e, a), eb(e, b), ab(a, b);
    gp_Vec normal = ea.Crossed(eb);
    // Not a sliver: each corner of the triangle well off the opposite side.
    const double twiceArea = normal.Magnitude();
    if (!(twiceArea > 1e3 * tolerance * std::max({ea.Magnitude(), eb.Magnitude(), ab.Magnitude()})))
        return false;
    normal /= twiceArea;
    // Signed distances on the triangle's side of each of its edges.
    const auto inside = [&](const gp_Pnt& p) {
        const gp_Vec ep(e, p), ap(a, p);
        return std::abs(ep.Dot(normal)) <= tolerance &&
               ea.Crossed(ep).Dot(normal) >= -tolerance * ea.Magnitude() &&
               ep.Crossed(eb).Dot(normal) >= -tolerance * eb.Magnitude() &&
               ab.Crossed(ap).Dot(normal) >= -tolerance * ab.Magnitude();
    };
    const TColgp_Array1OfPnt& poles = spline->Poles();
    if (poles(poles.Lower()).Distance(a) > tolerance || poles(poles.Upper()).Distance(b) > tolerance)
        return false;
    for (int k = poles.Lower(); k <= poles.Upper(); ++k) {
        if (!inside(poles(k)))
            return false;
        if (k > poles.Lower() && !(gp_Vec(poles(k - 1), poles(k)).Dot(ab) > 0))
            return false;
    }
    return true;
}

// The surface S(u, v) = curve(u) + v along for v from v0 to v1: a B-spline surface of degree 1 in v for a
// B-spline curve, which is what the display mesher and the kernel take in directly; else the extrusion.
Handle(Geom_Surface)
    SweptStraight(const Handle(Geom_Curve) & curve, const gp_Dir& along, double v0, double v1) {
    Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve);
    if (spline.IsNull() || !(v1 > v0))
        return new Geom_SurfaceOfLinearExtrusion(curve, along);
    const int n = spline->NbPoles();
    TColgp_Array2OfPnt poles(1, n, 1, 2);
    TColStd_Array2OfReal weights(1, n, 1, 2);
    for (int i = 1; i <= n; ++i) {
        const gp_Pnt p = spline->Pole(i);
        poles(i, 1) = p.Translated(gp_Vec(along) * v0);
        poles(i, 2) = p.Translated(gp_Vec(along) * v1);
        weights(i, 1) = weights(i, 2) = spline->Weight(i);
    }
    TColStd_Array1OfReal uKnots(1, spline->NbKnots()), vKnots(1, 2);
    TColStd_Array1OfInteger uMults(1, spline->NbKnots()), vMults(1, 2);
    spline->Knots(uKnots);
    spline->Multiplicities(uMults);
    vKnots(1) = v0, vKnots(2) = v1;
    vMults(1) = vMults(2) = 2;
    if (spline->IsRational())
        return new Geom_BSplineSurface(poles, weights, uKnots, vKnots, uMults, vMults, spline->Degree(), 1,
                                       spline->IsPeriodic());
    return new Geom_BSplineSurface(poles, uKnots, vKnots, uMults, vMults, spline->Degree(), 1,
                                   spline->IsPeriodic());
}

// The curve's trace in the planar face, given to the edge: the same B-spline with its poles in the plane's
// parameters (the plane maps space to its parameters affinely, so a curve in the plane is traced exactly);
// false for a curve of another kind or a face of another surface.
bool TraceInPlane(const TopoDS_Edge& edge, const Handle(Geom_Curve) & curve, const TopoDS_Face& face,
                  double tol) {
    const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(curve);
    TopLoc_Location location;
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, location));
    if (spline.IsNull() || plane.IsNull())
        return false;
    const gp_Trsf toPlane = location.Transformation().Inverted();
    TColgp_Array1OfPnt2d poles(1, spline->NbPoles());
    for (int j = 1; j <= spline->NbPoles(); ++j) {
        double u, v;
        ElSLib::Parameters(plane->Pln(), spline->Pole(j).Transformed(toPlane), u, v);
        poles(j) = gp_Pnt2d(u, v);
    }
    const Handle(Geom2d_BSplineCurve) trace =
        spline->IsRational()
            ? new Geom2d_BSplineCurve(poles, *spline->Weights(), spline->Knots(), spline->Multiplicities(),
                                      spline->Degree(), spline->IsPeriodic())
            : new Geom2d_BSplineCurve(poles, spline->Knots(), spline->Multiplicities(), spline->Degree(),
                                      spline->IsPeriodic());
    BRep_Builder().UpdateEdge(edge, trace, face, tol);
    return true;
}

// The blends of straight edges between planar faces whose rounds each end in two planes square to the
// edge, made without a boolean: the round OpenCASCADE rolls (for constant distances its chamfer of the
// distance) has for each such edge one face between two contact lines and two arcs (lines) in the end
// faces; that face is replaced by the generator's section swept
// along the edge between the same contact lines, and each arc by the section at its end. False (nothing
// made) when an edge or its round does not have that shape, or a face made or rebuilt is not valid.
bool ReplaceRoundSections(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                          const std::vector<const IwFilletSolver*>& solvers,
                          const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces, IwContext& context,
                          TopoDS_Shape& rResult, Handle(BRepTools_History) & rHistory) {
    // Constant distances take the contact lines of the chamfer of that distance on both faces, the
    // others those of the rolling ball.
    const bool distance = !solvers.empty() && solvers.front()->IsConstantDistance();
    std::vector<std::array<gp_Pln, 2>> planes(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
        if (solvers[i]->IsConstantDistance() != distance ||
            BRepAdaptor_Curve(edges[i]).GetType() != GeomAbs_Line)
            return false;
        const int at = edgeFaces.FindIndex(edges[i]);
        if (at == 0)
            return false;
        const TopTools_ListOfShape& faces = edgeFaces(at);
        if (faces.Extent() != 2 || !PlaneOf(TopoDS::Face(faces.First()), planes[i][0]) ||
            !PlaneOf(TopoDS::Face(faces.Last()), planes[i][1]))
            return false;
    }
    // The round built directly where it can be, else rolled.
    TopoDS_Shape rounded;
    Handle(BRepTools_History) roundHistory;
    std::vector<double> radii;
    for (const IwFilletSolver* solver : solvers)
        radii.push_back(solver->GetDistance());
    const bool direct = !distance && RoundSquareEndedEdges(shape, edges, radii, rounded, roundHistory);
    if (!direct) {
        std::unique_ptr<BRepFilletAPI_LocalOperation> round;
        if (distance) {
            auto chamfer = std::make_unique<BRepFilletAPI_MakeChamfer>(shape);
            for (size_t i = 0; i < edges.size(); ++i)
                chamfer->Add(radii[i], radii[i], edges[i],
                             TopoDS::Face(edgeFaces.FindFromKey(edges[i]).First()));
            round = std::move(chamfer);
        } else {
            auto ball = std::make_unique<BRepFilletAPI_MakeFillet>(shape);
            for (size_t i = 0; i < edges.size(); ++i)
                ball->Add(radii[i], edges[i]);
            round = std::move(ball);
        }
        round->Build();
        if (!round->IsDone())
            return false;
        rounded = round->Shape();
        TopTools_ListOfShape args;
        args.Append(shape);
        roundHistory = new BRepTools_History(args, *round);
    }
    TopTools_IndexedDataMapOfShapeListOfShape roundEdgeFaces;
    TopExp::MapShapesAndAncestors(rounded, TopAbs_EDGE, TopAbs_FACE, roundEdgeFaces);
    BRepTools_ReShape reshape;
    std::vector<TopoDS_Shape> madeShapes;
    BRep_Builder builder;
    const double tol = 1e-7;
    for (size_t i = 0; i < edges.size(); ++i) {
        const TopTools_ListOfShape& generated = roundHistory->Generated(edges[i]);
        if (generated.Extent() != 1 || generated.First().ShapeType() != TopAbs_FACE)
            return false;
        // The round face as it lies in the shell (its orientation facing out).
        TopoDS_Face roundFace;
        for (TopExp_Explorer f(rounded, TopAbs_FACE); f.More() && roundFace.IsNull(); f.Next())
            if (f.Current().IsSame(generated.First()))
                roundFace = TopoDS::Face(f.Current());
        if (roundFace.IsNull())
            return false;
        BRepAdaptor_Curve line(edges[i]);
        const gp_Dir along = line.Line().Direction();
        std::vector<TopoDS_Edge> contactLines, arcs;
        for (TopExp_Explorer e(roundFace, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            BRepAdaptor_Curve c(edge);
            if (c.GetType() == GeomAbs_Line && c.Line().Direction().IsParallel(along, 1e-9))
                contactLines.push_back(edge);
            else if (c.GetType() == (distance ? GeomAbs_Line : GeomAbs_Circle))
                arcs.push_back(edge); // the round's arc or the chamfer's line across at an end
            else
                return false;
        }
        if (contactLines.size() != 2 || arcs.size() != 2)
            return false;
        // Each arc in a plane square to the edge: the end face beside the round face.
        TopoDS_Face endFaces[2];
        for (int j = 0; j < 2; ++j) {
            const TopoDS_Edge& arc = arcs[j];
            const int at = roundEdgeFaces.FindIndex(arc);
            if (at == 0)
                return false;
            const TopTools_ListOfShape& beside = roundEdgeFaces(at);
            if (beside.Extent() != 2)
                return false;
            const TopoDS_Face& end =
                TopoDS::Face(beside.First().IsSame(roundFace) ? beside.Last() : beside.First());
            gp_Pln plane;
            if (!PlaneOf(end, plane) || !plane.Axis().Direction().IsParallel(along, 1e-9))
                return false;
            endFaces[j] = end;
        }
        // The contacts at the first arc: which lies on which face, and the edge point in that section.
        const TopoDS_Vertex arcEnds[2] = {TopExp::FirstVertex(arcs[0], true),
                                          TopExp::LastVertex(arcs[0], true)};
        TopoDS_Vertex onFace[2];
        for (const TopoDS_Vertex& v : arcEnds)
            for (int k = 0; k < 2; ++k)
                if (planes[i][k].Distance(BRep_Tool::Pnt(v)) < tol &&
                    planes[i][1 - k].Distance(BRep_Tool::Pnt(v)) > tol)
                    onFace[k] = v;
        if (onFace[0].IsNull() || onFace[1].IsNull())
            return false;
        const gp_Pnt a = BRep_Tool::Pnt(onFace[0]), b = BRep_Tool::Pnt(onFace[1]);
        const gp_Pnt e0 = line.Value(line.FirstParameter());
        const gp_Pnt e = e0.Translated(gp_Vec(along) * gp_Vec(e0, a).Dot(gp_Vec(along)));
        IwFilletContact ends[2];
        const gp_Pnt contact[2] = {a, b};
        for (int k = 0; k < 2; ++k) {
            const gp_Vec toEdge(contact[k], e);
            if (!(toEdge.Magnitude() > 1e-12))
                return false;
            const gp_Dir d(toEdge), n = planes[i][k].Axis().Direction();
            ends[k].point = FromGp(contact[k]);
            ends[k].across = IwVector3d(d.X(), d.Y(), d.Z());
            ends[k].normal = IwVector3d(n.X(), n.Y(), n.Z());
        }
        Handle(Geom_Curve) section = SectionBetween(*solvers[i], context, ends);
        if (section.IsNull())
            return false;
        // A direct round's end faces hold nothing else within its reach of the corner: a section in the
        // corner's triangle, running on from a to b, fits them as the arc did.
        const bool fits = direct && SectionFitsCorner(section, a, e, b, tol);
        const double u0 = section->FirstParameter(), u1 = section->LastParameter();
        // The other arc: the same contacts a length along the edge.
        const TopoDS_Vertex far[2] = {TopExp::FirstVertex(arcs[1], true), TopExp::LastVertex(arcs[1], true)};
        const double length = gp_Vec(a, BRep_Tool::Pnt(far[0])).Dot(gp_Vec(along));
        const gp_Vec shift = gp_Vec(along) * length;
        TopoDS_Vertex farOnFace[2];
        for (const TopoDS_Vertex& v : far)
            for (int k = 0; k < 2; ++k)
                if (BRep_Tool::Pnt(v).Distance(contact[k].Translated(shift)) < tol)
                    farOnFace[k] = v;
        if (farOnFace[0].IsNull() || farOnFace[1].IsNull() || !(std::abs(length) > tol))
            return false;
        Handle(Geom_Curve) farSection = Handle(Geom_Curve)::DownCast(section->Translated(shift));
        // The blend surface S(u, v) = section(u) + v along, and its four edges.
        Handle(Geom_Surface) surface =
            SweptStraight(section, along, std::min(0.0, length), std::max(0.0, length));
        TopoDS_Edge near = BRepBuilderAPI_MakeEdge(section, onFace[0], onFace[1], u0, u1).Edge();
        TopoDS_Edge away = BRepBuilderAPI_MakeEdge(farSection, farOnFace[0], farOnFace[1], u0, u1).Edge();
        TopoDS_Face blend;
        builder.MakeFace(blend, surface, tol);
        const auto isoV = [&](const TopoDS_Edge& edge, double v) {
            builder.UpdateEdge(edge, new Geom2d_Line(gp_Pnt2d(0, v), gp_Dir2d(1, 0)), blend, tol);
        };
        isoV(near, 0);
        isoV(away, length);
        // The contact lines at u0 (on the first face) and u1, v from their own parameters.
        TopoDS_Edge sides[2];
        for (const TopoDS_Edge& c : contactLines) {
            double f, l;
            Handle(Geom_Line) g = Handle(Geom_Line)::DownCast(BRep_Tool::Curve(c, f, l));
            if (g.IsNull())
                return false;
            const int k = planes[i][0].Distance(g->Value(0.5 * (f + l))) < tol ? 0 : 1;
            const double dv = g->Position().Direction().Dot(along);
            const double v0 = gp_Vec(contact[k], g->Value(0)).Dot(gp_Vec(along));
            builder.UpdateEdge(
                c, new Geom2d_Line(gp_Pnt2d(k == 0 ? u0 : u1, v0), gp_Dir2d(0, dv > 0 ? 1 : -1)), blend, tol);
            sides[k] = c;
        }
        if (sides[0].IsNull() || sides[1].IsNull())
            return false;
        // Counter-clockwise in (u, v) when length > 0: near forward, side 1 up, away back, side 0 down.
        const auto oriented = [](const TopoDS_Edge& edge, bool forward) {
            return TopoDS::Edge(edge.Oriented(forward ? TopAbs_FORWARD : TopAbs_REVERSED));
        };
        const auto runsUp = [&](const TopoDS_Edge& c) {
            double f, l;
            return Handle(Geom_Line)::DownCast(BRep_Tool::Curve(c, f, l))->Position().Direction().Dot(along) >
                   0;
        };
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        builder.Add(wire, oriented(near, true));
        builder.Add(wire, oriented(sides[1], runsUp(sides[1])));
        builder.Add(wire, oriented(away, false));
        builder.Add(wire, oriented(sides[0], !runsUp(sides[0])));
        if (length < 0)
            wire.Reverse();
        builder.Add(blend, wire);
        // Facing out as the round did, judged at the middle of both.
        BRepAdaptor_Surface mine(blend), theirs(roundFace);
        gp_Pnt p;
        gp_Vec du, dv, tu, tv;
        mine.D1(0.5 * (u0 + u1), 0.5 * length, p, du, dv);
        const double ru = 0.5 * (theirs.FirstUParameter() + theirs.LastUParameter()),
                     rv = 0.5 * (theirs.FirstVParameter() + theirs.LastVParameter());
        gp_Pnt q;
        theirs.D1(ru, rv, q, tu, tv);
        gp_Vec nMine = du.Crossed(dv), nTheirs = tu.Crossed(tv);
        if (roundFace.Orientation() == TopAbs_REVERSED)
            nTheirs.Reverse();
        if (nMine.Magnitude() < 1e-12 || nTheirs.Magnitude() < 1e-12)
            return false;
        if (nMine.Dot(nTheirs) < 0)
            blend.Reverse();
        // The arcs' end faces are planes: the sections' traces in them are exact, the poles taken into
        // the planes' parameters (otherwise every reader of the faces projects them again).
        if (!TraceInPlane(near, section, endFaces[0], tol) ||
            !TraceInPlane(away, farSection, endFaces[1], tol))
            return false;
        const auto sameWay = [](const TopoDS_Edge& arc, const TopoDS_Vertex& first) {
            return TopExp::FirstVertex(TopoDS::Edge(arc.Oriented(TopAbs_FORWARD))).IsSame(first);
        };
        reshape.Replace(arcs[0].Oriented(TopAbs_FORWARD),
                        near.Oriented(sameWay(arcs[0], onFace[0]) ? TopAbs_FORWARD : TopAbs_REVERSED));
        reshape.Replace(arcs[1].Oriented(TopAbs_FORWARD),
                        away.Oriented(sameWay(arcs[1], farOnFace[0]) ? TopAbs_FORWARD : TopAbs_REVERSED));
        reshape.Replace(roundFace, blend);
        if (!fits)
            madeShapes.insert(madeShapes.end(), {near, away, blend});
    }
    // Edges and faces are replaced; nothing below an edge is, so the vertices are not walked.
    TopoDS_Shape result = reshape.Apply(rounded, TopAbs_EDGE);
    if (result.IsNull())
        return false;
    // Only the faces made or rebuilt here are checked, and of those only the ones whose sections were not
    // seen to fit: the blends and the end faces with their new edges.
    TopTools_MapOfShape changed;
    for (const TopoDS_Shape& made : madeShapes)
        changed.Add(made);
    for (TopExp_Explorer f(result, TopAbs_FACE); f.More() && !changed.IsEmpty(); f.Next()) {
        bool touched = changed.Contains(f.Current());
        for (TopExp_Explorer e(f.Current(), TopAbs_EDGE); e.More() && !touched; e.Next())
            touched = changed.Contains(e.Current());
        if (touched && !BRepCheck_Analyzer(f.Current()).IsValid())
            return false;
    }
    rHistory = roundHistory;
    rHistory->Merge(reshape.History());
    rResult = result;
    return true;
}

} // namespace

IwStatus IwFilletExecutive::DoBlendFilleting() {
    try {
        const IwOcctImage& image = ToTopoDS(*m_pBrep);
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        TopExp::MapShapesAndAncestors(image.m_sShape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        std::vector<TopoDS_Edge> edges;
        std::vector<const IwFilletSolver*> solvers;
        for (const auto& pSolver : m_solvers) {
            IwEdge* pEdge = pSolver->GetEdgeuse()->GetEdge();
            size_t index = 0;
            while (index < m_pBrep->GetEdgeCount() && m_pBrep->GetEdge(index) != pEdge)
                ++index;
            if (index == m_pBrep->GetEdgeCount())
                return IW_ERR_BAD_ARGUMENT;
            edges.push_back(image.m_edges[index]);
            solvers.push_back(pSolver.get());
        }
        {
            TopoDS_Shape result;
            Handle(BRepTools_History) hHistory;
            bool replaced = false;
            try {
                replaced = ReplaceRoundSections(image.m_sShape, edges, solvers, edgeFaces,
                                                m_pBrep->GetContext(), result, hHistory);
            } catch (const Standard_Failure&) {
                replaced = false; // the tools below then
            }
            if (replaced) {
                m_solvers.clear();
                IwOcctHistory history{hHistory, {&image}};
                return UpdateFromTopoDS(*m_pBrep, result, history) ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
            }
        }
        // Otherwise each edge's blend tool is cut from the solid (or added to it) in turn.
        std::vector<BlendTool> tools;
        for (size_t k = 0; k < edges.size(); ++k) {
            const IwFilletSolver* pSolver = solvers[k];
            const TopoDS_Edge& edge = edges[k];
            const int at = edgeFaces.FindIndex(edge);
            BlendTool tool;
            if (at == 0 ||
                (!MakeBlendTool(image.m_sShape, edge, edgeFaces(at), *pSolver, m_pBrep->GetContext(), tool) &&
                 !MakeCurvedBlendTool(image.m_sShape, edge, edgeFaces(at), *pSolver, m_pBrep->GetContext(),
                                      tool)))
                return IW_ERR_NOT_SUPPORTED;
            tools.push_back(tool);
        }
        TopoDS_Shape shape = image.m_sShape;
        Handle(BRepTools_History) hHistory;
        double volume = VolumeOfShape(shape);
        for (const BlendTool& tool : tools) {
            TopTools_ListOfShape args, with;
            args.Append(shape);
            with.Append(tool.prism);
            const double held = VolumeOfShape(tool.prism);
            std::unique_ptr<BRepAlgoAPI_BooleanOperation> op;
            if (tool.cut)
                op = std::make_unique<BRepAlgoAPI_Cut>();
            else
                op = std::make_unique<BRepAlgoAPI_Fuse>();
            op->SetArguments(args);
            op->SetTools(with);
            op->Build();
            if (!op->IsDone() || op->HasErrors())
                return IW_ERR_OPERATION_FAILED;
            Handle(BRepTools_History) hStep = op->History();
            if (hHistory.IsNull())
                hHistory = hStep;
            else
                hHistory->Merge(hStep);
            shape = op->Shape();
            // A blend takes away (or adds) no more than its tool holds; a boolean that went astray on
            // nearly touching faces does. And it takes away (adds) something: a section that bulges out of
            // the corner makes a tool that only splits the faces.
            const double after = VolumeOfShape(shape), change = tool.cut ? volume - after : after - volume;
            if (!(change > 1e-6 * std::abs(held)) || !(change < held * (1 + 1e-3) + 1e-6 * volume))
                return IW_ERR_OPERATION_FAILED;
            volume = after;
        }
        if (!BRepCheck_Analyzer(shape).IsValid())
            return IW_ERR_OPERATION_FAILED;
        m_solvers.clear();
        IwOcctHistory history{hHistory, {&image}};
        return UpdateFromTopoDS(*m_pBrep, shape, history) ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
