/*
 * Finds a circle that touches two picked curves and meets one further condition: a given radius, a
 * third curve, or a point to pass through. SolveTangentCircle reads the picks into records, turns
 * them into kernel curves and tries the cases in that order, moving on when one finds nothing. A
 * fixed radius goes to the kernel's local solver, two parallel lines with a line across them have
 * a direct construction, and the rest is a search that minimises the tangency error over the curve
 * parameters. Searches start from the picks or from cached parameters, so the picks influence
 * which circle is found.
 */
#include "factories/curves/TangentCircleSolver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "factory/GeometryFactoryBase.h"
#include "geometry/BaseLine3D.h"
#include "geometry/ConstructionLine.h"
#include "geometry/CurveBuilding.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveIntersections.h"
#include "geometry/CurveSegment.h"
#include "geometry/ObjectKinds.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr double kAcceptedError = std::numbers::pi / 180; // one degree of tangency error in all
constexpr double kSinOneDegree = 0.01745240643728351;
// Far above the largest real sum, three right angles or about 4.7, so parameters that give no
// circle lose against those that do.
constexpr double kFailedError = 1e10;

struct TangentRecord {
    Point3d point;
    ComPtr<IVynGeomObject> object; // null: a point the circle passes through
    double parameter = 0;
};

// The kernel curve of a record: a segment's own curve, or a line along a construction line spanning the
// box (owned by the holder).
struct RecordCurve {
    const IwCurve* curve = nullptr;
    std::unique_ptr<IwBSplineCurve> owned;
    double parameter = 0;
    bool straight = false;
    // Filled only when straight is true; code that needs unit length normalises it first.
    Point3d direction;
};

bool ReadRecord(GeometryFactoryBase* factory, std::uint32_t index, bool needCurve, TangentRecord& out) {
    if (!factory->GetPointInput(index, out.point))
        return false;
    // A local receives the snap, so an object that is neither a segment nor a construction line
    // leaves out.object null and the pick counts as a plain point.
    ComPtr<IVynGeomObject> object;
    double t = 0;
    if (factory->GetOnCurveOsnap(index, object, t) &&
        (QueryCurveSegment(object.Get()) || QueryConstructionLine(object.Get()))) {
        out.object = object;
        out.parameter = t;
        return true;
    }
    return !needCurve;
}

bool MakeRecordCurve(const TangentRecord& record, const BoundingBox3d& box, RecordCurve& out) {
    if (CurveSegment* segment = QueryCurveSegment(record.object.Get())) {
        out.curve = segment->GetIwCurve();
        out.parameter = record.parameter;
        Line3d line;
        out.straight = segment->GetLine(line);
        if (out.straight)
            out.direction = line.Direction();
        return out.curve != nullptr;
    }
    ConstructionLine* construction = QueryConstructionLine(record.object.Get());
    if (!construction)
        return false;
    const Line3d& line = construction->GetLine();
    out.owned.reset(LineCurveAcrossBox(line.start, line.end, false, box, 15, nullptr));
    out.curve = out.owned.get();
    out.straight = true;
    out.direction = line.Direction();
    if (!out.curve)
        return false;
    // The snapped parameter belongs to the construction line, not to the curve just built, so the
    // pick is projected onto that curve to get a start value. If this fails, the low end of the
    // curve's interval is used.
    double t = 0;
    out.parameter =
        FindClosestCurveParameter(out.curve, record.point, t) ? t : out.curve->GetNaturalInterval().GetMin();
    return true;
}

Point3d CurvePoint(const IwCurve* curve, double t) {
    IwPoint3d p;
    curve->EvaluatePoint(t, p);
    return FromIwPoint(p);
}

// The angle between the curve's tangent at the point and the circle's tangent there.
double TangencyAngle(const Point3d& curveTangent, const Point3d& point, const ParamPlane& circle) {
    // The tangent is perpendicular to both the axis and the radius: with axis (0,0,1), centre
    // (0,0,0) and point (2,0,0) it is (0,2,0).
    Point3d circleTangent = CrossProduct(circle.zAxis, point - circle.origin);
    const double a = curveTangent.Length(), b = circleTangent.Length();
    // A tangent without length has no direction, so it scores as a right angle, the worst value.
    if (!(a > 0) || !(b > 0))
        return std::numbers::pi / 2;
    // The absolute value ignores which way the curve runs, which keeps the angle between 0 and pi
    // / 2. The clamp stops a rounded quotient just above 1 from making acos return NaN.
    return std::acos(std::clamp(std::fabs(curveTangent.Dot(circleTangent)) / (a * b), -1.0, 1.0));
}

// The tangency error of the circle through the curve points (and the fixed point, when there is one).
class TangencyError final : public CurveParameterObjective {
public:
    explicit TangencyError(const Point3d* through) : m_through(through) {}

