// The face's surface as a grid of rational Bezier patches, one per knot span of its B-spline form, with the
// number of pieces each span needs for the normal angle, and the evaluation of points and normals.
#pragma once

#include <memory>
#include <vector>

#include "geometry/BasePoint3D.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "mesher/BezierConversion.h"

class IwSurface;
class IwBSplineSurface;
class IwContext;

// Pieces a patch needs in u and in v so that its control polygon turns, and its corner normals deviate, by
// no more than the angle (radians) per piece.
void CountPatchPieces(const BezierPatch& patch, double angle, int& piecesU, int& piecesV);

class PatchGrid {
public:
    PatchGrid() = default;
    PatchGrid(const PatchGrid&) = delete;
    PatchGrid& operator=(const PatchGrid&) = delete;
    ~PatchGrid();

    // Bezier patches of the surface's B-spline form. A B-spline surface is evaluated through its patches;
    // any other surface through the kernel in its own parametrisation (its B-spline form then only guides the
    // refinement). False when the surface has no usable B-spline form.
    bool Build(const IwSurface* surface, IwContext& context);

    // Grid lines in the normalised square of the extent [u0, u1] x [v0, v1]: the knots inside it and the
    // even divisions of every span, always including 0 and 1.
    void ComputeGridLines(double angle, double u0, double u1, double v0, double v1, std::vector<double>& us,
                          std::vector<double>& vs) const;

    // Point and unit normal (along du x dv) at surface parameters; false when either fails.
    bool Evaluate(double u, double v, BasePoint3D<double>& point, BasePoint3D<double>& normal) const;

    // Parameter steps towards the middle used where a derivative vanishes (a pole).
    void SetPoleSteps(double du, double dv) { m_stepU = du, m_stepV = dv; }
    long GetControlPointCount() const { return m_controlPoints; }
    double GetDomainU0() const { return m_ub.empty() ? 0 : m_ub.front(); }
    double GetDomainU1() const { return m_ub.empty() ? 1 : m_ub.back(); }
    double GetDomainV0() const { return m_vb.empty() ? 0 : m_vb.front(); }
    double GetDomainV1() const { return m_vb.empty() ? 1 : m_vb.back(); }
    size_t GetPatchCount() const { return m_patches.size(); }

private:
    const IwSurface* m_surface = nullptr;
    bool m_bezier = false;
    long m_controlPoints = 0;
    double m_stepU = 1e-4, m_stepV = 1e-4;
    std::vector<BezierPatch> m_patches;
    std::vector<double> m_ub, m_vb;
    std::unique_ptr<IwBSplineSurface> m_owned;
};
