// Modal GTK dialogs run while the program's loop goes on, and a question with buttons of the caller's
// choosing.
#pragma once

#include "platform/Text.h"
#include "platform/Window.h"

#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace platform::gtk {

// Shows the GtkDialog (with all its children when showAll) and runs the program's loop until it answers;
// the response (a button's answer, or a GTK_RESPONSE_* value; GTK_RESPONSE_DELETE_EVENT when closed). The
// dialog stays alive for the caller to read until EndDialogRun destroys it.
int RunDialogResponse(GtkWidget* dialog, bool showAll);
void EndDialogRun(GtkWidget* dialog);

struct ChoiceButton {
    WString label;
    int answer = 0; // positive
};

// The answer of the button chosen; closeAnswer when the window was closed or Escape pressed (or there is
// no display). The first button is the default.
int RunChoiceDialog(HWND owner, WStringView title, WStringView text, const std::vector<ChoiceButton>& buttons,
                    int closeAnswer);

} // namespace platform::gtk
