#include "ui/LayoutViewPanel.h"

#include "display/Direct3D.h"
#include "display/FileViews.h"
#include "display/GlDevice.h"
#include "display/ViewportManager.h"
#include "display/ViewportPaint.h"
#include "display/ViewportScript.h"
#include "display/ViewportServices.h"
#include "input/ClickSelection.h"
#include "input/SnapHitTestMap.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkMessagePage.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/LayoutXml.h"
#include "ui/MainWindow.h"
#include "ui/ScriptWindow.h"
#include "ui/TopLevelWindow.h"
#include "ui/ViewControlsPage.h"

std::shared_ptr<LayoutViewPanel> LayoutViewPanel::Create(platform::HWND parent, IDispatch* windowObject) {
    auto made = std::make_shared<LayoutViewPanel>();
    ViewPanel& panel = made->m_panel;
    if (!panel.Create(parent))
        return nullptr;
    if (platform::gtk::IsGtkReady() && platform::gtk::AttachChild(panel)) {
        for (Viewport* viewport : panel.GetViewports())
            if (platform::gtk::AttachChild(*viewport)) {
                platform::gtk::EnableMouseMessages(viewport->GetHwnd());
                viewport->SetViewControls(CreateViewControlsPage(*viewport));
            }
    }
    // setSize(0, ...) gives the panel back the size its layout chooses.
    const platform::HWND hwnd = panel.GetHwnd();
    panel.SetArrangeParent([hwnd] {
        if (TopLevelWindow* top = TopLevelWindow::FromWindow(hwnd))
            top->Arrange(false);
    });
    if (windowObject) {
        if (ComPtr<IVynWindow> window = QueryAs<IVynWindow>(windowObject)) {
            ComPtr<ViewPanelScript> script = GetViewPanelScript(&panel);
            window->put_viewPanel(script.Get());
        }
    }
    return made;
}

ViewPanel* FindMainWindowViewPanel() {
    // The first panel whose window lies in a main window.
    for (ViewPanel* panel : GetViewportManager().GetPanels())
        if (panel->GetHwnd() &&
            dynamic_cast<CMainWindow*>(platform::GetWindowObject(platform::GetRootWindow(panel->GetHwnd()))))
            return panel;
    return nullptr;
}

void InstallViewPanelWindows() {
    SetViewPanelFactory(
        [](platform::HWND parent, IDispatch* windowObject) -> std::shared_ptr<PanelWindowBase> {
            return LayoutViewPanel::Create(parent, windowObject);
        });
    GetViewportServices().getMainViewPanel = FindMainWindowViewPanel;
    GetViewportPaintServices().captureViewControls = CaptureViewControlsPicture;
    InstallFileViewServices();
    // Every viewport paints through the renderer into its own X11 window.
    GetViewportPaintServices().presentWindow = [](Viewport* viewport) {
        return PresentWindow{ViewportNativeWindow(viewport->GetHwnd())};
    };
    InstallViewportPainter();
    // Snapping asks the viewports' hit-test maps which faces show under the cursor.
    InstallHitTestMapSnapping();
    // The idle mouse selects, highlights, draws windows and drags (the object frame's grips included).
    InstallSelectionMouseHandling();
    if (!platform::gtk::IsGtkReady())
        return;
    // A viewport that cannot draw shows the failure page, 10 pixels in from its edges.
    GetViewportPaintServices().showFailurePage = [](Viewport* viewport, std::u16string_view text) {
        platform::gtk::DrawMessagePage(viewport->GetHwnd(), text, 10);
    };
    // The renderer presents into the viewports' X11 windows only when it was made on their display.
    if (!GetDirect3D()->IsCreated()) {
        SetRenderNativeDisplay(platform::gtk::GetX11Display());
        GetDirect3D()->Create();
        SetRenderNativeDisplay(nullptr);
    }
    ViewportWindowServices& services = GetViewportWindowServices();
    services.setCapture = platform::gtk::SetCapture;
    services.releaseCapture = platform::gtk::ReleaseCapture;
    services.getCapture = platform::gtk::GetCapture;
    services.getCursorPos = [](int* x, int* y) {
        if (!platform::gtk::GetCursorPos(*x, *y))
            *x = *y = 0;
    };
    services.getKeyState = [](int key) { return platform::gtk::GetKeyState(unsigned(key)); };
    services.windowFromPoint = platform::gtk::WindowFromPoint;
    services.invalidateWindow = platform::gtk::InvalidateWindow;
    services.clientToScreen = [](platform::HWND hwnd, int* x, int* y) {
        return platform::gtk::ClientToScreen(hwnd, *x, *y);
    };
    services.getNativeWindow = [](platform::HWND hwnd) {
        return std::uintptr_t(platform::gtk::GetX11WindowId(hwnd));
    };
}
