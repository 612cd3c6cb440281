// The sweep factory: profiles along one or two rails. With exactly two rails the profiles span between them
// (SweepTwoRails); otherwise each rail gets its own one-rail sweep of all profiles (SweepOneRail).
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"

class Curve;

struct RailSweepRequest {
    CComClassPtr<Curve> rail;
    CComClassPtr<Curve> scalingRail;
    std::vector<Curve*> profiles;
    // The rails as the user gave them (the sources of the results), in rail order.
    std::vector<Curve*> railSources;
    bool capEnds = false;
    int synchType = 2;
    int numProfilePoints = 10;
    bool placeProfiles = false;
    ParamPlane placementPlane;
    GeomObjectVector* originals = nullptr;
    GeomObjectVector* created = nullptr;
};

class SweepFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"sweep")
    SweepFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // "showCapEnds": both lists set, no closed rail, and some profile closed and planar.
    bool ShowCapEnds();

    void SweepOneRail(RailSweepRequest& request);
    void SweepTwoRails(CComClassPtr<Curve> rail1, CComClassPtr<Curve> rail2, RailSweepRequest& request);

    // Each made B-rep becomes an object related to the sources, appended to the request's created list.
    void AddSweepResults(std::vector<class IwBrep*>& pieces, bool cap,
                         const std::vector<GeomObjectBase*>& sources, RailSweepRequest& request);
};

// The sweep's section curves: oriented, compatible kernel curves (owned) and the profile split parameters.
struct SweepSections {
    std::vector<class IwBSplineCurve*> curves;
    std::vector<double> splits;
    SweepSections() = default;
    SweepSections(const SweepSections&) = delete;
    SweepSections& operator=(const SweepSections&) = delete;
    ~SweepSections();
};
// PrepareSectionCurves with the request's synch type and point count at the model tolerance; false unless
// there is one curve per section.
bool PrepareSweepSections(const std::vector<CComClassPtr<Curve>>& sections,
                          const std::vector<struct CurveOrientationData>& orientations,
                          const RailSweepRequest& request, SweepSections& out);

// A sewn sweep without naked edges becomes the boundary of a solid region.
void CloseSweptShell(class IwBrep* brep);

// Whether the profiles lie away from the rails (their boxes clear of the rails' box grown by 1 % of its
// diagonal), and then the world frame (top, front, right) whose plane holds every profile.
bool FindProfilePlacementPlane(const std::vector<Curve*>& rails, const std::vector<Curve*>& profiles,
                               ParamPlane& plane);
