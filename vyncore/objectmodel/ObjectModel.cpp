/*
 * Builds the root object that scripts see and creates its components when they are first asked
 * for. GetObjectModel makes the single root, installs the hooks through which lower layers reach
 * the interface, drawing aids and view, and registers the teardown. The component getters go
 * through the root's Ensure methods and return borrowed pointers, while the script properties hand
 * out counted references. Teardown clears the global pointer, removes the hooks and only then
 * releases the root. Saving writes just the components that exist by then.
 */
#include "objectmodel/ObjectModel.h"

#include "objectmodel/FilesystemObject.h"
#include "objectmodel/SelectionObject.h"

#include <csignal>
#include <gio/gio.h>

#include "core/CrashReport.h"
#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/MailReport.h"
#include "core/NumberText.h"
#include "core/Singletons.h"
#include "core/StringsTable.h"
#include "core/VectorMath.h"
#include "document/BackgroundImageList.h"
#include "document/DocumentServices.h"
#include "document/GeometryDatabase.h"
#include "factory/ComputeProcess.h"
#include "factory/EventWaitManager.h"
#include "factory/ScriptHost.h"
#include "geometry/List.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"

using platform::WString;
using platform::WStringView;

bool g_LlamaMode = false;

namespace {

// Holds the one reference that keeps the root alive; DestroyObjectModel gives it up.
ObjectModel* g_objectModel = nullptr;

const core::SettingsFile& Settings() {
    return core::GetSettingsFile();
}

// Hands a component to a script. QueryInterface adds the caller's reference, while the root keeps
// its own. A null component means it could not be made and is reported as E_OUTOFMEMORY, with the
// output already cleared.
template <class I, class T> HRESULT Hand(T* component, I** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!component)
        return E_OUTOFMEMORY;
    return component->QueryInterface(I::kIid, reinterpret_cast<void**>(out));
}

// The language the strings table starts with: the UI's, when its strings file exists.
bool HasLanguageFile(const WString& language) {
    // For the language English this looks for EnglishStrings.txt, first in the UI directory and
    // then beside the program. An empty UI directory is skipped, because the bare name would be
    // looked up in the working directory.
    const WString name = language + u"Strings.txt";
    const WString uiDir = core::GetUIDir();
    return (!uiDir.empty() && core::FileExists(uiDir + name)) ||
           core::FileExists(core::GetProcessDir() + name);
}

// Connects lower layers to the root without making them depend on it. The lambdas capture nothing
// and look the components up when called, so they hold no pointer that could go stale. Every hook
// set here needs its counterpart in UninstallHooks.
void InstallHooks() {
    SetDefaultObjectModelProvider([] { return IdentityOf(static_cast<IVyn*>(GetObjectModel())); });
    // Command scripts in the script process reach the same root through the link.
    SetComputeObjectModelProvider([] { return IdentityOf(static_cast<IVyn*>(GetObjectModel())); });
    InstallCommandManagerHooks();
    GetUIObjectHooks().fireUIEvent = [](WStringView event) { RunUICommand(event); };
    SetNumberDisplaySettingsProvider([] {
        NumberDisplaySettings settings;
        // Asking for the UI object creates it if needed. If that fails, the default-constructed
        // number settings are returned.
        if (UIObject* ui = GetUIObject()) {
            settings.decimalPlaces = static_cast<int>(ui->Settings().numDecimalPlaces);
            settings.showTrailingZeros = ui->Settings().showTrailingZeros;
            settings.fractionalDisplayPrecision = static_cast<int>(ui->Settings().fractionalDisplayPrecision);
        }
        return settings;
    });
    core::SetStringsLanguageSource([](WString& current, WString& fallback) {
        UIObject* ui = GetUIObject();
        // Without a UI object both names keep the values the caller passed in.
        if (!ui)
            return;
        const WString& language = ui->Settings().language;
        // A chosen language without a strings file falls back to English here, and the fallback
        // language is checked in the same way below.
        current = HasLanguageFile(language) ? language : WString(u"English");
        const WString& defaultLanguage = ui->Language().defaultLanguage;
        fallback = !defaultLanguage.empty() && HasLanguageFile(defaultLanguage) ? defaultLanguage
                                                                                : WString(u"English");
    });
    DocumentServices& services = GetDocumentServices();
    services.addRecentFile = [](WStringView name, std::int32_t kind) {
        if (UIObject* ui = GetUIObject())
            ui->AddRecentFile(name, kind);
    };
    services.getRememberedConstructionLineId = [] {
        DrawingAidsObject* aids = GetDrawingAidsObject();
        // An empty GUID is returned when the drawing aids cannot be made.
        return aids ? aids->GetRememberedConstructionLineId() : GUID{};
    };
    services.resetRememberedConstructionLineId = [] {
        if (DrawingAidsObject* aids = GetDrawingAidsObject())
            aids->ResetRememberedConstructionLineId();
    };
    // Called for its side effect alone: the getter creates the settings object, and its result is
    // dropped.
    services.ensureImportExportSettings = [] { GetImportExportSettings(); };
    SetBackgroundImageViewOptionsHandler([](int drawOrder, int showIn, int transparency) {
        if (ViewObject* view = GetViewObject())
            view->SetBackgroundImageViewOptions(drawOrder, showIn, transparency);
    });
}

