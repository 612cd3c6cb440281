// The curve sweeps of IwPrimitiveCreation (straight along a direction, turned about an axis and translated
// along a path) and the capping of planar holes.
#include <algorithm>
#include <cmath>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Shell.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Solid.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwOcctBooleanAlgo.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/ops/IwRevolvedSheet.h"

namespace {

// The curves' edges joined into wires where their ends meet within the tolerance.
std::vector<TopoDS_Wire> WiresOfCurves(const IwTArray<IwCurve*>& crCurves, double dTolerance) {
    // Curves that yield no edge are skipped, so the wires may cover only part of the input.
    // Callers learn that nothing was usable from an empty result.
    Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
    for (size_t i = 0; i < crCurves.GetSize(); ++i) {
        TopoDS_Edge edge;
        if (MakeEdgeOfCurve(crCurves[i], edge))
            edges->Append(edge);
    }
    std::vector<TopoDS_Wire> wires;
    if (edges->IsEmpty())
        return wires;
    Handle(TopTools_HSequenceOfShape) joined;
    // The False argument joins ends by their distance instead of by shared vertices, which is
    // needed because each edge was made on its own.
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, dTolerance, Standard_False, joined);
    for (Standard_Integer i = 1; i <= joined->Length(); ++i)
        wires.push_back(TopoDS::Wire(joined->Value(i)));
    return wires;
}

// The plane of a closed wire, when it has one.
bool PlaneOfWire(const TopoDS_Wire& crWire, double dTolerance, gp_Pln& rPlane) {
    // An open chain is refused even when it is flat, since it cannot bound a face.
    if (!BRep_Tool::IsClosed(crWire))
        return false;
    // The last argument restricts the search to planes.
    BRepLib_FindSurface find(crWire, dTolerance, Standard_True);
    if (!find.Found())
        return false;
    Handle(Geom_Plane) hPlane = Handle(Geom_Plane)::DownCast(find.Surface());
    if (hPlane.IsNull())
        return false;
    rPlane = hPlane->Pln();
    return true;
}

// A closed planar wire with its plane, the face it bounds alone (null when it makes none) and its area.
struct PlanarWire {
    // Carries what PlanarFacesOfWires needs to order wires and to compare them as possible holes.
    // A null face goes with area 0.
    TopoDS_Wire wire;
    gp_Pln plane;
    TopoDS_Face face;
    double area = 0;
};

// The area comes from the surface properties of the face the wire bounds, made absolute because
// only its size is used.
PlanarWire MakePlanarWire(const TopoDS_Wire& crWire, const gp_Pln& crPlane) {
    PlanarWire planar{crWire, crPlane, TopoDS_Face(), 0};
    BRepBuilderAPI_MakeFace face(crWire, Standard_True);
    if (!face.IsDone())
        return planar;
    planar.face = face.Face();
    GProp_GProps props;
    BRepGProp::SurfaceProperties(planar.face, props);
    planar.area = std::abs(props.Mass());
    return planar;
}

