// Operations between separate kernel objects, with the callbacks an application may replace (none here:
// the defaults are used).
#pragma once

#include "kernel/IwTypes.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwVector.h"

class IwBrep;
class IwContext;
class IwFace;

class IwInterface {
public:
    virtual ~IwInterface() = default;

    // A fillet between two separate faces: each face keeps the side of the blend its reference point lies
    // on, trimmed at its contact line, and the blend joins them; the three are sewn into a new B-rep in the
    // context (rResult). distances: one value for both faces, or two (the first on face 2, the second on
    // face 1). constantDistance 1: the contacts lie at the distance from the faces' meeting line, else at the
    // touch of a ball of that radius. section: 0 circular, 2 linear (a chamfer), 3 to 5 a blend of
    // continuity 1 to 3 with the bulge. The other arguments are kept for the kernel's callers and not used.
    // Built for two planar faces that are not parallel; other faces give IW_ERR_NOT_SUPPORTED.
    IwStatus SurfaceFilleting(IwContext& context, IwFace* pFace1, IwFace* pFace2, const IwPoint3d& reference1,
                              const IwPoint3d& reference2, const IwTArray<double>& list1,
                              const IwTArray<double>& distances, long flags, long constantDistance,
                              double tolerance, double bulge, long mode, long section, IwBrep*& rResult,
                              void* pErrors = nullptr);
};
