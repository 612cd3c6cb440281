/*
 * Implements the point, frame and box objects that scripts handle, and the functions that convert
 * them to and from the program's own geometry types. Objects go out through HandOut, which settles
 * the reference count and error code in one place; script objects are read back through their
 * interface's get, so any implementation of the interface will do. Frame getters return points
 * that write into the frame, while box getters return independent copies. The frame's z axis and
 * the box's corner list are derived data, refreshed by the methods that need or change them.
 */
#include "geometry/ScriptValueObjects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/NumberText.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

// The caller receives its own reference through AddRef, while the ComPtr passed in releases its
// own when it goes away. A freshly made object therefore ends with the caller as sole holder. A
// null object is taken as a failed allocation.
template <class I, class C> HRESULT HandOut(const ComPtr<C>& object, I** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!object)
        return E_OUTOFMEMORY;
    *out = static_cast<I*>(object.Get());
    (*out)->AddRef();
    return S_OK;
}

} // namespace

platform::WString FormatScriptNumber(double value, std::int32_t numDecimals) {
    if (!std::isfinite(value))
        return std::isnan(value) ? u"NaN" : (value < 0 ? u"-Infinity" : u"Infinity");
    // Only the upper end is capped: 20 becomes 15, while -1 passes through to select the display
    // settings.
    return FormatNumber(value, std::min<std::int32_t>(numDecimals, 15));
}

// ScriptPoint2D

HRESULT ScriptPoint2D::get_x(double* v) {
    if (!v)
        return E_POINTER;
    *v = m_x;
    return S_OK;
}
HRESULT ScriptPoint2D::put_x(double v) {
    m_x = v;
    return S_OK;
}
HRESULT ScriptPoint2D::get_y(double* v) {
    if (!v)
        return E_POINTER;
    *v = m_y;
    return S_OK;
}
HRESULT ScriptPoint2D::put_y(double v) {
    m_y = v;
    return S_OK;
}
HRESULT ScriptPoint2D::set(double x, double y) {
    m_x = x;
    m_y = y;
    return S_OK;
}
HRESULT ScriptPoint2D::get(double* x, double* y) {
    // Both pointers are checked before either is written, so a failure leaves no half-filled
    // result.
    if (!x || !y)
        return E_POINTER;
    *x = m_x;
    *y = m_y;
    return S_OK;
}
HRESULT ScriptPoint2D::add(IVynPoint2D* other) {
    if (!other)
        return E_INVALIDARG;
    // Reading into locals first keeps this point unchanged if get fails, and lets a point be added
    // to itself: (1,2) becomes (2,4).
    double x, y;
    HRESULT hr = other->get(&x, &y);
    if (FAILED(hr))
        return hr;
    m_x += x;
    m_y += y;
    return S_OK;
}
HRESULT ScriptPoint2D::scale(double f) {
    m_x *= f;
    m_y *= f;
    return S_OK;
}
HRESULT ScriptPoint2D::toString(std::int32_t decimals, BSTR* text) {
    if (!text)
        return E_POINTER;
    *text = SysAllocString(FormatScriptNumber(m_x, decimals) + u"," + FormatScriptNumber(m_y, decimals));
    return *text ? S_OK : E_OUTOFMEMORY;
}

// ScriptCoordinateFrame

HRESULT ScriptCoordinateFrame::RefTo(Point3d& vector, IVynPoint** point) {
    return CreateScriptPointRef(&vector.x, static_cast<IVynCoordinateFrame*>(this), point);
}

// The target is assigned only after a complete read, so a failing get leaves the old vector in
// place. The z axis is not refreshed here; the methods that use it do that.
HRESULT ScriptCoordinateFrame::CopyInto(IVynPoint* point, Point3d& vector) {
    Point3d p;
    HRESULT hr = GetPointFromIVynPoint(point, &p);
    if (FAILED(hr))
        return hr;
    vector = p;
    return S_OK;
}

HRESULT ScriptCoordinateFrame::get_origin(IVynPoint** point) {
    return RefTo(m_plane.origin, point);
}
HRESULT ScriptCoordinateFrame::put_origin(IVynPoint* point) {
    return CopyInto(point, m_plane.origin);
}
HRESULT ScriptCoordinateFrame::get_xaxis(IVynPoint** point) {
    return RefTo(m_plane.xAxis, point);
}
HRESULT ScriptCoordinateFrame::put_xaxis(IVynPoint* point) {
    return CopyInto(point, m_plane.xAxis);
}
HRESULT ScriptCoordinateFrame::get_yaxis(IVynPoint** point) {
    return RefTo(m_plane.yAxis, point);
}
HRESULT ScriptCoordinateFrame::put_yaxis(IVynPoint* point) {
    return CopyInto(point, m_plane.yAxis);
}
HRESULT ScriptCoordinateFrame::get_zaxis(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    // The x and y axes can change through put_xaxis, put_yaxis or a point from RefTo, none of
    // which touches z, so it is recomputed before being handed out.
    m_plane.UpdateZAxis();
    return RefTo(m_plane.zAxis, point);
}

