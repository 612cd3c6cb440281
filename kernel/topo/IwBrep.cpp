/*
 * Owns the topology of a boundary representation in four lists (regions, faces, edges, vertices)
 * and builds, deletes, merges, copies and measures it. The New methods make an entity and pass it
 * through AppendNew, which lists and adopts it; the Delete methods take it off its list before
 * destroying it. Two results are cached, an OpenCASCADE image and a bounding box, each stamped
 * with the edit count it was made at and used only while that stamp equals the current count.
 * Entities moved in from another B-rep may lie in that one's memory pool, so adopting or merging
 * them also shares the pool's blocks.
 */
#include "kernel/topo/IwBrep.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <typeinfo>

#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>

#include "kernel/IwContext.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/io/IwBrepData.h"
#include "kernel/occt/IwOcctGeometry.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/occt/IwPtrMap.h"

// A new B-rep starts with its infinite region, which is void. MergeBrep and Copy put shells into
// that region without making one, so it has to be there from the start.
IwBrep::IwBrep(IwContext& crContext, double dTolerance)
    : IwOwningTopology(crContext, this), m_pContext(&crContext), m_dTolerance(dTolerance) {
    PostInsert(new IwRegion(this, true, true));
}

IwBrep::~IwBrep() {
    delete m_pImage;
    // The shells go with the regions: face-uses need not leave them one by one.
    DetachFaceusesFromShells();
    // Faces first, then edges and vertices; everything goes, so nothing unhooks from what goes later.
    m_bDismantling = true;
    // Faces go while their edges still exist, and edges while their vertices do. The lists
    // themselves are not cleared, since they end with the object.
    for (IwTopology* pFace : m_faces)
        delete pFace;
    for (IwTopology* pEdge : m_edges)
        delete pEdge;
    for (IwTopology* pVertex : m_vertices)
        delete pVertex;
    for (IwTopology* pRegion : m_regions)
        delete pRegion;
}

// Linear search through the regions; null when none is marked infinite.
IwRegion* IwBrep::GetInfiniteRegion() const {
    for (IwTopology* pRegion : m_regions)
        if (static_cast<IwRegion*>(pRegion)->IsInfiniteRegion())
            return static_cast<IwRegion*>(pRegion);
    return nullptr;
}

// Appends to the caller's array without clearing it, as the other getters here do, so one array
// can gather the regions of several B-reps.
void IwBrep::GetRegions(IwTArray<IwRegion*>& rRegions) const {
    rRegions.AddRoomFor(m_regions.size());
    for (IwTopology* p : m_regions)
        rRegions.Add(static_cast<IwRegion*>(p));
}

// The B-rep keeps no list of shells: they belong to regions, and each region adds its own in
// region order.
void IwBrep::GetShells(IwTArray<IwShell*>& rShells) const {
    for (IwTopology* p : m_regions)
        static_cast<IwRegion*>(p)->GetShells(rShells);
}

void IwBrep::GetFaces(IwTArray<IwFace*>& rFaces) const {
    rFaces.AddRoomFor(m_faces.size());
    for (IwTopology* p : m_faces)
        rFaces.Add(static_cast<IwFace*>(p));
}

void IwBrep::GetEdges(IwTArray<IwEdge*>& rEdges) const {
    rEdges.AddRoomFor(m_edges.size());
    for (IwTopology* p : m_edges)
        rEdges.Add(static_cast<IwEdge*>(p));
}

void IwBrep::GetVertices(IwTArray<IwVertex*>& rVertices) const {
    rVertices.AddRoomFor(m_vertices.size());
    for (IwTopology* p : m_vertices)
        rVertices.Add(static_cast<IwVertex*>(p));
}

// The false is the infinite flag: regions made here are bounded ones, and the only infinite region
// comes from the constructor.
IwRegion* IwBrep::NewRegion(bool bVoid) {
    IwRegion* pRegion = MakeTopology<IwRegion>(this, false, bVoid);
    AppendNew(m_regions, pRegion);
    return pRegion;
}

