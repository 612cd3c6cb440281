/*
 * Runs GTK's file and colour choosers as blocking calls. Each function fills its dialog from the
 * caller's arguments, connects a response handler that writes into a local variable, shows the
 * dialog and waits in RunNested until that variable is set, so the program goes on handling events
 * meanwhile. The nested loop may also end without a response, which counts as a cancel. The
 * caller's arguments are written only after the user accepted, so a cancelled dialog leaves them
 * as they were.
 */
#include "platform/gtk/GtkFileDialogs.h"

#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace platform::gtk {

namespace {

// An owner may be a child control, so the dialog is parented to its root window. Null (no owner,
// or a root without a GtkWindow) gives a dialog without a parent.
GtkWindow* ParentOf(HWND owner) {
    GtkWidget* widget = owner ? GetWidget(GetRootWindow(owner)) : nullptr;
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// "*.igs" as "*.[iI][gG][sS]": the desktop's patterns are case sensitive.
std::string CaseFreePattern(const WString& pattern) {
    std::string out;
    for (char c : ToUtf8(pattern)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out += '[';
            out += char(std::tolower(u));
            out += char(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// Only a dot in the last path component counts: in "/a.b/part" the dot at 2 lies before the slash
// at 4, so there is no extension.
bool HasExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < path.size();
}

} // namespace

bool RunFileChooser(FileChooserRequest& request) {
    if (!IsGtkReady())
        return false;
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : ToUtf8(request.title).c_str(), ParentOf(request.owner),
        request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Filled in the order of request.filters, so a position here is also a filterIndex. The
    // pointers are borrowed and stay valid while the chooser lives.
    std::vector<GtkFileFilter*> filters;
    for (const FileChooserFilter& row : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, ToUtf8(row.description).c_str());
        for (const WString& pattern : row.patterns)
            gtk_file_filter_add_pattern(filter, CaseFreePattern(pattern).c_str());
        gtk_file_chooser_add_filter(chooser, filter); // the chooser holds it
        filters.push_back(filter);
    }
    if (request.filterIndex >= 0 && std::size_t(request.filterIndex) < filters.size())
        gtk_file_chooser_set_filter(chooser, filters[std::size_t(request.filterIndex)]);
    if (!request.path.empty()) {
        const std::string path = ToUtf8(request.path);
        // "/home/part.igs" gives the folder "/home" and the name "part.igs". For a file directly
        // under the root the slash is at 0; one character is kept so that the folder is "/" and
        // not empty.
        const std::size_t slash = path.find_last_of('/');
        if (slash != std::string::npos)
            gtk_file_chooser_set_current_folder(chooser, path.substr(0, slash == 0 ? 1 : slash).c_str());
        if (request.save)
            gtk_file_chooser_set_current_name(
                chooser, (slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
    }
    if (request.wantReadOnly)
        gtk_file_chooser_add_choice(chooser, "readonly", "Open as read-only", nullptr, nullptr);

    // The flag, not the response value, ends the wait; afterwards it tells an answer from a loop
    // that ended without one.
    struct Answer {
        int response = 0;
        bool done = false;
    } answer;
    g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer data) {
                         auto* a = static_cast<Answer*>(data);
                         a->response = response;
                         a->done = true;
                     }),
                     &answer);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    // The program's loop runs on while the dialog waits.
    RunNested([&answer] { return answer.done; });
    bool ok = false;
    if (answer.done && answer.response == GTK_RESPONSE_ACCEPT) {
        // The string is newly allocated and must be freed here. It is null when the selection has
        // no local path, and then the call fails although the user accepted.
        if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
            std::string path = file;
            g_free(file);
            // The index is updated first because the default extension below is taken from it. A
            // filter not found in the list leaves it unchanged.
            GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
            const auto at = std::find(filters.begin(), filters.end(), chosen);
            if (at != filters.end())
                request.filterIndex = int(at - filters.begin());
            if (request.save && !HasExtension(path) && request.filterIndex >= 0 &&
                std::size_t(request.filterIndex) < request.filters.size())
                path += ToUtf8(request.filters[std::size_t(request.filterIndex)].defaultExtension);
            request.path = FromUtf8(path);
            if (request.wantReadOnly) {
                const char* choice = gtk_file_chooser_get_choice(chooser, "readonly");
                request.readOnly = choice && std::string(choice) == "true";
            }
            ok = true;
        }
    }
    if (!answer.done)
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
    g_object_unref(native);
    return ok;
}

bool RunColorChooser(HWND owner, std::uint32_t& color, std::uint32_t customColors[16]) {
    if (!IsGtkReady())
        return false;
    GtkWidget* dialog = gtk_color_chooser_dialog_new(nullptr, ParentOf(owner));
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    const auto toRgba = [](std::uint32_t rgb) {
        return GdkRGBA{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
    };
    std::vector<GdkRGBA> custom;
    for (int i = 0; customColors && i < 16; ++i)
        if (customColors[i] != 0)
            custom.push_back(toRgba(customColors[i]));
    if (!custom.empty())
        gtk_color_chooser_add_palette(chooser, GTK_ORIENTATION_HORIZONTAL, int(custom.size()),
                                      int(custom.size()), custom.data());
    // Zero leaves the chooser at its own initial colour, so black is not preselected.
    if (color != 0) {
        const GdkRGBA initial = toRgba(color);
        gtk_color_chooser_set_rgba(chooser, &initial);
    }
    // Zero means no answer yet, so the handler turns a response of 0 into a cancel; otherwise the
    // wait would not end.
    int response = 0;
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint r, gpointer data) {
                         *static_cast<int*>(data) = r == 0 ? GTK_RESPONSE_CANCEL : r;
                     }),
                     &response);
    g_object_ref(dialog); // the window may destroy itself on a close request
    gtk_widget_show(dialog);
    RunNested([&response] { return response != 0; });
    bool ok = false;
    if (response == GTK_RESPONSE_OK) {
        GdkRGBA chosen;
        gtk_color_chooser_get_rgba(chooser, &chosen);
        // Adding 0.5 rounds to the nearest step: 128 goes in as 128/255 and comes back as 128.5,
        // cut to 128.
        const auto channel = [](double v) { return std::uint32_t(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
        color = (channel(chosen.red) << 16) | (channel(chosen.green) << 8) | channel(chosen.blue);
        // A new colour moves the others back by one and takes slot 0, and the one in slot 15 drops
        // out. A colour already listed leaves the order alone.
        if (customColors && std::find(customColors, customColors + 16, color) == customColors + 16) {
            std::move_backward(customColors, customColors + 15, customColors + 16);
            customColors[0] = color;
        }
        ok = true;
    }
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    return ok;
}

} // namespace platform::gtk
