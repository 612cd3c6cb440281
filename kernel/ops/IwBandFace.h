// A band of a surface closed across v (its sides v = min and v = max lie on one another, as a tube's do
// along its seam): the face between two curves that each run once round it, built straight from the
// curves and their traces in the surface's parameters, with no intersection or imprint.
#pragma once

#include <vector>

#include "kernel/geom/IwVector.h"

class IwBrep;
class IwContext;
class IwCurve;
class IwSurface;

// One end of the band along u: a closed 3-D curve on the surface starting and ending on its seam (v = min),
// with points of its trace: the curve's parameters, increasing from its start to its end, and the
// surface's (u, v) there, v increasing from min to max. Without a curve the end is the surface's own side
// u = min (the first end) or u = max (the second).
struct IwBandTrim {
    const IwCurve* pCurve = nullptr; // the caller's
    std::vector<double> parameters;
    std::vector<IwPoint2d> uv;
};

// A new B-rep of one face on pSurface between the two trims (the first at the lower u), bounded by the two
// trims' closed edges and the seam between them on v = min; each edge's UV curve runs through its trace, and
// the edges take the tolerance they need to keep within dTolerance of the curves. The B-rep takes pSurface,
// also on failure. Null when the surface is not closed across v, a trace is short, out of order or leaves
// the surface, the trims cross, or an edge would miss its curve by more than dTolerance.
IwBrep* MakeBandFace(IwContext& crContext, IwSurface* pSurface, const IwBandTrim crTrims[2],
                     double dTolerance);
