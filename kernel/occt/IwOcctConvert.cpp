#include "kernel/occt/IwOcctConvert.h"

#include <unordered_map>

#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include "kernel/IwAttribute.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/topo/IwBrep.h"

namespace {

TopAbs_Orientation OrientationOf(IwOrientationType eOrient) {
    return eOrient == IW_OT_OPPOSITE ? TopAbs_REVERSED : TopAbs_FORWARD;
}

TopoDS_Face BuildFace(const BRep_Builder& B, const IwFace* pFace, const std::vector<TopoDS_Edge>& edges,
                      const std::unordered_map<const IwEdge*, size_t>& edgeIndex) {
    TopoDS_Face F;
    B.MakeFace(F, IwOcctSurfaceOf(pFace->GetSurface()), pFace->GetTolerance());
    IwTArray<IwLoopuse*> loopuses;
    pFace->GetUpwardLoopuses(loopuses);
    // UV curves per edge: a seam has two uses in the face, both go in one call.
    std::unordered_map<const IwEdge*, std::vector<const IwEdgeuse*>> usesOfEdge;
    std::vector<const IwEdge*> order;
    for (IwLoopuse* pLoopuse : loopuses) {
        IwTArray<IwEdgeuse*> uses;
        pLoopuse->GetEdgeuses(uses);
        for (IwEdgeuse* pUse : uses) {
            auto& rList = usesOfEdge[pUse->GetEdge()];
            if (rList.empty())
                order.push_back(pUse->GetEdge());
            rList.push_back(pUse);
        }
    }
    for (const IwEdge* pEdge : order) {
        const TopoDS_Edge& E = edges[edgeIndex.at(pEdge)];
        const auto& rUses = usesOfEdge[pEdge];
        if (rUses.size() >= 2 && rUses[0]->GetOrientation() != rUses[1]->GetOrientation()) {
            const IwEdgeuse* pFw = rUses[0]->IsReversed() ? rUses[1] : rUses[0];
            const IwEdgeuse* pRv = rUses[0]->IsReversed() ? rUses[0] : rUses[1];
            B.UpdateEdge(E, IwOcctCurve2d(pFw->GetUVTrimCurve()), IwOcctCurve2d(pRv->GetUVTrimCurve()), F,
                         pEdge->GetTolerance());
        } else {
            B.UpdateEdge(E, IwOcctCurve2d(rUses[0]->GetUVTrimCurve()), F, pEdge->GetTolerance());
        }
        B.Range(E, F, pEdge->GetInterval().GetMin(), pEdge->GetInterval().GetMax());
    }
    for (IwLoopuse* pLoopuse : loopuses) {
        TopoDS_Wire W;
        B.MakeWire(W);
        IwTArray<IwEdgeuse*> uses;
        pLoopuse->GetEdgeuses(uses);
        for (IwEdgeuse* pUse : uses)
            B.Add(W, edges[edgeIndex.at(pUse->GetEdge())].Oriented(OrientationOf(pUse->GetOrientation())));
        W.Closed(Standard_True);
        B.Add(F, W);
    }
    return F;
}

} // namespace

