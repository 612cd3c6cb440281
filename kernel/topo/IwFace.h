// A trimmed surface: owns its surface, its loops and its two face-uses.
#pragma once

#include "kernel/geom/IwExtent.h"
#include "kernel/topo/IwOwningTopology.h"

class IwSurface;
class IwFaceuse;
class IwLoop;
class IwLoopuse;
class IwEdge;
class IwVertex;
class IwShell;
class IwContext;
class IwCurve;

class IwFace : public IwOwningTopology {
public:
    IwFace(IwBrep* pBrep, IwSurface* pSurface);
    ~IwFace() override;

    IwKind_Type GetType() const override { return IW_FACE; }
    bool IsKindOf(IwKind_Type eType) const override {
        return eType == IW_FACE || IwTopology::IsKindOf(eType);
    }

    IwSurface* GetSurface() const { return m_pSurface; }
    // Takes ownership of pSurface; the old surface is returned to the caller.
    IwSurface* SetSurface(IwSurface* pSurface);
    const IwExtent2d& GetUVDomain() const { return m_sUVDomain; }
    void SetUVDomain(const IwExtent2d& sDomain) { m_sUVDomain = sDomain, Touch(); }
    double GetTolerance() const { return m_dTolerance; }
    void SetTolerance(double dTol) { m_dTolerance = dTol, Touch(); }

    // The face-use whose outward side is the surface normal, and its mate.
    IwFaceuse* GetUpwardFaceuse() const;
    IwFaceuse* GetFaceuse(int i) const { return m_apFaceuses[i]; }
    void GetLoops(IwTArray<IwLoop*>& rLoops) const;
    size_t GetLoopCount() const { return m_loops.size(); }
    // Loop-uses of the upward face-use, outer boundary first.
    void GetUpwardLoopuses(IwTArray<IwLoopuse*>& rLoopuses) const;
    void GetEdges(IwTArray<IwEdge*>& rEdges) const;
    void GetVertices(IwTArray<IwVertex*>& rVertices) const;

    // Swaps the surface's u and v (a surface without a B-spline form of the same parametrisation fails),
    // the coordinates of the trim curves and the UV domain; the normal reverses, so the two face-uses trade
    // orientations and each keeps its region and outward side.
    IwStatus SwapUV();

    // A new loop with one loop-use in each face-use, appended after the existing ones.
    IwLoop* NewLoop();
    // Deletes the loop and its loop-uses and edge-uses; edges keep their other uses.
    IwStatus RemoveLoop(IwLoop* pLoop);
    // Moves pLoop of another face of the B-rep, with its loop-uses and edge-uses, to this face, after its
    // loops. The two faces must lie on the same surface, in the same sense.
    IwStatus TakeLoop(IwLoop* pLoop);
    // The curves where this face meets pOther inside both trimmed extents, as IwBrep::BrepIntersect gives
    // them; pPoints gets the touching points. Fails on a missing or the same face, or a face of no B-rep.
    IwStatus FaceIntersect(IwContext& crContext, IwFace* pOther, double dTolerance, double dAngleTolerance,
                           IwTArray<IwCurve*>& rCurves, IwTArray<IwPoint3d>* pPoints = nullptr) const;
    // The parts of curves lying on this face's surface that fall inside its trimmed extent (boundary
    // included, within dTolerance): new curves in crContext appended to rCurves; the curves stay the
    // caller's. Fails for a face of no B-rep.
    IwStatus CreateCurvesByTrimming(IwContext& crContext, double dTolerance,
                                    const IwTArray<IwCurve*>& crCurves, IwTArray<IwCurve*>& rCurves) const;
    // Where the point lies against the face's trimmed extent, after projection onto its surface: class 101
    // outside, 102 inside, 103 on its boundary (within dTolerance).
    IwStatus Point3DClassify(const IwPoint3d& crPoint, double dTolerance, int& rlPointClass) const;

protected:
    IwTopoList* ListFor(const IwTopology* pChild) override;
    void Adopt(IwTopology* pChild) override;
    void Release(IwTopology* pChild) override;

private:
    friend class IwBrep;
    IwSurface* m_pSurface;
    IwExtent2d m_sUVDomain;
    double m_dTolerance = 0.001;
    IwFaceuse* m_apFaceuses[2] = {nullptr, nullptr};
    IwTopoList m_loops;
};
