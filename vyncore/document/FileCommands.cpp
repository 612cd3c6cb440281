/*
 * Runs the document's file commands (new, open, import, save, numbered save and export) and their
 * script entry points. A command takes a path or asks for one with a dialog, picks a reader or
 * writer from the extension, and leaves through Finish, which records the last error. A false
 * result with an empty message stands for a cancelled command, and the script functions rely on
 * that to choose between S_OK and E_FAIL. Opening replaces the document, so it asks about unsaved
 * changes first and clears undo once the new contents are in.
 */
#include "document/FileCommands.h"

#include <cstdio>

#include "core/FileTypes.h"
#include "core/Log.h"
#include "core/StdioFile.h"
#include "core/StringsTable.h"
#include "document/DocumentServices.h"
#include "document/FileWriters.h"
#include "document/GeometryDatabase.h"
#include "document/ImportAiFile.h"
#include "document/ImportKitFile.h"
#include "document/Reader3dm.h"
#include "document/StyleList.h"
#include "document/Styles.h"
#include "document/UndoManager.h"
#include "document/Writer3dm.h"
#include "geometry/GeomObjectBase.h"

namespace {

using platform::WString;
using platform::WStringView;

// The outcome of the latest command, kept for callers that pass no error pointer, as the script
// functions do. A notice is separate from an error: a command can succeed and still leave one.
std::string g_lastError;
std::string g_lastNotice;

// Keeps and logs what a reader said of a file that ended early.
void Notice(const std::string& notice, WStringView path) {
    // Stored even when empty, so a clean read replaces whatever an earlier file left here.
    g_lastNotice = notice;
    if (!notice.empty())
        VYN_LOG(platform::ToUtf8(path) << ": " << notice);
}
SaveChangesPrompt g_saveChangesPrompt;

// One dialog state per call site, for the program's life.
core::FileDialogState g_openState, g_importState, g_saveAsState, g_exportState, g_getOpenState,
    g_getSaveState;

const core::DialogFilter kOpenRows[] = {
    {u"IGES (*.igs; *.iges)", u"*.igs;*.iges", u".igs"},
    {u"SAT (*.sat)", u"*.sat", u".sat"},
    {u"STEP (*.stp; *.step)", u"*.stp;*.step", u".stp"},
    {u"Illustrator (*.ai; *.eps; *.pdf)", u"*.ai;*.eps;*.pdf", u".ai"},
};
const core::DialogFilter kSaveRows[] = {
    {u"IGES (*.igs; *.iges)", u"*.igs;*.iges", u".igs"},
    {u"SAT (*.sat)", u"*.sat", u".sat"},
    {u"STEP (*.stp; *.step)", u"*.stp;*.step", u".stp"},
    {u"Wavefront OBJ (*.obj)", u"*.obj", u".obj"},
    {u"STL (*.stl)", u"*.stl", u".stl"},
    {u"3DS (*.3ds)", u"*.3ds", u".3ds"},
    {u"LWO (*.lwo)", u"*.lwo", u".lwo"},
    {u"FBX (*.fbx)", u"*.fbx", u".fbx"},
    {u"SketchUp SKP (*.skp)", u"*.skp", u".skp"},
    {u"Illustrator (*.ai)", u"*.ai", u".ai"},
};
// Kept out of the two tables because it is added after the exclusions are applied, so the
// document's own format stays on offer whatever the settings exclude.
const core::DialogFilter k3dmRow = {u"OpenNURBS 3D Models (*.3dm)", u"*.3dm", u".3dm"};
const core::DialogFilter kAllSupportedRow = {
    u"All supported", u"*.3dm;*.igs;*.iges;*.sat;*.stp;*.step;*.ai;*.eps;*.pdf", u".3dm"};

// Ends a command: keeps and logs the message of a failure.
bool Finish(bool ok, std::string message, std::string* error) {
    // The message is copied here and logged before it is moved into the caller's string below. On
    // success it is ignored, so callers may pass a prepared failure text without testing the
    // result first.
    g_lastError = ok ? std::string() : message;
    if (!ok && !message.empty())
        core::cdbg << "File command failed: " << message << "\n";
    if (error)
        *error = ok ? std::string() : std::move(message);
    return ok;
}

WString StringsText(WStringView id) {
    return core::GetStringsTable().GetText(id);
}

// The viewports' reset modes a new or opened document asks for: fit everything (or reset an empty
// scene), and the default views.
constexpr int kResetFitAllOrReset = 2;
constexpr int kResetDefaults = 4;

void ResetViewportsForDocument(int mode) {
    // The hook is optional; without one the reset is skipped and the command carries on.
    if (const auto& reset = GetDocumentServices().resetViewports)
        reset(mode);
}

void ClearUndo() {
    // Called after a new document is filled, since recorded steps would otherwise refer to the
    // objects of the document just replaced.
    UndoManager& undo = GetUndoManager();
    undo.Clear();
    undo.ClearTracking();
}

std::string PathText(WStringView path) {
    return platform::ToUtf8(path);
}

} // namespace

