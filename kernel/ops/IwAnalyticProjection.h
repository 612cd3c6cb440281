// A line, circle or ellipse projected along a direction onto faces on planes and on walls that run along
// the direction (planes containing it, cylinders about it), worked out exactly: on a plane across the
// direction the projection is the curve's affine image, on a wall it is the lines along the direction
// through the points where the curve passes over the wall; either is cut where it crosses the face's
// boundary and kept where it lies inside.
#pragma once

#include <Geom_Curve.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Dir.hxx>

#include "kernel/geom/IwTArray.h"

class IwContext;
class IwCurve;

// The projection of hCurve over [dFirst, dLast] along crDirection (both ways) onto the faces of
// crTarget as new curves, pieces shorter than dMinLength left out. False, with nothing added, when the
// curve or a face is of another kind or the curve meets a face in a way this does not settle cleanly
// (touching a boundary or a wall, a plane almost along the direction): the caller then takes the
// general projection.
bool IwAnalyticParallelProjection(IwContext& crContext, const Handle(Geom_Curve) & hCurve, double dFirst,
                                  double dLast, const gp_Dir& crDirection, const TopoDS_Shape& crTarget,
                                  double dMinLength, IwTArray<IwCurve*>& rCurves);
