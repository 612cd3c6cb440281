// The root scripting object "vyn" (IVyn): the one door through which command scripts and pages reach the
// program. It owns one instance of each component, made the first time anybody asks for it; the settings
// components read their vyn.ini sections then and write them back in SaveAllSettings at shutdown.
#pragma once

#include <cstdint>
#include <functional>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/CommandObject.h"
#include "objectmodel/DrawingAidsObject.h"
#include "objectmodel/GeometryDatabaseInterfaces.h"
#include "objectmodel/GridObject.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/SettingsObject.h"
#include "objectmodel/UIObject.h"
#include "objectmodel/ViewObject.h"

class GeometryDatabase;
class VectorMathObject;

struct IVyn : IDispatch {
    static constexpr IID kIid = IID_IVyn;
    using InterfaceBase = IDispatch;
    virtual HRESULT get_ui(IVynUI** ui) = 0;
    virtual HRESULT get_selection(IDispatch** selection) = 0;
    virtual HRESULT get_grid(IVynGrid** grid) = 0;
    virtual HRESULT get_view(IDispatch** view) = 0;
    virtual HRESULT get_drawingAids(IVynDrawingAids** drawingAids) = 0;
    virtual HRESULT get_vectorMath(IVynVectorMath** vectorMath) = 0;
    virtual HRESULT get_command(IVynCommandOM** command) = 0;
    virtual HRESULT get_filesystem(IDispatch** filesystem) = 0;
    virtual HRESULT get_settings(IVynSettings** settings) = 0;
    virtual HRESULT get_geometryDatabase(IVynGeometryDatabase** database) = 0;
    virtual HRESULT test(BSTR word) = 0;
    virtual HRESULT getLog(BSTR* log) = 0;
    virtual HRESULT log(BSTR text) = 0;
    virtual HRESULT copyTextToClipboard(BSTR text) = 0;
    virtual HRESULT createList(IVynList** list) = 0;
    virtual HRESULT get_version(BSTR* version) = 0;
    virtual HRESULT get_majorVersionNumber(std::uint32_t* number) = 0;
    virtual HRESULT launchHelp() = 0;
    virtual HRESULT exit(VARIANT_BOOL noQuerySaveChanges) = 0;
};

// What the root asks of the main window, the dialogs and the command panel; each installs its entry when
// it exists. An empty entry does nothing (or answers empty).
struct ObjectModelHooks {
    // Closes the main window as the user would: asks to save changes unless told not to.
    std::function<void(bool noQuerySaveChanges)> closeMainWindow;
    // Shows an HTML page of the UI folder as a modal dialog over the main window; false when it could
    // not be shown, else the script result of the dialog.
    std::function<bool(platform::WStringView page, Variant& result)> runModalDialog;
    std::function<void()> restoreShortcutKeyDefaults;
    std::function<void()> restoreViewDefaults;
    // The page address of the HTML dialog that holds the keyboard focus; empty when none does.
    std::function<platform::WString()> focusedDialogPage;
    // The name of the command whose page the command panel shows; empty when none.
    std::function<platform::WString()> commandPanelCommand;
    // Opens the address with the desktop's handler of its kind; empty: the desktop's default handler.
    std::function<bool(const platform::WString& address)> openAddress;
    // Redraws the main window and all its children at once.
    std::function<void()> redrawMainWindow;
    // A message box over the main window (caption, text).
    std::function<void(platform::WStringView caption, platform::WStringView text)> showMessage;
    // Rebuilds the display meshes of every object of the document.
    std::function<void()> remeshAll;
};
ObjectModelHooks& GetObjectModelHooks();

// While set, image buttons draw the resource image "res://LLAMAICON" in place of their icon.
extern bool g_LlamaMode;

class ObjectModel final : public MarshalMonitor<VynIDispatchImpl<IVyn, IExternalConnection>> {
public:
    ObjectModel();
    ~ObjectModel() override;

