// A surface bridging two edges of a B-rep: from the curve of one edge-use to that of another, its
// sections made by the fillet section generators between contacts on the two edges.
#pragma once

#include "kernel/IwTypes.h"

// The settings of an edge-to-edge blend.
//   m_lSectionType: IW_FS_LINEAR (1) straight sections, the ruled surface between the two edges (exact);
//                   IW_FS_BLEND (2) G1 sections leaving each edge's face across the edge, their end speed
//                   m_dBulge times the distance between the two contact points.
//                   Circular sections (0) are not supported: two edges give no rolling ball.
//   m_dTolerance:   the distance within which the surface meets the two edges (G1 sections are fitted
//                   through their stations to it).
class IwEdgeEdgeBlend {
public:
    IwEdgeEdgeBlend(long lSectionType, double dTolerance, double dBulge)
        : m_lSectionType(lSectionType), m_dTolerance(dTolerance), m_dBulge(dBulge) {}

    long m_lSectionType;
    double m_dTolerance;
    double m_dBulge;
};