const IwOcctImage& ToTopoDS(IwBrep& rBrep) {
    IwOcctImage* pCached = rBrep.GetCachedImage();
    if (pCached && pCached->m_ulEditCount == rBrep.GetEditCount())
        return *pCached;
    auto pImage = new IwOcctImage;
    BRep_Builder B;
    std::unordered_map<const IwVertex*, size_t> vertexIndex;
    for (size_t i = 0; i < rBrep.GetVertexCount(); ++i) {
        IwVertex* pVertex = rBrep.GetVertex(i);
        TopoDS_Vertex V;
        B.MakeVertex(V, pVertex->GetPoint().ToPnt(), pVertex->GetTolerance());
        pImage->m_vertices.push_back(V);
        pImage->m_ours[V.TShape().get()] = pVertex;
        vertexIndex[pVertex] = i;
    }
    std::unordered_map<const IwEdge*, size_t> edgeIndex;
    for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i) {
        IwEdge* pEdge = rBrep.GetEdge(i);
        TopoDS_Edge E;
        Handle(Geom_Curve) hCurve = IwOcctCurve3d(pEdge->GetCurve());
        if (hCurve.IsNull()) {
            B.MakeEdge(E);
            B.Degenerated(E, Standard_True);
        } else {
            B.MakeEdge(E, hCurve, pEdge->GetTolerance());
        }
        if (pEdge->GetStartVertex())
            B.Add(E, pImage->m_vertices[vertexIndex[pEdge->GetStartVertex()]].Oriented(TopAbs_FORWARD));
        if (pEdge->GetEndVertex())
            B.Add(E, pImage->m_vertices[vertexIndex[pEdge->GetEndVertex()]].Oriented(TopAbs_REVERSED));
        B.Range(E, pEdge->GetInterval().GetMin(), pEdge->GetInterval().GetMax());
        pImage->m_edges.push_back(E);
        pImage->m_ours[E.TShape().get()] = pEdge;
        edgeIndex[pEdge] = i;
    }
    std::unordered_map<const IwFace*, size_t> faceIndex;
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i) {
        IwFace* pFace = rBrep.GetFace(i);
        TopoDS_Face F = BuildFace(B, pFace, pImage->m_edges, edgeIndex);
        pImage->m_faces.push_back(F);
        pImage->m_ours[F.TShape().get()] = pFace;
        faceIndex[pFace] = i;
    }
    // Solid regions become solids; faces with void on both sides become open shells.
    std::vector<TopoDS_Shape> items;
    IwTArray<IwRegion*> regions;
    rBrep.GetRegions(regions);
    for (IwRegion* pRegion : regions) {
        IwTArray<IwShell*> shells;
        pRegion->GetShells(shells);
        TopoDS_Solid S;
        if (!pRegion->IsVoid())
            B.MakeSolid(S);
        for (IwShell* pShell : shells) {
            TopoDS_Shell Sh;
            B.MakeShell(Sh);
            bool bAny = false;
            IwTArray<IwFaceuse*> faceuses;
            pShell->GetFaceuses(faceuses);
            std::unordered_map<const IwFace*, bool> seen;
            for (IwFaceuse* pUse : faceuses) {
                IwFace* pFace = pUse->GetFace();
                IwShell* pOther = pUse->GetOtherFaceuse()->GetShell();
                bool bSheet =
                    pOther && pOther->GetRegion() && pOther->GetRegion()->IsVoid() && pRegion->IsVoid();
                if (pRegion->IsVoid() && !bSheet)
                    continue; // the face bounds a solid and comes with it
                if (bSheet && (seen[pFace] || (pOther != pShell && !pUse->IsUpward())))
                    continue;
                seen[pFace] = true;
                B.Add(Sh, pImage->m_faces[faceIndex[pFace]].Oriented(OrientationOf(pUse->GetOrientation())));
                bAny = true;
            }
            if (!bAny)
                continue;
            Sh.Closed(BRep_Tool::IsClosed(Sh));
            if (pRegion->IsVoid())
                items.push_back(Sh);
            else
                B.Add(S, Sh);
        }
        if (!pRegion->IsVoid())
            items.push_back(S);
    }
    if (items.size() == 1) {
        pImage->m_sShape = items.front();
    } else {
        TopoDS_Compound C;
        B.MakeCompound(C);
        for (const TopoDS_Shape& s : items)
            B.Add(C, s);
        pImage->m_sShape = C;
    }
    pImage->m_ulEditCount = rBrep.GetEditCount();
    rBrep.SetCachedImage(pImage);
    return *pImage;
}

