// One use of an edge by a loop-use, with its UV trim curve on the face's surface.
// The mate is the use on the other face-use of the same face; the radial is the next use around the edge
// that bounds the same region.
#pragma once

#include "kernel/geom/IwVector.h"
#include "kernel/topo/IwOwningTopology.h"

class IwEdge;
class IwLoopuse;
class IwFaceuse;
class IwFace;
class IwVertex;
class IwVertexuse;
class IwCurve;

class IwEdgeuse : public IwTopology {
public:
    IwEdgeuse(IwBrep* pBrep, IwEdge* pEdge, IwOrientationType eOrient);
    ~IwEdgeuse() override;

    IwKind_Type GetType() const override { return IW_EDGEUSE; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_EDGEUSE || IwTopology::IsKindOf(eType);
    }

    IwEdge* GetEdge() const { return m_pEdge; }
    IwLoopuse* GetLoopuse() const { return m_pLoopuse; }
    IwFaceuse* GetFaceuse() const;
    IwFace* GetFace() const;
    IwEdgeuse* GetMate() const { return m_pMate; }
    IwEdgeuse* GetRadial() const { return m_pRadial; }
    IwOrientationType GetOrientation() const { return m_eOrient; }
    bool IsReversed() const { return m_eOrient == IW_OT_OPPOSITE; }
    // The use of the start vertex, made when first asked for.
    IwVertexuse* GetVertexuse() const;
    IwVertex* GetStartVertex() const;
    IwVertex* GetEndVertex() const;
    IwEdgeuse* GetNextInLoop() const;
    IwEdgeuse* GetPreviousInLoop() const;

    // The UV curve of this use; a use and its mate share one curve, owned by the upward use.
    IwCurve* GetUVTrimCurve() const;
    void SetUVTrimCurve(IwCurve* pCurve);

    // A use in a loop of a face; edges standing alone in a shell have no uses here, so no use is a shell
    // edge-use.
    bool IsLoopEdgeuse() const { return m_pLoopuse != nullptr; }
    bool IsShellEdgeuse() const { return false; }

    // The radial use lies in the same face-use and its UV curve runs over this one: an edge inside a face.
    bool IsStrut() const;
    // At edge parameter t: the point, the unit tangent along this use's direction, the unit normal of the
    // face as this use's face-use sees it, and the binormal normal × tangent (across the edge, into the
    // face for a loop running anticlockwise about the normal). flags is not used. Fails without a face, an
    // edge curve, or where the face has no normal.
    IwStatus EvaluateBinormal(double t, long flags, IwPoint3d& rPoint, IwVector3d& rBinormal,
                              IwVector3d& rTangent, IwVector3d& rNormal) const;
    // The same at the face point a step away from the edge along the binormal (the tangent is the edge's).
    IwStatus EvaluateBinormalStepOff(double t, double dStep, IwPoint3d& rPoint, IwVector3d& rBinormal,
                                     IwVector3d& rTangent, IwVector3d& rNormal) const;

    // The faces on the two sides of the edge meet here within dAngleDegrees of tangency: at five stations
    // along the edge the normal of this use's face and that of the radial use's face (the next face around
    // the edge bounding the same region) differ by less than the angle. False for a naked edge, a seam, or
    // where a face has no normal.
    bool IsTangentSector(double dAngleDegrees) const;
    // UV point at normalised parameter t in [0, 1] along this use's direction.
    IwStatus NormalizedEvaluate(double t, int, IwPoint2d& rUV) const;

private:
    friend class IwBrep;
    friend class IwLoop;
    friend class IwLoopuse;
    friend class IwEdge;
    friend class IwFace;
    IwEdge* m_pEdge;
    IwLoopuse* m_pLoopuse = nullptr;
    IwEdgeuse* m_pMate = nullptr;
    IwEdgeuse* m_pRadial = nullptr;
    IwOrientationType m_eOrient;
    IwCurve* m_pUVCurve = nullptr;
    bool m_bOwnsUVCurve = false;
    mutable IwVertexuse* m_pVertexuse = nullptr;
};
