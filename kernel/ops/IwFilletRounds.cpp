#include "kernel/ops/IwFilletRounds.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "kernel/ops/IwVolumeChange.h"

namespace {

constexpr double kTolerance = 1e-7;

// The face's plane with its normal pointing out of the material.
bool OutwardPlane(const TopoDS_Face& face, gp_Pln& rPlane) {
    Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    if (plane.IsNull())
        return false;
    rPlane = plane->Pln();
    if (face.Orientation() == TopAbs_REVERSED)
        rPlane = gp_Pln(rPlane.Location(), rPlane.Axis().Direction().Reversed());
    return true;
}

// The distinct shapes of a map's list.
std::vector<TopoDS_Shape> Distinct(const TopTools_IndexedDataMapOfShapeListOfShape& map,
                                   const TopoDS_Shape& key) {
    std::vector<TopoDS_Shape> out;
    const int at = map.FindIndex(key);
    if (at == 0)
        return out;
    TopTools_MapOfShape seen;
    for (TopTools_ListIteratorOfListOfShape it(map(at)); it.More(); it.Next())
        if (seen.Add(it.Value()))
            out.push_back(it.Value());
    return out;
}

// The orientation of the edge within the face (its first occurrence).
TopAbs_Orientation OrientationIn(const TopoDS_Face& face, const TopoDS_Edge& edge) {
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next())
        if (it.Current().IsSame(edge))
            return it.Current().Orientation();
    return TopAbs_EXTERNAL;
}

// The least distance from p to the edge: exact for a segment, else over dense samples.
double DistanceTo(const TopoDS_Edge& edge, const gp_Pnt& p) {
    BRepAdaptor_Curve curve(edge);
    const double a = curve.FirstParameter(), b = curve.LastParameter();
    if (curve.GetType() == GeomAbs_Line) {
        const double t = std::clamp(ElCLib::Parameter(curve.Line(), p), std::min(a, b), std::max(a, b));
        return curve.Value(t).Distance(p);
    }
    double least = 1e300;
    for (int k = 0; k <= 64; ++k)
        least = std::min(least, curve.Value(a + (b - a) * k / 64).Distance(p));
    return least;
}

// The trace of a straight or circular edge in a planar face, given to the edge when it has none there: the
// plane maps space to its parameters by an orthonormal frame, so a line or a circle in the plane is traced
// exactly by a line or a circle of the same parametrisation (otherwise every reader of the face projects
// the edge again). Nothing is given for a curve of another kind, a curve off the plane, an edge in a place
// of its own, or places that scale.
void TraceInPlane(const TopoDS_Edge& edge, const TopoDS_Face& face) {
    if (!edge.Location().IsIdentity())
        return;
    TopLoc_Location faceLocation, edgeLocation;
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face, faceLocation));
    double first, last;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, edgeLocation, first, last);
    if (plane.IsNull() || curve.IsNull())
        return;
    // The curve in the plane's own space.
    const gp_Trsf toPlane = (faceLocation.Inverted() * edgeLocation).Transformation();
    if (!(std::abs(toPlane.ScaleFactor() - 1) < 1e-12))
        return;
    const Handle(BRep_TEdge) stored = Handle(BRep_TEdge)::DownCast(edge.TShape());
    if (stored.IsNull())
        return;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(stored->Curves()); it.More(); it.Next())
        if (it.Value()->IsCurveOnSurface(plane, faceLocation))
            return; // traced already
    const gp_Pln pln = plane->Pln();
    const gp_Dir &x = pln.Position().XDirection(), &y = pln.Position().YDirection();
    const auto flat = [&](const gp_Dir& d, gp_Dir2d& out) {
        const double u = d.Dot(x), v = d.Dot(y);
        if (!(std::abs(u * u + v * v - 1) < 1e-12))
            return false; // not in the plane
        out = gp_Dir2d(u, v);
        return true;
    };
    const auto at = [&](const gp_Pnt& p, gp_Pnt2d& out) {
        if (pln.Distance(p) > kTolerance)
            return false;
        double u, v;
        ElSLib::Parameters(pln, p, u, v);
        out = gp_Pnt2d(u, v);
        return true;
    };
    Handle(Geom2d_Curve) trace;
    if (const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(curve); !line.IsNull()) {
        const gp_Ax1 axis = line->Position().Transformed(toPlane);
        gp_Pnt2d origin;
        gp_Dir2d direction;
        if (at(axis.Location(), origin) && flat(axis.Direction(), direction))
            trace = new Geom2d_Line(origin, direction);
    } else if (const Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve); !circle.IsNull()) {
        const gp_Ax2 axes = circle->Position().Transformed(toPlane);
        gp_Pnt2d centre;
        gp_Dir2d cx, cy;
        if (at(axes.Location(), centre) && flat(axes.XDirection(), cx) && flat(axes.YDirection(), cy))
            trace = new Geom2d_Circle(gp_Ax22d(centre, cx, cy), circle->Radius());
    }
    if (!trace.IsNull())
        BRep_Builder().UpdateEdge(edge, trace, face, BRep_Tool::Tolerance(edge));
}

// The shape's one solid, its one shell, and who meets whom in the shell.
struct ShellTopology {
    TopoDS_Solid solid;
    TopoDS_Shell shell;
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces, vertexEdges, vertexFaces;