namespace {

enum class Origin_Type { Kept, Modified, GeneratedFromFace, GeneratedFromEdge };

struct Origin {
    IwTopology* pSource = nullptr;
    Origin_Type eKind = Origin_Type::Kept;
};

// Where each result TShape came from, by the images of the inputs and the history.
class OriginMap {
public:
    explicit OriginMap(const IwOcctHistory* pHistory) : m_pHistory(pHistory) {
        if (!pHistory || pHistory->hHistory.IsNull())
            return;
        const BRepTools_History& H = *pHistory->hHistory;
        for (const IwOcctImage* pImage : pHistory->inputs) {
            auto note = [&](const TopoDS_Shape& S, IwTopology* pOurs, bool bFace) {
                for (TopTools_ListIteratorOfListOfShape it(H.Modified(S)); it.More(); it.Next())
                    m_map.try_emplace(it.Value().TShape().get(), Origin{pOurs, Origin_Type::Modified});
                for (TopTools_ListIteratorOfListOfShape it(H.Generated(S)); it.More(); it.Next())
                    m_map.try_emplace(it.Value().TShape().get(),
                                      Origin{pOurs, bFace ? Origin_Type::GeneratedFromFace
                                                          : Origin_Type::GeneratedFromEdge});
            };
            for (const TopoDS_Face& F : pImage->m_faces)
                note(F, pImage->Find(F), true);
            for (const TopoDS_Edge& E : pImage->m_edges)
                note(E, pImage->Find(E), false);
            for (const TopoDS_Vertex& V : pImage->m_vertices)
                note(V, pImage->Find(V), false);
        }
    }

    bool Find(const TopoDS_Shape& S, Origin& rOrigin) const {
        if (m_pHistory)
            for (const IwOcctImage* pImage : m_pHistory->inputs)
                if (IwTopology* pOurs = pImage->Find(S)) {
                    rOrigin = {pOurs, Origin_Type::Kept};
                    return true;
                }
        auto it = m_map.find(S.TShape().get());
        if (it == m_map.end())
            return false;
        rOrigin = it->second;
        return true;
    }

private:
    const IwOcctHistory* m_pHistory;
    std::unordered_map<const TopoDS_TShape*, Origin> m_map;
};

void CopyOneAttribute(const IwObject& crFrom, IwObject& rTo, uint32_t ulId) {
    if (IwAttribute* pAttr = crFrom.FindAttribute(ulId))
        if (IwAttribute* pCopy = pAttr->MakeCopy(rTo.GetContext()))
            rTo.AddAttribute(pCopy);
}

void CarryAttributes(const Origin& crOrigin, IwObject& rTo, const IwObject& crFrom) {
    switch (crOrigin.eKind) {
    case Origin_Type::Kept:
        rTo.CopyAttributesFrom(crFrom);
        break;
    case Origin_Type::Modified:
        rTo.SplitAttributesFrom(crFrom);
        break;
    case Origin_Type::GeneratedFromFace:
        CopyOneAttribute(crFrom, rTo, IW_ATTR_SOURCE_OBJECT);
        CopyOneAttribute(crFrom, rTo, IW_ATTR_INSET_SIDE);
        break;
    case Origin_Type::GeneratedFromEdge:
        break;
    }
}

// The geometry that goes with an entity: a face's surface, an edge's curve.
IwObject* GeometryOf(IwTopology* pTopo) {
    if (pTopo->IsKindOf(IW_FACE))
        return static_cast<IwFace*>(pTopo)->GetSurface();
    if (pTopo->IsKindOf(IW_EDGE))
        return static_cast<IwEdge*>(pTopo)->GetCurve();
    return nullptr;
}

} // namespace

