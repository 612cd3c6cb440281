// Primitive solids and sweeps, added to a B-rep. Angles are in degrees.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/topo/IwBrep.h"

class IwPrimitiveCreation {
public:
    explicit IwPrimitiveCreation(IwBrep* pBrep) : m_pBrep(pBrep) {}

    // A box with a corner at the frame's origin and sides along its axes.
    IwStatus CreateBox(const IwAxis2Placement& crFrame, double dX, double dY, double dZ);
    // A sphere about the frame's origin, swept from dStart to dEnd about its z axis.
    IwStatus CreateSphere(double dRadius, double dStart, double dEnd, const IwAxis2Placement& crFrame);
    // A cone (a cylinder when both radii agree) along the frame's z axis; a radius may be 0.
    IwStatus CreateCone(double dHeight, double dBottomRadius, double dTopRadius, double dStart, double dEnd,
                        const IwAxis2Placement& crFrame);
    // A planar rectangle from the frame's origin; negative sizes run back along the axis.
    static IwBrep* CreateRectangle(IwContext& crContext, double dTolerance, double dWidth, double dHeight,
                                   const IwAxis2Placement& crFrame);
    // The faces of pProfile swept along crDirection (a sheet gives a solid, a curve-less face a shell).
    IwStatus CreateLinearSweep(IwBrep* pProfile, const IwVector3d& crDirection);
    // The faces of pProfile turned dAngle degrees about the axis through crPoint along crAxis.
    IwStatus CreateRotationalSweep(IwBrep* pProfile, const IwPoint3d& crPoint, const IwVector3d& crAxis,
                                   double dAngle);

private:
    IwStatus Add(const class TopoDS_Shape& crShape);
    IwBrep* m_pBrep;
};
