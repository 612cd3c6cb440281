/*
 * Hollows a convex solid by working out the new topology directly. Each face becomes a record
 * holding its outward side and the distance its wall moves; those distances, read as linear
 * equations on the faces' normals, give the displacement of each vertex and edge. Corners are made
 * first, then edges on those corners, wall and rim faces on those edges, UV curves for the
 * cylinder walls, and last the shell, so the stages cannot be reordered. Maps of the solid's
 * faces, edges and vertices tie them together: a map index less one is the place in the matching
 * vector.
 */
#include "kernel/ops/IwConvexShell.h"

#include <cmath>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

namespace {

// The tolerance of what is made.
constexpr double kTolerance = 1e-7;
// Geometric agreement asked of the input, relative to its size.
constexpr double kAgreement = 1e-9;
// An edge is sharp when the faces' dihedral angle stays this far (about 0.06 degrees) from flat.
constexpr double kSharpness = 1e-3;

// One record per face of the solid, stored in the order of the face map. Once filled, exactly one
// of plane and cylinder is set, and the rest of the code chooses its branch by testing which
// handle is null.
struct Face {
    TopoDS_Face face; // as the solid holds it
    Handle(Geom_Plane) plane;
    Handle(Geom_CylindricalSurface) cylinder;
    double sign = 1;   // +1 when the face's outward side is its surface's normal
    double offset = 0; // how far its wall moves along its outward normal; 0 for an open face
    bool open = false;
    TopoDS_Face wall; // the wall of a kept face (forward, on its offset surface), the rim of an open one
};

// The outward normal of the face at p (on it).
gp_Vec OutwardNormal(const Face& f, const gp_Pnt& p) {
    // The cross product of X and Y is the normal the surface's parametrisation gives. The frame's
    // own main direction would point the other way when the frame is left-handed.
    if (!f.plane.IsNull()) {
        const gp_Ax3& a = f.plane->Position();
        return gp_Vec(a.XDirection().Crossed(a.YDirection())) * f.sign;
    }
    const gp_Ax3& a = f.cylinder->Position();
    // The part along the axis is taken out, leaving the arrow from the axis to p. With the axis on
    // Z through the origin and p = (3, 4, 7), it is (3, 4, 0), which normalises to (0.6, 0.8, 0).
    gp_Vec radial(a.Location(), p);
    radial -= gp_Vec(a.Direction()) * radial.Dot(gp_Vec(a.Direction()));
    // A point on the axis has no radial direction, and normalising would divide by zero.
    // MakeConvexThickSolid catches the exception and returns false.
    if (radial.Magnitude() <= 0)
        throw Standard_Failure("point on the axis");
    // A right-handed cylinder's surface normal points away from the axis, a left-handed one's
    // toward it, hence the change of sign.
    return radial.Normalized() * (a.Direct() ? f.sign : -f.sign);
}

// The shortest w with n_i . w = d_i for every pair, or false when there is none.
bool SolveOffset(const std::vector<std::pair<gp_Vec, double>>& crRows, double dScale, gp_Vec& rW) {
    // Independent rows (at most three) span the solution; the rest must agree with it.
    std::vector<std::pair<gp_Vec, double>> basis;
    // Rows are taken greedily in their given order. The normals have unit length, so the limit
    // 1e-6 is measured against the sine of the angle between two of them, or the volume spanned by
    // three. A row left out here is still tested at the end.
    for (const auto& row : crRows) {
        bool independent = true;
        if (basis.size() == 1)
            independent = row.first.Crossed(basis[0].first).Magnitude() > 1e-6;
        else if (basis.size() == 2)
            independent = std::abs(row.first.Dot(basis[0].first.Crossed(basis[1].first))) > 1e-6;
        else if (basis.size() == 3)
            independent = false;
        if (independent)
            basis.push_back(row);
    }
    // The basis size selects the case: one face at a seam, usually two at an edge, three at a box
    // corner.
    const size_t k = basis.size();
    if (k == 0)
        return false;
    // w = sum of l_j n_j with (n_i . n_j) l = d.
    double g[3][3], d[3], l[3] = {0, 0, 0};
    // Building w from the normals alone leaves out any motion the equations do not ask for, which
    // is what makes it the shortest. For normals X and Y with d = -2 each, the matrix is the unit
    // matrix, l = (-2, -2) and w = (-2, -2, 0): an edge along Z does not slide along itself.
    for (size_t i = 0; i < k; ++i) {
        d[i] = basis[i].second;
        for (size_t j = 0; j < k; ++j)
            g[i][j] = basis[i].first.Dot(basis[j].first);
    }
    if (k == 1) {
        l[0] = d[0] / g[0][0];
    } else if (k == 2) {
        // Skew normals move an edge further than the thickness. With n0 . n1 = 0.5 and d = (1, 1),
        // det is 0.75, both factors are 2/3, and w is about 1.155 long while still reaching 1
        // along each normal.
        const double det = g[0][0] * g[1][1] - g[0][1] * g[1][0];
        l[0] = (d[0] * g[1][1] - g[0][1] * d[1]) / det;
        l[1] = (g[0][0] * d[1] - g[1][0] * d[0]) / det;
    } else {
        const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                           g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                           g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
        // Cramer's rule: column c of the matrix is replaced by d, and the quotient of the
        // determinants is l[c]. The independence test above keeps det away from zero.
        for (int c = 0; c < 3; ++c) {
            double m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = j == c ? d[i] : g[i][j];
            l[c] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) /
                   det;
        }
    }
    rW = gp_Vec(0, 0, 0);
    for (size_t i = 0; i < k; ++i)
        rW += basis[i].first * l[i];
    // More faces than the basis holds may meet at a vertex, and their offset surfaces need not
    // share a point. Two rows with normal X but distances -2 and 0 give w = (-2, 0, 0), which
    // misses the second by 2, so the answer is false.
    for (const auto& row : crRows)
        if (std::abs(row.first.Dot(rW) - row.second) > kAgreement * dScale)
            return false;
    return true;
}