// Clears each hook set by InstallHooks, so no call from a lower layer arrives during or after the
// release of the root.
void UninstallHooks() {
    SetDefaultObjectModelProvider(nullptr);
    SetComputeObjectModelProvider(nullptr);
    UninstallCommandManagerHooks();
    GetUIObjectHooks().fireUIEvent = nullptr;
    SetNumberDisplaySettingsProvider(nullptr);
    core::SetStringsLanguageSource(nullptr);
    DocumentServices& services = GetDocumentServices();
    services.addRecentFile = nullptr;
    services.getRememberedConstructionLineId = nullptr;
    services.resetRememberedConstructionLineId = nullptr;
    services.ensureImportExportSettings = nullptr;
    SetBackgroundImageViewOptionsHandler(nullptr);
}

void DestroyObjectModel() {
    // The pointer is cleared first, so a second call does nothing. That matters because both
    // ReleaseObjectModel and the singleton registry can get here.
    if (ObjectModel* model = std::exchange(g_objectModel, nullptr)) {
        // Must come before Release: the getters behind the hooks would find no root and build a
        // new one in the middle of the teardown.
        UninstallHooks();
        model->Release();
    }
}

// Opens an address through the program's own hook if one is set, and otherwise through the
// desktop's default handler.
bool OpenAddress(const WString& address) {
    const ObjectModelHooks& hooks = GetObjectModelHooks();
    if (hooks.openAddress)
        return hooks.openAddress(address);
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_default_for_uri(platform::ToUtf8(address).c_str(), nullptr, &error);
    // GLib allocates the error on failure and leaves freeing it to the caller.
    if (error)
        g_error_free(error);
    return ok;
}

// Ignores case. An empty text contains neither help page name, so having no focused dialog simply
// fails both tests in launchHelp.
bool Contains(WStringView text, WStringView part) {
    return platform::ToLower(text).find(platform::ToLower(part)) != WString::npos;
}

} // namespace

// One shared set for the whole process. Members may be unset, which is why the callers here test
// each one before use.
ObjectModelHooks& GetObjectModelHooks() {
    static ObjectModelHooks hooks;
    return hooks;
}

ObjectModel::ObjectModel() = default;
ObjectModel::~ObjectModel() = default;

// Creates the component on first use and returns a borrowed pointer that the root owns. If
// creation fails the member stays null, so the next call tries again. The other Ensure methods for
// components work the same way.
UIObject* ObjectModel::EnsureUI() {
    if (!m_ui) {
        m_ui = MakeCom<UIObject>(Settings(), core::GetUIDir());
        // Done only at creation, and only for a configured address, so an empty setting leaves the
        // existing report address in place.
        if (m_ui && !m_ui->Settings().bugReportAddress.empty())
            core::SetBugReportAddress(m_ui->Settings().bugReportAddress);
    }
    return m_ui.Get();
}

GridObject* ObjectModel::EnsureGrid() {
    if (!m_grid)
        m_grid = MakeCom<GridObject>(Settings());
    return m_grid.Get();
}

ViewObject* ObjectModel::EnsureView() {
    if (!m_view)
        m_view = MakeCom<ViewObject>(Settings());
    return m_view.Get();
}

DrawingAidsObject* ObjectModel::EnsureDrawingAids() {
    if (!m_drawingAids)
        m_drawingAids = MakeCom<DrawingAidsObject>(Settings());
    return m_drawingAids.Get();
}

VectorMathObject* ObjectModel::EnsureVectorMath() {
    if (!m_vectorMath)
        m_vectorMath = MakeCom<VectorMathObject>();
    return m_vectorMath.Get();
}

CommandObject* ObjectModel::EnsureCommand() {
    if (!m_command)
        m_command = MakeCom<CommandObject>(Settings());
    return m_command.Get();
}

