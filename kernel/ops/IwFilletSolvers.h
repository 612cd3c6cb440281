// What rolls along one edge of a fillet: the solver finds, at each place of the edge, the contact points
// on the two faces of the edge-use (its own face and its radial's face), and hands them to its
// cross-section generator. Constant radius: the contacts of a ball of the radius touching both faces (with
// a second distance, the set-backs of a chamfer: the first distance on the radial's face, the second on
// the edge-use's own). Constant distance: the contacts at the distance from the edge on each face,
// measured across the edge.
#pragma once

#include <optional>

#include "kernel/IwTypes.h"

class IwContext;
class IwEdgeuse;
class IwFilletCrossSectionGenerator;

class IwFilletSolver {
public:
    // tolerance: the fit tolerance of the blend; the two angles: the largest turn of the section normal
    // between neighbouring sections and the angle below which faces count as tangent (radians).
    IwFilletSolver(IwContext& context, double dTolerance, double dMaxAngle, double dTangentAngle,
                   double dDistance, IwEdgeuse* pEdgeuse, const double* pSecondDistance)
        : m_pContext(&context), m_dTolerance(dTolerance), m_dMaxAngle(dMaxAngle),
          m_dTangentAngle(dTangentAngle), m_dDistance(dDistance), m_pEdgeuse(pEdgeuse) {
        if (pSecondDistance)
            m_dSecondDistance = *pSecondDistance;
    }
    virtual ~IwFilletSolver() = default;
    IwFilletSolver(const IwFilletSolver&) = delete;
    IwFilletSolver& operator=(const IwFilletSolver&) = delete;

    virtual bool IsConstantDistance() const = 0;

    // The generator is not owned; it must outlive the executive's work.
    void SetCrossSectionGenerator(IwFilletCrossSectionGenerator* pGenerator) { m_pGenerator = pGenerator; }
    IwFilletCrossSectionGenerator* GetCrossSectionGenerator() const { return m_pGenerator; }

    IwContext& GetContext() const { return *m_pContext; }
    IwEdgeuse* GetEdgeuse() const { return m_pEdgeuse; }
    double GetTolerance() const { return m_dTolerance; }
    double GetMaxAngle() const { return m_dMaxAngle; }
    double GetTangentAngle() const { return m_dTangentAngle; }
    // The radius (or distance) on the radial's face; the second one on the edge-use's own face, which is
    // the first when none was given.
    double GetDistance() const { return m_dDistance; }
    bool HasSecondDistance() const { return m_dSecondDistance.has_value(); }
    double GetSecondDistance() const { return m_dSecondDistance.value_or(m_dDistance); }

private:
    IwContext* m_pContext;
    double m_dTolerance;
    double m_dMaxAngle;
    double m_dTangentAngle;
    double m_dDistance;
    std::optional<double> m_dSecondDistance;
    IwEdgeuse* m_pEdgeuse;
    IwFilletCrossSectionGenerator* m_pGenerator = nullptr;
};

class IwConstantRadiusFS final : public IwFilletSolver {
public:
    using IwFilletSolver::IwFilletSolver;
    bool IsConstantDistance() const override { return false; }
};

class IwConstantDistanceFS final : public IwFilletSolver {
public:
    using IwFilletSolver::IwFilletSolver;
    bool IsConstantDistance() const override { return true; }
};