IwBrep* FromTopoDS(IwContext& crContext, const TopoDS_Shape& crResult, const IwOcctHistory* pHistory,
                   double dTolerance) {
    if (crResult.IsNull())
        return nullptr;
    TopTools_IndexedMapOfShape faceMap, edgeMap, vertexMap;
    TopExp::MapShapes(crResult, TopAbs_FACE, faceMap);
    if (faceMap.Extent() == 0)
        return nullptr;
    TopExp::MapShapes(crResult, TopAbs_EDGE, edgeMap);
    TopExp::MapShapes(crResult, TopAbs_VERTEX, vertexMap);

    IwBrep* pBrep = new IwBrep(crContext, dTolerance);
    auto pImage = new IwOcctImage;
    pImage->m_sShape = crResult;
    OriginMap origins(pHistory);
    std::vector<std::pair<IwTopology*, TopoDS_Shape>> made;

    for (int i = 1; i <= vertexMap.Extent(); ++i) {
        const TopoDS_Vertex& V = TopoDS::Vertex(vertexMap(i));
        IwVertex* pVertex = pBrep->NewVertex(IwPoint3d::From(BRep_Tool::Pnt(V)), BRep_Tool::Tolerance(V));
        pImage->m_vertices.push_back(V);
        pImage->m_ours[V.TShape().get()] = pVertex;
        made.emplace_back(pVertex, V);
    }
    for (int i = 1; i <= edgeMap.Extent(); ++i) {
        const TopoDS_Edge& E = TopoDS::Edge(edgeMap(i));
        TopoDS_Vertex V0, V1;
        TopExp::Vertices(TopoDS::Edge(E.Oriented(TopAbs_FORWARD)), V0, V1);
        double f = 0, l = 0;
        Handle(Geom_Curve) hCurve =
            BRep_Tool::Degenerated(E) ? Handle(Geom_Curve)() : BRep_Tool::Curve(E, f, l);
        if (hCurve.IsNull())
            BRep_Tool::Range(E, f, l);
        IwEdge* pEdge = pBrep->NewEdge(IwCurveFromOcct(crContext, hCurve), IwExtent1d(f, l),
                                       V0.IsNull() ? nullptr : pBrep->GetVertex(vertexMap.FindIndex(V0) - 1),
                                       V1.IsNull() ? nullptr : pBrep->GetVertex(vertexMap.FindIndex(V1) - 1),
                                       BRep_Tool::Tolerance(E));
        pImage->m_edges.push_back(E);
        pImage->m_ours[E.TShape().get()] = pEdge;
        made.emplace_back(pEdge, E);
    }
    for (int i = 1; i <= faceMap.Extent(); ++i) {
        // Uses are read with the face forward: relative to the surface, not to the face's place in a shell.
        TopoDS_Face F = TopoDS::Face(faceMap(i).Oriented(TopAbs_FORWARD));
        IwFace* pFace = pBrep->NewFace(IwSurfaceFromOcct(crContext, BRep_Tool::Surface(F)), nullptr, nullptr);
        pFace->SetTolerance(BRep_Tool::Tolerance(F));
        double u0, u1, v0, v1;
        BRepTools::UVBounds(F, u0, u1, v0, v1);
        pFace->SetUVDomain(IwExtent2d(u0, v0, u1, v1));
        TopoDS_Wire outer = BRepTools::OuterWire(F);
        std::vector<TopoDS_Wire> wires;
        if (!outer.IsNull())
            wires.push_back(outer);
        for (TopoDS_Iterator it(F); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_WIRE && !it.Value().IsSame(outer))
                wires.push_back(TopoDS::Wire(it.Value()));
        for (const TopoDS_Wire& W : wires) {
            IwLoop* pLoop = pFace->NewLoop();
            std::vector<TopoDS_Edge> ordered;
            for (BRepTools_WireExplorer we(W, F); we.More(); we.Next())
                ordered.push_back(we.Current());
            int nInWire = 0;
            for (TopoDS_Iterator it(W); it.More(); it.Next())
                ++nInWire;
            if ((int)ordered.size() != nInWire) {
                ordered.clear();
                for (TopoDS_Iterator it(W); it.More(); it.Next())
                    ordered.push_back(TopoDS::Edge(it.Value()));
            }
            for (const TopoDS_Edge& E : ordered) {
                double a, b;
                Handle(Geom2d_Curve) hUV = BRep_Tool::CurveOnSurface(E, F, a, b);
                pLoop->AppendEdgeuse(pBrep->GetEdge(edgeMap.FindIndex(E) - 1),
                                     E.Orientation() == TopAbs_REVERSED ? IW_OT_OPPOSITE : IW_OT_SAME,
                                     IwCurveFromOcct2d(crContext, hUV));
            }
        }
        pImage->m_faces.push_back(TopoDS::Face(faceMap(i)));
        pImage->m_ours[faceMap(i).TShape().get()] = pFace;
        made.emplace_back(pFace, faceMap(i));
    }

    // Regions and shells. A face-use in a solid's shell bounds that solid; its mate faces the outside,
    // unless a second solid claims it.
    IwRegion* pInfinite = pBrep->GetInfiniteRegion();
    std::unordered_map<const IwFaceuse*, IwShell*> outsideShell;
    for (TopExp_Explorer xs(crResult, TopAbs_SOLID); xs.More(); xs.Next()) {
        IwRegion* pRegion = pBrep->NewRegion(false);
        for (TopoDS_Iterator is(xs.Current()); is.More(); is.Next()) {
            if (is.Value().ShapeType() != TopAbs_SHELL)
                continue;
            IwShell* pShell = pRegion->NewShell();
            IwShell* pOutside = nullptr;
            for (TopoDS_Iterator iF(is.Value()); iF.More(); iF.Next()) {
                if (iF.Value().ShapeType() != TopAbs_FACE)
                    continue;
                IwFace* pFace = pBrep->GetFace(faceMap.FindIndex(iF.Value()) - 1);
                IwFaceuse* pInside = pFace->GetFaceuse(iF.Value().Orientation() == TopAbs_REVERSED ? 1 : 0);
                if (pInside->GetShell())
                    pInside = pInside->GetOtherFaceuse();
                if (pInside->GetShell())
                    continue;
                pShell->PostInsert(pInside);
                if (!pOutside)
                    pOutside = pInfinite->NewShell();
                outsideShell[pInside->GetOtherFaceuse()] = pOutside;
            }
        }
    }
    for (size_t i = 0; i < pBrep->GetFaceCount(); ++i) {
        IwFace* pFace = pBrep->GetFace(i);
        for (int k = 0; k < 2; ++k) {
            IwFaceuse* pUse = pFace->GetFaceuse(k);
            auto it = outsideShell.find(pUse);
            if (!pUse->GetShell() && it != outsideShell.end())
                it->second->PostInsert(pUse);
        }
    }
    // Shells and faces outside solids: both sides face the void; the face-use listed first gives the side.
    auto addSheet = [&](const TopoDS_Shape& S, IwShell*& rpShell) {
        IwFace* pFace = pBrep->GetFace(faceMap.FindIndex(S) - 1);
        if (pFace->GetFaceuse(0)->GetShell() || pFace->GetFaceuse(1)->GetShell())
            return;
        if (!rpShell)
            rpShell = pInfinite->NewShell();
        int first = S.Orientation() == TopAbs_REVERSED ? 1 : 0;
        rpShell->PostInsert(pFace->GetFaceuse(first));
        rpShell->PostInsert(pFace->GetFaceuse(1 - first));
    };
    for (TopExp_Explorer xs(crResult, TopAbs_SHELL, TopAbs_SOLID); xs.More(); xs.Next()) {
        IwShell* pShell = nullptr;
        for (TopExp_Explorer xf(xs.Current(), TopAbs_FACE); xf.More(); xf.Next())
            addSheet(xf.Current(), pShell);
    }
    for (TopExp_Explorer xf(crResult, TopAbs_FACE, TopAbs_SHELL); xf.More(); xf.Next()) {
        IwShell* pShell = nullptr;
        addSheet(xf.Current(), pShell);
    }
    for (size_t i = 0; i < pBrep->GetEdgeCount(); ++i)
        pBrep->GetEdge(i)->UpdateRadials();

    for (auto& [pOurs, S] : made) {
        Origin sOrigin;
        if (!origins.Find(S, sOrigin) || !sOrigin.pSource)
            continue;
        CarryAttributes(sOrigin, *pOurs, *sOrigin.pSource);
        IwObject* pGeom = GeometryOf(pOurs);
        IwObject* pSourceGeom = GeometryOf(sOrigin.pSource);
        if (pGeom && pSourceGeom && pGeom->IsKindOf(IW_SURFACE) == pSourceGeom->IsKindOf(IW_SURFACE))
            CarryAttributes(sOrigin, *pGeom, *pSourceGeom);
    }
    pImage->m_ulEditCount = pBrep->GetEditCount();
    pBrep->SetCachedImage(pImage);
    return pBrep;
}
