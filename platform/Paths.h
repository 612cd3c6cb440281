// Folders of the program and the user, and splitting paths into their parts.
// Paths are WString inside and UTF-8 at the system boundary; the separator is "/". Folder paths returned
// here end in "/". There are no drive letters on this platform: the drive part is always empty.
#pragma once

#include "platform/Text.h"

namespace platform {

inline constexpr WChar kPathSeparator = u'/';

// The running program's file (/proc/self/exe); empty when it cannot be read.
WString GetExecutablePath();
// The folder of the running program's file.
WString GetExecutableDir();
// The file of the loaded module (program or shared library) that holds the address; empty when unknown.
WString GetModulePathOf(const void* address);

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share (home from $HOME, else the password
// database); empty when none can be had.
WString GetUserDataDir();
// The all-users data folder: the first entry of $XDG_DATA_DIRS, else /usr/local/share.
WString GetSharedDataDir();
// The temporary-files folder: $TMPDIR when it names an existing folder, else /tmp.
WString GetTempDir();

// Path parts as the run-time library splits them: drive (always empty here), folder with its final
// separator, name, extension with its dot. A name whose only dot is its first character has no extension.
struct PathParts {
    WString drive;
    WString dir;
    WString name;
    WString ext;
};
PathParts SplitPath(WStringView path);
WString MakePath(const PathParts& parts);

// Appends a separator unless the path is empty or already ends in one.
WString WithTrailingSeparator(WStringView path);

} // namespace platform
