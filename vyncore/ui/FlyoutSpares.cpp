/*
 * Keeps a single list of flyout windows that are opened ahead of use and parked off screen.
 * Prepare adds to its end, Take removes a match and turns it into a flyout in use, and Prune drops
 * entries whose windows are gone. A spare is matched by home window, focus kind and normalized
 * url. The list has no lock and is also changed from idle callbacks of the GTK loop, so calls
 * belong on that loop's thread.
 */
#include "ui/FlyoutSpares.h"

#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kMaxSpares = 6;

struct Spare {
    platform::HWND home;
    platform::WString url;
    ComPtr<FlyoutWindow> flyout;
};

std::vector<Spare>& List() {
    // Allocated once and never deleted, so no flyout is released by static destructors at program
    // exit.
    static auto* list = new std::vector<Spare>();
    return *list;
}

// The spare's url was normalized when it was stored, so only the argument needs it here.
bool Matches(const Spare& spare, platform::HWND home, platform::WStringView url, FlyoutFocus focus) {
    return spare.home == home && spare.flyout->GetFocusKind() == focus &&
           platform::EqualsNoCase(spare.url, NormalizeUiUrl(url));
}

// The entry leaves the list before its window is destroyed, so code run by the destruction can't
// find it there; the local reference keeps the object alive meanwhile. Iterators held by callers
// are invalid afterwards.
void Destroy(std::vector<Spare>::iterator at) {
    ComPtr<FlyoutWindow> flyout = std::move(at->flyout);
    List().erase(at);
    if (flyout->GetHwnd())
        platform::DestroyWindow(flyout->GetHwnd());
}

// The spares of a home window go soon after it.
void WatchHome(platform::HWND home) {
    GtkWidget* widget = platform::gtk::GetWidget(home);
    if (!widget || !GTK_IS_WINDOW(widget) || g_object_get_data(G_OBJECT(widget), "vyn-flyout-spares"))
        return;
    // The value is only a mark that the handler is connected, so several spares of one home
    // connect it once.
    g_object_set_data(G_OBJECT(widget), "vyn-flyout-spares", widget);
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         // Put off to the loop because Prune asks whether the home still exists
                         // and destroys windows itself, which is better done after the destroy
                         // signal has ended.
                         g_idle_add(
                             +[](gpointer) -> gboolean {
                                 FlyoutSpares::Prune();
                                 return G_SOURCE_REMOVE;
                             },
                             nullptr);
                     }),
                     nullptr);
}

} // namespace

ComPtr<FlyoutWindow> FlyoutSpares::Take(platform::HWND home, platform::WStringView url, FlyoutFocus focus,
                                        platform::HWND owner, const platform::Rect& anchor, int placement,
                                        IDispatch* closeListener) {
    Prune();
    auto& list = List();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (Matches(*it, home, url, focus)) {
            // Taken off the list before UseFor, so it can't be handed out twice. It may still be
            // loading; UseFor then leaves the showing to the moment it is ready.
            ComPtr<FlyoutWindow> flyout = std::move(it->flyout);
            list.erase(it);
            flyout->UseFor(owner, anchor, placement, closeListener);
            return flyout;
        }
    return nullptr;
}

void FlyoutSpares::Prepare(platform::HWND home, platform::WStringView url, FlyoutFocus focus,
                           const FlyoutWindow::Frame& lastFrame) {
    Prune();
    if (!home || url.empty())
        return;
    for (const Spare& spare : List())
        if (Matches(spare, home, url, focus))
            return;
    ComPtr<FlyoutWindow> flyout = MakeCom<FlyoutWindow>(platform::Rect{}, 0, nullptr, focus);
    // These fields must be set before Open: the flyout's ready, show and map handlers read them,
    // and without them the page would come up as an ordinary flyout.
    flyout->m_spare = flyout->m_parked = true;
    flyout->m_lastFrame = lastFrame;
    flyout->Initialize(url, u"");
    if (!flyout->Open(home, url))
        return;
    flyout->Park();
    WatchHome(home);
    List().push_back({home, NormalizeUiUrl(url), flyout});
    // The new spare is at the back, so a seventh pushes out the one at the front and never itself.
    while (List().size() > kMaxSpares)
        Destroy(List().begin());
}

// Unlike Take, this passes over spares that are still loading. The list keeps ownership, so the
// pointer is good only while the spare stays in it.
FlyoutWindow* FlyoutSpares::FindReady(platform::HWND home, platform::WStringView url, FlyoutFocus focus) {
    for (const Spare& spare : List())
        if (Matches(spare, home, url, focus) && spare.flyout->finished && !spare.flyout->loading)
            return spare.flyout.Get();
    return nullptr;
}

FlyoutWindow* FlyoutSpares::Find(platform::HWND hwnd) {
    // Without the check for null, a spare that has no window would match a null handle.
    for (const Spare& spare : List())
        if (hwnd && spare.flyout->GetHwnd() == hwnd)
            return spare.flyout.Get();
    return nullptr;
}

void FlyoutSpares::Clear() {
    while (!List().empty())
        Destroy(List().begin());
}

void FlyoutSpares::Prune() {
    auto& list = List();
    // Goes by index because Destroy shifts the later entries down: after a removal the same index
    // already holds the next spare.
    for (std::size_t i = 0; i < list.size();)
        if (!platform::IsWindow(list[i].home) || !list[i].flyout->GetHwnd())
            Destroy(list.begin() + std::ptrdiff_t(i));
        else
            ++i;
}

// From a sub-flyout opened by a flyout of the main window, this climbs through both to the main
// window, so all of them share its spares. The depth limit ends the walk should owners form a
// circle. A flyout without an owner gives null, for which Prepare does nothing.
platform::HWND FlyoutHomeWindow(platform::HWND owner) {
    platform::HWND at = owner ? platform::GetRootWindow(owner) : nullptr;
    for (int depth = 0; at && depth < 32; ++depth) {
        FlyoutWindow* flyout = FindFlyoutByHwnd(at);
        if (!flyout)
            break;
        at = flyout->GetOwner() ? platform::GetRootWindow(flyout->GetOwner()) : nullptr;
    }
    return at;
}

void PrepareFlyout(platform::HWND owner, platform::WStringView url, FlyoutFocus focus) {
    FlyoutSpares::Prepare(FlyoutHomeWindow(owner), url, focus);
}

void PrepareFlyoutsWhenIdle(platform::HWND owner, std::vector<platform::WString> urls, FlyoutFocus focus) {
    struct Pages {
        platform::HWND owner;
        std::vector<platform::WString> urls;
        FlyoutFocus focus;
    };
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) -> gboolean {
            const auto* pages = static_cast<Pages*>(data);
            // The owner may have been destroyed between the request and this idle run.
            if (platform::IsWindow(pages->owner))
                for (const platform::WString& url : pages->urls)
                    PrepareFlyout(pages->owner, url, pages->focus);
            return G_SOURCE_REMOVE;
        },
        new Pages{owner, std::move(urls), focus}, +[](gpointer data) { delete static_cast<Pages*>(data); });
}

bool IsFlyoutPrepared(platform::HWND owner, platform::WStringView url, FlyoutFocus focus) {
    return FlyoutSpares::FindReady(FlyoutHomeWindow(owner), url, focus) != nullptr;
}