    double Value(const std::vector<const IwCurve*>& curves, const std::vector<double>& t) override {
        // Three slots cover both uses: three curves, or two curves with the through point in the
        // last slot. Two curves without a through point would leave that slot unset.
        Point3d p[3];
        for (std::size_t i = 0; i < curves.size(); ++i)
            p[i] = CurvePoint(curves[i], t[i]);
        if (m_through)
            p[2] = *m_through;
        ParamPlane circle;
        double r = 0;
        if (!CircleFrom3Points(p[0], p[1], p[2], circle, r))
            return kFailedError;
        double error = 0;
        for (std::size_t i = 0; i < curves.size(); ++i)
            error += TangencyAngle(EvaluateCurveTangent(curves[i], t[i], 0), p[i], circle);
        return error;
    }
    bool Accept(const std::vector<const IwCurve*>& curves, const std::vector<double>& t) override {
        return Value(curves, t) <= kAcceptedError;
    }

private:
    const Point3d* m_through;
};

// A search from the start values; on success the circle through the points and the tangent points.
bool SearchTangentCircle(const std::vector<const IwCurve*>& curves, std::vector<double>& t,
                         const Point3d* through, ParamPlane& frame, double& radius,
                         std::vector<Point3d>& touching) {
    TangencyError error(through);
    // The search works on a copy, so the caller's start values change only once a circle is
    // accepted.
    std::vector<double> values = t;
    if (!MinimizeOverCurveParameters(curves, values, error) ||
        !(error.Value(curves, values) <= kAcceptedError))
        return false;
    touching.clear();
    for (std::size_t i = 0; i < curves.size(); ++i)
        touching.push_back(CurvePoint(curves[i], values[i]));
    const Point3d third = through ? *through : touching[2];
    if (!CircleFrom3Points(touching[0], touching[1], third, frame, radius))
        return false;
    t = values;
    return true;
}

// Two parallel lines and a line across both: the circle between the parallels touching all three.
bool SolveBetweenParallels(const std::vector<TangentRecord>& records, const std::vector<RecordCurve>& curves,
                           ParamPlane& frame, double& radius, std::vector<Point3d>& touching) {
    for (const RecordCurve& c : curves)
        if (!c.straight || IsZeroVector(c.direction))
            return false;
    auto unit = [](Point3d v) {
        v.Normalize();
        return v;
    };
    // Each row names a candidate parallel pair and then the line across it, so the result does not
    // depend on which input holds which line.
    const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto& pair : pairs) {
        const RecordCurve &a = curves[pair[0]], &b = curves[pair[1]], &across = curves[pair[2]];
        const Point3d da = unit(a.direction), db = unit(b.direction), dc = unit(across.direction);
        if (!VectorsParallel(da, db) || !(std::fabs(dc.Dot(da)) < kSinOneDegree) ||
            !(std::fabs(dc.Dot(db)) < kSinOneDegree))
            continue;
        auto lineOf = [&](int i) {
            const Point3d p = CurvePoint(curves[i].curve, curves[i].parameter);
            return Line3d(p, p + curves[i].direction);
        };
        Point3d x1, x2;
        if (!lineOf(pair[2]).Intersect(lineOf(pair[0]), 1e-10, &x1) ||
            !lineOf(pair[2]).Intersect(lineOf(pair[1]), 1e-10, &x2))
            return false;
        // The gap between the parallels is the diameter: for y = 0 and y = 4 crossed by x = 0, x1
        // is (0,0), x2 is (0,4) and the radius is 2.
        radius = PointDistance(x1, x2) / 2;
        // Parallels that coincide leave no room for a circle.
        if (radius < 1e-10)
            return false;
        const Point3d middle = MidPoint(x1, x2);
        const Point3d e = da * radius;
        const Point3d pa = records[static_cast<std::size_t>(pair[0])].point;
        const Point3d pb = records[static_cast<std::size_t>(pair[1])].point;
        // One circle fits on each side of the crossing line, and the one whose touching points lie
        // nearer the picks wins. In the example with picks (3,0) and (3,4), plus is 1 + 1 and
        // minus is 5 + 5, so the centre becomes (2,2).
        const double plus = PointDistance(x1 + e, pa) + PointDistance(x2 + e, pb);
        const double minus = PointDistance(x1 - e, pa) + PointDistance(x2 - e, pb);
        const Point3d offset = minus < plus ? e * -1.0 : e;
        // The points are stored in the order of the inputs, not of the pair, so touching[i]
        // belongs to curves[i].
        touching.assign(3, Point3d());
        touching[static_cast<std::size_t>(pair[0])] = x1 + offset;
        touching[static_cast<std::size_t>(pair[1])] = x2 + offset;
        touching[static_cast<std::size_t>(pair[2])] = middle;
        double r = 0;
        if (!CircleFrom3Points(touching[0], touching[1], touching[2], frame, r))
            return false;
        // The three points supply the plane; the centre is set from the construction itself, and r
        // is not used.
        frame.origin = middle + offset;
        return true;
    }
    return false;
}

} // namespace

bool GetTangentObjectsFrame(GeometryFactoryBase* factory, ParamPlane& frame) {
    TangentRecord a, b;
    if (!ReadRecord(factory, 1, true, a) || !ReadRecord(factory, 2, true, b))
        return false;
    Point3d origin, normal;
    if (!GetCommonPlaneOfTwoObjects(GetGeomObjectBaseOf(a.object.Get()), GetGeomObjectBaseOf(b.object.Get()),
                                    origin, normal) ||
        IsZeroVector(normal))
        return false;
    normal.Normalize();
    frame.SetOriginAndNormal(origin - normal * origin.Dot(normal), normal);
    return true;
}

