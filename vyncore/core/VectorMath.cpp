/*
 * Implements point arithmetic and frame building for scripts. The two-point methods read both
 * arguments through ReadPair into plain 3D points, with z at 0 for 2D ones, and compute on those;
 * NewPointOf and MakeLike turn a point result back into the kind of script object that came in.
 * The frame methods fill a ParamPlane and wrap it. Failures travel back as HRESULTs, and no result
 * is kept between calls.
 */
#include "core/VectorMath.h"

#include <cmath>
#include <numbers>

#include "geometry/ScriptValueObjects.h"

namespace {

// Two points read as 3D (both IVynPoint) or 2D (both IVynPoint2D; z is 0).
struct PointPair {
    Point3d a, b;
    bool is3D = true;
};

// Tries 3D first and 2D only when either argument lacks the 3D interface, so a pair offering both
// counts as 3D. One purely 3D and one purely 2D point match neither case and give E_FAIL; a null
// argument gives E_INVALIDARG.
HRESULT ReadPair(IDispatch* a, IDispatch* b, PointPair* pair) {
    if (!a || !b)
        return E_INVALIDARG;
    ComPtr<IVynPoint> a3 = QueryAs<IVynPoint>(a);
    ComPtr<IVynPoint> b3 = QueryAs<IVynPoint>(b);
    if (a3 && b3) {
        pair->is3D = true;
        if (FAILED(GetPointFromIVynPoint(a3.Get(), &pair->a)) ||
            FAILED(GetPointFromIVynPoint(b3.Get(), &pair->b)))
            return E_FAIL;
        return S_OK;
    }
    ComPtr<IVynPoint2D> a2 = QueryAs<IVynPoint2D>(a);
    ComPtr<IVynPoint2D> b2 = QueryAs<IVynPoint2D>(b);
    if (a2 && b2) {
        pair->is3D = false;
        if (FAILED(a2->get(&pair->a.x, &pair->a.y)) || FAILED(b2->get(&pair->b.x, &pair->b.y)))
            return E_FAIL;
        pair->a.z = pair->b.z = 0;
        return S_OK;
    }
    return E_FAIL;
}

HRESULT MakeLike(const PointPair& pair, const Point3d& p, IDispatch** result) {
    return pair.is3D ? CreateScriptPointDispatch(p, result) : CreateScriptPoint2DDispatch(p.x, p.y, result);
}

// Clears the result before reading, so a failed read leaves null in it. The op works in three
// dimensions; for a 2D pair its z is dropped.
template <class F> HRESULT NewPointOf(IDispatch* a, IDispatch* b, IDispatch** result, F op) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    PointPair pair;
    HRESULT hr = ReadPair(a, b, &pair);
    if (FAILED(hr))
        return hr;
    return MakeLike(pair, op(pair.a, pair.b), result);
}

HRESULT ReadAxis(IVynPoint* given, const Point3d& fallback, Point3d* axis) {
    if (!given) {
        *axis = fallback;
        return S_OK;
    }
    if (FAILED(GetPointFromIVynPoint(given, axis)))
        return E_INVALIDARG;
    // Checked before Normalize, since a vector this short has no usable direction. The fallback
    // skips both steps, so callers must pass it as a unit vector.
    if (VectorLengthSquared(*axis) < kZeroLengthSquared)
        return E_INVALIDARG;
    axis->Normalize();
    return S_OK;
}

// Takes the axes as they are, so callers must pass unit vectors at right angles, with z the cross
// product of x and y: for the front frame (1,0,0) x (0,0,1) = (0,-1,0).
HRESULT MakeFrame(const Point3d& x, const Point3d& y, const Point3d& z, IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    ParamPlane plane;
    plane.Set({0, 0, 0}, x, y, z);
    return CreateScriptCoordinateFrame(plane, frame);
}

} // namespace

HRESULT VectorMathObject::pointsAreEqual(IDispatch* a, IDispatch* b, VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    PointPair pair;
    HRESULT hr = ReadPair(a, b, &pair);
    if (FAILED(hr))
        return hr;
    *result = ToVariantBool(pair.a == pair.b);
    return S_OK;
}

