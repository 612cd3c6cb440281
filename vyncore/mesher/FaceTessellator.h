// The face mesher: one trimmed B-rep face into points, normals, texture coordinates and triangles. The
// stages of a face (RunStages): the surface cut at its knots into Bezier patches laid out as a patch tree
// (CreateBezierPatches, BuildPatchGrid), refined to the normal angle (RefineSubtree, RefineBezierPatch), the
// trim loops sampled and walked through the patches into spans (InsertTrimLoops, TrimLoopWalker), the spans
// of each patch closed into regions along its sides (BuildPatchRegions), the untrimmed patches inside the
// face marked (MarkInsidePatches), every vertex numbered once (NumberTrimVertices, NumberPatchVertices),
// evaluated and triangulated (EvaluatePatchVertices, EmitPatchFan, EmitTrimmedPatches, TriangulateRegion),
// and the edges' vertex numbers handed to the shared edge map (DepositEdgeSamples).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DisplayMesh.h"
#include "mesher/BezierConversion.h"
#include "mesher/MesherPools.h"
#include "mesher/PatchTree.h"
#include "mesher/RegionTriangulation.h"
#include "mesher/TrimLoops.h"

class IwFace;
class IwEdgeuse;
class IwSurface;
class IwBSplineSurface;
class EdgeSamplingMap;
struct EdgeSamplingRecord;

// Meshes one face into mesh (which the caller has cleared). A face that yields no triangle, or whose kernel
// data cannot be read (logged), leaves the mesh empty. With reverse the triangles run the other way and the
// normals are negated. Throws std::bad_alloc when memory runs out.
void MeshFace(IwFace* face, bool reverse, EdgeSamplingMap* map, FaceMesh* mesh);

// True when the face's outward side is against du x dv of its surface: its second face-use bounds a solid.
bool IsFaceReversedInBrep(const IwFace* face);

// The calling thread's pools and buffers, kept from face to face.
struct MeshWorkspace {
    MeshWorkspace();
    BlockPool nodes;
    BlockPool sideLinks;
    BlockPool regions;
    BlockPool regionLoops;
    BlockPool trimSpans;
    BlockPool trimPoints;
    BlockPool patches;
    BlockPool controlPoints;
    BlockPool floodItems;
    MeshStagingBuffers staging;
    std::vector<BezierPatch> bezierPatches;
    std::vector<SurfacePatch*> newPatches;
    std::vector<double> us, vs;
    std::vector<Point3> edgeUsePoints; // the trim curve of one edge use at its samples, on the patches
    std::vector<PolygonVertex> polygon;
    std::vector<int32_t> regionTriangles;
    std::vector<int32_t> fanRing; // the outline of one patch fanned from a corner
    RegionTriangulator triangulator;
    void KeepFirstBlocks();
};
MeshWorkspace* GetMeshWorkspace();
// The calling thread's workspace, null when it has meshed no face.
MeshWorkspace* PeekMeshWorkspace();

class FaceTessellator;

// The points of the edge use's trim curve at the parameters, each evaluated on the tessellator's leaf patch
// that holds it, into points; record is set up for ProjectSampleToTrimCurve over them (walking from the
// edge's end when reversed). False when the edge has no curve or the use has no trim curve.
bool SampleEdgeOnFace(std::vector<Point3>& points, FaceTessellator& tessellator, const IwEdgeuse* use,
                      bool reversed, const std::vector<double>& parameters, EdgeUseSamples& record);

class FaceTessellator {
public:
    explicit FaceTessellator(EdgeSamplingMap* map);
    ~FaceTessellator();
    FaceTessellator(const FaceTessellator&) = delete;
    FaceTessellator& operator=(const FaceTessellator&) = delete;

    void SetReverse(bool reverse) { m_reverse = reverse; }
    // Off: trim points outside the surface's domain are clamped into it instead of failing the face.
    void SetStrictTrims(bool strict) { m_strictTrims = strict; }
    void SetAngles(double curveAngleDegrees, double normalAngleDegrees);
    void ProcessFace(IwFace* face);
    void TessellateSurface(IwFace* face, IwSurface* surface);
    // One patch per knot span; with mergeFlatSpans, neighbouring spans that together keep within the normal
    // angle share one patch.
    void CreateBezierPatches(const IwBSplineSurface* nets, bool mergeFlatSpans = false);
    void RunStages(IwFace* face);
    void RefineSubtree(PatchTreeNode* node);
    void RefineLeafPatch(SurfacePatch* patch);
    void InsertTrimLoops(IwFace* face);
    void BuildPatchRegions();
    void MarkInsidePatches();
    void NumberTrimVertices();
    void NumberPatchVertices();
    void EvaluatePatchVertices();
    void EmitTrimmedPatches();
    void TriangulateRegion(PatchRegion* region);
    void CopyToFaceMesh(FaceMesh* mesh) const;

    // Normalised (u, v) of a surface parameter pair, and back.
    void NormalizeToPatchSpace(double u, double v, double& nu, double& nv) const;
    void PatchSpaceToSurface(double nu, double nv, double& u, double& v) const;
    void SetDomain(double u0, double u1, double v0, double v1);

