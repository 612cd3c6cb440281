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
    // At edge parameter t: the point, the binormal (normal × tangent of the use's direction, pointing into
    // its face), the tangent along the use and the normal of the face-use's outward side. Fails where the
    // surface has no normal or the use has no UV curve.
    IwStatus EvaluateBinormal(double t, int, IwPoint3d& rPoint, IwVector3d& rBinormal, IwVector3d& rTangent,
                              IwVector3d& rNormal) const;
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
