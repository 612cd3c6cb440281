// The shape of a fillet across its edge: how the two contact points of a section are joined.
// Circular sections are arcs of the rolling ball, linear ones the straight bevel of a chamfer, blend ones
// polynomial curves leaving each face with its tangent (G1), its normal curvature (G2) and the change of
// that curvature (G3).
#pragma once

#include "kernel/IwTypes.h"
#include "kernel/geom/IwVector.h"

class IwBSplineCurve;
class IwContext;

enum IwFilletSection_Type { IW_FS_CIRCULAR = 0, IW_FS_LINEAR = 1, IW_FS_BLEND = 2 };

// One end of a section on a face: the contact point, the unit direction leaving the face across the
// contact curve (in the face's tangent plane, towards the blend), the face's unit normal on the blend's
// side, the normal curvature of the face along that direction and its rate of change per unit length.
struct IwFilletContact {
    IwPoint3d point;
    IwVector3d across;
    IwVector3d normal;
    double curvature = 0;
    double curvatureRate = 0;
};

class IwFilletCrossSectionGenerator {
public:
    virtual ~IwFilletCrossSectionGenerator() = default;
    virtual IwFilletSection_Type GetSectionType() const = 0;
    // The section from contact a to contact b, a new curve in the context (null when none can be made).
    virtual IwBSplineCurve* CreateSection(IwContext& context, const IwFilletContact& a,
                                          const IwFilletContact& b) const = 0;
};

// Arcs. The settings: approximate the arcs by polynomials, the relative tolerance of such an
// approximation, let the radius follow the solver along the edge, keep the arcs' ends straight at corners.
// The solvers here make exact arcs, so only the first two are looked at.
class IwCircularCrossSectionFSG final : public IwFilletCrossSectionGenerator {
public:
    IwCircularCrossSectionFSG(bool bPolynomial, double dTolerance, bool bVariable, bool bStraightEnds)
        : m_bPolynomial(bPolynomial), m_dTolerance(dTolerance), m_bVariable(bVariable),
          m_bStraightEnds(bStraightEnds) {}
    IwFilletSection_Type GetSectionType() const override { return IW_FS_CIRCULAR; }
    // The arc touching both contacts' tangent lines, through both points: a rational quadratic.
    IwBSplineCurve* CreateSection(IwContext& context, const IwFilletContact& a,
                                  const IwFilletContact& b) const override;
    bool IsPolynomial() const { return m_bPolynomial; }
    double GetTolerance() const { return m_dTolerance; }

private:
    bool m_bPolynomial;
    double m_dTolerance;
    bool m_bVariable;
    bool m_bStraightEnds;
};

class IwLinearCrossSectionFSG final : public IwFilletCrossSectionGenerator {
public:
    IwFilletSection_Type GetSectionType() const override { return IW_FS_LINEAR; }
    IwBSplineCurve* CreateSection(IwContext& context, const IwFilletContact& a,
                                  const IwFilletContact& b) const override;
};

// Blend sections of continuity 1, 2 or 3: Bezier curves of degree 3, 5 or 7 whose end derivatives (by arc
// length, scaled by the end speed) are those of the faces' normal sections. The end speed is the bulge
// times the distance between the contact points.
class IwBlendCurveCrossSectionFSG final : public IwFilletCrossSectionGenerator {
public:
    IwBlendCurveCrossSectionFSG(int iContinuity, double dBulge)
        : m_iContinuity(iContinuity), m_dBulge(dBulge) {}
    IwFilletSection_Type GetSectionType() const override { return IW_FS_BLEND; }
    IwBSplineCurve* CreateSection(IwContext& context, const IwFilletContact& a,
                                  const IwFilletContact& b) const override;
    int GetContinuity() const { return m_iContinuity; }
    double GetBulge() const { return m_dBulge; }

private:
    int m_iContinuity;
    double m_dBulge;
};
