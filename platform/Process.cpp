/*
 * Rebuilds a Windows-style command line from the process's arguments, splits such a line again,
 * and opens files with the desktop's default application. GetCommandLineW and CommandLineToArgvW
 * are counterparts: quoting on one side has to follow the backslash and quote rules that the other
 * side parses, and both treat the program name separately from the arguments.
 */
#include "platform/Process.h"

#include <fstream>
#include <gio/gio.h>
#include <iterator>
#include <unistd.h>

namespace platform {

namespace {
bool IsBlank(WChar c) {
    return c == u' ' || c == u'\t';
}
} // namespace

WString GetProgramPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    return FromUtf8(std::string_view(buffer, static_cast<std::size_t>(n)));
}

WString QuoteCommandLineArgument(WStringView argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == WStringView::npos)
        return WString(argument);
    WString out = u"\"";
    std::size_t backslashes = 0;
    for (WChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            out.append(backslashes * 2 + 1, u'\\');
        else
            out.append(backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

WString GetCommandLineW() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WString line;
    std::size_t start = 0;
    bool first = true;
    // Arguments in /proc/self/cmdline each end in a zero byte, so two in a row mark an empty
    // argument, which is kept.
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        WString arg = FromUtf8(std::string_view(raw).substr(start, end - start));
        if (first) {
            // The program name is read without escapes, so a quote in it cannot be written: it is left
            // out (GetProgramPath has the name as it is), and the arguments keep their places. Quoted
            // only around blanks.
            std::erase(arg, u'"');
            line = arg.find_first_of(u" \t") == WString::npos ? arg : u"\"" + arg + u"\"";
            first = false;
        } else {
            line += u' ';
            line += QuoteCommandLineArgument(arg);
        }
        start = end + 1;
    }
    return line;
}

std::vector<WString> CommandLineToArgvW(WStringView s) {
    std::vector<WString> args;
    const std::size_t n = s.size();
    std::size_t i = 0;
    if (n == 0) {
        args.push_back(GetProgramPath());
        return args;
    }
    // Backslashes are ordinary characters in the program name, and a quote counts only at the very
    // start.
    WString program;
    if (s[0] == u'"') {
        for (i = 1; i < n && s[i] != u'"'; ++i)
            program += s[i];
        if (i < n)
            ++i; // the closing quote
    } else {
        for (; i < n && !IsBlank(s[i]); ++i)
            program += s[i];
    }
    args.push_back(program);
    while (i < n && IsBlank(s[i]))
        ++i;
    while (i < n) {
        WString arg;
        int quotes = 0; // odd: inside a quoted part
        std::size_t backslashes = 0;
        while (i < n) {
            WChar c = s[i];
            if (IsBlank(c) && (quotes & 1) == 0)
                break;
            if (c == u'\\') {
                arg += c;
                ++backslashes;
                ++i;
            } else if (c == u'"') {
                // The backslashes are already in arg, so half are removed here. Two before a quote
                // leave one, and the quote opens or closes a part; three leave one followed by a
                // literal quote, since the odd one is removed as the escape.
                if ((backslashes & 1) == 0) {
                    arg.erase(arg.size() - backslashes / 2);
                    ++quotes;
                } else {
                    arg.erase(arg.size() - backslashes / 2 - 1);
                    arg += u'"';
                }
                ++i;
                backslashes = 0;
                // Runs of quotes: the third of a run gives a literal quote.
                while (i < n && s[i] == u'"') {
                    // In "a""b the opening quote makes the count 1, the one after a makes it 2 and
                    // the next 3: a literal quote is added and b stands outside quotes.
                    if (++quotes == 3) {
                        arg += u'"';
                        quotes = 0;
                    }
                    ++i;
                }
                // A closed part starts the count afresh, so the next opening quote is number one
                // again.
                if (quotes == 2)
                    quotes = 0;
            } else {
                arg += c;
                backslashes = 0;
                ++i;
            }
        }
        args.push_back(std::move(arg));
        while (i < n && IsBlank(s[i]))
            ++i;
    }
    return args;
}

bool ShellOpenFile(WStringView path) {
    std::string narrow = ToUtf8(path);
    // Needs an absolute path; a relative one yields no URI and the call returns false.
    gchar* uri = g_filename_to_uri(narrow.c_str(), nullptr, nullptr);
    if (!uri)
        return false;
    GError* error = nullptr;
    gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    if (error)
        g_error_free(error);
    g_free(uri);
    return ok;
}

} // namespace platform
