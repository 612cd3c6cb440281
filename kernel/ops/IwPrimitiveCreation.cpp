/*
 * Builds boxes, spheres, cones and swept bodies with OpenCASCADE and stores them in the B-rep that
 * m_pBrep points to. The member functions check their arguments, make a shape and hand it to Add,
 * which converts it to B-rep records. CreateRectangle needs no target and returns a new B-rep
 * instead. A Standard_Failure raised on the way is turned into an error status or a null result.
 */
#include "kernel/ops/IwPrimitiveCreation.h"

#include <cmath>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include "kernel/occt/IwOcctConvert.h"

namespace {
constexpr double kDegree = M_PI / 180.0;

gp_Ax2 AxesOf(const IwAxis2Placement& crFrame) {
    return gp_Ax2(crFrame.GetOrigin().ToPnt(), gp_Dir(crFrame.GetZAxis().ToVec()),
                  gp_Dir(crFrame.GetXAxis().ToVec()));
}

// The span in radians. A span of 0 or less, or of 360 or more, counts as a full turn: 30 to 120
// gives pi/2, while 0 to 0 gives 2 pi.
double SweepAngle(double dStart, double dEnd) {
    double d = dEnd - dStart;
    return d <= 0 || d >= 360 ? 2 * M_PI : d * kDegree;
}

// The frame turned about its z axis to the start angle.
gp_Ax2 StartAxes(const IwAxis2Placement& crFrame, double dStart) {
    gp_Ax2 ax = AxesOf(crFrame);
    // Turning about the frame's own z axis leaves the origin and z as they were; only x and y
    // move, and the sweep is measured from x.
    if (dStart != 0)
        ax.Rotate(ax.Axis(), dStart * kDegree);
    return ax;
}
} // namespace

// Has no catch of its own, so callers invoke it inside their try blocks. The converted B-rep is
// only a carrier and is deleted whether or not storing it succeeded.
IwStatus IwPrimitiveCreation::Add(const TopoDS_Shape& crShape) {
    IwBrep* pNew = FromTopoDS(m_pBrep->GetContext(), crShape, nullptr, m_pBrep->GetTolerance());
    if (!pNew)
        return IW_ERR_OPERATION_FAILED;
    // The new B-rep's image is exactly the shape; keep it when this B-rep was empty.
    IwStatus eStatus =
        m_pBrep->GetFaceCount() == 0 ? m_pBrep->ReplaceTopology(pNew) : m_pBrep->MergeBrep(pNew);
    delete pNew;
    return eStatus;
}

IwStatus IwPrimitiveCreation::CreateBox(const IwAxis2Placement& crFrame, double dX, double dY, double dZ) {
    if (!m_pBrep || dX == 0 || dY == 0 || dZ == 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        gp_Ax2 ax = AxesOf(crFrame);
        gp_Pnt corner = ax.Location();
        // A negative size moves the corner back so that the lengths passed on are positive: dX =
        // -2 shifts it by -2 along x and builds a length of 2, covering -2 to 0.
        corner.Translate(gp_Vec(ax.XDirection()) * std::min(dX, 0.0) +
                         gp_Vec(ax.YDirection()) * std::min(dY, 0.0) +
                         gp_Vec(ax.Direction()) * std::min(dZ, 0.0));
        ax.SetLocation(corner);
        return Add(BRepPrimAPI_MakeBox(ax, std::abs(dX), std::abs(dY), std::abs(dZ)).Shape());
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwPrimitiveCreation::CreateSphere(double dRadius, double dStart, double dEnd,
                                           const IwAxis2Placement& crFrame) {
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!m_pBrep || !(dRadius > 0))
        return IW_ERR_BAD_ARGUMENT;
    try {
        return Add(
            BRepPrimAPI_MakeSphere(StartAxes(crFrame, dStart), dRadius, SweepAngle(dStart, dEnd)).Shape());
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwPrimitiveCreation::CreateCone(double dHeight, double dBottomRadius, double dTopRadius,
                                         double dStart, double dEnd, const IwAxis2Placement& crFrame) {
    if (!m_pBrep || !(dHeight > 0) || dBottomRadius < 0 || dTopRadius < 0 ||
        (dBottomRadius == 0 && dTopRadius == 0))
        return IW_ERR_BAD_ARGUMENT;
    try {
        gp_Ax2 ax = StartAxes(crFrame, dStart);
        double dAngle = SweepAngle(dStart, dEnd);
        // Equal radii give no slope for a cone, so they go to the cylinder builder. The comparison
        // is exact.
        if (dBottomRadius == dTopRadius)
            return Add(BRepPrimAPI_MakeCylinder(ax, dBottomRadius, dHeight, dAngle).Shape());
        return Add(BRepPrimAPI_MakeCone(ax, dBottomRadius, dTopRadius, dHeight, dAngle).Shape());
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwBrep* IwPrimitiveCreation::CreateRectangle(IwContext& crContext, double dTolerance, double dWidth,
                                             double dHeight, const IwAxis2Placement& crFrame) {
    if (dWidth == 0 || dHeight == 0)
        return nullptr;
    try {
        gp_Pln plane(gp_Ax3(AxesOf(crFrame)));
        // The bounds must ascend whatever the signs: a width of -3 gives -3 to 0, a width of 3
        // gives 0 to 3.
        TopoDS_Face F = BRepBuilderAPI_MakeFace(plane, std::min(0.0, dWidth), std::max(0.0, dWidth),
                                                std::min(0.0, dHeight), std::max(0.0, dHeight))
                            .Face();
        return FromTopoDS(crContext, F, nullptr, dTolerance);
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

IwStatus IwPrimitiveCreation::CreateLinearSweep(IwBrep* pProfile, const IwVector3d& crDirection) {
    // The profile may not be the target itself, since Add changes the target's topology.
    if (!m_pBrep || !pProfile || pProfile == m_pBrep || crDirection.Length() == 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        // The vector's length is the sweep distance: (0, 0, 5) sweeps by 5.
        BRepPrimAPI_MakePrism mk(ToTopoDS(*pProfile).m_sShape, crDirection.ToVec());
        return mk.IsDone() ? Add(mk.Shape()) : IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

IwStatus IwPrimitiveCreation::CreateRotationalSweep(IwBrep* pProfile, const IwPoint3d& crPoint,
                                                    const IwVector3d& crAxis, double dAngle) {
    if (!m_pBrep || !pProfile || pProfile == m_pBrep || crAxis.Length() == 0 || dAngle == 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        gp_Ax1 axis(crPoint.ToPnt(), gp_Dir(crAxis.ToVec()));
        // The sign sets the turning direction for part turns only: -90 gives -pi/2, but -400 gives
        // a positive full turn.
        double dRad = std::abs(dAngle) >= 360 ? 2 * M_PI : dAngle * kDegree;
        BRepPrimAPI_MakeRevol mk(ToTopoDS(*pProfile).m_sShape, axis, dRad);
        return mk.IsDone() ? Add(mk.Shape()) : IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
