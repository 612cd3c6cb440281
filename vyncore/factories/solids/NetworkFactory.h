// The network factory: a surface through two crossing sets of curves, or a patch bounded by three or four
// curves.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"

class Curve;
class IwBSplineSurface;

class NetworkFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"network")
    NetworkFactory();
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

private:
    // The boundary patch of three or four open curves given alone in "U curves"; false when the inputs are
    // not such a patch (whether or not a surface was made when true).
    bool TryBoundaryPatch(GeomObjectVector& created);
};

// The end tolerance of a network: the model tolerance, or a hundredth of the curves' box diagonal when that
// is larger, but never above a twentieth of the shortest curve.
double NetworkTolerance(const std::vector<Curve*>& uCurves, const std::vector<Curve*>& vCurves);
// The Coons patch of three or four curves that bound a region: ordered into a loop by closest approach,
// trimmed where neighbours meet, a missing fourth side a point or a short line. Null when nothing can be
// made.
IwBSplineSurface* BuildBoundaryPatch(const std::vector<Curve*>& curves);
// The Gordon surface through oriented curves running in two directions: closed directions repeat their
// first crossing curve, ends where all curves meet (poles) get a collapsed crossing curve, open curves are
// trimmed to their first and last crossing. Null when nothing can be made.
IwBSplineSurface* BuildNetworkSurface(const std::vector<Curve*>& uCurves, const std::vector<Curve*>& vCurves,
                                      double tolerance);
