#include "UiTestHarness.h"

#include <gtest/gtest.h>

#include "platform/EventLoop.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace uitest {

namespace {

pid_t g_xvfb = 0;
pid_t g_wm = 0;
Display* g_input = nullptr;
bool g_haveWm = false;

// Starts the program with its input and error output on /dev/null, and its output there too or on
// outputFd.
pid_t Spawn(const std::vector<std::string>& args, int outputFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (outputFd < 0)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

bool WindowManagerRunning(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data)
        XFree(data);
    return found;
}

Display* Input() {
    if (!g_input)
        g_input = XOpenDisplay(nullptr);
    return g_input;
}

void FlushInput() {
    if (Display* d = Input())
        XSync(d, False);
}

} // namespace

namespace {

// Starts Xvfb and reads the display number it took; empty when it did not start within the bound.
std::string SpawnXvfb(const std::string& screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    // Xvfb writes the display number it took to the descriptor given (here the pipe, as its stdout).
    g_xvfb = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}, fds[1]);
    close(fds[1]);
    std::string number;
    if (g_xvfb) {
        // Generous: beside a whole suite run in parallel, a server can take many seconds to come up.
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
    }
    close(fds[0]);
    if (number.empty())
        StopTestDisplay();
    return number;
}

} // namespace

bool StartTestDisplay(int width, int height) {
    if (g_xvfb)
        return true;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string number;
    for (int attempt = 0; attempt < 3 && number.empty(); ++attempt)
        number = SpawnXvfb(screen);
    if (number.empty())
        return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("GDK_BACKEND", "x11", 1);
    Display* display = Input();
    if (!display) {
        StopTestDisplay();
        return false;
    }
    // Generous, as the server's: beside a whole suite run in parallel, the window manager can take long
    // to come up. One that ended before it took the screen is started again.
    const auto start = std::chrono::steady_clock::now();
    for (int spawns = 0; !(g_haveWm = WindowManagerRunning(display)) &&
                         std::chrono::steady_clock::now() - start < std::chrono::seconds(90);) {
        if (g_wm && waitpid(g_wm, nullptr, WNOHANG) == g_wm)
            g_wm = 0;
        if (!g_wm && spawns++ < 3)
            g_wm = Spawn({"openbox", "--sm-disable"});
        if (!g_wm)
            break;
        usleep(20000);
    }
    // Focus moves on a click only through the window manager: tests that need that say so when it fails.
    if (!g_haveWm)
        std::fprintf(stderr, "test display :%s: no window manager (openbox did not start)\n", number.c_str());
    std::atexit(StopTestDisplay);
    return true;
}

void StopTestDisplay() {
    if (g_input) {
        XCloseDisplay(g_input);
        g_input = nullptr;
    }
    for (pid_t* pid : {&g_wm, &g_xvfb})
        if (*pid) {
            kill(*pid, SIGTERM);
            waitpid(*pid, nullptr, 0);
            *pid = 0;
        }
}

bool HasWindowManager() {
    return g_haveWm;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        // Posted window messages too, as the program's loop does (a quit request ends nothing here).
        platform::MSG msg;
        bool any = false;
        while (platform::PeekMessage(msg)) {
            any = true;
            if (msg.message != platform::WM_QUIT)
                platform::DispatchMessage(msg);
        }
        if (!g_main_context_iteration(nullptr, FALSE) && !any)
            usleep(2000);
    }
    return true;
}

void Settle() {
    // Until nothing is left to do, or for at most two seconds each time: a source that is always ready (an
    // animation, a page that keeps drawing) would otherwise keep the test here.
    const auto drain = [] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (g_main_context_iteration(nullptr, FALSE) && std::chrono::steady_clock::now() < end) {
        }
    };
    drain();
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    drain();
}

void MoveMouse(int x, int y) {
    if (Display* d = Input())
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    FlushInput();
}

