/*
 * Fills its constants by static initialization, in the order they are written here. The tick count
 * is taken before the names are registered, since the private clipboard format's name and the run
 * byte are computed from it. That format is registered only after its name string is built.
 */
#include "core/RegisteredNames.h"

#include "platform/RegisteredNames.h"

#include <time.h>

#include <string>

namespace core {

uint32_t GetTickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
    return uint32_t(uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000);
}

namespace {

const uint32_t g_loadTickCount = GetTickCount();

} // namespace

// The program's fixed names first and always in this order, so that every process gives them the same
// ids; the per-run name last.
const uint32_t WM_VYNCOMPUTE = platform::RegisterWindowMessage(u"WM_VYNCOMPUTE");
const uint32_t g_msgWindowContentChanged = platform::RegisterWindowMessage(u"VynWindowContentChanged");
const uint32_t g_msgWindowDeferredContentChanged =
    platform::RegisterWindowMessage(u"VynWindowDeferredContentChanged");
const uint32_t g_msgWindowGetLayoutParent = platform::RegisterWindowMessage(u"VynWindowGetLayoutParent");
const uint32_t g_msgViewportCommand = platform::RegisterWindowMessage(u"VynViewportCommand");

const uint32_t g_cf3dmClip1 = platform::RegisterClipboardFormat(u"Rhino 1.0 3DM Clip");
const uint32_t g_cf3dmClip2 = platform::RegisterClipboardFormat(u"Rhino 2.0 3DM Clip");
const uint32_t g_cf3dmClip3 = platform::RegisterClipboardFormat(u"Rhino 3.0 3DM Clip global mem");
const uint32_t g_cf3dmClip4 = platform::RegisterClipboardFormat(u"Rhino 4.0 3DM Clip global mem");

const platform::WString g_geometryClipFormatName =
    u"Vyn geometry clip" + platform::FromUtf8(std::to_string(g_loadTickCount));
const uint32_t g_cfGeometryClip = platform::RegisterClipboardFormat(g_geometryClipFormatName);

// Bit 0 is forced on, so the byte is never 0: a count of 0x1234 gives 0x34 ^ 0x12 = 0x26, then
// 0x27.
const uint8_t g_clipboardRunByte = uint8_t((g_loadTickCount ^ (g_loadTickCount >> 8)) | 1);

} // namespace core
