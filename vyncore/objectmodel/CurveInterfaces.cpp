/*
 * Names the curve and curve-orientation members for scripts; the segment table stays empty, and
 * its cast to void merely keeps the unused builder argument from raising a warning.
 */
#include "objectmodel/CurveInterfaces.h"

VYN_DESCRIBE_INTERFACE(IVynCurveSegment) {
    (void)b;
}

VYN_DESCRIBE_INTERFACE(IVynCurve) {
    using C = IVynCurve;
    b.At(23)
        .PropertyGet<&C::get_isClosed>(u"isClosed")
        .Method<&C::getFacesOfEdge>(u"getFacesOfEdge")
        .Method<&C::getStartPt>(u"getStartPt")
        .Method<&C::getEndPt>(u"getEndPt")
        .Method<&C::getLength>(u"getLength");
}

VYN_DESCRIBE_INTERFACE(IVynCurveOrientation) {
    using O = IVynCurveOrientation;
    b.Property<&O::get_flipped, &O::put_flipped>(u"flipped").Property<&O::get_seam, &O::put_seam>(u"seam");
}
