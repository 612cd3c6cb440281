/*
 * Moves a curve point onto a target without needing the curve's basis functions. Each group is
 * first probed with a unit step in x to measure its weight and then put back; after that the
 * offset is spread over the groups in proportion to their weights. The probing has to be finished
 * and undone before the real steps are applied, since every weight is measured against the same
 * start point.
 */
#include "geometry/CurveShaping.h"

#include "geometry/CurveEvaluation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

Point3d PointAt(const IwBSplineCurve* curve, double t) {
    IwVector3d value;
    curve->Evaluate(t, 0, IW_EVAL_FROM_ABOVE, &value);
    return Point3d(value.x, value.y, value.z);
}

} // namespace

bool ShapeCurveToPoint(IwBSplineCurve* curve, double t, const Point3d& target,
                       const std::vector<std::vector<long>>* groups) {
    if (!curve || curve->IsEmpty())
        return false;
    std::vector<std::vector<long>> own;
    if (!groups) {
        for (long i = 0; i < curve->GetNumberControlPoints(); ++i)
            own.push_back({i});
        groups = &own;
    }
    const Point3d start = PointAt(curve, t);
    // The curve is linear in each control point (weights kept): moving a group by a unit step along x
    // moves the curve point by the group's weight.
    std::vector<double> weights(groups->size(), 0.0);
    double sum = 0;
    for (std::size_t g = 0; g < groups->size(); ++g) {
        std::vector<IwPoint3d> saved;
        for (long i : (*groups)[g]) {
            saved.push_back(curve->GetControlPoint(i));
            curve->SetControlPoint(i, saved.back() + IwVector3d(1, 0, 0));
        }
        weights[g] = PointAt(curve, t).x - start.x;
        // Writing back the saved points, rather than subtracting the step, leaves no rounding
        // error in the curve when the function returns false.
        for (std::size_t k = 0; k < saved.size(); ++k)
            curve->SetControlPoint((*groups)[g][k], saved[k]);
        sum += weights[g] * weights[g];
    }
    if (sum < 1e-14)
        return false;
    const Point3d offset = target - start;
    for (std::size_t g = 0; g < groups->size(); ++g) {
        if (weights[g] == 0)
            continue;
        // Weights 0.25, 0.5 and 0.25 give sum 0.375; an offset of 3 then gives steps 2, 4 and 2,
        // which move the curve point by 0.5 + 2 + 0.5 = 3.
        const Point3d step = offset * (weights[g] / sum);
        for (long i : (*groups)[g])
            curve->SetControlPoint(i, curve->GetControlPoint(i) + ToIwPoint(step));
    }
    return true;
}
