/*
 * SendMail builds an argument vector from the mail, starts the configured program with it, waits
 * for it to exit and takes exit code 0 as success. Each text is an argument of its own, so spaces
 * and quotes need no escaping.
 */
#include "core/MailReport.h"

#include "core/Log.h"

#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace core {

namespace {

std::string& MailProgram() {
    static std::string program = "xdg-email";
    return program;
}

} // namespace

void SetMailProgram(const std::string& program) {
    MailProgram() = program;
}

const std::string& GetMailProgram() {
    return MailProgram();
}

bool SendMail(const platform::WString& to, const platform::WString& subject, const platform::WString& body,
              const platform::WString& attachmentPath, bool /*showDialog*/) {
    const std::string recipient = platform::ToUtf8(to);
    // The recipient is the one argument that is not behind an option: it must not read as one.
    if (recipient.empty() || recipient.front() == '-')
        return false;
    std::vector<std::string> args{
        MailProgram(), "--utf8", "--subject", platform::ToUtf8(subject), "--body", platform::ToUtf8(body)};
    if (!attachmentPath.empty()) {
        std::error_code ec;
        const std::filesystem::path attachment =
            std::filesystem::absolute(platform::ToUtf8(attachmentPath), ec);
        // An absolute path begins with "/", so it can't read as an option either.
        if (ec || !std::filesystem::is_regular_file(attachment, ec))
            return false;
        args.push_back("--attach");
        args.push_back(attachment.string());
    }
    args.push_back(recipient);

    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change from here on.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        VYN_LOG("Cannot start the mail program " << MailProgram() << ", error " << rc);
        return false;
    }
    int status = 0;
    // A signal may interrupt the wait; it is then repeated, so that the child is still collected
    // and its status known.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace core
