// A top-level window showing one page of the UI folder, which a script can wait on (IVynWaitableWindow)
// and run as a modal dialog through its window object. The base of the HTML dialogs and the flyouts; never
// made as itself.
//
// Lifecycle: the derived class is constructed, Initialize (name, options) runs, then Open (owner, URL)
// makes the window hidden and starts the page; once the page is ready the layout sizes the window to
// its content, places it, sets the title, shows it and calls OnShow. WM_CLOSE during a modal run ends it
// with -1 and keeps the window; WM_CLOSE while a script waits on it finishes the wait; otherwise it
// destroys the window. Once the window is gone, OnWindowGone (the creator's list removes it) runs from
// the loop, outside the window's own messages.
#pragma once

#include "factory/WaitableObject.h"
#include "platform/Window.h"
#include "ui/ScriptWindow.h"
#include "ui/TopLevelWindow.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class UIWindow;

struct IVynWaitableWindow : IVynWaitableObject {
    static constexpr IID kIid = IID_IVynWaitableWindow;
    using InterfaceBase = IVynWaitableObject;
    virtual HRESULT get_window(IVynWindow** window) = 0;
    virtual HRESULT get_htmlWindow(IDispatch** window) = 0;
    virtual HRESULT get_htmlDocument(IDispatch** document) = 0;
};

// A URL beginning with "vyn://" unchanged; any other text with "vyn://ui/" in front.
platform::WString NormalizeUiUrl(platform::WStringView url);

class PopupHtmlWindow : public WaitableDispatch<VynIDispatchImpl<IVynWaitableWindow>>,
                        public platform::Window,
                        public TopLevelWindow {
public:
    ~PopupHtmlWindow() override;

    // Options of the creator (nothing here; a dialog reads its size and resizability).
    virtual void Initialize(platform::WStringView name, platform::WStringView options);
    // Makes the window (hidden) owned by the owner and starts loading the page; false when no window or
    // no page can be made.
    bool Open(platform::HWND owner, platform::WStringView url);

    platform::HWND GetHwnd() const { return platform::Window::GetHwnd(); }
    // The window that owns the popup: the one given to Open, or the one a flyout made ahead of its use was
    // given when used.
    platform::HWND GetOwner() const { return m_owner; }
    ScriptWindow* GetScriptWindow();
    UIWindow* GetPageHost() const { return m_pageHost.get(); }
    // The page's window object (its global); null while there is none.
    ComPtr<IDispatch> GetPageWindowObject() const;
    HRESULT GetDocument(IDispatch** document) const;
    HRESULT FindElement(platform::WStringView id, IDispatch** element) const;
    platform::WString GetUrl() const;
    // A global variable of the page's script. Set before the page is ready, it is given to the page just
    // before it is shown, and the page hears "vynglobalschanged" on its window whenever one is set.
    void SetScriptGlobal(const std::string& name, const Variant& value);
    const platform::Rect& GetWindowRectangle() const { return m_windowRect; }

    // The title: the document's title; else "title=" of the URL; else the text of "titleid=" of the URL.
    void UpdateTitle();
    // A waiting script's wait ends: "finished", or cancelled ("other") when the dialog's value is -1.
    void FinishWait();

    platform::LRESULT WindowProc(std::uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) override;

    // Layout hooks.
    void OnContentReady() override;
    void Show() override;
    void OnShow() override;
    // Centres the window on its owner (or the primary monitor's work area) inside the work area.
    void Position(bool alreadyPlaced) override;

    // Script members.
    HRESULT get_window(IVynWindow** window) override;
    HRESULT get_htmlWindow(IDispatch** window) override;
    HRESULT get_htmlDocument(IDispatch** document) override;

protected:
    PopupHtmlWindow() : TopLevelWindow(false, true, -1) {}

    // The window is made (before the page starts): the derived class sets its window kind.
    virtual void OnWindowMade() {}
    // Remembers the placement (nothing here), from WM_DESTROY.
    virtual void SavePlacement() {}
    // The window is gone: the creator's list lets the popup go.
    virtual void OnWindowGone() {}
    // The page's content changed size after it was shown (nothing here).
    virtual void OnContentChanged() {}
    // Fits the window to its page's content; with keepPlace without placing it again. False when the
    // page gave no size (not measured, or empty).
    bool SizeToContent(bool keepPlace);
    // The owner this popup disabled for a modal run is enabled again (and activated).
    void EnableOwner(bool activate);
    // Another owner for the popup (on the screen too: the window stays above it).
    void SetOwner(platform::HWND owner);

private:
    void OnClose(bool& handled);
    void OnDestroy();
    void DisableOwnerForModalRun();
    void ApplyPendingGlobals();

    ComPtr<ScriptWindow> m_scriptWindow;
    std::shared_ptr<UIWindow> m_pageHost;
    platform::Rect m_windowRect;
    platform::HWND m_owner = nullptr;
    platform::HWND m_disabledOwner = nullptr;
    std::vector<std::pair<std::string, Variant>> m_pendingGlobals;
    bool m_gone = false;
};

// The open dialog with that window, else the open flyout with it, else null.
PopupHtmlWindow* FindPopupByHwnd(platform::HWND hwnd);
