// Message boxes: a modal GTK dialog over the owner window while the loop keeps serving pages and
// messages; without a display the box is written to the log and answers IDOK at once.
#pragma once

#include "platform/Message.h"
#include "platform/Text.h"

#include <cstdint>

inline constexpr std::uint32_t MB_OK = 0x0;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr std::uint32_t MB_ICONERROR = 0x10;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x20;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

int ShowMessageBox(platform::HWND owner, platform::WStringView text, platform::WStringView caption,
                   std::uint32_t type);
