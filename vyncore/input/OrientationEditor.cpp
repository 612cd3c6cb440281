/*
 * Turns mouse events into edits of a set of curves while a script waits. Pointer positions are
 * hit-tested by the curve editor, and a press either flips a curve or starts a nested point pick
 * for a seam. Setup has to succeed first, because it fills both the editor and the curve list that
 * marker indices address. The ended flag ties the waits together: a wait that fails or reports
 * "done" closes the editing and silences the mouse handlers until another wait begins.
 */
#include "input/OrientationEditor.h"

#include <vector>

#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "document/ObjectList.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/Curve.h"
#include "geometry/PointObject.h"
#include "input/PickedPointHistory.h"
#include "input/PointPicker.h"
#include "input/PointPickerObject.h"
#include "objectmodel/SelectionObject.h"

namespace {

double PickRadius() {
    const SelectionObject* selection = GetSelectionObject();
    return selection ? selection->GetPickRadius() : kSelectionPickRadius;
}

} // namespace

bool OrientationEditor::Setup(IDispatch* curves, IDispatch* factory, int input) {
    ComPtr<IVynObjectList> listFace = QueryAs<IVynObjectList>(curves);
    // The casts reach the implementation classes behind the interfaces, so an object that only
    // offers the interface gives null here and Setup fails.
    auto* list = dynamic_cast<ObjectList*>(listFace.Get());
    ComPtr<IVynGeometryFactory> factoryFace = QueryAs<IVynGeometryFactory>(factory);
    auto* base = dynamic_cast<GeometryFactoryBase*>(factoryFace.Get());
    std::vector<Curve*> found;
    if (!list || !base || !list->CollectCurves(found))
        return false;
    // The reference is taken before the editor receives the raw factory pointer, and dropped again
    // if the editor refuses it.
    m_factory = factory;
    if (!m_editor.Setup(found, base, input)) {
        m_factory = nullptr;
        return false;
    }
    for (Curve* curve : found)
        if (curve)
            m_curves.emplace_back(curve);
    InvalidateViewports();
    return true;
}

bool OrientationEditor::WaitForEvent() {
    if (m_ended) {
        // A wait after the editing ended starts it again.
        m_editor.Refresh();
        m_ended = false;
    }
    const bool waited = WaitableObject::WaitForEvent();
    // Other events leave the editing open, so the script can handle them and wait again.
    const bool done = result == WaitResult_Event && platform::EqualsNoCase(eventText, u"done");
    if (!waited || done) {
        m_editor.End();
        m_ended = true;
        InvalidateViewports();
    }
    return waited;
}

void OrientationEditor::OnMouseMove(Viewport* viewport, std::uint32_t, int x, int y) {
    if (!viewport || m_ended)
        return;
    m_editor.HitTest(viewport->GetCamera(), x, y, PickRadius());
    InvalidateViewports();
}

void OrientationEditor::OnLButtonDown(Viewport* viewport, std::uint32_t, int x, int y) {
    if (!viewport || m_ended)
        return;
    // A seam pick runs a nested wait, during which the script may release its last reference; this
    // one keeps the object alive until the handler returns.
    ComPtr<OrientationEditor> keep(this);
    GeomObjectBase* hit = m_editor.HitTest(viewport->GetCamera(), x, y, PickRadius());
    if (!hit)
        return;
    // Markers are looked up before curves; a negative index means the hit object is not of that
    // kind.
    if (const int marker = m_editor.FindMarker(hit); marker >= 0)
        PickSeam(static_cast<std::size_t>(marker));
    else if (const int curve = m_editor.FindCurve(hit); curve >= 0)
        m_editor.OnCurveClicked(static_cast<std::size_t>(curve));
    InvalidateViewports();
}

bool OrientationEditor::PickSeam(std::size_t marker) {
    if (marker >= m_curves.size() || !m_editor.BeginSeamPick(marker))
        return false;
    CComClassPtr<Curve> curve = m_curves[marker];
    InvalidateViewports();
    ComPtr<PointPickerObject> pickerObject = NewPointPicker();
    PointPicker& picker = pickerObject->Picker();
    // Escape ends the pick, not the editing.
    pickerObject->SetAllowNestedCancel(true);
    picker.finishOnMouseUp = true;
    picker.RestrictToObject(curve.Get());
    // A finished wait alone is not enough: a point must exist before it can be turned into a curve
    // parameter.
    const bool finished = pickerObject->WaitUntilFinished() && picker.HasPoint();
    double t = 0;
    const bool onCurve = finished && curve->GetClosestParameter(picker.GetCurrentPoint(), t);
    if (onCurve)
        m_editor.OnSeamPicked(marker, t);
    else
        m_editor.CancelSeamPick(marker);
    ClearPickedPointsAndRedraw();
    return onCurve;
}

HRESULT CreateOrientationEditor(IDispatch* curves, IDispatch* factory, int input, IDispatch** editor) {
    if (!editor)
        return E_POINTER;
    *editor = nullptr;
    if (!curves || !factory)
        return E_INVALIDARG;
    ComPtr<OrientationEditor> made = MakeCom<OrientationEditor>();
    if (!made)
        return E_OUTOFMEMORY;
    // On failure the smart pointer releases the new object; only success detaches the reference
    // for the caller.
    if (!made->Setup(curves, factory, input))
        return E_INVALIDARG;
    *editor = static_cast<IVynWaitableObject*>(made.Detach());
    return S_OK;
}
