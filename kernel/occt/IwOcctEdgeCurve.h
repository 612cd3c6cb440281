// The curve of an OpenCASCADE edge as a free curve of ours.
#pragma once

#include <TopoDS_Edge.hxx>

class IwContext;
class IwCurve;

// A new curve in crContext over the edge's range, in world coordinates (analytic kinds keep their exact
// form); null for a degenerate edge, one without a 3-D curve, or one shorter than dMinLength.
IwCurve* IwCurveOfOcctEdge(IwContext& crContext, const TopoDS_Edge& crEdge, double dMinLength);
