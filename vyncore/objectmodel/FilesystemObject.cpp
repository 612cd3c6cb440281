/*
 * Answers script requests about file names by checking the arguments, passing the work to the core
 * file utilities and copying the answer into a new BSTR. Both dialog methods run through
 * RunDialog, which differs for them in one flag. Result pointers are checked first and then
 * cleared, so a call that fails later leaves null there.
 */
#include "objectmodel/FilesystemObject.h"

#include <vector>

#include "com/BStr.h"
#include "core/FileUtilities.h"

using platform::WString;
using platform::WStringView;

namespace {

// A null BSTR is a valid empty string in COM, so it becomes an empty view here and the callers
// need no null test of their own.
WStringView View(BSTR text) {
    return text ? BStrView(text) : WStringView();
}

// An empty text still yields an allocated string, so a null result can be taken as lack of memory.
// The caller owns the string.
HRESULT TextOut(BSTR* out, WStringView text) {
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// "name|pattern|name|pattern": one filter per pair; a name without its pattern is dropped.
std::vector<core::DialogFilter> ParseFilters(WStringView text) {
    std::vector<WString> parts;
    std::size_t start = 0;
    // The <= lets a trailing bar produce a last empty part: "A|*.a|" splits into "A", "*.a" and
    // "". The second test keeps an empty text from yielding one empty part.
    while (start <= text.size() && !text.empty()) {
        const std::size_t bar = text.find(u'|', start);
        const std::size_t end = bar == WStringView::npos ? text.size() : bar;
        parts.emplace_back(text.substr(start, end - start));
        if (bar == WStringView::npos)
            break;
        start = bar + 1;
    }
    std::vector<core::DialogFilter> filters;
    // Testing i + 1 drops an unpaired last part, so the three parts of "A|*.a|" give one filter. A
    // pair with both halves empty is skipped; one with a single empty half is kept.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].empty() || !parts[i + 1].empty())
            filters.push_back({parts[i], parts[i + 1], WString()});
    return filters;
}

// The chosen name is handed back as it is (no extension is required of it).
struct KeepChosenName final : core::FileDialogCustomizer {
    void Prepare(core::FileDialogRequest&) override {}
};

HRESULT RunDialog(bool save, BSTR title, BSTR filterText, BSTR* result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    std::vector<core::DialogFilter> filters = ParseFilters(View(filterText));
    // Without filters the dialog lists every file.
    if (filters.empty())
        filters.push_back({WString(), u"*", WString()});
    // The dialog gets a pointer to this local, which outlives the call. The state is local too, so
    // nothing carries over from one dialog to the next.
    KeepChosenName keep;
    core::FileDialogState state;
    WString path;
    const bool chosen =
        save ? core::ShowSaveFileDialog(path, filters.data(), filters.size(), state, View(title), &keep)
             : core::ShowOpenFileDialog(path, filters.data(), filters.size(), state, View(title), &keep,
                                        nullptr);
    // On cancel the path is ignored whatever it holds, and the script receives an empty string.
    return TextOut(result, chosen ? WStringView(path) : WStringView());
}

} // namespace

HRESULT FilesystemObject::incrementFileName(BSTR fileName, BSTR* result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // Tested after the result has been cleared, so a rejected name still leaves null in it.
    if (View(fileName).empty())
        return E_INVALIDARG;
    WString next;
    if (!core::NextNumberedFileName(View(fileName), next))
        return E_FAIL;
    return TextOut(result, next);
}

HRESULT FilesystemObject::getCompactPath(BSTR fileName, std::uint32_t numChars, BSTR* result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    const WStringView path = View(fileName);
    // The temporary string lives until the full expression ends, by which time TextOut has copied
    // it. An empty path skips the helper and gives an empty string.
    return TextOut(result, path.empty() ? WString() : core::GetCompactPath(path, numChars));
}

HRESULT FilesystemObject::getFileNameFromPath(BSTR fullPath, BSTR* result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    const WStringView path = View(fullPath);
    return TextOut(result, path.empty() ? WString() : core::GetFileFileName(path));
}

HRESULT FilesystemObject::getOpenFileName(BSTR title, BSTR filters, BSTR* result) {
    return RunDialog(false, title, filters, result);
}

HRESULT FilesystemObject::getSaveFileName(BSTR title, BSTR filters, BSTR* result) {
    return RunDialog(true, title, filters, result);
}

FilesystemObject* GetFilesystemObject() {
    // The static pointer holds its own reference, which keeps the object alive between calls. The
    // raw pointer returned adds none, so a caller that stores it must take a reference itself.
    static ComPtr<FilesystemObject> object;
    if (!object)
        object = MakeCom<FilesystemObject>();
    return object.Get();
}

// These strings are the names scripts call; they have to stay as they are even if the C++ methods
// are renamed.
VYN_DESCRIBE_INTERFACE(IVynFilesystemOM) {
    using F = IVynFilesystemOM;
    b.At(1)
        .Method<&F::incrementFileName>(u"incrementFileName")
        .Method<&F::getCompactPath>(u"getCompactPath")
        .Method<&F::getFileNameFromPath>(u"getFileNameFromPath")
        .Method<&F::getOpenFileName>(u"getOpenFileName")
        .Method<&F::getSaveFileName>(u"getSaveFileName");
}
