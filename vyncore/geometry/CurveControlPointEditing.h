// Curve edits through control points (grips) and the lengthening of open curves with lines. Every
// operation returns a new curve with the source's properties, or null; the source never changes.
#pragma once

#include <vector>

#include "geometry/BaseMatrix.h"
#include "geometry/BasePoint3D.h"
#include "geometry/CComClassPtr.h"

class Curve;
class GeomObjectBase;

// The curve rebuilt with new grip positions (one per grip of GetControlPoints); null when the count differs.
Curve* CreateCurveWithControlPointList(const Curve* curve, const std::vector<Point3d>& grips);
// Each segment's kernel curve (not its editable form) with its control points replaced in place from the
// list, segment by segment, neighbours sharing their joint grip (a closed curve's list may leave out its
// closing grip); weights and knots kept. Null when the list is shorter than the segments need or a segment
// cannot be set.
Curve* CreateCurveWithSegmentControlPoints(const Curve* curve, const std::vector<Point3d>& grips);
// The selected grips transformed; null when no grip or every grip is selected.
Curve* TransformSelectedControlPoints(const Curve* curve, const Matrix4d& matrix);
// The curve without one grip; null when it cannot be removed (a curve keeps at least 2 grips).
Curve* DeleteCurveControlPoint(const Curve* curve, int grip);
// out: the curve with every selected grip removed, last grip first; the last good result when a removal
// fails (null when none succeeded).
void DeleteSelectedCurveControlPoints(const Curve* curve, CComClassPtr<Curve>& out);
// Lines of the given length at the chosen ends, given intervals outside the curve's domain so that the old
// parameters keep their places; an end line segment is lengthened instead.
Curve* ExtendCurveEndsWithLines(const Curve* curve, bool atStart, bool atEnd, double length);
// Both curves extended (a one-arc curve to its full circle, others by lines of 100 × the union box
// diagonal; closed curves as they are) and their meeting point nearest the picks (else the first).
bool FindCurveExtensionIntersection(const Curve* a, const Curve* b, CComClassPtr<Curve>& extendedA,
                                    CComClassPtr<Curve>& extendedB, bool& found, double& ta, double& tb);
// The part of the extended curve (or of the source arc) to keep on the picked side of the meeting point.
Curve* CutExtendedCurveAtParameter(const Curve* extended, double t, const Curve* source);
// Two open curves trimmed or extended to meet each other.
bool ExtendCurvesToEachOther(const Curve* a, const Curve* b, CComClassPtr<Curve>& outA,
                                CComClassPtr<Curve>& outB);
// An open curve extended or trimmed to the boundary nearest its picked end (or its middle).
bool ExtendCurveToBoundaries(const Curve* curve, const std::vector<const GeomObjectBase*>& boundaries,
                             CComClassPtr<Curve>& out);