SettingsObject* ObjectModel::EnsureSettings() {
    if (!m_settings)
        m_settings = MakeCom<SettingsObject>(Settings());
    return m_settings.Get();
}

// Unlike the other components, the database is not made here but fetched from GetGeometryDatabase
// and remembered.
GeometryDatabase* ObjectModel::EnsureGeometryDatabase() {
    if (!m_geometryDatabase)
        m_geometryDatabase = static_cast<IVynGeometryDatabase*>(GetGeometryDatabase());
    // The downcast is valid because the member is filled only from GetGeometryDatabase.
    return static_cast<GeometryDatabase*>(m_geometryDatabase.Get());
}

// Tests the members directly instead of calling the Ensure methods, so saving does not create
// components. One that was not used in this session leaves its part of the settings file
// untouched.
void ObjectModel::SaveAllSettings() {
    const core::SettingsFile& file = Settings();
    if (m_ui)
        m_ui->WriteSettings(file);
    if (m_grid)
        m_grid->WriteSettings(file);
    if (m_view)
        m_view->WriteSettings(file);
    if (m_drawingAids)
        m_drawingAids->WriteSettings(file);
    if (m_command)
        m_command->WriteSettings(file);
    if (m_settings)
        m_settings->WriteSettings(file);
}

HRESULT ObjectModel::get_ui(IVynUI** ui) {
    // The null check comes before EnsureUI, so a bad call does not create the component as a side
    // effect.
    return ui ? Hand(EnsureUI(), ui) : E_POINTER;
}
HRESULT ObjectModel::get_selection(IDispatch** selection) {
    if (!selection)
        return E_POINTER;
    *selection = nullptr;
    SelectionObject* object = GetSelectionObject();
    if (!object)
        return E_OUTOFMEMORY;
    // GetSelectionObject returns a pointer without a reference for the caller, so one is added
    // before it is handed out. The cast through IVynSelection picks the IDispatch that belongs to
    // that interface.
    object->AddRef();
    *selection = static_cast<IVynSelection*>(object);
    return S_OK;
}
HRESULT ObjectModel::get_grid(IVynGrid** grid) {
    return grid ? Hand(EnsureGrid(), grid) : E_POINTER;
}
HRESULT ObjectModel::get_view(IDispatch** view) {
    if (!view)
        return E_POINTER;
    *view = nullptr;
    ViewObject* made = EnsureView();
    if (!made)
        return E_OUTOFMEMORY;
    *view = static_cast<IVynView*>(made);
    made->AddRef();
    return S_OK;
}
HRESULT ObjectModel::get_drawingAids(IVynDrawingAids** drawingAids) {
    return drawingAids ? Hand(EnsureDrawingAids(), drawingAids) : E_POINTER;
}
HRESULT ObjectModel::get_vectorMath(IVynVectorMath** vectorMath) {
    return vectorMath ? Hand(EnsureVectorMath(), vectorMath) : E_POINTER;
}
HRESULT ObjectModel::get_command(IVynCommandOM** command) {
    return command ? Hand(EnsureCommand(), command) : E_POINTER;
}
HRESULT ObjectModel::get_filesystem(IDispatch** filesystem) {
    if (!filesystem)
        return E_POINTER;
    *filesystem = nullptr;
    FilesystemObject* object = GetFilesystemObject();
    if (!object)
        return E_OUTOFMEMORY;
    object->AddRef();
    *filesystem = static_cast<IVynFilesystemOM*>(object);
    return S_OK;
}
HRESULT ObjectModel::get_settings(IVynSettings** settings) {
    return settings ? Hand(EnsureSettings(), settings) : E_POINTER;
}
HRESULT ObjectModel::get_geometryDatabase(IVynGeometryDatabase** database) {
    if (!database)
        return E_POINTER;
    // Called only to fill the member; CopyTo then adds the caller's reference.
    EnsureGeometryDatabase();
    return m_geometryDatabase.CopyTo(database);
}

