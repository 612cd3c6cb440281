/*
 * Answers one-line questions about the running program over a Unix socket, so that a test can find
 * where to click and check what happened. StartTestProbeFromEnvironment opens the socket and
 * attaches it to the GLib main loop; OnConnection then takes one line per connection, hands it to
 * Answer and writes the reply, closed by a line with a single dot. Answer picks a helper by the
 * first word, and the helpers read the windows, viewports and objects directly or run script in
 * the side pane. Everything runs inside the main loop's callback, so the interface waits during an
 * answer.
 */
#include "ui/TestProbe.h"

#include "com/Variant.h"
#include "core/Log.h"
#include "display/ViewPanel.h"
#include "display/Viewport.h"
#include "document/GeometryDatabase.h"
#include "document/UndoManager.h"
#include "document/UndoRecord.h"
#include "factory/CommandManager.h"
#include "factory/EventWaitManager.h"
#include "geometry/BRep.h"
#include "geometry/BRepCleanup.h"
#include "geometry/Curve.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"
#include "input/PickedPointHistory.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/occt/IwOcctImage.h"
#include "kernel/topo/IwBrep.h"
#include "platform/Text.h"
#include "platform/gtk/GtkInput.h"
#include "platform/gtk/GtkWindows.h"
#include "platform/html/HtmlHost.h"
#include "ui/LayoutViewPanel.h"
#include "ui/MainWindow.h"
#include "ui/UIWindow.h"
#include "ui/ViewControlsPage.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Standard_Failure.hxx>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

namespace {

// Negative while the probe is not listening; both the start and the stop function test it.
int g_listenFd = -1;
guint g_source = 0;
std::string g_path;

std::string Utf8(platform::WStringView text) {
    return platform::ToUtf8(text);
}

// Script over the side pane: the page itself for "-", else the shown page of the panel with that id
// ("d" its document, "f" its frame or null).
std::string SideEval(const std::string& script) {
    // A missing pane, a failed script and an empty result all give an empty text, so a caller
    // cannot tell them apart.
    std::shared_ptr<UIWindow> side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
    if (!side || !side->GetView())
        return "";
    Variant value;
    if (FAILED(side->GetView()->Evaluate(script, &value)))
        return "";
    // Booleans get a fixed text before the general conversion, which lets Ready compare with "1".
    if (value.vt == VT_BOOL)
        return value.boolVal != VARIANT_FALSE ? "1" : "0";
    Variant text;
    return VariantChangeType(&text, &value, VT_BSTR) == S_OK ? Utf8(text.StringView()) : "";
}

// The panel id is pasted into the script as it is, so callers pass it through Quoted first, while
// "-" has to arrive unquoted to be recognised. The body is JavaScript that must return its result.
// For a panel without a shown iframe the script returns an empty text before the body runs.
std::string PageEval(const std::string& panel, const std::string& body) {
    if (panel == "-")
        return SideEval("(function(){var d=document,f=null;" + body + "})()");
    return SideEval("(function(){var p=document.getElementById(" + panel +
                    ");var f=p&&Array.from(p.querySelectorAll('iframe')).find(x=>x.style.display==='block');"
                    "var d=f&&f.contentDocument;if(!d)return '';" +
                    body + "})()");
}

// A JavaScript string literal of the text.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Escaping keeps the text inside its literal: it's becomes 'it\'s'.
        if (c == '\\' || c == '\'')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "'";
}

// Scrolls the element into view before measuring it, so the question can move the page. The script
// adds the iframe's offset, because an element's rectangle is relative to its own document: a
// frame at left 10 with an element from 20 to 60 gives x = 50. An element without area has no
// centre to click and yields an empty answer.
std::string ElementCentre(const std::string& panel, const std::string& selector) {
    const std::string text = PageEval(
        panel == "-" ? panel : Quoted(panel),
        "var e=d.querySelector(" + Quoted(selector) +
            ");if(!e)return '';e.scrollIntoView({block:'center'});"
            "var a=f?f.getBoundingClientRect():{left:0,top:0},r=e.getBoundingClientRect();"
            "if(r.width<=0||r.height<=0)return '';"
            "return [a.left+(r.left+r.right)/2,a.top+(r.top+r.bottom)/2].map(Math.round).join(' ');");
    int x = 0, y = 0;
    std::shared_ptr<UIWindow> side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
    // The script's empty text yields no numbers, so a missing or hidden element ends here.
    if (std::sscanf(text.c_str(), "%d %d", &x, &y) != 2 || !side || !side->GetView())
        return "";
    GtkWidget* widget = side->GetView()->GetWidget();
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window)
        return "";
    int ox = 0, oy = 0;
    gdk_window_get_origin(window, &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // A widget without its own window reports its parent's, so its position inside that window has
    // to be added. With the origin at 100 50, the allocation at 8 30 and the page point 50 120,
    // the answer is "158 200".
    if (!gtk_widget_get_has_window(widget)) {
        ox += a.x;
        oy += a.y;
    }
    return std::to_string(ox + x) + " " + std::to_string(oy + y);
}