IwVertex* IwBrep::NewVertex(const IwPoint3d& sPoint, double dTol) {
    IwVertex* pVertex = MakeTopology<IwVertex>(this, sPoint, dTol);
    AppendNew(m_vertices, pVertex);
    return pVertex;
}

IwEdge* IwBrep::NewEdge(IwCurve* pCurve, const IwExtent1d& sInterval, IwVertex* pStart, IwVertex* pEnd,
                        double dTol) {
    IwEdge* pEdge = MakeTopology<IwEdge>(this, pCurve, sInterval, pStart, pEnd, dTol);
    AppendNew(m_edges, pEdge);
    return pEdge;
}

// Face-use 0 joins the up shell and face-use 1 the down shell. A null shell leaves that side
// unattached, and IsManifoldSolid answers false until both sides have a shell with a region.
IwFace* IwBrep::NewFace(IwSurface* pSurface, IwShell* pUpShell, IwShell* pDownShell) {
    IwFace* pFace = MakeTopology<IwFace>(this, pSurface);
    AppendNew(m_faces, pFace);
    if (pUpShell)
        pUpShell->PostInsert(pFace->GetFaceuse(0));
    if (pDownShell)
        pDownShell->PostInsert(pFace->GetFaceuse(1));
    return pFace;
}

// The common end of the New methods: the list takes the entity over, and Adopt points it and what
// hangs below it to this B-rep.
void IwBrep::AppendNew(IwTopoList& rList, IwTopology* pChild) {
    rList.push_back(pChild);
    Adopt(pChild);
    // Nothing made before depends on the new entity.
    NoteEntityEdit();
}

// A null face or one of another B-rep is refused before Remove is reached, so a failed check
// changes nothing.
IwStatus IwBrep::DeleteFace(IwFace* pFace) {
    if (!pFace || pFace->GetBrep() != this || Remove(pFace) != IW_SUCCESS)
        return IW_ERR_BAD_ARGUMENT;
    // The edges are gathered while the face can still name them. Their radial order is rebuilt
    // only after the face is gone, so that it no longer counts the deleted uses.
    IwTArray<IwEdge*> edges;
    pFace->GetEdges(edges);
    delete pFace;
    for (IwEdge* pEdge : edges)
        pEdge->UpdateRadials();
    return IW_SUCCESS;
}

// A face that cannot be deleted does not stop the others; the call goes on and reports
// IW_ERR_BAD_ARGUMENT at the end.
IwStatus IwBrep::RemoveFaces(const IwTArray<IwFace*>& crFaces) {
    IwStatus eStatus = IW_SUCCESS;
    for (IwFace* pFace : crFaces)
        if (DeleteFace(pFace) != IW_SUCCESS)
            eStatus = IW_ERR_BAD_ARGUMENT;
    // Edges and vertices left without uses go with the faces.
    IwTArray<IwEdge*> edges;
    // Works on a copy of the list, because DeleteEdge takes entries out of m_edges. The pass
    // covers the whole B-rep, so wire edges that were there before the call go too.
    GetEdges(edges);
    for (IwEdge* pEdge : edges)
        if (pEdge->IsWire())
            DeleteEdge(pEdge);
    // Vertices come after the edges because DeleteVertex refuses a vertex that still has uses.
    IwTArray<IwVertex*> vertices;
    GetVertices(vertices);
    for (IwVertex* pVertex : vertices)
        if (pVertex->IsShellVertex())
            DeleteVertex(pVertex);
    return eStatus;
}

// Only a wire edge can go; one that faces still use is refused and stays in the list.
IwStatus IwBrep::DeleteEdge(IwEdge* pEdge) {
    if (!pEdge || pEdge->GetBrep() != this || !pEdge->IsWire() || Remove(pEdge) != IW_SUCCESS)
        return IW_ERR_BAD_ARGUMENT;
    delete pEdge;
    return IW_SUCCESS;
}