// --- Filter rows ---

std::vector<core::DialogFilter> BuildFilterRows(const std::vector<core::DialogFilter>& rows,
                                                WStringView excludeFileTypes) {
    // Exclusions may be separated by spaces, commas, semicolons or tabs and written as "igs",
    // ".igs" or "*.igs"; all three become "*.igs". Tokens and patterns are compared in lower case.
    std::vector<WString> tokens;
    WString token;
    auto flush = [&]() {
        // Two separators in a row, or one at the end, produce no token. An empty one would become
        // a bare wildcard and drop rows nobody excluded.
        if (token.empty())
            return;
        if (token[0] != u'*')
            token.insert(token.begin(), u'*');
        if (token.size() < 2 || token[1] != u'.')
            token.insert(token.begin() + 1, u'.');
        tokens.push_back(platform::ToLower(token));
        token.clear();
    };
    for (char16_t c : excludeFileTypes) {
        if (c == u' ' || c == u',' || c == u';' || c == u'\t')
            flush();
        else
            token.push_back(c);
    }
    // The last token has no separator after it, so it needs this extra call.
    flush();
    std::vector<core::DialogFilter> out;
    for (const core::DialogFilter& row : rows) {
        WString pattern = platform::ToLower(row.pattern);
        bool drop = false;
        // One hit drops the whole row: excluding "igs" removes the IGES row together with its
        // "*.iges" pattern.
        for (const WString& t : tokens)
            drop = drop || pattern.find(t) != WString::npos;
        if (!drop)
            out.push_back(row);
    }
    return out;
}

std::vector<core::DialogFilter> GetOpenFilterRows(WStringView excludeFileTypes) {
    std::vector<core::DialogFilter> rows = BuildFilterRows(
        std::vector<core::DialogFilter>(std::begin(kOpenRows), std::end(kOpenRows)), excludeFileTypes);
    // Inserted after filtering, so 3DM comes first and the combined row last, both beyond the
    // reach of the exclusions.
    rows.insert(rows.begin(), k3dmRow);
    rows.push_back(kAllSupportedRow);
    return rows;
}

std::vector<core::DialogFilter> GetSaveFilterRows(WStringView excludeFileTypes) {
    std::vector<core::DialogFilter> rows = BuildFilterRows(
        std::vector<core::DialogFilter>(std::begin(kSaveRows), std::end(kSaveRows)), excludeFileTypes);
    rows.insert(rows.begin(), k3dmRow);
    return rows;
}

FileDialogSettings& GetFileDialogSettings() {
    static FileDialogSettings settings;
    // Runs on every access, so no caller gets the reference before it has been called.
    EnsureImportExportSettings();
    return settings;
}

// --- Script argument helpers ---

WString StripDoubleQuotes(WStringView text) {
    // Takes off whole runs of quotes at both ends, paired or not; quotes inside the text stay.
    // Text made of quotes alone becomes empty, which the commands treat as a request for the
    // dialog.
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == u'"')
        ++begin;
    while (end > begin && text[end - 1] == u'"')
        --end;
    return WString(text.substr(begin, end - begin));
}

std::int32_t ParseOpenModeSuffix(WString& name) {
    std::int32_t mode = OpenMode_Normal;
    if (!name.empty()) {
        static constexpr std::pair<const char16_t*, std::int32_t> kSuffixes[] = {
            {u"readonly", OpenMode_ReadOnly}, {u"template", OpenMode_Template}};
        for (const auto& [suffix, suffixMode] : kSuffixes) {
            WStringView s(suffix);
            // The strict comparison keeps a name that consists of the bare word "readonly" or
            // "template" as a file name instead of reducing it to nothing.
            if (s.size() < name.size() &&
                platform::EqualsNoCase(WStringView(name).substr(name.size() - s.size()), s)) {
                name = platform::Trim(WStringView(name).substr(0, name.size() - s.size()));
                mode = suffixMode;
                break;
            }
        }
    }
    // Quotes come off after the suffix: "C:\a.3dm" ReadOnly, with the path in quotes, first loses
    // the word and the space and then the quotes. A word inside the quotes is not seen as a
    // suffix, because the text then ends with a quote.
    name = StripDoubleQuotes(name);
    return mode;
}

