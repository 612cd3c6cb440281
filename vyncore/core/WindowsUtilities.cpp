/*
 * Implements the shared helpers as free functions over the platform layer and a little
 * process-wide state. The placement functions reach the screen through one installed window system
 * pointer and do nothing, or return false, while it is null. They build on each other: marking a
 * window fullscreen compares two maximized rectangles, and each of those first looks for auto-hide
 * bars. The pointer and the colour dialog callback carry no lock, so install them before other
 * threads call in; cached resource bytes are guarded by a mutex.
 */
#include "core/WindowsUtilities.h"

#include "core/FileUtilities.h"
#include "core/Log.h"
#include "platform/Clipboard.h"
#include "platform/Files.h"
#include "platform/Xml.h"

#include <chrono>
#include <map>
#include <mutex>
#include <new>

namespace core {

// --- Operating system ---

OsVersionFlags OsVersionFlagsFor(bool ntPlatform, uint32_t major, uint32_t minor) {
    // All flags start false. On NT, 5.0 sets w2k alone, 5.1 sets xpOrHigher alone, 6.0 and 10.0
    // set xpOrHigher and vistaOrHigher, and 4.0 sets none.
    OsVersionFlags flags;
    if (ntPlatform) {
        flags.w2k = major == 5 && minor == 0;
        flags.xpOrHigher = (major == 5 && minor > 0) || major > 5;
        flags.vistaOrHigher = major >= 6;
    } else {
        flags.win9x = true;
    }
    return flags;
}

namespace {

// This platform counts as a current NT-family system.
const OsVersionFlags& PlatformVersionFlags() {
    static const OsVersionFlags flags = OsVersionFlagsFor(true, 10, 0);
    return flags;
}

} // namespace

bool RunningOnVistaOrHigher() {
    return PlatformVersionFlags().vistaOrHigher;
}
bool RunningOnXPOrHigher() {
    return PlatformVersionFlags().xpOrHigher;
}
bool RunningOnW2kXPOrHigher() {
    return PlatformVersionFlags().w2k;
}
bool RunningOnWin9x() {
    return PlatformVersionFlags().win9x;
}

bool EnableCRTSmallBlockHeap() {
    return true;
}
bool EnableCRTLowFragmentationHeap() {
    return false;
}

// --- Window placement ---

namespace {
// Borrowed: nothing here deletes it, so the object must stay alive until another one or null is
// set.
WindowSystem* g_windowSystem = nullptr;
}

void SetWindowSystem(WindowSystem* system) {
    g_windowSystem = system;
}
WindowSystem* GetWindowSystem() {
    return g_windowSystem;
}

bool SetClientSize(WindowHandle window, int32_t width, int32_t height, bool redraw) {
    WindowSystem* system = g_windowSystem;
    RECT client;
    if (!system || !system->GetClientRect(window, client))
        return false;
    // The wanted size is applied to the client area and the frame is added afterwards: 800 with a
    // height of -1 gives 800 client pixels across at the current client height.
    if (width != -1)
        client.right = client.left + width;
    if (height != -1)
        client.bottom = client.top + height;
    if (!system->AdjustWindowRect(window, client))
        return false;
    return system->ResizeWindow(window, client.right - client.left, client.bottom - client.top, redraw);
}

void KeepWindowOnMonitor(WindowHandle window) {
    WindowSystem* system = g_windowSystem;
    MonitorInfo info;
    RECT rect;
    if (!system || !system->GetWindowRect(window, rect) || !system->GetNearestMonitor(window, false, info))
        return;
    const RECT& work = info.workArea;
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    // Leaves one pixel of the work area free at the sides. With a work area from 0 to 1920, a
    // window 400 wide at x = 1700 would reach 2100, so x becomes 1519.
    int32_t x = std::max(rect.left, work.left + 1);
    int32_t y = std::max(rect.top, work.top + 1);
    if (x + width > work.right - 1)
        x = work.right - 1 - width;
    if (y + height > work.bottom - 1)
        y = work.bottom - 1 - height;
    if (x != rect.left || y != rect.top)
        system->MoveWindow(window, x, y);
}

void FindAppBarEdges(const RECT& monitor, bool& left, bool& top, bool& right, bool& bottom) {
    bool* flags[4] = {&left, &top, &right, &bottom};
    for (int edge = 0; edge < 4; ++edge) {
        *flags[edge] = false;
        RECT bar;
        if (!g_windowSystem || !g_windowSystem->GetAutoHideBar(edge, monitor, bar))
            continue;
        RECT meet{std::max(bar.left, monitor.left), std::max(bar.top, monitor.top),
                  std::min(bar.right, monitor.right), std::min(bar.bottom, monitor.bottom)};
        if (meet.left >= meet.right || meet.top >= meet.bottom)
            continue;
        bool vertical = edge == 0 || edge == 2;
        int32_t covered = vertical ? meet.bottom - meet.top : meet.right - meet.left;
        // A bar counts when it covers more than half of its edge: on a monitor 1080 high, a left
        // bar overlapping 540 rows does not count and one overlapping 541 does.
        int32_t extent = vertical ? monitor.bottom - monitor.top : monitor.right - monitor.left;
        *flags[edge] = covered > extent / 2;
    }
}

bool GetMaximizedRectOnMonitor(WindowHandle window, bool fullScreen, RECT& rect) {
    MonitorInfo info;
    if (!g_windowSystem || !g_windowSystem->GetNearestMonitor(window, true, info))
        return false;
    bool left, top, right, bottom;
    FindAppBarEdges(info.monitor, left, top, right, bottom);
    // The whole monitor is given only for a fullscreen request with no auto-hide bar found.
    // Otherwise it is the work area, less two pixels at each edge with such a bar, so that strip
    // stays uncovered.
    if (!fullScreen || left || top || right || bottom) {
        rect = info.workArea;
        if (left)
            rect.left += 2;
        if (top)
            rect.top += 2;
        if (right)
            rect.right -= 2;
        if (bottom)
            rect.bottom -= 2;
    } else {
        rect = info.monitor;
    }
    return true;
}

// With an auto-hide bar found, both calls take the work area branch and return equal rectangles,
// so the answer is false. A failed monitor lookup also gives false.
bool WorkAreaDiffersFromMonitor(WindowHandle window) {
    RECT work, full;
    if (!GetMaximizedRectOnMonitor(window, false, work) || !GetMaximizedRectOnMonitor(window, true, full))
        return false;
    return !(work == full);
}

void MarkFullscreenWindow(WindowHandle window, bool fullscreen) {
    if (g_windowSystem)
        g_windowSystem->MarkFullscreen(window, fullscreen && WorkAreaDiffersFromMonitor(window));
}

void RedrawWindowsInRect(const RECT& rect) {
    if (g_windowSystem)
        g_windowSystem->RedrawWindowsInRect(rect);
}

// --- Regions ---

std::unique_ptr<Region> CreateRegionFromAlphaMask(int32_t width, int32_t height, int32_t stride,
                                                  const void* pixels) {
    if (width < 0 || height < 0 || (height > 0 && width > 0 && (!pixels || stride < width * 4)))
        return nullptr;
    std::unique_ptr<Region> region(new (std::nothrow) Region);
    if (!region)
        return nullptr;
    region->bounds = RECT{0, 0, width, height};
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    try {
        for (int32_t row = 0; row < height && width > 0; ++row) {
            const uint8_t* line = bytes + std::size_t(row) * std::size_t(stride);
            int32_t x = 0;
            while (x < width) {
                // Skips transparent pixels, then measures the run up to the next one. Alpha values
                // 0, 255, 9, 0 in row 5 give one rectangle, x from 1 to 3 and y from 5 to 6.
                while (x < width && line[x * 4 + 3] == 0)
                    ++x;
                if (x == width)
                    break;
                int32_t first = x;
                while (x < width && line[x * 4 + 3] != 0)
                    ++x;
                region->rects.push_back(RECT{first, row, x, row + 1});
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return region;
}

// --- Dialogs, clipboard, resources ---

namespace {

// Created on first use and not destroyed, so it can still be used while static objects are torn
// down at exit.
ColorDialogRunner& ColorRunner() {
    static auto* runner = new ColorDialogRunner;
    return *runner;
}

uint32_t g_customColors[16] = {};

} // namespace

void SetColorDialogRunner(ColorDialogRunner runner) {
    ColorRunner() = std::move(runner);
}

bool ShowColorDialog(uint32_t& color) {
    ColorDialogRunner& runner = ColorRunner();
    if (!runner)
        return false;
    // The runner works on a copy, so a cancelled dialog leaves the caller's colour as it was.
    uint32_t chosen = color;
    if (!runner(chosen, g_customColors))
        return false;
    color = chosen & 0xFFFFFF;
    return true;
}

void CopyTextToClipboard(platform::WStringView text) {
    platform::Clipboard& clipboard = platform::GetClipboard();
    clipboard.Empty();
    clipboard.SetText(text);
}

bool LoadResourceData(platform::WStringView name, platform::WStringView type, const void*& data,
                      std::size_t& size) {
    // Neither object is destroyed, and entries are not erased or changed. Map nodes do not move
    // when others are added, so the pointers handed out stay valid for the run.
    static std::mutex* lock = new std::mutex;
    static auto* loaded = new std::map<WString, std::string>;
    // Name and type must each be one path component; a slash or a bare ".." could lead out of the
    // resource folder.
    if (name.empty() || type.empty() || name.find(u'/') != platform::WStringView::npos ||
        type.find(u'/') != platform::WStringView::npos || name == u".." || type == u"..")
        return false;
    WString path = GetVynLibDir() + u"resources/" + WString(type) + u"/" + WString(name);
    // Held across the file read, so two threads asking for the same resource load it once. A
    // missing or empty file is not remembered and is tried again next time.
    std::lock_guard<std::mutex> guard(*lock);
    auto found = loaded->find(path);
    if (found == loaded->end()) {
        std::string bytes;
        if (!platform::ReadFileBytes(path, bytes) || bytes.empty())
            return false;
        found = loaded->emplace(path, std::move(bytes)).first;
    }
    data = found->second.data();
    size = found->second.size();
    return true;
}

// --- Time and colour ---

int64_t QueryPerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t GetPerformanceFrequency() {
    return 1000000000;
}

int64_t PerfCounterToMs(int64_t counterDifference) {
    static const int64_t frequency = GetPerformanceFrequency();
    return counterDifference / (frequency / 1000); // ticks are nanoseconds: exact and free of overflow
}

// For example, 0x80112233 becomes 0x00332211.
uint32_t SwapRedBlue(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

char* WideToNarrow(char* buffer, const char16_t* text, std::size_t bufferBytes, uint32_t) {
    if (!buffer || !text)
        return nullptr;
    if (bufferBytes > 0)
        buffer[0] = 0;
    std::string narrow = platform::ToUtf8(platform::WStringView(text));
    // Counts UTF-8 bytes, not characters: a single é takes two, so it needs three with the NUL.
    // Text that does not fit is not cut short; the buffer keeps the empty string written above.
    if (narrow.size() + 1 > bufferBytes)
        return nullptr;
    std::copy(narrow.begin(), narrow.end(), buffer);
    buffer[narrow.size()] = 0;
    return buffer;
}

// --- XML ---

HRESULT LoadXML(platform::WStringView path, std::unique_ptr<pugi::xml_document>* document) {
    if (!document)
        return E_INVALIDARG;
    // Cleared before loading and filled only on success, so after a failure the caller holds null
    // and not an earlier document.
    document->reset();
    auto loaded = std::make_unique<pugi::xml_document>();
    std::string error;
    if (!platform::LoadXmlFile(path, *loaded, error)) {
        HRESULT hr = E_FAIL;
        VYN_LOG("LoadXML " << platform::ToUtf8(path) << ": " << error);
        VYN_LOG("FAILED(m_hr), hr = " << hr);
        return hr;
    }
    *document = std::move(loaded);
    return S_OK;
}

} // namespace core