// Needs both a shell vertex and an empty use list, so no use is left pointing to a deleted vertex.
IwStatus IwBrep::DeleteVertex(IwVertex* pVertex) {
    if (!pVertex || pVertex->GetBrep() != this || !pVertex->IsShellVertex() || !pVertex->m_uses.empty() ||
        Remove(pVertex) != IW_SUCCESS)
        return IW_ERR_BAD_ARGUMENT;
    delete pVertex;
    return IW_SUCCESS;
}

// Sets the owner of the child and of everything that hangs below it. A region passes it to its
// shells; a face to its loops, face-uses, loop-uses, edge-uses and vertex-uses. Edges and vertices
// have nothing below them to visit. A new kind of child entity has to be added here, or it would
// keep pointing to its old B-rep.
void IwBrep::SetBrepBelow(IwTopology* pChild, IwBrep* pBrep) {
    pChild->SetBrep(pBrep);
    if (pChild->IsKindOf(IW_REGION)) {
        for (IwTopology* pShell : static_cast<IwRegion*>(pChild)->m_shells)
            pShell->SetBrep(pBrep);
    } else if (pChild->IsKindOf(IW_FACE)) {
        IwFace* pFace = static_cast<IwFace*>(pChild);
        for (IwTopology* pLoop : pFace->m_loops)
            pLoop->SetBrep(pBrep);
        for (IwFaceuse* pFaceuse : pFace->m_apFaceuses) {
            pFaceuse->SetBrep(pBrep);
            for (IwTopology* pLoopuse : pFaceuse->m_loopuses) {
                pLoopuse->SetBrep(pBrep);
                for (IwTopology* pTopo : static_cast<IwLoopuse*>(pLoopuse)->m_edgeuses) {
                    IwEdgeuse* pUse = static_cast<IwEdgeuse*>(pTopo);
                    pUse->SetBrep(pBrep);
                    if (pUse->m_pVertexuse)
                        pUse->m_pVertexuse->SetBrep(pBrep);
                }
            }
        }
    }
}

// Moves the other's topology here without copying it; both must share one context. The other keeps
// only its infinite region, emptied of shells, because this B-rep has its own. For example, an
// other with the infinite region and two more hands over those two, and the infinite one's shells
// join the infinite region here.
IwStatus IwBrep::MergeBrep(IwBrep* pOther, int, int, int) {
    if (!pOther || pOther == this || &pOther->GetContext() != &GetContext())
        return IW_ERR_BAD_ARGUMENT;
    IwRegion* pInfinite = GetInfiniteRegion();
    IwRegion* pOtherInfinite = pOther->GetInfiniteRegion();
    // Takes the front shell until none is left, which works because Remove shortens the list each
    // time. The shell's owner is set by hand here, as shells are in none of the B-rep's own lists.
    while (pOtherInfinite && !pOtherInfinite->m_shells.empty()) {
        IwTopology* pShell = pOtherInfinite->m_shells.front();
        pOtherInfinite->Remove(pShell);
        pInfinite->PostInsert(pShell);
        pShell->SetBrep(this);
    }
    // Moves one list in its order. The entries are copied to items first, since Remove changes the
    // list being walked.
    auto move = [&](IwTopoList& rFrom) {
        IwTopoList items;
        for (IwTopology* p : rFrom)
            if (p != pOtherInfinite)
                items.push_back(p);
        for (IwTopology* p : items) {
            pOther->Remove(p);
            PostInsert(p);
        }
    };
    move(pOther->m_regions);
    move(pOther->m_faces);
    move(pOther->m_edges);
    move(pOther->m_vertices);
    // What came from the other's pool lives on here (its shells moved without being adopted).
    m_pool.ShareBlocks(pOther->m_pool);
    return IW_SUCCESS;
}

