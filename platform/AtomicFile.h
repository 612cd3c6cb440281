// Replacing a file so that it is either what it was or wholly the new content: the new content goes into
// a unique temporary in the target's folder (mkstemp: created with O_EXCL, so a planted name or link is
// never written through), takes the target's mode, is synced and renamed over the target. A target that
// is a symbolic link is written through to the file it names, the link kept. On any failure (a full
// disk, a folder without write access) the temporary is removed and the target stays byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The file a write to path lands in: path itself, or the file its symbolic links name.
std::string ResolveWriteTarget(const std::string& path);

// A new, empty, private (0600) temporary file beside the target of path; its path, or empty (errno set).
std::string CreateTemporaryBeside(const std::string& path);

// Makes the temporary (from CreateTemporaryBeside, written by anyone) the file at path: mode of the
// existing target (else the default of a new file), fsync, rename, fsync of the folder. False with a
// message, the temporary removed and the target untouched, on failure.
bool ReplaceWithTemporary(const std::string& temporary, const std::string& path, std::string* error);

// Removes a temporary that is not to be used.
void DiscardTemporary(const std::string& temporary);

// The three steps for bytes in memory.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

} // namespace platform
