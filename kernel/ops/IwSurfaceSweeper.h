// The section-callback sweeper: a surface through section curves that the caller supplies at the rail
// parameters the sweeper asks for. The caller derives from IwSurfaceSweeper, fills the profiles, the current
// rails and the parameter array and answers GetProfileCurves; CreateRailSweep samples sections along the
// current rail's natural interval, skins them in the rail direction and asks for more sections between
// until the skinned surface meets the callback's sections within the tolerance.
//
// The surface runs along the rail in u (u is the rail parameter over the current rail's natural interval)
// and along the sections in v (the sections' own parameter).
#pragma once

#include <vector>

#include "kernel/IwTypes.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwVector.h"

class IwBSplineSurface;
class IwContext;

// One rail the sweep runs along: a curve the sweeper owns (deleted with the rail), a parameter offset added
// to the curve's parameters and an up direction. The sweeper itself only reads the curve's natural
// interval; offset and up are carried for the callback.
class IwSweepRail {
public:
    IwSweepRail(IwCurve* curve, double offset, const IwVector3d& up)
        : m_curve(curve), m_offset(offset), m_up(up) {}
    virtual ~IwSweepRail();
    IwSweepRail(const IwSweepRail&) = delete;
    IwSweepRail& operator=(const IwSweepRail&) = delete;

    IwCurve* GetCurve() const { return m_curve; }
    double GetOffset() const { return m_offset; }
    const IwVector3d& GetUpDirection() const { return m_up; }
    IwExtent1d GetNaturalInterval() const;

private:
    IwCurve* m_curve;
    double m_offset;
    IwVector3d m_up;
};

// One profile: a curve the sweeper owns and the rail parameters of its neighbour before, of itself and of
// its neighbour after. Its minimum interval [own, next] is the span it starts; its maximum interval
// [previous, next] the span it takes part in when neighbouring profiles are blended.
class IwSweepProfile {
public:
    IwSweepProfile(IwCurve* curve, double previous, double own, double next)
        : m_curve(curve), m_previous(previous), m_own(own), m_next(next) {}
    virtual ~IwSweepProfile();
    IwSweepProfile(const IwSweepProfile&) = delete;
    IwSweepProfile& operator=(const IwSweepProfile&) = delete;

    IwCurve* GetCurve() const { return m_curve; }
    double GetParameter() const { return m_own; }
    IwExtent1d GetMinIvl() const { return IwExtent1d(m_own, m_next); }
    IwExtent1d GetMaxIvl() const { return IwExtent1d(m_previous, m_next); }

private:
    IwCurve* m_curve;
    double m_previous, m_own, m_next;
};

class IwSurfaceSweeper {
public:
    // tolerance: the largest distance allowed between a control point of the skinned surface's iso-curve
    // and the matching control point of the callback's section at the same parameter (so the surface
    // meets every section within it). splitFactor (2.0): every interval that misses is cut into that many
    // equal parts (at least 2) for the next pass. angleTolerance (0.0): when above 0, the largest turn in
    // degrees allowed between the sections' end tangents of neighbouring samples before the interval is cut;
    // 0 switches that test off. minimumStep (0.0): intervals shorter than it are not cut further; 0 selects
    // 1e-9 of the rail interval.
    IwSurfaceSweeper(double tolerance, double splitFactor, double angleTolerance, double minimumStep);
    virtual ~IwSurfaceSweeper();
    IwSurfaceSweeper(const IwSurfaceSweeper&) = delete;
    IwSurfaceSweeper& operator=(const IwSurfaceSweeper&) = delete;

    // The sections of one profile at the parameters: out receives one entry per parameter, null where the
    // profile gives no section (the caller owns nothing of it afterwards: the sweeper deletes what it
    // gets). sideFlag 0 asks over the profile's minimum interval; 1 asks for the sections the profile gives
    // as the later partner of a blend (over its maximum interval). IW_SUCCESS, else the sweep fails.
    virtual IwStatus GetProfileCurves(IwSweepProfile* profile, const IwTArray<double>& parameters,
                                      long sideFlag, IwTArray<IwCurve*>& out) = 0;

    // Sweeps along the current first rail over its natural interval. The sections must be compatible B-spline
    // curves (one degree, one knot vector, the same count of control points, all rational or none); the
    // surface is new (the caller owns it). Fails when there is no rail or profile, when a section is
    // missing or incompatible, or when the tolerance is not met after m_lControl passes (or 4096 sections).
    IwStatus CreateRailSweep(IwContext& context, IwBSplineSurface*& surface);

    // The largest deviation found in the last sweep's final check (0 before any sweep).
    double GetLastDeviation() const { return m_dLastDeviation; }
    // How many sections the last sweep skinned.
    size_t GetLastSectionCount() const { return m_nLastSections; }

    // Set by the caller; the sweeper deletes the profiles and rails it holds when it is destroyed (the caller
    // may delete and replace them before, clearing the arrays).
    IwTArray<IwSweepProfile*> m_sProfiles;
    IwTArray<IwSweepRail*> m_sRails;
    IwSweepRail* m_pRail1 = nullptr;
    IwSweepRail* m_pRail2 = nullptr;
    // Rail parameters (sorted, inside the first rail's interval, its ends included) where sections must lie
    // exactly; the sweeper adds samples between them.
    IwTArray<double> m_sParameters;
    // The segment being swept (for the callback; the sweeper does not read it).
    long m_lSegment = 0;
    // 1: the sections of consecutive profiles blend linearly between their parameters (one profile: it is
    // moved along the rail unchanged; two at the ends of the interval: a ruled transition). 3: they blend
    // with a smooth weight (3s² − 2s³), so the surface is tangent-continuous across interior profiles.
    long m_lMode = 1;
    // The number of refinement passes (18 by default).
    long m_lControl = 18;
    // Non-zero: the sections are skinned at the parameters and the first samples only, without the check.
    long m_lFlag = 0;

protected:
    double m_dTolerance;
    double m_dSplitFactor;
    double m_dAngleTolerance;
    double m_dMinimumStep;

private:
    struct Section;
    IwStatus SectionsAt(const std::vector<double>& parameters, std::vector<Section>& out);
    void DeleteOwned();

    double m_dLastDeviation = 0;
    size_t m_nLastSections = 0;
};