// The axes are stored as given; this method neither normalises them nor makes them perpendicular.
HRESULT ScriptCoordinateFrame::set(double ox, double oy, double oz, double xx, double xy, double xz,
                                   double yx, double yy, double yz) {
    m_plane.origin = {ox, oy, oz};
    m_plane.xAxis = {xx, xy, xz};
    m_plane.yAxis = {yx, yy, yz};
    m_plane.UpdateZAxis();
    return S_OK;
}

// The z axis is not among the outputs; readers such as ScriptFrameToParamPlane rebuild it from x
// and y.
HRESULT ScriptCoordinateFrame::get(double* ox, double* oy, double* oz, double* xx, double* xy, double* xz,
                                   double* yx, double* yy, double* yz) {
    if (!ox || !oy || !oz || !xx || !xy || !xz || !yx || !yy || !yz)
        return E_POINTER;
    *ox = m_plane.origin.x;
    *oy = m_plane.origin.y;
    *oz = m_plane.origin.z;
    *xx = m_plane.xAxis.x;
    *xy = m_plane.xAxis.y;
    *xz = m_plane.xAxis.z;
    *yx = m_plane.yAxis.x;
    *yy = m_plane.yAxis.y;
    *yz = m_plane.yAxis.z;
    return S_OK;
}

HRESULT ScriptCoordinateFrame::distancex(IVynPoint* point, double* distance) {
    if (!distance)
        return E_POINTER;
    *distance = 0;
    // A null point or a failing get is reported as E_FAIL, with the distance already set to 0.
    Point3d p;
    if (FAILED(GetPointFromIVynPoint(point, &p)))
        return E_FAIL;
    *distance = m_plane.LocalX(p);
    return S_OK;
}

HRESULT ScriptCoordinateFrame::distancey(IVynPoint* point, double* distance) {
    if (!distance)
        return E_POINTER;
    *distance = 0;
    Point3d p;
    if (FAILED(GetPointFromIVynPoint(point, &p)))
        return E_FAIL;
    *distance = m_plane.LocalY(p);
    return S_OK;
}

HRESULT ScriptCoordinateFrame::distancez(IVynPoint* point, double* distance) {
    if (!distance)
        return E_POINTER;
    *distance = 0;
    // Needed before measuring along z, which may be out of date after an axis was written.
    m_plane.UpdateZAxis();
    Point3d p;
    if (FAILED(GetPointFromIVynPoint(point, &p)))
        return E_FAIL;
    *distance = m_plane.LocalZ(p);
    return S_OK;
}

HRESULT ScriptCoordinateFrame::evaluate(double x, double y, double z, IVynPoint** point) {
    if (!point)
        return E_POINTER;
    m_plane.UpdateZAxis();
    // The result is a separate point, unlike those from the axis getters: changing it does not
    // affect the frame.
    return CreateScriptPoint(m_plane.PointAt(x, y, z), point);
}

// ScriptBoundingBox

HRESULT ScriptBoundingBox::get_min(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (!m_box.valid)
        return E_FAIL;
    return CreateScriptPoint(m_box.min, point);
}

HRESULT ScriptBoundingBox::get_max(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (!m_box.valid)
        return E_FAIL;
    return CreateScriptPoint(m_box.max, point);
}

// On an empty box the first corner put, whichever it is, becomes both corners. Putting min (1,1,1)
// and then max (4,5,6) thus passes through a zero-size box at (1,1,1) and ends as 1..4, 1..5,
// 1..6. Corners are stored as given, without reordering.
HRESULT ScriptBoundingBox::PutCorner(IVynPoint* point, bool isMin) {
    Point3d p;
    if (FAILED(GetPointFromIVynPoint(point, &p)))
        return E_INVALIDARG;
    if (!m_box.valid)
        m_box = BoundingBox3d(p, p);
    else if (isMin)
        m_box.min = p;
    else
        m_box.max = p;
    // Assigning min or max directly leaves the stored corners behind, and code such as
    // ScreenRect::AddBox reads those, so they must be rebuilt.
    m_box.UpdateCorners();
    return S_OK;
}

HRESULT ScriptBoundingBox::put_min(IVynPoint* point) {
    return PutCorner(point, true);
}
HRESULT ScriptBoundingBox::put_max(IVynPoint* point) {
    return PutCorner(point, false);
}

