// Hollowing and offsetting of B-reps, through OpenCASCADE (convex solids of planes and square-ended
// cylinders are hollowed face by face). Offset walls are Generated from the faces they come from and carry
// those faces' source links.
#pragma once

#include "kernel/topo/IwBrep.h"

class IwOffsetExecutive {
public:
    // A hollow solid: walls of thickness |dThickness| inward (dThickness < 0) or outward, the open faces
    // removed. The result is a new B-rep in crContext.
    static IwStatus ShellBrep(IwContext& crContext, IwBrep* pBrep, double dThickness,
                              const IwTArray<IwFace*>& crOpenFaces, double dTolerance, IwBrep*& rpResult,
                              bool bSharpJoins = false);
    // The solid grown (dDistance > 0) or shrunk by dDistance, with rounded joins (sharp ones, the
    // neighbouring offsets extended to meet, with bSharpJoins).
    static IwStatus DoSolidOffset(IwContext& crContext, IwBrep* pBrep, double dDistance, double dTolerance,
                                  IwBrep*& rpResult, bool bSharpJoins = false);
};