// --- Unsaved changes ---

void SetSaveChangesPrompt(SaveChangesPrompt prompt) {
    g_saveChangesPrompt = std::move(prompt);
}

// True means the caller may discard the current document. Without an installed prompt, a modified
// document is refused with a message rather than lost silently.
bool QuerySaveChanges(GeometryDatabase& database, bool noQuerySaveChanges, std::string* error) {
    if (noQuerySaveChanges || !database.IsModified())
        return true;
    if (!g_saveChangesPrompt) {
        if (error)
            *error = "the document has unsaved changes: save it first, or pass the flag that discards them";
        return false;
    }
    switch (g_saveChangesPrompt(database)) {
    case SaveChanges_Discard:
        return true;
    case SaveChanges_Save:
        // The document is given up only if the save succeeds; a failed or cancelled save stops the
        // calling command too.
        return Save(database, error);
    default:
        // Cleared rather than left alone, because an empty message is how a cancel is told from a
        // failure.
        if (error)
            error->clear();
        return false;
    }
}

// --- Shared by the readers ---

bool ReadWholeFile(WStringView path, std::string& data, std::string* error) {
    data.clear();
    StdioFile file;
    if (!file.Open(path, "rb")) {
        if (error)
            *error = "cannot open the file " + PathText(path);
        return false;
    }
    char buffer[65536];
    std::size_t n;
    // fread returns 0 both at the end of the file and on an error, so ferror decides afterwards.
    // On a read error, data still holds the part read so far.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file.Get())) > 0)
        data.append(buffer, n);
    if (std::ferror(file.Get())) {
        if (error)
            *error = "cannot read the file " + PathText(path);
        return false;
    }
    return true;
}

void AddImportedObjects(GeometryDatabase& database, const std::vector<CComClassPtr<GeomObjectBase>>& objects,
                        bool import) {
    for (const CComClassPtr<GeomObjectBase>& object : objects) {
        // Imported objects arrive selected, hidden ones excepted, and the flag is set before the
        // database receives them. Opening a document passes false and selects nothing.
        if (import && !object->IsHidden())
            object->SetSelected(true);
        database.AddObject(object.Get());
    }
}

// --- Commands ---

const std::string& GetLastFileCommandError() {
    return g_lastError;
}

const std::string& GetLastFileCommandNotice() {
    return g_lastNotice;
}

