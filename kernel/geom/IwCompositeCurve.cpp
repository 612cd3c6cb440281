/*
 * Joins a chain of curves into one B-spline and answers for the chain through it. CreateComposite
 * checks its input, settles the breaks, maps a B-spline copy of each curve onto its own interval
 * and joins the copies. From then on the joined curve holds the shape and the breaks only mark
 * where each segment lies in its parameter, so evaluation and transforms are passed on and a
 * segment is trimmed out of a copy.
 */
#include "kernel/geom/IwCompositeCurve.h"

#include <cmath>

namespace {

// A B-spline copy of any curve over its natural interval.
std::unique_ptr<IwCurve> BSplineCopy(IwContext& context, const IwCurve& curve) {
    if (curve.IsKindOf(IW_BSPLINE_CURVE))
        return std::unique_ptr<IwCurve>(static_cast<const IwBSplineCurve&>(curve).CopyBSpline(context));
    const IwExtent1d interval = curve.GetNaturalInterval();
    if (curve.GetDim() == 2)
        return std::unique_ptr<IwCurve>(
            IwCurve::CreateFromGeom2d(context, curve.GetGeom2dCurve(), interval.GetMin(), interval.GetMax()));
    return std::unique_ptr<IwCurve>(
        IwCurve::CreateFromGeom(context, curve.GetGeomCurve(), interval.GetMin(), interval.GetMax()));
}

} // namespace

// Checks nothing: joined must not be null, as the methods dereference it freely, and breaks must
// already match its parameter.
IwCompositeCurve::IwCompositeCurve(IwContext& context, std::unique_ptr<IwBSplineCurve> joined,
                                   std::vector<double> breaks, bool closed)
    : IwCurve(context), m_joined(std::move(joined)), m_breaks(std::move(breaks)), m_closed(closed) {}

IwCompositeCurve::~IwCompositeCurve() = default;

