// A boundary representation: regions (the first one infinite) with shells of face-uses, and the faces,
// edges and vertices it owns. Faces, edges and vertices keep their order; an index is a position.
#pragma once

#include <functional>
#include <utility>

#include "kernel/geom/IwExtent.h"
#include "kernel/topo/IwEdge.h"
#include "kernel/topo/IwEdgeuse.h"
#include "kernel/topo/IwFace.h"
#include "kernel/topo/IwFaceuse.h"
#include "kernel/topo/IwLoop.h"
#include "kernel/topo/IwLoopuse.h"
#include "kernel/topo/IwOwningTopology.h"
#include "kernel/topo/IwRegion.h"
#include "kernel/topo/IwShell.h"
#include "kernel/topo/IwTopologyPool.h"
#include "kernel/topo/IwVertex.h"
#include "kernel/topo/IwVertexuse.h"

class IwContext;
class IwCurve;
class IwSurface;
class IwOcctImage;
class IwBrepData;
class IwAttribute;
class IwEdgeEdgeBlend;

// The editing state callers set around their own topology edits.
enum IwBrepEditing_Type : long { IW_BREP_NOT_EDITING = 0, IW_BREP_EDITING = 1 };

class IwBrep : public IwOwningTopology {
public:
    explicit IwBrep(IwContext& crContext, double dTolerance = 0.001);
    ~IwBrep() override;

    IwKind_Type GetType() const override { return IW_BREP; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_BREP || IwTopology::IsKindOf(eType);
    }

    IwContext& GetBrepContext() const { return *m_pContext; }
    double GetTolerance() const { return m_dTolerance; }
    void SetTolerance(double dTol) { m_dTolerance = dTol, NoteEdit(); }

    // Set to 1 by callers around their own topology edits; the second word is cleared with it.
    long m_lEditing = 0;
    long m_lEditingAux = 0;
    IwBrepEditing_Type GetEditingState() const { return static_cast<IwBrepEditing_Type>(m_lEditing); }
    void SetEditingState(IwBrepEditing_Type eState) { m_lEditing = eState; }
    // Out of the editing state: both words cleared.
    void ClearEditingState() { m_lEditing = IW_BREP_NOT_EDITING, m_lEditingAux = 0; }

    IwRegion* GetInfiniteRegion() const;
    void GetRegions(IwTArray<IwRegion*>& rRegions) const;
    void GetShells(IwTArray<IwShell*>& rShells) const;
    void GetFaces(IwTArray<IwFace*>& rFaces) const;
    void GetEdges(IwTArray<IwEdge*>& rEdges) const;
    void GetVertices(IwTArray<IwVertex*>& rVertices) const;
    size_t GetRegionCount() const { return m_regions.size(); }
    size_t GetFaceCount() const { return m_faces.size(); }
    size_t GetEdgeCount() const { return m_edges.size(); }
    size_t GetVertexCount() const { return m_vertices.size(); }
    IwFace* GetFace(size_t i) const { return static_cast<IwFace*>(m_faces[i]); }
    IwEdge* GetEdge(size_t i) const { return static_cast<IwEdge*>(m_edges[i]); }
    IwVertex* GetVertex(size_t i) const { return static_cast<IwVertex*>(m_vertices[i]); }
    // Room for this many vertices, edges and faces in all, before building them one by one.
    void ReserveEntities(size_t nVertices, size_t nEdges, size_t nFaces) {
        m_vertices.reserve(nVertices), m_edges.reserve(nEdges), m_faces.reserve(nFaces);
    }
    // Room in the B-rep's pool for nBytes of topology objects about to be made (see IwTopologyPool): they
    // lie together and go all at once with the B-rep.
    void ReserveTopology(size_t nBytes) { m_pool.Reserve(nBytes); }
    // A new topology object of this B-rep, in its pool while the room reserved lasts.
    template <class T, class... Args> T* MakeTopology(Args&&... args) {
        if (void* p = m_pool.Allocate(sizeof(T), alignof(T)))
            return new (p) T(std::forward<Args>(args)...);
        return new T(std::forward<Args>(args)...);
    }
    bool PoolHolds(const void* p) const { return m_pool.Holds(p); }
    // Curves and surfaces are owned by single edges and faces: no groups share them.
    void GetCEdges(IwTArray<IwTopology*>& rGroups) const { rGroups.RemoveAll(); }
    void GetCFaces(IwTArray<IwTopology*>& rGroups) const { rGroups.RemoveAll(); }

    // Building. Each takes ownership of the geometry passed in.
    IwRegion* NewRegion(bool bVoid);
    IwVertex* NewVertex(const IwPoint3d& sPoint, double dTol);
    IwEdge* NewEdge(IwCurve* pCurve, const IwExtent1d& sInterval, IwVertex* pStart, IwVertex* pEnd,
                    double dTol);
    // A face with its upward face-use in pUpShell and the other one in pDownShell.
    IwFace* NewFace(IwSurface* pSurface, IwShell* pUpShell, IwShell* pDownShell);

