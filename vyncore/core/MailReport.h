// Mail through the desktop's mail client: "xdg-email" with the recipient, subject, body and one attachment,
// started with an argument vector (no shell).
#pragma once

#include "platform/Text.h"

#include <string>

namespace core {

// Hands one mail to the desktop's mail client; true when the client took it. The mail window is always
// shown on this platform (the client has no silent mode); showDialog is kept for the callers.
// An empty attachment path sends the mail without files. False when the client is missing or fails, or
// when the recipient or the attachment is not usable (a recipient that looks like an option, a missing
// attachment file).
bool SendMail(const platform::WString& to, const platform::WString& subject, const platform::WString& body,
              const platform::WString& attachmentPath, bool showDialog);

// The program that SendMail runs, looked up in PATH when it has no "/"; "xdg-email" unless changed.
void SetMailProgram(const std::string& program);
const std::string& GetMailProgram();

} // namespace core