// Runs a diagnostic chosen by word, ignoring case. An empty or unknown word does nothing and still
// returns S_OK.
HRESULT ObjectModel::test(BSTR word) {
    const WStringView text = BStrView(word);
    if (text.empty())
        return S_OK;
    const ObjectModelHooks& hooks = GetObjectModelHooks();
    if (platform::EqualsNoCase(text, u"testemail")) {
        core::SendMail(core::GetBugReportAddress(), u"Test Email Subject", u"Test Email Body", WString(),
                       true);
    } else if (platform::EqualsNoCase(text, u"testcrash")) {
        // A page or a command script must not be able to end the program and lose unsaved work: the
        // fault is raised only while the crash-test key is on.
        if (!IsCrashTestEnabled()) {
            VYN_LOG("test(\"testcrash\") ignored: [Debug] EnableCrashTest is off");
            return S_OK;
        }
        std::raise(SIGSEGV);
    } else if (platform::EqualsNoCase(text, u"testremesh")) {
        // Times the hook from call to return, so work it leaves for later is not counted.
        const std::uint64_t start = platform::GetTickCount64();
        if (hooks.remeshAll)
            hooks.remeshAll();
        const std::uint64_t elapsed = platform::GetTickCount64() - start;
        if (hooks.showMessage)
            hooks.showMessage(u"Remesh Time",
                              u"Time to remesh = " + platform::FromUtf8(std::to_string(elapsed)) + u"ms");
    } else if (platform::EqualsNoCase(text, u"llamamode")) {
        // Each call flips the mode; the redraw lets the main window pick up the new state at once.
        g_LlamaMode = !g_LlamaMode;
        if (hooks.redrawMainWindow)
            hooks.redrawMainWindow();
    }
    return S_OK;
}

HRESULT ObjectModel::getLog(BSTR* log) {
    if (!log)
        return E_POINTER;
    *log = nullptr;
    // The log is kept as UTF-8 and widened to UTF-16 for the script; log() converts the other way.
    return GetStringOut(log, platform::FromUtf8(core::ReadLog()));
}

HRESULT ObjectModel::log(BSTR text) {
    if (!BStrView(text).empty())
        core::WriteLog(platform::ToUtf8(BStrView(text)));
    return S_OK;
}

HRESULT ObjectModel::copyTextToClipboard(BSTR text) {
    // Returns before the clipboard is touched, so an empty text does not wipe what the user had
    // copied.
    if (BStrView(text).empty())
        return S_OK;
    platform::Clipboard& clipboard = platform::GetClipboard();
    // Emptied first so that no other format from an earlier copy stays beside the new text.
    clipboard.Empty();
    clipboard.SetText(BStrView(text));
    return S_OK;
}

HRESULT ObjectModel::createList(IVynList** list) {
    return CreateScriptListObject(list);
}

HRESULT ObjectModel::get_version(BSTR* version) {
    return GetStringOut(version, u"2.0");
}

HRESULT ObjectModel::get_majorVersionNumber(std::uint32_t* number) {
    // Has to stay in step with the text returned by get_version.
    return GetValueOut(number, 2u);
}

// Picks the help topic from the focused dialog, then from the command in the panel; with neither,
// the general help page opens. The result of OpenAddress is dropped, so a script gets S_OK even if
// nothing opened.
HRESULT ObjectModel::launchHelp() {
    const ObjectModelHooks& hooks = GetObjectModelHooks();
    WString topic;
    const WString dialog = hooks.focusedDialogPage ? hooks.focusedDialogPage() : WString();
    if (Contains(dialog, u"MeshDialog.htm"))
        topic = u"MeshDialog";
    else if (Contains(dialog, u"Options.htm"))
        topic = u"Options";
    if (topic.empty() && hooks.commandPanelCommand)
        topic = hooks.commandPanelCommand();
    // Without a UI object the language is empty, and HelpAddress then uses the page without a
    // language suffix.
    const UIObject* ui = EnsureUI();
    OpenAddress(HelpAddress(GetDocsDir(), topic, ui ? WStringView(ui->Settings().language) : WStringView()));
    return S_OK;
}

// Only asks the main window to close, so without that hook the call has no effect.
HRESULT ObjectModel::exit(VARIANT_BOOL noQuerySaveChanges) {
    if (GetObjectModelHooks().closeMainWindow)
        GetObjectModelHooks().closeMainWindow(noQuerySaveChanges != 0);
    return S_OK;
}

// Returns the root without adding a reference, building it on the first call. It gives null only
// if the object cannot be made, and a later call then tries again.
ObjectModel* GetObjectModel() {
    if (!g_objectModel) {
        g_objectModel = MakeCom<ObjectModel>().Detach();
        if (!g_objectModel)
            return nullptr;
        // Runs after the global pointer is set, so a hook that fires straight away finds this root
        // instead of building a second one.
        InstallHooks();
        core::SingletonObjectRegistry::RegisterObject(DestroyObjectModel);
    }
    return g_objectModel;
}