    // Editing.
    IwStatus DeleteFace(IwFace* pFace);
    IwStatus RemoveFaces(const IwTArray<IwFace*>& crFaces);
    // Deletes a wire edge (one without uses) and unhooks it from its vertices.
    IwStatus DeleteEdge(IwEdge* pEdge);
    // Deletes a vertex with no edges left.
    IwStatus DeleteVertex(IwVertex* pVertex);
    // Moves every region, face, edge and vertex of pOther into this B-rep, which then owns them; the
    // infinite regions become one. pOther is left empty.
    IwStatus MergeBrep(IwBrep* pOther, int = 0, int = 0, int = 0);
    // Deletes pEdge when it is only topological: a manifold edge whose two sides lie in one face (a strut).
    // Its loop is cut in two there, or two loops are joined. rbDeleted tells whether it went; rVertices
    // gets its end vertices, which the caller may delete once they have no edges.
    IwStatus DeleteEdgeIfTopological(IwEdge* pEdge, bool& rbDeleted, IwTArray<IwVertex*>& rVertices);
    // Splits pEdge at dParameter (inside its interval) with a new vertex: pEdge keeps the part up to it,
    // rpNewEdge (with a copy of the curve and of every UV curve) the rest.
    IwStatus MakeVertexSplitEdge(IwEdge* pEdge, double dParameter, IwVertex*& rpVertex, IwEdge*& rpNewEdge);
    // When the face-uses reached from pStart across edges that are not naked close up, they become the
    // boundary of a region of their own: a new solid region gets the side that encloses a finite volume,
    // the infinite region the other. rpShell and rpRegion get the new solid's shell and region (null when
    // the face-uses do not close). Emptied shells are deleted.
    IwStatus TestClosureSplitRegion(int, IwFaceuse* pStart, IwShell*& rpShell, IwRegion*& rpRegion);
    // Imprints the curves on the faces: every face the curves cut through is split along them (OpenCASCADE's
    // splitter with the curves' edges as tools). Pieces of curves that cut no face through leave no edge.
    // Kept faces and edges keep their attributes, pieces take their source's; the curves stay the caller's.
    IwStatus MergeCurvesOnSurface(const IwTArray<IwCurve*>& crCurves, double dTolerance);
    // The curves where this B-rep's faces meet pOther's (OpenCASCADE's section), each a new B-spline
    // curve in crContext over its piece (analytic pieces keep their exact form), in no particular order
    // or direction; pieces shorter than dTolerance are left out. pPoints, when given, gets the points where
    // the two only touch. OpenCASCADE works to the shapes' own tolerances and has no angle tolerance.
    // Fails on a missing or the same B-rep and when the section cannot be computed; the arrays are then
    // left empty.
    IwStatus BrepIntersect(IwContext& crContext, IwBrep* pOther, double dTolerance, double dAngleTolerance,
                           IwTArray<IwCurve*>& rCurves, IwTArray<IwPoint3d>* pPoints) const;
    // The curve projected onto the faces (all of this B-rep's when crFaces is empty) to its closest points
    // (OpenCASCADE's normal projection, held to the faces' boundaries): new curves in crContext, one per
    // piece, within dTolerance of the faces. The curve stays the caller's. Fails on a missing curve, faces
    // of another B-rep, or when the projection cannot be computed; rCurves then gets nothing.
    IwStatus CreateNormalProjectionCurves(IwContext& crContext, const IwCurve* pCurve,
                                          const IwTArray<IwFace*>& crFaces, double dTolerance,
                                          IwTArray<IwCurve*>& rCurves) const;
    // The same, projected along crDirection (both ways along the line, OpenCASCADE's projection of a
    // wire along a direction).
    IwStatus CreateParallelProjectionCurves(IwContext& crContext, const IwCurve* pCurve,
                                            const IwVector3d& crDirection, const IwTArray<IwFace*>& crFaces,
                                            double dTolerance, IwTArray<IwCurve*>& rCurves) const;
    // Keeps only the faces bounding pKeep (a solid region of this B-rep): faces between two other regions
    // go, and the far side of a face between pKeep and another solid faces the infinite region. Other
    // regions stay, empty and void.
    IwStatus MakeManifold(IwRegion* pKeep);
    // Removes pVertex, which joins exactly two edges (pEdge one of them), making the two edges one: the
    // curves are concatenated into one B-spline and every face keeps its trims. The vertex must not be
    // needed by the faces (two open edges, used by the same faces). Fails leaving the B-rep unchanged.
    IwStatus DeleteTopologicalVertex(IwVertex* pVertex, IwEdge* pEdge);
    // Cuts the B-spline surface of every face down to the box of the face's trims in parameter space
    // (the trims keep their parameters). Faces on other surfaces, or already tight, are left alone.
    IwStatus ShrinkGeometry();
    // A face over the whole natural domain of pSurface, bounded by new edges, in a new shell of the
    // infinite region (both sides void). The B-rep takes pSurface, also on failure.
    IwStatus CreateFaceFromSurface(IwSurface* pSurface, IwFace*& rpFace);