HRESULT ScriptBoundingBox::get_center(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (!m_box.valid)
        return E_FAIL;
    return CreateScriptPoint(MidPoint(m_box.min, m_box.max), point);
}

HRESULT ScriptBoundingBox::set(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
    m_box = BoundingBox3d({minX, minY, minZ}, {maxX, maxY, maxZ});
    return S_OK;
}

HRESULT ScriptBoundingBox::get(double* minX, double* minY, double* minZ, double* maxX, double* maxY,
                               double* maxZ) {
    if (!minX || !minY || !minZ || !maxX || !maxY || !maxZ)
        return E_POINTER;
    // An empty box fails with the outputs untouched. ScriptBoxToBoundingBox passes this error on,
    // which is how addBoundingBox comes to ignore empty boxes.
    if (!m_box.valid)
        return E_FAIL;
    *minX = m_box.min.x;
    *minY = m_box.min.y;
    *minZ = m_box.min.z;
    *maxX = m_box.max.x;
    *maxY = m_box.max.y;
    *maxZ = m_box.max.z;
    return S_OK;
}

// Axis 0 is x, 1 is y and any other value z. A box from (1,2,3) to (4,6,3) gives 3, 4 and 0.
HRESULT ScriptBoundingBox::Length(int axis, double* value) {
    if (!value)
        return E_POINTER;
    if (!m_box.valid)
        return E_FAIL;
    Point3d d = m_box.max - m_box.min;
    *value = axis == 0 ? d.x : axis == 1 ? d.y : d.z;
    return S_OK;
}

HRESULT ScriptBoundingBox::get_xLength(double* value) {
    return Length(0, value);
}
HRESULT ScriptBoundingBox::get_yLength(double* value) {
    return Length(1, value);
}
HRESULT ScriptBoundingBox::get_zLength(double* value) {
    return Length(2, value);
}

HRESULT ScriptBoundingBox::get_diagonalLength(double* value) {
    if (!value)
        return E_POINTER;
    if (!m_box.valid)
        return E_FAIL;
    *value = m_box.GetDiagonalLength();
    return S_OK;
}

// The point is added as a box of zero size. One that is null or cannot be read is ignored, and the
// script still sees success.
HRESULT ScriptBoundingBox::addPoint(IVynPoint* point) {
    Point3d p;
    if (SUCCEEDED(GetPointFromIVynPoint(point, &p)))
        Grow(BoundingBox3d(p, p));
    return S_OK;
}

// The shared step of the three add methods: an empty operand changes nothing, and the corner list
// is rebuilt after the union.
void ScriptBoundingBox::Grow(const BoundingBox3d& other) {
    if (!other.valid)
        return;
    m_box.AddBox(other);
    m_box.UpdateCorners();
}

HRESULT ScriptBoundingBox::addObject(IDispatch* object, VARIANT_BOOL useHighAccuracyBounds) {
    ComPtr<IVynGeomObject> geom = QueryAs<IVynGeomObject>(object);
    const GeomObjectBase* base = GetGeomObjectBaseOf(geom.Get());
    // Anything that is not a geometry object of this program is skipped without an error.
    if (!base)
        return S_OK;
    BoundingBox3d bounds;
    // Any nonzero flag selects the bounds computed in a frame, here the world frame, over the
    // plain ones. If the chosen call finds none, the box stays as it was.
    bool found = useHighAccuracyBounds ? base->GetBoundingBoxInFrame(&bounds, MakeWorldFrame())
                                       : base->GetBoundingBox(&bounds);
    if (found)
        Grow(bounds);
    return S_OK;
}

HRESULT ScriptBoundingBox::addBoundingBox(IVynBoundingBox* box) {
    BoundingBox3d other;
    if (box && SUCCEEDED(ScriptBoxToBoundingBox(box, &other)))
        Grow(other);
    return S_OK;
}

HRESULT ScriptBoundingBox::clear() {
    // Returns to the state of a newly made ScriptBoundingBox.
    m_box = BoundingBox3d();
    return S_OK;
}

// Constructors and readers

