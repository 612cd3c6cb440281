#include "geometry/CurveControlPointEditing.h"

#include <memory>

#include "core/KernelContext.h"
#include "geometry/Curve.h"
#include "geometry/CurveEditing.h"
#include "geometry/CurveEvaluation.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// The editable forms of the segments (owned), in order.
std::vector<IwBSplineCurve*> EditableForms(const Curve* curve) {
    std::vector<IwBSplineCurve*> forms;
    for (const auto& segment : curve->GetSegments()) {
        IwBSplineCurve* form = nullptr;
        if (!segment->GetEditableForm(&form) || !form)
            form = CopyBSplineCurve(segment->GetIwCurve());
        forms.push_back(form);
    }
    return forms;
}

void DeleteAll(std::vector<IwBSplineCurve*>& curves) {
    for (IwBSplineCurve* c : curves)
        delete c;
    curves.clear();
}

} // namespace

Curve* CreateCurveWithControlPointList(const Curve* curve, const std::vector<Point3d>& grips) {
    if (!curve || grips.size() != curve->GetControlPoints().size() || grips.empty())
        return nullptr;
    std::vector<IwBSplineCurve*> forms = EditableForms(curve);
    size_t base = 0;
    const size_t gripCount = grips.size();
    for (size_t s = 0; s < forms.size(); ++s) {
        IwBSplineCurve* form = forms[s];
        if (!form) {
            DeleteAll(forms);
            return nullptr;
        }
        long n = form->GetNumberControlPoints();
        bool periodic = !IsStartClamped(form);
        long own = periodic ? n - form->GetDegree() : n;
        for (long k = 0; k < n; ++k) {
            long g = periodic ? k % own : k;
            size_t index = base + static_cast<size_t>(g);
            // A closed curve's last grip is its first.
            if (index >= gripCount)
                index = curve->IsClosed() ? index % gripCount : gripCount - 1;
            form->SetControlPoint(k, ToIwPoint(grips[index]));
        }
        base += static_cast<size_t>(own - 1);
    }
    Curve* result = CreateCurveObjectFromVector(forms, const_cast<Curve*>(curve), false, true);
    forms.clear();
    return result;
}

Curve* TransformSelectedControlPoints(const Curve* curve, const Matrix4d& matrix) {
    if (!curve)
        return nullptr;
    const std::vector<ControlPointEntry>& entries = curve->GetControlPoints();
    size_t selected = 0;
    std::vector<Point3d> grips;
    for (const ControlPointEntry& e : entries) {
        bool on = (e.flags & kControlPointSelected) != 0;
        selected += on ? 1 : 0;
        grips.push_back(on ? matrix.TransformPoint(e.point) : e.point);
    }
    if (selected == 0 || selected == entries.size())
        return nullptr;
    return CreateCurveWithControlPointList(curve, grips);
}

Curve* DeleteCurveControlPoint(const Curve* curve, int grip) {
    if (!curve || grip < 0)
        return nullptr;
    const size_t count = curve->GetControlPoints().size();
    if (count <= 2 || static_cast<size_t>(grip) >= count)
        return nullptr;
    std::vector<IwBSplineCurve*> forms = EditableForms(curve);
    std::vector<IwBSplineCurve*> pieces;
    size_t base = 0;
    bool joinNext = false;
    for (size_t s = 0; s < forms.size(); ++s) {
        IwBSplineCurve* form = forms[s];
        if (!form)
            continue;
        long n = form->GetNumberControlPoints();
        long local = grip - static_cast<long>(base);
        bool isJoint = s + 1 < forms.size() && local == n - 1;
        if (local > 0 && local < n - 1) {
            RemoveCurveControlPoint(form, static_cast<int>(local));
        } else if (local == 0 && s == 0 && !curve->IsClosed()) {
            RemoveCurveControlPoint(form, 0);
        } else if (local == n - 1 && s + 1 == forms.size() && !curve->IsClosed()) {
            RemoveCurveControlPoint(form, static_cast<int>(local));
        }
        if (joinNext && !pieces.empty()) {
            // The joint grip between the previous piece and this one is gone: one line-like span.
            IwBSplineCurve* prev = pieces.back();
            std::vector<Point3d> a = GetCurveControlPoints(prev), b = GetCurveControlPoints(form);
            a.pop_back();
            a.insert(a.end(), b.begin() + 1, b.end());
            IwBSplineCurve* joined = CurveFromControlPoints(a.data(), static_cast<int>(a.size()),
                                                            std::max(prev->GetDegree(), form->GetDegree()));
            if (joined) {
                delete prev;
                delete form;
                pieces.back() = joined;
                forms[s] = nullptr;
                joinNext = isJoint;
                base += static_cast<size_t>(n - 1);
                continue;
            }
        }
        joinNext = isJoint;
        pieces.push_back(form);
        forms[s] = nullptr;
        base += static_cast<size_t>(n - 1);
    }
    DeleteAll(forms);
    if (pieces.empty())
        return nullptr;
    return CreateCurveObjectFromVector(pieces, const_cast<Curve*>(curve), false, false);
}

Curve* ExtendCurveEndsWithLines(const Curve* curve, bool atStart, bool atEnd, double length) {
    if (!curve || curve->IsClosed() || curve->GetSegmentCount() == 0 || !(length > 0))
        return nullptr;
    std::vector<IwBSplineCurve*> pieces;
    IwTArray<IwBSplineCurve*> copies;
    curve->CopySegmentCurves(copies);
    IwExtent1d domain = curve->GetDomain();
    if (atStart) {
        CurveSegment* first = curve->GetSegment(0);
        Point3d s = first->GetStartPoint(), t = first->GetStartTangent();
        if (IwBSplineCurve* line = CreateLineSegmentCurve(s - t * length, s, 3)) {
            // The same rate of parameter per unit length as the first segment.
            double rate =
                first->GetDomain().GetLength() / std::max(ApproximateCurveLength(first->GetIwCurve()), 1e-12);
            line->EditParameterization(IwExtent1d(domain.GetMin() - rate * length, domain.GetMin()));
            pieces.push_back(line);
        }
    }
    for (size_t i = 0; i < copies.GetSize(); ++i)
        pieces.push_back(copies[i]);
    if (atEnd) {
        CurveSegment* last = curve->GetSegment(curve->GetSegmentCount() - 1);
        Point3d e = last->GetEndPoint(), t = last->GetEndTangent();
        if (IwBSplineCurve* line = CreateLineSegmentCurve(e, e + t * length, 3)) {
            double rate =
                last->GetDomain().GetLength() / std::max(ApproximateCurveLength(last->GetIwCurve()), 1e-12);
            line->EditParameterization(IwExtent1d(domain.GetMax(), domain.GetMax() + rate * length));
            pieces.push_back(line);
        }
    }
    // Collinear pieces of a line become one line.
    if (curve->GetSegmentCount() == 1 && curve->IsLine()) {
        Point3d a = FromIwPoint(pieces.front()->GetStartPoint()),
                b = FromIwPoint(pieces.back()->GetEndPoint());
        double t0 = pieces.front()->GetNaturalInterval().GetMin(),
               t1 = pieces.back()->GetNaturalInterval().GetMax();
        DeleteAll(pieces);
        IwBSplineCurve* line = CreateLineSegmentCurve(a, b, 3);
        if (!line)
            return nullptr;
        line->EditParameterization(IwExtent1d(t0, t1));
        pieces.push_back(line);
    }
    Curve* result = CreateCurveObjectFromVector(pieces, const_cast<Curve*>(curve), false, true);
    return result;
}
