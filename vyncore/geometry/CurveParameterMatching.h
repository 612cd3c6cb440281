// Curves refitted onto one shared parameterisation and knot vector, each within a tolerance of the curve it
// replaces, for the surfaces built through several curves (loft, sweep, network, blend) and the refit of the
// rebuild factory. The curves are divided into corresponding sections; each span between sections is
// refined until a cubic fit through its samples stays within the tolerance, the sample parameterisations of
// all curves are averaged into one, every curve is fitted on it and the results are made compatible. A
// curve that collapses to a point takes part as a point and gets a point-like result. Kernel curves only;
// results are new curves owned by the caller.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Text.h"

class IwBSplineCurve;
class IwCurve;
class IwExtent1d;

// The profile synch option text: "Exact" 0, "Refit" 1, "NumPoints" 3 (any case); any other text 2.
int ParseProfileSynchType(platform::WStringView text);
// False when limit is non-zero and below the number of knots, or when an interior knot has full
// multiplicity; otherwise true when consecutive distinct knots lie at least 0.001 of the interval apart.
bool HasDistinctKnots(const IwBSplineCurve* curve, std::size_t limit);

// Compatible refits with each curve's own interval ends as its only sections. out gets one curve per input
// only on success.
bool MatchCurveParameterizations(const std::vector<IwBSplineCurve*>& curves, double tolerance, int mode,
                                 std::vector<IwBSplineCurve*>& out);
// sections: n rows of k parameters (row i for curve i), k >= 2. Kinks inside a span become further sections
// of every curve. sectionParameters: the common parameter of each input section. out gets the results in
// input order only on success.
bool FitCurvesCompatible(const std::vector<IwBSplineCurve*>& curves, const std::vector<double>& sections,
                         std::size_t k, std::size_t n, double tolerance, int mode, bool skipCheck,
                         std::vector<double>& sectionParameters, std::vector<IwBSplineCurve*>& out);
// Two rails fitted compatibly through corresponding parameter lists of one length (at least 1).
bool MatchRailParameterizations(const IwBSplineCurve* railA, const IwBSplineCurve* railB,
                                const std::vector<double>& parametersA,
                                const std::vector<double>& parametersB, double tolerance,
                                IwBSplineCurve*& resultA, IwBSplineCurve*& resultB,
                                std::vector<double>& sectionParameters);

// The steps, for the engine's neighbours and tests.
// table: n rows of m section parameters. commonParameters: the shared parameter of every sample.
bool FitCompatibleCurvesCore(const std::vector<IwBSplineCurve*>& curves, const std::vector<double>& table,
                             std::size_t m, double tolerance, int mode, bool skipCheck,
                             std::vector<double>& sectionParameters, std::vector<IwBSplineCurve*>& out);
// Arc-length fractions in (0, 1) inside the span at which its samples make a fit within tolerance; sorted.
void FindSpanFractions(const IwBSplineCurve* span, double tolerance, int mode, bool skipCheck,
                       std::vector<double>& fractions);
// The fit of A over ia against B over ib: B comes within t of every point of A. A refused measurement
// counts as outside.
bool IsFitWithinTolerance(const IwCurve* a, const IwExtent1d& ia, const IwCurve* b, const IwExtent1d& ib,
                          double tolerance);