// Empties the B-rep but leaves it usable, with its infinite region in place. The image goes first,
// as it shows entities about to be deleted.
void IwBrep::DeleteTopology() {
    SetCachedImage(nullptr);
    DetachFaceusesFromShells();
    m_bDismantling = true;
    for (IwTopology* pFace : m_faces)
        delete pFace;
    for (IwTopology* pEdge : m_edges)
        delete pEdge;
    for (IwTopology* pVertex : m_vertices)
        delete pVertex;
    // Unlike in the destructor, the B-rep lives on, so the flag must go back for later deletions
    // to unhook entities normally.
    m_bDismantling = false;
    m_faces.clear(), m_edges.clear(), m_vertices.clear();
    DeleteRegionsAndShells();
}

// Clears only the face-uses' pointers to their shells; the shells' own lists still hold the
// face-uses. It therefore suits callers that go on to delete the shells, as the three here do.
void IwBrep::DetachFaceusesFromShells() {
    for (IwTopology* pFace : m_faces)
        for (IwFaceuse* pUse : static_cast<IwFace*>(pFace)->m_apFaceuses)
            if (pUse)
                pUse->m_pShell = nullptr;
}

// Faces stay, but without shells. Bounded regions are deleted, while the infinite one is emptied
// and kept as the only entry of m_regions.
void IwBrep::DeleteRegionsAndShells() {
    DetachFaceusesFromShells();
    IwTopoList keep;
    for (IwTopology* pRegion : m_regions) {
        IwRegion* pR = static_cast<IwRegion*>(pRegion);
        if (!pR->IsInfiniteRegion()) {
            delete pR;
            continue;
        }
        for (IwTopology* pShell : pR->m_shells)
            delete pShell;
        pR->m_shells.clear();
        keep.push_back(pR);
    }
    m_regions = keep;
    NoteEdit();
}

// Makes the same checks as MergeBrep, but ahead of DeleteTopology, so that a bad argument leaves
// the present topology untouched.
IwStatus IwBrep::ReplaceTopology(IwBrep* pOther) {
    if (!pOther || pOther == this || &pOther->GetContext() != &GetContext())
        return IW_ERR_BAD_ARGUMENT;
    DeleteTopology();
    // The other's image goes along only while it shows the other as it is.
    IwOcctImage* pImage = pOther->m_pImage;
    // Takes the image from the other before the merge, so this method alone decides whether it is
    // kept or deleted. The comparison must also come before the merge, while the other's edit
    // count still speaks for the topology the image shows.
    pOther->m_pImage = nullptr;
    if (pImage && pImage->m_ulEditCount != pOther->GetEditCount()) {
        delete pImage;
        pImage = nullptr;
    }
    IwStatus eStatus = MergeBrep(pOther);
    // The other's image shows exactly the topology moved here.
    if (pImage)
        pImage->m_ulEditCount = GetEditCount();
    SetCachedImage(pImage);
    return eStatus;
}

// True when there is at least one face, each face separates a void region from a filled one, and
// each edge is manifold. A degenerate edge passes as well if it has exactly two uses. A B-rep
// without faces gives false, since bSolid is set only in the face loop.
bool IwBrep::IsManifoldSolid() const {
    bool bSolid = false;
    for (IwTopology* pTopo : m_faces) {
        IwFace* pFace = static_cast<IwFace*>(pTopo);
        IwShell* pA = pFace->GetFaceuse(0)->GetShell();
        IwShell* pB = pFace->GetFaceuse(1)->GetShell();
        if (!pA || !pB || !pA->GetRegion() || !pB->GetRegion())
            return false;
        if (pA->GetRegion()->IsVoid() == pB->GetRegion()->IsVoid())
            return false;
        bSolid = true;
    }
    for (IwTopology* pTopo : m_edges) {
        IwEdge* pEdge = static_cast<IwEdge*>(pTopo);
        if (!pEdge->IsManifold() && !(pEdge->IsDegenerate() && pEdge->GetEdgeuseCount() == 2))
            return false;
    }
    return bSolid;
}