// For callers that must not bring the root to life: gives null before the first GetObjectModel and
// after the teardown.
ObjectModel* FindObjectModel() {
    return g_objectModel;
}

void ReleaseObjectModel() {
    DestroyObjectModel();
}

// This and the getters below create both the root and the component on demand, and pass on null if
// either fails. The pointers are borrowed, so callers do not release them.
UIObject* GetUIObject() {
    ObjectModel* model = GetObjectModel();
    return model ? model->EnsureUI() : nullptr;
}
GridObject* GetGridObject() {
    ObjectModel* model = GetObjectModel();
    return model ? model->EnsureGrid() : nullptr;
}
ViewObject* GetViewObject() {
    ObjectModel* model = GetObjectModel();
    return model ? model->EnsureView() : nullptr;
}
DrawingAidsObject* GetDrawingAidsObject() {
    ObjectModel* model = GetObjectModel();
    return model ? model->EnsureDrawingAids() : nullptr;
}
CommandObject* GetCommandObject() {
    ObjectModel* model = GetObjectModel();
    return model ? model->EnsureCommand() : nullptr;
}
SettingsObject* GetImportExportSettings() {
    ObjectModel* model = GetObjectModel();
    return model ? model->EnsureSettings() : nullptr;
}

WString GetDocsDir() {
    const WString processDir = core::GetProcessDir();
    // A build drop has its docs two levels up. If that directory does not exist, the one beside
    // the program is used. Both results end in a slash, because HelpAddress appends the page name
    // directly.
    if (core::RunningFromBuildDrop() && core::DirExists(processDir + u"../../docs"))
        return processDir + u"../../docs/";
    return processDir + u"docs/";
}

WString HelpAddress(const WString& docsDir, WStringView topic, WStringView language) {
    const WString base = topic.empty() ? WString(u"vyn_help") : WString(u"vyn_command_reference");
    WString page = docsDir + base + u".htm";
    if (!language.empty()) {
        const WString localized = docsDir + base + u"_" + WString(language) + u".htm";
        // Tested on the plain path, before the scheme is added and spaces are escaped, since
        // neither form names a file on disk.
        if (core::FileExists(localized))
            page = localized;
    }
    WString address = u"file://" + page;
    if (!topic.empty())
        address += u"#" + platform::ToLower(topic);
    WString escaped;
    // Only spaces are replaced, which keeps the # in front of the topic working as the fragment
    // mark.
    for (char16_t c : address) {
        if (c == u' ')
            escaped += u"%20";
        else
            escaped += c;
    }
    return escaped;
}

// Stays off unless the settings file turns it on, because the flag starts false and is changed
// only by a successful read.
bool IsCrashTestEnabled() {
    bool on = false;
    core::GetSettingsFile().ReadBool(u"Debug", u"EnableCrashTest", on);
    return on;
}

VYN_DESCRIBE_INTERFACE(IVyn) {
    // Entries are numbered from 1 in this order, so majorVersionNumber gets 17. The jump to 0x13,
    // which is 19, leaves 18 unused and gives launchHelp 19 and exit 20. The default lets a script
    // call exit without an argument, which then passes false for noQuerySaveChanges.
    b.At(1)
        .PropertyGet<&IVyn::get_ui>(u"ui")
        .PropertyGet<&IVyn::get_selection>(u"selection")
        .PropertyGet<&IVyn::get_grid>(u"grid")
        .PropertyGet<&IVyn::get_view>(u"view")
        .PropertyGet<&IVyn::get_drawingAids>(u"drawingAids")
        .PropertyGet<&IVyn::get_vectorMath>(u"vectorMath")
        .PropertyGet<&IVyn::get_command>(u"command")
        .PropertyGet<&IVyn::get_filesystem>(u"filesystem")
        .PropertyGet<&IVyn::get_settings>(u"settings")
        .PropertyGet<&IVyn::get_geometryDatabase>(u"geometryDatabase")
        .Method<&IVyn::test>(u"test")
        .Method<&IVyn::getLog>(u"getLog")
        .Method<&IVyn::log>(u"log")
        .Method<&IVyn::copyTextToClipboard>(u"copyTextToClipboard")
        .Method<&IVyn::createList>(u"createList")
        .PropertyGet<&IVyn::get_version>(u"version")
        .PropertyGet<&IVyn::get_majorVersionNumber>(u"majorVersionNumber")
        .At(0x13)
        .Method<&IVyn::launchHelp>(u"launchHelp")
        .Method<&IVyn::exit>(u"exit")
        .Default(0, Variant::Bool(false));
}
