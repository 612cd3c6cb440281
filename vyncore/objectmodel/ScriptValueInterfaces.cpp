/*
 * Binds the methods of the value interfaces to the names scripts call them by. In each
 * VYN_DESCRIBE_INTERFACE block, Property takes a getter and a setter, while PropertyGet takes a
 * getter alone, which leaves the member read-only for scripts. Default belongs to the method bound
 * just before it and gives the value of an argument, counted from 0, that a script leaves out.
 * These defaults exist only in the description: C++ callers of the interfaces pass every argument
 * themselves.
 */
#include "objectmodel/ScriptValueInterfaces.h"

#include "objectmodel/GeomObjectInterfaces.h"
#include "objectmodel/ViewportInterfaces.h"

// toString's argument 0 is numDecimals, so a script's plain toString() reaches the method with -1
// in place of a digit count.
VYN_DESCRIBE_INTERFACE(IVynPoint) {
    b.Property<&IVynPoint::get_x, &IVynPoint::put_x>(u"x")
        .Property<&IVynPoint::get_y, &IVynPoint::put_y>(u"y")
        .Property<&IVynPoint::get_z, &IVynPoint::put_z>(u"z")
        .Method<&IVynPoint::set>(u"set")
        .Method<&IVynPoint::get>(u"get")
        .Method<&IVynPoint::add>(u"add")
        .Method<&IVynPoint::scale>(u"scale")
        .Method<&IVynPoint::toString>(u"toString")
        .Default(0, Variant::Int(-1));
}

VYN_DESCRIBE_INTERFACE(IVynOsnap) {
    using O = IVynOsnap;
    // Members are numbered from 1 in the order listed: object is 1, parameter 2 and isOnCurve 9. A
    // member inserted in the middle would shift the numbers of those after it.
    b.At(1)
        .PropertyGet<&O::get_object>(u"object")
        .PropertyGet<&O::get_parameter>(u"parameter")
        .PropertyGet<&O::get_otherObject>(u"otherObject")
        .PropertyGet<&O::get_otherParameter>(u"otherParameter")
        .PropertyGet<&O::get_Type>(u"Type")
        .PropertyGet<&O::get_typeString>(u"typeString")
        .PropertyGet<&O::get_pt>(u"pt")
        .PropertyGet<&O::get_screenDist>(u"screenDist")
        .PropertyGet<&O::get_isOnCurve>(u"isOnCurve");
}

VYN_DESCRIBE_INTERFACE(IVynPickedPoint) {
    using P = IVynPickedPoint;
    // Only the members added to IVynPoint stand here; x, y, z and the point methods are bound in
    // the IVynPoint block.
    b.PropertyGet<&P::get_numOsnaps>(u"numOsnaps")
        .Method<&P::osnap>(u"osnap")
        .PropertyGet<&P::get_screenX>(u"screenX")
        .PropertyGet<&P::get_screenY>(u"screenY")
        .PropertyGet<&P::get_viewport>(u"viewport");
}

VYN_DESCRIBE_INTERFACE(IVynPoint2D) {
    b.Property<&IVynPoint2D::get_x, &IVynPoint2D::put_x>(u"x")
        .Property<&IVynPoint2D::get_y, &IVynPoint2D::put_y>(u"y")
        .Method<&IVynPoint2D::set>(u"set")
        .Method<&IVynPoint2D::get>(u"get")
        .Method<&IVynPoint2D::add>(u"add")
        .Method<&IVynPoint2D::scale>(u"scale")
        .Method<&IVynPoint2D::toString>(u"toString")
        .Default(0, Variant::Int(-1));
}

VYN_DESCRIBE_INTERFACE(IVynCoordinateFrame) {
    using F = IVynCoordinateFrame;
    b.Property<&F::get_origin, &F::put_origin>(u"origin")
        .Property<&F::get_xaxis, &F::put_xaxis>(u"xaxis")
        .Property<&F::get_yaxis, &F::put_yaxis>(u"yaxis")
        .PropertyGet<&F::get_zaxis>(u"zaxis")
        .Method<&F::set>(u"set")
        .Method<&F::get>(u"get")
        .Method<&F::distancex>(u"distancex")
        .Method<&F::distancey>(u"distancey")
        .Method<&F::distancez>(u"distancez")
        .Method<&F::evaluate>(u"evaluate");
}

VYN_DESCRIBE_INTERFACE(IVynBoundingBox) {
    using B = IVynBoundingBox;
    // The Default after addObject fills its second argument, useHighAccuracyBounds, so
    // addObject(obj) runs as addObject(obj, false). It must stay directly behind addObject, or it
    // would apply to another method.
    b.Property<&B::get_min, &B::put_min>(u"min")
        .Property<&B::get_max, &B::put_max>(u"max")
        .PropertyGet<&B::get_center>(u"center")
        .Method<&B::set>(u"set")
        .Method<&B::get>(u"get")
        .PropertyGet<&B::get_xLength>(u"xLength")
        .PropertyGet<&B::get_yLength>(u"yLength")
        .PropertyGet<&B::get_zLength>(u"zLength")
        .PropertyGet<&B::get_diagonalLength>(u"diagonalLength")
        .Method<&B::addPoint>(u"addPoint")
        .Method<&B::addObject>(u"addObject")
        .Default(1, Variant::Bool(false))
        .Method<&B::addBoundingBox>(u"addBoundingBox")
        .Method<&B::clear>(u"clear");
}

VYN_DESCRIBE_INTERFACE(IVynList) {
    b.PropertyGet<&IVynList::get_length>(u"length")
        .Method<&IVynList::item>(u"item")
        .Method<&IVynList::add>(u"add")
        .Method<&IVynList::remove>(u"remove");
}

VYN_DESCRIBE_INTERFACE(IVynVectorMath) {
    using V = IVynVectorMath;
    // createPoint() reaches the method as (0, 0, 0) and createPoint(5) as (5, 0, 0). The three
    // points of createFrame can be left out too, but their Default calls name no value.
    b.Method<&V::pointsAreEqual>(u"pointsAreEqual")
        .Method<&V::pointsWithinTolerance>(u"pointsWithinTolerance")
        .Method<&V::Distance>(u"Distance")
        .Method<&V::average>(u"average")
        .Method<&V::add>(u"add")
        .Method<&V::makeVector>(u"makeVector")
        .Method<&V::createPoint>(u"createPoint")
        .Default(0, Variant::Double(0))
        .Default(1, Variant::Double(0))
        .Default(2, Variant::Double(0))
        .Method<&V::createFrame>(u"createFrame")
        .Default(0)
        .Default(1)
        .Default(2)
        .Method<&V::createTopFrame>(u"createTopFrame")
        .Method<&V::createFrontFrame>(u"createFrontFrame")
        .Method<&V::createRightFrame>(u"createRightFrame")
        .Method<&V::createBoundingBox>(u"createBoundingBox");
}
