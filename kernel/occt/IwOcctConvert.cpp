#include "kernel/occt/IwOcctConvert.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <BRepClass3d.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TVertex.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Conic.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include "kernel/IwAttribute.h"
#include "kernel/IwBlockAllocator.h"
#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/occt/IwPtrMap.h"
#include "kernel/occt/IwShapeIndex.h"
#include "kernel/topo/IwBrep.h"

namespace {

TopAbs_Orientation OrientationOf(IwOrientationType eOrient) {
    return eOrient == IW_OT_OPPOSITE ? TopAbs_REVERSED : TopAbs_FORWARD;
}

// A new face of the image. Edges taken over from the previous image (rbReused) already carry their UV
// curves on it and are not written into: other images may share them.
TopoDS_Face BuildFace(const BRep_Builder& B, const IwFace* pFace, IwOcctImage& rImage,
                      const IwPtrMap<const IwEdge*, size_t>& edgeIndex, const IwBlockVector<char>& rbReused) {
    const IwBlockVector<TopoDS_Edge>& edges = rImage.m_edges;
    TopoDS_Face F;
    B.MakeFace(F, IwOcctSurfaceOf(pFace->GetSurface()), pFace->GetTolerance());
    const IwFaceuse* pUp = pFace->GetUpwardFaceuse();
    // UV curves per edge: a seam has two uses in the face, both go in one call. Uses sorted by edge
    // bring the two together.
    IwBlockVector<std::pair<size_t, const IwEdgeuse*>> all;
    for (size_t i = 0; i < pUp->GetLoopuseCount(); ++i) {
        const IwLoopuse* pLoopuse = pUp->GetLoopuse(i);
        for (size_t j = 0; j < pLoopuse->GetEdgeuseCount(); ++j) {
            const IwEdgeuse* pUse = pLoopuse->GetEdgeuse(j);
            all.emplace_back(edgeIndex.at(pUse->GetEdge()), pUse);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < all.size();) {
        size_t n = 1;
        while (k + n < all.size() && all[k + n].first == all[k].first)
            ++n;
        const TopoDS_Edge& E = edges[all[k].first];
        const IwEdge* pEdge = all[k].second->GetEdge();
        const IwEdgeuse* apUses[2] = {all[k].second, n > 1 ? all[k + 1].second : nullptr};
        const bool bReused = rbReused[all[k].first] != 0;
        k += n;
        if (bReused)
            continue;
        if (n >= 2 && apUses[0]->GetOrientation() != apUses[1]->GetOrientation()) {
            const IwEdgeuse* rUses[2] = {apUses[0], apUses[1]};
            const IwEdgeuse* pFw = rUses[0]->IsReversed() ? rUses[1] : rUses[0];
            const IwEdgeuse* pRv = rUses[0]->IsReversed() ? rUses[0] : rUses[1];
            B.UpdateEdge(E, IwOcctCurve2d(pFw->GetUVTrimCurve()), IwOcctCurve2d(pRv->GetUVTrimCurve()), F,
                         pEdge->GetTolerance());
        } else {
            B.UpdateEdge(E, IwOcctCurve2d(apUses[0]->GetUVTrimCurve()), F, pEdge->GetTolerance());
        }
        // A UV curve takes the range of the edge's 3D curve; a degenerate edge has none to give.
        if (pEdge->IsDegenerate())
            B.Range(E, F, pEdge->GetInterval().GetMin(), pEdge->GetInterval().GetMax());
    }
    for (size_t i = 0; i < pUp->GetLoopuseCount(); ++i) {
        const IwLoopuse* pLoopuse = pUp->GetLoopuse(i);
        TopoDS_Wire W;
        B.MakeWire(W);
        for (size_t j = 0; j < pLoopuse->GetEdgeuseCount(); ++j) {
            const IwEdgeuse* pUse = pLoopuse->GetEdgeuse(j);
            B.Add(W, edges[edgeIndex.at(pUse->GetEdge())].Oriented(OrientationOf(pUse->GetOrientation())));
        }
        W.Closed(Standard_True);
        B.Add(F, W);
        rImage.m_ours[W.TShape().get()] = pLoopuse->GetLoop();
    }
    return F;
}

// Around every edge of the face-uses (a solid's shell) the next face-use of the region is one of these,
// or the edge is degenerate: the shell is closed.
bool BoundsOnItsOwn(const IwTArray<IwFaceuse*>& crUses) {
    IwPtrMap<const IwFace*, char> faces(crUses.GetSize());
    for (IwFaceuse* pUse : crUses)
        faces[pUse->GetFace()] = 1;
    IwTArray<IwLoopuse*> loopuses;
    for (IwFaceuse* pUse : crUses) {
        loopuses.RemoveAll();
        pUse->GetLoopuses(loopuses);
        for (IwLoopuse* pLoopuse : loopuses)
            for (size_t i = 0; i < pLoopuse->GetEdgeuseCount(); ++i) {
                const IwEdgeuse* pEdgeuse = pLoopuse->GetEdgeuse(i);
                const IwEdge* pEdge = pEdgeuse->GetEdge();
                if (pEdge->IsDegenerate())
                    continue;
                const IwEdgeuse* pRadial = pEdgeuse->GetRadial();
                if (pEdge->IsLamina() || !pRadial || pRadial == pEdgeuse->GetMate() || !pRadial->GetFace() ||
                    !faces.count(pRadial->GetFace()))
                    return false;
            }
    }
    return true;
}

// The UV curve stored on the edge for the surface (at the identity), for a use along or against the
// edge; null when none is stored. Nothing is computed (BRep_Tool would project onto a plane).
Handle(Geom2d_Curve) StoredUVCurve(const BRep_TEdge& crEdge, const Handle(Geom_Surface) & hSurface,
                                   bool bReversed, double& rFirst, double& rLast) {
    static const TopLoc_Location s_identity;
    for (BRep_ListIteratorOfListOfCurveRepresentation it(crEdge.Curves()); it.More(); it.Next()) {
        const Handle(BRep_CurveRepresentation)& hRep = it.Value();
        if (!hRep->IsCurveOnSurface(hSurface, s_identity))
            continue;
        // Only curves on surfaces (BRep_CurveOnSurface, a BRep_GCurve) answer true above.
        static_cast<const BRep_GCurve*>(hRep.get())->Range(rFirst, rLast);
        return hRep->IsCurveOnClosedSurface() && bReversed ? hRep->PCurve2() : hRep->PCurve();
    }
    return Handle(Geom2d_Curve)();
}

// The previous image of a B-rep, to take over the shapes of entities that have not changed. An entity's
// shape is taken only when everything it was made from is the same: points, tolerances, the very same
// OpenCASCADE curves and surfaces (a write into our geometry makes new ones), ranges and sub-shapes.
// Only shapes this conversion made are taken, and only while nothing wrote into them since (their
// modified flag, which BRep_Builder sets, is clear), so an operation's edits of shared shapes never pass
// into the next image.
// When the previous image was made here and no edit since lacks change stamps, an entity unchanged since
// then (by its stamp and those of what its shape is made from) keeps its shape without comparing it.
class ImageReuse {
public:
    ImageReuse(const IwOcctImage* pOld, const IwBrep& crBrep)
        : m_pOld(pOld),
          m_bStamps(pOld && pOld->m_bBuiltFromBrep && crBrep.GetWholeEditCount() <= pOld->m_ulEditCount),
          m_ulOld(pOld ? pOld->m_ulEditCount : 0) {}

    // iVertex: the vertex's position in its B-rep.
    bool Vertex(const IwVertex* pVertex, size_t iVertex, TopoDS_Vertex& rV) const {
        const size_t i = Index(pVertex, iVertex, m_pOld ? &m_pOld->m_vertices : nullptr);
        if (i == 0)
            return false;
        const TopoDS_Vertex& V = m_pOld->m_vertices[i - 1];
        // Operations may have written points on curves into it: then it is no longer ours as made.
        auto* pTVertex = static_cast<const BRep_TVertex*>(V.TShape().get()); // BRep_Builder made it
        if (!pTVertex || pTVertex->Modified() || !pTVertex->Points().IsEmpty() ||
            !V.Location().IsIdentity() || BRep_Tool::Tolerance(V) != pVertex->GetTolerance() ||
            !BRep_Tool::Pnt(V).IsEqual(pVertex->GetPoint().ToPnt(), 0.0))
            return false;
        rV = V;
        return true;
    }

    // pStart and pEnd: the new image's vertices of the edge's ends (null for none); bEndsKept: both are
    // the previous image's.
    bool Edge(const IwEdge* pEdge, size_t iEdge, const TopoDS_Vertex* pStart, const TopoDS_Vertex* pEnd,
              bool bEndsKept, TopoDS_Edge& rE) const {
        const size_t i = Index(pEdge, iEdge, m_pOld ? &m_pOld->m_edges : nullptr);
        if (i == 0)
            return false;
        const TopoDS_Edge E = TopoDS::Edge(m_pOld->m_edges[i - 1].Oriented(TopAbs_FORWARD));
        if (E.TShape()->Modified() || !E.Location().IsIdentity() ||
            BRep_Tool::Tolerance(E) != pEdge->GetTolerance() ||
            BRep_Tool::Degenerated(E) != pEdge->IsDegenerate())
            return false;
        if (bEndsKept && EdgeUnchanged(pEdge)) {
            rE = E;
            return true;
        }
        const IwExtent1d sIvl = pEdge->GetInterval();
        double f = 0, l = 0;
        if (!pEdge->IsDegenerate()) {
            TopLoc_Location L;
            Handle(Geom_Curve) hCurve = BRep_Tool::Curve(E, L, f, l);
            if (hCurve.IsNull() || hCurve != IwOcctCurve3d(pEdge->GetCurve()) || !L.IsIdentity())
                return false;
        } else {
            BRep_Tool::Range(E, f, l);
        }
        if (f != sIvl.GetMin() || l != sIvl.GetMax())
            return false;
        TopoDS_Vertex V0, V1;
        TopExp::Vertices(E, V0, V1);
        if ((pStart ? !V0.IsSame(*pStart) : !V0.IsNull()) || (pEnd ? !V1.IsSame(*pEnd) : !V1.IsNull()))
            return false;
        // The UV curve of every upward use, stored on its face's surface, and no other curve: operations
        // may have added UV curves on their own faces.
        auto* pTEdge = static_cast<const BRep_TEdge*>(E.TShape().get()); // BRep_Builder made it
        int nExpected = pEdge->IsDegenerate() ? 0 : 1;
        const IwFace* pLastFace = nullptr;
        const size_t nUses = pEdge->GetEdgeuseCount();
        for (size_t k = 0; k < nUses; ++k) {
            const IwEdgeuse* pUse = pEdge->GetEdgeuse(k);
            if (pUse->GetFaceuse() && pUse->GetFaceuse()->IsUpward() && pUse->GetFace() != pLastFace)
                ++nExpected, pLastFace = pUse->GetFace();
        }
        if (pTEdge->Curves().Extent() != nExpected)
            return false;
        for (size_t k = 0; k < nUses; ++k) {
            const IwEdgeuse* pUse = pEdge->GetEdgeuse(k);
            const IwFaceuse* pFaceuse = pUse->GetFaceuse();
            if (!pFaceuse || !pFaceuse->IsUpward())
                continue;
            Handle(Geom_Surface) hSurface = IwOcctSurfaceOf(pFaceuse->GetFace()->GetSurface());
            Handle(Geom2d_Curve) hUV = IwOcctCurve2d(pUse->GetUVTrimCurve());
            if (hSurface.IsNull() || hUV.IsNull())
                return false;
            double a = 0, b = 0;
            if (StoredUVCurve(*pTEdge, hSurface, pUse->IsReversed(), a, b) != hUV || a != sIvl.GetMin() ||
                b != sIvl.GetMax())
                return false;
        }
        rE = E;
        return true;
    }

    // The face when its surface, tolerance and wires (the new image's edges, in order and sense) are the
    // same.
    // crbEdgeKept: by edge index, whether the edge's shape is the previous image's.
    bool Face(const IwFace* pFace, size_t iFace, const IwOcctImage& crNew,
              const IwPtrMap<const IwEdge*, size_t>& crEdgeIndex, const IwBlockVector<char>& crbEdgeKept,
              TopoDS_Face& rF) const {
        const size_t i = Index(pFace, iFace, m_pOld ? &m_pOld->m_faces : nullptr);
        if (i == 0)
            return false;
        const TopoDS_Face& F = m_pOld->m_faces[i - 1];
        if (F.TShape()->Modified() || F.Orientation() != TopAbs_FORWARD || !F.Location().IsIdentity() ||
            BRep_Tool::Tolerance(F) != pFace->GetTolerance())
            return false;
        const IwFaceuse* pUp = pFace->GetUpwardFaceuse();
        if (FaceUnchanged(pFace, crEdgeIndex, crbEdgeKept)) {
            // Its wires hold the previous image's edges of its uses, in their order; all of them are
            // kept.
            size_t k = 0;
            for (TopoDS_Iterator iw(F); iw.More(); iw.Next(), ++k)
                if (k >= pUp->GetLoopuseCount() || iw.Value().TShape()->Modified())
                    return false;
            if (k != pUp->GetLoopuseCount())
                return false;
            rF = F;
            return true;
        }
        TopLoc_Location L;
        if (BRep_Tool::Surface(F, L) != IwOcctSurfaceOf(pFace->GetSurface()) || !L.IsIdentity())
            return false;
        size_t k = 0;
        for (TopoDS_Iterator iw(F); iw.More(); iw.Next(), ++k) {
            if (k >= pUp->GetLoopuseCount() || iw.Value().ShapeType() != TopAbs_WIRE ||
                iw.Value().Orientation() != TopAbs_FORWARD)
                return false;
            const IwLoopuse* pLoopuse = pUp->GetLoopuse(k);
            size_t j = 0;
            if (iw.Value().TShape()->Modified())
                return false;
            for (TopoDS_Iterator ie(iw.Value()); ie.More(); ie.Next(), ++j) {
                if (j >= pLoopuse->GetEdgeuseCount())
                    return false;
                const IwEdgeuse* pUse = pLoopuse->GetEdgeuse(j);
                const size_t* pEdge = crEdgeIndex.find(pUse->GetEdge());
                if (!pEdge || !ie.Value().IsSame(crNew.m_edges[*pEdge]) ||
                    ie.Value().Orientation() != OrientationOf(pUse->GetOrientation()))
                    return false;
            }
            if (j != pLoopuse->GetEdgeuseCount())
                return false;
        }
        if (k != pUp->GetLoopuseCount())
            return false;
        rF = F;
        return true;
    }

private:
    bool Unchanged(const IwTopology* p) const { return p->GetChangeStamp() <= m_ulOld; }

    // The edge, its uses and the faces they lie in are as they were in the previous image: its curve,
    // range, tolerance and UV curves on the same surfaces.
    bool EdgeUnchanged(const IwEdge* pEdge) const {
        if (!m_bStamps || !Unchanged(pEdge))
            return false;
        for (size_t k = 0; k < pEdge->GetEdgeuseCount(); ++k) {
            const IwEdgeuse* pUse = pEdge->GetEdgeuse(k);
            if (!Unchanged(pUse))
                return false;
            if (const IwLoopuse* pLoopuse = pUse->GetLoopuse()) {
                const IwLoop* pLoop = pLoopuse->GetLoop();
                const IwFaceuse* pFaceuse = pLoopuse->GetFaceuse();
                if (!Unchanged(pLoopuse) || (pLoop && !Unchanged(pLoop)) ||
                    (pFaceuse && !Unchanged(pFaceuse)) ||
                    (pLoop && pLoop->GetFace() && !Unchanged(pLoop->GetFace())))
                    return false;
            }
        }
        return true;
    }

    // The face, its surface, loops and uses are as they were in the previous image, and each use's edge
    // keeps its shape.
    bool FaceUnchanged(const IwFace* pFace, const IwPtrMap<const IwEdge*, size_t>& crEdgeIndex,
                       const IwBlockVector<char>& crbEdgeKept) const {
        const IwFaceuse* pUp = pFace->GetUpwardFaceuse();
        if (!m_bStamps || !Unchanged(pFace) || !Unchanged(pUp))
            return false;
        for (size_t i = 0; i < pUp->GetLoopuseCount(); ++i) {
            const IwLoopuse* pLoopuse = pUp->GetLoopuse(i);
            if (!Unchanged(pLoopuse) || !pLoopuse->GetLoop() || !Unchanged(pLoopuse->GetLoop()))
                return false;
            for (size_t j = 0; j < pLoopuse->GetEdgeuseCount(); ++j) {
                const IwEdgeuse* pUse = pLoopuse->GetEdgeuse(j);
                const size_t* pi = crEdgeIndex.find(pUse->GetEdge());
                if (!Unchanged(pUse) || !pi || !crbEdgeKept[*pi])
                    return false;
            }
        }
        return true;
    }

    // The position + 1 of p's shape in the old image's list pShapes, 0 when it has none. Entities mostly
    // keep their position in the B-rep (iPos) between images; the others are looked up by a table of
    // the old image made on the first miss.
    template <class S> size_t Index(const IwTopology* p, size_t iPos, const IwBlockVector<S>* pShapes) const {
        if (!pShapes)
            return 0;
        if (iPos < pShapes->size() && m_pOld->Find((*pShapes)[iPos]) == p)
            return iPos + 1;
        if (!m_bIndexed) {
            m_bIndexed = true;
            m_index.reserve(m_pOld->m_vertices.size() + m_pOld->m_edges.size() + m_pOld->m_faces.size());
            auto note = [&](const auto& shapes) {
                for (size_t i = 0; i < shapes.size(); ++i)
                    if (IwTopology* pOurs = m_pOld->Find(shapes[i]))
                        m_index[pOurs] = i + 1;
            };
            note(m_pOld->m_vertices);
            note(m_pOld->m_edges);
            note(m_pOld->m_faces);
        }
        const size_t* pi = m_index.find(p);
        return pi && *pi <= pShapes->size() && m_pOld->Find((*pShapes)[*pi - 1]) == p ? *pi : 0;
    }

    const IwOcctImage* m_pOld;
    const bool m_bStamps;        // change stamps tell what is unchanged since the previous image
    const unsigned long m_ulOld; // the previous image's edit count
    mutable bool m_bIndexed = false;
    mutable IwPtrMap<const IwTopology*, size_t> m_index; // position + 1 in the old image's list
};

} // namespace

const IwOcctImage& ToTopoDS(IwBrep& rBrep) {
    IwOcctImage* pCached = rBrep.GetCachedImage();
    if (pCached && pCached->m_ulEditCount == rBrep.GetEditCount())
        return *pCached;
    const ImageReuse reuse(pCached, rBrep);
    auto pImage = new IwOcctImage;
    BRep_Builder B;
    size_t nShapes = rBrep.GetVertexCount() + rBrep.GetEdgeCount() + 2 * rBrep.GetFaceCount();
    pImage->m_ours.reserve(nShapes);
    pImage->m_vertices.reserve(rBrep.GetVertexCount());
    pImage->m_edges.reserve(rBrep.GetEdgeCount());
    pImage->m_faces.reserve(rBrep.GetFaceCount());
    IwPtrMap<const IwVertex*, size_t> vertexIndex;
    vertexIndex.reserve(rBrep.GetVertexCount());
    // By position: whether the shape is the previous image's. Shapes made here lose their modified flag
    // once built.
    IwBlockVector<char> reusedVertices(rBrep.GetVertexCount(), 0);
    for (size_t i = 0; i < rBrep.GetVertexCount(); ++i) {
        IwVertex* pVertex = rBrep.GetVertex(i);
        TopoDS_Vertex V;
        if (reuse.Vertex(pVertex, i, V))
            reusedVertices[i] = 1;
        else
            B.MakeVertex(V, pVertex->GetPoint().ToPnt(), pVertex->GetTolerance());
        pImage->m_vertices.push_back(V);
        pImage->m_ours[V.TShape().get()] = pVertex;
        vertexIndex[pVertex] = i;
    }
    IwPtrMap<const IwEdge*, size_t> edgeIndex;
    edgeIndex.reserve(rBrep.GetEdgeCount());
    IwBlockVector<char> reusedEdges(rBrep.GetEdgeCount(), 0);
    for (size_t i = 0; i < rBrep.GetEdgeCount(); ++i) {
        IwEdge* pEdge = rBrep.GetEdge(i);
        const TopoDS_Vertex* pStart = nullptr;
        const TopoDS_Vertex* pEnd = nullptr;
        bool bEndsKept = true;
        for (int k = 0; k < 2; ++k)
            if (const IwVertex* pVertex = k == 0 ? pEdge->GetStartVertex() : pEdge->GetEndVertex()) {
                const size_t iVertex = vertexIndex.at(pVertex);
                (k == 0 ? pStart : pEnd) = &pImage->m_vertices[iVertex];
                bEndsKept = bEndsKept && reusedVertices[iVertex];
            }
        TopoDS_Edge E;
        if (reuse.Edge(pEdge, i, pStart, pEnd, bEndsKept, E)) {
            reusedEdges[i] = 1;
        } else {
            Handle(Geom_Curve) hCurve = IwOcctCurve3d(pEdge->GetCurve());
            if (hCurve.IsNull()) {
                B.MakeEdge(E);
                B.Degenerated(E, Standard_True);
            } else {
                B.MakeEdge(E, hCurve, pEdge->GetTolerance());
            }
            if (pStart)
                B.Add(E, pStart->Oriented(TopAbs_FORWARD));
            if (pEnd)
                B.Add(E, pEnd->Oriented(TopAbs_REVERSED));
            B.Range(E, pEdge->GetInterval().GetMin(), pEdge->GetInterval().GetMax());
        }
        pImage->m_edges.push_back(E);
        pImage->m_ours[E.TShape().get()] = pEdge;
        edgeIndex[pEdge] = i;
    }
    IwPtrMap<const IwFace*, size_t> faceIndex;
    faceIndex.reserve(rBrep.GetFaceCount());
    IwBlockVector<char> reusedFaces(rBrep.GetFaceCount(), 0);
    for (size_t i = 0; i < rBrep.GetFaceCount(); ++i) {
        IwFace* pFace = rBrep.GetFace(i);
        TopoDS_Face F;
        if (reuse.Face(pFace, i, *pImage, edgeIndex, reusedEdges, F)) {
            reusedFaces[i] = 1;
            const IwFaceuse* pUp = pFace->GetUpwardFaceuse();
            size_t k = 0;
            for (TopoDS_Iterator iw(F); iw.More(); iw.Next(), ++k)
                pImage->m_ours[iw.Value().TShape().get()] = pUp->GetLoopuse(k)->GetLoop();
        } else {
            F = BuildFace(B, pFace, *pImage, edgeIndex, reusedEdges);
        }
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
            IwPtrMap<const IwFace*, char> seen(faceuses.GetSize());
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
            Sh.Closed(pRegion->IsVoid() ? BRep_Tool::IsClosed(Sh) : BoundsOnItsOwn(faceuses));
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
    // From here on a set modified flag tells that something wrote into the shape.
    for (size_t i = 0; i < reusedVertices.size(); ++i)
        if (!reusedVertices[i])
            pImage->m_vertices[i].TShape()->Modified(Standard_False);
    for (size_t i = 0; i < reusedEdges.size(); ++i)
        if (!reusedEdges[i])
            pImage->m_edges[i].TShape()->Modified(Standard_False);
    for (size_t i = 0; i < reusedFaces.size(); ++i)
        if (!reusedFaces[i]) {
            const TopoDS_Face& F = pImage->m_faces[i];
            F.TShape()->Modified(Standard_False);
            for (TopoDS_Iterator iw(F); iw.More(); iw.Next())
                iw.Value().TShape()->Modified(Standard_False);
        }
    pImage->m_ulEditCount = rBrep.GetEditCount();
    pImage->m_bBuiltFromBrep = true;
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
        const Origin* p = m_map.find(S.TShape().get());
        if (!p)
            return false;
        rOrigin = *p;
        return true;
    }

private:
    const IwOcctHistory* m_pHistory;
    IwPtrMap<const TopoDS_TShape*, Origin> m_map;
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

// The (u, v) box of a wire's trim curves on F: lines by their ends, conics exactly, B-splines by their poles.
Bnd_Box2d WireUVBox(const TopoDS_Wire& W, const TopoDS_Face& F) {
    Bnd_Box2d box;
    for (TopoDS_Iterator it(W); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_EDGE)
            continue;
        double a, b;
        Handle(Geom2d_Curve) h = BRep_Tool::CurveOnSurface(TopoDS::Edge(it.Value()), F, a, b);
        if (h.IsNull())
            continue;
        Handle(Geom2d_Curve) basis = h;
        while (basis->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)))
            basis = Handle(Geom2d_TrimmedCurve)::DownCast(basis)->BasisCurve();
        if (basis->IsKind(STANDARD_TYPE(Geom2d_Line))) {
            box.Add(h->Value(a));
            box.Add(h->Value(b));
        } else if (basis->IsKind(STANDARD_TYPE(Geom2d_Circle)) && b - a < 1e3) {
            // An arc by its ends and the points where x or y turns: C + r (cos t X + sin t Y) turns in x
            // at t = atan2(Yx, Xx) + k pi, in y at atan2(Yy, Xy) + k pi.
            const gp_Ax22d ax = Handle(Geom2d_Circle)::DownCast(basis)->Position();
            box.Add(basis->Value(a));
            box.Add(basis->Value(b));
            for (double t0 : {std::atan2(ax.YDirection().X(), ax.XDirection().X()),
                              std::atan2(ax.YDirection().Y(), ax.XDirection().Y())})
                for (double k = std::ceil((a - t0) / M_PI); t0 + k * M_PI <= b; ++k)
                    box.Add(basis->Value(t0 + k * M_PI));
        } else {
            BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(h, a, b), 0.0, box);
        }
    }
    return box;
}

