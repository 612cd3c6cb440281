#include "ui/controls/ButtonHost.h"

#include "com/MemberTableDispatch.h"
#include "objectmodel/ObjectModel.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkPopups.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/BehaviorHost.h"
#include "ui/CaptureFrameWindow.h"
#include "ui/FlyoutWindow.h"
#include "ui/UIWindow.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

using platform::WString;
using platform::WStringView;

namespace {

WString TextOf(const Variant& v) {
    if (v.vt == VT_BSTR)
        return WString(v.StringView());
    Variant text;
    return VariantChangeType(&text, &v, VT_BSTR) == S_OK ? WString(text.StringView()) : WString();
}

int IntOf(const Variant& v) {
    Variant n;
    return VariantChangeType(&n, &v, VT_R8) == S_OK ? int(n.dblVal) : 0;
}

IDispatch* ObjectOf(const Variant& v) {
    return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) ? v.pdispVal : nullptr;
}

Variant PointText(int x, int y) {
    return Variant::String(platform::FromUtf8(std::to_string(x) + "," + std::to_string(y)));
}

// The panel of a top page (the page a behaviour's frame lies in), named by its URL and its window object
// ("vynWindow"): pages of one URL may be open twice (a menu closing while it opens again); without a
// matching window object the newest panel of the URL.
std::shared_ptr<UIWindow> PagePanel(const std::vector<Variant>& args, std::size_t at = 0) {
    if (args.size() <= at)
        return nullptr;
    const WString url = TextOf(args[at]);
    IDispatch* object = args.size() > at + 1 ? ObjectOf(args[at + 1]) : nullptr;
    std::shared_ptr<UIWindow> newest;
    for (auto& window : GetUIWindows()) {
        if (!platform::EqualsNoCase(window->GetName(), url))
            continue;
        if (object && window->GetWindowObject() == object)
            return window;
        newest = window;
    }
    return newest;
}

platform::HWND PageWindow(const std::vector<Variant>& args, std::size_t at = 0) {
    std::shared_ptr<UIWindow> panel = PagePanel(args, at);
    return panel ? panel->GetHwnd() : nullptr;
}

// Where the page's (0, 0) lies on the screen.
bool PageScreenOrigin(const std::vector<Variant>& args, int& x, int& y) {
    std::shared_ptr<UIWindow> window = PagePanel(args);
    return window && window->GetScreenOrigin(x, y);
}

bool IsInFlyout(platform::HWND window) {
    return window && FindFlyoutByHwnd(platform::GetRootWindow(window));
}

// Calls a member of a page object; a page that went answers an error, which is ignored.
void TellPage(IDispatch* page, WStringView member) {
    if (page)
        InvokeByName(page, member, DISPATCH_METHOD, nullptr, 0, nullptr);
}

// A strip of a page's button; its listener is the button's page object ("OnStripClicked",
// "OnStripEntered", "OnStripDismissed").
class PageStrip final : public CaptureFrameListener {
public:
    PageStrip(platform::HWND owner, IDispatch* page)
        : m_page(page), m_window(std::make_shared<CaptureFrameWindow>(owner, this)) {}
    ~PageStrip() override {
        m_window->ClearListener();
        m_window->DestroyAndReset();
    }
    void OnClicked() override {
        ComPtr<IDispatch> page = m_page;
        TellPage(page.Get(), u"OnStripClicked");
    }
    void OnEntered() override {
        ComPtr<IDispatch> page = m_page;
        TellPage(page.Get(), u"OnStripEntered");
    }
    void OnDismissed() override {
        ComPtr<IDispatch> page = std::exchange(m_page, nullptr);
        TellPage(page.Get(), u"OnStripDismissed");
    }
    CaptureFrameWindow& Window() { return *m_window; }

private:
    ComPtr<IDispatch> m_page;
    std::shared_ptr<CaptureFrameWindow> m_window;
};

// The page's handle of a strip: place(x, y, width, height, normal, highlight, launched, icon) in screen
// pixels, setState(state) -> previous, state(), isOver(x, y), capture(), exists(), destroy().
ComPtr<IDispatch> MakeStripHandle(std::shared_ptr<PageStrip> strip) {
    ComPtr<MemberTableDispatch> handle = MakeCom<MemberTableDispatch>();
    handle->AddMethod(u"place", [strip](auto& args, Variant& result) {
        if (args.size() < 8)
            return E_INVALIDARG;
        CaptureFrameWindow& w = strip->Window();
        w.SetImages(TextOf(args[4]), TextOf(args[5]), TextOf(args[6]), TextOf(args[7]));
        const int x = IntOf(args[0]), y = IntOf(args[1]);
        result = Variant::Bool(w.Place(platform::Rect{x, y, x + IntOf(args[2]), y + IntOf(args[3])}));
        return S_OK;
    });
    handle->AddMethod(u"setState", [strip](auto& args, Variant& result) {
        result = Variant::Int(strip->Window().SetState(args.empty() ? 0 : IntOf(args[0])));
        return S_OK;
    });
    handle->AddMethod(u"state", [strip](auto&, Variant& result) {
        result = Variant::Int(strip->Window().GetState());
        return S_OK;
    });
    handle->AddMethod(u"isOver", [strip](auto& args, Variant& result) {
        result = Variant::Bool(args.size() >= 2 && strip->Window().Contains(IntOf(args[0]), IntOf(args[1])));
        return S_OK;
    });
    handle->AddMethod(u"capture", [strip](auto&, Variant&) {
        strip->Window().TakeCapture();
        return S_OK;
    });
    handle->AddMethod(u"isCaptured", [strip](auto&, Variant& result) {
        result = Variant::Bool(strip->Window().IsCaptured());
        return S_OK;
    });
    handle->AddMethod(u"exists", [strip](auto&, Variant& result) {
        result = Variant::Bool(!strip->Window().IsDestroyed());
        return S_OK;
    });
    handle->AddMethod(u"savedCopies", [strip](auto&, Variant& result) {
        result = Variant::Int(strip->Window().GetSavedCopyCount());
        return S_OK;
    });
    handle->AddMethod(u"destroy", [strip](auto&, Variant&) {
        strip->Window().ClearListener();
        strip->Window().DestroyAndReset();
        return S_OK;
    });
    return handle;
}