    // False when the shape is not just one solid of one shell.
    bool Init(const TopoDS_Shape& shape) {
        int solids = 0, shells = 0;
        for (TopExp_Explorer it(shape, TopAbs_SOLID); it.More(); it.Next(), ++solids)
            solid = TopoDS::Solid(it.Current());
        if (solids != 1)
            return false;
        for (TopoDS_Iterator it(solid); it.More(); it.Next(), ++shells)
            if (it.Value().ShapeType() == TopAbs_SHELL)
                shell = TopoDS::Shell(it.Value());
        if (shells != 1 || shell.IsNull())
            return false;
        TopExp::MapShapesAndAncestors(shell, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        TopExp::MapShapesAndAncestors(shell, TopAbs_VERTEX, TopAbs_EDGE, vertexEdges);
        TopExp::MapShapesAndAncestors(shell, TopAbs_VERTEX, TopAbs_FACE, vertexFaces);
        return true;
    }
};

// Straight edges to be cut back, by the edge's own shape: the edge and its new end vertices (null where
// an end stays).
using LineCuts = std::map<const TopoDS_TShape*, std::pair<TopoDS_Edge, TopoDS_Vertex[2]>>;

// Each edge of the cuts cut back to its new ends, into rReplaced; false when an edge is no line or the
// cuts at its two ends overlap.
bool CutLinesBack(const LineCuts& cuts, TopTools_DataMapOfShapeShape& rReplaced) {
    for (const auto& [key, entry] : cuts) {
        const TopoDS_Edge& edge = entry.first;
        BRepAdaptor_Curve carrier(edge);
        if (carrier.GetType() != GeomAbs_Line)
            return false;
        Handle(Geom_Line) line = new Geom_Line(carrier.Line());
        const TopoDS_Vertex v0 = entry.second[0].IsNull() ? TopExp::FirstVertex(edge) : entry.second[0];
        const TopoDS_Vertex v1 = entry.second[1].IsNull() ? TopExp::LastVertex(edge) : entry.second[1];
        const double t0 = ElCLib::Parameter(line->Lin(), BRep_Tool::Pnt(v0)),
                     t1 = ElCLib::Parameter(line->Lin(), BRep_Tool::Pnt(v1));
        if (!(t1 - t0 > 10 * kTolerance))
            return false;
        rReplaced.Bind(edge, BRepBuilderAPI_MakeEdge(line, v0, v1, t0, t1).Edge());
    }
    return true;
}

// The shell's faces, those that change replaced by what rebuilt makes of them (recorded in the history as
// modified), the others as they are; a null shell when rebuilt makes nothing of one.
template <class Changes, class Rebuild>
TopoDS_Shell ReplaceFaces(const TopoDS_Shell& shell, Changes changes, Rebuild rebuilt,
                          BRepTools_History& history) {
    BRep_Builder builder;
    TopoDS_Shell made;
    builder.MakeShell(made);
    for (TopoDS_Iterator it(shell); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Value());
        if (!changes(face)) {
            builder.Add(made, face);
            continue;
        }
        const TopoDS_Face replacement = rebuilt(face);
        if (replacement.IsNull())
            return TopoDS_Shell();
        builder.Add(made, replacement);
        history.AddModified(face, replacement);
    }
    return made;
}

// The closed shell as a solid.
TopoDS_Solid SolidOf(TopoDS_Shell shell) {
    shell.Closed(Standard_True);
    BRep_Builder builder;
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    builder.Add(solid, shell);
    return solid;
}

struct Corner {
    TopoDS_Vertex vertex;
    TopoDS_Face end;     // the plane square to the edge there
    TopoDS_Edge side[2]; // from the vertex along faces[k] and the end face
    TopoDS_Vertex contact[2];
    TopoDS_Edge arc; // from contact[a] to contact[b] of the round
};

struct EdgeRound {
    TopoDS_Edge edge;
    int a = 0; // the contact the round's cylinder is parametrised from
    TopoDS_Face faces[2];
    Corner corners[2]; // at the edge's first and last vertex
    TopoDS_Edge lines[2];
    TopoDS_Face face;
};

} // namespace

