// Message boxes. Without a display the box is written to the log and answers IDOK at once.
#pragma once

#include "platform/Message.h"
#include "platform/Text.h"

#include <cstdint>

inline constexpr std::uint32_t MB_OK = 0x0;
inline constexpr std::uint32_t MB_ICONERROR = 0x10;
inline constexpr int IDOK = 1;

int ShowMessageBox(platform::HWND owner, platform::WStringView text, platform::WStringView caption,
                   std::uint32_t type);
