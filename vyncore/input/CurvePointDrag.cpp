#include "input/CurvePointDrag.h"

#include <cmath>
#include <vector>

#include "core/KernelContext.h"
#include "display/HitTestMap.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "factory/ActiveFactories.h"
#include "factory/FactoryRegistry.h"
#include "geometry/Curve.h"
#include "geometry/CurveEvaluation.h"
#include "geometry/CurveSegment.h"
#include "geometry/CurveShaping.h"
#include "geometry/NLib.h"
#include "geometry/ObjectKinds.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "input/SelectionDrag.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

constexpr InputDescriptor kDragPointOnCurveInputs[] = {
    {FactoryInput_Point, u"Offset pt"},
};

// A closed curve smooth across its seam, as one unclamped curve whose first degree control points repeat
// at its end: the groups tie each control point to its wrapped copy. Null when the curve has no such form.
IwBSplineCurve* PeriodicWorkingForm(const IwBSplineCurve* segment, std::vector<std::vector<long>>& groups) {
    IwBSplineCurve* form = CopyBSplineCurve(segment);
    if (!form || !ApplyNLibCurunc(form)) {
        delete form;
        return nullptr;
    }
    const long n = form->GetNumberControlPoints(), degree = form->GetDegree();
    const long unique = n - degree;
    if (unique <= degree) {
        delete form;
        return nullptr;
    }
    for (long i = 0; i < degree; ++i)
        if (PointDistance(FromIwPoint(form->GetControlPoint(i)),
                          FromIwPoint(form->GetControlPoint(i + unique))) > 1e-9) {
            delete form;
            return nullptr;
        }
    groups.clear();
    for (long i = 0; i < unique; ++i) {
        groups.push_back({i});
        if (i + unique < n)
            groups.back().push_back(i + unique);
    }
    return form;
}

} // namespace

DragPointOnCurveFactory::DragPointOnCurveFactory() : m_savedState(std::make_unique<GeomObjectState>()) {}

DragPointOnCurveFactory::~DragPointOnCurveFactory() = default;

void DragPointOnCurveFactory::GetInputDescriptions(const InputDescriptor** table,
                                                   std::uint32_t* count) const {
    ReturnInputDescriptors(kDragPointOnCurveInputs, table, count);
}

void DragPointOnCurveFactory::SetDragSource(Curve* source, Curve* copy, std::size_t segment,
                                            double parameter) {
    m_source = CComClassPtr<Curve>(source);
    m_copy = CComClassPtr<Curve>(copy);
    m_segment = segment;
    m_parameter = parameter;
    if (source)
        source->SaveState(*m_savedState);
}