IwStatus IwCompositeCurve::CreateComposite(IwContext& context, long dim, const IwTArray<IwCurve*>& curves,
                                           bool closed, const IwTArray<long>* indices,
                                           const IwTArray<double>* breaks, IwCompositeCurve*& result,
                                           double tolerance) {
    result = nullptr;
    if (curves.IsEmpty() || (dim != 2 && dim != 3) || !(tolerance >= 0))
        return IW_ERR_BAD_ARGUMENT;
    std::vector<const IwCurve*> order;
    if (indices) {
        // An index may repeat or be left out: {1, 0, 1} makes three segments from two curves.
        // Negative values are caught before the cast to size_t, which would make them huge.
        for (long index : *indices) {
            if (index < 0 || static_cast<size_t>(index) >= curves.GetSize())
                return IW_ERR_OUT_OF_RANGE;
            order.push_back(curves[static_cast<size_t>(index)]);
        }
    } else {
        order.assign(curves.begin(), curves.end());
    }
    // An empty index array gets this far, and front() and back() below need at least one curve.
    if (order.empty())
        return IW_ERR_BAD_ARGUMENT;
    for (const IwCurve* curve : order)
        if (!curve || curve->GetDim() != dim || !(curve->GetNaturalInterval().GetLength() > 0))
            return IW_ERR_BAD_ARGUMENT;

    std::vector<double> cuts;
    if (breaks) {
        if (breaks->GetSize() != order.size() + 1)
            return IW_ERR_BAD_ARGUMENT;
        cuts = breaks->GetVector();
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            if (!std::isfinite(cuts[i]) || !std::isfinite(cuts[i + 1]) || !(cuts[i] < cuts[i + 1]))
                return IW_ERR_BAD_ARGUMENT;
    } else {
        // Only the first curve keeps its own start: curves over [0, 2] and [5, 6] give the breaks
        // 0, 2, 3.
        cuts.push_back(order.front()->GetNaturalInterval().GetMin());
        for (const IwCurve* curve : order)
            cuts.push_back(cuts.back() + curve->GetNaturalInterval().GetLength());
    }

    // pieces owns the copies and chain only lends them to the join, so pieces must live until that
    // has returned.
    std::vector<std::unique_ptr<IwCurve>> pieces;
    IwTArray<IwCurve*> chain;
    for (size_t i = 0; i < order.size(); ++i) {
        std::unique_ptr<IwCurve> piece = BSplineCopy(context, *order[i]);
        if (!piece || !piece->IsKindOf(IW_BSPLINE_CURVE))
            return IW_ERR_OPERATION_FAILED;
        // Neighbours share a cut, so each piece ends at the parameter where the next starts, as
        // the join needs to keep the breaks.
        if (static_cast<IwBSplineCurve&>(*piece).EditParameterization(IwExtent1d(cuts[i], cuts[i + 1])) !=
            IW_SUCCESS)
            return IW_ERR_OPERATION_FAILED;
        chain.Add(piece.get());
        pieces.push_back(std::move(piece));
    }
    // The join is not told about closed, so the gap from the last end back to the first start is
    // measured here.
    if (closed && order.back()->GetEndPoint().DistanceBetween(order.front()->GetStartPoint()) > tolerance)
        return IW_ERR_OPERATION_FAILED;
    IwBSplineCurve* joined = nullptr;
    const IwStatus status = IwBSplineCurve::CreateByJoining(context, chain, joined, tolerance);
    if (status != IW_SUCCESS)
        return status;
    std::unique_ptr<IwBSplineCurve> owned(joined);
    // The join keeps every piece's interval, so the breaks are knots of the joined form.
    const IwExtent1d interval = owned->GetNaturalInterval();
    // The slack grows with the total width but is at least 1e-9: breaks from 0 to 5000 allow 5e-6.
    const double slack = 1e-9 * std::max(1.0, cuts.back() - cuts.front());
    if (std::fabs(interval.GetMin() - cuts.front()) > slack ||
        std::fabs(interval.GetMax() - cuts.back()) > slack)
        return IW_ERR_OPERATION_FAILED;
    result = new IwCompositeCurve(context, std::move(owned), std::move(cuts), closed);
    return IW_SUCCESS;
}

// The range check has to come first, since GetSegmentInterval indexes the breaks unchecked.
// Trimming works on a copy, so the joined curve stays whole.
IwBSplineCurve* IwCompositeCurve::CreateSegmentCopy(IwContext& context, long i) const {
    if (i < 0 || i >= GetSegmentCount())
        return nullptr;
    std::unique_ptr<IwBSplineCurve> copy(m_joined->CopyBSpline(context));
    if (!copy || copy->Trim(GetSegmentInterval(i)) != IW_SUCCESS)
        return nullptr;
    return copy.release();
}

// Breaks and closed flag are taken over unchecked, having passed CreateComposite when this curve
// was made.
IwStatus IwCompositeCurve::Copy(IwContext& context, IwCurve*& copy) const {
    copy = nullptr;
    std::unique_ptr<IwBSplineCurve> joined(m_joined->CopyBSpline(context));
    if (!joined)
        return IW_ERR_OUT_OF_MEMORY;
    auto* composite = new IwCompositeCurve(context, std::move(joined), m_breaks, m_closed);
    composite->CopyAttributesFrom(*this);
    composite->ShareGeomForms(*this);
    copy = composite;
    return IW_SUCCESS;
}

IwStatus IwCompositeCurve::Evaluate(double t, long derivatives, IwEvalSide_Type side,
                                    IwVector3d* results) const {
    return m_joined->Evaluate(t, derivatives, side, results);
}

// The closing notification goes out even when the transform fails, so the two calls stay paired.
// The breaks are not touched, which relies on the joined curve keeping its parameter interval.
IwStatus IwCompositeCurve::Transform(const IwTransform& transform) {
    Notify(IW_NOTIFY_BEFORE_CHANGE);
    const IwStatus status = m_joined->Transform(transform);
    Notify(IW_NOTIFY_AFTER_CHANGE);
    return status;
}
