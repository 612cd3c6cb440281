// A modal question with buttons of the caller's choosing, run while the program's loop goes on.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

#include <utility>
#include <vector>

namespace platform::gtk {

struct ChoiceButton {
    WString label;
    int answer = 0; // positive
};

// The answer of the button chosen; closeAnswer when the window was closed or Escape pressed (or there is
// no display). The first button is the default.
int RunChoiceDialog(HWND owner, WStringView title, WStringView text, const std::vector<ChoiceButton>& buttons,
                    int closeAnswer);

} // namespace platform::gtk
