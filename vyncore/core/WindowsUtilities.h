// Small shared helpers: system version tests, heap settings, window placement against monitors (over a
// window-system interface that the UI fills), a region from an image's alpha channel, the colour dialog,
// the clipboard, resources beside the program, high-resolution timing, colour byte order and XML loading.
#pragma once

#include "com/HResult.h"
#include "platform/Text.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace core {

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const RECT&) const = default;
};

using WindowHandle = void*;

// --- Operating system ---
// This platform answers as a current system: Vista and XP tests true, the 5.0 and 9x tests false.
bool RunningOnVistaOrHigher();
bool RunningOnXPOrHigher();
bool RunningOnW2kXPOrHigher();
bool RunningOnWin9x();

// The four flags from a version: platform NT (else 9x), major and minor number.
struct OsVersionFlags {
    bool vistaOrHigher = false;
    bool xpOrHigher = false;
    bool w2k = false;
    bool win9x = false;
};
OsVersionFlags OsVersionFlagsFor(bool ntPlatform, uint32_t major, uint32_t minor);

// The C library's allocator needs no tuning here: the first answers true, the second (a heap mode that
// does not exist here) false.
bool EnableCRTSmallBlockHeap();
bool EnableCRTLowFragmentationHeap();

// --- Window placement ---
struct MonitorInfo {
    RECT monitor;
    RECT workArea;
};

// What the placement functions need of the window system; the UI installs one with SetWindowSystem.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // The monitor nearest to the window (its normal, restored position when restored is set).
    virtual bool GetNearestMonitor(WindowHandle window, bool restored, MonitorInfo& info) = 0;
    virtual bool GetWindowRect(WindowHandle window, RECT& rect) = 0;
    virtual bool GetClientRect(WindowHandle window, RECT& rect) = 0;
    // The outer rectangle that a client rectangle needs with the window's frame, caption and menu.
    virtual bool AdjustWindowRect(WindowHandle window, RECT& rect) = 0;
    virtual bool MoveWindow(WindowHandle window, int32_t x, int32_t y) = 0;
    virtual bool ResizeWindow(WindowHandle window, int32_t width, int32_t height, bool redraw) = 0;
    // The rectangle of the auto-hide bar on an edge (0 left, 1 top, 2 right, 3 bottom), when there is one.
    virtual bool GetAutoHideBar(int edge, const RECT& monitor, RECT& bar) = 0;
    virtual bool MarkFullscreen(WindowHandle window, bool fullscreen) = 0;
    // Redraws at once every visible top-level window (with its children) that meets the rectangle.
    virtual void RedrawWindowsInRect(const RECT& rect) = 0;
};
void SetWindowSystem(WindowSystem* system);
WindowSystem* GetWindowSystem();

// -1 keeps the current width or height.
bool SetClientSize(WindowHandle window, int32_t width, int32_t height, bool redraw);
void KeepWindowOnMonitor(WindowHandle window);
void FindAppBarEdges(const RECT& monitor, bool& left, bool& top, bool& right, bool& bottom);
bool GetMaximizedRectOnMonitor(WindowHandle window, bool fullScreen, RECT& rect);
bool WorkAreaDiffersFromMonitor(WindowHandle window);
void MarkFullscreenWindow(WindowHandle window, bool fullscreen);
void RedrawWindowsInRect(const RECT& rect);

// --- Regions ---
// A window shape: rectangles one pixel high, in row order, within bounds.
struct Region {
    RECT bounds;
    std::vector<RECT> rects;
};
// Every maximal run of pixels whose fourth byte (alpha) is not 0 becomes [first, last + 1) x [row, row + 1).
// Null for bad arguments or when memory runs out.
std::unique_ptr<Region> CreateRegionFromAlphaMask(int32_t width, int32_t height, int32_t stride,
                                                  const void* pixels);

// --- Dialogs, clipboard, resources ---
// Runs the colour chooser with the 16 custom colours of the run; true when the user confirms. Set by
// the UI; without one the dialog cancels. Colours are 0xRRGGBB; 0 means no preselection.
using ColorDialogRunner = std::function<bool(uint32_t& color, uint32_t customColors[16])>;
void SetColorDialogRunner(ColorDialogRunner runner);
bool ShowColorDialog(uint32_t& color);

// Puts the text on the clipboard (emptied first) as UTF-16 text.
void CopyTextToClipboard(platform::WStringView text);

// The file "resources/<type>/<name>" beside the library, loaded once and kept for the run.
bool LoadResourceData(platform::WStringView name, platform::WStringView type, const void*& data,
                      std::size_t& size);

// --- Time and colour ---
// The monotonic counter and its ticks per second.
int64_t QueryPerformanceCounter();
int64_t GetPerformanceFrequency();
int64_t PerfCounterToMs(int64_t counterDifference);

class HighResTimer {
public:
    void Start() { m_start = QueryPerformanceCounter(); }
    void Stop() { m_stop = QueryPerformanceCounter(); }
    void SetReadings(int64_t start, int64_t stop) {
        m_start = start;
        m_stop = stop;
    }
    int64_t GetElapsedMs() const { return PerfCounterToMs(m_stop - m_start); }

private:
    int64_t m_start = 0;
    int64_t m_stop = 0;
};

// Exchanges the lowest and the third byte and clears the top byte.
uint32_t SwapRedBlue(uint32_t color);

// Converts to this platform's narrow encoding (UTF-8; the code page is ignored); null when a pointer is
// null or the text with its NUL does not fit.
char* WideToNarrow(char* buffer, const char16_t* text, std::size_t bufferBytes, uint32_t codePage);

// --- XML ---
// E_INVALIDARG for a null out pointer; E_FAIL (and a log line) when the file cannot be read or parsed.
HRESULT LoadXML(platform::WStringView path, std::unique_ptr<pugi::xml_document>* document);

} // namespace core