// An element whose behaviour object tracks mouseState is judged by that value, any other by the
// CSS hover state. A missing element answers "0", a missing page an empty text.
std::string ElementHovered(const std::string& panel, const std::string& selector) {
    return PageEval(panel == "-" ? panel : Quoted(panel),
                    "var e=d.querySelector(" + Quoted(selector) +
                        ");if(!e)return false;var b=d.defaultView.VynBehaviors&&"
                        "d.defaultView.VynBehaviors.behaviorOf(e);"
                        "return b&&b.mouseState!==undefined?b.mouseState===1:e.matches(':hover');");
}

// Whether the element has the keyboard: its document's active element in a page that has the focus.
std::string ElementFocused(const std::string& panel, const std::string& selector) {
    return PageEval(panel == "-" ? panel : Quoted(panel),
                    "var e=d.querySelector(" + Quoted(selector) +
                        ");return !!e&&d.activeElement===e&&d.hasFocus();");
}

// The value a field shows.
std::string ElementValue(const std::string& panel, const std::string& selector) {
    // A missing element reads the same as an empty field.
    return PageEval(panel == "-" ? panel : Quoted(panel),
                    "var e=d.querySelector(" + Quoted(selector) + ");return e?String(e.value):'';");
}

// Names are matched exactly, in lower case. Null stands for an unknown name or a missing view
// panel, and the callers turn it into an empty answer.
Viewport* FindViewport(const std::string& name) {
    ViewPanel* panel = FindMainWindowViewPanel();
    if (!panel)
        return nullptr;
    const std::pair<const char*, ViewportKind> kinds[] = {{"top", ViewportKind_Top},
                                                          {"front", ViewportKind_Front},
                                                          {"right", ViewportKind_Right},
                                                          {"3d", ViewportKind_3D}};
    for (const auto& [text, kind] : kinds)
        if (name == text)
            return panel->GetViewport(kind);
    return nullptr;
}

// Gives left, top, right and bottom on the screen, then the paint count, which lets the asker see
// whether the viewport was painted between two questions. A client area of 800 by 600 whose corner
// is at 100 50 starts with "100 50 900 650".
std::string ViewportRect(const std::string& name) {
    Viewport* view = FindViewport(name);
    if (!view || !platform::IsWindowVisible(view->GetHwnd()))
        return "";
    int l = 0, t = 0, r = view->GetClientWidth(), b = view->GetClientHeight();
    view->ClientToScreen(&l, &t);
    view->ClientToScreen(&r, &b);
    return std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " + std::to_string(b) +
           " " + std::to_string(view->GetPaintCount());
}

// The screen centre of an element of a viewport's view-controls page, where the page shows when the
// pointer comes over it.
std::string ViewControlCentre(const std::string& name, const std::string& id) {
    // The centre comes back in the viewport's client coordinates and is moved to the screen below.
    Viewport* view = FindViewport(name);
    int x = 0, y = 0;
    if (!view || !ViewControlsElementCentre(view, id, x, y))
        return "";
    view->ClientToScreen(&x, &y);
    return std::to_string(x) + " " + std::to_string(y);
}

// Takes a viewport name and a model point, as in "top 1 2 0", and projects it through the camera
// to a client pixel and then to the screen. A missing or malformed number gives an empty answer.
// Nothing here checks that the pixel lies inside the viewport.
std::string ToScreen(const std::string& args) {
    std::istringstream in(args);
    std::string name;
    double x = 0, y = 0, z = 0;
    if (!(in >> name >> x >> y >> z))
        return "";
    Viewport* view = FindViewport(name);
    if (!view)
        return "";
    int px = 0, py = 0;
    view->GetCamera().ProjectPointToPixel(Point3d{x, y, z}, &px, &py);
    view->ClientToScreen(&px, &py);
    return std::to_string(px) + " " + std::to_string(py);
}

