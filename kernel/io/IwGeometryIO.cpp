/*
 * Encodes the kernel's curves, surfaces and persistent attributes as tagged bytes and rebuilds
 * them. A curve or surface starts with a tag byte that picks its body, and its attributes follow;
 * a null one is the tag alone. B-spline kinds go out as plain records, some surfaces as a frame
 * with their sizes, and the rest as OpenCASCADE geometry, whose Put and Get functions recurse
 * through trimmed, offset and swept kinds. A Get function reads the same fields in the same order
 * as its Put. The readers test values before constructors see them and throw IwFormatError on bad
 * ones.
 */
#include "kernel/io/IwGeometryIO.h"

#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include "kernel/IwProgramAttributes.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCircle.h"
#include "kernel/geom/IwCone.h"
#include "kernel/geom/IwCylinder.h"
#include "kernel/geom/IwLine.h"
#include "kernel/geom/IwOffsetSurface.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/geom/IwSphere.h"
#include "kernel/occt/IwOcctCurve.h"
#include "kernel/occt/IwOcctSurface.h"

#include <algorithm>
#include <cmath>

namespace {

// Counted from 0 at the outermost, so nine levels pass and the tenth throws. The count runs on
// from a surface into its basis curve. The writers keep the same limit, so what they write is not
// refused for its depth on reading, and damaged data cannot drive the recursion deeper.
constexpr int kMaxDepth = 8;   // nesting of offset, trimmed and swept kinds
// Bounds the B-spline degrees directly, and the Bezier kinds through their pole count, at most
// degree + 1 = 26.
constexpr int kMaxDegree = 25; // OpenCASCADE's limit
constexpr size_t kPoint2 = 16; // bytes of a 2D point
constexpr size_t kPoint3 = 24; // bytes of a 3D point

// ---- attributes ----

enum : uint32_t {
    // These ids go into the data and come back in the switch of IwReadAttributes. Changing one
    // would make attributes already written under it be skipped as unknown.
    kAttrStoredId = 10004,
    kAttrFlags = 10005,
    kAttrCutter = 10006,
    kAttrRecord = 10007,
    kAttrReversed = 10008,
    kAttrInset = 10009
};

// ---- small value helpers ----

void PutXYZ(IwByteWriter& w, const gp_XYZ& p) {
    w.PutF64(p.X()), w.PutF64(p.Y()), w.PutF64(p.Z());
}
void PutXY(IwByteWriter& w, const gp_XY& p) {
    w.PutF64(p.X()), w.PutF64(p.Y());
}
gp_XYZ GetXYZ(IwByteReader& r) {
    // Read into variables to fix the order x, y, z, which the arguments of one constructor call
    // would leave open.
    double x = r.GetFinite(), y = r.GetFinite(), z = r.GetFinite();
    return gp_XYZ(x, y, z);
}
gp_XY GetXY(IwByteReader& r) {
    double x = r.GetFinite(), y = r.GetFinite();
    return gp_XY(x, y);
}
// Directions are unit vectors of what was read. Components so large that the length overflows are
// scaled down first: dividing by an infinite length would give a null direction that no longer reads.
gp_Dir GetDir(IwByteReader& r) {
    gp_XYZ d = GetXYZ(r);
    // A length below 1e-12 counts as null. An infinite length passes this test and is dealt with
    // by the scaling.
    if (d.Modulus() < 1e-12)
        throw IwFormatError("null direction");
    // The squares inside Modulus overflow once a component passes about 1e154: (1e200, 0, 0) has
    // infinite length, and divided by its largest component it becomes (1, 0, 0). After the
    // division the length lies between 1 and the square root of 3.
    if (!std::isfinite(d.Modulus()))
        d /= std::max({std::abs(d.X()), std::abs(d.Y()), std::abs(d.Z())});
    return gp_Dir(d);
}
gp_Dir2d GetDir2d(IwByteReader& r) {
    gp_XY d = GetXY(r);
    if (d.Modulus() < 1e-12)
        throw IwFormatError("null direction");
    // As in 3D: (3e200, 4e200) becomes (0.75, 1), which gp_Dir2d then normalises to (0.6, 0.8).
    if (!std::isfinite(d.Modulus()))
        d /= std::max(std::abs(d.X()), std::abs(d.Y()));
    return gp_Dir2d(d);
}
double GetPositive(IwByteReader& r) {
    double v = r.GetFinite();
    // Zero fails as well as negative values. Radii, focal lengths and weights are read through
    // here.
    if (!(v > 0))
        throw IwFormatError("value not positive");
    return v;
}
bool GetFlag(IwByteReader& r) {
    uint8_t b = r.GetU8();
    // Values above 1 are refused and not taken as true, so a reader that has lost its place in the
    // data is more likely to be noticed early.
    if (b > 1)
        throw IwFormatError("bad flag");
    return b != 0;
}

void PutAx2(IwByteWriter& w, const gp_Ax2& a) {
    // The Y axis is not stored: a gp_Ax2 is right-handed, so Y follows from the main and X
    // directions.
    PutXYZ(w, a.Location().XYZ()), PutXYZ(w, a.Direction().XYZ()), PutXYZ(w, a.XDirection().XYZ());
}
gp_Ax2 GetAx2(IwByteReader& r) {
    gp_Pnt p(GetXYZ(r));
    gp_Dir n = GetDir(r), x = GetDir(r);
    // IsParallel also holds for opposite directions. If the two axes span no plane, no frame can
    // be derived from them.
    if (n.IsParallel(x, 1e-9))
        throw IwFormatError("parallel axes");
    return gp_Ax2(p, n, x);
}
void PutAx3(IwByteWriter& w, const gp_Ax3& a) {
    PutXYZ(w, a.Location().XYZ()), PutXYZ(w, a.Direction().XYZ()), PutXYZ(w, a.XDirection().XYZ());
    // A gp_Ax3 may be left-handed, for instance after a mirror, and the two stored directions
    // alone don't show it.
    w.PutU8(a.Direct() ? 1 : 0);
}
gp_Ax3 GetAx3(IwByteReader& r) {
    gp_Pnt p(GetXYZ(r));
    gp_Dir n = GetDir(r), x = GetDir(r);
    if (n.IsParallel(x, 1e-9))
        throw IwFormatError("parallel axes");
    gp_Ax3 a(p, n, x);
    // The constructor gives a right-handed system; a zero flag turns Y round to restore the
    // left-handed one.
    if (!GetFlag(r))
        a.YReverse();
    return a;
}
void PutAx22d(IwByteWriter& w, const gp_Ax22d& a) {
    // Both axes are stored, since a 2D frame may turn either way: x = (1, 0) can go with y = (0,
    // 1) or (0, -1).
    PutXY(w, a.Location().XY()), PutXY(w, a.XDirection().XY()), PutXY(w, a.YDirection().XY());
}
gp_Ax22d GetAx22d(IwByteReader& r) {
    gp_Pnt2d p(GetXY(r));
    gp_Dir2d x = GetDir2d(r), y = GetDir2d(r);
    if (x.IsParallel(y, 1e-9))
        throw IwFormatError("parallel axes");
    return gp_Ax22d(p, x, y);
}

// Knots strictly increasing with multiplicities that fit the degree and the pole count.
void PutKnots(IwByteWriter& w, const TColStd_Array1OfReal& k, const TColStd_Array1OfInteger& m) {
    // A knot takes 12 bytes, 8 for the value and 4 for its multiplicity. GetKnots checks the count
    // against that size.
    w.PutU32(uint32_t(k.Length()));
    for (int i = k.Lower(); i <= k.Upper(); ++i)
        w.PutF64(k(i)), w.PutU32(uint32_t(m(i)));
}
void GetKnots(IwByteReader& r, int nDegree, int nPoles, bool bPeriodic, TColStd_Array1OfReal& rK,
              TColStd_Array1OfInteger& rM) {
    uint32_t n = r.GetCount(12);
    if (n < 2)
        throw IwFormatError("too few knots");
    // The caller's arrays come in with one element. Here they get the bounds 1 to n that the
    // constructors are given, and the old content is not kept.
    rK.Resize(1, int(n), false);
    rM.Resize(1, int(n), false);
    long long sum = 0;
    for (uint32_t i = 1; i <= n; ++i) {
        rK(int(i)) = r.GetFinite();
        uint32_t m = r.GetU32();
        bool bEnd = i == 1 || i == n;
        // An inner knot may repeat up to the degree, an end knot once more. Values must rise from
        // knot to knot, so a repeated knot has to come as one value with a multiplicity, not as
        // equal neighbours.
        if (m < 1 || m > uint32_t(nDegree + (bEnd ? 1 : 0)) || (i > 1 && !(rK(int(i)) > rK(int(i) - 1))))
            throw IwFormatError("bad knots");
        rM(int(i)) = int(m);
        // On a periodic curve the last knot is the first one a period later, so its multiplicity
        // is not counted again.
        if (!(bPeriodic && i == n))
            sum += m;
    }
    // A cubic with 4 poles and end multiplicities 4 and 4 gives 8 = 4 + 3 + 1. A periodic curve
    // with knots 0, 1, 2, 3 of multiplicity 1 counts the first three and needs 3 poles.
    if (bPeriodic ? sum != nPoles : sum != nPoles + nDegree + 1)
        throw IwFormatError("knots do not fit the poles");
}
int GetDegree(IwByteReader& r) {
    uint32_t d = r.GetU32();
    // The value is unsigned, so a negative number in the data shows up as a huge degree and fails
    // here too.
    if (d < 1 || d > kMaxDegree)
        throw IwFormatError("bad degree");
    return int(d);
}
void PutWeights(IwByteWriter& w, const TColStd_Array1OfReal* pW, int n) {
    // The flag tells GetWeights whether weights follow; a null array means there are none.
    w.PutU8(pW ? 1 : 0);
    if (pW)
        for (int i = 1; i <= n; ++i)
            w.PutF64((*pW)(i));
}
bool GetWeights(IwByteReader& r, int n, TColStd_Array1OfReal& rW) {
    if (!GetFlag(r))
        return false;
    // Tested before the resize, so a damaged payload cannot ask for more memory than its remaining
    // bytes justify. When the flag is zero, rW is left as it came.
    if (size_t(n) > r.GetRemaining() / 8)
        throw IwFormatError("short data");
    rW.Resize(1, n, false);
    for (int i = 1; i <= n; ++i)
        rW(i) = GetPositive(r);
    return true;
}

// ---- OpenCASCADE curves, 3D ----

enum : uint8_t {
    // Shared by the 2D and 3D curves, so this byte alone does not tell the dimension; that is
    // known from what comes before it. The numbers are part of the data, so existing ones must
    // keep their meaning and new kinds need new values.
    kGeomLine = 1,
    kGeomCircle,
    kGeomEllipse,
    kGeomHyperbola,
    kGeomParabola,
    kGeomBSpline,
    kGeomBezier,
    kGeomTrimmed,
    kGeomOffset
};

void PutGeomCurve(IwByteWriter& w, const Handle(Geom_Curve) & h, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("curve nested too deep");
    if (auto p = Handle(Geom_Line)::DownCast(h)) {
        // The comma operator runs its operands left to right, which fixes the order of the bytes.
        w.PutU8(kGeomLine), PutXYZ(w, p->Position().Location().XYZ()),
            PutXYZ(w, p->Position().Direction().XYZ());
    } else if (auto p = Handle(Geom_Circle)::DownCast(h)) {
        w.PutU8(kGeomCircle), PutAx2(w, p->Position()), w.PutF64(p->Radius());
    } else if (auto p = Handle(Geom_Ellipse)::DownCast(h)) {
        w.PutU8(kGeomEllipse), PutAx2(w, p->Position()), w.PutF64(p->MajorRadius()),
            w.PutF64(p->MinorRadius());
    } else if (auto p = Handle(Geom_Hyperbola)::DownCast(h)) {
        w.PutU8(kGeomHyperbola), PutAx2(w, p->Position());
        w.PutF64(p->MajorRadius()), w.PutF64(p->MinorRadius());
    } else if (auto p = Handle(Geom_Parabola)::DownCast(h)) {
        w.PutU8(kGeomParabola), PutAx2(w, p->Position()), w.PutF64(p->Focal());
    } else if (auto p = Handle(Geom_TrimmedCurve)::DownCast(h)) {
        // The trim goes before the basis curve, which may itself be trimmed or offset; the
        // recursion then writes it whole, with its own tag.
        w.PutU8(kGeomTrimmed), w.PutF64(p->FirstParameter()), w.PutF64(p->LastParameter());
        PutGeomCurve(w, p->BasisCurve(), nDepth + 1);
    } else if (auto p = Handle(Geom_OffsetCurve)::DownCast(h)) {
        w.PutU8(kGeomOffset), w.PutF64(p->Offset()), PutXYZ(w, p->Direction().XYZ());
        PutGeomCurve(w, p->BasisCurve(), nDepth + 1);
    } else if (auto p = Handle(Geom_BezierCurve)::DownCast(h)) {
        w.PutU8(kGeomBezier), w.PutU32(uint32_t(p->NbPoles()));
        for (int i = 1; i <= p->NbPoles(); ++i)
            PutXYZ(w, p->Pole(i).XYZ());
        PutWeights(w, p->Weights(), p->NbPoles());
    } else {
        Handle(Geom_BSplineCurve) b = Handle(Geom_BSplineCurve)::DownCast(h);
        // A kind not named above is converted, and comes back from the data as a B-spline.
        if (b.IsNull())
            b = GeomConvert::CurveToBSplineCurve(h);
        w.PutU8(kGeomBSpline), w.PutU32(uint32_t(b->Degree())), w.PutU8(b->IsPeriodic() ? 1 : 0);
        w.PutU32(uint32_t(b->NbPoles()));
        for (int i = 1; i <= b->NbPoles(); ++i)
            PutXYZ(w, b->Pole(i).XYZ());
        PutWeights(w, b->Weights(), b->NbPoles());
        // Knots go last because GetKnots checks them against the degree and the pole count, which
        // must be known by then.
        PutKnots(w, b->Knots(), b->Multiplicities());
    }
}

Handle(Geom_Curve) GetGeomCurve(IwByteReader& r, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("curve nested too deep");
    uint8_t kind = r.GetU8();
    switch (kind) {
    case kGeomLine: {
        // The point is read in a statement of its own: as arguments of one call, point and
        // direction could be read in either order.
        gp_Pnt p(GetXYZ(r));
        return new Geom_Line(p, GetDir(r));
    }
    case kGeomCircle: {
        gp_Ax2 a = GetAx2(r);
        return new Geom_Circle(a, GetPositive(r));
    }
    case kGeomEllipse:
    case kGeomHyperbola: {
        gp_Ax2 a = GetAx2(r);
        double R = GetPositive(r), rr = GetPositive(r);
        if (kind == kGeomEllipse) {
            // The major radius of an ellipse may equal the minor but not fall below it. A
            // hyperbola can have either one larger, so it is left out of this test.
            if (rr > R)
                throw IwFormatError("minor radius above major");
            return new Geom_Ellipse(a, R, rr);
        }
        return new Geom_Hyperbola(a, R, rr);
    }
    case kGeomParabola: {
        gp_Ax2 a = GetAx2(r);
        return new Geom_Parabola(a, GetPositive(r));
    }
    case kGeomTrimmed: {
        double a = r.GetFinite(), b = r.GetFinite();
        // Equal ends are refused too. The test comes before the basis is read, so an empty trim
        // costs no recursion.
        if (!(a < b))
            throw IwFormatError("empty trim");
        Handle(Geom_Curve) basis = GetGeomCurve(r, nDepth + 1);
        return new Geom_TrimmedCurve(basis, a, b);
    }
    case kGeomOffset: {
        double d = r.GetFinite();
        gp_Dir dir = GetDir(r);
        Handle(Geom_Curve) basis = GetGeomCurve(r, nDepth + 1);
        return new Geom_OffsetCurve(basis, d, dir);
    }
    case kGeomBezier: {
        uint32_t n = r.GetCount(kPoint3);
        // n poles make degree n - 1, so 2 to 26 poles pass.
        if (n < 2 || n > kMaxDegree + 1)
            throw IwFormatError("bad pole count");
        TColgp_Array1OfPnt poles(1, int(n));
        for (int i = 1; i <= int(n); ++i)
            poles(i) = gp_Pnt(GetXYZ(r));
        // Starts with one element; GetWeights gives the array its real size if weights follow.
        // Otherwise it goes unused and the constructor without weights is called.
        TColStd_Array1OfReal weights(1, 1);
        if (GetWeights(r, int(n), weights))
            return new Geom_BezierCurve(poles, weights);
        return new Geom_BezierCurve(poles);
    }
    case kGeomBSpline: {
        int nDegree = GetDegree(r);
        bool bPeriodic = GetFlag(r);
        uint32_t n = r.GetCount(kPoint3);
        // A cubic that is not periodic needs 4 poles. A periodic curve can have fewer than degree
        // + 1, as its poles repeat round the curve.
        if (n < uint32_t(bPeriodic ? 2 : nDegree + 1))
            throw IwFormatError("too few poles");
        TColgp_Array1OfPnt poles(1, int(n));
        for (int i = 1; i <= int(n); ++i)
            poles(i) = gp_Pnt(GetXYZ(r));
        TColStd_Array1OfReal weights(1, 1);
        bool bRational = GetWeights(r, int(n), weights);
        TColStd_Array1OfReal knots(1, 1);
        TColStd_Array1OfInteger mults(1, 1);
        GetKnots(r, nDegree, int(n), bPeriodic, knots, mults);
        if (bRational)
            return new Geom_BSplineCurve(poles, weights, knots, mults, nDegree, bPeriodic);
        return new Geom_BSplineCurve(poles, knots, mults, nDegree, bPeriodic);
    }
    default:
        // No length is stored with a curve, so an unknown kind cannot be stepped over the way an
        // unknown attribute can.
        throw IwFormatError("unknown curve kind");
    }
}

// ---- OpenCASCADE curves, 2D (the same kinds) ----

void PutGeom2dCurve(IwByteWriter& w, const Handle(Geom2d_Curve) & h, int nDepth) {
    // Mirrors PutGeomCurve with 2D points, so a pole takes 16 bytes instead of 24, and with frames
    // that carry both axes.
    if (nDepth > kMaxDepth)
        throw IwFormatError("curve nested too deep");
    if (auto p = Handle(Geom2d_Line)::DownCast(h)) {
        w.PutU8(kGeomLine), PutXY(w, p->Position().Location().XY()), PutXY(w, p->Position().Direction().XY());
    } else if (auto p = Handle(Geom2d_Circle)::DownCast(h)) {
        w.PutU8(kGeomCircle), PutAx22d(w, p->Position()), w.PutF64(p->Radius());
    } else if (auto p = Handle(Geom2d_Ellipse)::DownCast(h)) {
        w.PutU8(kGeomEllipse), PutAx22d(w, p->Position()), w.PutF64(p->MajorRadius());
        w.PutF64(p->MinorRadius());
    } else if (auto p = Handle(Geom2d_Hyperbola)::DownCast(h)) {
        w.PutU8(kGeomHyperbola), PutAx22d(w, p->Position()), w.PutF64(p->MajorRadius());
        w.PutF64(p->MinorRadius());
    } else if (auto p = Handle(Geom2d_Parabola)::DownCast(h)) {
        w.PutU8(kGeomParabola), PutAx22d(w, p->Position()), w.PutF64(p->Focal());
    } else if (auto p = Handle(Geom2d_TrimmedCurve)::DownCast(h)) {
        w.PutU8(kGeomTrimmed), w.PutF64(p->FirstParameter()), w.PutF64(p->LastParameter());
        PutGeom2dCurve(w, p->BasisCurve(), nDepth + 1);
    } else if (auto p = Handle(Geom2d_OffsetCurve)::DownCast(h)) {
        // No direction is written, unlike in 3D: in the plane the side of the offset follows from
        // the sign of the distance.
        w.PutU8(kGeomOffset), w.PutF64(p->Offset());
        PutGeom2dCurve(w, p->BasisCurve(), nDepth + 1);
    } else if (auto p = Handle(Geom2d_BezierCurve)::DownCast(h)) {
        w.PutU8(kGeomBezier), w.PutU32(uint32_t(p->NbPoles()));
        for (int i = 1; i <= p->NbPoles(); ++i)
            PutXY(w, p->Pole(i).XY());
        PutWeights(w, p->Weights(), p->NbPoles());
    } else {
        Handle(Geom2d_BSplineCurve) b = Handle(Geom2d_BSplineCurve)::DownCast(h);
        if (b.IsNull())
            b = Geom2dConvert::CurveToBSplineCurve(h);
        w.PutU8(kGeomBSpline), w.PutU32(uint32_t(b->Degree())), w.PutU8(b->IsPeriodic() ? 1 : 0);
        w.PutU32(uint32_t(b->NbPoles()));
        for (int i = 1; i <= b->NbPoles(); ++i)
            PutXY(w, b->Pole(i).XY());
        PutWeights(w, b->Weights(), b->NbPoles());
        PutKnots(w, b->Knots(), b->Multiplicities());
    }
}

Handle(Geom2d_Curve) GetGeom2dCurve(IwByteReader& r, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("curve nested too deep");
    uint8_t kind = r.GetU8();
    switch (kind) {
    case kGeomLine: {
        gp_Pnt2d p(GetXY(r));
        return new Geom2d_Line(p, GetDir2d(r));
    }
    case kGeomCircle: {
        gp_Ax22d a = GetAx22d(r);
        return new Geom2d_Circle(a, GetPositive(r));
    }
    case kGeomEllipse:
    case kGeomHyperbola: {
        gp_Ax22d a = GetAx22d(r);
        double R = GetPositive(r), rr = GetPositive(r);
        if (kind == kGeomEllipse) {
            if (rr > R)
                throw IwFormatError("minor radius above major");
            return new Geom2d_Ellipse(a, R, rr);
        }
        return new Geom2d_Hyperbola(a, R, rr);
    }
    case kGeomParabola: {
        gp_Ax22d a = GetAx22d(r);
        return new Geom2d_Parabola(a, GetPositive(r));
    }
    case kGeomTrimmed: {
        double a = r.GetFinite(), b = r.GetFinite();
        if (!(a < b))
            throw IwFormatError("empty trim");
        // The basis follows its trim in the data and is read one level deeper, in step with the
        // count kept by PutGeom2dCurve.
        Handle(Geom2d_Curve) basis = GetGeom2dCurve(r, nDepth + 1);
        return new Geom2d_TrimmedCurve(basis, a, b);
    }
    case kGeomOffset: {
        double d = r.GetFinite();
        Handle(Geom2d_Curve) basis = GetGeom2dCurve(r, nDepth + 1);
        return new Geom2d_OffsetCurve(basis, d);
    }
    case kGeomBezier: {
        uint32_t n = r.GetCount(kPoint2);
        if (n < 2 || n > kMaxDegree + 1)
            throw IwFormatError("bad pole count");
        TColgp_Array1OfPnt2d poles(1, int(n));
        for (int i = 1; i <= int(n); ++i)
            poles(i) = gp_Pnt2d(GetXY(r));
        TColStd_Array1OfReal weights(1, 1);
        if (GetWeights(r, int(n), weights))
            return new Geom2d_BezierCurve(poles, weights);
        return new Geom2d_BezierCurve(poles);
    }
    case kGeomBSpline: {
        int nDegree = GetDegree(r);
        bool bPeriodic = GetFlag(r);
        uint32_t n = r.GetCount(kPoint2);
        if (n < uint32_t(bPeriodic ? 2 : nDegree + 1))
            throw IwFormatError("too few poles");
        TColgp_Array1OfPnt2d poles(1, int(n));
        for (int i = 1; i <= int(n); ++i)
            poles(i) = gp_Pnt2d(GetXY(r));
        TColStd_Array1OfReal weights(1, 1);
        bool bRational = GetWeights(r, int(n), weights);
        TColStd_Array1OfReal knots(1, 1);
        TColStd_Array1OfInteger mults(1, 1);
        // The multiplicities are added up against the poles already read, so a set that does not
        // fit is refused before the constructor sees it.
        GetKnots(r, nDegree, int(n), bPeriodic, knots, mults);
        if (bRational)
            return new Geom2d_BSplineCurve(poles, weights, knots, mults, nDegree, bPeriodic);
        return new Geom2d_BSplineCurve(poles, knots, mults, nDegree, bPeriodic);
    }
    default:
        throw IwFormatError("unknown curve kind");
    }
}

// ---- OpenCASCADE surfaces ----

enum : uint8_t {
    // Kinds inside the OpenCASCADE form. They are numbered apart from the kSurface tags further
    // down: a plane is 1 here and 2 there.
    kSurfPlane = 1,
    kSurfCylinder,
    kSurfCone,
    kSurfSphere,
    kSurfTorus,
    kSurfBSpline,
    kSurfBezier,
    kSurfTrimmed,
    kSurfOffset,
    kSurfRevolution,
    kSurfExtrusion
};

void PutNet(IwByteWriter& w, const TColgp_Array2OfPnt& poles, const TColStd_Array2OfReal* pWeights) {
    // ColLength is the number of rows, which run in U, and RowLength the number of columns, in V.
    // The poles go out row by row with V running fastest, then the flag, then the weights in the
    // same order.
    w.PutU32(uint32_t(poles.ColLength())), w.PutU32(uint32_t(poles.RowLength()));
    for (int i = poles.LowerRow(); i <= poles.UpperRow(); ++i)
        for (int j = poles.LowerCol(); j <= poles.UpperCol(); ++j)
            PutXYZ(w, poles(i, j).XYZ());
    w.PutU8(pWeights ? 1 : 0);
    if (pWeights)
        for (int i = pWeights->LowerRow(); i <= pWeights->UpperRow(); ++i)
            for (int j = pWeights->LowerCol(); j <= pWeights->UpperCol(); ++j)
                w.PutF64((*pWeights)(i, j));
}

// The net read: nu x nv poles (bounded by the data) and, when rational, their weights.
bool GetNet(IwByteReader& r, TColgp_Array2OfPnt& rPoles, TColStd_Array2OfReal& rWeights) {
    uint32_t nu = r.GetU32(), nv = r.GetU32();
    // The product is taken in 64 bits: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits and
    // pass. At 24 bytes a pole, the remaining data bound the net before memory is asked for.
    if (nu < 2 || nv < 2 || uint64_t(nu) * nv > r.GetRemaining() / kPoint3)
        throw IwFormatError("bad net size");
    rPoles.Resize(1, int(nu), 1, int(nv), false);
    for (int i = 1; i <= int(nu); ++i)
        for (int j = 1; j <= int(nv); ++j)
            rPoles(i, j) = gp_Pnt(GetXYZ(r));
    if (!GetFlag(r))
        return false;
    // Checked anew, because the poles have used up their share of the data by now.
    if (uint64_t(nu) * nv > r.GetRemaining() / 8)
        throw IwFormatError("short data");
    rWeights.Resize(1, int(nu), 1, int(nv), false);
    for (int i = 1; i <= int(nu); ++i)
        for (int j = 1; j <= int(nv); ++j)
            rWeights(i, j) = GetPositive(r);
    return true;
}

void PutGeomSurface(IwByteWriter& w, const Handle(Geom_Surface) & h, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("surface nested too deep");
    if (auto p = Handle(Geom_Plane)::DownCast(h)) {
        w.PutU8(kSurfPlane), PutAx3(w, p->Position());
    } else if (auto p = Handle(Geom_CylindricalSurface)::DownCast(h)) {
        w.PutU8(kSurfCylinder), PutAx3(w, p->Position()), w.PutF64(p->Radius());
    } else if (auto p = Handle(Geom_ConicalSurface)::DownCast(h)) {
        w.PutU8(kSurfCone), PutAx3(w, p->Position()), w.PutF64(p->SemiAngle()), w.PutF64(p->RefRadius());
    } else if (auto p = Handle(Geom_SphericalSurface)::DownCast(h)) {
        w.PutU8(kSurfSphere), PutAx3(w, p->Position()), w.PutF64(p->Radius());
    } else if (auto p = Handle(Geom_ToroidalSurface)::DownCast(h)) {
        w.PutU8(kSurfTorus), PutAx3(w, p->Position()), w.PutF64(p->MajorRadius()), w.PutF64(p->MinorRadius());
    } else if (auto p = Handle(Geom_RectangularTrimmedSurface)::DownCast(h)) {
        double u0, u1, v0, v1;
        // Written as a U pair and then a V pair, unlike PutDomain, which puts both minima first.
        p->Bounds(u0, u1, v0, v1);
        w.PutU8(kSurfTrimmed), w.PutF64(u0), w.PutF64(u1), w.PutF64(v0), w.PutF64(v1);
        PutGeomSurface(w, p->BasisSurface(), nDepth + 1);
    } else if (auto p = Handle(Geom_OffsetSurface)::DownCast(h)) {
        w.PutU8(kSurfOffset), w.PutF64(p->Offset());
        PutGeomSurface(w, p->BasisSurface(), nDepth + 1);
    } else if (auto p = Handle(Geom_SurfaceOfRevolution)::DownCast(h)) {
        // An axis of revolution has a place as well as a direction, so both are stored; the
        // extrusion below needs the direction alone.
        w.PutU8(kSurfRevolution), PutXYZ(w, p->Axis().Location().XYZ()),
            PutXYZ(w, p->Axis().Direction().XYZ());
        // The basis is a curve here. The depth is carried over into PutGeomCurve, so a sweep and
        // the nesting of its profile count towards one limit.
        PutGeomCurve(w, p->BasisCurve(), nDepth + 1);
    } else if (auto p = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(h)) {
        w.PutU8(kSurfExtrusion), PutXYZ(w, p->Direction().XYZ());
        PutGeomCurve(w, p->BasisCurve(), nDepth + 1);
    } else if (auto p = Handle(Geom_BezierSurface)::DownCast(h)) {
        w.PutU8(kSurfBezier);
        // The two tests are joined before the question mark applies, so weights go out when the
        // surface is rational in either direction.
        PutNet(w, p->Poles(), p->IsURational() || p->IsVRational() ? p->Weights() : nullptr);
    } else {
        Handle(Geom_BSplineSurface) b = Handle(Geom_BSplineSurface)::DownCast(h);
        // Other kinds are converted, and come back as B-spline surfaces.
        if (b.IsNull())
            b = GeomConvert::SurfaceToBSplineSurface(h);
        w.PutU8(kSurfBSpline), w.PutU32(uint32_t(b->UDegree())), w.PutU32(uint32_t(b->VDegree()));
        w.PutU8(b->IsUPeriodic() ? 1 : 0), w.PutU8(b->IsVPeriodic() ? 1 : 0);
        PutNet(w, b->Poles(), b->IsURational() || b->IsVRational() ? b->Weights() : nullptr);
        // The U knots go before the V knots, and both after the net, whose size they are checked
        // against on reading.
        PutKnots(w, b->UKnots(), b->UMultiplicities());
        PutKnots(w, b->VKnots(), b->VMultiplicities());
    }
}

Handle(Geom_Surface) GetGeomSurface(IwByteReader& r, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("surface nested too deep");
    switch (r.GetU8()) {
    case kSurfPlane:
        return new Geom_Plane(GetAx3(r));
    case kSurfCylinder: {
        gp_Ax3 a = GetAx3(r);
        return new Geom_CylindricalSurface(a, GetPositive(r));
    }
    case kSurfCone: {
        gp_Ax3 a = GetAx3(r);
        double dAngle = r.GetFinite(), dRadius = r.GetFinite();
        // The angle may be negative, for a cone that narrows along its axis, but not zero, which
        // would be a cylinder, nor a right angle, which would be a plane. A radius of zero is
        // allowed and puts the reference circle at the apex.
        if (!(std::abs(dAngle) > 1e-12 && std::abs(dAngle) < M_PI / 2 - 1e-12) || dRadius < 0)
            throw IwFormatError("bad cone");
        return new Geom_ConicalSurface(a, dAngle, dRadius);
    }
    case kSurfSphere: {
        gp_Ax3 a = GetAx3(r);
        return new Geom_SphericalSurface(a, GetPositive(r));
    }
    case kSurfTorus: {
        gp_Ax3 a = GetAx3(r);
        double R = GetPositive(r), rr = GetPositive(r);
        return new Geom_ToroidalSurface(a, R, rr);
    }
    case kSurfTrimmed: {
        double u0 = r.GetFinite(), u1 = r.GetFinite(), v0 = r.GetFinite(), v1 = r.GetFinite();
        if (!(u0 < u1 && v0 < v1))
            throw IwFormatError("empty trim");
        Handle(Geom_Surface) basis = GetGeomSurface(r, nDepth + 1);
        return new Geom_RectangularTrimmedSurface(basis, u0, u1, v0, v1);
    }
    case kSurfOffset: {
        double d = r.GetFinite();
        Handle(Geom_Surface) basis = GetGeomSurface(r, nDepth + 1);
        return new Geom_OffsetSurface(basis, d);
    }
    case kSurfRevolution: {
        gp_Pnt p(GetXYZ(r));
        gp_Dir d = GetDir(r);
        Handle(Geom_Curve) basis = GetGeomCurve(r, nDepth + 1);
        return new Geom_SurfaceOfRevolution(basis, gp_Ax1(p, d));
    }
    case kSurfExtrusion: {
        gp_Dir d = GetDir(r);
        Handle(Geom_Curve) basis = GetGeomCurve(r, nDepth + 1);
        return new Geom_SurfaceOfLinearExtrusion(basis, d);
    }
    case kSurfBezier: {
        // One-by-one arrays to start with; GetNet resizes the poles, and the weights if there are
        // some.
        TColgp_Array2OfPnt poles(1, 1, 1, 1);
        TColStd_Array2OfReal weights(1, 1, 1, 1);
        bool bRational = GetNet(r, poles, weights);
        // The pole counts of a Bezier surface set its degrees, so at most 26 are allowed in both
        // directions. GetNet has already seen to the minimum of 2.
        if (poles.ColLength() > kMaxDegree + 1 || poles.RowLength() > kMaxDegree + 1)
            throw IwFormatError("bad net size");
        if (bRational)
            return new Geom_BezierSurface(poles, weights);
        return new Geom_BezierSurface(poles);
    }
    case kSurfBSpline: {
        int nU = GetDegree(r), nV = GetDegree(r);
        bool bUPeriodic = GetFlag(r), bVPeriodic = GetFlag(r);
        TColgp_Array2OfPnt poles(1, 1, 1, 1);
        TColStd_Array2OfReal weights(1, 1, 1, 1);
        bool bRational = GetNet(r, poles, weights);
        TColStd_Array1OfReal uk(1, 1), vk(1, 1);
        TColStd_Array1OfInteger um(1, 1), vm(1, 1);
        // Rows belong to U and columns to V. For a cubic net of 4 by 6 poles that is not periodic,
        // the U multiplicities must add up to 8 and the V ones to 10.
        GetKnots(r, nU, poles.ColLength(), bUPeriodic, uk, um);
        GetKnots(r, nV, poles.RowLength(), bVPeriodic, vk, vm);
        if (bRational)
            return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, nU, nV, bUPeriodic, bVPeriodic);
        return new Geom_BSplineSurface(poles, uk, vk, um, vm, nU, nV, bUPeriodic, bVPeriodic);
    }
    default:
        throw IwFormatError("unknown surface kind");
    }
}