class ButtonHost final : public MemberTableDispatch {
public:
    ButtonHost() {
        // (top page URL, its window object) for each page below.
        AddMethod(u"isInFlyout", [](auto& args, Variant& result) {
            result = Variant::Bool(IsInFlyout(PageWindow(args)));
            return S_OK;
        });
        // After a click in a flyout: the first window of the owner chain that is no flyout is activated
        // and every flyout goes.
        AddMethod(u"dismissFlyouts", [](auto& args, Variant&) {
            platform::HWND root = platform::GetRootWindow(PageWindow(args));
            if (!FindFlyoutByHwnd(root))
                return S_OK;
            platform::HWND owner = root;
            while (owner && FindFlyoutByHwnd(owner))
                owner = FindFlyoutByHwnd(owner)->GetOwner();
            if (owner)
                platform::gtk::ActivateWindow(owner);
            for (auto& flyout : GetOpenFlyouts())
                flyout->Close();
            return S_OK;
        });
        AddMethod(u"screenOrigin", [](auto& args, Variant& result) {
            int x = 0, y = 0;
            result = PageScreenOrigin(args, x, y) ? PointText(x, y) : Variant::Null();
            return S_OK;
        });
        AddMethod(u"cursorPos", [](auto&, Variant& result) {
            int x = 0, y = 0;
            result = platform::gtk::GetCursorPos(x, y) ? PointText(x, y) : Variant::Null();
            return S_OK;
        });
        // (page, window object, page object) -> the strip's handle, or null.
        AddMethod(u"createStrip", [](auto& args, Variant& result) {
            result = Variant::Null();
            platform::HWND window = args.size() < 3 ? nullptr : PageWindow(args);
            if (!window)
                return S_OK;
            result = Variant::Dispatch(
                MakeStripHandle(std::make_shared<PageStrip>(window, ObjectOf(args[2]))).Get());
            return S_OK;
        });
        // (page, window object, menu page, left, top, right, bottom on the screen, placement, page object)
        // -> an object with "close", or null. The page object hears "OnFlyoutClosed".
        AddMethod(u"openMenu", [](auto& args, Variant& result) {
            result = Variant::Null();
            if (args.size() < 9)
                return E_INVALIDARG;
            platform::HWND window = PageWindow(args);
            const WString menu = TextOf(args[2]);
            if (!window || menu.empty())
                return S_OK;
            const platform::Rect anchor{IntOf(args[3]), IntOf(args[4]), IntOf(args[5]), IntOf(args[6])};
            ComPtr<FlyoutWindow> flyout = CreateFlyout(platform::GetRootWindow(window), menu, anchor,
                                                       IntOf(args[7]), ObjectOf(args[8]));
            if (!flyout)
                return S_OK;
            ComPtr<MemberTableDispatch> handle = MakeCom<MemberTableDispatch>();
            handle->AddMethod(u"close", [flyout](auto&, Variant&) {
                flyout->Close();
                return S_OK;
            });
            result = Variant::Dispatch(handle.Get());
            return S_OK;
        });
        AddMethod(u"menuShowDelay", [](auto&, Variant& result) {
            result = Variant::Int(GetMenuShowDelay());
            return S_OK;
        });
        AddMethod(u"llamaMode", [](auto&, Variant& result) {
            result = Variant::Bool(g_LlamaMode);
            return S_OK;
        });
    }
};

} // namespace

int GetMenuShowDelay() {
    gint delay = 225;
    if (GtkSettings* settings = platform::gtk::IsGtkReady() ? gtk_settings_get_default() : nullptr) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        g_object_get(settings, "gtk-menu-popup-delay", &delay, nullptr);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return delay < 0 ? 0 : delay;
}

IDispatch* GetButtonHost() {
    static ComPtr<ButtonHost>* host = new ComPtr<ButtonHost>(MakeCom<ButtonHost>());
    return host->Get();
}

void InstallButtonHost() {
    AddBehaviorHostService("buttons", ComPtr<IDispatch>(GetButtonHost()));
}
