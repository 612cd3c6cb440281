// The script value objects: points, 2D points, coordinate frames and bounding boxes as scripts see them.
// Each owns a copy of its value, except ScriptPointRef, which writes through to three doubles of another
// object and keeps that object alive.
#pragma once

#include <cstdint>

#include "factory/VynIDispatchImpl.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/BasePoint3D.h"
#include "geometry/BoundingBox3d.h"
#include "objectmodel/ScriptValueInterfaces.h"

// Formats a coordinate for toString as the UI shows numbers (FormatNumber): numDecimals places (negative:
// the display settings' decimal places, at most 15), the settings' trailing zeros and the locale's
// separator; NaN and infinities as a script writes them.
platform::WString FormatScriptNumber(double value, std::int32_t numDecimals);

// The IVynPoint members over three doubles that a subclass provides (also the base of picked points).
template <class I> class ScriptPointBase : public VynIDispatchImpl<I> {
public:
    HRESULT get_x(double* v) override { return Read(0, v); }
    HRESULT put_x(double v) override { return Write(0, v); }
    HRESULT get_y(double* v) override { return Read(1, v); }
    HRESULT put_y(double v) override { return Write(1, v); }
    HRESULT get_z(double* v) override { return Read(2, v); }
    HRESULT put_z(double v) override { return Write(2, v); }
    HRESULT set(double x, double y, double z) override {
        double* c = Coords();
        c[0] = x;
        c[1] = y;
        c[2] = z;
        return S_OK;
    }
    HRESULT get(double* x, double* y, double* z) override {
        if (!x || !y || !z)
            return E_POINTER;
        const double* c = Coords();
        *x = c[0];
        *y = c[1];
        *z = c[2];
        return S_OK;
    }
    HRESULT add(IVynPoint* other) override {
        if (!other)
            return E_INVALIDARG;
        double x, y, z;
        HRESULT hr = other->get(&x, &y, &z);
        if (FAILED(hr))
            return hr;
        double* c = Coords();
        c[0] += x;
        c[1] += y;
        c[2] += z;
        return S_OK;
    }
    HRESULT scale(double f) override {
        double* c = Coords();
        c[0] *= f;
        c[1] *= f;
        c[2] *= f;
        return S_OK;
    }
    HRESULT toString(std::int32_t decimals, BSTR* text) override {
        if (!text)
            return E_POINTER;
        const double* c = Coords();
        platform::WString s = FormatScriptNumber(c[0], decimals) + u"," + FormatScriptNumber(c[1], decimals) +
                              u"," + FormatScriptNumber(c[2], decimals);
        *text = SysAllocString(s);
        return *text ? S_OK : E_OUTOFMEMORY;
    }

    Point3d GetPoint() { return {Coords()[0], Coords()[1], Coords()[2]}; }

protected:
    virtual double* Coords() = 0;

private:
    HRESULT Read(int i, double* v) {
        if (!v)
            return E_POINTER;
        *v = Coords()[i];
        return S_OK;
    }
    HRESULT Write(int i, double v) {
        Coords()[i] = v;
        return S_OK;
    }
};

class ScriptPoint final : public ScriptPointBase<IVynPoint> {
public:
    explicit ScriptPoint(const Point3d& p = {}) : m_coords{p.x, p.y, p.z} {}

protected:
    double* Coords() override { return m_coords; }

private:
    double m_coords[3];
};

class ScriptPointRef final : public ScriptPointBase<IVynPoint> {
public:
    ScriptPointRef(double* coords, IUnknown* owner) : m_coords(coords), m_owner(owner) {}

protected:
    double* Coords() override { return m_coords; }

private:
    double* m_coords;
    ComPtr<IUnknown> m_owner;
};

class ScriptPoint2D final : public VynIDispatchImpl<IVynPoint2D> {
public:
    ScriptPoint2D(double x = 0, double y = 0) : m_x(x), m_y(y) {}

    HRESULT get_x(double* v) override;
    HRESULT put_x(double v) override;
    HRESULT get_y(double* v) override;
    HRESULT put_y(double v) override;
    HRESULT set(double x, double y) override;
    HRESULT get(double* x, double* y) override;
    HRESULT add(IVynPoint2D* other) override;
    HRESULT scale(double factor) override;
    HRESULT toString(std::int32_t decimals, BSTR* text) override;

private:
    double m_x, m_y;
};

class ScriptCoordinateFrame final : public VynIDispatchImpl<IVynCoordinateFrame> {
public:
    explicit ScriptCoordinateFrame(const ParamPlane& plane = ParamPlane()) : m_plane(plane) {}