// ---- our records ----

void PutCurveRecord(IwByteWriter& w, const gw_curve& c) {
    // The record is written as it stands: the knots as one list of values without separate
    // multiplicities, and four doubles per control point whatever the dimension.
    w.PutU32(uint32_t(c.degree)), w.PutU8(uint8_t(c.dim)), w.PutU8(c.rational ? 1 : 0);
    w.PutU8(c.periodic ? 1 : 0);
    w.PutU32(uint32_t(c.knots.Count()));
    w.PutF64s(c.knots.values, size_t(c.knots.Count()));
    w.PutU32(uint32_t(c.cpts.Count()));
    w.PutF64s(c.cpts.points, 4 * size_t(c.cpts.Count()));
}

// Knots and points as doubles; the record's absent weights and z are the finite markers of its convention.
void GetFiniteArray(IwByteReader& r, std::vector<double>& rOut, uint32_t n) {
    // The callers bound n by the remaining data before they come here, so the resize stays in
    // proportion to the payload.
    rOut.resize(n);
    r.GetF64s(rOut.data(), n);
    for (double d : rOut)
        if (!std::isfinite(d))
            throw IwFormatError("value not finite");
}

// rCurve is new and takes the record without notifications.
void GetCurveRecord(IwByteReader& r, IwBSplineCurve& rCurve) {
    // GetDegree lets 1 to 25 through, so the narrowing to 16 bits loses nothing.
    const int16_t degree = int16_t(GetDegree(r));
    const int16_t dim = r.GetU8();
    const bool rational = GetFlag(r);
    const bool periodic = GetFlag(r);
    // The curve copies the arrays into one block of its own: each thread reads them into the same two
    // buffers (a rare large one is not kept), which sit in the static thread block, reached without a call.
    [[gnu::tls_model("initial-exec")]] thread_local std::vector<double> t_knots, t_points;
    std::vector<double>& knots = t_knots;
    std::vector<double>& points = t_points;
    // Runs when the function ends, by an exception too. The limit is 65536 doubles, 512 KiB per
    // buffer; smaller buffers stay for the thread's next curve.
    struct Trim {
        std::vector<double>& a;
        std::vector<double>& b;
        ~Trim() {
            for (std::vector<double>* v : {&a, &b})
                if (v->capacity() > 1 << 16)
                    std::vector<double>().swap(*v);
        }
    } trim{knots, points};
    GetFiniteArray(r, knots, r.GetCount(8));
    // A point is four doubles, 32 bytes. In a payload of at most 1 GiB the count stays within
    // 2^25, so four times it still fits in 32 bits.
    GetFiniteArray(r, points, 4 * r.GetCount(32));
    // The points are passed on by number of fours, the knots one by one. A refusal by the curve
    // becomes a format error, like damage found above.
    if (rCurve.SetRecordOfNewCurve(dim, degree, rational, periodic, points.data(), points.size() / 4,
                                   knots.data(), knots.size()) != IW_SUCCESS)
        throw IwFormatError("bad curve record");
}