void DragPointOnCurveFactory::ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) {
    Point3d target;
    Curve* source = m_source.Get();
    Curve* copy = m_copy.Get();
    CurveSegment* segment = copy ? copy->GetSegment(m_segment) : nullptr;
    if (!source || !segment || !segment->GetIwCurve() || !GetPointInput(0, target))
        return;
    Curve* made = nullptr;
    CComClassPtr<GeomObjectBase> held; // the result until the created list holds it
    std::vector<std::vector<long>> groups;
    IwBSplineCurve* periodic = copy->GetSegmentCount() == 1 && copy->IsSingleSmoothClosed()
                                   ? PeriodicWorkingForm(segment->GetIwCurve(), groups)
                                   : nullptr;
    if (periodic) {
        // Each control point moves together with its wrapped copy, so the curve stays closed and smooth.
        if (!ShapeCurveToPoint(periodic, m_parameter, target, &groups) || !NLibIgesCopyCurve(periodic)) {
            delete periodic;
            return;
        }
        std::vector<IwBSplineCurve*> curves{periodic};
        made = CreateCurveObjectFromVector(curves, source, false, true);
        for (IwBSplineCurve* left : curves)
            delete left;
    } else {
        std::unique_ptr<IwBSplineCurve> edited(CopyBSplineCurve(segment->GetIwCurve()));
        if (!edited)
            return;
        // The segment's ends stay where it meets its neighbours (and a curve's ends stay put) unless
        // the segment has no other control points, as a line has not.
        const long poles = edited->GetNumberControlPoints();
        std::vector<std::vector<long>> interior;
        for (long i = 1; i + 1 < poles; ++i)
            interior.push_back({i});
        if (!ShapeCurveToPoint(edited.get(), m_parameter, target, interior.empty() ? nullptr : &interior))
            return;
        // The whole curve's control points (neighbouring segments share their ends; a closed curve lists
        // its seam point once), with the edited segment's run replaced.
        std::vector<Point3d> points;
        for (const ControlPointEntry& entry : copy->GetControlPoints())
            points.push_back(entry.point);
        if (points.empty())
            return;
        std::size_t offset = 0;
        for (std::size_t i = 0; i < m_segment; ++i)
            offset += std::size_t(copy->GetSegment(i)->GetIwCurve()->GetNumberControlPoints() - 1);
        const long count = edited->GetNumberControlPoints();
        const bool closed = copy->IsClosed();
        const bool lastSegment = m_segment + 1 == copy->GetSegmentCount();
        for (long k = 0; k < count; ++k) {
            std::size_t index = offset + std::size_t(k);
            if (index >= points.size()) {
                if (!closed)
                    break;
                index %= points.size();
            }
            // On a closed curve of one segment both ends of the run are the seam point: the end nearer the
            // pressed point decides.
            if (closed && lastSegment && index == 0 && k == count - 1 && m_segment == 0) {
                const IwExtent1d domain = copy->GetDomain();
                if (m_parameter < 0.5 * (domain.GetMin() + domain.GetMax()))
                    continue;
            }
            points[index] = FromIwPoint(edited->GetControlPoint(k));
        }
        source->CreateWithControlPoints(points, &held);
        made = AsCurve(held.Get());
    }
    if (!made)
        return;
    if (!held)
        held = CComClassPtr<GeomObjectBase>(made);
    made->RestoreState(*m_savedState);
    originals.emplace_back(ToIVynGeomObject(source));
    created.emplace_back(ToIVynGeomObject(made));
    RelateObjects(source, made, Relation_ReplacesOneForOne);
}

void StartCurvePointDrag(Viewport* viewport, int x, int y, GeomObjectBase* object) {
    Curve* source = AsCurve(object);
    if (!viewport || !source)
        return;
    Line3d ray = viewport->GetCamera().ScreenToWorldLine(x, y);
    NormalizeLineDirection(ray);
    CComClassPtr<Curve> copy(CopyCurveObject(source));
    if (!copy)
        return;
    double t = 0;
    Point3d onCurve;
    if (!copy->ClosestPointToRay(ray.start, ray.end - ray.start, t, onCurve))
        return;
    const int segment = copy->FindSegmentAt(t);
    if (segment < 0)
        return;
    ComPtr<IVynGeometryFactory> made;
    if (FAILED(CreateFactoryInstance<DragPointOnCurveFactory>(nullptr, &made)) || !made)
        return;
    auto* factory = dynamic_cast<DragPointOnCurveFactory*>(made.Get());
    if (!factory)
        return;
    factory->SetDragSource(source, copy.Get(), std::size_t(segment), t);
    AddActiveFactory(made.Get());

    ComPtr<PointPickerObject> pickerObject = MakeDragPicker(factory, 0, onCurve, nullptr);
    pickerObject->Picker().disableStraightSnap = true;

    // The drag does not snap to the curve it reshapes.
    source->SetHitTest(false);
    InvalidateHitTestMap();
    const bool finished = pickerObject->WaitForEvent() && !pickerObject->IsCancelled();
    source->SetHitTest(true);
    InvalidateHitTestMap();
    if (finished) {
        factory->commit();
    } else {
        factory->cancel();
        source->RestoreState(factory->GetSavedState());
    }
    InvalidateViewports();
}
