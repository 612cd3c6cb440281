// Rounds and chamfers on the edges of a B-rep, through OpenCASCADE's rolling ball; rounds of the simplest
// kind are built directly (IwFilletRounds.h). The blend faces are new: they carry no source; the faces
// they trim keep their attributes.
#pragma once

#include <memory>
#include <vector>

#include "kernel/ops/IwFilletSolvers.h"
#include "kernel/topo/IwBrep.h"

class IwMakeSurfaceBlendSIH;

class IwFilletExecutive {
public:
    explicit IwFilletExecutive(IwBrep* pBrep) : m_pBrep(pBrep) {}
    ~IwFilletExecutive();
    IwFilletExecutive(const IwFilletExecutive&) = delete;
    IwFilletExecutive& operator=(const IwFilletExecutive&) = delete;

    void AddConstantRadius(IwEdge* pEdge, double dRadius) {
        m_items.push_back({pEdge, nullptr, dRadius, dRadius, false});
    }
    // Radius running linearly from dStart at the edge's start to dEnd at its end.
    void AddVariableRadius(IwEdge* pEdge, double dStart, double dEnd) {
        m_items.push_back({pEdge, nullptr, dStart, dEnd, false});
    }
    // Chamfer set back dDistance1 on pFace and dDistance2 on the other face of the edge.
    void AddChamfer(IwEdge* pEdge, IwFace* pFace, double dDistance1, double dDistance2) {
        m_items.push_back({pEdge, pFace, dDistance1, dDistance2, true});
    }

    // Takes over the solver (deleted with the executive, also on failure). Circular sections with a
    // constant radius round the edge-use's edge; linear sections bevel it, set back the solver's distance on
    // the radial's face and its second distance on the edge-use's own face. Fails for a solver without a
    // generator, with a distance not above zero, or whose edge-use is not a use of an edge of this B-rep.
    IwStatus LoadFilletSolver(IwFilletSolver* pSolver);
    // The handler of blend surfaces (not owned).
    void SetSurfaceHandler(IwMakeSurfaceBlendSIH* pHandler) { m_pSurfaceHandler = pHandler; }
    // How the corners where blends meet are closed: straight (planar patches) or by the rolling ball.
    // Circular fillets and chamfers close their corners the ball's way whatever is chosen.
    IwStatus CreateFilletCorners(bool bStraightCorners);
    bool HasStraightCorners() const { return m_bStraightCorners; }

    // The B-rep becomes the filleted one: faces the fillet leaves alone stay as they are, the others are
    // replaced. On failure the B-rep is left as it was.
    IwStatus DoFilleting();

private:
    struct Item {
        IwEdge* pEdge;
        IwFace* pFace;
        double d1, d2;
        bool bChamfer;
    };
    // The items of the loaded solvers; false for a solver this kernel cannot roll (blend sections,
    // constant distance).
    bool AddSolverItems();
    // The loaded solvers rolled by our own blends (IwFilletBlends.cpp).
    IwStatus DoBlendFilleting();
    bool NeedsOwnBlends() const;

    IwBrep* m_pBrep;
    std::vector<Item> m_items;
    std::vector<std::unique_ptr<IwFilletSolver>> m_solvers;
    IwMakeSurfaceBlendSIH* m_pSurfaceHandler = nullptr;
    bool m_bStraightCorners = false;
};
