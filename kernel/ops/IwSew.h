// Sewing of free edges within a tolerance, in place, through OpenCASCADE.
#pragma once

#include "kernel/topo/IwBrep.h"

class IwSew {
public:
    IwSew(IwContext&, double dTolerance) : m_dTolerance(dTolerance) {}

    // Sews pBrep's free edges in place. rlSewn: edges made shared; rlFree: edges left free;
    // rdMaxGap: the largest tolerance an edge got. Vertex and edge lists are not used (pass null).
    IwStatus DoSewing(IwBrep* pBrep, const void* pVertices, const void* pEdges, long& rlSewn, long& rlFree,
                      double& rdMaxGap, double& rdUnused);

private:
    double m_dTolerance;
};
