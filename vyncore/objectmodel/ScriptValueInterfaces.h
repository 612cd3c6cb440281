// Script interfaces of the small value objects: points, 2D points, coordinate frames, bounding boxes,
// object-snap hits and picked points, the generic list, and the vector toolbox.
#pragma once

#include <cstdint>

#include "com/Dispatch.h"
#include "objectmodel/TypeLibrary.h"

// Only pointers to it are passed here, so a declaration is enough and this header needs no include
// for it.
struct IVynGeomObject;

// As in the interfaces below, the HRESULT carries success or failure and a value comes back
// through a pointer argument.
struct IVynPoint : IDispatch {
    static constexpr IID kIid = IID_IVynPoint;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_x(double* value) = 0;
    virtual HRESULT put_x(double value) = 0;
    virtual HRESULT get_y(double* value) = 0;
    virtual HRESULT put_y(double value) = 0;
    virtual HRESULT get_z(double* value) = 0;
    virtual HRESULT put_z(double value) = 0;
    virtual HRESULT set(double newX, double newY, double newZ) = 0;
    // Hands back the three coordinates in one call, where the single getters would need three.
    virtual HRESULT get(double* x, double* y, double* z) = 0;
    // There is no result argument, so no sum is handed back; IVynVectorMath::add is the form that
    // returns one.
    virtual HRESULT add(IVynPoint* pointToAdd) = 0;
    virtual HRESULT scale(double factor) = 0;
    // Scripts may leave numDecimals out and then send -1, so an implementation must accept that
    // value as well as real digit counts.
    virtual HRESULT toString(std::int32_t numDecimals, BSTR* text) = 0;
};

// The interface has getters only: a script can read a snap hit but not alter it.
struct IVynOsnap : IDispatch {
    static constexpr IID kIid = IID_IVynOsnap;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_object(IVynGeomObject** object) = 0;
    virtual HRESULT get_parameter(double* value) = 0;
    virtual HRESULT get_otherObject(IVynGeomObject** object) = 0;
    virtual HRESULT get_otherParameter(double* value) = 0;
    virtual HRESULT get_Type(std::int32_t* type) = 0;
    virtual HRESULT get_typeString(BSTR* text) = 0;
    virtual HRESULT get_pt(IVynPoint** point) = 0;
    virtual HRESULT get_screenDist(double* value) = 0;
    virtual HRESULT get_isOnCurve(VARIANT_BOOL* value) = 0;
};

struct IVynViewport;

// Deriving from IVynPoint lets a picked point go wherever an IVynPoint* is taken, for example into
// IVynBoundingBox::addPoint. InterfaceBase must name the same base as the inheritance.
struct IVynPickedPoint : IVynPoint {
    static constexpr IID kIid = IID_IVynPickedPoint;
    using InterfaceBase = IVynPoint;
    virtual HRESULT get_numOsnaps(std::int32_t* count) = 0;
    // A script walks the hits by reading numOsnaps and then asking for them one index at a time.
    virtual HRESULT osnap(std::int32_t index, IVynOsnap** snap) = 0;
    virtual HRESULT get_screenX(double* value) = 0;
    virtual HRESULT get_screenY(double* value) = 0;
    virtual HRESULT get_viewport(IVynViewport** viewport) = 0;
};

// Not related to IVynPoint by inheritance, so a 2D point cannot be passed where an IVynPoint* is
// expected. The IDispatch arguments of IVynVectorMath can carry either kind.
struct IVynPoint2D : IDispatch {
    static constexpr IID kIid = IID_IVynPoint2D;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_x(double* value) = 0;
    virtual HRESULT put_x(double value) = 0;
    virtual HRESULT get_y(double* value) = 0;
    virtual HRESULT put_y(double value) = 0;
    virtual HRESULT set(double newX, double newY) = 0;
    virtual HRESULT get(double* x, double* y) = 0;
    virtual HRESULT add(IVynPoint2D* pointToAdd) = 0;
    virtual HRESULT scale(double factor) = 0;
    virtual HRESULT toString(std::int32_t numDecimals, BSTR* text) = 0;
};