// Returns the kept box while its stamp equals the edit count; otherwise it builds one from the
// vertex points and from points along the edges. With nothing to measure it fails with
// IW_ERR_EMPTY_OBJECT and leaves both rBox and the kept box as they were.
IwStatus IwBrep::CalculateBoundingBox(IwExtent3d& rBox) const {
    if (m_ulBoxEditCount == m_ulEditCount) {
        rBox = m_sBox;
        return IW_SUCCESS;
    }
    IwExtent3d sBox;
    for (IwTopology* p : m_vertices)
        sBox.Union(static_cast<IwVertex*>(p)->GetPoint());
    for (IwTopology* p : m_edges) {
        IwEdge* pEdge = static_cast<IwEdge*>(p);
        Handle(Geom_Curve) hCurve = IwOcctCurve3d(pEdge->GetCurve());
        if (hCurve.IsNull())
            continue;
        // Takes 33 points per edge, both ends included: i = 0 gives 0, i = 16 gives 0.5 and i = 32
        // gives 1.
        for (int i = 0; i <= 32; ++i)
            sBox.Union(IwPoint3d::From(hCurve->Value(pEdge->GetInterval().Evaluate(i / 32.0))));
    }
    if (!sBox.IsInitialized())
        return IW_ERR_EMPTY_OBJECT;
    rBox = sBox;
    m_sBox = sBox;
    m_ulBoxEditCount = m_ulEditCount;
    return IW_SUCCESS;
}

// Lets the kept box outlive an edit that changes tolerances only, as the box is built from points
// and curves without them. fEdit must move no geometry, or the old box would pass for current.
// Whether the box was current has to be noted before the edit; a stale one is not revived.
void IwBrep::KeepBoxThroughToleranceEdit(const std::function<void()>& fEdit) {
    const bool bKept = m_ulBoxEditCount == m_ulEditCount;
    fEdit();
    if (bKept)
        m_ulBoxEditCount = m_ulEditCount;
}

// Takes ownership of the image and deletes the one held before; null just drops it. Setting the
// same image again must not delete it, hence the comparison.
void IwBrep::SetCachedImage(IwOcctImage* pImage) {
    if (pImage != m_pImage)
        delete m_pImage;
    m_pImage = pImage;
}

IwStatus IwBrep::MakeTopologyFromData(const IwBrepData& crData, IwTArray<IwAttribute*>&, int, int) {
    return crData.BuildBrep(*this);
}

namespace {

// Copies of geometry for a copy of a B-rep, sharing the OpenCASCADE forms already built (see Copy).
template <class T> T* SharingCopy(IwContext& crContext, const T* pFrom) {
    T* pCopy = nullptr;
    if constexpr (std::is_same_v<T, IwSurface>)
        pCopy = IwCopySurface(crContext, pFrom);
    else
        pCopy = IwCopyCurve(crContext, pFrom);
    // Forms are shared only when the copy has the very same class as the source. The null test
    // comes first because typeid of a dereferenced null pointer throws.
    if (pCopy && typeid(*pCopy) == typeid(*pFrom)) {
        if constexpr (std::is_same_v<T, IwSurface>)
            pCopy->ShareGeomForm(*pFrom);
        else
            pCopy->ShareGeomForms(*pFrom);
    }
    return pCopy;
}

} // namespace

