// A designer's first hour: the real program, started as its own process on this test's display with a
// fresh user folder, driven only through the pointer and the keys (XTest) at places found on the screen.
// What the program shows is read through its test probe (VYN_TEST_PROBE: element and viewport
// rectangles, the document's objects, the undo steps), which observes and changes nothing.
//
// The steps run in order in one process against one running program; a step that fails stops the rest
// (each later one is skipped and says so), and every step saves a screenshot of the whole screen.
#include "UiTestHarness.h"

#include "platform/gtk/GtkWindows.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The running program with its own user folder and probe socket.
class Program {
public:
    bool Start() {
        home = fs::temp_directory_path() / ("vyn-journey-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "data");
        fs::create_directories(home / "config");
        probe = (home / "probe").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            for (const char* drop : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "VYN_TEST_PROBE="})
                if (entry.rfind(drop, 0) == 0)
                    goto skip;
            env.push_back(entry);
        skip:;
        }
        env.push_back("HOME=" + home.string());
        env.push_back("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("VYN_TEST_PROBE=" + probe);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = VYN_BIN_DIR "/vyn";
        char* argv[] = {program.data(), nullptr};
        return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0;
    }
    // The probe's answer without its end line; "" when the program does not answer.
    std::string Ask(const std::string& question) const {
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::string answer = AskOnce(question);
            if (answer != "busy\n")
                return answer.empty() ? answer : answer.substr(0, answer.size() - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    bool Running() {
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }
    void Kill() {
        if (Running()) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = 0;
        }
    }

    pid_t pid = 0;
    int exitCode = -1;
    fs::path home;
    std::string probe;

private:
    std::string AskOnce(const std::string& question) const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, probe.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0)
                ::close(fd);
            return "";
        }
        timeval bound{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        const std::string line = question + "\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) {
            ::close(fd);
            return "";
        }
        std::string answer;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, std::size_t(n));
        ::close(fd);
        const std::string end = ".\n";
        if (answer.size() < end.size() || answer.compare(answer.size() - end.size(), end.size(), end) != 0)
            return "";
        return answer.substr(0, answer.size() - end.size());
    }
};

Program g_program;
bool g_broken = false;
int g_shot = 0;

bool Poll(const std::function<bool()>& done, int timeoutMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The whole screen as the user sees it.
// The four viewports' paint counts, as the probe reports them.
std::string PaintCounts() {
    std::string counts;
    for (const char* view : {"top", "front", "right", "3d"}) {
        const std::string answer = g_program.Ask(std::string("viewport ") + view);
        counts += answer.substr(answer.find_last_of(' ') + 1) + ",";
    }
    return counts;
}

// The screen as the user sees it once the step has settled: a step's checks read the document, whose
// viewports repaint a moment later, so the picture waits until no viewport has painted for a while
// (at most a few seconds; the picture is taken either way).
void Screenshot(const std::string& name) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    std::string last = PaintCounts();
    auto stableSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < limit &&
           std::chrono::steady_clock::now() - stableSince < std::chrono::milliseconds(400)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string now = PaintCounts();
        if (now != last) {
            last = now;
            stableSince = std::chrono::steady_clock::now();
        }
    }
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!pixbuf)
        return;
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++g_shot);
    const std::string path = uitest::TestOutputDir() + "/journey_" + number + "_" + name + ".png";
    gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
}

// The count of distinct pixels that differ between two screen grabs of the rectangle.
int DifferingPixels(GdkPixbuf* a, GdkPixbuf* b) {
    const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a), n = gdk_pixbuf_get_n_channels(a);
    const int stride = gdk_pixbuf_get_rowstride(a);
    const guchar* pa = gdk_pixbuf_read_pixels(a);
    const guchar* pb = gdk_pixbuf_read_pixels(b);
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::memcmp(pa + y * stride + x * n, pb + y * stride + x * n, 3) != 0)
                ++count;
    return count;
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

GdkPixbuf* Grab(const Rect& r) {
    return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.left, r.top, r.Width(), r.Height());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator = '|') {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    if (!line.empty() && line.back() == separator)
        fields.push_back("");
    return fields;
}

Rect ViewportRect(const std::string& view) {
    Rect r;
    std::sscanf(g_program.Ask("viewport " + view).c_str(), "%d %d %d %d", &r.left, &r.top, &r.right,
                &r.bottom);
    return r;
}

bool ToScreen(const std::string& view, double x, double y, double z, int& sx, int& sy) {
    char question[128];
    std::snprintf(question, sizeof question, "toscreen %s %.9g %.9g %.9g", view.c_str(), x, y, z);
    return std::sscanf(g_program.Ask(question).c_str(), "%d %d", &sx, &sy) == 2;
}

double PixelSize(const std::string& view) {
    double c[7] = {};
    std::sscanf(g_program.Ask("camera " + view).c_str(), "%lf %lf %lf %lf %lf %lf %lf", c, c + 1, c + 2,
                c + 3, c + 4, c + 5, c + 6);
    return c[6];
}

long MouseCount() {
    return std::atol(g_program.Ask("mouse").c_str());
}

std::string Command() {
    return Fields(g_program.Ask("command"))[0];
}
bool Waiting() {
    const std::vector<std::string> f = Fields(g_program.Ask("command"));
    return f.size() > 1 && f[1] == "1";
}