// Planar faces from closed coplanar wires: each largest remaining wire is an outer boundary and takes the
// wires lying inside it as holes. Wires that make no face are appended to rRest.
std::vector<TopoDS_Face> PlanarFacesOfWires(std::vector<TopoDS_Wire> wires, double dTolerance,
                                            std::vector<TopoDS_Wire>& rRest) {
    std::vector<TopoDS_Face> faces;
    std::vector<PlanarWire> planar;
    // Wires that are open or not flat go to the rest at once; those whose face cannot be built
    // follow in the main loop.
    for (const TopoDS_Wire& wire : wires) {
        gp_Pln plane;
        if (PlaneOfWire(wire, dTolerance, plane))
            planar.push_back(MakePlanarWire(wire, plane));
        else
            rRest.push_back(wire);
    }
    // With areas in descending order a boundary is reached before the wires it can contain, so the
    // inner loop need only look forward. Wires without a face have area 0 and come last, and equal
    // areas keep their input order.
    std::stable_sort(planar.begin(), planar.end(),
                     [](const PlanarWire& a, const PlanarWire& b) { return a.area > b.area; });
    std::vector<bool> used(planar.size(), false);
    for (size_t i = 0; i < planar.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        if (planar[i].face.IsNull()) {
            rRest.push_back(planar[i].wire);
            continue;
        }
        // The face the wire made alone takes its holes.
        BRepBuilderAPI_MakeFace make(planar[i].face);
        const TopoDS_Face outer = make.Face();
        BRepAdaptor_Surface surface(outer);
        for (size_t j = i + 1; j < planar.size(); ++j) {
            if (used[j])
                continue;
            // A hole: coplanar and inside the outer face.
            const gp_Pln& plane = planar[j].plane;
            // The normals may differ by up to one degree and may point opposite ways, because a
            // wire's plane has no preferred side. The distance test then separates parallel planes
            // at different heights.
            if (!plane.Axis().IsParallel(surface.Plane().Axis(), M_PI / 180) ||
                surface.Plane().Distance(plane.Location()) > dTolerance)
                continue;
            // One vertex stands for the whole wire, which is enough as long as the wires do not
            // cross. A vertex on the outer boundary does not classify as inside, so such a wire is
            // left to make a face of its own.
            TopExp_Explorer vertex(planar[j].wire, TopAbs_VERTEX);
            if (!vertex.More())
                continue;
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()));
            double u = 0, v = 0;
            ElSLib::Parameters(surface.Plane(), p, u, v);
            BRepTopAdaptor_FClass2d classifier(outer, dTolerance);
            if (classifier.Perform(gp_Pnt2d(u, v)) != TopAbs_IN)
                continue;
            make.Add(planar[j].wire);
            // Marked so that the outer loop does not also turn the hole into a face. Of two
            // squares with areas 100 and 9, the smaller inside the larger, one face with one hole
            // results; side by side they give two faces.
            used[j] = true;
        }
        // The hole wires were added in whatever direction they ran, so the fixer has to orient
        // them against the outer boundary.
        ShapeFix_Face fix(make.Face());
        fix.FixOrientation();
        fix.Perform();
        faces.push_back(fix.Face());
    }
    return faces;
}