// Makes a deep copy that the caller owns. The map leads from each original to its copy and is
// filled in order of dependence: regions and shells, vertices, edges, then faces, so that edges
// find their vertices and edge-uses their edges.
IwBrep* IwBrep::Copy(IwContext& crContext) const {
    IwBrep* pCopy = new IwBrep(crContext, m_dTolerance);
    pCopy->CopyAttributesFrom(*this);
    // The 4 per face stands for the face, its two face-uses and one loop.
    IwPtrMap<const IwTopology*, IwTopology*> map(m_regions.size() + m_vertices.size() + m_edges.size() +
                                                 4 * m_faces.size());
    for (IwTopology* pTopo : m_regions) {
        IwRegion* pRegion = static_cast<IwRegion*>(pTopo);
        // The copy's constructor has already made its infinite region, so that one is reused; a
        // second would break the rule of one per B-rep.
        IwRegion* pNew =
            pRegion->IsInfiniteRegion() ? pCopy->GetInfiniteRegion() : pCopy->NewRegion(pRegion->IsVoid());
        pNew->CopyAttributesFrom(*pRegion);
        map[pRegion] = pNew;
        for (IwTopology* pShell : pRegion->m_shells) {
            IwShell* pNewShell = pNew->NewShell();
            pNewShell->CopyAttributesFrom(*pShell);
            map[pShell] = pNewShell;
        }
    }
    for (IwTopology* pTopo : m_vertices) {
        IwVertex* pVertex = static_cast<IwVertex*>(pTopo);
        IwVertex* pNew = pCopy->NewVertex(pVertex->GetPoint(), pVertex->GetTolerance());
        pNew->CopyAttributesFrom(*pVertex);
        map[pVertex] = pNew;
    }
    auto vertexOf = [&](IwVertex* p) { return p ? static_cast<IwVertex*>(map.at(p)) : nullptr; };
    for (IwTopology* pTopo : m_edges) {
        IwEdge* pEdge = static_cast<IwEdge*>(pTopo);
        IwEdge* pNew = pCopy->NewEdge(SharingCopy(crContext, pEdge->GetCurve()), pEdge->GetInterval(),
                                      vertexOf(pEdge->GetStartVertex()), vertexOf(pEdge->GetEndVertex()),
                                      pEdge->GetTolerance());
        pNew->CopyAttributesFrom(*pEdge);
        map[pEdge] = pNew;
    }
    for (IwTopology* pTopo : m_faces) {
        IwFace* pFace = static_cast<IwFace*>(pTopo);
        // No shells are given yet: joining them here would order each shell's face-uses by face
        // and not as in the original.
        IwFace* pNew = pCopy->NewFace(SharingCopy(crContext, pFace->GetSurface()), nullptr, nullptr);
        pNew->CopyAttributesFrom(*pFace);
        map[pFace] = pNew;
        pNew->m_sUVDomain = pFace->m_sUVDomain;
        pNew->m_dTolerance = pFace->m_dTolerance;
        for (int i = 0; i < 2; ++i) {
            pNew->GetFaceuse(i)->CopyAttributesFrom(*pFace->GetFaceuse(i));
            map[pFace->GetFaceuse(i)] = pNew->GetFaceuse(i);
        }
        for (IwTopology* pLoopTopo : pFace->m_loops) {
            IwLoop* pLoop = static_cast<IwLoop*>(pLoopTopo);
            IwLoop* pNewLoop = pNew->NewLoop();
            pNewLoop->CopyAttributesFrom(*pLoop);
            map[pLoop] = pNewLoop;
            // Only the upward loop-use is walked, and its edge-uses are appended in order with
            // their orientation.
            for (IwTopology* pUseTopo : pLoop->GetUpwardLoopuse()->m_edgeuses) {
                IwEdgeuse* pUse = static_cast<IwEdgeuse*>(pUseTopo);
                IwEdgeuse* pNewUse = pNewLoop->AppendEdgeuse(static_cast<IwEdge*>(map.at(pUse->GetEdge())),
                                                             pUse->GetOrientation(),
                                                             SharingCopy(crContext, pUse->GetUVTrimCurve()));
                pNewUse->CopyAttributesFrom(*pUse);
            }
        }
    }
    // Face-uses join their shells in the original order.
    for (IwTopology* pTopo : m_regions)
        for (IwTopology* pShell : static_cast<IwRegion*>(pTopo)->m_shells) {
            IwShell* pNewShell = static_cast<IwShell*>(map.at(pShell));
            for (IwTopology* pUse : static_cast<IwShell*>(pShell)->m_faceuses)
                pNewShell->PostInsert(map.at(pUse));
        }
    // Radial order depends on all the uses of an edge, so it is rebuilt once every face is in
    // place.
    for (IwTopology* pEdge : pCopy->m_edges)
        static_cast<IwEdge*>(pEdge)->UpdateRadials();
    // The copy is what this B-rep's current image shows, entity for entity: it takes that image over (the
    // same shapes, which no conversion writes into), so its first conversion costs nothing. That holds for
    // an image made from the B-rep and for the result an operation left as its image alike.
    if (m_pImage && m_pImage->m_ulEditCount == m_ulEditCount) {
        auto pImage = std::make_unique<IwOcctImage>();
        pImage->m_sShape = m_pImage->m_sShape;
        pImage->m_pFacts = m_pImage->m_pFacts;
        pImage->m_faces = m_pImage->m_faces;
        pImage->m_edges = m_pImage->m_edges;
        pImage->m_vertices = m_pImage->m_vertices;
        pImage->m_ours.reserve(m_pImage->m_ours.size());
        // Shapes of faces hold their UV curves by surface: the copy's surfaces must be the very same forms
        // as those of an image made from this B-rep. An operation's result has forms of its own, which this
        // B-rep's surfaces do not share either.
        bool bAll = true;
        // bAll ends as false at the first surface that differs or carries a location. For an image
        // not built from the B-rep the loop does not run at all.
        for (size_t i = 0; i < m_faces.size() && bAll && m_pImage->m_bBuiltFromBrep; ++i) {
            TopLoc_Location L;
            bAll = IwOcctSurfaceOf(pCopy->GetFace(i)->GetSurface()) ==
                       BRep_Tool::Surface(m_pImage->m_faces[i], L) &&
                   L.IsIdentity();
        }
        // Redirects the image's links from shapes to the copy's entities. An entity that was not
        // entered in the map has no counterpart, and then the whole image is given up.
        m_pImage->m_ours.ForEach([&](const TopoDS_TShape* pShape, IwTopology* pOurs) {
            IwTopology* const* pNew = map.find(pOurs);
            if (pNew)
                pImage->m_ours[pShape] = *pNew;
            bAll = bAll && pNew;
        });
        // Stamped only now that the copy is fully built, so that the image counts as current until
        // the next edit.
        pImage->m_ulEditCount = pCopy->GetEditCount();
        pImage->m_bBuiltFromBrep = m_pImage->m_bBuiltFromBrep;
        // If a check failed, the image is not handed over and the unique_ptr deletes it.
        if (bAll)
            pCopy->SetCachedImage(pImage.release());
    }
    // The same points, so the same box.
    if (m_ulBoxEditCount == m_ulEditCount) {
        pCopy->m_sBox = m_sBox;
        pCopy->m_ulBoxEditCount = pCopy->m_ulEditCount;
    }
    return pCopy;
}

// Null for anything else, such as shells and loops, which hang below regions and faces and not
// directly in the B-rep.
IwTopoList* IwBrep::ListFor(const IwTopology* pChild) {
    if (pChild->IsKindOf(IW_REGION))
        return &m_regions;
    if (pChild->IsKindOf(IW_FACE))
        return &m_faces;
    if (pChild->IsKindOf(IW_EDGE))
        return &m_edges;
    if (pChild->IsKindOf(IW_VERTEX))
        return &m_vertices;
    return nullptr;
}

// The pool has to be shared before SetBrepBelow runs, because afterwards the child names this
// B-rep and its former one can no longer be found from it.
void IwBrep::Adopt(IwTopology* pChild) {
    // An entity of another B-rep may lie in that one's pool.
    if (IwBrep* pFrom = pChild->GetBrep(); pFrom && pFrom != this)
        m_pool.ShareBlocks(pFrom->m_pool);
    SetBrepBelow(pChild, this);
}

// Leaves the child's pointer to its B-rep alone; Adopt reads that pointer to find the pool the
// child may lie in.
void IwBrep::Release(IwTopology*) {}