// The edge's orientation in the face (forward).
TopAbs_Orientation OrientationIn(const TopoDS_Edge& crEdge, const TopoDS_Face& crForward) {
    // IsSame disregards orientation, so the caller's edge may run either way. The first occurrence
    // decides, which is unambiguous only for an edge that lies once in the face; BendsAway is not
    // called for seams.
    for (TopExp_Explorer x(crForward, TopAbs_EDGE); x.More(); x.Next())
        if (x.Current().IsSame(crEdge))
            return x.Current().Orientation();
    throw Standard_Failure("edge not in face");
}

// Whether the face g bends away behind face f at the edge point p (param t of the edge): a point of g
// just inside it from the edge lies clearly below f's tangent plane.
bool BendsAway(const Face& f, const Face& g, const TopoDS_Edge& crEdge, double t, const gp_Pnt& p) {
    // The face is taken forward so that its inside lies to the left of its edges in the surface's
    // own UV plane, whatever side the solid uses.
    const TopoDS_Face G = TopoDS::Face(g.face.Oriented(TopAbs_FORWARD));
    const TopoDS_Edge E = TopoDS::Edge(crEdge.Oriented(OrientationIn(crEdge, G)));
    double a = 0, b = 0;
    Handle(Geom2d_Curve) uv = BRep_Tool::CurveOnSurface(E, G, a, b);
    if (uv.IsNull())
        return false;
    gp_Pnt2d q0;
    gp_Vec2d d;
    uv->D1(t, q0, d);
    if (E.Orientation() == TopAbs_REVERSED)
        d.Reverse();
    // UV speed times parameter range estimates the edge's length in UV, and the step inward is a
    // thousandth of it. The negated comparison also turns away a result that is not a number.
    const double length = d.Magnitude() * (b - a);
    if (!(length > 0))
        return false;
    // The face lies to the left of its boundary as it runs.
    const gp_Vec2d left = gp_Vec2d(-d.Y(), d.X()).Normalized() * (1e-3 * length);
    const gp_Pnt q = BRep_Tool::Surface(G)->Value(q0.X() + left.X(), q0.Y() + left.Y());
    const gp_Vec step(p, q);
    // Dividing by the step's length would give the sine of the angle below f's tangent plane. At a
    // box edge the step runs straight down and the sine is -1; for two faces in one plane it is 0
    // and the edge is refused.
    return step.Magnitude() > 0 && step.Dot(OutwardNormal(f, p)) < -kSharpness * step.Magnitude();
}

} // namespace