void PutSurfaceRecord(IwByteWriter& w, const gw_surface& s) {
    w.PutU32(uint32_t(s.udegree)), w.PutU32(uint32_t(s.vdegree)), w.PutU8(s.rational ? 1 : 0);
    w.PutU8(s.uperiodic ? 1 : 0), w.PutU8(s.vperiodic ? 1 : 0);
    w.PutU32(uint32_t(s.uknots.Count()));
    w.PutF64s(s.uknots.values, size_t(s.uknots.Count()));
    w.PutU32(uint32_t(s.vknots.Count()));
    w.PutF64s(s.vknots.values, size_t(s.vknots.Count()));
    // The net size stands right before the net, so that GetSurfaceRecord can check it against what
    // then remains.
    w.PutU32(uint32_t(s.nu)), w.PutU32(uint32_t(s.nv));
    w.PutF64s(s.net, 4 * size_t(s.nu) * size_t(s.nv));
}

void GetSurfaceRecord(IwByteReader& r, IwBSplineSurface& rSurface) {
    gw_surface s;
    s.udegree = int16_t(GetDegree(r)), s.vdegree = int16_t(GetDegree(r));
    s.rational = GetFlag(r), s.uperiodic = GetFlag(r), s.vperiodic = GetFlag(r);
    std::vector<double> uk, vk, net;
    GetFiniteArray(r, uk, r.GetCount(8));
    GetFiniteArray(r, vk, r.GetCount(8));
    uint32_t nu = r.GetU32(), nv = r.GetU32();
    // A single row or column is accepted here, unlike in GetNet. The product is again taken in 64
    // bits and bounded by 32 bytes a point.
    if (nu == 0 || nv == 0 || uint64_t(nu) * nv > r.GetRemaining() / 32)
        throw IwFormatError("bad net size");
    GetFiniteArray(r, net, 4 * nu * nv);
    // s merely points into net, uk and vk, so these must stay alive and keep their size until
    // SetFromGwNurbs returns.
    s.nu = int32_t(nu), s.nv = int32_t(nv), s.net = net.data();
    // last is the index of the last knot, not the count: 8 knots give 7.
    s.uknots.last = int32_t(uk.size()) - 1, s.uknots.values = uk.data();
    s.vknots.last = int32_t(vk.size()) - 1, s.vknots.values = vk.data();
    if (rSurface.SetFromGwNurbs(s) != IW_SUCCESS)
        throw IwFormatError("bad surface record");
}