    HRESULT get_origin(IVynPoint** point) override;
    HRESULT put_origin(IVynPoint* point) override;
    HRESULT get_xaxis(IVynPoint** point) override;
    HRESULT put_xaxis(IVynPoint* point) override;
    HRESULT get_yaxis(IVynPoint** point) override;
    HRESULT put_yaxis(IVynPoint* point) override;
    HRESULT get_zaxis(IVynPoint** point) override;
    HRESULT set(double ox, double oy, double oz, double xx, double xy, double xz, double yx, double yy,
                double yz) override;
    HRESULT get(double* ox, double* oy, double* oz, double* xx, double* xy, double* xz, double* yx,
                double* yy, double* yz) override;
    HRESULT distancex(IVynPoint* point, double* distance) override;
    HRESULT distancey(IVynPoint* point, double* distance) override;
    HRESULT distancez(IVynPoint* point, double* distance) override;
    HRESULT evaluate(double x, double y, double z, IVynPoint** point) override;

    const ParamPlane& Plane() const { return m_plane; }

private:
    HRESULT RefTo(Point3d& vector, IVynPoint** point);
    HRESULT CopyInto(IVynPoint* point, Point3d& vector);

    ParamPlane m_plane;
};

// The former name of the box that script bounding boxes hold.
using ScriptBox = BoundingBox3d;

class ScriptBoundingBox final : public VynIDispatchImpl<IVynBoundingBox> {
public:
    ScriptBoundingBox() = default;
    explicit ScriptBoundingBox(const BoundingBox3d& box) : m_box(box) {}

    HRESULT get_min(IVynPoint** point) override;
    HRESULT put_min(IVynPoint* point) override;
    HRESULT get_max(IVynPoint** point) override;
    HRESULT put_max(IVynPoint* point) override;
    HRESULT get_center(IVynPoint** point) override;
    HRESULT set(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) override;
    HRESULT get(double* minX, double* minY, double* minZ, double* maxX, double* maxY, double* maxZ) override;
    HRESULT get_xLength(double* value) override;
    HRESULT get_yLength(double* value) override;
    HRESULT get_zLength(double* value) override;
    HRESULT get_diagonalLength(double* value) override;
    HRESULT addPoint(IVynPoint* point) override;
    HRESULT addObject(IDispatch* object, VARIANT_BOOL useHighAccuracyBounds) override;
    HRESULT addBoundingBox(IVynBoundingBox* box) override;
    HRESULT clear() override;

    const BoundingBox3d& Box() const { return m_box; }

private:
    HRESULT Length(int axis, double* value);
    HRESULT PutCorner(IVynPoint* point, bool isMin);
    void Grow(const BoundingBox3d& other);

    BoundingBox3d m_box;
};

// Constructors and readers used by the rest of the program.
ComPtr<ScriptPoint> NewScriptPoint(const Point3d& p);
HRESULT CreateScriptPoint(const Point3d& p, IVynPoint** out);
HRESULT CreateScriptPointDispatch(const Point3d& p, IDispatch** out);
HRESULT PointToVariant(const Point3d& p, Variant* out);
ComPtr<ScriptPoint2D> NewScriptPoint2D(double x, double y);
HRESULT CreateScriptPoint2D(double x, double y, IVynPoint2D** out);
HRESULT CreateScriptPoint2DDispatch(double x, double y, IDispatch** out);
ComPtr<ScriptPointRef> NewScriptPointRef(double* coords, IUnknown* owner);
HRESULT CreateScriptPointRef(double* coords, IUnknown* owner, IVynPoint** out);
ComPtr<ScriptCoordinateFrame> NewScriptCoordinateFrame(const ParamPlane& plane);
HRESULT CreateScriptCoordinateFrame(const ParamPlane& plane, IVynCoordinateFrame** out);
HRESULT CoordinateFrameToVariant(const ParamPlane& plane, Variant* out);
HRESULT CreateScriptBoundingBox(const BoundingBox3d& box, IVynBoundingBox** out);

// Reads a point through its get; E_INVALIDARG for null.
HRESULT GetPointFromIVynPoint(IVynPoint* point, Point3d* out);
HRESULT GetPoint2DFromIVynPoint2D(IVynPoint2D* point, double* x, double* y);
// Reads the nine values through get and recomputes z = x cross y; E_INVALIDARG for null.
HRESULT ScriptFrameToParamPlane(IVynCoordinateFrame* frame, ParamPlane* out);
HRESULT SetScriptFrameFromParamPlane(IVynCoordinateFrame* frame, const ParamPlane& plane);
// Reads the corners through get (its error passed back) and gives a valid box.
HRESULT ScriptBoxToBoundingBox(IVynBoundingBox* box, BoundingBox3d* out);