// Moves onto the element, then presses and releases once the page sees the pointer there.
bool ClickElement(const std::string& panel, const std::string& selector) {
    int x = -1, y = -1;
    auto centre = [&] {
        return std::sscanf(g_program.Ask("centre " + panel + " " + selector).c_str(), "%d %d", &x, &y) == 2;
    };
    if (!Poll(centre))
        return false;
    uitest::MoveMouse(x, y);
    int ticks = 0;
    const bool over = Poll([&] {
        int nx = 0, ny = 0;
        if (std::sscanf(g_program.Ask("centre " + panel + " " + selector).c_str(), "%d %d", &nx, &ny) == 2 &&
            (std::abs(nx - x) > 1 || std::abs(ny - y) > 1)) {
            x = nx;
            y = ny;
            uitest::MoveMouse(x, y);
        }
        if (g_program.Ask("hovered " + panel + " " + selector) == "1")
            return true;
        if (++ticks % 20 == 0)
            uitest::MoveMouse(x + (ticks / 20) % 2, y);
        return false;
    });
    if (!over)
        return false;
    uitest::PressButton(1, true);
    uitest::PressButton(1, false);
    return true;
}

// A move, press and release at the screen point, each once the viewports received the one before (the
// display merges moves; one not seen is given again a pixel aside).
bool ClickViewportAt(int x, int y) {
    auto deliver = [](const std::function<void(int)>& send) {
        const long before = MouseCount();
        int ticks = 0;
        send(0);
        return Poll([&] {
            if (MouseCount() > before)
                return true;
            if (++ticks % 25 == 0)
                send(ticks / 25);
            return false;
        });
    };
    return deliver([&](int again) { uitest::MoveMouse(x + again % 2, y); }) &&
           deliver([&](int) { uitest::MoveMouse(x, y); }) && deliver([&](int again) {
               if (again == 0)
                   uitest::PressButton(1, true);
           }) &&
           deliver([&](int again) {
               if (again == 0)
                   uitest::PressButton(1, false);
           });
}

// A click at the screen point once a point is asked for (a user waits for the prompt), and until the
// point is taken.
bool PickAt(int sx, int sy) {
    if (!Poll(Waiting)) {
        ADD_FAILURE() << "no point is asked for";
        return false;
    }
    const long picked = std::atol(g_program.Ask("points").c_str());
    const std::string command = Command();
    if (!ClickViewportAt(sx, sy))
        return false;
    // The command's last point ends it, and its picked points go with it: that counts as taken too.
    if (!Poll([&] { return std::atol(g_program.Ask("points").c_str()) > picked || Command() != command; })) {
        ADD_FAILURE() << "the click at " << sx << ", " << sy << " picked no point";
        return false;
    }
    return true;
}

// PickAt where the model point shows in the viewport; false (with a failure) when it is not in sight.
bool ClickModelPoint(const std::string& view, double x, double y, double z, int dx = 0, int dy = 0) {
    int sx = 0, sy = 0;
    if (!ToScreen(view, x, y, z, sx, sy))
        return false;
    const Rect r = ViewportRect(view);
    sx += dx;
    sy += dy;
    if (sx < r.left + 2 || sx >= r.right - 2 || sy < r.top + 2 || sy >= r.bottom - 2) {
        ADD_FAILURE() << "(" << x << ", " << y << ", " << z << ") is not in sight in the " << view << " view";
        return false;
    }
    return PickAt(sx, sy);
}

// A button of a shown dialog, by its label.
bool ClickButton(const std::string& label) {
    int x = 0, y = 0;
    if (!Poll([&] { return std::sscanf(g_program.Ask("button " + label).c_str(), "%d %d", &x, &y) == 2; }))
        return false;
    // The button sees the pointer come in before the press (a press without it is not a click).
    uitest::MoveMouse(x - 2, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uitest::MoveMouse(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uitest::PressButton(1, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uitest::PressButton(1, false);
    return true;
}

bool FileDialogShown();

// The dialog's button pressed until the dialog goes, as a user clicks again when the first click only
// closed a popup of the dialog (the location's completions, the file-type list) or met the button before
// the dialog had settled its layout.
bool ClickDialogButtonUntilItCloses(const std::string& label) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!ClickButton(label))
            return false;
        if (Poll([] { return !FileDialogShown(); }, 5000))
            return true;
    }
    return false;
}

struct Object {
    int kind = -1;
    std::string name;
    bool hidden = false;
    double box[6] = {};
    bool brep = false, closed = false;
    int faces = 0;
    double volume = 0;
    bool selected = false, selectedEdges = false, selectedFaces = false;
};

std::vector<Object> Objects() {
    std::vector<Object> objects;
    for (const std::string& line : Lines(g_program.Ask("objects"))) {
        const std::vector<std::string> f = Fields(line);
        if (f.size() < 6)
            continue;
        Object o;
        o.kind = std::atoi(f[0].c_str());
        o.name = f[1];
        o.hidden = f[3] == "1";
        std::sscanf(f[4].c_str(), "%lf %lf %lf %lf %lf %lf", o.box, o.box + 1, o.box + 2, o.box + 3,
                    o.box + 4, o.box + 5);
        int closed = 0;
        o.brep =
            std::sscanf(f[5].c_str(), "faces=%d closed=%d volume=%lf", &o.faces, &closed, &o.volume) == 3;
        if (!o.brep)
            std::sscanf(f[5].c_str(), "closed=%d", &closed);
        o.closed = closed != 0;
        if (f.size() > 6) {
            int s = 0, e = 0, faces = 0;
            std::sscanf(f[6].c_str(), "%d %d %d", &s, &e, &faces);
            o.selected = s != 0;
            o.selectedEdges = e != 0;
            o.selectedFaces = faces != 0;
        }
        objects.push_back(o);
    }
    return objects;
}