// The range a curve is kept over: increasing and, on a periodic curve, at most one period (a longer one
// would make the exact conic record of that many turns).
template <class Handle> void CheckCurveRange(const Handle& h, double a, double b) {
    if (!(a < b))
        throw IwFormatError("empty range");
    // A circle has the period 2 pi: a range from 0 to 2 pi passes, one from 0 to 4 pi does not.
    // The small factor leaves room for rounding. Period() is asked of periodic curves alone.
    if (h->IsPeriodic() && b - a > h->Period() * (1 + 1e-9))
        throw IwFormatError("range past one period");
}

void PutFrame(IwByteWriter& w, const IwAxis2Placement& f) {
    // The Z axis is left out. GetFrame gives the origin, X and Y to SetCanonical and treats its
    // refusal as bad data.
    for (const IwVector3d& v : {f.GetOrigin(), f.GetXAxis(), f.GetYAxis()})
        w.PutF64(v.x), w.PutF64(v.y), w.PutF64(v.z);
}
IwAxis2Placement GetFrame(IwByteReader& r) {
    IwVector3d v[3];
    for (IwVector3d& x : v) {
        gp_XYZ p = GetXYZ(r);
        x = IwVector3d(p.X(), p.Y(), p.Z());
    }
    IwAxis2Placement f;
    if (!f.SetCanonical(v[0], v[1], v[2]))
        throw IwFormatError("bad frame");
    return f;
}
void PutDomain(IwByteWriter& w, const IwExtent2d& d) {
    // Both minima and then both maxima, the order in which GetDomain passes them to IwExtent2d.
    w.PutF64(d.GetUInterval().GetMin()), w.PutF64(d.GetVInterval().GetMin());
    w.PutF64(d.GetUInterval().GetMax()), w.PutF64(d.GetVInterval().GetMax());
}
IwExtent2d GetDomain(IwByteReader& r) {
    // An empty domain (min above max) stands as it was written.
    double u0 = r.GetFinite(), v0 = r.GetFinite(), u1 = r.GetFinite(), v1 = r.GetFinite();
    return IwExtent2d(u0, v0, u1, v1);
}

