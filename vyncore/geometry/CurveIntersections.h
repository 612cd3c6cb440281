// Where curves meet each other and planes, the cleaning of split parameters, and a search for curve
// parameters that minimise a caller's quantity. Functions append to parameter lists and never clear them.
#pragma once

#include <vector>

#include "geometry/BaseParamPlane.h"
#include "geometry/PlaneEquation.h"
#include "kernel/geom/IwSolution.h"

class Curve;
class GeomObjectBase;
class IwBrep;
class IwCurve;
class IwBSplineCurve;
class IwFace;

// For every point solution its first parameter to A (its second to B); for every overlap its start and end.
void CollectSolutionParameters(const IwSolutionArray& solutions, std::vector<double>& outA,
                               std::vector<double>* outB = nullptr);

// Intersections of A and B within the tolerance of their boxes (none for the same curve); B's parameters
// go to outB when it is given.
void FindCurveCurveIntersectionParameters(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                                          std::vector<double>* outB = nullptr);
// Intersections as seen along the frame's z axis: both curves flattened onto the frame's plane; A's
// parameters only (none for the same curve).
void FindApparentIntersectionParameters(const IwCurve* a, const IwCurve* b, const ParamPlane& frame,
                                        std::vector<double>& outA);
// Where the curve pierces or touches the face, or any face of the B-rep, within the tolerance of their boxes.
void FindCurveFaceIntersectionParameters(const IwCurve* curve, const IwFace* face, std::vector<double>& out);
void FindCurveBRepIntersectionParameters(const IwCurve* curve, IwBrep* brep, std::vector<double>& out);
// Places where A and B cross; touching places and overlapping stretches are not crossings, except at the
// curves' ends.
void FindCurveCurveCrossings(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                             std::vector<double>& outB);
void FindCurvePlaneIntersectionParameters(const IwCurve* curve, const PlaneEquation& plane,
                                          std::vector<double>& out);
// The kernel curve against a plane and against another kernel curve (intersections within the tolerance of
// their boxes); appended.
void IntersectKernelCurvePlane(const IwCurve* curve, const PlaneEquation& plane, std::vector<double>& out);
void IntersectKernelCurves(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                           std::vector<double>& outB);
// Parameter pairs where the two curves come closest: their intersections, and the pair of the closest
// approach when they do not meet; in matching order, appended.
void FindClosestRailPoints(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                           std::vector<double>& outB);
// A curve against another curve (each segment pair), a B-rep or a face; other kinds add nothing. With
// allowApparent and no real interior crossing of two curves, the crossings seen along the frame's z axis
// are added too (unless both curves lie in the frame's plane).
void GetCurveIntersectionParameters(const Curve* curve, const GeomObjectBase* other, bool allowApparent,
                                    const ParamPlane& frame, std::vector<double>& out);
void GetCurveIntersectionParameters(const Curve* curve, const GeomObjectBase* other,
                                    std::vector<double>& out);
// Where the curve meets itself (both parameters of each place); the seam of a closed curve does not count.
void GetCurveSelfIntersectionParameters(const Curve* curve, std::vector<double>& out);
void GetCurvePlaneIntersectionParameters(const Curve* curve, const PlaneEquation& plane,
                                         std::vector<double>& out);
// Snaps, sorts and merges the parameters; true when splitting there would cut the curve.
bool PrepareSplitParameters(std::vector<double>& parameters, const Curve* curve);

class CurveParameterObjective {
public:
    virtual double Value(const std::vector<const IwCurve*>& curves,
                         const std::vector<double>& parameters) = 0;
    virtual bool Accept(const std::vector<const IwCurve*>& curves, const std::vector<double>& parameters) = 0;

protected:
    ~CurveParameterObjective() = default;
};
// parameters: one start value per curve in, the minimising values out (unchanged on false).
bool MinimizeOverCurveParameters(const std::vector<const IwCurve*>& curves, std::vector<double>& parameters,
                                 CurveParameterObjective& objective);