std::string Camera(const std::string& name) {
    Viewport* view = FindViewport(name);
    if (!view)
        return "";
    const ViewCamera& c = view->GetCamera();
    // Seven numbers: the camera point, the direction and the pixel size. Each takes at most 13
    // characters in this format, so the buffer is ample.
    char text[256];
    std::snprintf(text, sizeof text, "%.6g %.6g %.6g %.6g %.6g %.6g %.6g", c.GetCameraPoint().x,
                  c.GetCameraPoint().y, c.GetCameraPoint().z, c.GetDirection().x, c.GetDirection().y,
                  c.GetDirection().z, c.GetPixelSize());
    return text;
}

// Every condition must hold at the same moment, from the outer window to the page inside it; the
// first that fails answers "0", and the asker is expected to ask again.
std::string Ready() {
    CMainWindow* main = FindMainWindowInstance();
    if (!main || !main->finished || !platform::IsWindowVisible(main->GetHwnd()))
        return "0";
    ViewPanel* panel = FindMainWindowViewPanel();
    if (!panel)
        return "0";
    // Relies on the viewport kinds being consecutive values from Top to 3D. A paint count of zero
    // means the viewport has shown nothing yet.
    for (int kind = ViewportKind_Top; kind <= ViewportKind_3D; ++kind) {
        Viewport* view = panel->GetViewport(ViewportKind(kind));
        if (!view || !platform::IsWindowVisible(view->GetHwnd()) || view->GetPaintCount() == 0)
            return "0";
    }
    // The side pane is laid out: on the screen with its width (the window may show before its panes).
    std::shared_ptr<UIWindow> side = FindUIWindowByUrlName(u"vyn://ui/SidePane.htm");
    GtkWidget* pane = side && side->GetView() ? side->GetView()->GetWidget() : nullptr;
    if (!pane || !gtk_widget_get_window(pane) || !gdk_window_is_viewable(gtk_widget_get_window(pane)) ||
        gtk_widget_get_allocated_width(pane) < 100)
        return "0";
    // The page counts as loaded once this button exists. A script that cannot run gives an empty
    // text, which also ends as "0".
    return SideEval("!!document.getElementById('CurvesSetButton')") == "1" ? "1" : "0";
}

// Null when there is no main window or its handle has no GTK window behind it; the callers check
// for that.
GtkWindow* MainGtkWindow() {
    CMainWindow* main = FindMainWindowInstance();
    GtkWidget* widget = main ? platform::gtk::GetWidget(main->GetHwnd()) : nullptr;
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// One line per object with seven fields parted by "|": kind, name, style index, hidden, box,
// details and selection. The box stays empty when the object has no valid one, and the details
// stay empty for anything but a B-rep with a kernel body or a curve. Seventeen significant digits
// let a reader recover the exact double.
std::string Objects() {
    std::string out;
    for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects()) {
        char box[512] = "";
        BoundingBox3d b;
        if (object->GetBoundingBox(&b) && b.valid)
            std::snprintf(box, sizeof box, "%.17g %.17g %.17g %.17g %.17g %.17g", b.min.x, b.min.y, b.min.z,
                          b.max.x, b.max.y, b.max.z);
        std::string extra;
        if (BRep* brep = AsBRep(object.Get()); brep && brep->GetIwBrep()) {
            IwBrep* kernel = brep->GetIwBrep();
            // A body with naked edges encloses no volume, so it is reported with closed=0 and
            // volume=0 and the integration is skipped.
            const bool closed = !BRepHasNakedEdges(kernel);
            double volume = 0;
            if (closed) {
                // The kernel reports failure by throwing. The volume then stays 0 while closed
                // stays 1, and the other objects are still listed.
                try {
                    GProp_GProps props;
                    // Adaptive integration to a relative error of 1e-9: the fixed-order default is off
                    // by parts in 1e4 on B-spline faces.
                    BRepGProp::VolumeProperties(ToTopoDS(*kernel).m_sShape, props, 1e-9, Standard_True);
                    volume = props.Mass();
                } catch (const Standard_Failure&) {
                }
            }
            char text[128];
            std::snprintf(text, sizeof text, "faces=%zu closed=%d volume=%.17g", kernel->GetFaceCount(),
                          closed ? 1 : 0, volume);
            extra = text;
        } else if (Curve* curve = AsCurve(object.Get())) {
            extra = std::string("closed=") + (curve->IsClosed() ? "1" : "0");
        }
        // What of it is selected: the object, any of its edges, any of its faces.
        const BRep* asBRep = AsBRep(object.Get());
        std::string selection = std::string(object->IsSelected() ? "1" : "0") +
                                (asBRep && asBRep->HasSelectedEdges() ? " 1" : " 0") +
                                (asBRep && asBRep->HasSelectedFaces() ? " 1" : " 0");
        out += std::to_string(int(object->GetKind())) + "|" + Utf8(object->GetName()) + "|" +
               std::to_string(object->GetStyleIndex()) + "|" + (object->IsHidden() ? "1" : "0") + "|" + box +
               "|" + extra + "|" + selection + "\n";
    }
    return out;
}