// Callers should look at the return value before the outputs. rResult is assigned only just before
// success; rHistory is created late and cleared when the final check fails or an exception is
// caught, while the earlier refusals leave it as it was passed in.
bool MakeConvexThickSolid(const TopoDS_Shape& crSolid, const TopTools_ListOfShape& crOpen, double dThickness,
                          bool bSharpJoins, TopoDS_Shape& rResult, Handle(BRepTools_History) & rHistory) {
    // Zero thickness fails both halves of the test, and so does a value that is not a number.
    if (!(dThickness < 0 || (dThickness > 0 && bSharpJoins)) || crOpen.IsEmpty())
        return false;
    try {
        TopExp_Explorer solids(crSolid, TopAbs_SOLID);
        if (!solids.More())
            return false;
        const TopoDS_Shape solid = solids.Current();
        // Stepping on here lets the later More() tell whether there is a second solid. A shell
        // count other than one turns away solids with inner voids.
        solids.Next();
        int nShells = 0;
        for (TopoDS_Iterator it(solid); it.More(); it.Next())
            nShells += it.Value().ShapeType() == TopAbs_SHELL ? 1 : 0;
        if (solids.More() || nShells != 1)
            return false;

        // The faces, by index in the solid's map.
        TopTools_IndexedMapOfShape faceMap;
        std::vector<Face> faces;
        for (TopExp_Explorer x(solid, TopAbs_FACE); x.More(); x.Next()) {
            // Adding a face again would return its old index and add nothing to the map, while the
            // vector would still grow, and the two would no longer match.
            if (faceMap.Contains(x.Current()))
                return false;
            faceMap.Add(x.Current());
            Face f;
            f.face = TopoDS::Face(x.Current());
            Handle(Geom_Surface) s = BRep_Tool::Surface(f.face);
            // Trimming is peeled off so that the casts below can see the plane or cylinder
            // underneath.
            while (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(s))
                s = trimmed->BasisSurface();
            f.plane = Handle(Geom_Plane)::DownCast(s);
            f.cylinder = Handle(Geom_CylindricalSurface)::DownCast(s);
            if (f.plane.IsNull() && f.cylinder.IsNull())
                return false;
            f.sign = f.face.Orientation() == TopAbs_REVERSED ? -1 : 1;
            // Exactly one child means a face without holes; the wall stage later takes that first
            // child as the whole boundary.
            int nWires = 0;
            for (TopoDS_Iterator it(f.face); it.More(); it.Next())
                ++nWires;
            if (nWires != 1)
                return false;
            for (TopTools_ListIteratorOfListOfShape it(crOpen); it.More(); it.Next())
                f.open = f.open || it.Value().IsSame(f.face);
            if (f.open && f.plane.IsNull())
                return false;
            // An open face keeps distance 0, so what lies on it slides within its plane. On a box
            // with thickness -2 and the top open, the top corner between the +X and +Y sides moves
            // by (-2, -2, 0), the bottom one by (-2, -2, 2).
            f.offset = f.open ? 0 : dThickness;
            faces.push_back(f);
        }
        size_t nOpen = 0;
        for (const Face& f : faces)
            nOpen += f.open ? 1 : 0;
        // The counts differ when a listed face is not in the solid or is listed twice. With no
        // face left to keep there would be no wall to build.
        if (nOpen != size_t(crOpen.Extent()) || nOpen == faces.size())
            return false;
        // Nothing beside the solid, which would be lost.
        size_t nAll = 0;
        for (TopExp_Explorer x(crSolid, TopAbs_FACE); x.More(); x.Next())
            ++nAll;
        if (nAll != faces.size())
            return false;

        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces, vertexFaces;
        // Unique ancestors matter here: a cylinder's seam occurs twice in its face but is listed
        // with that face once, and the edge stage recognises a seam by that single entry.
        TopExp::MapShapesAndUniqueAncestors(solid, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        TopExp::MapShapesAndUniqueAncestors(solid, TopAbs_VERTEX, TopAbs_FACE, vertexFaces);
        // Rounding error grows with the size of the coordinates, so the scale follows the vertex
        // farthest from the origin. With that vertex at 99 the scale is 100 and the agreement
        // asked is 1e-7; the added 1 keeps the limit from vanishing for tiny parts near the
        // origin.
        double dScale = std::abs(dThickness);
        for (int i = 1; i <= vertexFaces.Extent(); ++i)
            dScale = std::max(dScale, BRep_Tool::Pnt(TopoDS::Vertex(vertexFaces.FindKey(i))).XYZ().Modulus());
        dScale += 1;
        // The pointers refer to elements of the vector, so it must not grow from here on.
        auto facesOf = [&](const TopTools_ListOfShape& crList) {
            std::vector<Face*> out;
            for (TopTools_ListIteratorOfListOfShape it(crList); it.More(); it.Next())
                out.push_back(&faces[size_t(faceMap.FindIndex(it.Value()) - 1)]);
            return out;
        };
        auto rowsAt = [&](const std::vector<Face*>& crFaces, const gp_Pnt& p) {
            std::vector<std::pair<gp_Vec, double>> rows;
            for (const Face* f : crFaces)
                rows.emplace_back(OutwardNormal(*f, p), f->offset);
            return rows;
        };
        // Cylinders bulge outward.
        for (const Face& f : faces)
            if (!f.cylinder.IsNull() && f.cylinder->Position().Direct() != (f.sign > 0))
                return false;

        // The walls' corners.
        BRep_Builder B;
        std::vector<TopoDS_Vertex> corners(size_t(vertexFaces.Extent()));
        for (int i = 1; i <= vertexFaces.Extent(); ++i) {
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertexFaces.FindKey(i)));
            gp_Vec w;
            // At the seam's end on a cylinder of radius 10 about Z, with the flat top kept and
            // thickness -2, the rows are X and Z with -2 each. The vertex (10, 0, h) then goes to
            // (8, 0, h - 2).
            if (!SolveOffset(rowsAt(facesOf(vertexFaces(i)), p), dScale, w))
                return false;
            B.MakeVertex(corners[size_t(i - 1)], p.Translated(w), kTolerance);
        }
        // The returned copy refers to the same underlying vertex, so edges that meet at a corner
        // share it and are connected without sewing.
        auto cornerOf = [&](const TopoDS_Vertex& V) { return corners[size_t(vertexFaces.FindIndex(V) - 1)]; };

        // The walls' edges: lines between planes, and a cylinder's seam, moved square to themselves;
        // circles on a plane square to the cylinder they bound, moved along their axis and resized. Their
        // parameters stay those of the edges they come from.
        std::vector<TopoDS_Edge> walls(size_t(edgeFaces.Extent()));
        // The displacements are kept because the UV curves of the cylinder walls are shifted by
        // them later.
        std::vector<gp_Vec> moves(size_t(edgeFaces.Extent()));
        for (int i = 1; i <= edgeFaces.Extent(); ++i) {
            // Taken forward, the edge's first and last vertices belong to the parameters a and b
            // in that order.
            const TopoDS_Edge E = TopoDS::Edge(edgeFaces.FindKey(i).Oriented(TopAbs_FORWARD));
            const std::vector<Face*> around = facesOf(edgeFaces(i));
            if (BRep_Tool::Degenerated(E) || around.empty() || around.size() > 2)
                return false;
            const bool seam = around.size() == 1;
            // An edge with one face that is not a cylinder's seam would be a free border, and the
            // shell would not be closed.
            if (seam && (around[0]->cylinder.IsNull() || !BRep_Tool::IsClosed(E, around[0]->face)))
                return false;
            // Both distances would be 0, so the edge would not move and the two rims would have no
            // width along it.
            if (!seam && around[0]->open && around[1]->open)
                return false;
            double a = 0, b = 0;
            Handle(Geom_Curve) c = BRep_Tool::Curve(E, a, b);
            while (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(c))
                c = trimmed->BasisCurve();
            if (c.IsNull())
                return false;
            const double t = 0.5 * (a + b);
            const gp_Pnt mid = c->Value(t);
            // One direction of the test is enough, since at a convex edge each face falls behind
            // the other.
            if (!seam && !BendsAway(*around[0], *around[1], E, t, mid))
                return false;
            gp_Vec w;
            if (!SolveOffset(rowsAt(around, mid), dScale, w))
                return false;
            moves[size_t(i - 1)] = w;
            Handle(Geom_Curve) moved;
            if (auto line = Handle(Geom_Line)::DownCast(c)) {
                const gp_Dir dir = line->Position().Direction();
                for (const Face* f : around)
                    if (!f->cylinder.IsNull() &&
                        (!seam || !dir.IsParallel(f->cylinder->Axis().Direction(), 1e-9)))
                        return false;
                moved = Handle(Geom_Curve)::DownCast(line->Translated(w));
            } else if (auto circle = Handle(Geom_Circle)::DownCast(c)) {
                if (seam)
                    return false;
                // Two planes meeting in a circle leave the second pointer without a cylinder, and
                // two cylinders leave the first without a plane; both are refused just below.
                const Face* plane = around[0]->plane.IsNull() ? around[1] : around[0];
                const Face* cylinder = around[0]->plane.IsNull() ? around[0] : around[1];
                if (plane->plane.IsNull() || cylinder->cylinder.IsNull())
                    return false;
                const gp_Circ& circ = circle->Circ();
                const gp_Ax1 axis = cylinder->cylinder->Axis();
                if (!circ.Axis().Direction().IsParallel(axis.Direction(), 1e-9) ||
                    !plane->plane->Axis().Direction().IsParallel(axis.Direction(), 1e-9) ||
                    gp_Lin(axis).Distance(circ.Location()) > kAgreement * dScale ||
                    std::abs(circ.Radius() - cylinder->cylinder->Radius()) > kAgreement * dScale)
                    return false;
                const gp_Vec along(circ.Axis().Direction());
                // The cylinder bulges outward, so its outward distance adds to the radius: 10 with
                // -2 gives 8. A radius of 2 would give 0 and is refused.
                const double radius = circ.Radius() + cylinder->offset;
                if (radius <= 1e-6 * dScale)
                    return false;
                gp_Circ inner = circ;
                // The radial part of w holds only for the edge's middle point, while the axial
                // part is common to the whole circle. The circle therefore moves by the axial part
                // alone, and its frame, and with it the angle parameter, stays.
                inner.Translate(along * w.Dot(along));
                inner.SetRadius(radius);
                moved = new Geom_Circle(inner);
            } else {
                return false;
            }
            TopoDS_Vertex V0, V1;
            TopExp::Vertices(E, V0, V1);
            if (V0.IsNull() || V1.IsNull())
                return false;
            const TopoDS_Vertex W0 = cornerOf(V0), W1 = cornerOf(V1);
            // The ends' parameters: a moved line is cut where the corners fall on it; a circle keeps them.
            double a1 = a, b1 = b;
            if (moved->IsKind(STANDARD_TYPE(Geom_Line))) {
                const gp_Lin lin = Handle(Geom_Line)::DownCast(moved)->Lin();
                const gp_Pnt p0 = BRep_Tool::Pnt(W0), p1 = BRep_Tool::Pnt(W1);
                // A box edge running from 0 to 10 between two kept faces becomes 2 to 8 at
                // thickness -2. At -5 both ends fall on 5, and at -6 they come out as 6 and 4, so
                // the edge has vanished or turned round and is refused.
                a1 = ElCLib::Parameter(lin, p0), b1 = ElCLib::Parameter(lin, p1);
                if (!(b1 - a1 > 1e-6 * dScale))
                    return false;
            }
            // Corners and edge curves were solved separately, so their agreement is confirmed
            // before they are joined.
            if (moved->Value(a1).Distance(BRep_Tool::Pnt(W0)) > kAgreement * dScale ||
                moved->Value(b1).Distance(BRep_Tool::Pnt(W1)) > kAgreement * dScale)
                return false;
            TopoDS_Edge& wall = walls[size_t(i - 1)];
            B.MakeEdge(wall, moved, kTolerance);
            B.Add(wall, W0.Oriented(TopAbs_FORWARD));
            B.Add(wall, W1.Oriented(TopAbs_REVERSED));
            B.Range(wall, a1, b1);
        }
        auto wallOf = [&](const TopoDS_Shape& E) { return walls[size_t(edgeFaces.FindIndex(E) - 1)]; };

        // The walls: each kept face's offset surface bounded as the face is; the rims: each open face with
        // the walls' boundary on it as a hole.
        for (Face& f : faces) {
            const TopoDS_Face F = TopoDS::Face(f.face.Oriented(TopAbs_FORWARD));
            const TopoDS_Wire boundary = TopoDS::Wire(TopoDS_Iterator(F).Value());
            TopoDS_Wire inner;
            B.MakeWire(inner);
            // The iterator folds the wire's own orientation into each edge's, so the new wire can
            // stay forward and still run the same way.
            for (TopoDS_Iterator it(boundary); it.More(); it.Next())
                B.Add(inner, wallOf(it.Value()).Oriented(it.Value().Orientation()));
            inner.Closed(Standard_True);
            if (f.open) {
                // Inward walls' boundary lies inside the face's, outward walls' outside it.
                f.wall = TopoDS::Face(F.EmptyCopied());
                // The rim lies on the open face's own surface. A hole has to run against the outer
                // boundary, hence the reversed wire in second place.
                B.Add(f.wall, dThickness < 0 ? boundary : inner);
                B.Add(f.wall, dThickness < 0 ? inner.Reversed() : boundary.Reversed());
                for (TopoDS_Iterator it(inner); it.More(); it.Next())
                    BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(it.Value()), f.wall);
                continue;
            }
            Handle(Geom_Surface) surface;
            if (!f.plane.IsNull()) {
                surface = Handle(Geom_Surface)::DownCast(
                    f.plane->Translated(OutwardNormal(f, f.plane->Location()) * f.offset));
            } else {
                const double radius = f.cylinder->Radius() + f.offset;
                if (radius <= 1e-6 * dScale)
                    return false;
                // The same frame with another radius leaves angle and height unchanged for points
                // moved radially, which the UV curves below depend on.
                surface = new Geom_CylindricalSurface(f.cylinder->Position(), radius);
            }
            B.MakeFace(f.wall, surface, kTolerance);
            B.Add(f.wall, inner);
            if (!f.plane.IsNull())
                for (TopoDS_Iterator it(inner); it.More(); it.Next())
                    BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(it.Value()), f.wall);
        }
        // Cylinder walls' UV curves (done after all edges exist, by the edges they come from).
        for (Face& f : faces) {
            if (f.open || f.cylinder.IsNull())
                continue;
            const TopoDS_Face F = TopoDS::Face(f.face.Oriented(TopAbs_FORWARD));
            const gp_Vec along(f.cylinder->Position().Direction());
            for (TopoDS_Iterator it(TopoDS_Iterator(F).Value()); it.More(); it.Next()) {
                const TopoDS_Edge E = TopoDS::Edge(it.Value().Oriented(TopAbs_FORWARD));
                const int k = edgeFaces.FindIndex(E);
                const TopoDS_Edge& W = walls[size_t(k - 1)];
                // U is the angle and V the height along the axis, so only the axial part of the
                // move shows in UV. A top circle moved by (-2, 0, -2) shifts by -2 in V; a seam
                // moves radially and does not shift at all.
                const gp_Vec2d shift(0, moves[size_t(k - 1)].Dot(along));
                double a = 0, b = 0;
                Handle(Geom2d_Curve) c1 = BRep_Tool::CurveOnSurface(E, F, a, b);
                if (c1.IsNull())
                    return false;
                c1 = Handle(Geom2d_Curve)::DownCast(c1->Translated(shift));
                // A seam has one UV curve for each side of the cut, and the reversed edge yields
                // the second. Both must be stored together for the wall to close on itself.
                if (BRep_Tool::IsClosed(E, F)) {
                    Handle(Geom2d_Curve) c2 =
                        BRep_Tool::CurveOnSurface(TopoDS::Edge(E.Oriented(TopAbs_REVERSED)), F, a, b);
                    if (c2.IsNull())
                        return false;
                    c2 = Handle(Geom2d_Curve)::DownCast(c2->Translated(shift));
                    B.UpdateEdge(W, c1, c2, f.wall, kTolerance);
                } else {
                    B.UpdateEdge(W, c1, f.wall, kTolerance);
                }
            }
        }
        // The range was first set before the UV curves existed; setting it again applies it to
        // them as well.
        for (const TopoDS_Edge& W : walls) {
            double a = 0, b = 0;
            BRep_Tool::Range(W, a, b);
            B.Range(W, a, b);
        }

        // Inward walls face the hollow, the faces kept face out; outward walls the other way round.
        TopoDS_Shell shell;
        B.MakeShell(shell);
        rHistory = new BRepTools_History;
        for (const Face& f : faces) {
            if (f.open) {
                // The rim keeps the open face's outward side, as it lies in the same plane.
                B.Add(shell, f.wall.Oriented(f.face.Orientation()));
                rHistory->AddModified(f.face, f.wall);
                continue;
            }
            const TopAbs_Orientation out = f.face.Orientation(), in = TopAbs::Reverse(out);
            B.Add(shell, f.face.Oriented(dThickness < 0 ? out : in));
            B.Add(shell, f.wall.Oriented(dThickness < 0 ? in : out));
            rHistory->AddGenerated(f.face, f.wall);
        }
        shell.Closed(Standard_True);
        TopoDS_Solid hollow;
        B.MakeSolid(hollow);
        B.Add(hollow, shell);
        // The tests above look at single vertices and edges; this one judges the assembled solid.
        if (!BRepCheck_Analyzer(hollow).IsValid()) {
            rHistory.Nullify();
            return false;
        }
        rResult = hollow;
        return true;
    } catch (const Standard_Failure&) {
        rHistory.Nullify();
        return false;
    }
}
