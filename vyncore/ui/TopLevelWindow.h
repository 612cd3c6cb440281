// The layout part of a top-level window: an ordered list of panels docked into the client area, loaded
// from a layout file or added one by one, arranged once they are ready and again whenever a panel's
// content changes. Bursts of "VynWindowContentChanged" collapse into one arrangement through the
// numbered "VynWindowDeferredContentChanged" the window posts itself.
#pragma once

#include "com/Dispatch.h"
#include "platform/Window.h"
#include "ui/PanelWindowBase.h"

#include <cstdint>
#include <memory>
#include <vector>

class TopLevelWindow {
public:
    TopLevelWindow(bool showMaximized, bool sizesToContent, int readyInterval);
    virtual ~TopLevelWindow();
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    // Hooks of the window that owns the part.
    virtual void OnArranged(bool) {}
    virtual void OnContentReady() {}
    virtual void Show() {}
    virtual void OnShow() {}
    virtual void Position(bool) {}

    // Reads the panels of a layout file (from its root element) and adds them; a file that does not load
    // adds nothing.
    void LoadLayout(const platform::WString& path, IDispatch* windowObject);
    void AddChild(std::shared_ptr<PanelWindowBase> panel);
    void WaitUntilReady();
    void FinishLoading();
    void OnChildContentChanged(PanelWindowBase* panel);
    void OnDeferredContentChanged();
    void Arrange(bool repeat);
    // Handles the three registered layout messages of the owning window; false for any other message.
    bool HandleLayoutMessage(std::uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                             platform::LRESULT& result);
    // The layout part of a window (through "VynWindowGetLayoutParent"); null when it has none.
    static TopLevelWindow* FromWindow(platform::HWND hwnd);

    struct Child {
        std::shared_ptr<PanelWindowBase> panel;
        bool preSized = false;
    };

    platform::HWND window = nullptr;
    std::vector<Child> children;
    bool loading = false;
    int readyInterval;
    bool sizesToContent;
    int insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    bool finished = false;
    bool showMaximized;
    bool sizingToContent = false;
    std::uint32_t contentChangeCounter = 0;

private:
    void ArrangeOnce(bool repeat);
    platform::UINT_PTR m_readyTimer = 0;
    bool m_arranging = false;
    bool m_arrangeAgain = false;
};