// The input loop whose upward uses are exactly the edges of W (copies of that loop's kept edges) in the
// same senses, or null.
IwLoop* LoopWithUsesOf(const TopoDS_Wire& W, int nInWire,
                       const IwPtrMap<const IwTopology*, IwTopology*>& crKeptOrigin,
                       const IwPtrMap<const IwTopology*, IwTopology*>& crKeptCopy,
                       const IwBlockVector<IwEdge*>& crEdges, const IwShapeIndex& crEdgeMap) {
    IwBlockVector<std::pair<const IwTopology*, bool>> wireUses;
    for (TopoDS_Iterator it(W); it.More(); it.Next()) {
        int i = crEdgeMap.FindIndex(it.Value());
        if (i == 0)
            return nullptr;
        wireUses.emplace_back(crEdges[size_t(i - 1)], it.Value().Orientation() == TopAbs_REVERSED);
    }
    if (wireUses.empty())
        return nullptr;
    auto origin = crKeptOrigin.find(wireUses.front().first);
    if (!origin)
        return nullptr;
    std::sort(wireUses.begin(), wireUses.end());
    const IwEdge* pOriginEdge = static_cast<const IwEdge*>(*origin);
    IwBlockVector<std::pair<const IwTopology*, bool>> loopUses;
    for (size_t c = 0; c < pOriginEdge->GetEdgeuseCount(); ++c) {
        IwLoopuse* pLoopuse = pOriginEdge->GetEdgeuse(c)->GetLoopuse();
        if (!pLoopuse || !pLoopuse->GetLoop() || pLoopuse != pLoopuse->GetLoop()->GetUpwardLoopuse() ||
            int(pLoopuse->GetEdgeuseCount()) != nInWire)
            continue;
        loopUses.clear();
        for (size_t j = 0; j < pLoopuse->GetEdgeuseCount(); ++j) {
            const IwEdgeuse* pUse = pLoopuse->GetEdgeuse(j);
            IwTopology* const* it = crKeptCopy.find(pUse->GetEdge());
            if (!it)
                break;
            loopUses.emplace_back(*it, pUse->IsReversed());
        }
        std::sort(loopUses.begin(), loopUses.end());
        if (loopUses == wireUses)
            return pLoopuse->GetLoop();
    }
    return nullptr;
}