// Compares squared distances, which spares the root; a distance exactly at the limit counts as
// outside.
HRESULT VectorMathObject::pointsWithinTolerance(IDispatch* a, IDispatch* b, VARIANT_BOOL* result) {
    if (!result)
        return E_POINTER;
    *result = VARIANT_FALSE;
    PointPair pair;
    HRESULT hr = ReadPair(a, b, &pair);
    if (FAILED(hr))
        return hr;
    *result = ToVariantBool(PointDistanceSquared(pair.a, pair.b) < kZeroLengthSquared);
    return S_OK;
}

HRESULT VectorMathObject::Distance(IDispatch* a, IDispatch* b, double* result) {
    if (!result)
        return E_POINTER;
    *result = 0;
    PointPair pair;
    HRESULT hr = ReadPair(a, b, &pair);
    if (FAILED(hr))
        return hr;
    *result = PointDistance(pair.a, pair.b);
    return S_OK;
}

HRESULT VectorMathObject::average(IDispatch* a, IDispatch* b, IDispatch** result) {
    return NewPointOf(a, b, result, [](const Point3d& p, const Point3d& q) { return MidPoint(p, q); });
}

HRESULT VectorMathObject::add(IDispatch* a, IDispatch* b, IDispatch** result) {
    return NewPointOf(a, b, result, [](const Point3d& p, const Point3d& q) { return p + q; });
}

HRESULT VectorMathObject::makeVector(IDispatch* from, IDispatch* to, IDispatch** result) {
    // Second minus first: from (1,2,3) to (4,6,3) gives (3,4,0).
    return NewPointOf(from, to, result, [](const Point3d& p, const Point3d& q) { return q - p; });
}

HRESULT VectorMathObject::createPoint(double x, double y, double z, IVynPoint** point) {
    return CreateScriptPoint({x, y, z}, point);
}

HRESULT VectorMathObject::createFrame(IVynPoint* origin, IVynPoint* xAxis, IVynPoint* yAxis,
                                      IVynCoordinateFrame** frame) {
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    Point3d o;
    if (origin && FAILED(GetPointFromIVynPoint(origin, &o)))
        return E_INVALIDARG;
    Point3d x, y;
    HRESULT hr = ReadAxis(xAxis, {1, 0, 0}, &x);
    // The default for a missing axis is fixed, not fitted to the other one: with xAxis (0,1,0) and
    // no yAxis both are (0,1,0), and the angle test refuses them.
    if (SUCCEEDED(hr))
        hr = ReadAxis(yAxis, {0, 1, 0}, &y);
    if (FAILED(hr))
        return hr;
    static const double cosTwoDegrees = std::cos(2.0 * std::numbers::pi / 180.0);
    // Both are unit vectors, so the dot product is the cosine of their angle, and the absolute
    // value covers opposite directions too. The angle must lie between 2 and 178 degrees: yAxis
    // (1,0.1,0) is about 5.7 degrees from the default x and passes, while (1,0.02,0) at about 1.1
    // does not.
    if (std::fabs(x.Dot(y)) > cosTwoDegrees)
        return E_INVALIDARG;
    ParamPlane plane;
    plane.Set(o, x, y, {0, 0, 1});
    // The accepted axes need not be at right angles, so they are squared up before the frame is
    // made.
    plane.MakeOrthonormal();
    return CreateScriptCoordinateFrame(plane, frame);
}

HRESULT VectorMathObject::createTopFrame(IVynCoordinateFrame** frame) {
    return MakeFrame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, frame);
}

HRESULT VectorMathObject::createFrontFrame(IVynCoordinateFrame** frame) {
    return MakeFrame({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, frame);
}

HRESULT VectorMathObject::createRightFrame(IVynCoordinateFrame** frame) {
    return MakeFrame({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, frame);
}

HRESULT VectorMathObject::createBoundingBox(IVynBoundingBox** box) {
    return CreateScriptBoundingBox({}, box);
}
