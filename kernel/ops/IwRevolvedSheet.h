// A chain of profile curves turned about an axis, built straight into our B-rep records.
#pragma once

#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwVector.h"
#include "kernel/topo/IwBrep.h"

class IwCurve;

// Adds one sheet to rBrep: for each curve a face on the surface of revolution of a copy of it, u the
// angle from 0 to dRadians turning right-handed about crAxis, v the curve's parameter. Each profile vertex
// off the axis turns into a circle (a full turn) or an arc of that angle; one on the axis gives the faces
// meeting it a degenerate edge. The profile curves bound the faces at u = 0 and their turned copies at
// u = dRadians; on a full turn they are the faces' seams.
// Taken are curves that follow one another end to start (within 1e-7), open or closed, whose control
// polygons keep clear of the axis but for curve ends lying on it, so that no face meets the axis inside
// itself: for anything else the answer is IW_ERR_NOT_SUPPORTED and rBrep is left as it was.
// IW_ERR_OPERATION_FAILED (OpenCASCADE refusing a circle) may leave part of the sheet in rBrep.
// dRadians lies in (0, 2 pi]; crAxis need not be of unit length. The curves stay the caller's.
IwStatus BuildRevolvedSheet(IwBrep& rBrep, const IwTArray<IwCurve*>& crCurves, const IwPoint3d& crPoint,
                            const IwVector3d& crAxis, double dRadians);
