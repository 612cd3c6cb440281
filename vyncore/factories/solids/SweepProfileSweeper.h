// The sweep's callback sweepers: SweepProfileSweeper hands the kernel sweeper the sections of the sweep
// (one IwSweepProfile per section, with its rail parameter and its neighbours') and answers the kernel's
// requests for profile curves at rail parameters; OneRailSweeper places them by the rail frames (and a
// scaling rail). The two-rail sweeper derives from SweepProfileSweeper as well (TwoRailSweeper.h).
#pragma once

#include <map>
#include <vector>

#include "factories/solids/SweepRailFrames.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"
#include "kernel/ops/IwSurfaceSweeper.h"

class Curve;
class IwBSplineCurve;
class IwBSplineSurface;

class SweepProfileSweeper : public IwSurfaceSweeper {
public:
    // The kernel sweeper with (tolerance, 2.0, 0.0, 0.0), control 18 and flag 0.
    explicit SweepProfileSweeper(double tolerance);
    ~SweepProfileSweeper() override;

    // The rails (the second and the scaling rail may be null) and one profile per section curve (copied) at
    // its rail parameter; the first and last parameters within 1e-12 of the rail's domain ends are put on
    // them. joints: extra rail parameters where sections are evaluated.
    void SetProfiles(Curve* rail, Curve* secondRail, Curve* scalingRail,
                     const std::vector<IwBSplineCurve*>& sections, const std::vector<double>& parameters,
                     const std::vector<double>& joints);
    // The surface of rail segment i (u along the rail, v along the sections), null when the kernel sweep
    // fails or its surface is not valid. With a second rail both rails must have the segment with the same
    // natural interval.
    IwBSplineSurface* SweepSegment(int segment);

    IwStatus GetProfileCurves(IwSweepProfile* profile, const IwTArray<double>& parameters, long sideFlag,
                              IwTArray<IwCurve*>& out) override;

    const std::vector<double>& GetProfileParameters() const { return m_profileParameters; }

protected:
    // Makes the profile's placement current; false when the profile is not known.
    virtual bool PrepareProfile(IwSweepProfile* profile) = 0;
    // The profile placed at rail parameter t (on the current segment), new, or null.
    virtual IwCurve* GetProfileCurveAt(IwSweepProfile* profile, double t) = 0;

    CComClassPtr<Curve> m_rail;
    CComClassPtr<Curve> m_secondRail;
    CComClassPtr<Curve> m_scalingRail;
    std::vector<double> m_profileParameters;
    std::vector<double> m_jointParameters;
};

class OneRailSweeper final : public SweepProfileSweeper {
public:
    using SweepProfileSweeper::SweepProfileSweeper;

    // SetProfiles, then every section's rail frame at its parameter; false when a parameter lies on no
    // segment of the rail.
    bool Setup(const RailFrames& frames, Curve* rail, Curve* scalingRail,
               const std::vector<IwBSplineCurve*>& sections, const std::vector<double>& parameters,
               const std::vector<double>& joints);

    bool maintainHeight = false;

protected:
    bool PrepareProfile(IwSweepProfile* profile) override;
    IwCurve* GetProfileCurveAt(IwSweepProfile* profile, double t) override;

private:
    RailFrames m_frames;
    std::map<IwSweepProfile*, ParamPlane> m_profileFrames;
    ParamPlane m_current;
};

// Stretches the section in the frame's plane towards the point where the scaling rail pierces that plane:
// along the direction of that point (the frame's Y axis when keepFrame, else a frame turned towards it),
// uniformly as well when scaleHeight. The section is left as it is when the rail misses the plane or the
// section has no point on that side.
void ApplyScalingRail(const IwCurve* scalingRail, const ParamPlane& frame, IwCurve* section, bool scaleHeight,
                      bool keepFrame);
