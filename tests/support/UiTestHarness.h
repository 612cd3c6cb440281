// The harness of UI tests: every test process gets its own X server (Xvfb, numbered through
// -displayfd, so test processes run side by side) with a small window manager (openbox) for placement,
// real mouse and key events injected through XTest, waits that run the loop until a condition holds
// (with a bound), and PNG screenshots of windows and pages in the build's test-output folder.
//
// A test program links vyn_ui_test_support; its gtest environment starts the display before the first
// test, and GTK then opens the display named in DISPLAY.
#pragma once

#include "platform/Window.h"
#include "platform/html/HtmlHost.h"

#include <functional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace uitest {

// Starts Xvfb and the window manager (once per process) and points DISPLAY at them; false when that
// fails. StopTestDisplay ends both.
bool StartTestDisplay(int width = 1024, int height = 768);
void StopTestDisplay();
bool HasWindowManager();

// Runs the default context until done() holds or the bound passes; answers done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);
// Runs what is pending now, then until the display answered everything sent so far.
void Settle();

// Real input through XTest, in screen coordinates.
void MoveMouse(int x, int y);
void Click(int x, int y, int button = 1);
// Two clicks close enough in time to be a double click wherever the machine's load is.
void DoubleClick(int x, int y, int button = 1);
void PressButton(int button, bool down);
// A left-button drag: the press, the moves in equal steps and the release, each taken in by the toolkit
// before the next is sent (queued at once, GTK would merge the moves and could see the release first).
void DragInSteps(int fromX, int fromY, int toX, int toY, int steps = 10);
// A key by its X keysym name ("Escape", "a", "F5"); with modifiers held first ("Control_L").
void PressKey(const std::string& keysym, const std::vector<std::string>& modifiers = {});
// Keys pressed and let go one after the other in one burst, as a fast typist's reach the program.
void TypeKeys(const std::vector<std::string>& keysyms);
// One half of a key press: the key goes down (true) or up.
void HoldKey(const std::string& keysym, bool down);

// The screen rectangle of a widget (its allocation on its top-level window's position).
platform::Rect WidgetScreenRect(GtkWidget* widget);
// The screen rectangle of the first element the CSS selector finds in the view's page; empty when none.
platform::Rect ElementScreenRect(platform::html::HtmlView& view, const std::string& selector);

// The build's test-output folder, made on first use.
std::string TestOutputDir();
// A PNG of the widget's window (a top-level window with its children) as seen on the screen.
bool SaveWidgetScreenshot(GtkWidget* widget, const std::string& name);
// A PNG of what a page shows (through the engine's snapshot).
bool SavePageSnapshot(platform::html::HtmlView& view, const std::string& name);

} // namespace uitest
