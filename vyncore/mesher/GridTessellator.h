// The grid mesher: one trimmed face over an even grid of its knot spans, meshed cell by cell. The face mesher
// falls back to it for a face whose patch tree yields no mesh.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/DisplayMesh.h"
#include "geometry/BasePoint3D.h"
#include "mesher/MesherPools.h"
#include "mesher/PatchGrid.h"
#include "mesher/RegionTriangulation.h"

class IwFace;
class IwEdgeuse;
class EdgeSamplingMap;
struct EdgeSamplingRecord;
struct EdgeSamples;

// Meshes one face into mesh (which the caller has cleared); false, leaving the mesh alone, when the face
// yields no triangle. With reverse the triangles run the other way and the normals are negated.
bool MeshFaceOnGrid(IwFace* face, bool reverse, EdgeSamplingMap* map, FaceMesh* mesh);

struct TrimVertex {
    double u, v; // normalised
    BasePoint3D<double> xyz;
    int32_t edgeUse; // index into the face's edge-use list, -1 when not on an edge
    double parameter;
};

struct GridWorkspace {
    std::vector<TrimVertex> trims;
    std::vector<std::vector<int32_t>> loops;
    std::vector<double> us, vs;
    std::vector<int32_t> spanVertices;
    std::vector<int32_t> triangles;
    std::vector<int32_t> numbers;
    std::vector<int32_t> nodeTrim;
    std::vector<int32_t> stamp;
    std::vector<PolygonVertex> polygon;
    RegionTriangulator triangulator;
    MeshStagingBuffers staging;
};
GridWorkspace* GetGridWorkspace();
// The calling thread's workspace, null when it has meshed no face.
GridWorkspace* PeekGridWorkspace();
void ReleaseGridWorkspace();

class GridTessellator {
public:
    explicit GridTessellator(EdgeSamplingMap* map);
    ~GridTessellator();
    GridTessellator(const GridTessellator&) = delete;
    GridTessellator& operator=(const GridTessellator&) = delete;

    void SetReverse(bool reverse) { m_reverse = reverse; }
    void SetAngles(double curveAngleDegrees, double normalAngleDegrees);
    // False when the face yields no mesh.
    bool ProcessFace(IwFace* face);
    void CopyToFaceMesh(FaceMesh* mesh) const;

    double GetNormalAngle() const { return m_normalAngle; }
    double GetNormalCosine() const { return m_normalCos; }
    double GetCurveAngle() const { return m_curveAngle; }
    bool GetDetailedInflections() const { return m_detailedInflections; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    uint32_t GetTriangleCount() const { return m_triangleCount; }
    size_t GetGridLineCount(int direction) const {
        return direction == 0 ? m_ws->us.size() : m_ws->vs.size();
    }
    // Mesh vertex number of sample k of edge use i of the last face, -1 when not in the mesh.
    const std::vector<int32_t>& GetEdgeUseVertices(size_t i) const;
    size_t GetEdgeUseCount() const;

private:
    struct EdgeUseData;
    struct Span;
    bool GatherLoops(IwFace* face);
    void OrientLoops();
    void RefineLoops();
    void BuildCells();
    bool MeshCell(int i, int j);
    void FallbackCell(int i, int j);
    bool CellInside(int i, int j);
    int32_t Node(int i, int j) const;
    void PushPolygonVertex(int32_t id);
    void EmitAndDeposit(IwFace* face);

    EdgeSamplingMap* m_map;
    GridWorkspace* m_ws;
    PatchGrid m_grid;
    std::vector<std::unique_ptr<EdgeUseData>> m_uses;
    std::vector<Span> m_spans;
    std::vector<int32_t> m_cellSpanStart; // per cell, index of its first span (cells sorted), size cells + 1
    std::vector<std::pair<int32_t, int32_t>> m_boundary; // (cell, trim vertex) sorted
    std::vector<int32_t> m_cellBoundaryStart;
    std::vector<double> m_rowCrossings;
    std::vector<double> m_nodePoints, m_nodeNormals;
    std::vector<int32_t> m_alias; // trim vertex merged into another one
    std::vector<uint8_t> m_nodeState;
    std::vector<BasePoint3D<double>> m_trimNormals;
    std::vector<uint8_t> m_trimNormalState; // 0 not evaluated, 1 point and normal, 2 point only, 3 failed
    int m_rowCrossingsRow = -1;
    double m_u0 = 0, m_u1 = 1, m_v0 = 0, m_v1 = 1; // surface parameters of the normalised square
    double m_normalAngle = 0, m_normalCos = 1, m_normalCos2 = 1, m_curveAngle = 0, m_curveCos = 1;
    bool m_detailedInflections = false;
    bool m_reverse = false;
    bool m_failed = false;
    bool m_trimmed = false;
    uint32_t m_vertexCount = 0, m_triangleCount = 0;
};
