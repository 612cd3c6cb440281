/*
 * Keeps one page object in a process-wide slot, forwards resize requests to it by name, and
 * measures the top-level window around a given handle.
 */
#include "ui/controls/ContextAreaSizer.h"

namespace {

ComPtr<IDispatch>& Sizer() {
    static auto* sizer = new ComPtr<IDispatch>();
    return *sizer;
}

} // namespace

void RegisterContextAreaSizer(IDispatch* pageObject) {
    Sizer() = pageObject;
}

void UnregisterContextAreaSizer(IDispatch* pageObject) {
    if (Sizer().Get() == pageObject)
        Sizer() = nullptr;
}

bool HasContextAreaSizer() {
    return Sizer().Get() != nullptr;
}

void ResizeContextAreaSizer() {
    // The local copy holds its own reference, so the object outlives the call even if its page
    // unregisters it meanwhile.
    ComPtr<IDispatch> sizer = Sizer();
    if (sizer && InvokeByName(sizer.Get(), u"Resize", DISPATCH_METHOD, nullptr, 0, nullptr) == E_FAIL)
        UnregisterContextAreaSizer(sizer.Get());
}

int GetRootWindowHeight(platform::HWND hwnd) {
    platform::HWND root = hwnd ? platform::GetRootWindow(hwnd) : nullptr;
    platform::Rect rect;
    return root && platform::GetWindowRect(root, rect) ? rect.bottom - rect.top : 0;
}