// Origin, x axis and y axis can be set; the z axis can only be read, and neither set nor get
// carries it.
struct IVynCoordinateFrame : IDispatch {
    static constexpr IID kIid = IID_IVynCoordinateFrame;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_origin(IVynPoint** point) = 0;
    virtual HRESULT put_origin(IVynPoint* point) = 0;
    virtual HRESULT get_xaxis(IVynPoint** point) = 0;
    virtual HRESULT put_xaxis(IVynPoint* point) = 0;
    virtual HRESULT get_yaxis(IVynPoint** point) = 0;
    virtual HRESULT put_yaxis(IVynPoint* point) = 0;
    virtual HRESULT get_zaxis(IVynPoint** point) = 0;
    // Nine numbers in three groups: origin, x axis, y axis. A frame at the origin along the
    // world's x and y axes is set(0, 0, 0, 1, 0, 0, 0, 1, 0).
    virtual HRESULT set(double ox, double oy, double oz, double xx, double xy, double xz, double yx,
                        double yy, double yz) = 0;
    virtual HRESULT get(double* ox, double* oy, double* oz, double* xx, double* xy, double* xz, double* yx,
                        double* yy, double* yz) = 0;
    virtual HRESULT distancex(IVynPoint* point, double* distance) = 0;
    virtual HRESULT distancey(IVynPoint* point, double* distance) = 0;
    virtual HRESULT distancez(IVynPoint* point, double* distance) = 0;
    // Takes three numbers and hands back a point, while distancex, distancey and distancez each
    // take a point and hand back one number.
    virtual HRESULT evaluate(double x, double y, double z, IVynPoint** point) = 0;
};

// Only the two corners can be set; the center and the lengths have getters alone. The box grows by
// the add methods, and clear starts it again.
struct IVynBoundingBox : IDispatch {
    static constexpr IID kIid = IID_IVynBoundingBox;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_min(IVynPoint** point) = 0;
    virtual HRESULT put_min(IVynPoint* point) = 0;
    virtual HRESULT get_max(IVynPoint** point) = 0;
    virtual HRESULT put_max(IVynPoint* point) = 0;
    virtual HRESULT get_center(IVynPoint** point) = 0;
    virtual HRESULT set(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) = 0;
    virtual HRESULT get(double* minX, double* minY, double* minZ, double* maxX, double* maxY,
                        double* maxZ) = 0;
    virtual HRESULT get_xLength(double* value) = 0;
    virtual HRESULT get_yLength(double* value) = 0;
    virtual HRESULT get_zLength(double* value) = 0;
    virtual HRESULT get_diagonalLength(double* value) = 0;
    virtual HRESULT addPoint(IVynPoint* point) = 0;
    // The object comes as a plain IDispatch, so the compiler does not check its kind and the
    // implementation has to find out what it was given.
    virtual HRESULT addObject(IDispatch* object, VARIANT_BOOL useHighAccuracyBounds) = 0;
    virtual HRESULT addBoundingBox(IVynBoundingBox* box) = 0;
    virtual HRESULT clear() = 0;
};

// Items are Variants, so one list can hold values of different types. Reading and removing both go
// by index, not by value.
struct IVynList : IDispatch {
    static constexpr IID kIid = IID_IVynList;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_length(std::int32_t* count) = 0;
    virtual HRESULT item(std::int32_t index, Variant* value) = 0;
    virtual HRESULT add(const Variant& value) = 0;
    virtual HRESULT remove(std::int32_t index) = 0;
};

// Points come in, and computed ones go out, as plain IDispatch, so the signatures do not tell 2D
// from 3D points; the create methods return typed interfaces.
struct IVynVectorMath : IDispatch {
    static constexpr IID kIid = IID_IVynVectorMath;
    using InterfaceBase = IDispatch;
    virtual HRESULT pointsAreEqual(IDispatch* a, IDispatch* b, VARIANT_BOOL* result) = 0;
    // The tolerance is not an argument, so a caller cannot choose it per call.
    virtual HRESULT pointsWithinTolerance(IDispatch* a, IDispatch* b, VARIANT_BOOL* result) = 0;
    virtual HRESULT Distance(IDispatch* a, IDispatch* b, double* result) = 0;
    virtual HRESULT average(IDispatch* a, IDispatch* b, IDispatch** result) = 0;
    virtual HRESULT add(IDispatch* a, IDispatch* b, IDispatch** result) = 0;
    virtual HRESULT makeVector(IDispatch* from, IDispatch* to, IDispatch** result) = 0;
    virtual HRESULT createPoint(double x, double y, double z, IVynPoint** point) = 0;
    virtual HRESULT createFrame(IVynPoint* origin, IVynPoint* xAxis, IVynPoint* yAxis,
                                IVynCoordinateFrame** frame) = 0;
    virtual HRESULT createTopFrame(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT createFrontFrame(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT createRightFrame(IVynCoordinateFrame** frame) = 0;
    virtual HRESULT createBoundingBox(IVynBoundingBox** box) = 0;
};
