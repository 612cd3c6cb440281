// Planar faces the solid factories build: faces filling closed loop groups, the curves of slit regions and
// caps over the planar openings of open B-reps. The capper is installed for CreateBRepObjectRef when the
// library loads.
#pragma once

#include <vector>

#include "geometry/CurveChains.h"

class BRep;
class IwBrep;
class IwCurve;

// A new kernel B-rep of the planar face (or faces) the group's outer loop bounds, its inner loops holes;
// null when the loops make no face.
IwBrep* PlanarFaceFromLoopGroup(const CurveChainGroup& group);
// The curves of an open chain, oriented along it: what a slit region is cut along. The caller owns them.
std::vector<IwCurve*> SlitRegionFromChain(const CurveChain& chain);

// A new object (properties from the given one) with every closed planar chain of naked edges closed by a
// planar face and, when that closes it, made a solid; null when nothing was capped.
BRep* CapPlanarHoles(BRep* brep);