bool OpenFile(GeometryDatabase& database, WStringView pathIn, std::int32_t mode, bool noQuerySaveChanges,
              std::string* error) {
    g_lastNotice.clear();
    std::string message;
    // Asked before the dialog and before any reading, so a refusal leaves the document as it was.
    if (!QuerySaveChanges(database, noQuerySaveChanges, &message))
        return Finish(false, message, error);
    WString path(pathIn);
    if (path.empty()) {
        const FileDialogSettings& settings = GetFileDialogSettings();
        std::vector<core::DialogFilter> rows = GetOpenFilterRows(settings.excludeFileTypes);
        WString title =
            mode == OpenMode_Template ? StringsText(u"Open template file dialog title") : WString();
        bool readOnly = false;
        // The check box is offered for a normal open alone; otherwise the dialog gets a null
        // pointer and readOnly stays false.
        bool offerReadOnly = mode == OpenMode_Normal && settings.enableReadOnlyCheckbox;
        if (!core::ShowOpenFileDialog(path, rows.data(), rows.size(), g_openState, title, nullptr,
                                      offerReadOnly ? &readOnly : nullptr))
            return Finish(false, std::string(), error);
        if (mode == OpenMode_Normal && readOnly)
            mode = OpenMode_ReadOnly;
    }
    // The extension picks the reader, not the contents and not the row chosen in the dialog.
    const int type = core::GetFileTypeFromExtension(path);
    WString currentFile;
    std::int32_t currentKind = OpenMode_Normal;
    switch (type) {
    case 1: {
        Read3dmReport report;
        Read3dmResults results;
        results.report = &report;
        if (!Read3dmFile(database, path, false, results))
            return Finish(false,
                          report.error.empty() ? "cannot read the 3DM file " + PathText(path) : report.error,
                          error);
        currentFile = path;
        currentKind = mode;
        // Records that could not be read are gone from the document: saving back would drop them from the
        // file too, so the file opens read-only and Save asks for a new name.
        if (report.damagedRecords > 0 && currentKind == OpenMode_Normal) {
            currentKind = OpenMode_ReadOnly;
            VYN_LOG("opened " << platform::ToUtf8(path) << " read-only: " << report.damagedRecords
                              << " damaged records were left out");
        }
        break;
    }
    case 2:
    case 3:
    case 4: {
        KitImportData data;
        // The file is read completely into data before the current document is cleared, so a
        // failed read returns with the old contents in place. The units passed are those of the
        // document being replaced.
        if (!ImportKitFile(path, type, false, database.GetUnits(), false, data, &message))
            return Finish(false, message, error);
        Notice(data.notice, path);
        database.BeginNewDocument();
        ClearStyles();
        ApplyKitImportData(database, data, false, nullptr);
        ResetViewportsForDocument(kResetFitAllOrReset);
        break;
    }
    case 11: {
        std::vector<CComClassPtr<GeomObjectBase>> objects;
        std::string notice;
        // Same order as above: parse first, and start the new document only once the objects are
        // at hand.
        if (!ReadAiFile(path, database.GetUnits(), objects, &message, &notice))
            return Finish(false, message, error);
        Notice(notice, path);
        database.BeginNewDocument();
        ClearStyles();
        AddImportedObjects(database, objects, false);
        ResetViewportsForDocument(kResetFitAllOrReset);
        break;
    }
    default:
        return Finish(false, "files of this type cannot be opened: " + PathText(path), error);
    }
    // ClearStyles may have left the list empty and the file may have brought none, so the defaults
    // fill the gap. A file with at least one style keeps its own list.
    if (GetStyleList().GetCount() == 0)
        ResetDefaultStyles();
    ClearUndo();
    // Only a 3DM file is the document's own file; other formats leave it without one to save back to.
    database.SetCurrentFile(currentFile, currentKind);
    return Finish(true, std::string(), error);
}

bool NewFile(GeometryDatabase& database, bool noQuerySaveChanges, std::string* error) {
    std::string message;
    if (!QuerySaveChanges(database, noQuerySaveChanges, &message))
        return Finish(false, message, error);
    if (!database.GetStartupTemplate().empty())
        return OpenFile(database, database.GetStartupTemplate(), OpenMode_Template, true, error);
    // Reached when no startup template is set. The units and styles a template would have supplied
    // come from the defaults instead.
    database.BeginNewDocument();
    database.SetUnits(database.GetDefaultUnits(), database.GetDefaultDistanceDisplay());
    ResetDefaultStyles();
    ResetViewportsForDocument(kResetDefaults);
    ClearUndo();
    database.SetCurrentFile(WString(), OpenMode_Normal);
    return Finish(true, std::string(), error);
}

bool ImportFile(GeometryDatabase& database, WStringView pathIn, bool asPart,
                std::vector<CComClassPtr<GeomObjectBase>>* objectsOut, std::string* error) {
    g_lastNotice.clear();
    const DocumentServices& services = GetDocumentServices();
    // Tested before any reading, so a part that could not be placed adds no objects or styles to
    // the document.
    if (asPart && !services.placeImportedPart)
        return Finish(false, "an imported part cannot be placed: there is no placement picker", error);
    WString path(pathIn);
    if (path.empty()) {
        std::vector<core::DialogFilter> rows = GetOpenFilterRows(GetFileDialogSettings().excludeFileTypes);
        WString title = StringsText(asPart ? u"Import part file dialog title" : u"Import");
        if (!core::ShowOpenFileDialog(path, rows.data(), rows.size(), g_importState, title, nullptr, nullptr))
            return Finish(false, std::string(), error);
    }
    // The count before the import serves twice: it is handed to the placement as the point where
    // new styles begin, and it is what the style list is cut back to when the placement is
    // cancelled.
    const std::int32_t styleCount = GetStyleCount();
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    // The 3DM reader is the one that is given this plane to fill; parts from other formats are
    // placed with the default one.
    ParamPlane frame;
    std::string message, notice;
    bool ok = false;
    switch (const int type = core::GetFileTypeFromExtension(path)) {
    case 1: {
        Read3dmReport report;
        Read3dmResults results;
        results.objects = &objects;
        results.constructionPlane = &frame;
        results.report = &report;
        ok = Read3dmFile(database, path, true, results);
        message = report.error.empty() ? "cannot read the 3DM file " + PathText(path) : report.error;
        break;
    }
    case 2:
    case 3:
    case 4:
        ok = ImportKitFileWithLevels(database, path, type, true, &objects, &message, &notice);
        break;
    case 11:
        ok = ImportAiFile(database, path, true, &objects, &message, &notice);
        break;
    default:
        message = "files of this type cannot be imported: " + PathText(path);
        break;
    }
    if (!ok)
        return Finish(false, message, error);
    Notice(notice, path);
    if (asPart) {
        const bool placed =
            services.placeImportedPart(static_cast<std::uint32_t>(styleCount), objects, frame);
        // The objects read from the file leave the database whether or not the part was placed.
        // Contains guards against removing one that is no longer there.
        for (const CComClassPtr<GeomObjectBase>& object : objects)
            if (database.Contains(object.Get()))
                database.RemoveObject(object.Get());
        if (!placed) {
            SetStyleCount(styleCount);
            return Finish(false, std::string(), error);
        }
    }
    // A placed part also hands its objects back here, although they have just been taken out of
    // the database.
    if (objectsOut)
        *objectsOut = objects;
    return Finish(true, std::string(), error);
}