std::vector<std::string> UndoSteps() {
    return Lines(g_program.Ask("undo"));
}

// Types the text with the keys of a US keyboard (Shift for the shifted characters).
void TypeText(const std::string& text) {
    for (char c : text) {
        std::string key(1, c);
        bool shift = false;
        switch (c) {
        case '/':
            key = "slash";
            break;
        case '.':
            key = "period";
            break;
        case '-':
            key = "minus";
            break;
        case '_':
            key = "minus";
            shift = true;
            break;
        case ' ':
            key = "space";
            break;
        default:
            if (std::isupper(static_cast<unsigned char>(c))) {
                key = std::string(1, char(std::tolower(static_cast<unsigned char>(c))));
                shift = true;
            }
        }
        uitest::PressKey(key, shift ? std::vector<std::string>{"Shift_L"} : std::vector<std::string>{});
    }
}

// A path into an open dialog: Ctrl+L brings its location field, which takes the keys once it shows.
void TypeLocation(const std::string& path) {
    // The dialog has the keyboard once the main window has let it go.
    Poll([] { return g_program.Ask("active") == "0"; }, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uitest::PressKey("l", {"Control_L"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TypeText(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// A key with the pointer over the Top viewport (the main window has the keyboard).
// Keys go to the window that has the focus: after a dialog the user waits for the main window to have it
// again.
void PressOverViewport(const std::string& key, const std::vector<std::string>& modifiers) {
    const Rect top = {ViewportRect("top")};
    uitest::MoveMouse((top.left + top.right) / 2, (top.top + top.bottom) / 2);
    Poll([] { return g_program.Ask("active") == "1"; });
    uitest::PressKey(key, modifiers);
}

// A file chooser of the program is on the screen.
bool FileDialogShown() {
    return !g_program.Ask("button Cancel").empty() && g_program.Ask("button Don't save").empty();
}

class Journey : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::InitGtk()); }
    static void TearDownTestSuite() { g_program.Kill(); }
    void SetUp() override {
        if (g_broken)
            GTEST_SKIP() << "an earlier step of the journey failed";
        if (g_shot > 0 && !g_program.Running()) {
            g_broken = true;
            GTEST_SKIP() << "the program is not running";
        }
    }
    void TearDown() override {
        if (HasFailure()) {
            g_broken = true;
            Screenshot("failure");
        }
    }
    // Ends whatever command still runs, as a user does with Escape over the viewport.
    static bool EndCommand() {
        if (Command().empty())
            return true;
        const Rect top = ViewportRect("top");
        uitest::MoveMouse((top.left + top.right) / 2, (top.top + top.bottom) / 2);
        for (int attempt = 0; attempt < 3 && !Command().empty(); ++attempt) {
            uitest::PressKey("Escape");
            Poll([] { return Command().empty(); }, 5000);
        }
        return Command().empty();
    }
    // The command set's page shown in the side pane, and no command running.
    static bool ShowSet(const std::string& setButton, const std::string& setPage) {
        if (!EndCommand())
            return false;
        if (g_program.Ask("url CommandSetPanel") == setPage)
            return true;
        if (!ClickElement("-", "#" + setButton) ||
            !Poll([&] { return g_program.Ask("url CommandSetPanel") == setPage; }))
            return false;
        Poll([&] { return !Command().empty(); }, 3000); // a set starts its first command
        return EndCommand();
    }
    // A click in the top view where nothing lies: nothing selected after it.
    static bool ClearSelectionByClick() {
        int ex = 0, ey = 0;
        if (!ToScreen("top", 5, -12, 0, ex, ey) || !ClickViewportAt(ex, ey))
            return false;
        return Poll([] {
            for (const Object& o : Objects())
                if (o.selected || o.selectedEdges || o.selectedFaces)
                    return false;
            return true;
        });
    }
    // A selecting click in a viewport, apart from the last one by more than the double-click time, and
    // what it selected.
    static bool SelectAt(int x, int y, const std::function<bool()>& selected) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return ClickViewportAt(x, y) && Poll(selected, 10000);
    }
    static bool StartFromSet(const std::string& setButton, const std::string& setPage,
                             const std::string& command) {
        if (!EndCommand() || !ClickElement("-", "#" + setButton))
            return false;
        if (!Poll([&] { return g_program.Ask("url CommandSetPanel") == setPage; }))
            return false;
        // A set starts its first command with it (later on a busy machine; a click on the wanted button
        // before that start would be undone by it): that one, or the button of the one wanted.
        Poll([&] { return !Command().empty(); });
        if (Command() != command) {
            if (!EndCommand() || !ClickElement("CommandSetPanel", ".command-button[command=" + command + "]"))
                return false;
        }
        return Poll([&] { return Command() == command && Waiting(); });
    }
};

TEST_F(Journey, Step01_TheWindowOpensWithItsPanesAndFourViewports) {
    ASSERT_TRUE(g_program.Start());
    ASSERT_TRUE(Poll([] { return g_program.Ask("ready") == "1" || !g_program.Running(); }, 120000));
    ASSERT_TRUE(g_program.Running()) << "the program ended with code " << g_program.exitCode;
    ASSERT_EQ(g_program.Ask("ready"), "1") << "the window, its panes or its viewports never came";
    EXPECT_EQ(g_program.Ask("maximized"), "1") << "the first start opens maximised";
    EXPECT_EQ(g_program.Ask("title"), "Vyn") << "an empty document has no name in the title";
    for (const char* view : {"top", "front", "right", "3d"}) {
        const Rect r = ViewportRect(view);
        EXPECT_GT(r.Width(), 100) << view;
        EXPECT_GT(r.Height(), 80) << view;
    }
    // The grid: the top view is more than one colour.
    Rect top = ViewportRect("top");
    GdkPixbuf* grab = Grab(top);
    ASSERT_TRUE(grab);
    const guchar* p = gdk_pixbuf_read_pixels(grab);
    const int n = gdk_pixbuf_get_n_channels(grab), stride = gdk_pixbuf_get_rowstride(grab);
    int differing = 0;
    for (int y = 0; y < top.Height(); y += 2)
        for (int x = 0; x < top.Width(); x += 2)
            differing += std::memcmp(p, p + y * stride + x * n, 3) != 0;
    g_object_unref(grab);
    EXPECT_GT(differing, 100) << "the top view shows no grid";
    EXPECT_NE(g_program.Ask("centre - #CurvesSetButton"), "") << "the command palette is not shown";
    Screenshot("start");
}

TEST_F(Journey, Step02_ALineFromTwoClicksInTheTopView) {
    ASSERT_TRUE(StartFromSet("CurvesSetButton", "vyn://commands/curves.htm", "line"));
    const std::string view = "top";
    ASSERT_TRUE(ClickModelPoint(view, 0, 0, 0));
    // The preview follows the pointer between the clicks.
    const Rect r = ViewportRect(view);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(ToScreen(view, 8, 2, 0, x1, y1));
    ASSERT_TRUE(ToScreen(view, 3, 6, 0, x2, y2));
    auto grabAfterMove = [&](int x, int y) -> GdkPixbuf* {
        const long before = MouseCount();
        uitest::MoveMouse(x, y);
        Poll([&] { return MouseCount() > before; }, 5000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the repaint follows the move
        return Grab(r);
    };
    GdkPixbuf* a = grabAfterMove(x1, y1);
    Screenshot("line_preview");
    GdkPixbuf* b = grabAfterMove(x2, y2);
    ASSERT_TRUE(a && b);
    EXPECT_GT(DifferingPixels(a, b), 20) << "the preview line does not follow the pointer";
    g_object_unref(a);
    g_object_unref(b);
    ASSERT_TRUE(ClickModelPoint(view, 10, 5, 0));
    ASSERT_TRUE(Poll([] { return Command().empty(); })) << "the line command still runs";
    const std::vector<Object> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    const double tolerance = 2 * PixelSize(view);
    const double expected[6] = {0, 0, 0, 10, 5, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(objects[0].box[i], expected[i], tolerance) << "box coordinate " << i;
    EXPECT_EQ(UndoSteps(), std::vector<std::string>{"line"});
    Screenshot("line");
}

TEST_F(Journey, Step03_ABoxFromCornersAndAHeight) {
    ASSERT_TRUE(StartFromSet("SolidsSetButton", "vyn://commands/solids.htm", "box"));
    // Base corners in the top view, away from the line; the height in the front view.
    ASSERT_TRUE(ClickModelPoint("top", -12, -10, 0));
    ASSERT_TRUE(ClickModelPoint("top", -4, -4, 0));
    ASSERT_TRUE(ClickModelPoint("front", -4, 0, 6));
    ASSERT_TRUE(Poll([] { return Command().empty(); })) << "the box command still runs";
    const std::vector<Object> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    const Object& box = objects.back();
    ASSERT_TRUE(box.brep);
    EXPECT_TRUE(box.closed);
    EXPECT_EQ(box.faces, 6);
    const double w = box.box[3] - box.box[0], d = box.box[4] - box.box[1], h = box.box[5] - box.box[2];
    const double tolerance = 2 * std::max(PixelSize("top"), PixelSize("front"));
    EXPECT_NEAR(w, 8, tolerance);
    EXPECT_NEAR(d, 6, tolerance);
    EXPECT_NEAR(h, 6, tolerance);
    EXPECT_NEAR(box.volume, w * d * h, 1e-6 * w * d * h);
    EXPECT_EQ(UndoSteps().back(), "box");
    Screenshot("box");
}

TEST_F(Journey, Step04_AFilletOnOneEdgeOfTheBox) {
    std::vector<Object> before = Objects();
    ASSERT_EQ(before.size(), 2u);
    const Object box = before.back();
    ASSERT_TRUE(ShowSet("SolidsSetButton", "vyn://commands/solids.htm"));
    // The box's edge along x on its side toward +y, seen from above: a click on empty space clears the
    // selection, the first click on the edge takes the box, the second the edge alone.
    ASSERT_TRUE(ClearSelectionByClick());
    const double edgeX = (box.box[0] + box.box[3]) / 2, edgeY = box.box[4], edgeZ = box.box[5];
    int sx = 0, sy = 0;
    ASSERT_TRUE(ToScreen("top", edgeX, edgeY, edgeZ, sx, sy));
    ASSERT_TRUE(SelectAt(sx, sy, [] { return Objects().back().selected; }))
        << "the click did not take the box";
    ASSERT_TRUE(SelectAt(sx, sy, [] {
        const Object o = Objects().back();
        return !o.selected && o.selectedEdges;
    })) << "the second click did not take the edge";
    Screenshot("fillet_edge_selected");

    ASSERT_TRUE(ClickElement("CommandSetPanel", ".command-button[command=fillet]"));
    ASSERT_TRUE(Poll([] { return Command() == "fillet" && Waiting(); }))
        << "the fillet command did not start";
    // The radius typed into the page's field; the result follows it until Done.
    ASSERT_TRUE(ClickElement("CommandPanel", "#Radius"));
    ASSERT_TRUE(Poll([] { return g_program.Ask("focused CommandPanel #Radius") == "1"; }))
        << "the radius field did not take the keyboard";
    uitest::PressKey("End");
    for (int i = 0; i < 4; ++i)
        uitest::PressKey("BackSpace");
    TypeText("1.5");
    ASSERT_TRUE(Poll([] { return g_program.Ask("value CommandPanel #Radius") == "1.5"; }))
        << "the field shows " << g_program.Ask("value CommandPanel #Radius");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Screenshot("fillet_preview");
    ASSERT_TRUE(ClickElement("CommandPanel", "#done"));
    ASSERT_TRUE(Poll([] { return Command().empty(); })) << "the fillet command still runs";

    const std::vector<Object> objects = Objects();
    ASSERT_EQ(objects.size(), 2u) << "the fillet replaces the box";
    const Object& filleted = objects.back();
    ASSERT_TRUE(filleted.brep);
    EXPECT_TRUE(filleted.closed);
    EXPECT_EQ(filleted.faces, 7);
    // A quarter round along the edge: the box loses (1 - pi/4) r^2 per unit of the edge's length.
    const double r = 1.5, length = box.box[3] - box.box[0];
    const double expected = box.volume - (1 - std::acos(-1.0) / 4) * r * r * length;
    EXPECT_NEAR(filleted.volume, expected, 1e-6 * box.volume);
    EXPECT_EQ(UndoSteps().back(), "fillet");
    Screenshot("fillet");
}

TEST_F(Journey, Step05_ACylinderTakenFromTheBox) {
    const std::vector<Object> before = Objects();
    ASSERT_EQ(before.size(), 2u);
    const Object box = before.back();
    ASSERT_TRUE(ShowSet("SolidsSetButton", "vyn://commands/solids.htm"));
    ASSERT_TRUE(ClickElement("CommandSetPanel", ".command-button[command=cylinder]"));
    ASSERT_TRUE(Poll([] { return Command() == "cylinder" && Waiting(); }))
        << "the cylinder command did not start";
    // The base on the front view's plane (y = 0), the axis along y through the box below the fillet, the
    // end picked in the top view beyond the box's far side. The front view is zoomed in over the box first,
    // so that the base's clicks lie beyond the snap radius of the front face's centre and edges (at this
    // zoom their Cen, Mid and On snaps would take them onto the face), and zoomed back out when the cylinder
    // is made.
    const double cx = (box.box[0] + box.box[3]) / 2, cz = (box.box[2] + box.box[5]) / 2 - 1.5;
    int fx = 0, fy = 0;
    ASSERT_TRUE(ToScreen("front", cx, 0, cz, fx, fy));
    auto wheel = [&](int button) {
        const double before = PixelSize("front");
        uitest::MoveMouse(fx, fy);
        uitest::Click(fx, fy, button);
        return Poll([&] { return std::abs(PixelSize("front") - before) > 1e-3 * before; });
    };
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(wheel(4)) << "the wheel did not zoom the front view";
    ASSERT_LT(PixelSize("front") * 15, 1.0) << "the snap radius still reaches a unit";
    ASSERT_TRUE(ClickModelPoint("front", cx, 0, cz));
    ASSERT_TRUE(ClickModelPoint("front", cx + 1.2, 0, cz));
    ASSERT_TRUE(ClickModelPoint("top", cx, box.box[1] - 4, 0));
    ASSERT_TRUE(Poll([] { return Command().empty(); })) << "the cylinder command still runs";
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(wheel(5)) << "the wheel did not zoom the front view back out";
    std::vector<Object> objects = Objects();
    ASSERT_EQ(objects.size(), 3u);
    const Object cylinder = objects.back();
    ASSERT_TRUE(cylinder.brep && cylinder.closed);
    const double radius = (cylinder.box[3] - cylinder.box[0]) / 2;
    EXPECT_NEAR(cylinder.box[4], 0, 1e-9) << "the cylinder starts on the front view's plane";
    EXPECT_LT(cylinder.box[1], box.box[1]) << "the cylinder does not reach through the box";
    Screenshot("cylinder");

    // The box first, then the cylinder: the difference takes the second from the first.
    ASSERT_TRUE(ShowSet("SolidsSetButton", "vyn://commands/solids.htm"));
    ASSERT_TRUE(ClearSelectionByClick());
    int sx = 0, sy = 0;
    ASSERT_TRUE(ToScreen("top", box.box[0] + 1, (box.box[1] + box.box[4]) / 2, box.box[5], sx, sy));
    ASSERT_TRUE(SelectAt(sx, sy, [] { return Objects()[1].selected; })) << "the click did not take the box";
    // The cylinder where it stands out of the box on the side away from the frame's turning grip.
    ASSERT_TRUE(ToScreen("top", cx, box.box[1] - 2, cz + radius, sx, sy));
    ASSERT_TRUE(SelectAt(sx, sy, [] { return Objects().back().selected; }))
        << "the click did not take the cylinder";
    ASSERT_TRUE(ClickElement("CommandSetPanel", ".command-button[command=booleandifference]"));
    ASSERT_TRUE(Poll([] { return Command().empty() && Objects().size() == 2; }))
        << "the difference did not replace its inputs";
    objects = Objects();
    const Object& holed = objects.back();
    ASSERT_TRUE(holed.brep);
    EXPECT_TRUE(holed.closed);
    const double depth = box.box[4] - box.box[1];
    EXPECT_NEAR(holed.volume, box.volume - std::acos(-1.0) * radius * radius * depth, 1e-5 * box.volume);
    EXPECT_EQ(UndoSteps().back(), "booleandifference");
    Screenshot("difference");

    // Undo brings the box and the cylinder back; redo takes them again.
    PressOverViewport("z", {"Control_L"});
    ASSERT_TRUE(Poll([] { return Objects().size() == 3; })) << "undo did not bring the inputs back";
    objects = Objects();
    EXPECT_NEAR(objects[1].volume + objects[2].volume, box.volume + cylinder.volume, 1e-6 * box.volume);
    PressOverViewport("y", {"Control_L"});
    ASSERT_TRUE(Poll([] { return Objects().size() == 2; })) << "redo did not take them again";
    EXPECT_NEAR(Objects().back().volume, holed.volume, 1e-9 * box.volume);
    Screenshot("difference_redone");
}

TEST_F(Journey, Step06_ViewsZoomAndRotate) {
    ASSERT_TRUE(EndCommand());
    // The wheel zooms at the pointer: the model point under it stays there.
    const Rect top = ViewportRect("top");
    int bx = 0, by = 0;
    ASSERT_TRUE(ToScreen("top", -8, -7, 0, bx, by));
    const double before = PixelSize("top");
    // A click on empty space: nothing is selected, and the pointer is in the view.
    int ex = 0, ey = 0;
    ASSERT_TRUE(ToScreen("top", 5, -12, 0, ex, ey));
    ASSERT_TRUE(ClickViewportAt(ex, ey));
    uitest::MoveMouse(bx, by);
    uitest::Click(bx, by, 4);
    ASSERT_TRUE(Poll([&] { return std::abs(PixelSize("top") - before) > 1e-3 * before; }))
        << "the wheel did not zoom";
    int ax = 0, ay = 0;
    ASSERT_TRUE(ToScreen("top", -8, -7, 0, ax, ay));
    EXPECT_LE(std::abs(ax - bx) + std::abs(ay - by), 3) << "the zoom is not at the pointer";
    Screenshot("zoom");
    // The other way zooms back out.
    const double zoomed = PixelSize("top");
    uitest::Click(bx, by, 5);
    ASSERT_TRUE(Poll([&] { return std::abs(PixelSize("top") - zoomed) > 1e-3 * zoomed; }));
    EXPECT_NEAR(PixelSize("top"), before, 1e-6 * before) << "a step in and a step out are not the same zoom";
    // A right drag turns the perspective view.
    const Rect view = ViewportRect("3d");
    const std::string camera = g_program.Ask("camera 3d");
    const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
    uitest::MoveMouse(cx, cy);
    uitest::PressButton(3, true);
    for (int step = 1; step <= 10; ++step) {
        uitest::MoveMouse(cx + 6 * step, cy + 2 * step);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    uitest::PressButton(3, false);
    EXPECT_TRUE(Poll([&] { return g_program.Ask("camera 3d") != camera; }))
        << "the drag did not turn the view";
    (void)top;
    Screenshot("rotate");

    // Zoomed in until the model overflows the perspective view, Fit on its view controls (shown while
    // the pointer is over them) frames the whole model again.
    const std::string turned = g_program.Ask("camera 3d");
    uitest::MoveMouse(cx, cy);
    for (int step = 0; step < 6; ++step) {
        uitest::Click(cx, cy, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(Poll([&] { return g_program.Ask("camera 3d") != turned; })) << "the wheel did not zoom";
    auto projected = [&](int& left, int& top, int& right, int& bottom) {
        left = top = INT_MAX;
        right = bottom = INT_MIN;
        for (const Object& o : Objects())
            for (int corner = 0; corner < 8 && !o.hidden; ++corner) {
                int sx = 0, sy = 0;
                if (!ToScreen("3d", o.box[corner & 1 ? 3 : 0], o.box[corner & 2 ? 4 : 1],
                              o.box[corner & 4 ? 5 : 2], sx, sy))
                    return false;
                left = std::min(left, sx), right = std::max(right, sx);
                top = std::min(top, sy), bottom = std::max(bottom, sy);
            }
        return left <= right;
    };
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(projected(l, t, r, b));
    EXPECT_TRUE(l < view.left || r > view.right || t < view.top || b > view.bottom)
        << "the zoomed view still shows the whole model";
    Screenshot("zoomed_in");
    const std::string zoomedIn = g_program.Ask("camera 3d");
    int fx = 0, fy = 0;
    ASSERT_TRUE(Poll([&] {
        return std::sscanf(g_program.Ask("viewcontrol 3d fitbtn").c_str(), "%d %d", &fx, &fy) == 2;
    })) << "the perspective view has no Fit control";
    bool fitted = false;
    for (int attempt = 0; attempt < 4 && !fitted; ++attempt) {
        // (The page shows once the pointer is over it; a hand moves onto it, then clicks.)
        uitest::MoveMouse(fx - 6, fy);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        uitest::MoveMouse(fx + attempt % 2, fy);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        uitest::Click(fx + attempt % 2, fy, 1);
        fitted = Poll([&] { return g_program.Ask("camera 3d") != zoomedIn; }, 3000);
    }
    ASSERT_TRUE(fitted) << "Fit did not change the view";
    Poll([] { return false; }, 300); // the view settles
    ASSERT_TRUE(projected(l, t, r, b));
    EXPECT_TRUE(l >= view.left && r <= view.right && t >= view.top && b <= view.bottom)
        << "a part of the model is out of the fitted view";
    const double share = std::max(double(r - l) / view.Width(), double(b - t) / view.Height());
    EXPECT_GT(share, 0.45) << "the fitted model does not fill the view (" << share << " of it)";
    Screenshot("fit");
}

TEST_F(Journey, Step07_APolylineSnapsToTheLineEnd) {
    const std::vector<Object> before = Objects();
    ASSERT_FALSE(before.empty());
    const double endX = before.front().box[3], endY = before.front().box[4]; // the line runs up to it
    ASSERT_TRUE(StartFromSet("CurvesSetButton", "vyn://commands/curves.htm", "polyline"));
    // Three pixels off the line's end the End snap marker shows, and the click takes the end exactly.
    int ex = 0, ey = 0;
    ASSERT_TRUE(ToScreen("top", endX, endY, 0, ex, ey));
    uitest::MoveMouse(ex + 3, ey - 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("end_snap");
    ASSERT_TRUE(ClickModelPoint("top", endX, endY, 0, 3, -2));
    ASSERT_TRUE(ClickModelPoint("top", 14, 9, 0));
    ASSERT_TRUE(ClickModelPoint("top", 6, 12, 0));
    // The last point snaps onto the start, then the page's Done ends the command.
    ASSERT_TRUE(ClickModelPoint("top", endX, endY, 0, 2, -3));
    ASSERT_TRUE(Poll(Waiting));
    ASSERT_TRUE(ClickElement("CommandPanel", "#done"));
    ASSERT_TRUE(Poll([] { return Command().empty(); })) << "the polyline command still runs";
    const std::vector<Object> objects = Objects();
    ASSERT_EQ(objects.size(), before.size() + 1);
    const Object& polyline = objects.back();
    EXPECT_NEAR(polyline.box[0], 6, 2 * PixelSize("top"));
    EXPECT_NEAR(polyline.box[1], endY, 1e-9)
        << "the start is not the line's end exactly (" << endX << ", " << endY << "), box " << polyline.box[0]
        << " " << polyline.box[1] << " " << polyline.box[3] << " " << polyline.box[4];
    EXPECT_NEAR(polyline.box[3], 14, 2 * PixelSize("top"));
    EXPECT_TRUE(polyline.closed) << "the polyline does not end on its start";
    EXPECT_EQ(UndoSteps().back(), "polyline");
    Screenshot("polyline");
}

TEST_F(Journey, Step08_SaveNewAndOpen) {
    ASSERT_TRUE(EndCommand());
    const std::vector<Object> before = Objects();
    const std::string file = (g_program.home / "model.3dm").string();
    // Ctrl+S on an unnamed document asks where: the path typed into the file dialog's name field.
    PressOverViewport("s", {"Control_L"});
    ASSERT_TRUE(Poll(FileDialogShown)) << "no save dialog came";
    Screenshot("save_dialog");
    Poll([] { return g_program.Ask("active") == "0"; }, 10000);
    TypeText(file);
    ASSERT_TRUE(ClickButton("Save"));
    ASSERT_TRUE(Poll([&] { return fs::exists(file) && !FileDialogShown(); })) << "nothing was saved";
    EXPECT_TRUE(Poll([] { return g_program.Ask("title") == "model.3dm - Vyn"; }))
        << "the title is " << g_program.Ask("title");
    // Ctrl+N: a saved document goes without a question.
    PressOverViewport("n", {"Control_L"});
    ASSERT_TRUE(Poll([] { return Objects().empty(); })) << "New left objects";
    EXPECT_EQ(g_program.Ask("title"), "Vyn");
    Screenshot("new");
    // Ctrl+O: the path typed into the dialog's location field.
    PressOverViewport("o", {"Control_L"});
    ASSERT_TRUE(Poll(FileDialogShown)) << "no open dialog came";
    TypeLocation(file);
    ASSERT_TRUE(ClickDialogButtonUntilItCloses("Open"));
    ASSERT_TRUE(Poll([&] { return Objects().size() == before.size(); })) << "the file did not open whole";
    const std::vector<Object> after = Objects();
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].kind, before[i].kind);
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].closed, before[i].closed);
        for (int k = 0; k < 6; ++k) // (a read B-rep's box may take in its edges' tolerance)
            EXPECT_NEAR(after[i].box[k], before[i].box[k], 1e-6);
        // (read faces are B-splines: their volume integrates to within about 1e-8)
        EXPECT_NEAR(after[i].volume, before[i].volume, 1e-7 * (1 + before[i].volume));
    }
    Screenshot("opened");
    // The peer library reads the same objects.
    if (!fs::exists(fs::path(VYN_PEER3DM_MODULES) / "rhino3dm" / "package.json")) {
        std::printf(
            "[journey] the peer 3DM package is not installed: its reading of the file is not checked\n");
        return;
    }
    const std::string json = (g_program.home / "model.json").string();
    const std::string command = "NODE_PATH='" VYN_PEER3DM_MODULES "' node '" VYN_PEER3DM_SCRIPTS
                                "/describe.js' '" +
                                file + "' > '" + json + "' 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the peer library could not read the file";
    std::ifstream in(json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t objects = 0;
    for (std::size_t at = text.find("\"type\":"); at != std::string::npos;
         at = text.find("\"type\":", at + 1))
        ++objects;
    EXPECT_EQ(objects, before.size()) << text;
    EXPECT_NE(text.find("\"solid\":true"), std::string::npos) << "the peer does not see the box as a solid";
}

TEST_F(Journey, Step09_ImportAStepFile) {
    const fs::path step = fs::path(VYN_SHARED_DATA) / "step" / "red_cube_blue_cylinder.step";
    if (!fs::exists(step))
        GTEST_SKIP() << "no shared data";
    ASSERT_TRUE(EndCommand());
    const std::size_t before = Objects().size();
    PressOverViewport("o", {"Control_L"});
    ASSERT_TRUE(Poll(FileDialogShown)) << "no open dialog came";
    TypeLocation(step.string());
    ASSERT_TRUE(ClickDialogButtonUntilItCloses("Open"));
    ASSERT_TRUE(Poll(
        [&] {
            const std::vector<Object> objects = Objects();
            return objects.size() > 0 && objects.size() != before;
        },
        60000))
        << "the STEP file's solids did not come";
    std::vector<Object> solids;
    for (const Object& o : Objects())
        if (o.brep && o.closed && o.volume > 0)
            solids.push_back(o);
    EXPECT_GE(solids.size(), 2u) << "the cube and the cylinder are closed solids";
    // Everything shows in the perspective view.
    Poll([] { return false; }, 500); // the views settle after the open
    const Rect r = ViewportRect("3d");
    for (const Object& o : solids)
        for (int corner = 0; corner < 8; ++corner) {
            int sx = 0, sy = 0;
            ASSERT_TRUE(ToScreen("3d", o.box[corner & 1 ? 3 : 0], o.box[corner & 2 ? 4 : 1],
                                 o.box[corner & 4 ? 5 : 2], sx, sy));
            EXPECT_TRUE(sx >= r.left && sx <= r.right && sy >= r.top && sy <= r.bottom)
                << "a corner of an imported solid is out of the perspective view";
        }
    // The file's colours show: the top view at the middle of each part is drawn in the part's colour.
    const Rect top = ViewportRect("top");
    for (const Object& o : solids) {
        const bool red = o.name == "red_cube", blue = o.name == "blue_cylinder";
        if (!red && !blue)
            continue;
        int sx = 0, sy = 0;
        ASSERT_TRUE(ToScreen("top", (o.box[0] + o.box[3]) / 2, (o.box[1] + o.box[4]) / 2, o.box[5], sx, sy));
        GdkPixbuf* grab = Grab(Rect{sx, sy, sx + 1, sy + 1});
        ASSERT_TRUE(grab);
        const guchar* p = gdk_pixbuf_read_pixels(grab);
        const int r = p[0], b = p[2];
        g_object_unref(grab);
        ASSERT_TRUE(sx >= top.left && sx < top.right && sy >= top.top && sy < top.bottom) << o.name;
        if (red)
            EXPECT_GT(r, b + 60) << "the red cube is not drawn red (" << r << ", " << b << ")";
        else
            EXPECT_GT(b, r + 60) << "the blue cylinder is not drawn blue (" << r << ", " << b << ")";
    }
    Screenshot("step_import");
}

TEST_F(Journey, Step10_QuitAsksAboutUnsavedChanges) {
    // An unsaved change: one more line.
    ASSERT_TRUE(StartFromSet("CurvesSetButton", "vyn://commands/curves.htm", "line"));
    const std::size_t before = Objects().size();
    const Rect top = ViewportRect("top");
    for (double f : {0.3, 0.6})
        ASSERT_TRUE(PickAt(top.left + int(f * top.Width()), top.top + int(0.8 * top.Height())));
    ASSERT_TRUE(Poll([&] { return Command().empty() && Objects().size() == before + 1; }));
    auto question = [] { return !g_program.Ask("button Don't save").empty(); };
    auto close = [] {
        // The window manager's close key, over the main window.
        const Rect top = ViewportRect("top");
        uitest::MoveMouse((top.left + top.right) / 2, (top.top + top.bottom) / 2);
        uitest::PressKey("F4", {"Alt_L"});
    };
    close();
    ASSERT_TRUE(Poll(question)) << "no save question came";
    Screenshot("save_question");
    ASSERT_TRUE(ClickButton("Cancel"));
    ASSERT_TRUE(Poll([&] { return !question(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(g_program.Running()) << "Cancel closed the program";
    close();
    ASSERT_TRUE(Poll(question)) << "no save question came the second time";
    Screenshot("save_question_again");
    ASSERT_TRUE(ClickButton("Don't save"));
    ASSERT_TRUE(Poll([] { return !g_program.Running(); }, 60000)) << "the program did not close";
    EXPECT_EQ(g_program.exitCode, 0);
}

} // namespace