bool RoundSquareEndedEdges(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                           const std::vector<double>& radii, TopoDS_Shape& rResult,
                           Handle(BRepTools_History) & rHistory) {
    if (edges.empty() || edges.size() != radii.size())
        return false;
    ShellTopology topology;
    if (!topology.Init(shape))
        return false;
    const TopoDS_Solid& solid = topology.solid;
    const TopoDS_Shell& shell = topology.shell;
    const auto& edgeFaces = topology.edgeFaces;
    const auto& vertexEdges = topology.vertexEdges;
    const auto& vertexFaces = topology.vertexFaces;
    BRep_Builder builder;
    std::vector<EdgeRound> rounds(edges.size());
    double removed = 0;
    TopTools_MapOfShape sideFaces, endFaces, corners;
    // The side edges cut back.
    LineCuts cut;
    for (size_t i = 0; i < edges.size(); ++i) {
        EdgeRound& blend = rounds[i];
        blend.edge = edges[i];
        const double r = radii[i];
        BRepAdaptor_Curve line(blend.edge);
        if (line.GetType() != GeomAbs_Line || !(r > kTolerance))
            return false;
        const std::vector<TopoDS_Shape> faces = Distinct(edgeFaces, blend.edge);
        if (faces.size() != 2)
            return false;
        const TopoDS_Edge forward = TopoDS::Edge(blend.edge.Oriented(TopAbs_FORWARD));
        const TopoDS_Vertex ends[2] = {TopExp::FirstVertex(forward), TopExp::LastVertex(forward)};
        const gp_Pnt p0 = BRep_Tool::Pnt(ends[0]), p1 = BRep_Tool::Pnt(ends[1]);
        const double length = p0.Distance(p1);
        if (!(length > 10 * kTolerance))
            return false;
        const gp_Dir along(gp_Vec(p0, p1));
        // Into each face from the edge: the material lies to the left of the edge as the face runs it,
        // seen from outside.
        gp_Pln planes[2];
        gp_Vec into[2];
        for (int k = 0; k < 2; ++k) {
            blend.faces[k] = TopoDS::Face(faces[k]);
            if (endFaces.Contains(blend.faces[k]))
                return false;
            sideFaces.Add(blend.faces[k]);
            const TopAbs_Orientation o = OrientationIn(blend.faces[k], blend.edge);
            if (!OutwardPlane(blend.faces[k], planes[k]) || (o != TopAbs_FORWARD && o != TopAbs_REVERSED))
                return false;
            const gp_Vec tangent = o == TopAbs_FORWARD ? gp_Vec(along) : -gp_Vec(along);
            into[k] = gp_Vec(planes[k].Axis().Direction()).Crossed(tangent);
            // A single wire of straight edges.
            int wires = 0;
            for (TopoDS_Iterator w(blend.faces[k]); w.More(); w.Next())
                ++wires;
            if (wires != 1)
                return false;
            for (TopExp_Explorer e(blend.faces[k], TopAbs_EDGE); e.More(); e.Next())
                if (BRepAdaptor_Curve(TopoDS::Edge(e.Current())).GetType() != GeomAbs_Line)
                    return false;
        }
        // Convex: each face lies below the other's plane; and not near tangency.
        const double cosine = into[0].Dot(into[1]);
        if (!(into[0].Dot(gp_Vec(planes[1].Axis().Direction())) < -1e-6) ||
            !(into[1].Dot(gp_Vec(planes[0].Axis().Direction())) < -1e-6) || !(cosine > -0.996))
            return false;
        const double half = 0.5 * std::acos(std::max(-1.0, std::min(1.0, cosine)));
        const double reach = r / std::tan(half), centreDistance = r / std::sin(half);
        const gp_Vec bisector = (into[0] + into[1]).Normalized();
        // The faces' other vertices lie beyond the contact lines.
        for (int k = 0; k < 2; ++k)
            for (TopExp_Explorer v(blend.faces[k], TopAbs_VERTEX); v.More(); v.Next()) {
                const gp_Pnt q = BRep_Tool::Pnt(TopoDS::Vertex(v.Current()));
                const gp_Vec off(p0, q);
                const double across = (off - gp_Vec(along) * off.Dot(gp_Vec(along))).Magnitude();
                if (across > kTolerance && !(across > reach + 1e-6))
                    return false;
            }
        gp_Pnt contacts[2][2], centres[2];
        for (int c = 0; c < 2; ++c) {
            Corner& corner = blend.corners[c];
            corner.vertex = ends[c];
            if (!corners.Add(corner.vertex))
                return false; // two rounds meet there
            const gp_Pnt p = BRep_Tool::Pnt(corner.vertex);
            const std::vector<TopoDS_Shape> vertexFacesHere = Distinct(vertexFaces, corner.vertex);
            const std::vector<TopoDS_Shape> vertexEdgesHere = Distinct(vertexEdges, corner.vertex);
            if (vertexFacesHere.size() != 3 || vertexEdgesHere.size() != 3)
                return false;
            for (const TopoDS_Shape& f : vertexFacesHere)
                if (!f.IsSame(blend.faces[0]) && !f.IsSame(blend.faces[1]))
                    corner.end = TopoDS::Face(f);
            gp_Pln endPlane;
            if (corner.end.IsNull() || !OutwardPlane(corner.end, endPlane) ||
                !(std::abs(endPlane.Axis().Direction().Dot(along)) > 1 - 1e-12) ||
                sideFaces.Contains(corner.end))
                return false;
            endFaces.Add(corner.end);
            // Nothing else of the end face within the round's reach of the corner, which the arc cuts off.
            for (TopExp_Explorer e(corner.end, TopAbs_EDGE); e.More(); e.Next()) {
                const TopoDS_Edge& other = TopoDS::Edge(e.Current());
                if (TopExp::FirstVertex(other).IsSame(corner.vertex) ||
                    TopExp::LastVertex(other).IsSame(corner.vertex))
                    continue; // the two sides, checked below
                if (!(DistanceTo(other, p) > reach + 1e-6))
                    return false;
            }
            centres[c] = p.Translated(bisector * centreDistance);
            for (int k = 0; k < 2; ++k) {
                contacts[c][k] = p.Translated(into[k] * reach);
                corner.contact[k] = BRepBuilderAPI_MakeVertex(contacts[c][k]);
                for (const TopoDS_Shape& e : vertexEdgesHere) {
                    if (e.IsSame(blend.edge))
                        continue;
                    const std::vector<TopoDS_Shape> around = Distinct(edgeFaces, e);
                    bool inFace = false;
                    for (const TopoDS_Shape& f : around)
                        inFace = inFace || f.IsSame(blend.faces[k]);
                    if (inFace)
                        corner.side[k] = TopoDS::Edge(e);
                }
                if (corner.side[k].IsNull())
                    return false;
                // The side runs from the vertex into the face, past the contact.
                const TopoDS_Edge side = TopoDS::Edge(corner.side[k].Oriented(TopAbs_FORWARD));
                const bool fromStart = TopExp::FirstVertex(side).IsSame(corner.vertex);
                const gp_Pnt far =
                    BRep_Tool::Pnt(fromStart ? TopExp::LastVertex(side) : TopExp::FirstVertex(side));
                const gp_Vec run(p, far);
                if (!(run.Dot(into[k]) > reach + 1e-6) ||
                    run.Crossed(into[k]).Magnitude() > 1e-9 * run.Magnitude())
                    return false;
                auto& entry = cut[corner.side[k].TShape().get()];
                entry.first = side;
                entry.second[fromStart ? 0 : 1] = corner.contact[k];
            }
        }
        // The cylinder, its axis along the edge through the ball's centre, parametrised from contact a to
        // contact b counter-clockwise about the axis.
        const gp_Vec x(centres[0], contacts[0][0]), y = gp_Vec(along).Crossed(x);
        blend.a = gp_Vec(centres[0], contacts[0][1]).Dot(y) < 0 ? 1 : 0;
        const int a = blend.a, b = 1 - a;
        const gp_Dir xDir(gp_Vec(centres[0], contacts[0][a]));
        const gp_Ax3 axes(centres[0], along, xDir);
        const double sweep = std::numbers::pi - 2 * half;
        // The corner between the faces and the arc: the kite of the contacts less the arc's sector.
        removed += length * (r * reach - 0.5 * r * r * sweep);
        Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(axes, r);
        builder.MakeFace(blend.face, surface, kTolerance);
        for (int c = 0; c < 2; ++c) {
            Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(centres[c], along, xDir), r);
            blend.corners[c].arc = BRepBuilderAPI_MakeEdge(circle, blend.corners[c].contact[a],
                                                           blend.corners[c].contact[b], 0, sweep);
            builder.UpdateEdge(blend.corners[c].arc,
                               new Geom2d_Line(gp_Pnt2d(0, c == 0 ? 0 : length), gp_Dir2d(1, 0)), blend.face,
                               kTolerance);
        }
        for (int k = 0; k < 2; ++k) {
            Handle(Geom_Line) contactLine = new Geom_Line(contacts[0][k], along);
            blend.lines[k] = BRepBuilderAPI_MakeEdge(contactLine, blend.corners[0].contact[k],
                                                     blend.corners[1].contact[k], 0, length);
            builder.UpdateEdge(blend.lines[k],
                               new Geom2d_Line(gp_Pnt2d(k == a ? 0 : sweep, 0), gp_Dir2d(0, 1)), blend.face,
                               kTolerance);
        }
        // Counter-clockwise in (u, v): the first arc, the line at b up, the last arc back, the line at a
        // down.
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        builder.Add(wire, blend.corners[0].arc);
        builder.Add(wire, blend.lines[b]);
        builder.Add(wire, blend.corners[1].arc.Reversed());
        builder.Add(wire, blend.lines[a].Reversed());
        builder.Add(blend.face, wire);
        // Its normal points away from the axis, out of the material on a convex edge.
    }
    // The side edges cut back to the contacts; the rounds at both ends of one must not overlap.
    TopTools_DataMapOfShapeShape replaced;
    if (!CutLinesBack(cut, replaced))
        return false;
    // The faces beside the rounds and the end faces, their edges replaced and the arcs in their corners.
    const auto rebuilt = [&](const TopoDS_Face& face) {
        // In place, its edges with their places: its own place would move the new edges. Filled forward:
        // the builder adds to a reversed shape reversed.
        TopoDS_Face made;
        builder.MakeFace(made, BRep_Tool::Surface(face), BRep_Tool::Tolerance(face));
        const bool isEnd = endFaces.Contains(face);
        for (TopoDS_Iterator w(face, Standard_False, Standard_True); w.More(); w.Next()) {
            TopoDS_Wire wire;
            builder.MakeWire(wire);
            for (TopoDS_Iterator e(w.Value(), Standard_False, Standard_True); e.More(); e.Next()) {
                const TopoDS_Edge& edge = TopoDS::Edge(e.Value());
                TopoDS_Shape put = edge;
                if (replaced.IsBound(edge))
                    put = replaced(edge).Oriented(edge.Orientation());
                for (const EdgeRound& blend : rounds)
                    for (int k = 0; k < 2; ++k)
                        if (edge.IsSame(blend.edge) && face.IsSame(blend.faces[k]))
                            put = blend.lines[k].Oriented(edge.Orientation());
                if (!put.IsSame(edge))
                    TraceInPlane(TopoDS::Edge(put), made);
                builder.Add(wire, put);
                if (!isEnd)
                    continue;
                // Where the wire comes to a rounded corner along a side, the arc takes it on to the other.
                const TopoDS_Vertex last = TopExp::LastVertex(edge, Standard_True);
                for (const EdgeRound& blend : rounds)
                    for (const Corner& corner : blend.corners)
                        if (corner.vertex.IsSame(last) && corner.end.IsSame(face))
                            for (int k = 0; k < 2; ++k)
                                if (corner.side[k].IsSame(edge)) {
                                    TraceInPlane(corner.arc, made);
                                    builder.Add(wire, corner.arc.Oriented(k == blend.a ? TopAbs_FORWARD
                                                                                       : TopAbs_REVERSED));
                                }
            }
            wire.Orientation(w.Value().Orientation());
            builder.Add(made, wire);
        }
        made.Orientation(face.Orientation());
        return made;
    };
    rHistory = new BRepTools_History;
    TopoDS_Shell madeShell = ReplaceFaces(
        shell, [&](const TopoDS_Face& face) { return sideFaces.Contains(face) || endFaces.Contains(face); },
        rebuilt, *rHistory);
    for (const EdgeRound& blend : rounds) {
        builder.Add(madeShell, blend.face);
        rHistory->AddGenerated(blend.edge, blend.face);
        rHistory->Remove(blend.edge);
        for (const Corner& corner : blend.corners)
            rHistory->Remove(corner.vertex);
    }
    for (TopTools_DataMapIteratorOfDataMapOfShapeShape it(replaced); it.More(); it.Next())
        rHistory->AddModified(it.Key(), it.Value());
    const TopoDS_Solid madeSolid = SolidOf(madeShell);
    // The solid loses exactly the rounds' corners: a face put together the wrong way round would not.
    if (!LosesExactly(solid, madeSolid, removed))
        return false;
    rResult = madeSolid;
    return true;
}

