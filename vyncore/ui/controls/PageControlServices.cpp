/*
 * Offers page scripts a single dispatch object whose methods are small lambdas registered in its
 * constructor. They check and convert the page's arguments, then pass the work to the file cache,
 * the colour dialog, GTK, a view panel or the context-area sizer. Unusable arguments mostly lead
 * to a neutral answer with S_OK rather than an error. The object is created on first use and joins
 * the behaviour host through InstallPageControlServices.
 */
#include "ui/controls/PageControlServices.h"

#include "com/MemberTableDispatch.h"
#include "core/FileUtilities.h"
#include "core/Globals.h"
#include "core/WindowsUtilities.h"
#include "display/ViewPanel.h"
#include "display/ViewportScript.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/BehaviorHost.h"
#include "ui/ScriptWindow.h"
#include "ui/controls/ContextAreaSizer.h"

#include <gtk/gtk.h>

using platform::WString;

namespace {

IDispatch* ObjectArg(const Variant& v) {
    return MemberTableDispatch::ObjectArgument(v);
}

WString& FragmentFolder() {
    static auto* folder = new WString();
    return *folder;
}

// Asked again at each load, so a folder set later applies from the next fragment on.
WString Folder() {
    return FragmentFolder().empty() ? core::GetUIDir() : FragmentFolder();
}

platform::HWND WindowOfPage(const Variant& windowObject) {
    // An object of another kind, or none, gives a null window here, which GetRootWindowHeight
    // turns into the height 0.
    auto* window = dynamic_cast<ScriptWindow*>(ObjectArg(windowObject));
    return window ? window->GetHwnd() : nullptr;
}

// The keyboard focus leaves the pages for the main window itself (its viewports and keys).
void FocusMainWindow() {
    GtkWidget* widget = g_hwndMainWindow ? platform::gtk::GetWidget(g_hwndMainWindow) : nullptr;
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    // GTK returns the topmost ancestor even when that is not a window, hence the type check before
    // the casts.
    if (!top || !GTK_IS_WINDOW(top))
        return;
    // A null focus widget takes the keys away from the page view that had them; presenting the
    // window then brings it forward.
    gtk_window_set_focus(GTK_WINDOW(top), nullptr);
    gtk_window_present(GTK_WINDOW(top));
}

class PageControlServices final : public MemberTableDispatch {
public:
    PageControlServices() {
        // (name relative to the UI folder) -> the file's text, "" when it is missing, unreadable or empty.
        AddMethod(u"loadFragment", [](auto& args, Variant& result) {
            const WString name = args.empty() ? WString() : MemberTableDispatch::TextArgument(args[0]);
            // An empty name would leave only the folder's path to load, so it is answered without
            // asking the cache.
            result = Variant::String(
                name.empty() ? WString()
                             : core::GetTextFileCache().LoadTextFileCachedWith(Folder() + name, false));
            return S_OK;
        });
        // (colour 0xRRGGBB) -> the chosen colour, or null when the user cancelled.
        AddMethod(u"showColorDialog", [](auto& args, Variant& result) {
            Variant start;
            std::uint32_t color = 0;
            // A missing, negative or non-numeric start leaves black. The mask keeps the low 24
            // bits, so 0x1FF8000 starts the dialog at 0xFF8000.
            if (!args.empty() && VariantChangeType(&start, &args[0], VT_R8) == S_OK && start.dblVal >= 0)
                color = std::uint32_t(start.dblVal) & 0xFFFFFF;
            // The variable carries the start colour in and the choice out. A cancel needs null
            // because 0 is black, a colour the user can choose.
            result = core::ShowColorDialog(color) ? Variant::Int(std::int32_t(color)) : Variant::Null();
            return S_OK;
        });
        AddMethod(u"focusMainWindow", [](auto&, Variant&) {
            FocusMainWindow();
            return S_OK;
        });
        // (view panel, kind 0 top / 1 front / 2 right, tab element): the panel keeps the tab.
        AddMethod(u"registerViewTab", [](auto& args, Variant& result) {
            // Set first, so that the early return below answers false.
            result = Variant::Bool(false);
            auto* script = args.size() < 3 ? nullptr : dynamic_cast<ViewPanelScript*>(ObjectArg(args[0]));
            ViewPanel* panel = script ? script->GetPanel() : nullptr;
            Variant kind;
            if (!panel || VariantChangeType(&kind, &args[1], VT_I4) != S_OK || kind.lVal < ViewportKind_Top ||
                kind.lVal > ViewportKind_Right)
                return S_OK;
            panel->SetViewTab(static_cast<ViewportKind>(kind.lVal), ObjectArg(args[2]));
            result = Variant::Bool(true);
            return S_OK;
        });
        // (window object) -> the height of the top-level window the page is shown in; 0 when none.
        AddMethod(u"rootWindowHeight", [](auto& args, Variant& result) {
            result = Variant::Int(args.empty() ? 0 : GetRootWindowHeight(WindowOfPage(args[0])));
            return S_OK;
        });
        // (page object with "Resize")
        AddMethod(u"registerContextAreaSizer", [](auto& args, Variant&) {
            // Passing null on would empty the slot and drop the sizer registered before.
            if (IDispatch* sizer = args.empty() ? nullptr : ObjectArg(args[0]))
                RegisterContextAreaSizer(sizer);
            return S_OK;
        });
        AddMethod(u"unregisterContextAreaSizer", [](auto& args, Variant&) {
            if (IDispatch* sizer = args.empty() ? nullptr : ObjectArg(args[0]))
                UnregisterContextAreaSizer(sizer);
            return S_OK;
        });
    }
};

} // namespace

IDispatch* GetPageControlServices() {
    // One instance for the whole process, never freed; the returned pointer is borrowed from it.
    static ComPtr<PageControlServices>* services =
        new ComPtr<PageControlServices>(MakeCom<PageControlServices>());
    return services->Get();
}

void SetFragmentFolder(const WString& folder) {
    FragmentFolder() = folder;
}

void InstallPageControlServices() {
    AddBehaviorHostService("pageControls", ComPtr<IDispatch>(GetPageControlServices()));
}
