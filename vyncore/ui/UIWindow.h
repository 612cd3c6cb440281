// An HTML panel: a child window showing one page of the program, with the page's script globals, its
// measurements for the layout, its content changes (a ResizeObserver on the body) and its busy cursor;
// and the registry of every live panel, searched by page URL (without regard to case), window or element
// id.
#pragma once

#include "com/Dispatch.h"
#include "platform/Window.h"
#include "platform/html/HtmlHost.h"
#include "ui/PanelWindowBase.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Script globals a panel's page gets beside "vyn" and "vynWindow".
using PageGlobalList = std::vector<std::pair<std::string, ComPtr<IDispatch>>>;

class UIWindow final : public PanelWindowBase, public platform::Window {
public:
    ~UIWindow() override;

    platform::HWND GetWindow() override { return GetHwnd(); }
    void Measure(int& width, int& height, bool withScrollBars) override;
    int ContentWidth() override;
    // The client size of a window that fits the page, with the window's insets around it (see kFitContent);
    // false when the page has no size yet.
    bool FitContent(int insetWidth, int insetHeight, int& width, int& height);
    int ContentHeight() override;
    bool IsReady() override;
    bool IsHidden() override;
    // Gives the page a scroll bar where its content overflows and takes it away where it fits; true when
    // a bar came or went.
    bool NeedsSecondPass() override;
    void BeginLayout() override { m_inLayout = true; }
    void EndLayout() override { m_inLayout = false; }

    const platform::WString& GetName() const { return m_name; }
    platform::html::HtmlView* GetView() const { return m_view.get(); }
    IDispatch* GetWindowObject() const { return m_windowObject.Get(); }
    // The page's element with the id (E_POINTER, E_FAIL as FindHtmlElementById).
    HRESULT FindElement(platform::WStringView id, IDispatch** element);
    void SetBusyCursor(bool busy);
    // Where the page's (0, 0) lies on the screen; false while the panel has no window on the screen.
    bool GetScreenOrigin(int& x, int& y) const;
    // Gives the page's body the UI font (family and size) in its run-time style.
    void ApplyFont();
    // Loads the page afresh with its globals.
    void Reload();
    // The page tells that its content changed size: the layout hears of it (unless it is arranging).
    void OnPageContentChanged();
    // Told after the layout whenever the page's content changed (and once it loaded).
    void SetContentCallback(std::function<void()> callback) { m_contentCallback = std::move(callback); }

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

private:
    friend std::shared_ptr<UIWindow> RegisterUIWindow(platform::HWND, IDispatch*, platform::WStringView,
                                                      PageGlobalList);
    UIWindow() = default;
    void OnLoadFinished();
    // The layout hears that the page loaded, after the arrangement it may be inside.
    void TellLoaded();
    // Runs script in the page for a number (0 when it fails).
    double EvaluateNumber(const char* script);

    platform::WString m_name;
    ComPtr<IDispatch> m_windowObject;
    ComPtr<IDispatch> m_panelObject;
    std::unique_ptr<platform::html::HtmlView> m_view;
    PageGlobalList m_globals;
    std::function<void()> m_contentCallback;
    bool m_inLayout = false;
    bool m_busy = false;
};

// Makes the panel for the page in the parent window and registers it under the URL; null when no panel
// can be made (no display).
std::shared_ptr<UIWindow> RegisterUIWindow(platform::HWND parentWindow, IDispatch* windowObject,
                                           platform::WStringView url, PageGlobalList globals = {});
void UnregisterUIWindow(UIWindow* window);
// The first registered panel whose URL equals the text without regard to case; null when none.
std::shared_ptr<UIWindow> FindUIWindowByUrlName(platform::WStringView url);
std::shared_ptr<UIWindow> FindUIWindowByHwnd(platform::HWND hwnd);
// The element with the id in the first panel (in registry order) whose page has one.
HRESULT FindHtmlElementById(platform::WStringView id, IDispatch** element);
std::vector<std::shared_ptr<UIWindow>> GetUIWindows();