// The index of the box that holds all others, or the count when none does. Only the widest box can.
size_t OuterOf(const std::vector<Bnd_Box2d>& crBoxes) {
    if (crBoxes.size() == 1)
        return 0;
    size_t iWidest = crBoxes.size();
    double dWidest = -1;
    for (size_t i = 0; i < crBoxes.size(); ++i) {
        if (crBoxes[i].IsVoid())
            continue;
        double u0, v0, u1, v1;
        crBoxes[i].Get(u0, v0, u1, v1);
        if ((u1 - u0) + (v1 - v0) > dWidest)
            dWidest = (u1 - u0) + (v1 - v0), iWidest = i;
    }
    if (iWidest == crBoxes.size())
        return iWidest;
    double u0, v0, u1, v1;
    crBoxes[iWidest].Get(u0, v0, u1, v1);
    for (size_t k = 0; k < crBoxes.size(); ++k) {
        if (k == iWidest || crBoxes[k].IsVoid())
            continue;
        double a0, b0, a1, b1;
        crBoxes[k].Get(a0, b0, a1, b1);
        if (!(a0 >= u0 && b0 >= v0 && a1 <= u1 && b1 <= v1 && (a0 > u0 || b0 > v0 || a1 < u1 || b1 < v1)))
            return crBoxes.size();
    }
    return iWidest;
}