// Curves kept in OpenCASCADE's form: the form, then (in the ranged kinds) the range of their B-spline form.
enum : uint8_t {
    // The numbers are part of the data. kCurveNone makes an absent curve a single byte, such as
    // the UV curve of an edge-use that has none.
    kCurveNone = 0,
    kCurveBSpline,
    kCurveLine,
    kCurveCircle,
    kCurveOcct3d,
    kCurveOcct2d,
    kCurveOcctRanged3d,
    kCurveOcctRanged2d
};
enum : uint8_t {
    // The outer tag of a surface. After kSurfaceOcct come the domain and then a second tag, from
    // the kSurf list.
    kSurfaceNone = 0,
    kSurfaceBSpline,
    kSurfacePlane,
    kSurfaceCylinder,
    kSurfaceCone,
    kSurfaceSphere,
    kSurfaceOffset,
    kSurfaceOcct
};

void PutSurfaceBody(IwByteWriter& w, const IwSurface* pSurface, IwRecordTable& rTable, int nDepth);
IwSurface* GetSurfaceBody(IwByteReader& r, IwContext& ctx, IwRecordTable& rTable, int nDepth);

void PutSurfaceBody(IwByteWriter& w, const IwSurface* p, IwRecordTable& rTable, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("surface nested too deep");
    // An absent surface is the tag alone, with no attribute count behind it; GetSurfaceBody
    // returns at the same point.
    if (!p) {
        w.PutU8(kSurfaceNone);
        return;
    }
    // The casts in this switch are static and rely on GetType naming the real class of the object.
    switch (p->GetType()) {
    case IW_BSPLINE_SURFACE: {
        const gw_surface* s = static_cast<const IwBSplineSurface*>(p)->GetGwNurbPointer();
        if (!s)
            throw IwFormatError("empty surface");
        w.PutU8(kSurfaceBSpline), PutSurfaceRecord(w, *s);
        break;
    }
    case IW_PLANE: {
        auto* q = static_cast<const IwPlane*>(p);
        w.PutU8(kSurfacePlane), PutFrame(w, q->GetPlacement()), PutDomain(w, q->GetNaturalUVDomain());
        break;
    }
    case IW_CYLINDER: {
        auto* q = static_cast<const IwCylinder*>(p);
        w.PutU8(kSurfaceCylinder), PutFrame(w, q->GetPlacement()), w.PutF64(q->GetRadius());
        PutDomain(w, q->GetNaturalUVDomain());
        break;
    }
    case IW_CONE: {
        auto* q = static_cast<const IwCone*>(p);
        w.PutU8(kSurfaceCone), PutFrame(w, q->GetPlacement()), w.PutF64(q->GetRadius());
        w.PutF64(q->GetHalfAngle()), PutDomain(w, q->GetNaturalUVDomain());
        break;
    }
    case IW_SPHERE: {
        auto* q = static_cast<const IwSphere*>(p);
        w.PutU8(kSurfaceSphere), PutFrame(w, q->GetPlacement()), w.PutF64(q->GetRadius());
        PutDomain(w, q->GetNaturalUVDomain());
        break;
    }
    case IW_OFFSET_SURFACE: {
        auto* q = static_cast<const IwOffsetSurface*>(p);
        w.PutU8(kSurfaceOffset), w.PutF64(q->GetDistance());
        // The base goes through the whole body again, attributes included, so its attributes lie
        // before those of the offset surface itself.
        PutSurfaceBody(w, q->GetBaseSurface(), rTable, nDepth + 1);
        break;
    }
    default: {
        // Types without a case of their own are stored through their OpenCASCADE form and come
        // back as IwOcctSurface, whatever class they had.
        Handle(Geom_Surface) h = p->GetGeomSurface();
        if (h.IsNull())
            throw IwFormatError("surface without a form");
        // The geometry starts one level deeper, as it does in GetSurfaceBody. If the two counted
        // differently, a surface at the limit could be written and then not read.
        w.PutU8(kSurfaceOcct), PutDomain(w, p->GetNaturalUVDomain()), PutGeomSurface(w, h, nDepth + 1);
        break;
    }
    }
    IwWriteAttributes(w, *p, rTable);
}

