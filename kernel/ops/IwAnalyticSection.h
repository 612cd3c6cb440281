// The section of shapes whose faces are all analytic, worked out exactly: where a plane meets a plane, a
// cylinder, a cone or a sphere the curves are lines, circles and ellipses, cut where they cross either
// face's boundary and kept where they lie inside both faces.
#pragma once

#include <TopoDS_Shape.hxx>

#include "kernel/geom/IwTArray.h"

class IwContext;
class IwCurve;

// The section curves of the faces of crA with those of crB as new curves, pieces shorter than
// dMinLength left out. False, with nothing added, when a face is of another kind or a pair of faces
// meets in a way this does not settle cleanly (no plane among them, faces on one surface, a curve
// touching or running along a boundary): the caller then takes the general section.
bool IwAnalyticSection(IwContext& crContext, const TopoDS_Shape& crA, const TopoDS_Shape& crB,
                       double dMinLength, IwTArray<IwCurve*>& rCurves);