// A copy of the kept face pSource (geometry, domain, loops) whose edges are already copied into rBrep; null
// when pSource is no face or the face's wires do not match its loops.
IwFace* CopyKeptFace(IwContext& crContext, IwBrep& rBrep, const TopoDS_Face& F, IwTopology* pSource,
                     const IwPtrMap<const IwTopology*, IwTopology*>& crKeptCopy) {
    if (!pSource || !pSource->IsKindOf(IW_FACE))
        return nullptr;
    IwFace* pFrom = static_cast<IwFace*>(pSource);
    const IwFaceuse* pUp = pFrom->GetUpwardFaceuse();
    const size_t nLoops = pUp->GetLoopuseCount();
    size_t nUses = 0, nWires = 0, nEdges = 0;
    for (size_t i = 0; i < nLoops; ++i) {
        const IwLoopuse* pLoopuse = pUp->GetLoopuse(i);
        nUses += pLoopuse->GetEdgeuseCount();
        for (size_t j = 0; j < pLoopuse->GetEdgeuseCount(); ++j)
            if (!crKeptCopy.count(pLoopuse->GetEdgeuse(j)->GetEdge()))
                return nullptr;
    }
    for (TopoDS_Iterator iw(F); iw.More(); iw.Next()) {
        if (iw.Value().ShapeType() != TopAbs_WIRE)
            return nullptr;
        ++nWires;
        for (TopoDS_Iterator ie(iw.Value()); ie.More(); ie.Next())
            ++nEdges;
    }
    if (nWires != nLoops || nEdges != nUses || !pFrom->GetSurface())
        return nullptr;
    IwSurface* pSurface = IwCopySurface(crContext, pFrom->GetSurface());
    if (!pSurface)
        return nullptr;
    IwFace* pFace = rBrep.NewFace(pSurface, nullptr, nullptr);
    pFace->SetTolerance(BRep_Tool::Tolerance(F));
    pFace->SetUVDomain(pFrom->GetUVDomain());
    for (size_t i = 0; i < nLoops; ++i) {
        const IwLoopuse* pLoopuse = pUp->GetLoopuse(i);
        IwLoop* pLoop = pFace->NewLoop();
        for (size_t j = 0; j < pLoopuse->GetEdgeuseCount(); ++j) {
            const IwEdgeuse* pUse = pLoopuse->GetEdgeuse(j);
            pLoop->AppendEdgeuse(static_cast<IwEdge*>(crKeptCopy.at(pUse->GetEdge())), pUse->GetOrientation(),
                                 IwCopyCurve(crContext, pUse->GetUVTrimCurve()));
        }
    }
    return pFace;
}

// The wire's edges in the order they run end to start around it, from its first stored edge, when that
// order is the only one: every vertex starts one edge and ends one, and no edge is degenerate or a seam on
// F. Results store their wires' edges in any order. False leaves the ordering to BRepTools_WireExplorer
// (also for long wires, which it orders through maps).
bool ChainByVertices(const TopoDS_Wire& W, const TopoDS_Face& F, IwBlockVector<TopoDS_Edge>& rOrdered) {
    constexpr size_t kMaxEdges = 32;
    struct Link {
        TopoDS_Edge edge;
        TopoDS_Vertex start, end;
    };
    IwBlockVector<Link> links;
    for (TopoDS_Iterator it(W); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_EDGE || links.size() == kMaxEdges)
            return false;
        const TopoDS_Edge& E = TopoDS::Edge(it.Value());
        if (BRep_Tool::Degenerated(E) || BRep_Tool::IsClosed(E, F))
            return false;
        Link link{E, TopExp::FirstVertex(E, Standard_True), TopExp::LastVertex(E, Standard_True)};
        if (link.start.IsNull() || link.end.IsNull())
            return false;
        links.push_back(std::move(link));
    }
    const size_t n = links.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (links[i].start.IsSame(links[j].start) || links[i].end.IsSame(links[j].end))
                return false;
    // Each vertex now starts at most one edge: follow the ends, moving each edge found to its place.
    for (size_t i = 0; i + 1 < n; ++i) {
        size_t j = i + 1;
        while (j < n && !links[j].start.IsSame(links[i].end))
            ++j;
        if (j == n)
            return false;
        std::swap(links[i + 1], links[j]);
    }
    if (n == 0 || !links[n - 1].end.IsSame(links[0].start))
        return false;
    for (Link& link : links)
        rOrdered.push_back(std::move(link.edge));
    return true;
}

