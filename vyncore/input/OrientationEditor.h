// The waitable face of the orientation editor: a command script makes it for a loft's, sweep's or
// blend's section curves and waits on it while the user clicks curves to flip their directions and drags
// the seam markers of closed ones along their curves. Each change goes to the factory's orientation-list
// input and the factory updates; the wait ending with "done" or cancelled ends the editing (markers
// removed, the curves selected again).
#pragma once

#include <cstdint>
#include <vector>

#include "factory/MarshalMonitor.h"
#include "factory/WaitableObject.h"
#include "geometry/CComClassPtr.h"
#include "geometry/CurveOrientationEditor.h"

class Curve;
class Viewport;

class OrientationEditor final
    : public WaitableDispatch<MarshalMonitor<VynIDispatchImpl<IVynWaitableObject, IExternalConnection>>> {
public:
    OrientationEditor() = default;

    // The curves of the object list (IVynObjectList), the factory (a program factory) and the index of its
    // orientation-list input; false (nothing kept) when the list holds no curve or the factory is none.
    bool Setup(IDispatch* curves, IDispatch* factory, int input);

    bool WaitForEvent() override;
    // The object under the pointer is highlighted.
    void OnMouseMove(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    // A click on a curve flips it; a press on a seam marker picks its new place on the curve.
    void OnLButtonDown(Viewport* viewport, std::uint32_t flags, int x, int y) override;

    CurveOrientationEditor& Editor() { return m_editor; }

private:
    // The point picker, restricted to the marker's curve, that picks the seam's new place; false when the
    // pick was cancelled or left the curve.
    bool PickSeam(std::size_t marker);

    ComPtr<IDispatch> m_factory; // kept alive while the editor is attached to it (declared first)
    std::vector<CComClassPtr<Curve>> m_curves; // in the editor's order
    CurveOrientationEditor m_editor;
    bool m_ended = false;
};

// A new editor set up for the curves, the factory and its input: E_INVALIDARG when either is missing or
// unusable (no curve in the list, not a program factory).
HRESULT CreateOrientationEditor(IDispatch* curves, IDispatch* factory, int input, IDispatch** editor);
