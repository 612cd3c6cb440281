// Names registered when vyncore loads: window messages and clipboard formats (equal in every process of
// the program that registers the same texts), the per-run clipboard byte, and fixed texts.
#pragma once

#include "platform/Text.h"

#include <cstdint>

namespace core {

// Registered window messages.
extern const uint32_t WM_VYNCOMPUTE;                     // "WM_VYNCOMPUTE"
extern const uint32_t g_msgWindowContentChanged;         // "VynWindowContentChanged"
extern const uint32_t g_msgWindowDeferredContentChanged; // "VynWindowDeferredContentChanged"
extern const uint32_t g_msgWindowGetLayoutParent;        // "VynWindowGetLayoutParent"
extern const uint32_t g_msgViewportCommand;              // "VynViewportCommand"

// Clipboard formats of 3DM data put there by other programs (paste only), in paste order of preference
// below: 3.0, 4.0, 2.0, 1.0.
extern const uint32_t g_cf3dmClip1; // "Rhino 1.0 3DM Clip"
extern const uint32_t g_cf3dmClip2; // "Rhino 2.0 3DM Clip"
extern const uint32_t g_cf3dmClip3; // "Rhino 3.0 3DM Clip global mem"
extern const uint32_t g_cf3dmClip4; // "Rhino 4.0 3DM Clip global mem"
// The private format of this run: "Vyn geometry clip" followed by the tick count at load.
extern const uint32_t g_cfGeometryClip;
extern const platform::WString g_geometryClipFormatName;
// Combined with every byte of the private clipboard data, so that only this run reads it back.
extern const uint8_t g_clipboardRunByte;

// The milliseconds since the system started, as a 32-bit count.
uint32_t GetTickCount();

// The names of the standard views.
inline constexpr const char16_t* kStandardViewNames[] = {u"Top",   u"Bottom", u"Left", u"Right",
                                                         u"Front", u"Back",   u"3D"};

// Class ids of the program's 3DM user data.
inline constexpr const char* kUuidUserDataClassId = "BF9D774C-B90C-4419-AA63-F39827CC72E2";
inline constexpr const char* kOuterShellUserDataClassId = "E461FBFC-C056-4f84-ACA6-73E37F8698E3";
inline constexpr const char* kCavityUserDataClassId = "F155C8D1-8E73-4012-9624-CAF6F65E0180";
inline constexpr const char* kFlagsUserDataClassId = "D0D33C41-9A63-4020-AD1D-9A56A7B809AA";
inline constexpr const char* kHistoryUserDataClassId = "4883A0CF-967D-4316-ABBB-B3DEDB9681CC";
inline constexpr const char* kObjectStateUserDataClassId = "1FB26AE4-08EE-4183-A36A-91F7C52595DE";

} // namespace core
