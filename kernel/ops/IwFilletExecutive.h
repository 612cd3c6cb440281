// Rounds and chamfers on the edges of a B-rep, through OpenCASCADE. The blend faces are new: they carry
// no source; the faces they trim keep their attributes.
#pragma once

#include <vector>

#include "kernel/topo/IwBrep.h"

class IwFilletExecutive {
public:
    explicit IwFilletExecutive(IwBrep* pBrep) : m_pBrep(pBrep) {}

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
    IwBrep* m_pBrep;
    std::vector<Item> m_items;
};
