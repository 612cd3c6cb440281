// Closest points and intersections of curves by their Bezier pieces: boxes of the control polygons prune,
// pairs of pieces are halved until they can meet at most once (their tangent cones apart, or both within
// tolerance of straight), and Newton's method polishes the answer.
#pragma once

#include "kernel/IwTypes.h"
#include "kernel/geom/IwExtent.h"
#include "kernel/geom/IwSolution.h"
#include "kernel/geom/IwVector.h"

#include <vector>

class IwCurve;

struct IwCurveCandidate {
    double t = 0;
    double distance = 0;
};

// Local minima of the distance from the point to the curve over the interval, each within tolerance of
// the smallest distance (the interval's ends included). False for an empty curve or interval.
bool IwFindClosestParameters(const IwCurve& curve, const IwExtent1d& interval, const IwPoint3d& point,
                             double tolerance, std::vector<IwCurveCandidate>& out);

// Where two curves come within tolerance of each other: isolated places and overlapping stretches.
struct IwCurveMeeting {
    bool overlap = false;
    double a0 = 0, b0 = 0; // parameters on the first and second curve (the start of an overlap)
    double a1 = 0, b1 = 0; // the end of an overlap (equal to the start for a place)
    double distance = 0;
};

// The closest places of A over ia and B over ib: every local minimum of their distance within tolerance of
// the smallest, in increasing parameter of A. False for an empty curve.
bool IwFindClosestCurvePair(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                            double tolerance, std::vector<IwCurveMeeting>& out);
// The meetings of A over ia and B over ib in increasing parameter of A. False for an empty curve.
bool IwIntersectCurves(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                       double tolerance, std::vector<IwCurveMeeting>& out);
// The places where the curve meets itself (a0 < b0; an overlap of the curve with itself likewise); the
// shared ends of neighbouring pieces do not count, the two ends of a closed curve do.
bool IwIntersectCurveSelf(const IwCurve& curve, const IwExtent1d& interval, double tolerance,
                          std::vector<IwCurveMeeting>& out);

// The meetings as kernel solutions, appended (at most the context's solution limit): places are
// IW_ST_POINT solutions, overlaps IW_ST_INTERVAL ones from m_vStart to m_vEnd; both carry (t0, t1, x, y, z)
// with the point on the first curve. Fail for an empty curve or a reversed interval.
IwStatus IwCurveIntersect(const IwCurve& a, const IwExtent1d& ia, const IwCurve& b, const IwExtent1d& ib,
                          double tolerance, IwSolutionArray& solutions);
IwStatus IwCurveSelfIntersect(const IwCurve& curve, const IwExtent1d& interval, double tolerance,
                              IwSolutionArray& solutions);