IwSurface* GetSurfaceBody(IwByteReader& r, IwContext& ctx, IwRecordTable& rTable, int nDepth) {
    if (nDepth > kMaxDepth)
        throw IwFormatError("surface nested too deep");
    std::unique_ptr<IwSurface> p;
    switch (r.GetU8()) {
    case kSurfaceNone:
        return nullptr;
    case kSurfaceBSpline: {
        // Held by its own type until the record is in, as GetSurfaceRecord needs an
        // IwBSplineSurface.
        auto q = std::make_unique<IwBSplineSurface>(ctx);
        GetSurfaceRecord(r, *q);
        p = std::move(q);
        break;
    }
    case kSurfacePlane: {
        IwAxis2Placement f = GetFrame(r);
        p = std::make_unique<IwPlane>(ctx, f, GetDomain(r));
        break;
    }
    case kSurfaceCylinder: {
        IwAxis2Placement f = GetFrame(r);
        double dRadius = GetPositive(r);
        p = std::make_unique<IwCylinder>(ctx, f, dRadius, GetDomain(r));
        break;
    }
    case kSurfaceCone: {
        IwAxis2Placement f = GetFrame(r);
        double dRadius = r.GetFinite(), dAngle = r.GetFinite();
        // The same limits as for the OpenCASCADE cone: a radius of zero and a negative angle pass.
        if (dRadius < 0 || !(std::abs(dAngle) > 1e-12 && std::abs(dAngle) < M_PI / 2 - 1e-12))
            throw IwFormatError("bad cone");
        p = std::make_unique<IwCone>(ctx, f, dRadius, dAngle, GetDomain(r));
        break;
    }
    case kSurfaceSphere: {
        IwAxis2Placement f = GetFrame(r);
        double dRadius = GetPositive(r);
        p = std::make_unique<IwSphere>(ctx, f, dRadius, GetDomain(r));
        break;
    }
    case kSurfaceOffset: {
        double d = r.GetFinite();
        std::unique_ptr<IwSurface> base(GetSurfaceBody(r, ctx, rTable, nDepth + 1));
        // The tag for no surface is valid data elsewhere, but an offset surface needs something to
        // offset.
        if (!base)
            throw IwFormatError("offset without a base");
        p = std::make_unique<IwOffsetSurface>(ctx, base.release(), d);
        break;
    }
    case kSurfaceOcct: {
        IwExtent2d d = GetDomain(r);
        p = std::make_unique<IwOcctSurface>(ctx, GetGeomSurface(r, nDepth + 1), d);
        break;
    }
    default:
        throw IwFormatError("unknown surface kind");
    }
    // p still owns the surface here, so an exception from its attributes frees it; release() comes
    // last.
    IwReadAttributes(r, *p, rTable);
    return p.release();
}

} // namespace

