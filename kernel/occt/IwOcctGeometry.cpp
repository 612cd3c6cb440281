/*
 * Carries geometry between our classes and OpenCASCADE handles in both directions. Coming in,
 * trimming is peeled off first, then a conversion to our own form is tried for the kinds it suits,
 * and what is left is wrapped with its OpenCASCADE handle in IwOcctCurve or IwOcctSurface. A
 * converted surface must also pass a point comparison before it is returned. The copy and delete
 * functions manage the objects made this way.
 */
#include "kernel/occt/IwOcctGeometry.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctCurve.h"
#include "kernel/occt/IwOcctSurface.h"

Handle(Geom_Curve) IwOcctCurve3d(const IwCurve* pCurve) {
    return pCurve ? pCurve->GetGeomCurve() : Handle(Geom_Curve)();
}

Handle(Geom2d_Curve) IwOcctCurve2d(const IwCurve* pCurve) {
    return pCurve ? pCurve->GetGeom2dCurve() : Handle(Geom2d_Curve)();
}

Handle(Geom_Surface) IwOcctSurfaceOf(const IwSurface* pSurface) {
    return pSurface ? pSurface->GetGeomSurface() : Handle(Geom_Surface)();
}

// B-splines take our B-spline form; other kinds are kept as they are, with their B-spline form over the
// range.
IwCurve* IwCurveFromOcct(IwContext& crContext, const Handle(Geom_Curve) & hCurve, double dFirst,
                         double dLast) {
    if (hCurve.IsNull())
        return nullptr;
    Handle(Geom_Curve) h = hCurve;
    // The kind tests below need the basis curve. Trimming keeps its parameters, so dFirst and
    // dLast still fit.
    while (h->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
        h = Handle(Geom_TrimmedCurve)::DownCast(h)->BasisCurve();
    // The range is not used here, so the whole B-spline is taken; a null result falls through to
    // the wrapper.
    if (h->IsKind(STANDARD_TYPE(Geom_BSplineCurve)))
        if (IwCurve* pCurve = IwCurve::CreateFromGeom(crContext, h))
            return pCurve;
    return new IwOcctCurve(crContext, h, dFirst, dLast);
}

IwCurve* IwCurveFromOcct2d(IwContext& crContext, const Handle(Geom2d_Curve) & hCurve, double dFirst,
                           double dLast) {
    if (hCurve.IsNull())
        return nullptr;
    Handle(Geom2d_Curve) h = hCurve;
    while (h->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve)))
        h = Handle(Geom2d_TrimmedCurve)::DownCast(h)->BasisCurve();
    // As in the 3D case, a B-spline is taken whole and a failed conversion ends in the wrapper.
    if (h->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)))
        if (IwCurve* pCurve = IwCurve::CreateFromGeom2d(crContext, h))
            return pCurve;
    return new IwOcctCurve(crContext, h, dFirst, dLast);
}

namespace {
// Our form must give the same point at the same (u, v), or the face's UV curves would not fit it.
bool SameParametrisation(const IwSurface* pSurface, const Handle(Geom_Surface) & h,
                         const IwExtent2d& crDomain) {
    Handle(Geom_Surface) hOurs = pSurface->GetGeomSurface();
    if (hOurs.IsNull())
        return false;
    const IwExtent1d& u = crDomain.GetUInterval();
    const IwExtent1d& v = crDomain.GetVInterval();
    // The tolerance grows with the largest corner distance from the origin and is never below
    // 1e-9: a corner 500 away allows 5e-7.
    double dScale = 1;
    for (double a : {0.0, 1.0})
        for (double b : {0.0, 1.0})
            dScale = std::max(dScale, h->Value(u.Evaluate(a), v.Evaluate(b)).XYZ().Modulus());
    for (double a : {0.1, 0.5, 0.9})
        for (double b : {0.2, 0.6, 0.95})
            if (h->Value(u.Evaluate(a), v.Evaluate(b)).Distance(hOurs->Value(u.Evaluate(a), v.Evaluate(b))) >
                1e-9 * dScale)
                return false;
    return true;
}
} // namespace

IwSurface* IwSurfaceFromOcct(IwContext& crContext, const Handle(Geom_Surface) & hSurface) {
    if (hSurface.IsNull())
        return nullptr;
    Handle(Geom_Surface) h = hSurface;
    while (h->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
        h = Handle(Geom_RectangularTrimmedSurface)::DownCast(h)->BasisSurface();
    double u0, u1, v0, v1;
    h->Bounds(u0, u1, v0, v1);
    const double kBig = 1e5;
    // Infinite bounds are cut to a finite range the samples can be taken from: a plane gets [-1e5,
    // 1e5] both ways, a cylinder keeps 0 to 2 pi in u.
    IwExtent2d sDomain(std::max(u0, -kBig), std::max(v0, -kBig), std::min(u1, kBig), std::min(v1, kBig));
    bool bOwnKind =
        h->IsKind(STANDARD_TYPE(Geom_Plane)) || h->IsKind(STANDARD_TYPE(Geom_CylindricalSurface)) ||
        h->IsKind(STANDARD_TYPE(Geom_ConicalSurface)) || h->IsKind(STANDARD_TYPE(Geom_SphericalSurface)) ||
        h->IsKind(STANDARD_TYPE(Geom_BSplineSurface));
    if (bOwnKind)
        if (IwSurface* pSurface = IwSurface::CreateFromGeom(crContext, h, &sDomain)) {
            if (SameParametrisation(pSurface, h, sDomain))
                return pSurface;
            // Not yet handed to anyone, so it is freed here; the wrapper below keeps h and with it
            // the same (u, v).
            delete pSurface;
        }
    return new IwOcctSurface(crContext, h, sDomain);
}

IwCurve* IwCopyCurve(IwContext& crContext, const IwCurve* pCurve) {
    IwCurve* pCopy = nullptr;
    // A null source skips the copy and returns the null pCopy.
    if (pCurve && pCurve->Copy(crContext, pCopy) != IW_SUCCESS)
        return nullptr;
    return pCopy;
}

IwSurface* IwCopySurface(IwContext& crContext, const IwSurface* pSurface) {
    IwSurface* pCopy = nullptr;
    if (pSurface && pSurface->Copy(crContext, pCopy) != IW_SUCCESS)
        return nullptr;
    return pCopy;
}

// Callers that see only the header's forward declaration can delete through here, where the class
// is complete.
void IwDeleteCurve(IwCurve* pCurve) {
    delete pCurve;
}

void IwDeleteSurface(IwSurface* pSurface) {
    delete pSurface;
}