    // The blend surface of crBlend (kernel/ops/IwEdgeEdgeBlend.h) between the edges of two edge-uses of
    // pBrep: u runs along the first use's direction, v from the first edge (0) to the second (1); the
    // second edge is taken in the direction whose start lies nearer the first's start. rpSurface gets a
    // new surface in crContext, the caller's. Fails on uses of another B-rep, degenerate or coincident
    // edges, faces without normals there, and circular sections.
    static IwStatus CreateEdgeEdgeBlend(const IwBrep* pBrep, IwContext& crContext,
                                        const IwEdgeEdgeBlend& crBlend, const IwEdgeuse* pFirst,
                                        const IwEdgeuse* pSecond, IwSurface*& rpSurface);

    // Deletes all topology, keeping the (emptied) infinite region and the B-rep's own attributes.
    void DeleteTopology();
    // Takes every face-use out of its shell and deletes all regions but the infinite one, and that one's
    // shells: the faces stay, to be laid out in new shells.
    void DeleteRegionsAndShells();
    // Replaces this B-rep's topology by pOther's, which is left empty.
    IwStatus ReplaceTopology(IwBrep* pOther);
    // Replaces this B-rep's topology, tolerance and attributes by those captured in crData (read from a
    // database block). Fails leaving the B-rep unchanged when the data are damaged.
    IwStatus MakeTopologyFromData(const IwBrepData& crData, IwTArray<IwAttribute*>& rAttributes, int = 0,
                                  int = 0);
    // A deep copy in crContext; attributes follow their copy rules. Its geometry shares the OpenCASCADE
    // forms built so far, and it takes over the current image (the same shapes), so converting it costs
    // nothing until it is edited.
    IwBrep* Copy(IwContext& crContext) const;

    // Closed, every edge shared by exactly two faces, at least one solid region.
    bool IsManifoldSolid() const;
    // The box of the vertices and of points along every edge; kept until the next edit.
    IwStatus CalculateBoundingBox(IwExtent3d& rBox) const;
    // Runs fEdit, which may change tolerances and nothing else: a kept box stays kept (no tolerance
    // enters it).
    void KeepBoxThroughToleranceEdit(const std::function<void()>& fEdit);

    // Bumped by every edit made through this class; the OpenCASCADE image is valid for one value.
    unsigned long GetEditCount() const { return m_ulEditCount; }
    // An edit that may have changed any entity: no change stamp tells what it touched.
    void NoteEdit() { m_ulWholeEditCount = ++m_ulEditCount; }
    // An edit of one entity, which takes the count returned as its change stamp.
    unsigned long NoteEntityEdit() { return ++m_ulEditCount; }
    // The edit count at the last edit that may have changed any entity (NoteEdit).
    unsigned long GetWholeEditCount() const { return m_ulWholeEditCount; }
    // The cached OpenCASCADE image of this B-rep (owned here, rebuilt after an edit).
    IwOcctImage* GetCachedImage() const { return m_pImage; }
    void SetCachedImage(IwOcctImage* pImage);
    // While the B-rep deletes all its entities at once, uses and edges do not unhook themselves from the
    // edges and vertices that go with them.
    bool IsDismantling() const { return m_bDismantling; }

protected:
    IwTopoList* ListFor(const IwTopology* pChild) override;
    void Adopt(IwTopology* pChild) override;
    void Release(IwTopology* pChild) override;

private:
    void SetBrepBelow(IwTopology* pChild, IwBrep* pBrep);
    // Appends an object just made (so in no list yet).
    void AppendNew(IwTopoList& rList, IwTopology* pChild);
    // Clears every face-use's shell, leaving the shells' lists as they are (to be deleted with them).
    void DetachFaceusesFromShells();

    IwContext* m_pContext;
    double m_dTolerance;
    IwTopoList m_regions;
    IwTopoList m_faces;
    IwTopoList m_edges;
    IwTopoList m_vertices;
    unsigned long m_ulEditCount = 0;
    unsigned long m_ulWholeEditCount = 0;
    IwOcctImage* m_pImage = nullptr;
    bool m_bDismantling = false;
    // Destroyed after the body of the destructor, which deletes every object in it.
    IwTopologyPool m_pool;
    // The last box CalculateBoundingBox gave, for the edit count it was made at.
    mutable IwExtent3d m_sBox;
    mutable unsigned long m_ulBoxEditCount = ~0ul;
};
