/*
 * Builds a GTK message dialog and blocks its caller in a nested event loop until the dialog
 * responds. The response handler writes into a local variable, which the loop's condition watches.
 */
#include "platform/gtk/GtkChoiceDialog.h"

#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

namespace platform::gtk {

int RunChoiceDialog(HWND owner, WStringView title, WStringView text, const std::vector<ChoiceButton>& buttons,
                    int closeAnswer) {
    if (!IsGtkReady() || buttons.empty())
        return closeAnswer;
    GtkWidget* parent = owner ? GetWidget(GetRootWindow(owner)) : nullptr;
    // The text goes through "%s" so that percent signs in it are shown as they are.
    GtkWidget* dialog = gtk_message_dialog_new(parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
                                               GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                               ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(title).c_str());
    for (const ChoiceButton& button : buttons)
        gtk_dialog_add_button(GTK_DIALOG(dialog), ToUtf8(button.label).c_str(), button.answer);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons.front().answer);
    // 0 means no response yet, so a button whose answer is 0 would not end the loop.
    int answer = 0;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                         *static_cast<int*>(data) = response;
                     }),
                     &answer);
    g_object_ref(dialog); // the window may destroy itself on a close request
    gtk_widget_show_all(dialog);
    RunNested([&answer] { return answer != 0; });
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // GTK's own responses, such as closing the window, are negative and turn into closeAnswer.
    return answer > 0 ? answer : closeAnswer;
}

} // namespace platform::gtk