namespace {

// The least and the greatest distance from p of the points of an edge in a plane through p: exact for a
// segment, for a circle those of its whole round (an arc's lie within them), else over dense samples.
void DistanceRange(const TopoDS_Edge& edge, const gp_Pnt& p, double& rLeast, double& rMost) {
    BRepAdaptor_Curve curve(edge);
    const double a = curve.FirstParameter(), b = curve.LastParameter();
    if (curve.GetType() == GeomAbs_Circle) {
        const double centre = curve.Circle().Location().Distance(p), radius = curve.Circle().Radius();
        rLeast = std::abs(centre - radius);
        rMost = centre + radius;
        return;
    }
    rMost = std::max(curve.Value(a).Distance(p), curve.Value(b).Distance(p));
    if (curve.GetType() == GeomAbs_Line) {
        rLeast = DistanceTo(edge, p);
        return;
    }
    rLeast = 1e300;
    for (int k = 0; k <= 256; ++k) {
        const double d = curve.Value(a + (b - a) * k / 256).Distance(p);
        rLeast = std::min(rLeast, d);
        rMost = std::max(rMost, d);
    }
}

// The least offset along the unit direction from o of the points of an edge: exact for a segment, for a
// circle that of its whole round, else over dense samples.
double LeastOffset(const TopoDS_Edge& edge, const gp_Pnt& o, const gp_Dir& direction) {
    BRepAdaptor_Curve curve(edge);
    const double a = curve.FirstParameter(), b = curve.LastParameter();
    const gp_Vec d(direction);
    if (curve.GetType() == GeomAbs_Circle) {
        const gp_Circ circle = curve.Circle();
        const double x = gp_Vec(circle.XAxis().Direction()).Dot(d),
                     y = gp_Vec(circle.YAxis().Direction()).Dot(d);
        return gp_Vec(o, circle.Location()).Dot(d) - circle.Radius() * std::sqrt(x * x + y * y);
    }
    double least = std::min(gp_Vec(o, curve.Value(a)).Dot(d), gp_Vec(o, curve.Value(b)).Dot(d));
    if (curve.GetType() != GeomAbs_Line)
        for (int k = 1; k < 256; ++k)
            least = std::min(least, gp_Vec(o, curve.Value(a + (b - a) * k / 256)).Dot(d));
    return least;
}

struct RimRound {
    TopoDS_Edge edge;
    TopoDS_Vertex vertex;
    TopoDS_Face plane, cylinder;
    TopoDS_Edge seam; // of the cylinder, through the vertex
    double r = 0;
    gp_Circ circle;
    double first = 0, last = 0;
    int side = 1;      // +1: the plane lies outside the circle (a hole's rim), -1: inside (a boss's top)
    gp_Dir along;      // from the plane into the cylinder, along the axis
    gp_Vec radial;     // from the axis to the vertex
    double axialV = 0; // the cylinder's v per unit along the axis
    TopoDS_Vertex onPlane, onCylinder;
    TopoDS_Edge planeCircle, cylinderCircle, torusSeam;
    TopoDS_Face face;
};

} // namespace

