// The document's file commands: new, open (normal, template, read-only), import, save, save as,
// incremental save and export, the filter rows of their dialogs and the helpers the readers share.
//
// Every command reads the whole file before it touches the document: a file that cannot be read leaves
// the document, its styles, units and current file as they were, and the command answers false with a
// message (GetLastFileCommandError). New and open never discard unsaved changes without asking: the
// question goes to the prompt the UI installs (SetSaveChangesPrompt); without one they refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "com/BStr.h"
#include "com/HResult.h"
#include "com/Variant.h"
#include "core/FileUtilities.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeometryDatabase;
class GeomObjectBase;

// Modes of OpenFile (the kinds of GeometryDatabase::SetCurrentFile).
enum OpenMode_Type : std::int32_t {
    OpenMode_Normal = 0,
    OpenMode_Template = 1,
    OpenMode_ReadOnly = 2,
};

// --- Filter rows ---
// The open and import rows and the save and export rows after "ExcludeFileTypes" (text of tokens
// separated by blanks, commas or semicolons): the 3DM row first, for opening "All supported" last.
std::vector<core::DialogFilter> GetOpenFilterRows(platform::WStringView excludeFileTypes);
std::vector<core::DialogFilter> GetSaveFilterRows(platform::WStringView excludeFileTypes);
// Drops every row whose pattern contains one of the normalised tokens ("stp", ".stp", "*.stp" all
// become "*.stp"); the others stay in order.
std::vector<core::DialogFilter> BuildFilterRows(const std::vector<core::DialogFilter>& rows,
                                                platform::WStringView excludeFileTypes);
// The settings the dialogs read (section "FileDialog"); the settings object sets them.
struct FileDialogSettings {
    platform::WString excludeFileTypes;
    bool enableReadOnlyCheckbox = false;
};
FileDialogSettings& GetFileDialogSettings();

// --- Script argument helpers ---
// Removes every double quote at the start and at the end.
platform::WString StripDoubleQuotes(platform::WStringView text);
// Cuts a trailing "readonly" (mode 2) or "template" (mode 1) from the name (compared without case,
// shorter than the name), trims the rest and strips its quotes; mode 0 without a suffix.
std::int32_t ParseOpenModeSuffix(platform::WString& name);

// --- Unsaved changes ---
enum SaveChangesAnswer_Type : std::int32_t {
    SaveChanges_Cancel = 0,
    SaveChanges_Save = 1,
    SaveChanges_Discard = 2,
};
using SaveChangesPrompt = std::function<SaveChangesAnswer_Type(GeometryDatabase& database)>;
// Installed by the UI; null removes it.
void SetSaveChangesPrompt(SaveChangesPrompt prompt);
// True when the document may be discarded: it has no unsaved changes, the caller said not to ask, or the
// prompt answered discard (or save, and the save succeeded). False with a message otherwise.
bool QuerySaveChanges(GeometryDatabase& database, bool noQuerySaveChanges, std::string* error);

// --- Commands ---
// A path that is empty is asked for with the dialog of the command; a cancelled dialog answers false with
// an empty message. Messages of failures are also kept for GetLastFileCommandError and logged.
bool OpenFile(GeometryDatabase& database, platform::WStringView path, std::int32_t mode,
              bool noQuerySaveChanges = false, std::string* error = nullptr);
bool NewFile(GeometryDatabase& database, bool noQuerySaveChanges = false, std::string* error = nullptr);
// Imports the file's objects (selected) into the document. As part, the user then places them
// (DocumentServices::placeImportedPart); not placed, they and the styles they brought are removed.
bool ImportFile(GeometryDatabase& database, platform::WStringView path, bool asPart,
                std::vector<CComClassPtr<GeomObjectBase>>* objects = nullptr, std::string* error = nullptr);
bool Save(GeometryDatabase& database, std::string* error = nullptr);
bool SaveAs(GeometryDatabase& database, platform::WStringView path, platform::WStringView options,
            std::string* error = nullptr);
bool IncrementalSave(GeometryDatabase& database, std::string* error = nullptr);
bool ExportFile(GeometryDatabase& database, platform::WStringView path, platform::WStringView options,
                std::string* error = nullptr);

// The message of the last file command that failed (empty after one that succeeded or was cancelled).
const std::string& GetLastFileCommandError();
// After a successful open or import of a file that ended early (a cut EPS or IGES file): how much of it
// was read; else empty. It is logged too.
const std::string& GetLastFileCommandNotice();

// --- Shared by the readers ---
// The whole file; false with a message when it cannot be read.
bool ReadWholeFile(platform::WStringView path, std::string& data, std::string* error);
// Adds imported objects to the document; on import the ones that are not hidden are selected.
void AddImportedObjects(GeometryDatabase& database, const std::vector<CComClassPtr<GeomObjectBase>>& objects,
                        bool import);

// --- The script members of IVynGeometryDatabase ---
// Each runs its command: S_OK with done set to the outcome when the command succeeded or was cancelled,
// E_FAIL when it failed (GetLastFileCommandError says why); E_POINTER for a null path out pointer.
// getOpenFileName and getSaveFileName answer the chosen path, empty when cancelled.
HRESULT ScriptGetOpenFileName(GeometryDatabase& database, BSTR title, VARIANT_BOOL isTemplate, BSTR* path);
HRESULT ScriptGetSaveFileName(GeometryDatabase& database, BSTR defaultName, BSTR* path);
HRESULT ScriptFileNew(GeometryDatabase& database, VARIANT_BOOL noQuerySaveChanges);
// The name may end in "readonly" or "template" (ParseOpenModeSuffix).
HRESULT ScriptOpen(GeometryDatabase& database, BSTR name, VARIANT_BOOL noQuerySaveChanges,
                   VARIANT_BOOL* done);
HRESULT ScriptOpenTemplate(GeometryDatabase& database, BSTR name, VARIANT_BOOL noQuerySaveChanges,
                           VARIANT_BOOL* done);
HRESULT ScriptSave(GeometryDatabase& database, VARIANT_BOOL* done);
HRESULT ScriptSaveAs(GeometryDatabase& database, BSTR name, const Variant& options, VARIANT_BOOL* done);
HRESULT ScriptIncrementalSave(GeometryDatabase& database, VARIANT_BOOL* done);
HRESULT ScriptFileImport(GeometryDatabase& database, BSTR name, VARIANT_BOOL doOrientation,
                         VARIANT_BOOL* done);
HRESULT ScriptFileExport(GeometryDatabase& database, BSTR name, const Variant& options, VARIANT_BOOL* done);
