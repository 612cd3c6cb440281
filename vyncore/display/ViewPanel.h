// The window that holds the four viewports (3D, top, front, right) and lays them out as a two-by-two split
// or with one filling it; decides which viewport shows the view controls and offers the per-panel
// operations of the viewport manager. Its script face is IVynViewPanel (mode, reverseView,
// hideViewControls, setSize, getViewport).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "com/Dispatch.h"
#include "com/HResult.h"
#include "display/Viewport.h"
#include "platform/Window.h"

class ViewPanelScript;

enum ViewPanelMode : int {
    ViewPanelMode_None = 0,
    ViewPanelMode_Split = 1,
    ViewPanelMode_3D = 2,
    ViewPanelMode_Top = 3,
    ViewPanelMode_Front = 4,
    ViewPanelMode_Right = 5,
};

// The value of the first name of the table that matches without regard to case ("split", "3d", "top",
// "front", "right", "bottom", "back", "left"); 0 for any other name.
int ViewPanelModeFromName(std::u16string_view name);
// The first name with the value ("top" for 3); null for a value not in the table.
const char16_t* ViewPanelModeName(int mode);

// Dispatch ids of the panel's script members.
enum ViewPanelProperty : int {
    ViewPanelProperty_Mode = 1,
    ViewPanelProperty_ReverseView = 2,
    ViewPanelProperty_HideViewControls = 3,
    ViewPanelProperty_SetSize = 4,
    ViewPanelProperty_GetViewport = 5,
};

class ViewPanel : public platform::Window {
public:
    ViewPanel();
    ~ViewPanel() override;

    // Makes the panel window and its four viewports, in split mode.
    bool Create(platform::HWND parent);

    // The viewports in the order 3D, top, front, right.
    const std::array<Viewport*, 4>& GetViewports() const { return m_list; }
    Viewport* GetViewport(ViewportKind kind) const;

    // Where the panel sits on screen; its client size is the rectangle's size. A panel that is a child
    // window is placed by its layout instead, and its screen rectangle follows its parent.
    void Place(const PixelRect& screen);
    const PixelRect& GetScreenRect() const;
    void Layout();

    int GetMode() const { return m_mode; }
    void SetMode(int mode);
    bool IsSingleViewportMode() const { return m_mode >= ViewPanelMode_3D && m_mode <= ViewPanelMode_Right; }
    Viewport* GetShownViewport() const;
    platform::HWND GetShownViewportWindow() const;

    // Script members.
    HRESULT ReverseView(const char16_t* name);
    bool GetHideViewControls() const { return m_hideViewControls; }
    HRESULT PutHideViewControls(bool hide);
    HRESULT SetSize(std::uint32_t width, std::uint32_t height);
    // S_OK with null for an empty or unknown name.
    HRESULT GetViewportByName(const char16_t* name, Viewport** viewport);

    void SetViewControlsViewport(Viewport* viewport);
    // The label of a top, front or right viewport shows its reversed text (Bottom, Back, Left) or not.
    void SetViewLabelReversed(ViewportKind kind, bool reversed);
    bool IsViewLabelReversed(ViewportKind kind) const;

    // Property changes (dispatch id) go to the listener (the script face's connection point).
    void SetPropertyChangeListener(std::function<void(int)> listener) {
        m_propertyListener = std::move(listener);
    }
    // The script face (IVynViewPanel), made on first use by GetViewPanelScript; one reference is held.
    ViewPanelScript* GetScriptObject() const { return m_script; }
    void SetScriptObject(ViewPanelScript* script) { m_script = script; }
    // The tab elements of the top, front and right views, kept while the panel lives (the pages' view
    // tabs register themselves); null for another kind or when none registered.
    void SetViewTab(ViewportKind kind, IDispatch* tab);
    IDispatch* GetViewTab(ViewportKind kind) const;
    // Called by setSize(0, ...) to give the panel its automatic size back.
    void SetArrangeParent(std::function<void()> arrange) { m_arrangeParent = std::move(arrange); }

    // The per-panel operations of the viewport manager.
    void InvalidateViewports();
    void UpdateViewports();
    void RedrawViewports(Viewport* except);
    void PreserveHitTestMap(std::uint64_t key);
    void InvalidateHitTestMap();
    void InvalidateIfDocumentChanged();
    void RemoveTags();
    void CollectShownViewportWindows(std::vector<platform::HWND>& list) const;
    void ResetViewports(int mode);

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

private:
    void Fire(int dispid);

    std::array<std::unique_ptr<Viewport>, 4> m_viewports;
    std::array<Viewport*, 4> m_list{};
    int m_mode = ViewPanelMode_None;
    bool m_hideViewControls = false;
    std::array<bool, 3> m_labelReversed{};
    float m_splitX = 0.5f, m_splitY = 0.5f;
    mutable PixelRect m_screenRect;
    int m_width = 0, m_height = 0;
    std::function<void(int)> m_propertyListener;
    std::function<void()> m_arrangeParent;
    ViewPanelScript* m_script = nullptr;
    std::array<ComPtr<IDispatch>, 3> m_viewTabs;
};

// After a move of a parallel view, with LinkOrthoViews on, every other parallel view takes its target and
// view size, keeping its own direction and distance.
void SyncLinkedOrthoViews(Viewport* viewport);
// Always false here: there is no desktop compositor to ask.
bool IsDwmCompositionEnabled();