bool RoundCircularRims(const TopoDS_Shape& shape, const std::vector<TopoDS_Edge>& edges,
                       const std::vector<double>& radii, TopoDS_Shape& rResult,
                       Handle(BRepTools_History) & rHistory) {
    constexpr double kPi = std::numbers::pi;
    if (edges.empty() || edges.size() != radii.size())
        return false;
    ShellTopology topology;
    if (!topology.Init(shape))
        return false;
    const TopoDS_Shell& shell = topology.shell;
    const auto& edgeFaces = topology.edgeFaces;
    const auto& vertexEdges = topology.vertexEdges;
    const auto& vertexFaces = topology.vertexFaces;
    std::vector<RimRound> rims(edges.size());
    TopTools_MapOfShape planeFaces, cylinderFaces, vertices;
    std::map<const TopoDS_TShape*, double> roundedRadius;
    // The cylinders' seams cut back.
    LineCuts cut;
    for (size_t i = 0; i < edges.size(); ++i) {
        RimRound& rim = rims[i];
        rim.edge = edges[i];
        rim.r = radii[i];
        if (!(rim.r > kTolerance) || roundedRadius.count(rim.edge.TShape().get()))
            return false;
        roundedRadius[rim.edge.TShape().get()] = rim.r;
        BRepAdaptor_Curve curve(rim.edge);
        rim.first = curve.FirstParameter();
        rim.last = curve.LastParameter();
        if (curve.GetType() != GeomAbs_Circle || !(std::abs(rim.last - rim.first - 2 * kPi) < 1e-9))
            return false;
        rim.circle = curve.Circle();
        const TopoDS_Edge forward = TopoDS::Edge(rim.edge.Oriented(TopAbs_FORWARD));
        rim.vertex = TopExp::FirstVertex(forward);
        if (!rim.vertex.IsSame(TopExp::LastVertex(forward)) || !vertices.Add(rim.vertex))
            return false;
        const std::vector<TopoDS_Shape> faces = Distinct(edgeFaces, rim.edge);
        for (const TopoDS_Shape& f : faces) {
            const TopoDS_Face& face = TopoDS::Face(f);
            if (!face.Location().IsIdentity())
                return false;
            if (!Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face)).IsNull())
                rim.plane = face;
            else if (BRepAdaptor_Surface(face, Standard_False).GetType() == GeomAbs_Cylinder)
                rim.cylinder = face;
        }
        if (faces.size() != 2 || rim.plane.IsNull() || rim.cylinder.IsNull())
            return false;
        planeFaces.Add(rim.plane);
        cylinderFaces.Add(rim.cylinder);
        // The plane square to the circle's axis through it, the cylinder about that axis through it.
        gp_Pln plane;
        OutwardPlane(rim.plane, plane);
        const gp_Dir normal = plane.Axis().Direction(), axis = rim.circle.Axis().Direction();
        const gp_Pnt centre = rim.circle.Location();
        const double radius = rim.circle.Radius();
        const gp_Cylinder cylinder = BRepAdaptor_Surface(rim.cylinder, Standard_False).Cylinder();
        if (!(std::abs(normal.Dot(axis)) > 1 - 1e-12) ||
            std::abs(gp_Vec(plane.Location(), centre).Dot(gp_Vec(normal))) > kTolerance ||
            !(std::abs(cylinder.Axis().Direction().Dot(axis)) > 1 - 1e-12) ||
            gp_Lin(cylinder.Axis()).Distance(centre) > kTolerance ||
            std::abs(cylinder.Radius() - radius) > kTolerance)
            return false;
        const TopAbs_Orientation inPlane = OrientationIn(rim.plane, rim.edge),
                                 inCylinder = OrientationIn(rim.cylinder, rim.edge);
        if ((inPlane != TopAbs_FORWARD && inPlane != TopAbs_REVERSED) ||
            (inCylinder != TopAbs_FORWARD && inCylinder != TopAbs_REVERSED) ||
            BRep_Tool::IsClosed(rim.edge, rim.plane) || BRep_Tool::IsClosed(rim.edge, rim.cylinder))
            return false;
        // Into each face from the rim at its vertex (the material to the left of the edge as the face
        // runs it, seen from outside); convex when each runs away from the other's outside.
        gp_Pnt p;
        gp_Vec tangent;
        curve.D1(rim.first, p, tangent);
        tangent.Normalize();
        rim.radial = gp_Vec(centre, p) / radius;
        const gp_Vec intoPlane = gp_Vec(normal).Crossed(inPlane == TopAbs_FORWARD ? tangent : -tangent);
        double u, v;
        ElSLib::Parameters(cylinder, p, u, v);
        gp_Pnt q;
        gp_Vec du, dv;
        ElSLib::D1(u, v, cylinder, q, du, dv);
        gp_Vec outOfCylinder = du.Crossed(dv).Normalized();
        if (rim.cylinder.Orientation() == TopAbs_REVERSED)
            outOfCylinder.Reverse();
        const gp_Vec intoCylinder = outOfCylinder.Crossed(inCylinder == TopAbs_FORWARD ? tangent : -tangent);
        const double across = intoPlane.Dot(rim.radial);
        rim.side = across > 0 ? 1 : -1;
        if (!(std::abs(across) > 1 - 1e-9) || !(outOfCylinder.Dot(rim.radial) * rim.side < -(1 - 1e-9)) ||
            !(intoCylinder.Dot(gp_Vec(normal)) < -(1 - 1e-9)))
            return false;
        rim.along = normal.Reversed();
        rim.axialV = gp_Vec(rim.along).Dot(gp_Vec(cylinder.Axis().Direction()));
        if (!(radius + rim.side * rim.r > rim.r + 1e-6))
            return false; // the torus would meet its axis
        // The vertex on the rim and the cylinder's seam alone.
        const std::vector<TopoDS_Shape> atVertex = Distinct(vertexEdges, rim.vertex);
        if (atVertex.size() != 2 || Distinct(vertexFaces, rim.vertex).size() != 2)
            return false;
        rim.seam = TopoDS::Edge(atVertex[0].IsSame(rim.edge) ? atVertex[1] : atVertex[0]);
        const TopoDS_Edge seam = TopoDS::Edge(rim.seam.Oriented(TopAbs_FORWARD));
        BRepAdaptor_Curve seamCurve(seam);
        if (!BRep_Tool::IsClosed(rim.seam, rim.cylinder) || seamCurve.GetType() != GeomAbs_Line ||
            !(std::abs(seamCurve.Line().Direction().Dot(axis)) > 1 - 1e-12) ||
            TopExp::FirstVertex(seam).IsSame(TopExp::LastVertex(seam)))
            return false;
        rim.onPlane = BRepBuilderAPI_MakeVertex(p.Translated(rim.radial * (rim.side * rim.r)));
        rim.onCylinder = BRepBuilderAPI_MakeVertex(p.Translated(gp_Vec(rim.along) * rim.r));
        auto& entry = cut[rim.seam.TShape().get()];
        entry.first = seam;
        entry.second[TopExp::FirstVertex(seam).IsSame(rim.vertex) ? 0 : 1] = rim.onCylinder;
    }
    // Each round clear of its faces' other edges, and of the rounds along those.
    for (const RimRound& rim : rims) {
        const gp_Pnt centre = rim.circle.Location();
        const double radius = rim.circle.Radius();
        const auto reachOf = [&](const TopoDS_Shape& edge) {
            const auto it = roundedRadius.find(edge.TShape().get());
            return it == roundedRadius.end() ? 0.0 : it->second;
        };
        for (TopExp_Explorer e(rim.plane, TopAbs_EDGE); e.More(); e.Next()) {
            if (e.Current().IsSame(rim.edge))
                continue;
            double least = 0, most = 0;
            DistanceRange(TopoDS::Edge(e.Current()), centre, least, most);
            const double reach = rim.r + reachOf(e.Current()) + 1e-6;
            if (rim.side > 0 ? !(least > radius + reach) : !(most < radius - reach))
                return false;
        }
        for (TopExp_Explorer e(rim.cylinder, TopAbs_EDGE); e.More(); e.Next()) {
            if (e.Current().IsSame(rim.edge) || e.Current().IsSame(rim.seam))
                continue;
            if (!(LeastOffset(TopoDS::Edge(e.Current()), centre, rim.along) >
                  rim.r + reachOf(e.Current()) + 1e-6))
                return false;
        }
    }
    // The seams cut back to the contacts; the rounds at both ends of one must not overlap.
    BRep_Builder builder;
    TopTools_DataMapOfShapeShape replaced;
    if (!CutLinesBack(cut, replaced))
        return false;
    // The tori, about each rim's axis through the ball's centre circle, and their contact circles.
    for (RimRound& rim : rims) {
        const gp_Vec offset = gp_Vec(rim.along) * rim.r;
        const double radius = rim.circle.Radius(), major = radius + rim.side * rim.r;
        const gp_Ax2 frame = rim.circle.Position();
        rim.planeCircle = BRepBuilderAPI_MakeEdge(new Geom_Circle(frame, major), rim.onPlane, rim.onPlane,
                                                  rim.first, rim.last);
        rim.cylinderCircle = BRepBuilderAPI_MakeEdge(new Geom_Circle(frame.Translated(offset), radius),
                                                     rim.onCylinder, rim.onCylinder, rim.first, rim.last);
        const gp_Ax3 torusFrame(frame.Location().Translated(offset), frame.Direction(), frame.XDirection());
        Handle(Geom_ToroidalSurface) torus = new Geom_ToroidalSurface(torusFrame, major, rim.r);
        // The quarter of the tube facing the rim: v about the tube's centre circle, from its radial
        // direction towards the axis direction.
        const double up = gp_Vec(rim.along).Dot(gp_Vec(frame.Direction()));
        double v0 = std::atan2(-up, -double(rim.side)) - kPi / 4;
        if (v0 < 0)
            v0 += 2 * kPi;
        const double v1 = v0 + kPi / 2;
        const gp_Pnt atV0 = torus->Value(rim.first, v0);
        const bool planeAtV0 = atV0.Distance(BRep_Tool::Pnt(rim.onPlane)) < 1e-6;
        const TopoDS_Vertex& vertex0 = planeAtV0 ? rim.onPlane : rim.onCylinder;
        const TopoDS_Vertex& vertex1 = planeAtV0 ? rim.onCylinder : rim.onPlane;
        if (atV0.Distance(BRep_Tool::Pnt(vertex0)) > 1e-6 ||
            torus->Value(rim.first, v1).Distance(BRep_Tool::Pnt(vertex1)) > 1e-6)
            return false;
        const gp_Pnt tube = torusFrame.Location().Translated(rim.radial * major);
        const gp_Ax2 meridian(tube, gp_Dir(rim.radial.Crossed(gp_Vec(frame.Direction()))),
                              gp_Dir(rim.radial));
        rim.torusSeam = BRepBuilderAPI_MakeEdge(new Geom_Circle(meridian, rim.r), vertex0, vertex1, v0, v1);
        builder.MakeFace(rim.face, torus, kTolerance);
        const TopoDS_Edge& low = planeAtV0 ? rim.planeCircle : rim.cylinderCircle;
        const TopoDS_Edge& high = planeAtV0 ? rim.cylinderCircle : rim.planeCircle;
        builder.UpdateEdge(low, new Geom2d_Line(gp_Pnt2d(0, v0), gp_Dir2d(1, 0)), rim.face, kTolerance);
        builder.UpdateEdge(high, new Geom2d_Line(gp_Pnt2d(0, v1), gp_Dir2d(1, 0)), rim.face, kTolerance);
        builder.UpdateEdge(rim.torusSeam, new Geom2d_Line(gp_Pnt2d(rim.last, 0), gp_Dir2d(0, 1)),
                           new Geom2d_Line(gp_Pnt2d(rim.first, 0), gp_Dir2d(0, 1)), rim.face, kTolerance);
        // Counter-clockwise in (u, v): along the low circle, up the seam at the domain's end, back along
        // the high circle, down the seam at its start. Its normal points away from the tube's centre
        // circle, out of the material on a convex rim.
        TopoDS_Wire wire;
        builder.MakeWire(wire);
        builder.Add(wire, low);
        builder.Add(wire, rim.torusSeam);
        builder.Add(wire, high.Reversed());
        builder.Add(wire, rim.torusSeam.Reversed());
        builder.Add(rim.face, wire);
    }
    // The planes and cylinders, the rims replaced by the contact circles and the seams cut back.
    const auto rebuilt = [&](const TopoDS_Face& face) {
        TopoDS_Face made;
        builder.MakeFace(made, BRep_Tool::Surface(face), BRep_Tool::Tolerance(face));
        for (const RimRound& rim : rims)
            if (face.IsSame(rim.cylinder)) {
                double a, b;
                const Handle(Geom2d_Curve) trace = BRep_Tool::CurveOnSurface(rim.edge, face, a, b);
                if (trace.IsNull())
                    return TopoDS_Face();
                Handle(Geom2d_Curve) moved = Handle(Geom2d_Curve)::DownCast(trace->Copy());
                moved->Translate(gp_Vec2d(0, rim.axialV * rim.r));
                builder.UpdateEdge(rim.cylinderCircle, moved, made, kTolerance);
            }
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next())
            if (replaced.IsBound(e.Current()) && BRep_Tool::IsClosed(TopoDS::Edge(e.Current()), face)) {
                // Read on the face as its surface runs: a reversed face would swap the seam's two traces.
                const TopoDS_Edge seam = TopoDS::Edge(e.Current().Oriented(TopAbs_FORWARD));
                const TopoDS_Face onSurface = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
                double a, b;
                const Handle(Geom2d_Curve) forward = BRep_Tool::CurveOnSurface(seam, onSurface, a, b);
                const Handle(Geom2d_Curve) reversed =
                    BRep_Tool::CurveOnSurface(TopoDS::Edge(seam.Reversed()), onSurface, a, b);
                if (forward.IsNull() || reversed.IsNull())
                    return TopoDS_Face();
                builder.UpdateEdge(TopoDS::Edge(replaced(seam)),
                                   Handle(Geom2d_Curve)::DownCast(forward->Copy()),
                                   Handle(Geom2d_Curve)::DownCast(reversed->Copy()), made, kTolerance);
            }
        for (TopoDS_Iterator w(face, Standard_False, Standard_True); w.More(); w.Next()) {
            TopoDS_Wire wire;
            builder.MakeWire(wire);
            for (TopoDS_Iterator e(w.Value(), Standard_False, Standard_True); e.More(); e.Next()) {
                const TopoDS_Edge& edge = TopoDS::Edge(e.Value());
                TopoDS_Shape put = edge;
                if (replaced.IsBound(edge))
                    put = replaced(edge).Oriented(edge.Orientation());
                for (const RimRound& rim : rims)
                    if (edge.IsSame(rim.edge))
                        put = (face.IsSame(rim.plane) ? rim.planeCircle : rim.cylinderCircle)
                                  .Oriented(edge.Orientation());
                builder.Add(wire, put);
            }
            wire.Orientation(w.Value().Orientation());
            builder.Add(made, wire);
        }
        made.Orientation(face.Orientation());
        return made;
    };
    rHistory = new BRepTools_History;
    TopoDS_Shell madeShell = ReplaceFaces(
        shell,
        [&](const TopoDS_Face& face) { return planeFaces.Contains(face) || cylinderFaces.Contains(face); },
        rebuilt, *rHistory);
    if (madeShell.IsNull())
        return false;
    for (const RimRound& rim : rims) {
        builder.Add(madeShell, rim.face);
        rHistory->AddGenerated(rim.edge, rim.face);
        rHistory->Remove(rim.edge);
        rHistory->Remove(rim.vertex);
    }
    for (TopTools_DataMapIteratorOfDataMapOfShapeShape it(replaced); it.More(); it.Next())
        rHistory->AddModified(it.Key(), it.Value());
    // Every edge runs once each way through the shell: a face put together the wrong way round would not.
    std::map<const TopoDS_TShape*, int> balance;
    for (TopExp_Explorer e(madeShell, TopAbs_EDGE); e.More(); e.Next())
        balance[e.Current().TShape().get()] += e.Current().Orientation() == TopAbs_FORWARD    ? 1
                                               : e.Current().Orientation() == TopAbs_REVERSED ? -1
                                                                                              : 0;
    for (const auto& [edge, count] : balance)
        if (count != 0)
            return false;
    rResult = SolidOf(madeShell);
    return true;
}
