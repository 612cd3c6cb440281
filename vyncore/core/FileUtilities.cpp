/*
 * Finds the program's folders, takes paths apart, loads text files, picks free numbered names and
 * runs the open and save dialogs, with the platform layer doing the system calls. Several folder
 * answers are kept in function statics, and FolderLock guards those that can still change after
 * the first call. Cached text loading runs from LoadTextFileCached through LoadTextFileCachedAt,
 * which calls itself for includes, down to LoadTextFileFromMemory for decoding. Both dialogs go
 * through ShowFileDialog, which returns false until SetFileDialogRunner has supplied a runner.
 */
#include "core/FileUtilities.h"

#include "core/Singletons.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <climits>
#include <mutex>
#include <set>

namespace core {

namespace {

constexpr HRESULT kFileNotFound = MakeHResult(0x80070002u); // HRESULT of "file not found"

// The mutex is never freed, so code that runs during process exit can still take it.
std::mutex& FolderLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// The program folder below the base, created when missing (tested once per process and path).
WString ProgramDataDir(const WString& base) {
    static auto* madeDirs = new std::set<WString>;
    WString dir;
    if (!base.empty())
        dir = platform::WithTrailingSeparator(base) + u"vyn/";
    std::lock_guard<std::mutex> lock(FolderLock());
    // Only a folder that was made or found is remembered, so a failed creation is tried again on
    // the next call. An empty base or a failure falls through to the temporary folder.
    if (!dir.empty() && (madeDirs->count(dir) || platform::CreateDirectories(dir))) {
        madeDirs->insert(dir);
        return dir;
    }
    WString temp = platform::GetTempDir();
    return temp.empty() ? WString(u"/") : temp;
}

// substr stops at the end of the text, so a text shorter than the prefix just compares unequal.
bool StartsWith(WStringView text, WStringView prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

bool FileExists(WStringView path) {
    return platform::FileExists(path);
}
bool DirExists(WStringView path) {
    return platform::DirExists(path);
}
bool HaveWriteAccessToFile(WStringView path) {
    return platform::HaveWriteAccess(path);
}
bool IsNetworkFile(WStringView path) {
    return platform::IsNetworkPath(path);
}

bool RunningFromBuildDrop() {
    // The name is simply appended, so GetProcessDir has to end in a separator. The answer is
    // worked out once and kept.
    static const bool fromBuild = FileExists(GetProcessDir() + u"../CMakeCache.txt");
    return fromBuild;
}

WString GetProcessDir() {
    return platform::GetExecutableDir();
}

WString GetVynLibDir() {
    // Uses this function's own address to find the module that contains it, which need not be the
    // executable.
    return platform::SplitPath(platform::GetModulePathOf(reinterpret_cast<const void*>(&GetVynLibDir))).dir;
}

WString GetTempDir() {
    return platform::GetTempDir();
}

WString GetAppDataDir() {
    return ProgramDataDir(platform::GetUserDataDir());
}

WString GetAllUsersAppDataDir() {
    return ProgramDataDir(platform::GetSharedDataDir());
}

WString GetUIDir() {
    static WString* uiDir = new WString;
    std::lock_guard<std::mutex> lock(FolderLock());
    // Only a folder that was found is kept; while there is none the result is empty and the next
    // call looks again. FolderLock is held and not recursive, so nothing called here may take it.
    if (uiDir->empty()) {
        WString processDir = GetProcessDir();
        if (RunningFromBuildDrop() && DirExists(processDir + u"../../ui/"))
            *uiDir = processDir + u"../../ui/";
        else if (DirExists(processDir + u"ui/"))
            *uiDir = processDir + u"ui/";
    }
    return *uiDir;
}

// Unlike GetUIDir this settles on the first call, and the fallback folder is returned without
// testing that it exists.
WString GetCommandsDir() {
    static const WString commandsDir = [] {
        WString processDir = GetProcessDir();
        if (RunningFromBuildDrop() && DirExists(processDir + u"../../commands/"))
            return processDir + u"../../commands/";
        return processDir + u"commands/";
    }();
    return commandsDir;
}

WString GetFileDirectory(WStringView path) {
    platform::PathParts parts = platform::SplitPath(path);
    return parts.drive + parts.dir;
}

WString GetFileFileName(WStringView path) {
    platform::PathParts parts = platform::SplitPath(path);
    return parts.name + parts.ext;
}

WString GetFileDrive(WStringView path) {
    return platform::SplitPath(path).drive;
}

WString GetFileExtension(WStringView path, bool keepCase) {
    WString extension = platform::SplitPath(path).ext;
    return keepCase ? extension : platform::ToLower(extension);
}

WString ReplaceFileExtension(WStringView path, WStringView extension) {
    platform::PathParts parts = platform::SplitPath(path);
    parts.ext = WString(extension);
    return platform::MakePath(parts);
}

WString GetCompactPath(WStringView path, std::size_t maxChars) {
    if (path.size() <= maxChars)
        return WString(path);
    const WStringView ellipsis = u"...";
    WString name = GetFileFileName(path);
    WString dir = GetFileDirectory(path);
    // Keep the start of the folder and the whole name: "/home/us.../name.txt".
    if (!dir.empty() && name.size() + ellipsis.size() + 1 <= maxChars) {
        // With maxChars 20, "/home/user/project/name.txt" has a name of 8, so keep is 20 - 8 - 3 -
        // 1 = 8 and the result is "/home/us.../name.txt", exactly 20 long.
        std::size_t keep = maxChars - name.size() - ellipsis.size() - 1;
        return dir.substr(0, keep) + WString(ellipsis) + u"/" + name;
    }
    // Without this the subtraction below would wrap around for a limit under 3; a limit of 2 gives
    // "..".
    if (maxChars <= ellipsis.size())
        return WString(ellipsis.substr(0, maxChars));
    return name.substr(0, maxChars - ellipsis.size()) + WString(ellipsis);
}

HRESULT LoadTextFileFromMemory(const void* bytes, std::size_t size, WString& text) {
    if (!bytes && size)
        return E_INVALIDARG;
    const auto* data = static_cast<const uint8_t*>(bytes);
    WString result;
    // FF FE marks little-endian UTF-16; everything else is read as UTF-8. Six bytes hold two units
    // after the mark, and an odd last byte is dropped. Joining the bytes by hand makes the result
    // independent of the machine's byte order.
    if (size > 2 && data[0] == 0xFF && data[1] == 0xFE) {
        std::size_t units = size / 2 - 1;
        result.resize(units);
        for (std::size_t i = 0; i < units; ++i)
            result[i] = platform::WChar(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    } else {
        result = platform::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    // An empty result counts as a failure, also for a null pointer with size 0. text is replaced
    // only on success.
    if (result.empty())
        return E_FAIL;
    text.swap(result);
    return S_OK;
}

// Tells the failures apart: a missing file, one that can't be read, and one that is empty each
// give their own code.
HRESULT LoadTextFile(WStringView path, WString& text) {
    if (!FileExists(path))
        return kFileNotFound;
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return E_ACCESSDENIED;
    if (bytes.empty())
        return E_FAIL;
    return LoadTextFileFromMemory(bytes.data(), bytes.size(), text);
}

namespace {

// The quoted name of an include line ("#include", blanks, a double quote, the name, a double quote).
bool ParseIncludeLine(WStringView trimmed, WString& name) {
    const WStringView keyword = u"#include";
    if (!StartsWith(trimmed, keyword))
        return false;
    WStringView rest = trimmed.substr(keyword.size());
    // At least one blank must follow the keyword, and only the double-quoted form is accepted.
    // Text after the closing quote is ignored.
    if (rest.empty() || (rest.front() != u' ' && rest.front() != u'\t'))
        return false;
    while (!rest.empty() && (rest.front() == u' ' || rest.front() == u'\t'))
        rest.remove_prefix(1);
    if (rest.empty() || rest.front() != u'"')
        return false;
    rest.remove_prefix(1);
    std::size_t close = rest.find(u'"');
    if (close == WStringView::npos || close == 0)
        return false;
    name = WString(rest.substr(0, close));
    return true;
}

// Entries are keyed by path alone, so the first load of a path decides whether its includes are
// expanded. A file reached at depth 10 is cached without expanding its own.
const WString& LoadTextFileCachedAt(const WString& path, bool expandIncludes, TextFileMap& cache, int depth) {
    if (auto found = cache.find(path); found != cache.end())
        return found->second;
    // The raw text goes into the cache before the includes are followed. A file that includes
    // itself, directly or through others, therefore finds this entry and the recursion ends. A
    // file that fails to load is remembered as empty.
    WString& entry = cache[path];
    WString text;
    LoadTextFile(path, text);
    entry = text;
    if (!expandIncludes || depth >= 10)
        return entry;

    std::vector<WString> names;
    std::size_t pos = 0;
    // Walks the leading block of blank lines, "//" lines and includes, and leaves pos at the start
    // of the first line that is none of these.
    for (;;) {
        std::size_t end = text.find(u'\n', pos);
        if (end == WString::npos)
            break; // the part after the last LF is not looked at
        WString line = platform::Trim(WStringView(text).substr(pos, end - pos));
        WString name;
        if (line.empty() || StartsWith(line, u"//")) {
        } else if (ParseIncludeLine(line, name)) {
            names.push_back(name);
        } else {
            break;
        }
        pos = end + 1;
    }
    if (names.empty())
        return entry;

    WString folder = GetFileDirectory(path);
    WString expanded;
    for (const WString& name : names) {
        // A name starting with the separator is taken as it stands; others are relative to the
        // folder of the including file, not of the outermost one.
        WString resolved = !name.empty() && name.front() == platform::kPathSeparator ? name : folder + name;
        expanded += LoadTextFileCachedAt(resolved, true, cache, depth + 1);
        // Keeps the last line of one included text from running into the next text.
        expanded += u'\n';
    }
    // Only the text from pos on is kept, so the comment and blank lines among the includes are
    // dropped with them.
    expanded.append(text, pos);
    // The reference stays valid: the map's nodes do not move when it grows.
    entry = std::move(expanded);
    return entry;
}

} // namespace

const WString& LoadTextFileCached(const WString& path, bool expandIncludes, TextFileMap& cache) {
    return LoadTextFileCachedAt(path, expandIncludes, cache, 0);
}

// The pointer is nulled on destruction, so a later call builds and registers a new cache.
// References obtained earlier, including those to cached texts, end with the old one.
TextFileCache& GetTextFileCache() {
    static TextFileCache* cache = nullptr;
    if (!cache) {
        cache = new TextFileCache();
        SingletonObjectRegistry::RegisterObject([] {
            delete cache;
            cache = nullptr;
        });
    }
    return *cache;
}

bool NextNumberedFileName(WStringView path, WString& out, const std::function<bool(const WString&)>& exists) {
    platform::PathParts parts = platform::SplitPath(path);
    if (parts.name.empty())
        return false;
    for (;;) {
        WString& name = parts.name;
        std::size_t digits = 0;
        while (digits < name.size() && name[name.size() - 1 - digits] >= u'0' &&
               name[name.size() - 1 - digits] <= u'9')
            ++digits;
        // "part09" becomes "part10" and "part3" becomes "part04", as a single digit is padded to
        // two. A name without final digits gets "01".
        if (digits > 0) {
            std::string number = platform::ToUtf8(WStringView(name).substr(name.size() - digits));
            errno = 0;
            char* stop = nullptr;
            long long value = std::strtoll(number.c_str(), &stop, 10);
            // Refuses numbers that overflow the conversion or whose successor would exceed
            // INT_MAX.
            if (errno != 0 || value >= INT_MAX)
                return false;
            std::string next = std::to_string(value + 1);
            if (next.size() == 1)
                next.insert(next.begin(), '0');
            name.replace(name.size() - digits, digits, platform::FromUtf8(next));
        } else {
            name += u"01";
        }
        // Each pass raises the number, so the loop ends at a free name or at one of the limits;
        // out is set only for a free name.
        if (name.size() >= 256)
            return false;
        WString candidate = platform::MakePath(parts);
        if (!exists(candidate)) {
            out = candidate;
            return true;
        }
    }
}

bool NextNumberedFileName(WStringView path, WString& out) {
    return NextNumberedFileName(path, out, [](const WString& candidate) { return FileExists(candidate); });
}

// Gives the Windows filter layout, with a zero after each string and one more at the end: "Text",
// 0, "*.txt", 0, 0. The zeros are part of the string, so its length must be used, not a search for
// the first zero.
WString BuildDialogFilter(const DialogFilter* filters, std::size_t count) {
    WString text;
    for (std::size_t i = 0; filters && i < count; ++i) {
        text += filters[i].description;
        text.push_back(0);
        text += filters[i].pattern;
        text.push_back(0);
    }
    text.push_back(0);
    return text;
}

WString ApplyFilterExtension(WStringView name, const DialogFilter& filter) {
    if (name.find(u'.') == WStringView::npos)
        return WString(name);
    WString extension = GetFileExtension(name, true);
    WStringView patterns = filter.pattern;
    while (!patterns.empty()) {
        std::size_t semicolon = patterns.find(u';');
        WStringView pattern = patterns.substr(0, semicolon);
        // substr(1) drops the "*" of "*.txt" to leave ".txt" for comparison; on an empty pattern
        // it would throw, hence the test first.
        if (!pattern.empty() && platform::EqualsNoCase(pattern.substr(1), extension))
            return WString(name);
        patterns = semicolon == WStringView::npos ? WStringView() : patterns.substr(semicolon + 1);
    }
    platform::PathParts parts = platform::SplitPath(name);
    parts.ext = filter.defaultExtension;
    return platform::MakePath(parts);
}

namespace {

FileDialogRunner& DialogRunner() {
    static auto* runner = new FileDialogRunner;
    return *runner;
}

bool ShowFileDialog(bool save, WString& path, const DialogFilter* filters, std::size_t count,
                    FileDialogState& state, WStringView title, FileDialogCustomizer* customizer,
                    bool* readOnly) {
    if (!filters || count == 0)
        return false;
    // An index left over from a longer filter list falls back to the first filter, even if the
    // dialog is cancelled afterwards.
    if (state.filterIndex < 0 || std::size_t(state.filterIndex) >= count)
        state.filterIndex = 0;
    FileDialogRequest request;
    request.save = save;
    if (!path.empty())
        request.path = ApplyFilterExtension(path, filters[state.filterIndex]).substr(0, 259);
    request.filters = filters;
    request.filterCount = count;
    request.filterIndex = state.filterIndex;
    request.title = WString(title.substr(0, 1023));
    request.wantReadOnly = !save && readOnly;
    // Comes after the request is filled in and before the runner sees it, so the customizer works
    // on the complete request.
    if (customizer)
        customizer->Prepare(request);
    FileDialogRunner& runner = DialogRunner();
    if (!runner || !runner(request))
        return false;
    path = request.path;
    // The index that comes back is checked again before it is stored, as it selects from filters
    // on the next call.
    state.filterIndex =
        request.filterIndex >= 0 && std::size_t(request.filterIndex) < count ? request.filterIndex : 0;
    if (!save && readOnly)
        *readOnly = request.readOnly;
    // Without a customizer a name lacking an extension makes the call return false, though path
    // and state have been updated by then.
    if (!customizer) {
        WString extension = GetFileExtension(path);
        if (extension.empty() || extension == u".")
            return false;
    }
    return true;
}

} // namespace

// Replaces the runner for both dialogs; an empty one makes them return false.
void SetFileDialogRunner(FileDialogRunner runner) {
    DialogRunner() = std::move(runner);
}

bool ShowOpenFileDialog(WString& path, const DialogFilter* filters, std::size_t count, FileDialogState& state,
                        WStringView title, FileDialogCustomizer* customizer, bool* readOnly) {
    return ShowFileDialog(false, path, filters, count, state, title, customizer, readOnly);
}

bool ShowSaveFileDialog(WString& path, const DialogFilter* filters, std::size_t count, FileDialogState& state,
                        WStringView title, FileDialogCustomizer* customizer) {
    return ShowFileDialog(true, path, filters, count, state, title, customizer, nullptr);
}

} // namespace core
