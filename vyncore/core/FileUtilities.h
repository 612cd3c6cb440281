// File and path utilities: existence and access tests, the program's folders, path parts, text files
// (with a cache that expands "#include" lines), numbered file names and file-dialog filters.
// Folder paths end in "/". Paths are platform::WString; the system sees them as UTF-8.
#pragma once

#include "com/HResult.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace core {

using platform::WString;
using platform::WStringView;

// --- Tests ---
bool FileExists(WStringView path);
bool DirExists(WStringView path);
// True when the file can be opened for writing; a missing file is not created (its folder decides).
bool HaveWriteAccessToFile(WStringView path);
// True for a path on a network file system, or one that starts with two separators.
bool IsNetworkFile(WStringView path);
// True when the program runs from a build tree (the folder above the program's holds CMakeCache.txt);
// computed once.
bool RunningFromBuildDrop();

// --- Folders ---
WString GetProcessDir();
// The folder of the vyncore library file.
WString GetVynLibDir();
// $TMPDIR or /tmp.
WString GetTempDir();
// The per-user data folder of the program ($XDG_DATA_HOME or ~/.local/share, then "vyn/"), created when
// missing (tested once per process); the temporary folder stands in when there is no user data folder
// or it cannot be made.
WString GetAppDataDir();
// The all-users data folder of the program (first of $XDG_DATA_DIRS or /usr/local/share, then "vyn/"),
// with the same fallbacks.
WString GetAllUsersAppDataDir();
// "../../ui/" under the process folder in a build tree when it exists, else "ui/" when it exists, else
// empty (and looked for again on the next call).
WString GetUIDir();
// "../../commands/" under the process folder in a build tree when it exists, else "commands/"; once.
WString GetCommandsDir();

// --- Path parts ---
WString GetFileDirectory(WStringView path);
WString GetFileFileName(WStringView path);
// There are no drive letters here: always empty.
WString GetFileDrive(WStringView path);
// The extension with its dot, lower-cased unless keepCase; empty when none.
WString GetFileExtension(WStringView path, bool keepCase = false);
WString ReplaceFileExtension(WStringView path, WStringView extension);
// The path shortened with "..." in its folder part (then in its name) to at most maxChars characters.
WString GetCompactPath(WStringView path, std::size_t maxChars);

// --- Text files ---
// UTF-16LE after an FF FE signature (only when there is more than the signature), else this platform's
// narrow encoding (UTF-8, invalid bytes taken as Latin-1). E_FAIL when that yields nothing.
HRESULT LoadTextFileFromMemory(const void* bytes, std::size_t size, WString& text);
// Reads and decodes the file; on failure the text is left unchanged.
HRESULT LoadTextFile(WStringView path, WString& text);

using TextFileMap = std::unordered_map<WString, WString>;

// The file's text through the cache (keyed by the exact path). With expandIncludes, the leading lines of
// the form  #include "name"  (between blank and "//" comment lines) are replaced by the named files' texts,
// each followed by LF, nested up to depth 10. A name is resolved beside the including file (an absolute
// name stands as it is). The returned reference stays valid while the cache holds the entry.
const WString& LoadTextFileCached(const WString& path, bool expandIncludes, TextFileMap& cache);

class TextFileCache {
public:
    const WString& LoadTextFileCachedWith(const WString& path, bool expandIncludes) {
        return LoadTextFileCached(path, expandIncludes, m_texts);
    }
    void Clear() { m_texts.clear(); }

private:
    TextFileMap m_texts;
};

// The process-wide cache of the UI's text files (the pages' fragments), made on first use and destroyed
// with the other singletons.
TextFileCache& GetTextFileCache();

// --- Numbered names ---
// The next free name after raising the name's trailing number ("a" -> "a01", "a01" -> "a02", "a9" -> "a10",
// "a007" -> "a08"); false for an empty name, a number beyond 32 bits or a name of 256 characters or more.
bool NextNumberedFileName(WStringView path, WString& out);
// The same with an injectable existence test.
bool NextNumberedFileName(WStringView path, WString& out, const std::function<bool(const WString&)>& exists);

// --- File dialogs ---
struct DialogFilter {
    WString description;      // "IGES files"
    WString pattern;          // "*.igs;*.iges"
    WString defaultExtension; // ".igs"
};

// The index of the filter last chosen (0-based), kept by the caller from one use to the next.
struct FileDialogState {
    int filterIndex = 0;
};

// Description, NUL, pattern, NUL for each filter, then one more NUL.
WString BuildDialogFilter(const DialogFilter* filters, std::size_t count);
// The name with the filter's default extension, unless it has no dot or already has one of the filter's
// extensions (compared without case).
WString ApplyFilterExtension(WStringView name, const DialogFilter& filter);

// What the dialog shows and what it gives back.
struct FileDialogRequest {
    bool save = false;
    WString path; // in: the proposed name; out: the chosen file
    const DialogFilter* filters = nullptr;
    std::size_t filterCount = 0;
    int filterIndex = 0; // in/out, 0-based
    WString title;
    bool wantReadOnly = false;
    bool readOnly = false; // out
};

// Runs the system dialog; answers false when cancelled. Set by the UI; without one every dialog cancels.
using FileDialogRunner = std::function<bool(FileDialogRequest&)>;
void SetFileDialogRunner(FileDialogRunner runner);

// Optional caller hook: sees the request before the dialog opens. With one, a chosen name without
// extension is accepted.
struct FileDialogCustomizer {
    virtual ~FileDialogCustomizer() = default;
    virtual void Prepare(FileDialogRequest& request) = 0;
};

bool ShowOpenFileDialog(WString& path, const DialogFilter* filters, std::size_t count, FileDialogState& state,
                        WStringView title, FileDialogCustomizer* customizer, bool* readOnly);
bool ShowSaveFileDialog(WString& path, const DialogFilter* filters, std::size_t count, FileDialogState& state,
                        WStringView title, FileDialogCustomizer* customizer);

} // namespace core