bool SolveTangentCircle(GeometryFactoryBase* factory, ParamPlane& frame, double& radius,
                        std::vector<double>& cachedParameters, std::vector<Point3d>* tangentPoints) {
    std::vector<TangentRecord> records(2);
    if (!ReadRecord(factory, 1, true, records[0]) || !ReadRecord(factory, 2, true, records[1]))
        return false;
    TangentRecord third;
    // The third pick may be missing, but then only the fixed radius case below can succeed.
    if (ReadRecord(factory, 3, false, third))
        records.push_back(third);

    Point3d planePoint, normal;
    if (!GetCommonPlaneOfTwoObjects(GetGeomObjectBaseOf(records[0].object.Get()),
                                    GetGeomObjectBaseOf(records[1].object.Get()), planePoint, normal) ||
        IsZeroVector(normal))
        return false;
    normal.Normalize();
    double fixedRadius = 0;
    // With input 0 false the number is a diameter, so 10 becomes 5. A negative value fails the
    // test against 1e-12 below and leads on to the third pick.
    if (factory->GetDoubleInput(4, fixedRadius) && fixedRadius != 0) {
        bool isRadius = true;
        factory->GetBoolInput(0, isRadius);
        if (!isRadius)
            fixedRadius /= 2;
    } else {
        fixedRadius = 0;
    }

    // The box decides how far a construction line reaches as a finite curve, so it must be
    // complete before MakeRecordCurve runs. Segments add their full extent, construction lines
    // only the picked point.
    BoundingBox3d box;
    for (const TangentRecord& r : records) {
        box.AddPoint(r.point);
        if (CurveSegment* segment = QueryCurveSegment(r.object.Get())) {
            BoundingBox3d own;
            if (segment->GetBoundingBox(&own))
                box.AddBox(own);
        }
    }
    box.UpdateCorners();
    std::vector<RecordCurve> curves(2);
    if (!MakeRecordCurve(records[0], box, curves[0]) || !MakeRecordCurve(records[1], box, curves[1]))
        return false;

    std::vector<Point3d> touching;
    if (fixedRadius > 1e-12) {
        const IwVector3d n(normal.x, normal.y, normal.z);
        LocalCurveSolveOptions options;
        options.maxIterations = 20;
        options.radius = fixedRadius;
        options.normal = &n;
        IwSolution solution;
        if (SolveCurveCurveLocal(curves[0].curve, curves[1].curve, IW_SO_TANGENT_CIRCLE, 0.00001, options,
                                 curves[0].parameter, curves[1].parameter, solution) &&
            solution.m_vEnd.size() > 4) {
            // The first two values are the parameters on the curves and the next three the
            // circle's centre, hence the check for more than four values.
            const IwSolutionEnd& v = solution.m_vEnd;
            frame.SetOriginAndNormal({v[2], v[3], v[4]}, normal);
            radius = fixedRadius;
            if (tangentPoints)
                *tangentPoints = {CurvePoint(curves[0].curve, v[0]), CurvePoint(curves[1].curve, v[1])};
            return true;
        }
    }
    if (records.size() < 3)
        return false;

    if (records[2].object) {
        curves.emplace_back();
        if (MakeRecordCurve(records[2], box, curves[2])) {
            bool solved = SolveBetweenParallels(records, curves, frame, radius, touching);
            std::vector<const IwCurve*> three{curves[0].curve, curves[1].curve, curves[2].curve};
            if (!solved) {
                std::vector<double> t{curves[0].parameter, curves[1].parameter, curves[2].parameter};
                solved = SearchTangentCircle(three, t, nullptr, frame, radius, touching);
            }
            // The cache holds the two parameters of an earlier solve through a point. They replace
            // the first two start values for a second attempt, while the third stays at its pick.
            if (!solved && !cachedParameters.empty() && cachedParameters.size() <= 2) {
                std::vector<double> t{curves[0].parameter, curves[1].parameter, curves[2].parameter};
                std::copy(cachedParameters.begin(), cachedParameters.end(), t.begin());
                solved = SearchTangentCircle(three, t, nullptr, frame, radius, touching);
            }
            if (solved) {
                if (tangentPoints)
                    *tangentPoints = touching;
                return true;
            }
        }
    }

    // Two curves and a point.
    std::vector<const IwCurve*> two{curves[0].curve, curves[1].curve};
    std::vector<double> t{curves[0].parameter, curves[1].parameter};
    if (cachedParameters.size() == 2)
        t = cachedParameters;
    // A third pick on a curve also arrives here when no circle touching all three curves was
    // found; its point is then simply passed through.
    const Point3d through = records[2].point;
    if (!SearchTangentCircle(two, t, &through, frame, radius, touching)) {
        // A failed start is forgotten, so the next call begins from the picks again.
        cachedParameters.clear();
        return false;
    }
    cachedParameters = t;
    if (tangentPoints)
        *tangentPoints = touching;
    return true;
}
