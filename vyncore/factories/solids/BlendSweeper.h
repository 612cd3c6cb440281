// The blend surface between two edges: the callback sweeper with the two edge curves as rails, asking for a
// cross-section that leaves each edge's face smoothly at every rail parameter.
#pragma once

#include <vector>

#include "kernel/geom/IwVector.h"
#include "kernel/ops/IwSurfaceSweeper.h"

class Curve;
class IwSurface;
struct CurveOrientationData;

class BlendSweeper final : public IwSurfaceSweeper {
public:
    BlendSweeper();
    ~BlendSweeper() override;

    // The rails, surfaces and sides from the two edge curves and their records; false when an edge has no
    // face, is a wire edge or gives more than one rail curve.
    bool Setup(const std::vector<Curve*>& edges, const std::vector<CurveOrientationData>& orientations,
               int continuity, double bulge);
    IwStatus GetProfileCurves(IwSweepProfile* profile, const IwTArray<double>& parameters, long sideFlag,
                              IwTArray<IwCurve*>& out) override;

private:
    // The cross-section at rail parameter t, or null.
    IwCurve* SectionAt(double t) const;

    const IwSurface* m_surfaces[2] = {nullptr, nullptr};
    IwCurve* m_rails[2] = {nullptr, nullptr};
    bool m_isoEdge[2] = {false, false};
    int m_isoDirection[2] = {0, 0};
    bool m_negateCross[2] = {false, false};
    IwExtent2d m_domains[2];
    bool m_tangentReversed[2] = {false, false};
    int m_continuity = 1;
    double m_bulge = 1;
};

// The cross-section from p0 leaving along d0 to p1 arriving along d1 (unit directions), at the speed bulge
// × |p1 − p0| at both ends: degree 3, or with derivatives {k0, k1} (second derivatives by arc length) degree
// 5, or with {k0, k1, j0, j1} (also the third) degree 7. Null when it cannot be made.
IwBSplineCurve* MakeBlendCrossSection(const IwPoint3d& p0, const IwPoint3d& p1, const IwVector3d& d0,
                                      const IwVector3d& d1, const std::vector<IwVector3d>* derivatives,
                                      double bulge);
