/*
 * Passes point fitting on to the curve building, editing and library code, adding little beyond
 * gathering the fit's arguments into one struct.
 */
#include "geometry/CurveFitting.h"

#include "geometry/CurveBuilding.h"
#include "geometry/CurveEditing.h"
#include "geometry/NLib.h"

bool ChordParameters(const Point3d* points, std::size_t count, int mode, std::vector<double>& parameters) {
    return FitCurveParameters(points, count, mode, parameters);
}

IwBSplineCurve* FitCurveToPoints(const Point3d* points, const unsigned char* corners,
                                 const double* parameters, int count, int degree, bool periodic, int mode,
                                 const Point3d* endTangents) {
    InterpolateCurveWithKinksArgs args;
    args.points = points;
    args.corners = corners;
    args.parameters = parameters;
    args.count = count;
    args.degree = degree;
    args.closed = periodic;
    args.parameterisation = mode;
    // A periodic fit has no free ends to hold a direction, so end tangents given with one are
    // dropped without an error.
    args.endTangents = periodic ? nullptr : endTangents;
    return InterpolateCurveWithKinks(args);
}

IwBSplineCurve* ClosedCurveFromControlPoints(const Point3d* points, int count, int degree) {
    return PeriodicCurveFromControlPoints(points, count, degree);
}

void MakeCurvePeriodic(IwBSplineCurve* curve, bool fromEnd) {
    WrapPeriodicControlPoints(curve, fromEnd);
}