// Which way a closed, consistently oriented solid faces, told from its planar lids (faces closing the
// ends of the rest) without classifying a point against the whole solid: beside a lid's rim the face
// across it leaves the lid's plane on the solid's side, so an outward normal points away from it. 1 when
// the faces' normals point out, -1 when they point in, 0 when the lids cannot tell or disagree.
int SideFromLids(const TopoDS_Solid& crSolid, const TopTools_MapOfShape& crLids, double dTolerance) {
    // The map leads from a lid's edge to the face on its other side.
    TopTools_IndexedDataMapOfShapeListOfShape facesOfEdges;
    TopExp::MapShapesAndAncestors(crSolid, TopAbs_EDGE, TopAbs_FACE, facesOfEdges);
    int side = 0;
    for (TopExp_Explorer f(crSolid, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        if (!crLids.Contains(face))
            continue;
        Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
        if (plane.IsNull())
            continue;
        gp_Dir normal = plane->Axis().Direction();
        // The plane gives the surface's normal; a reversed face looks the other way.
        if (face.Orientation() == TopAbs_REVERSED)
            normal.Reverse();
        // The edges are tried in turn until one gives a clear answer, so a lid casts at most one
        // vote.
        for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
            if (BRep_Tool::Degenerated(edge) || !facesOfEdges.Contains(edge))
                continue;
            TopoDS_Face other;
            for (const TopoDS_Shape& s : facesOfEdges.FindFromKey(edge))
                if (!s.IsSame(face))
                    other = TopoDS::Face(s);
            // An edge that is a seam of the neighbour has two UV curves there, and no single place
            // to step from.
            if (other.IsNull() || BRep_Tool::IsClosed(edge, other))
                continue;
            double first = 0, last = 0;
            Handle(Geom2d_Curve) uv = BRep_Tool::CurveOnSurface(edge, other, first, last);
            Handle(Geom_Surface) surface = BRep_Tool::Surface(other);
            if (uv.IsNull() || surface.IsNull())
                continue;
            // A step into the other face from the middle of the edge, a hundredth of its extent.
            double u0, u1, v0, v1;
            BRepTools::UVBounds(other, u0, u1, v0, v1);
            gp_Pnt2d at;
            gp_Vec2d along;
            uv->D1(0.5 * (first + last), at, along);
            if (along.Magnitude() < 1e-12)
                continue;
            // The step follows the smaller UV extent: 0.04 for a face measuring 10 by 4. It is
            // taken square to the edge's curve in UV.
            const gp_Vec2d across =
                gp_Vec2d(-along.Y(), along.X()).Normalized() * (0.01 * std::min(u1 - u0, v1 - v0));
            BRepTopAdaptor_FClass2d classifier(other, dTolerance);
            gp_Pnt2d inside = at.Translated(across);
            // The edge's direction in the neighbour is not consulted, so either side could be the
            // inner one. The classifier decides, and the edge is passed over when neither side
            // lies inside.
            if (classifier.Perform(inside) != TopAbs_IN) {
                inside = at.Translated(-across);
                if (classifier.Perform(inside) != TopAbs_IN)
                    continue;
            }
            const gp_Pnt rim = surface->Value(at.X(), at.Y()),
                         beside = surface->Value(inside.X(), inside.Y());
            // Height is how far the neighbour rises along the lid's normal over the step. The
            // limit of 0.05 is close to the sine of 3 degrees, and the negated test also drops a
            // step of no length.
            const double height = gp_Vec(rim, beside).Dot(gp_Vec(normal)), step = rim.Distance(beside);
            // A face that leaves nearly in the plane (within 3 degrees) tells nothing.
            if (!(std::abs(height) > 0.05 * step))
                continue;
            // On a box with outward normals, the side wall drops below the top lid (height
            // negative, vote 1) and, seen along the bottom lid's downward normal, does so there
            // too. With all normals turned inward both lids vote -1.
            const int vote = height < 0 ? 1 : -1;
            // Lids that contradict each other yield 0, which sends SewIntoSolid on to classify the
            // whole solid.
            if (side != 0 && vote != side)
                return 0;
            side = vote;
            break;
        }
    }
    return side;
}

// The shape sewn, and made a solid when it closes; the lids, planar faces among its own, tell the solid's
// outside when they can.
TopoDS_Shape SewIntoSolid(const TopoDS_Shape& crShape, const std::vector<TopoDS_Face>& crLids,
                          double dTolerance) {
    // Sewing merges borders that coincide within the tolerance, which turns separate walls and
    // caps into one shell.
    BRepBuilderAPI_Sewing sewing(dTolerance);
    sewing.Add(crShape);
    sewing.Perform();
    TopoDS_Shape sewn = sewing.SewedShape();
    TopTools_MapOfShape lids;
    // Sewing may replace a face by a modified one, and SideFromLids looks up the faces of the sewn
    // shape, so the lids are recorded as they are afterwards.
    for (const TopoDS_Face& lid : crLids)
        lids.Add(sewing.Modified(lid));
    // A shell that is still open, or a result of another kind, is returned as sewn and is not
    // forced into a solid.
    if (sewn.ShapeType() == TopAbs_SHELL && BRep_Tool::IsClosed(sewn)) {
        BRepBuilderAPI_MakeSolid solid(TopoDS::Shell(sewn));
        if (solid.IsDone()) {
            // A shell whose faces agree on their sides needs only its outside found; others are mended.
            TopoDS_Solid made = solid.Solid();
            // Reversing the solid as a whole helps only if its faces already agree among
            // themselves; otherwise some would still face the wrong way.
            if (BRepCheck_Shell(TopoDS::Shell(sewn)).Orientation(Standard_True) == BRepCheck_NoError) {
                // The planar faces (the caps) tell the side cheaply; else the whole solid is classified.
                if (const int side = SideFromLids(made, lids, dTolerance)) {
                    if (side < 0)
                        made.Reverse();
                    return made;
                }
                // Reached when the lids gave no answer. It orients the solid by classification,
                // and on failure control falls through to the general fixer.
                if (BRepLib::OrientClosedSolid(made))
                    return made;
            }
            ShapeFix_Solid fix(solid.Solid());
            fix.Perform();
            return fix.Solid();
        }
    }
    return sewn;
}

} // namespace

