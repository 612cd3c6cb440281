// Where curves meet each other and planes, the cleaning of split parameters, and a search for curve
// parameters that minimise a caller's quantity. Functions append to parameter lists and never clear them.
#pragma once

#include <vector>

#include "geometry/PlaneEquation.h"

class Curve;
class GeomObjectBase;
class IwCurve;
class IwBSplineCurve;

// Intersections of A and B within the tolerance of their boxes (none for the same curve); B's parameters
// go to outB when it is given.
void FindCurveCurveIntersectionParameters(const IwCurve* a, const IwCurve* b, std::vector<double>& outA,
                                          std::vector<double>* outB = nullptr);
void FindCurvePlaneIntersectionParameters(const IwCurve* curve, const PlaneEquation& plane,
                                          std::vector<double>& out);
// A curve against another curve object (each segment pair); other kinds add nothing.
void GetCurveIntersectionParameters(const Curve* curve, const GeomObjectBase* other,
                                    std::vector<double>& out);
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
