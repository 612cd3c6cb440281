// The patch tree (a kd-tree over the patches), side links between neighbouring patches, corner neighbours,
// patch splitting, the normal-angle refinement and the inside flood fill.
#pragma once

#include <cstdint>
#include <vector>

#include "mesher/SurfacePatch.h"

class FaceTessellator;

struct PatchTreeNode {
    TreeEntry entry; // inner = 1
    BlockPool* pool = nullptr;
    TreeEntry* lower = nullptr; // coordinates up to and including the split value
    TreeEntry* upper = nullptr;
    int32_t axis = 0; // 0 compares u, 1 compares v
    double split = 0;
};

struct SideLink {
    BlockPool* pool = nullptr;
    SideLink* next = nullptr;
    SideLink* twin = nullptr; // the link in the neighbour's opposite side list that points back
    SurfacePatch* neighbour = nullptr;
};

// The patch under the point, starting at an inner node; on a split value the lower patch.
SurfacePatch* FindLeafPatch(const PatchTreeNode* node, double u, double v);
// The leaf under the point from the tessellator's root, which may itself be a patch.
SurfacePatch* FindLeafPatchFromRoot(TreeEntry* root, double u, double v);
bool ContainsPoint(const TreeEntry& entry, double u, double v, double tolerance);

// The grid of the initial patches: breakpoints and the patches in rows of cells, u fastest.
struct PatchGridCells {
    const double* us;
    const double* vs;
    SurfacePatch* const* patches;
    uint32_t cellsPerRow;
};
void BuildPatchTree(FaceTessellator& tessellator, TreeEntry** slot, PatchTreeNode* parent, uint32_t i0,
                    uint32_t j0, uint32_t i1, uint32_t j1, const PatchGridCells& grid);
// False when a count is 0 or the patches do not match the breakpoints.
bool BuildPatchGrid(FaceTessellator& tessellator, uint32_t uCount, uint32_t vCount, const double* us,
                    const double* vs, const std::vector<SurfacePatch*>& patches);

// Splits the patch (direction 0 u, 1 v) at local parameter t, which is the (u, v) value s, keeping tree,
// side links and corner neighbours up to date. The new node, or null.
PatchTreeNode* SplitPatch(FaceTessellator& tessellator, SurfacePatch* patch, int direction, double t,
                          double s);
// The first patch across the side (1 to 4) whose closed rectangle holds the point.
SurfacePatch* FindNeighbourAcross(int side, const SurfacePatch* patch, double u, double v);
// Makes a side link pair between side `side` of a and the opposite side of b.
void LinkSides(FaceTessellator& tessellator, SurfacePatch* a, int side, SurfacePatch* b);
int OppositeSide(int side);
// Gives the corner and the corners of the cells sharing it the vertex number.
void SetCornerVertexIndex(SurfacePatch* patch, int corner, int32_t number);

// Splits the patch in halves until its net turns by no more than the tessellator's normal angle.
void RefineBezierPatch(FaceTessellator& tessellator, BezierSurfacePatch* patch);
// Where RefineBezierPatch cuts a patch in direction (0 u, 1 v), as a fraction of its rectangle: with the
// net's turning along the direction (radians) asking for n pieces of a little under the normal angle, n >= 3
// gives floor(n/2)/n, leaving halves that need floor(n/2) and ceil(n/2) pieces where halving would round
// every count up to a power of two; otherwise 0.5.
double SplitFraction(const PatchNet& net, const Point3& normal0, const Point3& normal3, int direction,
                     double angle);
// The net parameter at which a patch is split for the rectangle fraction f: f itself, except for a patch
// evaluated on a surface of another parametrisation than its net, where the net is cut at the same fraction
// of the chord across the patch's middle as the surface.
double MatchNetParameter(const BezierSurfacePatch& patch, int direction, double f);
// The grid of pieces (along u and v) a patch is cut into at once when its turning both ways needs fewer
// pieces than halving gives: the fewest pieces whose diagonal normals keep within the angle, at most 360 each
// way. False when halving serves as well.
bool PlanPatchPieces(const PatchNet& net, const Point3& normal0, const Point3& normal3, double angle,
                     uint16_t& piecesU, uint16_t& piecesV);

// The flood fill that marks the untrimmed patches reachable from trimmed patches' numbered corners.
class InsideFloodFill {
public:
    explicit InsideFloodFill(BlockPool& pool) : m_pool(pool) {}
    // Skips a corner group whose two edge neighbours both exist and are both trimmed.
    void Push(SurfacePatch** group);
    void Run();

private:
    struct Item {
        BlockPool* pool;
        Item* next;
        SurfacePatch** group;
    };
    BlockPool& m_pool;
    Item* m_head = nullptr;
};
