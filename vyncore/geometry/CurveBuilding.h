// New kernel curves made from points, other curves or boxes: circles and arcs through three points, lines
// spanning a box, curves split at their kinks, planar projections and the polyline smoothing used before
// fitting. Results belong to the caller and live in the calling thread's kernel context.
#pragma once

#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "geometry/CurveEvaluation.h"

class IwBSplineCurve;
class IwCurve;

// Two points give a line, more an interpolating curve (a closed list repeats its first point at its end);
// raised to the degree when below it. Null for fewer than 2 points, or 4 when closed.
IwBSplineCurve* CurveThroughPoints(const Point3d* points, int n, int degree, bool closed,
                                   int parameterisation);

struct InterpolateCurveWithKinksArgs {
    const Point3d* points = nullptr;
    const unsigned char* corners = nullptr; // one flag per point: the curve may kink there
    const double* parameters = nullptr;     // one per point; computed when null
    int count = 0;
    int degree = 3;
    bool closed = false;
    int parameterisation = 1;
    const Point3d* endTangents = nullptr; // start and end tangent
};
// A curve through the points, built in pieces joined at the interior corners; a closed list whose first
// point is a corner is built open. Null when any piece fails.
IwBSplineCurve* InterpolateCurveWithKinks(const InterpolateCurveWithKinksArgs& args);
// A cubic through n points dividing the curve into equal lengths (3 parts for a closed curve and n < 4),
// with the curve's end tangents.
IwBSplineCurve* RebuildCurveThroughEqualPoints(const IwBSplineCurve* curve, int n, bool closed);
// A blend from A at a to B at b matching tangents (continuity 1), curvature (2) or also the change of
// curvature (3), leaving A forwards (backwards with reverseA) and arriving along B's direction at b (against
// it without keepBDirection); bulge scales the end speeds. Null for another continuity, a zero derivative
// or coincident points.
IwBSplineCurve* CreateBlendCurveBetween(const IwCurve* a, double ta, bool reverseA, const IwCurve* b,
                                        double tb, bool keepBDirection, int continuity, double bulge);
// From the first three derivatives of a curve by its parameter (those above order not read): the unit
// tangent and the second and third derivatives by arc length (zero above order). False for a zero first
// derivative.
bool ArcLengthDerivativesOf(const IwVector3d& d1, const IwVector3d& d2, const IwVector3d& d3, int order,
                            IwVector3d& tangent, IwVector3d& second, IwVector3d& third);
// The blend from A at ta to B at tb for curve ends: atStart says the parameter is the curve's start, so the
// blend leaves A (arrives at B) away from the curve's body. Continuity 1 to 3 as above.
IwBSplineCurve* BlendKernelCurves(const IwCurve* a, double ta, bool atStartA, const IwCurve* b, double tb,
                                  bool atStartB, int continuity, double bulge);
// The blend from A at ta to B at tb, leaving A at its end (endA) or start and reaching B at its end (endB)
// or start, so that it runs on from A and into B with the continuity (1 to 3) and bulge; null otherwise.
IwBSplineCurve* CreateBlendCurve(const IwCurve* a, double ta, bool endA, const IwCurve* b, double tb,
                                 bool endB, int continuity, double bulge);
// frame: origin at the centre, x towards P0.
bool CircleFrom3Points(const Point3d& p0, const Point3d& p1, const Point3d& p2, ParamPlane& frame,
                       double& radius);
// Angles in degrees in [0, 360), swapped when the points run clockwise in the frame.
bool ArcFrom3Points(const Point3d& p0, const Point3d& p1, const Point3d& p2, ParamPlane& frame,
                    double& radius, double& startDegrees, double& endDegrees);
int ArcSpanCount(double startDegrees, double endDegrees);
// A line along P → Q spanning the box (grown by extra × its extent at both ends); ranges gets its natural
// interval and its ends as multiples of Q − P.
IwBSplineCurve* LineCurveAcrossBox(const Point3d& p, const Point3d& q, bool fromStart,
                                   const BoundingBox3d& box, double extra, ParameterRanges* ranges);
IwBSplineCurve* LineCurveAcrossObjectBox(const Point3d& p, const Point3d& q, bool fromStart,
                                         const IwCurve* curve, double extra, ParameterRanges* ranges);
// Appends the pieces between the kinks (over 4 degrees) at interior knots; a periodic curve's seam piece is
// rejoined.
void SplitCurveAtKinks(const IwBSplineCurve* curve, std::vector<IwBSplineCurve*>& out);
// A 2D curve of the control points expressed in the frame.
IwBSplineCurve* ProjectCurveToPlane2d(const IwBSplineCurve* curve, const ParamPlane& frame);

struct SmoothPolylineArgs {
    std::vector<Point3d>* points = nullptr;
    double factor = 0.5;
    int passes = 1;
    bool keepEndTangents = false;
    bool smoothSeam = false;
};
// At least 4 points; the list is smoothed in place.
void SmoothPolyline(const SmoothPolylineArgs& args);