IwStatus IwPrimitiveCreation::CreateLinearSweep(const IwTArray<IwCurve*>& crCurves,
                                                const IwVector3d& crDirection, double dDistance, int,
                                                bool bCap) {
    // A direction of zero length cannot be normalised. A negative distance is accepted and sweeps
    // against the direction.
    if (!m_pBrep || crDirection.Length() == 0 || std::abs(dDistance) < 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    try {
        const double dTol = std::max(m_pBrep->GetTolerance(), 1e-7);
        std::vector<TopoDS_Wire> wires = WiresOfCurves(crCurves, dTol);
        if (wires.empty())
            return IW_ERR_BAD_ARGUMENT;
        // Only the direction's sense counts, not its length: (0, 0, 5) with distance 3 sweeps by
        // (0, 0, 3).
        gp_Vec vec = crDirection.ToVec();
        vec.Normalize();
        vec *= dDistance;
        // With caps, closed flat wires become faces and the remaining wires land in walls; without
        // caps walls receives them all.
        std::vector<TopoDS_Wire> walls;
        std::vector<TopoDS_Face> faces;
        if (bCap)
            faces = PlanarFacesOfWires(wires, dTol, walls);
        else
            walls = wires;
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        int count = 0;
        for (const TopoDS_Face& face : faces) {
            // Sweeping a face gives a solid with both ends closed.
            BRepPrimAPI_MakePrism prism(face, vec);
            if (!prism.IsDone())
                return IW_ERR_OPERATION_FAILED;
            builder.Add(all, prism.Shape());
            ++count;
        }
        for (const TopoDS_Wire& wire : walls) {
            // Sweeping a wire gives only the side surface, so open or non-planar profiles become
            // sheets even when caps were asked for.
            BRepPrimAPI_MakePrism prism(wire, vec);
            if (!prism.IsDone())
                return IW_ERR_OPERATION_FAILED;
            builder.Add(all, prism.Shape());
            ++count;
        }
        if (count == 0)
            return IW_ERR_OPERATION_FAILED;
        // A single result is taken out of the compound, so that no needless level of nesting is
        // passed on.
        return Add(count == 1 ? TopoDS_Iterator(all).Value() : TopoDS_Shape(all));
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwPrimitiveCreation::CreateRotationalSweep(const IwTArray<IwCurve*>& crCurves,
                                                    const IwPoint3d& crPoint, const IwVector3d& crAxis,
                                                    double dAngle, int, int) {
    // The finiteness test is needed because a value that is not a number would slip through the
    // comparison with 1e-12.
    if (!m_pBrep || crAxis.Length() == 0 || !std::isfinite(dAngle) || std::abs(dAngle) < 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    try {
        // Angles are in degrees and stop at a full turn, so 450 is treated as 360. The sign is
        // carried by the axis: -90 becomes a quarter turn about the reversed axis.
        const double dRad = std::abs(dAngle) >= 360 ? 2 * M_PI : std::abs(dAngle) * M_PI / 180.0;
        // One chain clear of the axis is built straight into our records; other profiles (and a failure
        // there) go through OpenCASCADE's sweep, which sorts the curves into wires and checks them against
        // the axis.
        IwBrep sheet(m_pBrep->GetContext(), m_pBrep->GetTolerance());
        const IwStatus eStatus =
            BuildRevolvedSheet(sheet, crCurves, crPoint, dAngle < 0 ? -crAxis : crAxis, dRad);
        // An empty target takes over the sheet's topology; one that already has faces is merged
        // with it.
        if (eStatus == IW_SUCCESS)
            return m_pBrep->GetFaceCount() == 0 ? m_pBrep->ReplaceTopology(&sheet)
                                                : m_pBrep->MergeBrep(&sheet);
        const double dTol = std::max(m_pBrep->GetTolerance(), 1e-7);
        std::vector<TopoDS_Wire> wires = WiresOfCurves(crCurves, dTol);
        if (wires.empty())
            return IW_ERR_BAD_ARGUMENT;
        gp_Vec axis = crAxis.ToVec();
        if (dAngle < 0)
            axis.Reverse();
        const gp_Ax1 ax(crPoint.ToPnt(), gp_Dir(axis));
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        for (const TopoDS_Wire& wire : wires) {
            // A wire is turned, not a face, so a partial turn leaves its two ends uncapped.
            BRepPrimAPI_MakeRevol revol(wire, ax, dRad);
            if (!revol.IsDone())
                return IW_ERR_OPERATION_FAILED;
            builder.Add(all, revol.Shape());
        }
        // Each wire adds one shape or ends the call, so the number of wires is also the number of
        // results.
        return Add(wires.size() == 1 ? TopoDS_Iterator(all).Value() : TopoDS_Shape(all));
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwPrimitiveCreation::CreateLinearSweep(IwBrep* pProfile, const IwVector3d& crDirection,
                                                double dDistance, int, bool bCap) {
    // The profile has to be a different Brep from the one that receives the result.
    if (!m_pBrep || !pProfile || pProfile == m_pBrep || crDirection.Length() == 0 ||
        std::abs(dDistance) < 1e-12)
        return IW_ERR_BAD_ARGUMENT;
    try {
        gp_Vec vec = crDirection.ToVec();
        vec.Normalize();
        vec *= dDistance;
        const TopoDS_Shape& profile = ToTopoDS(*pProfile).m_sShape;
        // With caps the profile is swept whole, so its faces turn into solids.
        if (bCap) {
            BRepPrimAPI_MakePrism prism(profile, vec);
            return prism.IsDone() ? Add(prism.Shape()) : IW_ERR_OPERATION_FAILED;
        }
        BRep_Builder builder;
        TopoDS_Compound walls;
        builder.MakeCompound(walls);
        int count = 0;
        // Without caps each boundary is swept by itself, holes included, which leaves side walls
        // only. A profile without wires leaves the count at 0 and is reported as a bad argument.
        for (TopExp_Explorer w(profile, TopAbs_WIRE); w.More(); w.Next()) {
            BRepPrimAPI_MakePrism prism(w.Current(), vec);
            if (!prism.IsDone())
                return IW_ERR_OPERATION_FAILED;
            builder.Add(walls, prism.Shape());
            ++count;
        }
        if (count == 0)
            return IW_ERR_BAD_ARGUMENT;
        return Add(count == 1 ? TopoDS_Iterator(walls).Value() : TopoDS_Shape(walls));
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

namespace {

// The profile wire translated along the spine, keeping its orientation.
TopoDS_Shape TranslatedPipe(const TopoDS_Wire& crSpine, const TopoDS_Wire& crProfile, bool bSolid) {
    // Failure is signalled by a null shape, which both callers test before using the result.
    BRepOffsetAPI_MakePipeShell pipe(crSpine);
    // A fixed frame replaces one that follows the curve, so the profile does not turn where the
    // path bends.
    pipe.SetMode(gp_Ax2(gp::Origin(), gp::DZ(), gp::DX()));
    // The two False arguments keep the profile where it is: it is neither moved to touch the spine
    // nor rotated square to it.
    pipe.Add(crProfile, Standard_False, Standard_False);
    pipe.Build();
    if (!pipe.IsDone())
        return TopoDS_Shape();
    if (bSolid && !pipe.MakeSolid())
        return TopoDS_Shape();
    return pipe.Shape();
}

// Makes a wire with a single edge from the path over its natural interval. A null path, a path
// without geometry or a failed edge returns false and leaves rSpine as it was.
bool SpineOf(const IwCurve* pPath, TopoDS_Wire& rSpine) {
    if (!pPath)
        return false;
    Handle(Geom_Curve) hPath = pPath->GetGeomCurve();
    if (hPath.IsNull())
        return false;
    const IwExtent1d interval = pPath->GetNaturalInterval();
    BRepBuilderAPI_MakeEdge edge(hPath, interval.GetMin(), interval.GetMax());
    if (!edge.IsDone())
        return false;
    rSpine = BRepBuilderAPI_MakeWire(edge.Edge()).Wire();
    return true;
}

// The list is emptied first and then filled with the faces the Brep holds at the time of the call,
// so it must run after Add has succeeded.
void CollectFaces(IwBrep* pBrep, IwTArray<IwFace*>& rFaces) {
    rFaces.RemoveAll();
    for (size_t i = 0; i < pBrep->GetFaceCount(); ++i)
        rFaces.Add(pBrep->GetFace(i));
}

} // namespace

IwStatus IwPrimitiveCreation::CreateCurveSweep(const IwTArray<IwCurve*>& crProfiles, const IwCurve* pPath,
                                               const IwCurve* pRail, const IwCurve* pScale, double dTolerance,
                                               int, int, int, int, IwTArray<IwFace*>& rStartFaces,
                                               IwTArray<IwFace*>& rEndFaces, IwTArray<IwFace*>& rSideFaces) {
    // Clearing comes before the argument checks, so an early error does not leave entries of a
    // former call in the lists.
    rStartFaces.RemoveAll();
    rEndFaces.RemoveAll();
    rSideFaces.RemoveAll();
    // Rails and scale curves are not handled, so passing either is refused instead of being
    // ignored.
    if (!m_pBrep || pRail || pScale)
        return IW_ERR_BAD_ARGUMENT;
    try {
        TopoDS_Wire spine;
        if (!SpineOf(pPath, spine))
            return IW_ERR_BAD_ARGUMENT;
        std::vector<TopoDS_Wire> wires = WiresOfCurves(crProfiles, std::max(dTolerance, 1e-7));
        if (wires.empty())
            return IW_ERR_BAD_ARGUMENT;
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        for (const TopoDS_Wire& wire : wires) {
            // The profiles are swept as wires without making a solid, so there are no end faces to
            // report. One failed pipe ends the call before anything has been added to the target.
            TopoDS_Shape pipe = TranslatedPipe(spine, wire, false);
            if (pipe.IsNull())
                return IW_ERR_OPERATION_FAILED;
            builder.Add(all, pipe);
        }
        IwStatus eStatus = Add(wires.size() == 1 ? TopoDS_Iterator(all).Value() : TopoDS_Shape(all));
        if (eStatus == IW_SUCCESS)
            CollectFaces(m_pBrep, rSideFaces);
        return eStatus;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwPrimitiveCreation::CreateCurveSweepFromFaces(IwBrep* pProfile, const IwTArray<IwEdge*>&,
                                                        const IwCurve* pPath, const IwCurve* pRail,
                                                        const IwCurve* pScale, double dTolerance, int bCap,
                                                        int, int, IwTArray<IwFace*>& rSideFaces) {
    rSideFaces.RemoveAll();
    if (!m_pBrep || !pProfile || pProfile == m_pBrep || pRail || pScale)
        return IW_ERR_BAD_ARGUMENT;
    try {
        TopoDS_Wire spine;
        if (!SpineOf(pPath, spine))
            return IW_ERR_BAD_ARGUMENT;
        const TopoDS_Shape& profile = ToTopoDS(*pProfile).m_sShape;
        TopoDS_Vertex first, last;
        // The profile keeps its orientation along the path, so its far end is the start shifted by
        // the vector between the spine's end points. A path from (0, 0, 0) to (5, 0, 10) shifts it
        // by (5, 0, 10), whatever it does in between.
        TopExp::Vertices(spine, first, last);
        gp_Trsf move;
        move.SetTranslation(BRep_Tool::Pnt(first), BRep_Tool::Pnt(last));
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        int count = 0;
        for (TopExp_Explorer f(profile, TopAbs_FACE); f.More(); f.Next()) {
            const TopoDS_Face face = TopoDS::Face(f.Current());
            TopoDS_Compound pieces;
            builder.MakeCompound(pieces);
            // Outer boundary and holes each give a tube of their own; with caps they are closed
            // together by the faces at both ends.
            for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
                TopoDS_Shape pipe = TranslatedPipe(spine, TopoDS::Wire(w.Current()), false);
                if (pipe.IsNull())
                    return IW_ERR_OPERATION_FAILED;
                builder.Add(pieces, pipe);
            }
            if (bCap) {
                // The True argument copies the geometry, so the end cap is independent of the
                // profile's face.
                const TopoDS_Face moved =
                    TopoDS::Face(BRepBuilderAPI_Transform(face, move, Standard_True).Shape());
                builder.Add(pieces, face);
                builder.Add(pieces, moved);
                // The two caps are handed over as lids because they are cheap evidence of the
                // solid's outside. Sewing uses a floor of 1e-6, coarser than the 1e-7 used for
                // joining curves.
                builder.Add(all, SewIntoSolid(pieces, {face, moved}, std::max(dTolerance, 1e-6)));
            } else {
                // Without caps the tubes are passed on unsewn, grouped by the face they came from.
                builder.Add(all, pieces);
            }
            ++count;
        }
        if (count == 0)
            return IW_ERR_BAD_ARGUMENT;
        IwStatus eStatus = Add(count == 1 ? TopoDS_Iterator(all).Value() : TopoDS_Shape(all));
        if (eStatus == IW_SUCCESS)
            CollectFaces(m_pBrep, rSideFaces);
        return eStatus;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwBrep* IwPrimitiveCreation::CapPlanarHoles(IwContext& crContext, IwBrep* pBrep) {
    if (!pBrep || pBrep->GetFaceCount() == 0)
        return nullptr;
    try {
        const double dTol = std::max(pBrep->GetTolerance(), 1e-7);
        const TopoDS_Shape& shape = ToTopoDS(*pBrep).m_sShape;
        // Free bounds are the edges with no neighbouring face, chained into wires. The closed ones
        // are the holes; open chains are not considered.
        ShapeAnalysis_FreeBounds bounds(shape, dTol, Standard_False, Standard_False);
        std::vector<TopoDS_Wire> holes;
        for (TopExp_Explorer w(bounds.GetClosedWires(), TopAbs_WIRE); w.More(); w.Next())
            holes.push_back(TopoDS::Wire(w.Current()));
        std::vector<TopoDS_Wire> rest;
        // Holes that are not flat end up in rest and stay open. If no hole can be capped, the
        // answer is null and not a copy of the input.
        std::vector<TopoDS_Face> caps = PlanarFacesOfWires(holes, dTol, rest);
        if (caps.empty())
            return nullptr;
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        builder.Add(all, shape);
        for (const TopoDS_Face& cap : caps)
            builder.Add(all, cap);
        // Sewing is given ten times the tolerance the caps were built with, so that a cap fitted
        // within dTol still meets its hole. If other holes remain, the sewn shell is not closed
        // and comes back as a sheet.
        TopoDS_Shape result = SewIntoSolid(all, caps, dTol * 10);
        return FromTopoDS(crContext, result, nullptr, pBrep->GetTolerance());
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

IwBrep* IwPrimitiveCreation::CreatePlanarFaces(IwContext& crContext, const IwTArray<IwCurve*>& crCurves,
                                               double dTolerance) {
    try {
        const double dTol = std::max(dTolerance, 1e-7);
        std::vector<TopoDS_Wire> rest;
        // Open or non-planar chains are collected in rest and dropped, so the result covers only
        // the closed flat ones. A loop lying inside another in the same plane becomes a hole in
        // it.
        std::vector<TopoDS_Face> faces = PlanarFacesOfWires(WiresOfCurves(crCurves, dTol), dTol, rest);
        if (faces.empty())
            return nullptr;
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        for (const TopoDS_Face& face : faces)
            builder.Add(all, face);
        // The faces are neither sewn nor joined: one is converted by itself, several are held side
        // by side in a compound.
        return FromTopoDS(crContext, faces.size() == 1 ? TopoDS_Shape(faces.front()) : TopoDS_Shape(all),
                          nullptr, dTolerance);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}
