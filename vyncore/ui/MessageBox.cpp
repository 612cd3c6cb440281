#include "ui/MessageBox.h"

#include "core/Log.h"

int ShowMessageBox(platform::HWND, platform::WStringView text, platform::WStringView caption, std::uint32_t) {
    VYN_LOG("Message box \"" << platform::ToUtf8(caption) << "\": " << platform::ToUtf8(text));
    return IDOK;
}