// Faces, edges and vertices of S in the order TopExp::MapShapes gives them, in one walk. A face or an edge
// met again brings nothing new, so the walk does not go into it twice.
// With bCompose false locations are not composed on the way down, which is the same walk as long as every
// shape met sits at the identity; false is returned at the first one that does not.
bool MapFacesEdgesVertices(const TopoDS_Shape& S, IwShapeIndex& rFaces, IwShapeIndex& rEdges,
                           IwShapeIndex& rVertices, bool bCompose) {
    if (!bCompose && !S.Location().IsIdentity())
        return false;
    switch (S.ShapeType()) {
    case TopAbs_VERTEX:
        rVertices.Add(S);
        return true;
    case TopAbs_EDGE: {
        int n = rEdges.Extent();
        if (rEdges.Add(S) <= n)
            return true;
        break;
    }
    case TopAbs_FACE: {
        int n = rFaces.Extent();
        if (rFaces.Add(S) <= n)
            return true;
        break;
    }
    default:
        break;
    }
    for (TopoDS_Iterator it(S, Standard_True, bCompose); it.More(); it.Next())
        if (!MapFacesEdgesVertices(it.Value(), rFaces, rEdges, rVertices, bCompose))
            return false;
    return true;
}

// Every edge of the face is degenerate or a seam of it: the face alone bounds a volume (a sphere).
bool IsClosedOnItsOwn(const IwFace* pFace) {
    IwTArray<IwEdge*> edges;
    pFace->GetEdges(edges);
    for (IwEdge* pEdge : edges) {
        if (pEdge->IsDegenerate())
            continue;
        if (!pEdge->IsManifold())
            return false;
        IwTArray<IwEdgeuse*> uses;
        pEdge->GetEdgeuses(uses);
        for (IwEdgeuse* pUse : uses)
            if (pUse->GetFace() != pFace)
                return false;
    }
    return edges.GetSize() > 0;
}

} // namespace

namespace {

// The shape an image shows for an operation's result: a lone face stands in an open shell, the form
// ToTopoDS gives a sheet. OpenCASCADE's algorithms treat a face that is the whole shape otherwise than a
// sheet: an orientation-reversing transform leaves it facing the wrong side, free bounds find no boundary.
TopoDS_Shape ImageShapeOf(const TopoDS_Shape& crResult) {
    if (crResult.ShapeType() != TopAbs_FACE)
        return crResult;
    BRep_Builder B;
    TopoDS_Shell Sh;
    B.MakeShell(Sh);
    B.Add(Sh, crResult);
    Sh.Closed(BRep_Tool::IsClosed(Sh));
    return Sh;
}

// Reads an operation's result into a B-rep: a new one, or in place into the B-rep whose image the
// operation worked on (then the entities it kept stay as they are and the rest is replaced).
class ResultReader {
public:
    ResultReader(IwContext& crContext, const TopoDS_Shape& crResult, const IwOcctHistory* pHistory,
                 IwBrep& rBrep, bool bInPlace)
        : m_ctx(crContext), m_result(crResult), m_pHistory(pHistory), m_rBrep(rBrep), m_bInPlace(bInPlace),
          m_origins(pHistory) {}

    // False when the shape holds no face. In place, a failure while reading (an exception) takes back
    // what was made, so the B-rep is as it was.
    bool Read() {
        if (!MapShapes())
            return false;
        m_pImage = std::make_unique<IwOcctImage>();
        m_pImage->m_sShape = ImageShapeOf(m_result);
        m_pImage->m_ours.reserve(size_t(m_vertexMap.Extent() + m_edgeMap.Extent() + m_faceMap.Extent()) * 2);
        if (m_bInPlace) {
            m_rBrep.GetFaces(m_oldFaces);
            m_rBrep.GetEdges(m_oldEdges);
            m_rBrep.GetVertices(m_oldVertices);
        } else {
            m_rBrep.ReserveEntities(size_t(m_vertexMap.Extent()), size_t(m_edgeMap.Extent()),
                                    size_t(m_faceMap.Extent()));
        }
        try {
            ReadVertices();
            ReadEdges();
            ReadFaces();
        } catch (...) {
            if (m_bInPlace)
                TakeBackNew();
            throw;
        }
        // Attributes come from their sources before those that went away are deleted.
        CarryAll();
        if (m_bInPlace) {
            for (auto [pFace, pLoop] : m_takeOver)
                pFace->TakeLoop(pLoop);
            DropWhatWentAway();
        }
        BuildRegions();
        MakeImage();
        return true;
    }

private:
    bool MapShapes() {
        // An operation's result is mostly as large as its inputs: room for that many saves the tables'
        // regrowth.
        if (m_pHistory) {
            size_t nFaces = 0, nEdges = 0, nVertices = 0;
            for (const IwOcctImage* pImage : m_pHistory->inputs) {
                nFaces += pImage->m_faces.size();
                nEdges += pImage->m_edges.size();
                nVertices += pImage->m_vertices.size();
            }
            m_faceMap.reserve(nFaces + 16);
            m_edgeMap.reserve(nEdges + 32);
            m_vertexMap.reserve(nVertices + 32);
        }
        if (!MapFacesEdgesVertices(m_result, m_faceMap, m_edgeMap, m_vertexMap, false)) {
            m_faceMap = IwShapeIndex(), m_edgeMap = IwShapeIndex(), m_vertexMap = IwShapeIndex();
            MapFacesEdgesVertices(m_result, m_faceMap, m_edgeMap, m_vertexMap, true);
        }
        return m_faceMap.Extent() > 0;
    }

    // The input entity S is kept from (same TShape, no move), or null.
    IwTopology* KeptSource(const TopoDS_Shape& S) const {
        Origin sOrigin;
        if (!S.Location().IsIdentity() || !m_origins.Find(S, sOrigin) || sOrigin.eKind != Origin_Type::Kept)
            return nullptr;
        return sOrigin.pSource;
    }
    // In place: the kept entity of the B-rep read into. Like a copy of it, it takes the tolerance (and a
    // vertex its point) the result gives, which the operation may have raised.
    template <class T> T* OwnKept(const TopoDS_Shape& S, IwKind_Type eKind) const {
        if (!m_bInPlace)
            return nullptr;
        IwTopology* p = KeptSource(S);
        return p && p->IsKindOf(eKind) && p->GetBrep() == &m_rBrep ? static_cast<T*>(p) : nullptr;
    }

    void ReadVertices() {
        m_vertices.reserve(size_t(m_vertexMap.Extent()));
        for (int i = 1; i <= m_vertexMap.Extent(); ++i) {
            const TopoDS_Vertex& V = TopoDS::Vertex(m_vertexMap(i));
            IwVertex* pVertex = OwnKept<IwVertex>(V, IW_VERTEX);
            if (pVertex) {
                m_kept[pVertex] = 1;
                const IwPoint3d sPoint = IwPoint3d::From(BRep_Tool::Pnt(V));
                if (sPoint != pVertex->GetPoint())
                    pVertex->SetPoint(sPoint);
                if (BRep_Tool::Tolerance(V) != pVertex->GetTolerance())
                    pVertex->SetTolerance(BRep_Tool::Tolerance(V));
            } else
                pVertex = m_rBrep.NewVertex(IwPoint3d::From(BRep_Tool::Pnt(V)), BRep_Tool::Tolerance(V));
            m_vertices.push_back(pVertex);
            m_pImage->m_ours[V.TShape().get()] = pVertex;
        }
    }

    // Entities kept from an input (same TShape, no move) take copies of that input's geometry, which
    // carry its attributes already; their loops are laid out as the input's were. In place they stay.
    void ReadEdges() {
        const size_t nEdges = size_t(m_edgeMap.Extent());
        m_edges.reserve(nEdges);
        m_edgeIndex.reserve(nEdges);
        m_keptCopy.reserve(nEdges);
        m_keptOrigin.reserve(nEdges);
        m_geometryCopied.reserve(nEdges + size_t(m_faceMap.Extent()));
        for (int i = 1; i <= m_edgeMap.Extent(); ++i) {
            const TopoDS_Edge& E = TopoDS::Edge(m_edgeMap(i));
            IwEdge* pEdge = OwnKept<IwEdge>(E, IW_EDGE);
            // Kept in place only with its ends (a moved vertex shape is read as a new vertex).
            if (pEdge && ((pEdge->GetStartVertex() && !m_kept.count(pEdge->GetStartVertex())) ||
                          (pEdge->GetEndVertex() && !m_kept.count(pEdge->GetEndVertex()))))
                pEdge = nullptr;
            if (pEdge) {
                m_kept[pEdge] = 1;
                if (BRep_Tool::Tolerance(E) != pEdge->GetTolerance())
                    pEdge->SetTolerance(BRep_Tool::Tolerance(E));
                m_keptCopy[pEdge] = pEdge;
                m_keptOrigin[pEdge] = pEdge;
            } else {
                TopoDS_Vertex V0, V1;
                TopExp::Vertices(TopoDS::Edge(E.Oriented(TopAbs_FORWARD)), V0, V1);
                IwVertex* pStart = V0.IsNull() ? nullptr : m_vertices[size_t(m_vertexMap.FindIndex(V0) - 1)];
                IwVertex* pEnd = V1.IsNull() ? nullptr : m_vertices[size_t(m_vertexMap.FindIndex(V1) - 1)];
                IwTopology* pSource = KeptSource(E);
                if (pSource && pSource->IsKindOf(IW_EDGE)) {
                    IwEdge* pFrom = static_cast<IwEdge*>(pSource);
                    IwCurve* pCurve = pFrom->GetCurve() ? IwCopyCurve(m_ctx, pFrom->GetCurve()) : nullptr;
                    if (pCurve || !pFrom->GetCurve()) {
                        pEdge = m_rBrep.NewEdge(pCurve, pFrom->GetInterval(), pStart, pEnd,
                                                BRep_Tool::Tolerance(E));
                        m_keptCopy[pFrom] = pEdge;
                        m_keptOrigin[pEdge] = pFrom;
                        m_geometryCopied[pEdge] = 1;
                    }
                }
                if (!pEdge) {
                    double f = 0, l = 0;
                    Handle(Geom_Curve) hCurve =
                        BRep_Tool::Degenerated(E) ? Handle(Geom_Curve)() : BRep_Tool::Curve(E, f, l);
                    if (hCurve.IsNull())
                        BRep_Tool::Range(E, f, l);
                    pEdge = m_rBrep.NewEdge(IwCurveFromOcct(m_ctx, hCurve, f, l), IwExtent1d(f, l), pStart,
                                            pEnd, BRep_Tool::Tolerance(E));
                }
            }
            m_edgeIndex[pEdge] = size_t(i - 1);
            m_edges.push_back(pEdge);
            m_pImage->m_ours[E.TShape().get()] = pEdge;
        }
    }