    double GetNormalAngle() const { return m_normalAngle; }
    double GetNormalCosine() const { return m_normalCos; }
    double GetNormalCosineSquared() const { return m_normalCos2; }
    double GetCurveAngle() const { return m_curveAngle; }
    bool GetDetailedInflections() const { return m_detailedInflections; }
    void SetDetailedInflections(bool on) { m_detailedInflections = on; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetTriangleCount() const { return m_triangleCount; }
    // True until the face has gone through its patch tree to a mesh.
    bool HasFailed() const { return m_failed; }
    // The number of leaf patches of the last face.
    size_t GetPatchCount() const;

    MeshWorkspace& Workspace() { return *m_ws; }
    TreeEntry*& Root() { return m_root; }
    uint32_t& Depth() { return m_depth; }
    // The surface that kernel patches evaluate (its own parameters), null for Bezier patches.
    const IwSurface* GetKernelSurface() const { return m_kernelSurface; }
    // The point (and with normal, the unit normal) at the normalised (nu, nv) from the Bezier patch of the
    // knot span there, for patches that cover several spans of the face's own B-spline form: false when
    // the spans are not that form, or where they give no normal.
    bool EvaluateOnSpans(double nu, double nv, Point3& point, Point3* normal) const;
    // The same at the surface's own (u, v); false outside the face's domain as well.
    bool EvaluateSurfaceOnSpans(double u, double v, Point3& point) const;
    // Takes the next vertex number.
    int32_t NextVertex() { return int32_t(m_vertexCount++); }
    // Calls f for every leaf patch, in allocation order.
    template <class F> void ForEachPatch(F&& f) {
        m_ws->patches.ForEach(
            [&](void* p) { f(static_cast<SurfacePatch*>(static_cast<BezierSurfacePatch*>(p))); });
    }

    // The cuts of a planned grid of pieces along u and v: positions in the unit square, both ends included.
    // netCuts: the same cuts as parameters of the planned patch's net (empty: not matched).
    struct PatchPlan {
        std::vector<double> cuts[2];
        std::vector<double> netCuts[2];
    };
    std::vector<PatchPlan>& Plans() { return m_plans; }

    // One use of an edge by this face: its samples and the vertex numbers they got.
    struct EdgeUseData {
        IwEdgeuse* use = nullptr;
        EdgeSamplingRecord* shared = nullptr;
        std::vector<double> parameters;
        std::vector<Point3> points;
        std::vector<int32_t> vertexNumbers;
        std::vector<double> crossings;
    };
    const std::vector<std::unique_ptr<EdgeUseData>>& GetEdgeUses() const { return m_uses; }

private:
    struct LoopSample {
        double u, v;
        Point3 point;
        double parameter;
        EdgeUseData* use;
        int32_t slot;
    };
    void ProcessFaceOnce(IwFace* face);
    void GroupFlatSpans(uint32_t columns, uint32_t rows, std::vector<uint32_t>& columnStarts,
                        std::vector<uint32_t>& rowStarts) const;
    void CollectSideSamples(IwFace* face);
    void MoveGroupSidesToSamples(const std::vector<uint32_t>& columnStarts, std::vector<double>& us) const;
    bool GatherLoops(IwFace* face);
    void OrientLoops();
    void SplitPatchesAtHoleCentres();
    void MeshPatchFromOutline(SurfacePatch* patch);
    void EmitPatchFan(SurfacePatch* patch);
    void PushTriangle(int32_t a, int32_t b, int32_t c);
    void SetVertex(int32_t n, const Point3& p, const Point3& normal, double u, double v);
    void DepositEdgeSamples(IwFace* face);

    EdgeSamplingMap* m_map;
    MeshWorkspace* m_ws;
    TreeEntry* m_root = nullptr;
    uint32_t m_depth = 0;
    uint32_t m_vertexCount = 0, m_triangleCount = 0, m_emitted = 0;
    double m_u0 = 0, m_u1 = 1, m_v0 = 0, m_v1 = 1;
    double m_uOffset = 0, m_uScale = 1, m_vOffset = 0, m_vScale = 1;
    double m_normalAngle = 0, m_normalCos = 1, m_normalCos2 = 1;
    bool m_detailedInflections = false;
    double m_curveAngle = 0, m_curveCos = 1;
    double m_tolerance = 0.001;
    double m_surfaceDiagonal = 0; // of the control hull of the face's patches
    bool m_reverse = false;
    bool m_strictTrims = true;
    bool m_failed = false;
    bool m_spansEvaluate = false;   // the workspace's Bezier patches are the spans of the face's surface
    bool m_tightExtent = false;     // the surface's domain from the trim curves' own boxes
    bool m_trimsLeftDomain = false; // the last try failed on a trim outside the surface's domain
    const IwSurface* m_kernelSurface = nullptr;
    std::vector<std::unique_ptr<EdgeUseData>> m_uses;
    std::vector<PatchPlan> m_plans;
    // The normalised u of the edge samples on trims that run along the domain's bottom or top side, sorted.
    std::vector<double> m_sideSamples;
    std::vector<std::vector<LoopSample>> m_loops;
    std::vector<uint8_t> m_holes;
    std::vector<std::vector<std::pair<double, double>>> m_outlines; // per loop its (u, v) polygon
    std::vector<SurfacePatch*> m_fallback;                          // patches meshed from their outline
    struct CornerSnap {
        int32_t vertex;
        Point3 a, b; // the chord it moves onto
    };
    std::vector<CornerSnap> m_cornerSnaps;
};