ComPtr<ScriptPoint> NewScriptPoint(const Point3d& p) {
    return MakeCom<ScriptPoint>(p);
}
HRESULT CreateScriptPoint(const Point3d& p, IVynPoint** out) {
    return HandOut<IVynPoint>(NewScriptPoint(p), out);
}
HRESULT CreateScriptPointDispatch(const Point3d& p, IDispatch** out) {
    return HandOut<IDispatch>(NewScriptPoint(p), out);
}
HRESULT PointToVariant(const Point3d& p, Variant* out) {
    if (!out)
        return E_POINTER;
    IDispatch* d = nullptr;
    HRESULT hr = CreateScriptPointDispatch(p, &d);
    // The variant takes over the reference that HandOut added, so there is no Release here. On
    // failure the variant is not touched.
    if (SUCCEEDED(hr))
        *out = Variant::AttachDispatch(d);
    return hr;
}
ComPtr<ScriptPoint2D> NewScriptPoint2D(double x, double y) {
    return MakeCom<ScriptPoint2D>(x, y);
}
HRESULT CreateScriptPoint2D(double x, double y, IVynPoint2D** out) {
    return HandOut<IVynPoint2D>(NewScriptPoint2D(x, y), out);
}
HRESULT CreateScriptPoint2DDispatch(double x, double y, IDispatch** out) {
    return HandOut<IDispatch>(NewScriptPoint2D(x, y), out);
}
// The coordinates must be three doubles that stay valid while owner lives, since owner's lifetime
// is all that the point secures.
ComPtr<ScriptPointRef> NewScriptPointRef(double* coords, IUnknown* owner) {
    return MakeCom<ScriptPointRef>(coords, owner);
}
HRESULT CreateScriptPointRef(double* coords, IUnknown* owner, IVynPoint** out) {
    return HandOut<IVynPoint>(NewScriptPointRef(coords, owner), out);
}
ComPtr<ScriptCoordinateFrame> NewScriptCoordinateFrame(const ParamPlane& plane) {
    return MakeCom<ScriptCoordinateFrame>(plane);
}
HRESULT CreateScriptCoordinateFrame(const ParamPlane& plane, IVynCoordinateFrame** out) {
    return HandOut<IVynCoordinateFrame>(NewScriptCoordinateFrame(plane), out);
}
HRESULT CoordinateFrameToVariant(const ParamPlane& plane, Variant* out) {
    if (!out)
        return E_POINTER;
    IDispatch* d = nullptr;
    // Ownership passes to the variant as in PointToVariant.
    HRESULT hr = HandOut<IDispatch>(NewScriptCoordinateFrame(plane), &d);
    if (SUCCEEDED(hr))
        *out = Variant::AttachDispatch(d);
    return hr;
}
HRESULT CreateScriptBoundingBox(const BoundingBox3d& box, IVynBoundingBox** out) {
    return HandOut<IVynBoundingBox>(MakeCom<ScriptBoundingBox>(box), out);
}

// The values go straight into out, so callers that must keep an old value on failure read into a
// local, as CopyInto does.
HRESULT GetPointFromIVynPoint(IVynPoint* point, Point3d* out) {
    if (!point)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    return point->get(&out->x, &out->y, &out->z);
}

HRESULT GetPoint2DFromIVynPoint2D(IVynPoint2D* point, double* x, double* y) {
    if (!point)
        return E_INVALIDARG;
    // The output pointers are left for the point's own get to check, as ScriptPoint2D::get does.
    return point->get(x, y);
}

HRESULT ScriptFrameToParamPlane(IVynCoordinateFrame* frame, ParamPlane* out) {
    if (!frame)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    // Filling a local plane means out changes only once all nine values have been read and z is
    // rebuilt.
    ParamPlane p;
    HRESULT hr = frame->get(&p.origin.x, &p.origin.y, &p.origin.z, &p.xAxis.x, &p.xAxis.y, &p.xAxis.z,
                            &p.yAxis.x, &p.yAxis.y, &p.yAxis.z);
    if (FAILED(hr))
        return hr;
    p.UpdateZAxis();
    *out = p;
    return S_OK;
}

// Only the origin, x and y are passed on; ScriptCoordinateFrame::set derives z itself, so the z
// axis in p has no effect.
HRESULT SetScriptFrameFromParamPlane(IVynCoordinateFrame* frame, const ParamPlane& p) {
    if (!frame)
        return E_INVALIDARG;
    return frame->set(p.origin.x, p.origin.y, p.origin.z, p.xAxis.x, p.xAxis.y, p.xAxis.z, p.yAxis.x,
                      p.yAxis.y, p.yAxis.z);
}

HRESULT ScriptBoxToBoundingBox(IVynBoundingBox* box, BoundingBox3d* out) {
    if (!box)
        return E_INVALIDARG;
    if (!out)
        return E_POINTER;
    // As with frames, out is written only after a successful read.
    Point3d min, max;
    HRESULT hr = box->get(&min.x, &min.y, &min.z, &max.x, &max.y, &max.z);
    if (FAILED(hr))
        return hr;
    *out = BoundingBox3d(min, max);
    return S_OK;
}
