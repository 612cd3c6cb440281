// The background-image editor: the waitable object a command script waits on while the user moves,
// resizes and turns background images in the viewports. While it waits every shown image displays its
// handles (four corners and a turn handle, the object frame's grips); the mouse hovers them, a drag on the
// body moves the image, on a corner resizes it, on the turn handle turns it; a click on a corner switches
// the resize mode and a click on the turn handle opens the rotation wheel. Every finished edit is one
// record on the editor's own undo stack, which the script steps through with "undo" and "redo".
#pragma once

#include <cstdint>

#include "document/UndoStack.h"
#include "factory/MarshalMonitor.h"
#include "factory/WaitableObject.h"
#include "geometry/BaseParamPlane.h"

class BackgroundImage;
class Viewport;

inline constexpr std::uint32_t kBackgroundImageEditorWaitableKind = 0;

class BackgroundImageEditor final
    : public WaitableDispatch<MarshalMonitor<VynIDispatchImpl<IVynWaitableObject, IExternalConnection>>> {
public:
    // Becomes the current editor.
    BackgroundImageEditor();
    // Hides the handles, clears the hover and stops being the current editor (only when it still is).
    ~BackgroundImageEditor() override;

    // Shows the handles, waits, and hides them again when the wait was cancelled or ended with "done".
    bool WaitForEvent() override;
    void OnMouseMove(Viewport* viewport, std::uint32_t flags, int x, int y) override;
    void OnLButtonDown(Viewport* viewport, std::uint32_t flags, int x, int y) override;

    // "undo" and "redo", answered before the type library.
    HRESULT GetIDsOfNamesHook(bool* handled, REFIID iid, const OLECHAR* const* names, std::uint32_t count,
                              LCID locale, DISPID* dispids) override;
    HRESULT InvokeHook(bool* handled, DISPID dispid, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                       Variant* result, EXCEPINFO* exception, std::uint32_t* argError) override;
    WORD GetMemberKindsHook(DISPID dispid) override;

    UndoStack& GetUndoStack() { return m_undo; }

private:
    UndoStack m_undo;
};

// The editor that exists (the last one made), else null.
extern BackgroundImageEditor* g_currentBackgroundImageEditor;

// What lies under the screen point of the viewport: an image and its handle (0 to 3 corners, 4 the turn
// handle, -1 the body or an edge); false when nothing does.
bool FindBackgroundImageUnderMouse(const Viewport& viewport, double x, double y, BackgroundImage** image,
                                   int* handle);
// Hover flags follow the screen point; true when they changed.
bool UpdateBackgroundImageHover(const Viewport& viewport, double x, double y);
// Shows or hides the handles of every image (hover of the handles cleared); true when any changed.
bool ShowBackgroundImageHandles(bool show);

// The drags, each one finished edit on the editor's stack unless cancelled (then nothing changed).
// False when the drag did not start.
bool MoveBackgroundImage(Viewport& viewport, BackgroundImage& image, int x, int y);
bool ResizeBackgroundImage(Viewport& viewport, BackgroundImage& image, int corner);
bool TurnBackgroundImage(Viewport& viewport, BackgroundImage& image);
// One step of a resize from the corner to the picked point (saved placement frame, width, height).
// False when the step changes nothing.
bool ApplyBackgroundImageResize(BackgroundImage& image, const ParamPlane& frame, double width, double height,
                                int corner, bool fromOppositeCorner, const Point3d& picked);
