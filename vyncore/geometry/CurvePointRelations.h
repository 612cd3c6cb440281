// Where curves stand in a tangent or perpendicular relation to a point or to each other: tangent lines
// through a point, feet of perpendiculars from a point, and the local two-curve solves for a common tangent
// line and a common perpendicular (Newton on both parameters from a start near the answer).
#pragma once

#include <vector>

#include "geometry/BasePoint3D.h"

class IwCurve;

// Appends the parameters (over the natural interval) at which the curve's tangent line passes through the
// point within the angular tolerance (radians). Planar configurations are solved to full precision.
void FindTangentParametersFromPoint(const IwCurve* curve, const Point3d& point, double tolerance,
                                    std::vector<double>& out);
// Appends the parameters of every foot of a perpendicular from the point to the curve (local extrema of
// the distance, the interval ends excluded unless perpendicular there).
void FindPerpendicularParametersFromPoint(const IwCurve* curve, const Point3d& point, double tolerance,
                                          std::vector<double>& out);

// A line tangent to both curves: from (ta, tb), solves n.(A' x d) = 0 and n.(B' x d) = 0 with d = B - A and
// n the normal of the plane both curves lie in. False (parameters unchanged) without convergence.
bool SolveTwoCurveTangency(const IwCurve* a, const IwCurve* b, const Point3d& planeNormal, double tolerance,
                           double& ta, double& tb);
// A segment perpendicular to both curves: from (ta, tb), solves d.A' = 0 and d.B' = 0.
bool SolveTwoCurvePerpendicularity(const IwCurve* a, const IwCurve* b, double tolerance, double& ta,
                                   double& tb);
