// The two-rail sweeper: each profile spans from rail 1 to rail 2 and is moved into the frame the two rails
// give at each parameter, stretched so that it keeps touching both (and its height kept or scaled).
#pragma once

#include <map>

#include "factories/solids/SweepProfileSweeper.h"

struct TwoRailFrame {
    ParamPlane frame;
    double distance = 0;
    Point3d otherPoint; // the point on the rail the frame's origin is not on (rail 2 unless tangentEnd is 1)
};

// Origin the midpoint of the two rail points, X towards rail 2, Y the common normal of coplanar rails or
// X × (sum of the tangents); the distance between the rail points.
TwoRailFrame TwoRailFrameAt(const IwCurve* rail1, const IwCurve* rail2, double t, bool coplanar,
                            const Point3d& normal);
// The plane at distance d along the direction from rail 1's domain-start point, normal to the direction,
// meeting each rail exactly once (at a domain end of rail 1 both parameters are d).
bool IntersectRailsWithPlane(const IwCurve* rail2, double d, const Point3d& direction, const IwCurve* rail1,
                             double& t1, Point3d& p1, double& t2, Point3d& p2);

class TwoRailSweeper final : public SweepProfileSweeper {
public:
    using SweepProfileSweeper::SweepProfileSweeper;

    // SetProfiles and the frames of the sections; false when a section's parameter lies on different
    // segments of the two rails or on none.
    bool Setup(Curve* rail1, Curve* rail2, Curve* scalingRail, const std::vector<IwBSplineCurve*>& sections,
               const std::vector<double>& parameters, const std::vector<double>& joints, bool maintainTangent,
               int tangentEnd, const Point3d& sweepDirection, const Point3d& profileTangent);
    TwoRailFrame GetFrameAt(const IwCurve* rail1, const IwCurve* rail2, double t) const;

    bool coplanar = false;
    Point3d commonNormal{0, 0, 1};
    bool maintainHeight = true;
    bool maintainTangent = false;
    int tangentEnd = 0;
    Point3d sweepDirection{0, 0, 1};
    Point3d profileTangent{1, 0, 0};

protected:
    bool PrepareProfile(IwSweepProfile* profile) override;
    IwCurve* GetProfileCurveAt(IwSweepProfile* profile, double t) override;

private:
    std::map<IwSweepProfile*, TwoRailFrame> m_profileFrames;
    TwoRailFrame m_current;
};
