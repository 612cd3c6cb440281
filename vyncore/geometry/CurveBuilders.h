// Builders of new curve objects: the standard shapes the curve factories draw and derived copies of an
// existing curve. Every builder returns a new curve outside the document with no reference taken, or null
// when the kernel refuses the geometry; inputs are never changed.
#pragma once

#include <vector>

#include "geometry/BaseLine3D.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CurveEditing.h"
#include "kernel/geom/IwExtent.h"

class Curve;
class GeomObjectBase;
class IwBSplineCurve;

// Shapes.
Curve* CreateRegularPolygonObject(const ParamPlane& plane, double radius, int sides, bool circumscribed);
Curve* CreateStarPolygonObject(const ParamPlane& plane, double outerRadius, double innerRadius, int points);
Curve* CreateRectangleObject(const ParamPlane& plane, double width, double height);
Curve* CreateRoundedRectangleObject(const ParamPlane& plane, double width, double height, double radius);
Curve* CreateLineObject(const Point3d& start, const Point3d& end);
Curve* CreateLineObjectFromLine(const Line3d& line);
Curve* CreateCircleObject(const ParamPlane& plane, double radius, GeomObjectBase* propertySource);
Curve* CreateArcObject(const ParamPlane& plane, double radius, double startDegrees, double endDegrees,
                       GeomObjectBase* propertySource);
// Counter-clockwise from the first point through the second to the third.
Curve* CreateArcObjectThroughPoints(const Point3d& first, const Point3d& through, const Point3d& last,
                                    GeomObjectBase* propertySource);
Curve* CreateEllipseObject(const ParamPlane& frame, double radiusX, double radiusY);
Curve* CreateClosedCurveFromControlPoints(const Point3d* points, int count, int degree);
Curve* CreateClosedRationalCurveFromControlPoints(const HomogeneousPoint* points, int count, int degree);
Curve* CreateCurveObjectFromIwCurve(IwBSplineCurve* curve, GeomObjectBase* propertySource, bool doNotOwn,
                                    bool keepForm);

// Derived copies (the source passes its properties on).
Curve* CreateReversedCurveObject(const Curve* curve);
Curve* CreateTransformedCurveObject(const Curve* curve, const Matrix4d& matrix);
// The part inside [lo, hi], segments kept; null when nothing is left.
Curve* CreateCurveObjectSplitAt(const Curve* curve, const IwExtent1d& interval);
void SplitCurveObjectAtParameters(const Curve* curve, std::vector<double> parameters,
                                  std::vector<Curve*>& out);
Curve* InsertCurveBreak(const Curve* curve, double t);
Curve* CreateClampedSegmentsCopy(const Curve* curve);
Curve* MergeCollinearLineSegments(const Curve* curve);
Curve* CreateExactLineSegmentsCopy(const Curve* curve);
Curve* CreateLengthParameterizedCopy(const Curve* curve);
// Kernel curves meeting end to end (taken over) as one curve; neighbours within 3 degrees of tangent are
// joined into one segment. Null when there is no curve.
Curve* JoinCurvesToObject(std::vector<IwBSplineCurve*> curves);