void PressButton(int button, bool down) {
    if (Display* d = Input())
        XTestFakeButtonEvent(d, unsigned(button), down, CurrentTime);
    FlushInput();
}

void Click(int x, int y, int button) {
    MoveMouse(x, y);
    PressButton(button, true);
    PressButton(button, false);
}

void DragInSteps(int fromX, int fromY, int toX, int toY, int steps) {
    MoveMouse(fromX, fromY);
    Settle();
    PressButton(1, true);
    Settle();
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        MoveMouse(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        Settle();
    }
    PressButton(1, false);
    Settle();
}

void DoubleClick(int x, int y, int button) {
    MoveMouse(x, y);
    // All four events go out in one request batch, so a busy machine can't stretch the gap between the
    // clicks past the double-click time.
    if (Display* d = Input()) {
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(d, unsigned(button), True, CurrentTime);
            XTestFakeButtonEvent(d, unsigned(button), False, CurrentTime);
        }
    }
    FlushInput();
}

void PressKey(const std::string& keysym, const std::vector<std::string>& modifiers) {
    Display* d = Input();
    if (!d)
        return;
    auto code = [d](const std::string& name) { return XKeysymToKeycode(d, XStringToKeysym(name.c_str())); };
    for (const std::string& m : modifiers)
        XTestFakeKeyEvent(d, code(m), True, CurrentTime);
    XTestFakeKeyEvent(d, code(keysym), True, CurrentTime);
    XTestFakeKeyEvent(d, code(keysym), False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(d, code(*it), False, CurrentTime);
    FlushInput();
}

void TypeKeys(const std::vector<std::string>& keysyms) {
    Display* d = Input();
    if (!d)
        return;
    for (const std::string& keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym.c_str()));
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    FlushInput();
}

void HoldKey(const std::string& keysym, bool down) {
    Display* d = Input();
    if (!d)
        return;
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(keysym.c_str())), down, CurrentTime);
    FlushInput();
}

platform::Rect WidgetScreenRect(GtkWidget* widget) {
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window)
        return {};
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &x, &y);
    int wx = 0, wy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &wx, &wy);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    return platform::Rect{x + wx, y + wy, x + wx + a.width, y + wy + a.height};
}

platform::Rect ElementScreenRect(platform::html::HtmlView& view, const std::string& selector) {
    Variant value;
    std::string script =
        "(function(){var e=document.querySelector(" + std::string("'") + selector +
        "');if(!e)return '';var r=e.getBoundingClientRect();"
        "return "
        "[Math.round(r.left),Math.round(r.top),Math.round(r.right),Math.round(r.bottom)].join(',');})()";
    if (FAILED(view.Evaluate(script, &value)) || value.vt != VT_BSTR)
        return {};
    const std::string text = platform::ToUtf8(value.StringView());
    int l, t, r, b;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) != 4)
        return {};
    const platform::Rect origin = WidgetScreenRect(view.GetWidget());
    return platform::Rect{origin.left + l, origin.top + t, origin.left + r, origin.top + b};
}

std::string TestOutputDir() {
    std::string dir = VYN_TEST_OUTPUT_DIR;
    mkdir(dir.c_str(), 0755);
    return dir;
}

bool SaveWidgetScreenshot(GtkWidget* widget, const std::string& name) {
    Settle();
    const platform::Rect rect = WidgetScreenRect(widget);
    if (rect.IsEmpty())
        return false;
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, rect.left, rect.top, rect.Width(), rect.Height());
    if (!pixbuf)
        return false;
    const std::string path = TestOutputDir() + "/" + name + ".png";
    const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return ok;
}

bool SavePageSnapshot(platform::html::HtmlView& view, const std::string& name) {
    return view.SaveSnapshot(TestOutputDir() + "/" + name + ".png");
}

// Starts the display before any test, so GTK opens it.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(StartTestDisplay()) << "Xvfb could not start"; }
    void TearDown() override {}
};
[[maybe_unused]] ::testing::Environment* const g_displayEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

} // namespace uitest