    // In place: the face of the B-rep read into that F keeps, when its wires hold the same edges as its
    // loops (then they are the same shapes as in the image).
    IwFace* OwnKeptFace(const TopoDS_Face& F) const {
        IwFace* pFace = OwnKept<IwFace>(F, IW_FACE);
        if (!pFace)
            return nullptr;
        const IwFaceuse* pUp = pFace->GetUpwardFaceuse();
        size_t k = 0;
        for (TopoDS_Iterator iw(F); iw.More(); iw.Next(), ++k) {
            if (k >= pUp->GetLoopuseCount() || iw.Value().ShapeType() != TopAbs_WIRE)
                return nullptr;
            const IwLoopuse* pLoopuse = pUp->GetLoopuse(k);
            size_t j = 0;
            for (TopoDS_Iterator ie(iw.Value()); ie.More(); ie.Next(), ++j) {
                const size_t* pi = m_edgeIndex.find(
                    j < pLoopuse->GetEdgeuseCount() ? pLoopuse->GetEdgeuse(j)->GetEdge() : nullptr);
                if (!pi || m_edges[*pi] != pLoopuse->GetEdgeuse(j)->GetEdge() || !m_kept.count(m_edges[*pi]))
                    return nullptr;
            }
            if (j != pLoopuse->GetEdgeuseCount())
                return nullptr;
        }
        return k == pUp->GetLoopuseCount() ? pFace : nullptr;
    }

    void ReadFaces() {
        m_faces.reserve(size_t(m_faceMap.Extent()));
        for (int i = 1; i <= m_faceMap.Extent(); ++i) {
            // Uses are read with the face forward: relative to the surface, not to the face's place in a
            // shell.
            TopoDS_Face F = TopoDS::Face(m_faceMap(i).Oriented(TopAbs_FORWARD));
            IwFace* pFace = nullptr;
            if ((pFace = OwnKeptFace(F))) {
                m_kept[pFace] = 1;
                if (BRep_Tool::Tolerance(F) != pFace->GetTolerance())
                    pFace->SetTolerance(BRep_Tool::Tolerance(F));
                const IwFaceuse* pUp = pFace->GetUpwardFaceuse();
                size_t k = 0;
                for (TopoDS_Iterator iw(F); iw.More(); iw.Next(), ++k)
                    m_pImage->m_ours[iw.Value().TShape().get()] = pUp->GetLoopuse(k)->GetLoop();
            } else if ((pFace = CopyKeptFace(m_ctx, m_rBrep, F, KeptSource(F), m_keptCopy))) {
                m_geometryCopied[pFace] = 1;
            } else {
                pFace = NewFace(F);
            }
            m_faces.push_back(pFace);
            m_pImage->m_ours[m_faceMap(i).TShape().get()] = pFace;
        }
    }

    IwFace* NewFace(const TopoDS_Face& F) {
        IwFace* pFace = m_rBrep.NewFace(IwSurfaceFromOcct(m_ctx, BRep_Tool::Surface(F)), nullptr, nullptr);
        pFace->SetTolerance(BRep_Tool::Tolerance(F));
        std::vector<TopoDS_Wire> wires;
        for (TopoDS_Iterator it(F); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_WIRE)
                wires.push_back(TopoDS::Wire(it.Value()));
        // In place, inner loops of the face F was made from that it keeps as they were are taken over (once
        // reading has succeeded) rather than read again; the others are read. Wire boxes give the domain and
        // the outer wire (the one whose box holds the others); inner loops lie in the outer's box.
        IwBlockVector<IwLoop*> taken = m_bInPlace ? LoopsToTakeOver(F, wires) : IwBlockVector<IwLoop*>();
        std::vector<Bnd_Box2d> boxes;
        size_t iOuter = 0;
        for (int pass = 0; pass < 2; ++pass) {
            boxes.clear();
            for (size_t k = 0; k < wires.size(); ++k)
                if (taken.empty() || !taken[k])
                    boxes.push_back(WireUVBox(wires[k], F));
            iOuter = boxes.empty() ? 0 : OuterOf(boxes);
            if (taken.empty() || (!boxes.empty() && iOuter < boxes.size()))
                break;
            taken.clear();
        }
        if (!taken.empty()) {
            std::vector<TopoDS_Wire> read;
            for (size_t k = 0; k < wires.size(); ++k)
                if (!taken[k])
                    read.push_back(wires[k]);
            for (size_t k = 0; k < wires.size(); ++k)
                if (taken[k]) {
                    m_takeOver.emplace_back(pFace, taken[k]);
                    m_pImage->m_ours[wires[k].TShape().get()] = taken[k];
                }
            wires.swap(read);
        }
        Bnd_Box2d domain;
        for (const Bnd_Box2d& box : boxes)
            domain.Add(box);
        if (iOuter == wires.size()) {
            TopoDS_Wire outer = BRepTools::OuterWire(F);
            for (iOuter = 0; iOuter < wires.size() && !wires[iOuter].IsSame(outer); ++iOuter) {
            }
        }
        if (iOuter < wires.size() && iOuter > 0)
            std::swap(wires[0], wires[iOuter]);
        double u0, u1, v0, v1;
        if (domain.IsVoid())
            BRepTools::UVBounds(F, u0, u1, v0, v1);
        else
            domain.Get(u0, v0, u1, v1);
        pFace->SetUVDomain(IwExtent2d(u0, v0, u1, v1));
        for (const TopoDS_Wire& W : wires) {
            IwLoop* pLoop = pFace->NewLoop();
            m_pImage->m_ours[W.TShape().get()] = pLoop;
            IwBlockVector<TopoDS_Edge> ordered;
            // A wire made of the kept edges of an input loop, in the same senses, runs as that loop did.
            int nInWire = 0;
            for (TopoDS_Iterator it(W); it.More(); it.Next())
                ++nInWire;
            if (IwLoop* pSourceLoop =
                    LoopWithUsesOf(W, nInWire, m_keptOrigin, m_keptCopy, m_edges, m_edgeMap)) {
                const IwLoopuse* pSourceUse = pSourceLoop->GetUpwardLoopuse();
                for (size_t j = 0; j < pSourceUse->GetEdgeuseCount(); ++j) {
                    const IwEdgeuse* pUse = pSourceUse->GetEdgeuse(j);
                    const size_t iEdge = m_edgeIndex.at(static_cast<IwEdge*>(m_keptCopy.at(pUse->GetEdge())));
                    ordered.push_back(
                        TopoDS::Edge(m_edgeMap(int(iEdge) + 1)
                                         .Oriented(pUse->IsReversed() ? TopAbs_REVERSED : TopAbs_FORWARD)));
                }
            }
            if ((int)ordered.size() != nInWire) {
                ordered.clear();
                if (!ChainByVertices(W, F, ordered))
                    ordered.clear();
            }
            if ((int)ordered.size() != nInWire) {
                ordered.clear();
                for (BRepTools_WireExplorer we(W, F); we.More(); we.Next())
                    ordered.push_back(we.Current());
            }
            if ((int)ordered.size() != nInWire) {
                ordered.clear();
                for (TopoDS_Iterator it(W); it.More(); it.Next())
                    ordered.push_back(TopoDS::Edge(it.Value()));
            }
            for (const TopoDS_Edge& E : ordered) {
                double a, b;
                Handle(Geom2d_Curve) hUV = BRep_Tool::CurveOnSurface(E, F, a, b);
                pLoop->AppendEdgeuse(m_edges[size_t(m_edgeMap.FindIndex(E) - 1)],
                                     E.Orientation() == TopAbs_REVERSED ? IW_OT_OPPOSITE : IW_OT_SAME,
                                     IwCurveFromOcct2d(m_ctx, hUV, a, b));
            }
        }
        return pFace;
    }

