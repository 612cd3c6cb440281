// A chain of curves end to end, read as one curve: segment i runs over [break i, break i + 1] of the
// composite's parameter. Its shape is the segments joined into one B-spline (a clamped knot at every break),
// which answers evaluation, boxes and the OpenCASCADE form; the segments are pieces of that form.
#pragma once

#include <memory>
#include <vector>

#include "kernel/geom/IwBSplineCurve.h"

class IwCompositeCurve : public IwCurve {
public:
    ~IwCompositeCurve() override;

    // Copies of the curves, taken in the order of indices (every curve once in order when null), each mapped
    // linearly onto [breaks[i], breaks[i + 1]] (when null: one after another from the first curve's start,
    // each keeping the width of its interval), joined where each ends within tolerance of the next's start
    // (and, when closed, the last's end of the first's start). Fails with result null for no curves, a
    // curve of another dimension than dim (2 or 3), an index out of range, breaks that are not one more than
    // the segments and strictly increasing, or a gap.
    static IwStatus CreateComposite(IwContext& context, long dim, const IwTArray<IwCurve*>& curves,
                                    bool closed, const IwTArray<long>* indices,
                                    const IwTArray<double>* breaks, IwCompositeCurve*& result,
                                    double tolerance = 1e-6);

    IwKind_Type GetType() const override { return IW_COMPOSITE_CURVE; }
    bool IsKindOf(IwKind_Type kind) const override {
        return kind == IW_COMPOSITE_CURVE || IwCurve::IsKindOf(kind);
    }

    long GetSegmentCount() const { return static_cast<long>(m_breaks.size()) - 1; }
    IwExtent1d GetSegmentInterval(long i) const { return IwExtent1d(m_breaks[i], m_breaks[i + 1]); }
    const std::vector<double>& GetBreaks() const { return m_breaks; }
    // Closed as it was made: the last segment ends where the first starts.
    bool IsClosedComposite() const { return m_closed; }
    // Segment i as a B-spline over its interval (owned by the caller); null out of range.
    IwBSplineCurve* CreateSegmentCopy(IwContext& context, long i) const;
    const IwBSplineCurve& GetJoinedCurve() const { return *m_joined; }

    // The planar offsets of the chain at the distance to one side in the plane with the normal: to the left
    // of the chain's direction seen down the normal (n × tangent) when leftSide, else to the right. Corners
    // are round (cornerType 1) or sharp (0, neighbouring offsets extended to meet). With trim, loops the
    // offset makes where it folds over itself are trimmed away; without, every segment's whole offset is kept
    // and consecutive ones are joined round their corner (sharp joins only where they open away from each
    // other, arcs about the corner elsewhere), loops and all.
    // Results are B-splines within tolerance of the exact offsets, appended in order along each offset
    // (a closed chain gives closed loops); the caller owns them. Fails for a chain that is not planar with
    // that normal, a distance not above zero, or when the offset cannot be made.
    IwStatus CreateTrimmedOffsets(IwContext& context, double distance, const IwVector3d& normal,
                                  long cornerType, bool leftSide, bool trim, double tolerance,
                                  IwTArray<IwCurve*>& results) const;

    // The offsets without trimming, as above.
    IwStatus CreateUntrimmedOffsets(IwContext& context, double distance, const IwVector3d& normal,
                                    long cornerType, bool leftSide, double tolerance,
                                    IwTArray<IwCurve*>& results) const;

    IwStatus Copy(IwContext& context, IwCurve*& copy) const override;
    long GetDim() const override { return m_joined->GetDim(); }
    long GetDegree() const override { return m_joined->GetDegree(); }
    bool IsRational() const override { return m_joined->IsRational(); }
    bool IsPeriodic() const override { return false; }
    IwExtent1d GetNaturalInterval() const override { return m_joined->GetNaturalInterval(); }
    IwStatus Evaluate(double t, long derivatives, IwEvalSide_Type side, IwVector3d* results) const override;
    IwStatus Transform(const IwTransform& transform) override;
    IwExtent3d CalculateBoundingBox() const override { return m_joined->CalculateBoundingBox(); }
    using IwCurve::CalculateBoundingBox;

protected:
    Handle(Geom_Curve) BuildGeomCurve() const override { return m_joined->GetGeomCurve(); }
    Handle(Geom2d_Curve) BuildGeom2dCurve() const override { return m_joined->GetGeom2dCurve(); }

private:
    IwCompositeCurve(IwContext& context, std::unique_ptr<IwBSplineCurve> joined, std::vector<double> breaks,
                     bool closed);

    std::unique_ptr<IwBSplineCurve> m_joined;
    std::vector<double> m_breaks;
    bool m_closed;
};
