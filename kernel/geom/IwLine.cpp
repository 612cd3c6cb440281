/*
 * Builds a line segment as a degree 1 spline whose parameter is the distance from its start.
 */
#include "kernel/geom/IwLine.h"

IwStatus IwLine::CreateLineSegment(IwContext& context, long dim, const IwPoint3d& start, const IwPoint3d& end,
                                   IwLine*& line) {
    line = nullptr;
    if (dim != 2 && dim != 3)
        return IW_ERR_BAD_ARGUMENT;
    IwVector3d d = end - start;
    if (dim == 2)
        d.z = 0;
    double length = d.Length();
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length > 1e-12))
        return IW_ERR_BAD_ARGUMENT;
    // From (0, 0, 0) to (3, 4, 0) the knots are 0, 0, 5, 5.
    double knots[] = {0, 0, length, length};
    double points[] = {start.x, start.y, start.z, end.x, end.y, end.z};
    auto* made = new IwLine(context);
    IwStatus status = made->SetExpert(dim, 1, 5, 0, 4, knots, false, 3, points);
    if (status != IW_SUCCESS) {
        delete made;
        return status;
    }
    line = made;
    return IW_SUCCESS;
}
