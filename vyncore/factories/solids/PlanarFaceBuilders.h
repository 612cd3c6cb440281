// Planar faces the solid factories build: caps over the planar openings of open B-reps. The capper is
// installed for CreateBRepObjectRef when the library loads.
#pragma once

class BRep;

// A new object (properties from the given one) with every closed planar chain of naked edges closed by a
// planar face and, when that closes it, made a solid; null when nothing was capped.
BRep* CapPlanarHoles(BRep* brep);