void IwWriteAttributes(IwByteWriter& w, const IwObject& crObject, IwRecordTable& rTable) {
    // The count is known after the loop, since some attributes are left out. A zero keeps its
    // place and is patched at the end.
    size_t at = w.GetSize();
    w.PutU32(0);
    uint32_t n = 0;
    for (const IwAttribute* pAttr : crObject.GetAttributes()) {
        // Collected in a buffer of its own, because the size of the body goes in front of it.
        IwByteWriter body;
        uint32_t id = pAttr->GetAttributeID();
        // Class and id must both match. An attribute of one of these classes under another id is
        // left out like an unknown one.
        if (auto* a = dynamic_cast<const StoredIdAttribute*>(pAttr); a && id == kAttrStoredId) {
            body.PutBytes(a->GetWords().data(), 4 * a->GetWords().size());
        } else if (auto* a = dynamic_cast<const FlagsAttribute*>(pAttr); a && id == kAttrFlags) {
            body.PutU32(a->GetFlags());
        } else if (auto* a = dynamic_cast<const CutterAttribute*>(pAttr); a && id == kAttrCutter) {
            body.PutI32(a->GetMarker());
        } else if (auto* a = dynamic_cast<const PropertyRecordAttribute*>(pAttr); a && id == kAttrRecord) {
            const PropertyRecord* pRecord = a->GetRecord().get();
            // An attribute without a record is left out and not counted.
            if (!pRecord)
                continue;
            // Records are recognised by address, not by content. size() is taken before the
            // insertion, so new records get 0, 1, 2 in the order of writing. If three faces share
            // the first record, the first face writes index 0 with the record, and the other two
            // write the index alone.
            auto [it, bNew] = rTable.written.try_emplace(pRecord, uint32_t(rTable.written.size()));
            body.PutU32(it->second);
            if (bNew) {
                body.PutU8(pRecord->flag);
                body.PutU32(uint32_t(pRecord->items.size()));
                body.PutBytes(pRecord->items.data(), 4 * pRecord->items.size());
            }
        } else if (auto* a = dynamic_cast<const ReversedAttribute*>(pAttr); a && id == kAttrReversed) {
            body.PutU8(a->GetValue() ? 1 : 0);
        } else if (auto* a = dynamic_cast<const InsetSideAttribute*>(pAttr); a && id == kAttrInset) {
            body.PutF64(a->GetSide());
        } else {
            continue; // pointers and edge tracking live only as long as the objects they name
        }
        // Id and size make 8 bytes, the least an attribute takes; IwReadAttributes bounds its
        // count by that.
        w.PutU32(id), w.PutU32(uint32_t(body.GetSize()));
        w.PutBytes(body.GetBytes().data(), body.GetSize());
        ++n;
    }
    w.PatchU32(at, n);
}