bool Save(GeometryDatabase& database, std::string* error) {
    // An empty name makes SaveAs show the dialog, so a read-only document is not written over its
    // source, and one that has no file yet gets asked for a name.
    WString name = database.IsReadOnly() ? WString() : database.GetCurrentFileName();
    return SaveAs(database, name, WString(), error);
}

bool SaveAs(GeometryDatabase& database, WStringView pathIn, WStringView options, std::string* error) {
    WString path(pathIn);
    if (path.empty()) {
        std::vector<core::DialogFilter> rows = GetSaveFilterRows(GetFileDialogSettings().excludeFileTypes);
        // The current name is the dialog's starting value, left blank for a read-only document.
        path = database.IsReadOnly() ? WString() : database.GetCurrentFileName();
        if (!core::ShowSaveFileDialog(path, rows.data(), rows.size(), g_saveAsState, WString(), nullptr))
            return Finish(false, std::string(), error);
    }
    const int type = core::GetFileTypeFromExtension(path);
    std::string message;
    if (type == 1) {
        Write3dmReport report;
        if (!Write3dmFile(database, path, &report))
            return Finish(false,
                          report.error.empty() ? "cannot write the file " + PathText(path) : report.error,
                          error);
        // A successful 3DM write makes the path the document's own file and ends a read-only or
        // template state, so the next Save goes straight to it.
        database.SetCurrentFile(path, OpenMode_Normal);
        return Finish(true, std::string(), error);
    }
    // Other formats are exports: the document keeps its current file, and a later Save still goes
    // there.
    const bool written = WriteExportFile(database, path, options, &message);
    return Finish(written, message, error);
}

bool IncrementalSave(GeometryDatabase& database, std::string* error) {
    // Without a current name there is nothing to number, so this becomes an ordinary save with its
    // dialog.
    if (database.GetCurrentFileName().empty())
        return Save(database, error);
    WString next;
    if (!core::NextNumberedFileName(database.GetCurrentFileName(), next))
        return Finish(false, "no numbered name can be made from " + PathText(database.GetCurrentFileName()),
                      error);
    // Goes through SaveAs so that a successful 3DM save moves the document to the new name, and
    // the next call counts on from there.
    return SaveAs(database, next, WString(), error);
}

bool ExportFile(GeometryDatabase& database, WStringView pathIn, WStringView options, std::string* error) {
    WString path(pathIn);
    if (path.empty()) {
        std::vector<core::DialogFilter> rows = GetSaveFilterRows(GetFileDialogSettings().excludeFileTypes);
        if (!core::ShowSaveFileDialog(path, rows.data(), rows.size(), g_exportState, StringsText(u"Export"),
                                      nullptr))
            return Finish(false, std::string(), error);
    }
    std::string message;
    if (core::GetFileTypeFromExtension(path) == 1) {
        Write3dmReport report;
        // The same writer as SaveAs uses, but without SetCurrentFile: exporting to 3DM leaves the
        // document tied to the file it had.
        bool ok = Write3dmFile(database, path, &report);
        return Finish(ok, report.error.empty() ? "cannot write the file " + PathText(path) : report.error,
                      error);
    }
    const bool written = WriteExportFile(database, path, options, &message);
    return Finish(written, message, error);
}

// --- Script members ---

