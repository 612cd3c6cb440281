/*
 * Shows a modal GTK message dialog and turns the user's choice into one of the ID constants. The
 * low four bits of type pick the buttons and the icon bit picks the picture, then a nested loop
 * runs until the response handler has written a nonzero answer. Without a display the text only
 * reaches the log and a default answer comes back.
 */
#include "ui/MessageBox.h"

#include "core/Log.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

int ShowMessageBox(platform::HWND owner, platform::WStringView text, platform::WStringView caption,
                   std::uint32_t type) {
    VYN_LOG("Message box \"" << platform::ToUtf8(caption) << "\": " << platform::ToUtf8(text));
    // The log line above comes first, so the text is kept even here. A question answers IDCANCEL,
    // which picks neither saving nor discarding.
    if (!platform::gtk::IsGtkReady())
        return (type & 0xF) == MB_YESNOCANCEL ? IDCANCEL : IDOK;
    GtkWidget* parent = owner ? platform::gtk::GetWidget(platform::GetRootWindow(owner)) : nullptr;
    // For example 0x23 & 0xF is 3, a question with three buttons, while 0x10 & 0xF is 0 and gives
    // the single OK button.
    const bool question = (type & 0xF) == MB_YESNOCANCEL;
    GtkWidget* dialog = gtk_message_dialog_new(parent && GTK_IS_WINDOW(parent) ? GTK_WINDOW(parent) : nullptr,
                                               GTK_DIALOG_MODAL,
                                               question                      ? GTK_MESSAGE_QUESTION
                                               : (type & MB_ICONINFORMATION) ? GTK_MESSAGE_INFO
                                                                             : GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", platform::ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), platform::ToUtf8(caption).c_str());
    if (question) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Don't save", IDNO);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", IDCANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), "Save", IDYES);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), IDYES);
    } else {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", IDOK);
    }
    // Zero means no answer yet. GTK's own responses, such as the one for a closed window, are
    // negative and so end the wait too.
    int answer = 0;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                         *static_cast<int*>(data) = response;
                     }),
                     &answer);
    gtk_widget_show_all(dialog);
    // A nested loop, so pages and posted messages go on while the box waits.
    platform::RunNested([&answer] { return answer != 0; });
    // The handler holds the address of the local answer, so the dialog must go before this
    // function returns.
    gtk_widget_destroy(dialog);
    if (answer <= 0) // closed by the window manager or the loop ended
        return question ? IDCANCEL : IDOK;
    return answer;
}