std::string StepNames(bool redo) {
    const UndoManager& undo = GetUndoManager();
    std::string out;
    for (const auto& record : redo ? undo.GetRedoRecords() : undo.GetUndoRecords())
        out += Utf8(record->GetName()) + "\n";
    return out;
}

std::string Windows() {
    std::string out;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        // GTK counts menus and tooltips as top-level windows too; the type test leaves them out. A
        // window without a title still gets its own, empty line.
        if (!gtk_widget_get_visible(GTK_WIDGET(window)) ||
            gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
            continue;
        const char* title = gtk_window_get_title(window);
        out += std::string(title ? title : "") + "\n";
    }
    // The caller owns the list but not the windows in it, so only the list is freed.
    g_list_free(all);
    return out;
}

// The screen centre of a shown button with the label in one of the program's top-level windows.
std::string ButtonCentre(const std::string& label) {
    std::string found;
    // Walks the widget tree depth first and stops at the first match, because every later call
    // returns once found is set. It is a std::function so that it can call itself. A button that
    // does not match is still searched as a container.
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
        if (!found.empty() || !gtk_widget_is_visible(widget))
            return;
        if (GTK_IS_BUTTON(widget)) {
            const char* text = gtk_button_get_label(GTK_BUTTON(widget));
            std::string shown = text ? text : "";
            if (gtk_button_get_use_underline(GTK_BUTTON(widget))) // "_Cancel" shows as "Cancel"
                shown.erase(std::remove(shown.begin(), shown.end(), '_'), shown.end());
            GdkWindow* window = gtk_widget_get_window(widget);
            if (text && label == shown && window) {
                int ox = 0, oy = 0;
                gdk_window_get_origin(window, &ox, &oy);
                GtkAllocation a;
                gtk_widget_get_allocation(widget, &a);
                // A button draws in its parent's window, so its allocation is always added to that
                // window's origin. An origin of 100 50 and an allocation of 80 by 30 at 20 10 give
                // "160 75".
                found =
                    std::to_string(ox + a.x + a.width / 2) + " " + std::to_string(oy + a.y + a.height / 2);
                return;
            }
        }
        if (GTK_IS_CONTAINER(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* child = children; child; child = child->next)
                visit(GTK_WIDGET(child->data));
            g_list_free(children);
        }
    };
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next)
        visit(GTK_WIDGET(item->data));
    g_list_free(all);
    return found;
}

