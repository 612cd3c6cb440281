// Primitive solids and sweeps, added to a B-rep. Angles are in degrees.
#pragma once

#include "kernel/geom/IwAxis2Placement.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/topo/IwBrep.h"

class IwCurve;

// The planar booleans, numbered as the three-dimensional ones.
enum Iw2DBooleanOperationType {
    IW_2D_UNION = 0,
    IW_2D_INTERSECTION = 1,
    IW_2D_DIFFERENCE = 2,
    IW_2D_MERGE = 3, // both split where they cross, every piece kept
};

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
    // The faces of pProfile swept dDistance along crDirection (normalised): solids with bCap, else only the
    // walls swept from their loops.
    IwStatus CreateLinearSweep(IwBrep* pProfile, const IwVector3d& crDirection, double dDistance, int,
                               bool bCap);
    // The curves, joined into wires where their ends meet, swept dDistance along crDirection (normalised).
    // With bCap the closed planar wires make planar faces (the largest with those inside it as holes) that
    // sweep into solids, and the other wires sweep into walls; without it every wire sweeps into walls.
    // The curves stay the caller's.
    IwStatus CreateLinearSweep(const IwTArray<IwCurve*>& crCurves, const IwVector3d& crDirection,
                               double dDistance, int iJoin, bool bCap);
    // The profile curves, joined into wires, translated along pPath (the profile keeps its orientation)
    // into side walls; the rail and scale curves are not used yet and must be null. The face arrays get
    // the new B-rep's faces: none at the ends, all walls at the side.
    IwStatus CreateCurveSweep(const IwTArray<IwCurve*>& crProfiles, const IwCurve* pPath,
                              const IwCurve* pRail, const IwCurve* pScale, double dTolerance, int, int, int,
                              int, IwTArray<IwFace*>& rStartFaces, IwTArray<IwFace*>& rEndFaces,
                              IwTArray<IwFace*>& rSideFaces);
    // The faces of pProfile (each with its loops) translated along pPath into walls and, with the profile
    // faces themselves and their copies at the path's end, closed bodies; the walls only when bCap is 0.
    // The edges array is not used yet.
    IwStatus CreateCurveSweepFromFaces(IwBrep* pProfile, const IwTArray<IwEdge*>& crEdges,
                                       const IwCurve* pPath, const IwCurve* pRail, const IwCurve* pScale,
                                       double dTolerance, int bCap, int, int, IwTArray<IwFace*>& rSideFaces);
    // A new B-rep of planar faces filling the closed planar wires the curves make (the largest wire of a
    // plane with those inside it as holes); null when none can be made. The curves stay the caller's.
    static IwBrep* CreatePlanarFaces(IwContext& crContext, const IwTArray<IwCurve*>& crCurves,
                                     double dTolerance);
    // A new B-rep: pBrep with every closed planar chain of naked edges closed by a planar face, sewn and,
    // when that closes it, made a solid. Null when there is no such hole or OpenCASCADE fails.
    static IwBrep* CapPlanarHoles(IwContext& crContext, IwBrep* pBrep);

    // The boolean of two B-reps of faces in one plane (OpenCASCADE's booleans on the faces; a union's
    // pieces are merged into one face per connected area). rpResult is a new B-rep in crContext; edges
    // keep their curves' attributes by history, so pieces of an input's edge curve name its source.
    // Fails when OpenCASCADE fails; an empty result is IW_ERR_EMPTY_OBJECT.
    static IwStatus Boolean2D(IwContext& crContext, IwBrep* pA, IwBrep* pB,
                              Iw2DBooleanOperationType eOperation, double dTolerance, IwBrep*& rpResult);

    // A new B-rep: pBrep with each listed face bounded by its surface's natural boundary instead of its
    // outer loop, its other loops kept as holes; the other faces and their attributes kept. Null when
    // OpenCASCADE fails or no face is listed.
    static IwBrep* CreateUntrimmedFaces(IwContext& crContext, IwBrep* pBrep,
                                        const IwTArray<IwFace*>& crFaces);

    // The faces of pProfile turned dAngle degrees about the axis through crPoint along crAxis.
    IwStatus CreateRotationalSweep(IwBrep* pProfile, const IwPoint3d& crPoint, const IwVector3d& crAxis,
                                   double dAngle);
    // The curves, joined into wires where their ends meet, turned dAngle degrees about the axis through
    // crPoint along crAxis (a negative angle turns the other way; beyond a full turn, one full turn). The
    // two integer settings are not used. The curves stay the caller's.
    IwStatus CreateRotationalSweep(const IwTArray<IwCurve*>& crCurves, const IwPoint3d& crPoint,
                                   const IwVector3d& crAxis, double dAngle, int, int);

private:
    IwStatus Add(const class TopoDS_Shape& crShape);
    IwBrep* m_pBrep;
};
