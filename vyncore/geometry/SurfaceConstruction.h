// Surfaces made from curves for the surface factories: skinning through sections, closing a surface in its
// first direction, flattening nearly planar nets and Gordon surfaces through curve networks. The builders
// return new kernel surfaces in the thread's kernel context (the caller owns them), or null; they never
// change their inputs.
#pragma once

#include <vector>

class IwBSplineCurve;
class IwBSplineSurface;

// A surface through compatible curves (same degree and knots), the curves along v at increasing u; the
// degree across them is limited to count − 1. A closed ring repeats its first curve at the end of the
// list. parameters: one u value per curve, or null for parameters from the control nets.
IwBSplineSurface* SkinSurfaceThroughCurves(const std::vector<IwBSplineCurve*>& curves, int degree,
                                           bool closed, const std::vector<double>* parameters);
// Makes the surface periodic in u: its last degree-many control columns become copies of its first ones
// and the u knots are completed periodically, then it is clamped over that periodic domain (so the first
// and last columns coincide). False when it has too few columns.
bool MakeSurfaceClosed(IwBSplineSurface* surface);
// A surface whose box diagonal exceeds ten model tolerances and whose control net lies within the model
// tolerance of a plane gets its net projected onto that plane (weights kept). True when it was flattened.
bool FlattenNearlyPlanarSurface(IwBSplineSurface* surface);
// The Gordon surface through a curve network: the U curves run along u at increasing v, the V curves along
// v at increasing u. For U curve i and V curve j, uParameters[i · nV + j] is the parameter on the U curve
// where they cross and vParameters[i · nV + j] the one on the V curve. uClosed: the U curves are closed
// (the V list then repeats its first curve at its end); vClosed likewise. Rational curves (arcs) are first
// replaced by non-rational fits that keep their parameters, within a hundredth of the model tolerance. Null
// when the network cannot be interpolated.
IwBSplineSurface* CreateGordonSurface(const std::vector<IwBSplineCurve*>& uCurves,
                                      const std::vector<IwBSplineCurve*>& vCurves,
                                      const std::vector<double>& uParameters,
                                      const std::vector<double>& vParameters, bool uClosed, bool vClosed);