    UIObject* EnsureUI();
    GridObject* EnsureGrid();
    ViewObject* EnsureView();
    DrawingAidsObject* EnsureDrawingAids();
    VectorMathObject* EnsureVectorMath();
    CommandObject* EnsureCommand();
    SettingsObject* EnsureSettings();
    GeometryDatabase* EnsureGeometryDatabase();

    // The components made so far (null when not yet made).
    UIObject* FindUI() const { return m_ui.Get(); }
    GridObject* FindGrid() const { return m_grid.Get(); }
    ViewObject* FindView() const { return m_view.Get(); }
    DrawingAidsObject* FindDrawingAids() const { return m_drawingAids.Get(); }
    CommandObject* FindCommand() const { return m_command.Get(); }
    SettingsObject* FindSettings() const { return m_settings.Get(); }

    // Each component that was made writes its sections, in the order UI, Grid, View, Drawing Aids,
    // Commands, import and export; a component never made leaves the file's sections as they are.
    void SaveAllSettings();

    HRESULT get_ui(IVynUI** ui) override;
    HRESULT get_selection(IDispatch** selection) override;
    HRESULT get_grid(IVynGrid** grid) override;
    HRESULT get_view(IDispatch** view) override;
    HRESULT get_drawingAids(IVynDrawingAids** drawingAids) override;
    HRESULT get_vectorMath(IVynVectorMath** vectorMath) override;
    HRESULT get_command(IVynCommandOM** command) override;
    HRESULT get_filesystem(IDispatch** filesystem) override;
    HRESULT get_settings(IVynSettings** settings) override;
    HRESULT get_geometryDatabase(IVynGeometryDatabase** database) override;
    HRESULT test(BSTR word) override;
    HRESULT getLog(BSTR* log) override;
    HRESULT log(BSTR text) override;
    HRESULT copyTextToClipboard(BSTR text) override;
    HRESULT createList(IVynList** list) override;
    HRESULT get_version(BSTR* version) override;
    HRESULT get_majorVersionNumber(std::uint32_t* number) override;
    HRESULT launchHelp() override;
    HRESULT exit(VARIANT_BOOL noQuerySaveChanges) override;

private:
    ComPtr<UIObject> m_ui;
    ComPtr<GridObject> m_grid;
    ComPtr<ViewObject> m_view;
    ComPtr<DrawingAidsObject> m_drawingAids;
    ComPtr<VectorMathObject> m_vectorMath;
    ComPtr<CommandObject> m_command;
    ComPtr<SettingsObject> m_settings;
    ComPtr<IVynGeometryDatabase> m_geometryDatabase;
};

// The process's root object, made on first use; the singleton registry releases it at shutdown.
ObjectModel* GetObjectModel();
// The root when it exists, without making it.
ObjectModel* FindObjectModel();
// Releases the root and its components and takes its hooks out (the singleton registry does it at
// shutdown; tests start again with a new root).
void ReleaseObjectModel();

// The components, each made on first use.
UIObject* GetUIObject();
GridObject* GetGridObject();
ViewObject* GetViewObject();
DrawingAidsObject* GetDrawingAidsObject();
CommandObject* GetCommandObject();
SettingsObject* GetImportExportSettings();

// The help page for a topic (empty: the general help; else the command reference at the lower-cased
// topic), with blanks as "%20": "file:///…/vyn_command_reference.htm#meshdialog". A language's own page
// ("vyn_help_German.htm") is used when it exists.
platform::WString HelpAddress(const platform::WString& docsDir, platform::WStringView topic,
                              platform::WStringView language);
// The docs folder beside the program (two levels up in a build tree when it has one), ending in "/".
platform::WString GetDocsDir();

// Set while the crash-test key "EnableCrashTest" of section "Debug" is on (off by default): only then does
// test("testcrash") raise a fault.
bool IsCrashTestEnabled();