    // In place: by wire of F, the loop of our face F was made from (same surface form) that the wire is,
    // when it is an inner loop there, in the same sense, of kept edges; null for the others. Empty when
    // there are none.
    IwBlockVector<IwLoop*> LoopsToTakeOver(const TopoDS_Face& F,
                                           const std::vector<TopoDS_Wire>& crWires) const {
        IwBlockVector<IwLoop*> taken;
        Origin sOrigin;
        const IwOcctImage* pOld = m_rBrep.GetCachedImage();
        if (!pOld || !F.Location().IsIdentity() || !m_origins.Find(F, sOrigin) ||
            sOrigin.eKind != Origin_Type::Modified || !sOrigin.pSource ||
            !sOrigin.pSource->IsKindOf(IW_FACE) || sOrigin.pSource->GetBrep() != &m_rBrep)
            return taken;
        const IwFace* pSource = static_cast<const IwFace*>(sOrigin.pSource);
        TopLoc_Location L;
        if (BRep_Tool::Surface(F, L) != IwOcctSurfaceOf(pSource->GetSurface()) || !L.IsIdentity())
            return taken;
        size_t iSource = 0;
        while (iSource < m_oldFaces.GetSize() && m_oldFaces[iSource] != pSource)
            ++iSource;
        if (iSource >= pOld->m_faces.size() || pOld->Find(pOld->m_faces[iSource]) != pSource)
            return taken;
        IwPtrMap<const TopoDS_TShape*, int> senses;
        for (TopoDS_Iterator iw(pOld->m_faces[iSource].Oriented(TopAbs_FORWARD)); iw.More(); iw.Next())
            senses[iw.Value().TShape().get()] = int(iw.Value().Orientation()) + 1;
        const IwLoop* pOuter = pSource->GetUpwardFaceuse()->GetLoopuseCount()
                                   ? pSource->GetUpwardFaceuse()->GetLoopuse(0)->GetLoop()
                                   : nullptr;
        bool bAny = false;
        taken.assign(crWires.size(), nullptr);
        for (size_t k = 0; k < crWires.size(); ++k) {
            const TopoDS_Wire& W = crWires[k];
            IwTopology* pOurs = pOld->Find(W);
            const int* pSense = senses.find(W.TShape().get());
            if (!pOurs || !pOurs->IsKindOf(IW_LOOP) || pOurs == pOuter || !pSense ||
                *pSense != int(W.Orientation()) + 1 || !W.Location().IsIdentity())
                continue;
            IwLoop* pLoop = static_cast<IwLoop*>(pOurs);
            const IwLoopuse* pUse = pLoop->GetUpwardLoopuse();
            if (pLoop->GetFace() != pSource || !pUse)
                continue;
            bool bKept = pUse->GetEdgeuseCount() > 0;
            for (size_t j = 0; j < pUse->GetEdgeuseCount() && bKept; ++j)
                bKept = m_kept.count(pUse->GetEdgeuse(j)->GetEdge()) != 0;
            if (bKept)
                taken[k] = pLoop, bAny = true;
        }
        if (!bAny)
            taken.clear();
        return taken;
    }

    // In place: the B-rep's faces, edges and vertices that are not in the result go, and so do all regions
    // and shells, which are laid out again. Edges and vertices kept stay; their uses in faces that went go
    // with those faces.
    void DropWhatWentAway() {
        for (IwFace* pFace : m_oldFaces)
            if (!m_kept.count(pFace))
                m_rBrep.DeleteFace(pFace);
        m_rBrep.DeleteRegionsAndShells();
        for (IwEdge* pEdge : m_oldEdges)
            if (!m_kept.count(pEdge) && pEdge->IsWire())
                m_rBrep.DeleteEdge(pEdge);
        for (IwVertex* pVertex : m_oldVertices)
            if (!m_kept.count(pVertex) && pVertex->IsShellVertex())
                m_rBrep.DeleteVertex(pVertex);
    }

    // In place: deletes what reading made so far (faces, then the edges and vertices they left free).
    void TakeBackNew() {
        IwPtrMap<const IwTopology*, char> old(m_oldFaces.GetSize() + m_oldEdges.GetSize() +
                                              m_oldVertices.GetSize());
        for (IwFace* p : m_oldFaces)
            old[p] = 1;
        for (IwEdge* p : m_oldEdges)
            old[p] = 1;
        for (IwVertex* p : m_oldVertices)
            old[p] = 1;
        IwTArray<IwFace*> faces;
        m_rBrep.GetFaces(faces);
        for (IwFace* pFace : faces)
            if (!old.count(pFace))
                m_rBrep.DeleteFace(pFace);
        IwTArray<IwEdge*> edges;
        m_rBrep.GetEdges(edges);
        for (IwEdge* pEdge : edges)
            if (!old.count(pEdge))
                m_rBrep.DeleteEdge(pEdge);
        IwTArray<IwVertex*> vertices;
        m_rBrep.GetVertices(vertices);
        for (IwVertex* pVertex : vertices)
            if (!old.count(pVertex))
                m_rBrep.DeleteVertex(pVertex);
    }

    IwFace* FaceOf(const TopoDS_Shape& S) const { return m_faces[size_t(m_faceMap.FindIndex(S) - 1)]; }

    // Regions and shells. A face-use in a solid's shell bounds that solid; its mate faces the outside,
    // unless a second solid claims it.
    void BuildRegions() {
        IwBrep* pBrep = &m_rBrep;
        IwRegion* pInfinite = pBrep->GetInfiniteRegion();
        IwPtrMap<const IwFaceuse*, IwShell*> outsideShell(2 * size_t(m_faceMap.Extent()));
        for (TopExp_Explorer xs(m_result, TopAbs_SOLID); xs.More(); xs.Next()) {
            IwRegion* pRegion = pBrep->NewRegion(false);
            // Every shell bounds the solid; the far side of a cavity (an inner shell) is a void region of
            // its own.
            int nShells = 0;
            for (TopoDS_Iterator is(xs.Current()); is.More(); is.Next())
                nShells += is.Value().ShapeType() == TopAbs_SHELL ? 1 : 0;
            TopoDS_Shell outer;
            if (nShells > 1) {
                try {
                    outer = BRepClass3d::OuterShell(TopoDS::Solid(xs.Current()));
                } catch (const Standard_Failure&) {
                }
            }
            for (TopoDS_Iterator is(xs.Current()); is.More(); is.Next()) {
                if (is.Value().ShapeType() != TopAbs_SHELL)
                    continue;
                IwShell* pShell = pRegion->NewShell();
                IwShell* pOutside = nullptr;
                IwRegion* pFar =
                    nShells > 1 && !outer.IsNull() && !is.Value().IsSame(outer) ? nullptr : pInfinite;
                for (TopoDS_Iterator iF(is.Value()); iF.More(); iF.Next()) {
                    if (iF.Value().ShapeType() != TopAbs_FACE)
                        continue;
                    IwFace* pFace = FaceOf(iF.Value());
                    IwFaceuse* pInside =
                        pFace->GetFaceuse(iF.Value().Orientation() == TopAbs_REVERSED ? 1 : 0);
                    if (pInside->GetShell())
                        pInside = pInside->GetOtherFaceuse();
                    if (pInside->GetShell())
                        continue;
                    pShell->PostInsert(pInside);
                    if (!pOutside)
                        pOutside = (pFar ? pFar : (pFar = pBrep->NewRegion(true)))->NewShell();
                    outsideShell[pInside->GetOtherFaceuse()] = pOutside;
                }
            }
        }
        for (size_t i = 0; i < pBrep->GetFaceCount(); ++i) {
            IwFace* pFace = pBrep->GetFace(i);
            for (int k = 0; k < 2; ++k) {
                IwFaceuse* pUse = pFace->GetFaceuse(k);
                IwShell* const* it = outsideShell.find(pUse);
                if (!pUse->GetShell() && it)
                    (*it)->PostInsert(pUse);
            }
        }
        // Shells and faces outside solids: both sides face the void; the face-use listed first gives the
        // side.
        auto addSheet = [&](const TopoDS_Shape& S, IwShell*& rpShell) {
            IwFace* pFace = FaceOf(S);
            if (pFace->GetFaceuse(0)->GetShell() || pFace->GetFaceuse(1)->GetShell())
                return;
            if (!rpShell)
                rpShell = pInfinite->NewShell();
            int first = S.Orientation() == TopAbs_REVERSED ? 1 : 0;
            rpShell->PostInsert(pFace->GetFaceuse(first));
            rpShell->PostInsert(pFace->GetFaceuse(1 - first));
        };
        std::vector<IwShell*> closedSheets;
        for (TopExp_Explorer xs(m_result, TopAbs_SHELL, TopAbs_SOLID); xs.More(); xs.Next()) {
            IwShell* pShell = nullptr;
            for (TopExp_Explorer xf(xs.Current(), TopAbs_FACE); xf.More(); xf.Next())
                addSheet(xf.Current(), pShell);
        }
        for (TopExp_Explorer xf(m_result, TopAbs_FACE, TopAbs_SHELL); xf.More(); xf.Next()) {
            IwShell* pShell = nullptr;
            addSheet(xf.Current(), pShell);
            if (pShell && IsClosedOnItsOwn(FaceOf(xf.Current())))
                closedSheets.push_back(pShell);
        }
        for (size_t i = 0; i < pBrep->GetEdgeCount(); ++i)
            pBrep->GetEdge(i)->UpdateRadials();
        // A face closed on its own outside any solid (a sphere's one face) bounds one. Closed shells stay as
        // they are until TestClosureSplitRegion is asked.
        for (IwShell* pShell : closedSheets) {
            IwShell* pSolidShell = nullptr;
            IwRegion* pSolid = nullptr;
            if (pShell->GetRegion() && pShell->GetFirstFaceuse())
                pBrep->TestClosureSplitRegion(1, pShell->GetFirstFaceuse(), pSolidShell, pSolid);
        }
    }

