// Files and folders: existence and access tests, copying, temporary files, creating folders.
#pragma once

#include "platform/Text.h"

#include <string>

namespace platform {

// True when the path exists and is not a folder.
bool FileExists(WStringView path);
// True when the path exists and is a folder.
bool DirExists(WStringView path);
// True when the file could be opened for writing: an existing file is opened for writing (and closed at
// once); for a missing file, its folder must allow creating files. Never creates the file.
bool HaveWriteAccess(WStringView path);
// Copies the bytes; with failIfExists the target must not exist yet. The copy gets the default mode of new
// files (a read-only source gives a writable copy). A partial copy is removed.
bool CopyFile(WStringView from, WStringView to, bool failIfExists);
bool DeleteFile(WStringView path);
// Creates the folder and any missing parents; true when the folder exists afterwards.
bool CreateDirectories(WStringView path);
// Creates a new empty file named prefix + six random characters in the folder; its path, or empty.
WString CreateTempFile(WStringView dir, WStringView prefix);
// Reads the whole file; false when it cannot be opened or read.
bool ReadFileBytes(WStringView path, std::string& bytes);
// True when the path lies on a network file system (NFS, SMB/CIFS, ...) or starts with two separators.
bool IsNetworkPath(WStringView path);

} // namespace platform
