// Removal of a vertex between two edges that continue each other: the two edges' curves are concatenated
// exactly (a knot where they met, so no shape changes), the new edge takes the first edge's place in
// every wire and gets its curves on the faces by projection, and the second edge goes.
#include <BRepLib.hxx>
#include <BRepLib_MakeEdge.hxx>
#include <BRepTools_History.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeFix_Edge.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The edge's curve as a B-spline over its range, running away from (awayFrom) or towards the vertex.
Handle(Geom_BSplineCurve) EdgeCurve(const TopoDS_Edge& edge, const TopoDS_Vertex& vertex, bool awayFrom) {
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull())
        return nullptr;
    Handle(Geom_BSplineCurve) spline =
        GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(curve, first, last));
    if (spline.IsNull())
        return nullptr;
    // The vertex at the curve's start (parameter first) or end.
    const TopoDS_Vertex v0 = TopExp::FirstVertex(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)));
    const bool vertexAtStart = v0.IsSame(vertex);
    if (vertexAtStart != awayFrom)
        spline->Reverse();
    return spline;
}

} // namespace

IwStatus IwBrep::DeleteTopologicalVertex(IwVertex* pVertex, IwEdge* pEdge) {
    if (!pVertex || !pEdge || pVertex->GetBrep() != this || pEdge->GetBrep() != this)
        return IW_ERR_BAD_ARGUMENT;
    IwTArray<IwEdge*> edges;
    pVertex->GetEdges(edges);
    if (edges.GetSize() != 2 || (edges[0] != pEdge && edges[1] != pEdge) || edges[0] == edges[1] ||
        edges[0]->IsClosed() || edges[1]->IsClosed() || !edges[0]->GetCurve() || !edges[1]->GetCurve())
        return IW_ERR_BAD_ARGUMENT;
    IwEdge* pOther = edges[0] == pEdge ? edges[1] : edges[0];
    auto indexOf = [](const IwTopoList& list, const IwTopology* entity) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == entity)
                return i;
        return list.size();
    };
    const size_t iVertex = indexOf(m_vertices, pVertex);
    const size_t iFirst = indexOf(m_edges, pEdge);
    const size_t iSecond = indexOf(m_edges, pOther);
    try {
        const IwOcctImage& image = ToTopoDS(*this);
        if (iVertex >= image.m_vertices.size() || iFirst >= image.m_edges.size() ||
            iSecond >= image.m_edges.size())
            return IW_ERR_OPERATION_FAILED;
        const TopoDS_Vertex& vertex = image.m_vertices[iVertex];
        const TopoDS_Edge e1 = TopoDS::Edge(image.m_edges[iFirst].Oriented(TopAbs_FORWARD));
        const TopoDS_Edge e2 = TopoDS::Edge(image.m_edges[iSecond].Oriented(TopAbs_FORWARD));
        // Both edges must bound the same faces, and no seam may be among them.
        TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
        TopExp::MapShapesAndAncestors(image.m_sShape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
        const TopTools_ListOfShape& faces1 = edgeFaces.FindFromKey(e1);
        const TopTools_ListOfShape& faces2 = edgeFaces.FindFromKey(e2);
        if (faces1.Extent() != faces2.Extent())
            return IW_ERR_NOT_SUPPORTED;
        for (const TopoDS_Shape& face : faces1) {
            bool shared = false;
            for (const TopoDS_Shape& other : faces2)
                shared = shared || other.IsSame(face);
            if (!shared || BRep_Tool::IsClosed(e1, TopoDS::Face(face)) ||
                BRep_Tool::IsClosed(e2, TopoDS::Face(face)))
                return IW_ERR_NOT_SUPPORTED;
        }
        // The joined curve runs from e1's far end through the vertex to e2's far end.
        Handle(Geom_BSplineCurve) c1 = EdgeCurve(e1, vertex, false);
        Handle(Geom_BSplineCurve) c2 = EdgeCurve(e2, vertex, true);
        if (c1.IsNull() || c2.IsNull())
            return IW_ERR_OPERATION_FAILED;
        const double tol = std::max(
            {BRep_Tool::Tolerance(vertex), BRep_Tool::Tolerance(e1), BRep_Tool::Tolerance(e2), 1e-7});
        GeomConvert_CompCurveToBSplineCurve concat(c1);
        if (!concat.Add(c2, tol, Standard_True))
            return IW_ERR_OPERATION_FAILED;
        Handle(Geom_BSplineCurve) joined = concat.BSplineCurve();
        const TopoDS_Vertex far1 =
            TopExp::FirstVertex(e1).IsSame(vertex) ? TopExp::LastVertex(e1) : TopExp::FirstVertex(e1);
        const TopoDS_Vertex far2 =
            TopExp::FirstVertex(e2).IsSame(vertex) ? TopExp::LastVertex(e2) : TopExp::FirstVertex(e2);
        BRepLib_MakeEdge mk(joined, TopoDS::Vertex(far1.Oriented(TopAbs_FORWARD)),
                            TopoDS::Vertex(far2.Oriented(TopAbs_REVERSED)));
        if (!mk.IsDone())
            return IW_ERR_OPERATION_FAILED;
        TopoDS_Edge merged = mk.Edge();
        BRep_Builder builder;
        builder.UpdateEdge(merged, tol);
        ShapeFix_Edge fixer;
        for (const TopoDS_Shape& face : faces1)
            if (!fixer.FixAddPCurve(merged, TopoDS::Face(face), Standard_False, tol) &&
                fixer.Status(ShapeExtend_FAIL))
                return IW_ERR_OPERATION_FAILED;
        BRepLib::SameParameter(merged, tol);
        // e1 runs towards the vertex exactly when its forward end is the vertex: the merged edge then
        // runs as e1 does.
        const bool e1Towards = TopExp::LastVertex(e1).IsSame(vertex);
        BRepTools_ReShape reshape;
        reshape.Replace(e1, e1Towards ? merged : TopoDS::Edge(merged.Reversed()));
        reshape.Remove(e2);
        reshape.Remove(vertex);
        const TopoDS_Shape result = reshape.Apply(image.m_sShape);
        if (result.IsNull())
            return IW_ERR_OPERATION_FAILED;
        IwOcctHistory history{reshape.History(), {&image}};
        return UpdateFromTopoDS(*this, result, history) ? IW_SUCCESS : IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