void IwReadAttributes(IwByteReader& r, IwObject& rObject, IwRecordTable& rTable) {
    uint32_t n = r.GetCount(8);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = r.GetU32();
        // A count of single bytes: the size must fit in the rest of the data.
        uint32_t nBytes = r.GetCount(1);
        // The body gets a reader that ends where it ends, so a damaged attribute cannot read into
        // the next one. Here() has to be taken before Skip moves r past the body.
        IwByteReader body(r.Here(), nBytes);
        r.Skip(nBytes);
        IwAttribute* pAttr = nullptr;
        switch (id) {
        case kAttrStoredId: {
            std::array<uint32_t, 4> words;
            for (uint32_t& word : words)
                word = body.GetU32();
            pAttr = new StoredIdAttribute(words);
            break;
        }
        case kAttrFlags:
            pAttr = new FlagsAttribute(body.GetU32());
            break;
        case kAttrCutter:
            pAttr = new CutterAttribute(body.GetI32());
            break;
        case kAttrRecord: {
            uint32_t index = body.GetU32();
            // Indices were given out in order, so a new one equals the number of records read so
            // far and brings its record with it. With two records read, 0 and 1 are known, 2 is
            // new and 3 is refused. This needs the table to be kept across objects exactly as in
            // writing.
            if (index > rTable.read.size())
                throw IwFormatError("property record index out of range");
            if (index == rTable.read.size()) {
                auto pRecord = std::make_shared<PropertyRecord>();
                pRecord->flag = body.GetU8();
                uint32_t nItems = body.GetCount(4);
                pRecord->items.resize(nItems);
                for (uint32_t& item : pRecord->items)
                    item = body.GetU32();
                // Entered in the table before use, so that later attributes with this index share
                // the same object, as they did when written.
                rTable.read.push_back(pRecord);
            }
            pAttr = new PropertyRecordAttribute(rTable.read[index]);
            break;
        }
        case kAttrReversed:
            pAttr = new ReversedAttribute(GetFlag(body));
            break;
        case kAttrInset:
            pAttr = new InsetSideAttribute(body.GetFinite());
            break;
        default:
            continue; // written by a later version: skipped whole
        }
        // A body longer than its kind needs is refused; one too short has already thrown in the
        // reads above. The attribute has no owner yet, so it is deleted by hand.
        if (!body.AtEnd()) {
            delete pAttr;
            throw IwFormatError("attribute size mismatch");
        }
        // A refused attribute is deleted, and reading goes on without it.
        if (rObject.AddAttribute(pAttr) != IW_SUCCESS)
            delete pAttr;
    }
}

void IwWriteCurve(IwByteWriter& w, const IwCurve* p, IwRecordTable& rTable) {
    if (!p) {
        w.PutU8(kCurveNone);
        return;
    }
    IwKind_Type eType = p->GetType();
    // Asked before the type tests, so a curve with an exact form is stored by that form and its
    // range, and not through the branches below.
    if (auto* pOcct = dynamic_cast<const IwOcctCurve*>(p); pOcct && pOcct->HasExactForm()) {
        if (!pOcct->GetExact2d().IsNull())
            w.PutU8(kCurveOcctRanged2d), PutGeom2dCurve(w, pOcct->GetExact2d(), 0);
        else
            w.PutU8(kCurveOcctRanged3d), PutGeomCurve(w, pOcct->GetExact3d(), 0);
        // The range follows the geometry, because the reader needs the curve's period to check it.
        w.PutF64(pOcct->GetRange().GetMin());
        w.PutF64(pOcct->GetRange().GetMax());
    } else if (eType == IW_BSPLINE_CURVE || eType == IW_LINE || eType == IW_CIRCLE) {
        // Lines and circles are IwBSplineCurve objects too and are stored by the same record. The
        // tag written below keeps them apart, so that the reader can make the right class again.
        const gw_curve* c = static_cast<const IwBSplineCurve*>(p)->GetGwNurbPointer();
        if (!c)
            throw IwFormatError("empty curve");
        w.PutU8(eType == IW_LINE ? kCurveLine : eType == IW_CIRCLE ? kCurveCircle : kCurveBSpline);
        PutCurveRecord(w, *c);
    } else if (p->GetDim() == 2) {
        // The dimension has to show in the tag, since the curve kinds inside are numbered alike in
        // 2D and 3D.
        Handle(Geom2d_Curve) h = p->GetGeom2dCurve();
        if (h.IsNull())
            throw IwFormatError("curve without a form");
        w.PutU8(kCurveOcct2d), PutGeom2dCurve(w, h, 0);
    } else {
        Handle(Geom_Curve) h = p->GetGeomCurve();
        if (h.IsNull())
            throw IwFormatError("curve without a form");
        w.PutU8(kCurveOcct3d), PutGeomCurve(w, h, 0);
    }
    IwWriteAttributes(w, *p, rTable);
}

IwCurve* IwReadCurve(IwByteReader& r, IwContext& ctx, IwRecordTable& rTable) {
    std::unique_ptr<IwCurve> p;
    try {
        switch (uint8_t kind = r.GetU8()) {
        case kCurveNone:
            // Returned before the attributes are read, as an absent curve is written without them.
            return nullptr;
        case kCurveBSpline:
        case kCurveLine:
        case kCurveCircle: {
            std::unique_ptr<IwBSplineCurve> q;
            // The tag decides the class and the record the shape. The quarter circle of radius 1
            // serves to get an IwCircle made; GetCurveRecord then gives it the stored curve.
            if (kind == kCurveLine)
                q = std::make_unique<IwLine>(ctx);
            else if (kind == kCurveCircle)
                q = std::make_unique<IwCircle>(ctx, IwPoint3d(0, 0, 0), IwVector3d(1, 0, 0),
                                               IwVector3d(0, 1, 0), 0, 90, 1.0);
            else
                q = std::make_unique<IwBSplineCurve>(ctx);
            GetCurveRecord(r, *q);
            p = std::move(q);
            break;
        }
        case kCurveOcct3d:
            p = std::make_unique<IwOcctCurve>(ctx, GetGeomCurve(r, 0));
            break;
        case kCurveOcct2d:
            p = std::make_unique<IwOcctCurve>(ctx, GetGeom2dCurve(r, 0));
            break;
        case kCurveOcctRanged3d: {
            Handle(Geom_Curve) h = GetGeomCurve(r, 0);
            double a = r.GetFinite(), b = r.GetFinite();
            // Tested before the range is used to build the curve. The period, if there is one,
            // comes from the geometry just read.
            CheckCurveRange(h, a, b);
            p = std::make_unique<IwOcctCurve>(ctx, h, a, b);
            break;
        }
        case kCurveOcctRanged2d: {
            Handle(Geom2d_Curve) h = GetGeom2dCurve(r, 0);
            double a = r.GetFinite(), b = r.GetFinite();
            CheckCurveRange(h, a, b);
            p = std::make_unique<IwOcctCurve>(ctx, h, a, b);
            break;
        }
        default:
            throw IwFormatError("unknown curve kind");
        }
    } catch (const Standard_Failure&) {
        // OpenCASCADE constructors raise Standard_Failure for arguments they refuse. As an
        // IwFormatError it reaches the callers as damaged data, which they turn into a status. An
        // IwFormatError thrown inside the try passes through unchanged.
        throw IwFormatError("curve rejected by its constructor");
    }
    // The attributes follow the geometry for curves too. p still owns the curve, so it is freed if
    // they turn out to be damaged.
    IwReadAttributes(r, *p, rTable);
    return p.release();
}

void IwWriteSurface(IwByteWriter& w, const IwSurface* pSurface, IwRecordTable& rTable) {
    // The depth starts at 0 here and in IwReadSurface, so both sides count alike.
    PutSurfaceBody(w, pSurface, rTable, 0);
}

IwSurface* IwReadSurface(IwByteReader& r, IwContext& ctx, IwRecordTable& rTable) {
    try {
        // The whole recursion runs inside this one try, so a constructor failure in a basis curve
        // or an inner surface is reported in the same way.
        return GetSurfaceBody(r, ctx, rTable, 0);
    } catch (const Standard_Failure&) {
        throw IwFormatError("surface rejected by its constructor");
    }
}

void IwPutDomain(IwByteWriter& w, const IwExtent2d& d) {
    // Opens the helper of the unnamed namespace to other files. The B-rep code writes the UV
    // domains of its faces through it, so they have the same layout as the domain of a surface.
    PutDomain(w, d);
}

IwExtent2d IwGetDomain(IwByteReader& r) {
    // Throws on values that are not finite; an empty domain is handed back as it was stored.
    return GetDomain(r);
}
