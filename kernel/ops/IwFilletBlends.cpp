// Blends OpenCASCADE does not roll: sections of continuity 1 to 3, and constant-distance contacts. Built
// on straight edges between planar faces, where every section across the edge is the same: the contact
// lines come from the rolling ball of the solver's radius (or lie at the solver's distance from the edge),
// the section is the generator's curve between them, and the prism of the region between the edge and the
// section, run past both ends of the edge, is cut from a convex edge or added to a concave one. Other
// edges are refused.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <memory>

#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwFilletCrossSections.h"
#include "kernel/ops/IwFilletExecutive.h"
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
    std::unique_ptr<IwBSplineCurve> section(
        solver.GetCrossSectionGenerator()->CreateSection(context, ends[0], ends[1]));
    if (!section)
        return false;
    Handle(Geom_Curve) sectionCurve = section->GetGeomCurve();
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

} // namespace

IwStatus IwFilletExecutive::DoBlendFilleting() {
    try {
        const IwOcctImage& image = ToTopoDS(*m_pBrep);
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        TopExp::MapShapesAndAncestors(image.m_sShape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        std::vector<BlendTool> tools;
        for (const auto& pSolver : m_solvers) {
            IwEdge* pEdge = pSolver->GetEdgeuse()->GetEdge();
            size_t index = 0;
            while (index < m_pBrep->GetEdgeCount() && m_pBrep->GetEdge(index) != pEdge)
                ++index;
            if (index == m_pBrep->GetEdgeCount())
                return IW_ERR_BAD_ARGUMENT;
            const TopoDS_Edge& edge = image.m_edges[index];
            const int at = edgeFaces.FindIndex(edge);
            BlendTool tool;
            if (at == 0 ||
                !MakeBlendTool(image.m_sShape, edge, edgeFaces(at), *pSolver, m_pBrep->GetContext(), tool))
                return IW_ERR_NOT_SUPPORTED;
            tools.push_back(tool);
        }
        TopoDS_Shape shape = image.m_sShape;
        Handle(BRepTools_History) hHistory;
        for (const BlendTool& tool : tools) {
            TopTools_ListOfShape args, with;
            args.Append(shape);
            with.Append(tool.prism);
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
        }
        m_solvers.clear();
        IwOcctHistory history{hHistory, {&image}};
        return UpdateFromTopoDS(*m_pBrep, shape, history) ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