    // Attributes by history for every entity made here; entities kept in place have theirs.
    void CarryAll() {
        auto carry = [&](IwTopology* pOurs, const TopoDS_Shape& S) {
            Origin sOrigin;
            if (m_kept.count(pOurs) || !m_origins.Find(S, sOrigin) || !sOrigin.pSource)
                return;
            CarryAttributes(sOrigin, *pOurs, *sOrigin.pSource);
            if (m_geometryCopied.count(pOurs))
                return;
            IwObject* pGeom = GeometryOf(pOurs);
            IwObject* pSourceGeom = GeometryOf(sOrigin.pSource);
            if (pGeom && pSourceGeom && pGeom->IsKindOf(IW_SURFACE) == pSourceGeom->IsKindOf(IW_SURFACE))
                CarryAttributes(sOrigin, *pGeom, *pSourceGeom);
        };
        for (int i = 1; i <= m_vertexMap.Extent(); ++i)
            carry(m_vertices[size_t(i - 1)], m_vertexMap(i));
        for (int i = 1; i <= m_edgeMap.Extent(); ++i)
            carry(m_edges[size_t(i - 1)], m_edgeMap(i));
        for (int i = 1; i <= m_faceMap.Extent(); ++i)
            carry(m_faces[size_t(i - 1)], m_faceMap(i));
    }

    // The image lists each entity's shape at the entity's position in the B-rep.
    void MakeImage() {
        IwOcctImage& rImage = *m_pImage;
        if (!m_bInPlace) {
            // Entity i of each list was made from shape i + 1 of its index.
            rImage.m_vertices.reserve(size_t(m_vertexMap.Extent()));
            rImage.m_edges.reserve(size_t(m_edgeMap.Extent()));
            rImage.m_faces.reserve(size_t(m_faceMap.Extent()));
            for (int i = 1; i <= m_vertexMap.Extent(); ++i)
                rImage.m_vertices.push_back(TopoDS::Vertex(m_vertexMap(i)));
            for (int i = 1; i <= m_edgeMap.Extent(); ++i)
                rImage.m_edges.push_back(TopoDS::Edge(m_edgeMap(i)));
            for (int i = 1; i <= m_faceMap.Extent(); ++i)
                rImage.m_faces.push_back(TopoDS::Face(m_faceMap(i)));
        } else {
            IwPtrMap<const IwTopology*, int> shapeOf(
                size_t(m_vertexMap.Extent() + m_edgeMap.Extent() + m_faceMap.Extent()));
            for (int i = 1; i <= m_vertexMap.Extent(); ++i)
                shapeOf[m_vertices[size_t(i - 1)]] = i;
            for (int i = 1; i <= m_edgeMap.Extent(); ++i)
                shapeOf[m_edges[size_t(i - 1)]] = i;
            for (int i = 1; i <= m_faceMap.Extent(); ++i)
                shapeOf[m_faces[size_t(i - 1)]] = i;
            for (size_t i = 0; i < m_rBrep.GetVertexCount(); ++i)
                rImage.m_vertices.push_back(TopoDS::Vertex(m_vertexMap(shapeOf.at(m_rBrep.GetVertex(i)))));
            for (size_t i = 0; i < m_rBrep.GetEdgeCount(); ++i)
                rImage.m_edges.push_back(TopoDS::Edge(m_edgeMap(shapeOf.at(m_rBrep.GetEdge(i)))));
            for (size_t i = 0; i < m_rBrep.GetFaceCount(); ++i)
                rImage.m_faces.push_back(TopoDS::Face(m_faceMap(shapeOf.at(m_rBrep.GetFace(i)))));
            m_rBrep.NoteEdit();
        }
        rImage.m_ulEditCount = m_rBrep.GetEditCount();
        m_rBrep.SetCachedImage(m_pImage.release());
    }

    IwContext& m_ctx;
    const TopoDS_Shape& m_result;
    const IwOcctHistory* m_pHistory;
    IwBrep& m_rBrep;
    const bool m_bInPlace;
    OriginMap m_origins;
    IwShapeIndex m_faceMap, m_edgeMap, m_vertexMap;
    std::unique_ptr<IwOcctImage> m_pImage;
    IwTArray<IwFace*> m_oldFaces; // in place: the B-rep's entities before
    IwTArray<IwEdge*> m_oldEdges;
    IwTArray<IwVertex*> m_oldVertices;
    // Our entity of each shape, by its number - 1.
    IwBlockVector<IwVertex*> m_vertices;
    IwBlockVector<IwEdge*> m_edges;
    IwBlockVector<IwFace*> m_faces;
    IwPtrMap<const IwEdge*, size_t> m_edgeIndex; // number - 1 of an edge's shape
    IwPtrMap<const IwTopology*, IwTopology*> m_keptCopy, m_keptOrigin;
    IwPtrMap<const IwTopology*, char> m_geometryCopied;
    IwPtrMap<const IwTopology*, char> m_kept;            // in place: entities kept as they are
    std::vector<std::pair<IwFace*, IwLoop*>> m_takeOver; // in place: loops new faces take from old ones
};

} // namespace

void KeepImageThroughToleranceEdit(IwBrep& rBrep, const std::function<void()>& fEdit) {
    IwOcctImage* pImage = rBrep.GetCachedImage();
    const bool bCurrent = pImage && pImage->m_ulEditCount == rBrep.GetEditCount();
    std::unique_ptr<IwOcctImage> pKept;
    if (bCurrent) {
        pKept = std::make_unique<IwOcctImage>(std::move(*pImage));
        rBrep.SetCachedImage(nullptr);
    }
    rBrep.KeepBoxThroughToleranceEdit(fEdit);
    if (!pKept)
        return;
    // The shapes' tolerances are no longer the entities': reuse by change stamps would take them as they
    // are, so the next image compares every shape.
    pKept->m_bBuiltFromBrep = false;
    pKept->m_ulEditCount = rBrep.GetEditCount();
    rBrep.SetCachedImage(pKept.release());
}

IwBrep* FromTopoDS(IwContext& crContext, const TopoDS_Shape& crResult, const IwOcctHistory* pHistory,
                   double dTolerance) {
    if (crResult.IsNull())
        return nullptr;
    auto pBrep = std::make_unique<IwBrep>(crContext, dTolerance);
    ResultReader reader(crContext, crResult, pHistory, *pBrep, false);
    return reader.Read() ? pBrep.release() : nullptr;
}

bool UpdateFromTopoDS(IwBrep& rBrep, const TopoDS_Shape& crResult, const IwOcctHistory& crHistory) {
    const IwOcctImage* pImage = rBrep.GetCachedImage();
    if (crResult.IsNull() || !pImage || pImage->m_ulEditCount != rBrep.GetEditCount() ||
        std::find(crHistory.inputs.begin(), crHistory.inputs.end(), pImage) == crHistory.inputs.end())
        return false;
    ResultReader reader(rBrep.GetContext(), crResult, &crHistory, rBrep, true);
    return reader.Read();
}
