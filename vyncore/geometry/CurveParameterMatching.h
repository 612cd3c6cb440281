// Section curves refitted over one common parameterisation, so that surface builders can join them.
#pragma once

#include <vector>

class IwBSplineCurve;

// Fits every curve by a cubic over one knot vector on [0, 1] (uniform spans, as few as the tolerance
// allows, at most 256), each curve parameterised by its normalised arc length (byArcLength) or by its own
// normalised parameter, its ends kept exactly. out gets one new curve per input (the caller owns them) only
// when every fit lies within tolerance of its curve at the matched parameters; else it is left alone.
bool MatchCurveParameterizations(const std::vector<IwBSplineCurve*>& curves, double tolerance,
                                 bool byArcLength, std::vector<IwBSplineCurve*>& out);