namespace {

// S_OK with the outcome when the command ran or was cancelled; E_FAIL when it failed.
HRESULT CommandResult(bool ok, VARIANT_BOOL* done) {
    if (done)
        *done = ok ? VARIANT_TRUE : VARIANT_FALSE;
    // Reads the error that Finish stored, so it must be called right after the command. A cancel
    // gives S_OK with done false, a failure E_FAIL with done false.
    return ok || GetLastFileCommandError().empty() ? S_OK : E_FAIL;
}

HRESULT ReturnPath(WStringView text, BSTR* out) {
    *out = SysAllocString(text);
    // A null BSTR is a valid empty string, so null counts as out of memory only when there was
    // text to copy. The caller frees the result with SysFreeString.
    return *out || text.empty() ? S_OK : E_OUTOFMEMORY;
}

} // namespace

HRESULT ScriptGetOpenFileName(GeometryDatabase&, BSTR title, VARIANT_BOOL isTemplate, BSTR* path) {
    if (!path)
        return E_POINTER;
    (void)isTemplate; // the Clear button comes with the dialogs of the UI
    std::vector<core::DialogFilter> rows = GetOpenFilterRows(GetFileDialogSettings().excludeFileTypes);
    WString chosen;
    // A cancelled dialog is not an error for the script: it gets S_OK and an empty path.
    if (!core::ShowOpenFileDialog(chosen, rows.data(), rows.size(), g_getOpenState, BStrView(title), nullptr,
                                  nullptr))
        chosen.clear();
    return ReturnPath(chosen, path);
}

HRESULT ScriptGetSaveFileName(GeometryDatabase&, BSTR defaultName, BSTR* path) {
    if (!path)
        return E_POINTER;
    std::vector<core::DialogFilter> rows = GetSaveFilterRows(GetFileDialogSettings().excludeFileTypes);
    WString chosen(BStrView(defaultName));
    if (!core::ShowSaveFileDialog(chosen, rows.data(), rows.size(), g_getSaveState, WString(), nullptr))
        chosen.clear();
    return ReturnPath(chosen, path);
}

HRESULT ScriptFileNew(GeometryDatabase& database, VARIANT_BOOL noQuerySaveChanges) {
    // There is no result argument here, so a script sees S_OK for a cancelled command as well as
    // for a finished one.
    return CommandResult(NewFile(database, noQuerySaveChanges != VARIANT_FALSE), nullptr);
}

HRESULT ScriptOpen(GeometryDatabase& database, BSTR name, VARIANT_BOOL noQuerySaveChanges,
                   VARIANT_BOOL* done) {
    WString path(BStrView(name));
    // Shortens path in place, so it must run before path is passed on.
    std::int32_t mode = ParseOpenModeSuffix(path);
    return CommandResult(OpenFile(database, path, mode, noQuerySaveChanges != VARIANT_FALSE), done);
}

HRESULT ScriptOpenTemplate(GeometryDatabase& database, BSTR name, VARIANT_BOOL noQuerySaveChanges,
                           VARIANT_BOOL* done) {
    // The mode is fixed by the call, so no suffix is looked for and a trailing "readonly" stays
    // part of the name.
    return CommandResult(OpenFile(database, StripDoubleQuotes(BStrView(name)), OpenMode_Template,
                                  noQuerySaveChanges != VARIANT_FALSE),
                         done);
}

HRESULT ScriptSave(GeometryDatabase& database, VARIANT_BOOL* done) {
    return CommandResult(Save(database), done);
}

HRESULT ScriptSaveAs(GeometryDatabase& database, BSTR name, const Variant& options, VARIANT_BOOL* done) {
    return CommandResult(SaveAs(database, StripDoubleQuotes(BStrView(name)), options.StringView()), done);
}

HRESULT ScriptIncrementalSave(GeometryDatabase& database, VARIANT_BOOL* done) {
    return CommandResult(IncrementalSave(database), done);
}

HRESULT ScriptFileImport(GeometryDatabase& database, BSTR name, VARIANT_BOOL doOrientation,
                         VARIANT_BOOL* done) {
    // doOrientation becomes asPart, so a true value needs the placement service and gives E_FAIL
    // without it.
    return CommandResult(
        ImportFile(database, StripDoubleQuotes(BStrView(name)), doOrientation != VARIANT_FALSE), done);
}

HRESULT ScriptFileExport(GeometryDatabase& database, BSTR name, const Variant& options, VARIANT_BOOL* done) {
    return CommandResult(ExportFile(database, StripDoubleQuotes(BStrView(name)), options.StringView()), done);
}