// Splits off the verb and then the first argument, and leaves the remainder whole because
// selectors and labels may contain spaces. "centre pane #list .row" gives the verb "centre", first
// "pane" and tail "#list .row", while "button Save As" uses the undivided rest.
std::string Answer(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const std::size_t second = rest.find(' ');
    const std::string first = rest.substr(0, second);
    const std::string tail = second == std::string::npos ? "" : rest.substr(second + 1);
    if (verb == "ready")
        return Ready();
    // A page that waits for the program cannot answer script now; the asker tries again.
    const bool pageBusy =
        platform::html::IsPageWaitingForProgram() || platform::html::IsProgramWaitingForPage();
    if (verb == "title") {
        GtkWindow* window = MainGtkWindow();
        const char* title = window ? gtk_window_get_title(window) : nullptr;
        return title ? title : "";
    }
    if (verb == "maximized") {
        GtkWindow* window = MainGtkWindow();
        return window && gtk_window_is_maximized(window) ? "1" : "0";
    }
    if (verb == "active") {
        GtkWindow* window = MainGtkWindow();
        return window && gtk_window_is_active(window) ? "1" : "0";
    }
    if (verb == "centre" || verb == "hovered" || verb == "url" || verb == "focused" || verb == "value") {
        // Only questions that need a page can be busy; those about windows, objects or undo steps
        // are answered regardless.
        if (pageBusy)
            return "busy";
        if (verb == "centre")
            return ElementCentre(first, tail);
        if (verb == "hovered")
            return ElementHovered(first, tail);
        if (verb == "focused")
            return ElementFocused(first, tail);
        if (verb == "value")
            return ElementValue(first, tail);
        return PageEval(Quoted(first), "return d.URL;");
    }
    if (verb == "viewport")
        return ViewportRect(rest);
    if (verb == "viewcontrol")
        return pageBusy ? "busy" : ViewControlCentre(first, tail);
    if (verb == "toscreen")
        return ToScreen(rest);
    if (verb == "camera")
        return Camera(rest);
    // The running command's text, then "|" and whether the program waits for an event. With
    // neither, the answer is "|0". runningCommand is read only while a command runs.
    if (verb == "command") {
        CommandManager* manager = FindCommandManager();
        const bool running = manager && manager->IsCommandRunning();
        const bool waiting = FindEventWaitManager() && FindEventWaitManager()->IsWaiting();
        return (running ? Utf8(manager->runningCommand->fullText) : std::string()) + "|" +
               (waiting ? "1" : "0");
    }
    if (verb == "points")
        return std::to_string(GetPickedPointHistory().points.size());
    if (verb == "mouse")
        return std::to_string(platform::gtk::GetPostedMouseMessageCount());
    if (verb == "objects")
        return Objects();
    if (verb == "undo" || verb == "redo")
        return StepNames(verb == "redo");
    if (verb == "windows")
        return Windows();
    if (verb == "button")
        return ButtonCentre(rest);
    // Spelled out, because an empty answer already means that the thing asked about was not found.
    return "unknown question";
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
        // that hung up into an error return instead of a signal that would end the program.
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

// Serves one question per connection. Every path returns G_SOURCE_CONTINUE, since any other result
// would detach the listener from the main loop.
gboolean OnConnection(gint fd, GIOCondition, gpointer) {
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return G_SOURCE_CONTINUE;
    // Only the program's own user may ask.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        ::close(client);
        return G_SOURCE_CONTINUE;
    }
    // The asker writes its line at once; a silent one is dropped after a second.
    std::string line;
    char c = 0;
    // Reads byte by byte until a newline, a closed connection, a second of silence or 4096
    // characters. Whatever has arrived by then is answered; an empty line gets "unknown question".
    while (line.size() < 4096) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0 || ::recv(client, &c, 1, 0) != 1 || c == '\n')
            break;
        line += c;
    }
    std::string answer = Answer(line);
    // The closing dot stands on a line of its own: "1" is sent as "1", newline, ".", newline, and
    // an empty answer as the dot line alone.
    if (!answer.empty() && answer.back() != '\n')
        answer += '\n';
    WriteAll(client, answer + ".\n");
    ::close(client);
    return G_SOURCE_CONTINUE;
}

} // namespace

// Does nothing when the variable is unset or empty, or while the probe is already listening.
void StartTestProbeFromEnvironment() {
    const char* path = std::getenv("VYN_TEST_PROBE");
    if (!path || !*path || g_listenFd >= 0)
        return;
    sockaddr_un address{};
    // The path must leave room for its terminating zero; the strcpy below depends on this test.
    if (std::strlen(path) >= sizeof address.sun_path) {
        VYN_LOG("Test probe path too long: " << path);
        return;
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    ::unlink(path);
    // The old socket file was removed above because bind refuses a name that exists. The mask 077
    // strips group and other permissions from the new one, so 0777 becomes 0700. It applies to the
    // whole process and is therefore restored right after bind.
    const mode_t old = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 8) != 0) {
        VYN_LOG("Test probe could not listen at " << path << ": " << std::strerror(errno));
        ::close(fd);
        return;
    }
    // Set only once the socket listens, so a failed start leaves nothing to undo and can be
    // repeated.
    g_listenFd = fd;
    g_path = path;
    g_source = g_unix_fd_add(fd, G_IO_IN, &OnConnection, nullptr);
}

// The source goes before the descriptor is closed, so the main loop never polls a closed one. The
// resets make a second call, or a call without a start, harmless.
void StopTestProbe() {
    if (g_source)
        g_source_remove(g_source);
    g_source = 0;
    if (g_listenFd >= 0) {
        ::close(g_listenFd);
        ::unlink(g_path.c_str());
    }
    g_listenFd = -1;
}
