// A profile curve turned about an axis: S(u, v) is the profile's point at v rotated by the angle u (radians,
// right-handed about the axis direction) about the axis. A transposed surface has u and v traded.
#pragma once

#include "kernel/geom/IwSurface.h"

class IwBSplineSurface;
class IwCurve;

// Kind id of surfaces of revolution, beside the surface kinds of IwTypes.h.
inline constexpr IwKind_Type IW_SURF_OF_REVOLUTION = static_cast<IwKind_Type>(15008);

class IwSurfOfRevolution : public IwSurface {
public:
    // Takes the profile. The axis direction is made unit length.
    IwSurfOfRevolution(IwContext& context, IwCurve* profile, const IwPoint3d& axisPoint,
                       const IwVector3d& axisDirection, double startAngle, double endAngle,
                       bool transposed = false);
    ~IwSurfOfRevolution() override;

    IwKind_Type GetType() const override { return IW_SURF_OF_REVOLUTION; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_SURF_OF_REVOLUTION || IwSurface::IsKindOf(kind);
    }

    IwStatus Copy(IwContext& context, IwSurface*& copy) const override;
    // Angle interval by profile interval (traded when transposed).
    IwExtent2d GetNaturalUVDomain() const override;
    // The angle interval may change within one turn; the profile interval must stay.
    IwStatus SetNaturalUVDomain(const IwExtent2d& domain) override;
    // In the angle direction when the surface makes a full turn.
    bool IsPeriodic(IwSurfParamType direction) const override;
    // Similarities only; a reflection turns the axis round so that the angles stay.
    IwStatus Transform(const IwTransform& transform) override;

    const IwCurve* GetProfile() const { return m_profile; }
    const IwPoint3d& GetAxisPoint() const { return m_axisPoint; }
    const IwVector3d& GetAxisDirection() const { return m_axis; }
    double GetStartAngle() const { return m_startAngle; }
    double GetEndAngle() const { return m_endAngle; }
    bool IsTransposed() const { return m_transposed; }

    // Recognises a NURBS surface that is a profile turned about an axis: the curves along one direction
    // (u first, then v) are circles about one axis, checked on samples within the recognition tolerance
    // (toleranceFactor × 1e-6 × (1 + the control net's box diagonal)). True with a new surface whose
    // profile is the surface's first curve across those circles, its angles from 0 to the sweep (exactly a
    // full turn when the surface closes on itself), transposed when the circles run along v and turning
    // the way the surface's parameter runs. revolution is null when false.
    static bool IsNurbSurfaceSurfOfRevolution(IwContext& context, const IwBSplineSurface& surface,
                                              IwSurfOfRevolution*& revolution, double toleranceFactor);

    // A full turn of the profile about the axis through axisStart along direction.
    static IwSurfOfRevolution* CreateCanonical(IwContext& context, IwCurve* profile,
                                               const IwPoint3d& axisStart, const IwVector3d& direction);
    // Trades u and v (the surface's normal turns round).
    IwStatus SwapUV();

protected:
    Handle(Geom_Surface) BuildGeomSurface() const override;

private:
    IwCurve* m_profile;
    IwPoint3d m_axisPoint;
    IwVector3d m_axis;
    double m_startAngle, m_endAngle;
    bool m_transposed;
};
