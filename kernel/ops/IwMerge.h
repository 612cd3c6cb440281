// Booleans of two B-reps through OpenCASCADE; the operands are left as they are.
#pragma once

#include "kernel/topo/IwBrep.h"

enum IwBooleanOperationType {
    IW_BO_UNION = 0,
    IW_BO_INTERSECTION = 1,
    IW_BO_DIFFERENCE = 2,
    IW_BO_MERGE = 3, // split both at their intersection and keep all pieces
};

class IwMerge {
public:
    // dTolerance: the distance within which the operands' faces, edges and vertices are taken as meeting.
    // dAngleTolerance is kept but not used: OpenCASCADE's booleans have no angle tolerance.
    IwMerge(IwContext& crContext, IwBrep* pBrepA, IwBrep* pBrepB, double dTolerance, double dAngleTolerance);

    // A new B-rep in the merge's context; faces, edges and vertices carry their inputs' attributes by
    // history. Fails when OpenCASCADE reports an error or gives nothing.
    IwStatus ManifoldBoolean(IwBooleanOperationType eOperation, IwBrep*& rpResult);

    // Edges of the last result along which the operands met; none when m_bMergeEdges is false.
    const IwTArray<IwEdge*>& GetMergeEdges() const { return m_mergeEdges; }

    // Set to false by callers that do not read the merge edges. The merge then lists none and, when no
    // face, edge or vertex of either operand (nor its surface or curve) carries an attribute, runs
    // OpenCASCADE's boolean without its history of modified and generated shapes, which would carry
    // nothing: the result is the same.
    bool m_bMergeEdges = true;

    // Set to 1 by callers before a merge (operation 3) of two open bodies that cuts the first by the second:
    // the result is then the first body split where the second crosses it, without the second's pieces.
    int32_t m_lMergeOption = 0;

private:
    IwContext& m_rContext;
    IwBrep* m_pA;
    IwBrep* m_pB;
    double m_dTolerance;
    IwTArray<IwEdge*> m_mergeEdges;
};
