// The bridge between our curves and surfaces and OpenCASCADE's Geom handles.
#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

class IwContext;
class IwCurve;
class IwSurface;

// The OpenCASCADE form of a 3D curve, a UV curve (its x and y) and a surface; null when there is none.
Handle(Geom_Curve) IwOcctCurve3d(const IwCurve* pCurve);
Handle(Geom2d_Curve) IwOcctCurve2d(const IwCurve* pCurve);
Handle(Geom_Surface) IwOcctSurfaceOf(const IwSurface* pSurface);

// New curves and surfaces in crContext from OpenCASCADE geometry (analytic kinds are kept). A curve's range
// [dFirst, dLast] (its edge's, when dFirst < dLast) bounds the B-spline form of a kept kind.
IwCurve* IwCurveFromOcct(IwContext& crContext, const Handle(Geom_Curve) & hCurve, double dFirst = 0,
                         double dLast = 0);
IwCurve* IwCurveFromOcct2d(IwContext& crContext, const Handle(Geom2d_Curve) & hCurve, double dFirst = 0,
                           double dLast = 0);
IwSurface* IwSurfaceFromOcct(IwContext& crContext, const Handle(Geom_Surface) & hSurface);

// Copies in crContext, attributes following their copy rules.
IwCurve* IwCopyCurve(IwContext& crContext, const IwCurve* pCurve);
IwSurface* IwCopySurface(IwContext& crContext, const IwSurface* pSurface);
void IwDeleteCurve(IwCurve* pCurve);
void IwDeleteSurface(IwSurface* pSurface);
