// Section-curve orientation: which way each curve of a series runs and where a closed curve starts, so that
// loft, sweep and blend get sections that run the same way and start at matching points.
#pragma once

#include <cstddef>
#include <vector>

class Curve;
class IwBSplineCurve;

struct CurveOrientationData {
    bool flipped = false;
    // The start of a closed curve as a fraction of its domain; 0 for open curves.
    double seam = 0;
};

// One record per curve: open series by their end points, closed series by their seams.
void OrientSectionCurves(const std::vector<Curve*>& curves, std::vector<CurveOrientationData>& out);
// The default records of a series (OrientSectionCurves), under the name the sweep uses.
inline void GetCurveEndPairs(const std::vector<Curve*>& curves, std::vector<CurveOrientationData>& out) {
    OrientSectionCurves(curves, out);
}
void AlignClosedCurveSeams(const std::vector<Curve*>& curves, std::vector<CurveOrientationData>& out);
// The record of next that best matches previous taken with its record; out is left alone when previous
// cannot be re-seamed.
void AlignSeam(const Curve* previous, const CurveOrientationData& previousRecord, const Curve* next,
               CurveOrientationData& out);
// For closed curves of as many segments as each other: the record of next whose start segment and direction
// put its segment starts nearest to those of previous taken with its record; the seam is the chosen
// segment's start. Nothing for other counts.
void AlignSegmentedSeam(const Curve* previous, const CurveOrientationData& previousRecord, const Curve* next,
                        CurveOrientationData& out);
// A closed curve started at t (same shape and direction, one segment per piece); a plain copy when t is an
// end of the domain; null when it cannot be made.
Curve* ReseamCurveObject(const Curve* curve, double t);
// Gives section curves one degree and one knot vector: mode 0 by the toolkit with knot removal, mode 2 the
// same when every curve's knots are clean and stay few, mode 3 by rebuilding each through pointCount (at
// least 4) equal-length points on [0, 1]; otherwise, or when those fail, by the exact compatibility at 10 ×
// the tolerance. The vector owns its curves; they are replaced (the old ones deleted) only on success.
bool MakeSectionCurvesCompatible(std::vector<IwBSplineCurve*>& curves, double tolerance, int mode,
                                 int pointCount);

// The kernel curves of a section's segments, oriented by its record: a closed curve started at its
// normalised seam (CollectSegmentsFromParameter), the list reversed (and each curve reversed) when flipped.
// Appended; the caller owns them. False when the curve cannot be re-seamed (nothing appended).
bool CollectRailSegments(const Curve* curve, const CurveOrientationData& record,
                         std::vector<IwBSplineCurve*>& out);

// Closed curves of equally many segments (above one): the record of B and the index of its seam segment
// that line B's segments up with A's taken from A's start segment in A's direction.
void MatchClosedCurveSeam(const Curve* a, const CurveOrientationData& aOrientation, std::size_t aStartSegment,
                          const Curve* b, CurveOrientationData& bOrientation, std::size_t& bSeamSegment);
// Copies of the curve's segments from the parameter t on, wrapping round a closed curve, with contiguous
// intervals: from the segment starting at t, or (reorder) a full circle turned to start at t, or the
// segment holding t cut there with its pieces at both ends of the run (a single smooth closed segment
// gets its seam moved to t instead). Appended; false when nothing could be made.
bool CollectSegmentsFromParameter(const Curve* curve, double t, bool reorder,
                                  std::vector<IwBSplineCurve*>& out);
// One new curve object of those segments, taking the curve's properties; null when there are none.
Curve* CreateCurveWithSeamNear(const Curve* curve, double t, bool reorder);

// Kernel segment runs (vectors of curves the caller owns).
// Each curve's interval moved to start where the previous one ends.
void MakeIntervalsContiguous(const std::vector<IwBSplineCurve*>& curves);
// The order reversed and every curve's parameterisation reversed.
void ReverseCurveRun(std::vector<IwBSplineCurve*>& curves);
// The largest number of distinct knots among the curves.
std::size_t MaxUniqueKnotCount(const std::vector<IwBSplineCurve*>& curves);
// Every curve deleted, the vector emptied.
void DeleteCurveRun(std::vector<IwBSplineCurve*>& curves);
// Kernel curves for surface building from section curves oriented by their records (used as they are when
// there is not one record per curve), made compatible by the mode; for sections of equally many segments
// each segment index is matched on its own over [i, i + 1] and the joints 1, 2, … go to parameters. On any
// failure false, and curves and parameters are left as they were.
bool PrepareSectionCurves(const std::vector<Curve*>& curves, const std::vector<CurveOrientationData>& records,
                          double tolerance, int mode, int pointCount, std::vector<IwBSplineCurve*>& out,
                          std::vector<double>& parameters);
