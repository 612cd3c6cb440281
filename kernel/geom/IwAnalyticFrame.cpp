/*
 * Carries a placement through a similarity by mapping its origin and two axes, dividing out the
 * scale so that SetCanonical receives unit directions.
 */
#include "kernel/geom/IwAnalyticFrame.h"

bool TransformFrame(const IwTransform& transform, IwAxis2Placement& frame, double& scale, bool& reflected) {
    if (!transform.IsSimilarity(&scale))
        return false;
    IwPoint3d origin = transform.TransformPoint(frame.GetOrigin());
    IwVector3d x = transform.TransformVector(frame.GetXAxis()) / scale;
    IwVector3d y = transform.TransformVector(frame.GetYAxis()) / scale;
    reflected = transform.Determinant3() < 0;
    return frame.SetCanonical(origin, x, y);
}
