// The component "ui" of the root object, settings half: the user-interface settings kept in sections
// "UI", "Recent Files" and "Scene Browser" of vyn.ini (font, language, decimals, panes, recent files and
// the switches the HTML controls read), the texts of the strings table and the number formatting. It
// feeds the core's number display, the strings table's language and the bug-report address.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/SettingsValues.h"

struct IVynPointPicker;
struct IVynPointStreamPicker;
struct IVynPoint;
struct IVynViewport;

struct IVynUI : IDispatch {
    static constexpr IID kIid = IID_IVynUI;
    using InterfaceBase = IDispatch;
    virtual HRESULT createDialog(BSTR url, BSTR options, IDispatch* parentWindow, IDispatch** dialog) = 0;
    virtual HRESULT bindUIToInput(BSTR elementId, BSTR property, IDispatch* input) = 0;
    virtual HRESULT put_fontSize(float value) = 0;
    virtual HRESULT get_fontSize(float* value) = 0;
    virtual HRESULT put_fontName(BSTR value) = 0;
    virtual HRESULT get_fontName(BSTR* value) = 0;
    virtual HRESULT put_maximizeToFullScreen(VARIANT_BOOL value) = 0;
    virtual HRESULT get_maximizeToFullScreen(VARIANT_BOOL* value) = 0;
    virtual HRESULT createPointPicker(IVynPointPicker** picker) = 0;
    virtual HRESULT createPointStreamPicker(IVynPointStreamPicker** picker) = 0;
    virtual HRESULT put_numDecimalPlaces(std::uint32_t value) = 0;
    virtual HRESULT get_numDecimalPlaces(std::uint32_t* value) = 0;
    virtual HRESULT put_showTrailingZeros(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showTrailingZeros(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_fractionalDisplayPrecision(std::uint32_t value) = 0;
    virtual HRESULT get_fractionalDisplayPrecision(std::uint32_t* value) = 0;
    virtual HRESULT put_showViewportDisplayTime(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showViewportDisplayTime(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_maxNumRecentFiles(std::uint32_t value) = 0;
    virtual HRESULT get_maxNumRecentFiles(std::uint32_t* value) = 0;
    virtual HRESULT getRecentFiles(IDispatch** list) = 0;
    virtual HRESULT fireUIEvent(BSTR event) = 0;
    virtual HRESULT put_language(BSTR value) = 0;
    virtual HRESULT get_language(BSTR* value) = 0;
    virtual HRESULT getAvailableLanguages(IVynList** list) = 0;
    virtual HRESULT getText(BSTR id, BSTR* text) = 0;
    virtual HRESULT getTemplatedText(BSTR id, BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR* text) = 0;
    virtual HRESULT redrawViewports() = 0;
    virtual HRESULT put_sidePanePosition(BSTR value) = 0;
    virtual HRESULT get_sidePanePosition(BSTR* value) = 0;
    virtual HRESULT put_browserPosition(BSTR value) = 0;
    virtual HRESULT get_browserPosition(BSTR* value) = 0;
    virtual HRESULT put_showBrowserPane(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showBrowserPane(VARIANT_BOOL* value) = 0;
    virtual HRESULT updateBrowser() = 0;
    virtual HRESULT formatNumber(double number, std::int32_t decimalPlaces, BSTR* text) = 0;
    virtual HRESULT formatFeetInches(double coordinate, std::int32_t fractionalPrecision, BSTR* text) = 0;
    virtual HRESULT formatCoordinate(double coordinate, std::int32_t precision, BSTR* text) = 0;
    virtual HRESULT formatString(BSTR pattern, BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR* text) = 0;
    virtual HRESULT alert(BSTR text, BSTR title) = 0;
    virtual HRESULT beginUIUpdate() = 0;
    virtual HRESULT showUI(BSTR idToShow) = 0;
    virtual HRESULT hideUI(BSTR idToHide) = 0;
    virtual HRESULT endUIUpdate() = 0;
    virtual HRESULT bindPropertyChangeFunc(IDispatch* object, BSTR propertyName, IDispatch* function) = 0;
    virtual HRESULT showMenu(BSTR url, IDispatch* parentElement, std::uint32_t launchSide,
                             std::uint32_t launchDir, IDispatch** menu) = 0;
    virtual HRESULT get_mainWindow(IDispatch** window) = 0;
    virtual HRESULT createObjectPicker(IDispatch** picker) = 0;
    virtual HRESULT createOrientationPicker(IDispatch** picker) = 0;
    virtual HRESULT createBackgroundImageEditor(IDispatch** editor) = 0;
    virtual HRESULT getActivePointPicker(IVynPointPicker** picker) = 0;
    virtual HRESULT getLastPickedPoint(IVynPoint** point) = 0;
    virtual HRESULT removeLastPickedPoint() = 0;
    virtual HRESULT clearPickedPoints() = 0;
    virtual HRESULT getViewportUnderMouse(IVynViewport** viewport) = 0;
    virtual HRESULT getLastClickedViewport(IVynViewport** viewport) = 0;
    virtual HRESULT getActiveViewport(IVynViewport** viewport) = 0;
    virtual HRESULT get_propertiesPanel(IDispatch** panel) = 0;
    virtual HRESULT getUIPanel(BSTR panelUrl, IDispatch** window) = 0;
    virtual HRESULT getUIPanels(IVynList** windows) = 0;
    virtual HRESULT resetVisualStyles() = 0;
    virtual HRESULT reloadPanels() = 0;
    virtual HRESULT loadCommandUI(BSTR url) = 0;
    virtual HRESULT clearCommandUI() = 0;
    virtual HRESULT get_commandUI(IDispatch** window) = 0;
    virtual HRESULT get_commandDialog(IDispatch** container) = 0;
    virtual HRESULT createOrientationEditor(IDispatch* curves, IDispatch* factory, std::int32_t whichInput,
                                            IDispatch** editor) = 0;
};

enum RecentFileFlag_Type : std::int32_t {
    RecentFileFlag_None = 0,
    RecentFileFlag_Template = 1,
    RecentFileFlag_ReadOnly = 2,
};

struct RecentFile {
    platform::WString path;
    std::int32_t flag = RecentFileFlag_None;
};

enum BrowserPosition_Type : std::int32_t {
    BrowserPosition_Adjacent = 0,
    BrowserPosition_Inside = 1,
    BrowserPosition_Opposite = 2,
};

// What the UI settings ask of the main window, the renderer, the scene browser and the command manager;
// each installs its entry when it exists. Empty entries do nothing.
struct UIObjectHooks {
    // The pages take the new font (family, size in points).
    std::function<void(platform::WStringView fontName, float fontSize)> applyFont;
    // The maximised main window covers the monitor or the work area anew.
    std::function<void(bool fullScreen)> maximizeToFullScreenChanged;
    std::function<void(bool left)> moveSidePane;
    // The scene-browser panes lay themselves out again; rearrangePanes: the main window too.
    std::function<void(bool rearrangePanes)> relayoutBrowserPanes;
    std::function<void()> updateBrowser;
    // "cancel" cancels the current wait or command; any other text is an event to the waiting script.
    std::function<void(platform::WStringView event)> fireUIEvent;
    // The installed font families, compared without regard to case; empty: fontconfig's list.
    std::function<bool(platform::WStringView family)> isFontInstalled;
    // "createDialog": the open dialog that shows the page (activated), else a new one owned by the parent
    // window (the main window when none); E_FAIL when none could be made. Empty: no dialogs.
    std::function<HRESULT(platform::WStringView url, platform::WStringView options, IDispatch* parentWindow,
                          IDispatch** dialog)>
        createDialog;
    // The screen width in pixels and its resolution in dots per inch (for the default font size).
    std::function<void(int& width, int& dpi)> screenMetrics;
    // "bindUIToInput": binds the command page's element property to the factory input (S_OK without a
    // command page; E_INVALIDARG for an unknown element or property; E_FAIL when it cannot bind). Empty:
    // there are no pages, nothing is bound.
    std::function<HRESULT(platform::WStringView elementId, platform::WStringView property, IDispatch* input)>
        bindUIToInput;
    // "alert": a message box over the main window with one OK button; returns when it is closed.
    std::function<void(platform::WStringView text, platform::WStringView caption)> alert;
    // "endUIUpdate": shows (true) or hides the command page's elements of the ids, in order. Empty: nothing.
    std::function<void(const std::vector<std::pair<bool, platform::WString>>& updates)> applyUIUpdates;
    // The change notices of a program object that is not a settings component (null when it sends none).
    std::function<PropertyNotifySinks*(IDispatch* object)> findPropertyNotifySinks;
    // "showMenu": a flyout with the page beside the page element (placement code of the flyout window);
    // E_INVALIDARG when the object is no page element, E_FAIL when no flyout could be opened. Empty:
    // E_NOTIMPL.
    std::function<HRESULT(platform::WStringView url, IDispatch* element, int placement, IDispatch** menu)>
        showMenu;
    // The main window's script window object (null: none).
    std::function<HRESULT(IDispatch** window)> mainWindow;
    // The pickers and editors other parts of the program make. Empty: E_NOTIMPL.
    std::function<HRESULT(IDispatch** picker)> createObjectPicker;
    std::function<HRESULT(IDispatch** picker)> createOrientationPicker;
    std::function<HRESULT(IDispatch** editor)> createBackgroundImageEditor;
    // The properties panel object. Empty: null.
    std::function<HRESULT(IDispatch** panel)> propertiesPanel;
    // The HTML window of the registered panel whose page URL is the text (without regard to case); null
    // when there is none or it shows no page. Empty: null.
    std::function<HRESULT(platform::WStringView url, IDispatch** window)> uiPanel;
    // The HTML window of every registered panel that shows a page, in registry order. Empty: none.
    std::function<void(std::vector<ComPtr<IDispatch>>& windows)> uiPanels;
    // The pages' controls look their visual states up afresh. Empty: nothing.
    std::function<void()> resetVisualStyles;
    // Every registered panel loads its page again. Empty: nothing.
    std::function<void()> reloadPanels;
    // The command panel starts loading the page; clears every page it shows. Empty: nothing.
    std::function<void(platform::WStringView url)> loadCommandUI;
    std::function<void()> clearCommandUI;
    // The HTML window of the command panel's shown page, logging why there is none (E_FAIL, or the
    // failing code). Empty: there is no command panel.
    std::function<HRESULT(IDispatch** window)> commandPageWindow;
    // The command panel's scripting face (push, pop); null without a main window's command panels.
    std::function<HRESULT(IDispatch** container)> commandDialog;
    // A new orientation editor of the curves (an object list) for the factory's orientation-list input;
    // E_INVALIDARG when the curves are no object list or the factory is none. Empty: E_NOTIMPL.
    std::function<HRESULT(IDispatch* curves, IDispatch* factory, std::int32_t whichInput, IDispatch** editor)>
        createOrientationEditor;
};
UIObjectHooks& GetUIObjectHooks();

// The font size that suits the screen: 10 up to 1024 pixels wide, 12 or 13 (at 120 dpi and more) from
// 1600, in between 11 (10 at 120 dpi and more).
float DefaultUIFontSize(int screenWidth, int dpi);
float DefaultUIFontSize();

// Language.ini of the UI folder (read only): "DefaultLanguage", "LanguageSuffix", "DefaultFont".
struct LanguageIni {
    platform::WString defaultLanguage;
    platform::WString languageSuffix;
    platform::WString defaultFont;
};
// Lines "key=value" in the system code page, keys without regard to case; a missing file gives empties.
LanguageIni ReadLanguageIni(const platform::WString& path);

struct UISettings {
    float fontSize = 10;
    platform::WString fontName;
    platform::WString language = u"English";
    bool maximizeToFullScreen = false;
    std::uint32_t numDecimalPlaces = 2;
    bool showTrailingZeros = false;
    std::uint32_t fractionalDisplayPrecision = 3;
    bool showViewportDisplayTime = false;
    std::uint32_t maxNumRecentFiles = 15;
    platform::WString sidePanePosition = u"Right";
    std::int32_t browserPosition = BrowserPosition_Adjacent;
    bool showBrowserPane = false;
    std::uint32_t inlineBrowserMaxPercentHeight = 40;
    bool selectSkipHiddenObjectsDefault = false;
    bool highlightActiveStyleRow = false;
    bool enableSelectionSubTypes = false;
    bool keepFlyoutsInsideWindow = false;
    bool disableNumericInputFlyout = false;
    bool commandLineTypeTextEntry = false;
    bool treatSpaceAsEnter = false;
    // Where problem reports are mailed ("BugReportAddress" of section "UI"; empty keeps the built-in one).
    platform::WString bugReportAddress;
};

class UIObject final : public MarshalMonitor<VynIDispatchImpl<IVynUI, IExternalConnection>>,
                       public SettingsNotifier {
public:
    // Reads Language.ini from the UI folder (uiDir; empty: none) and the sections of the file.
    UIObject(const core::SettingsFile& file, const platform::WString& uiDir);
    ~UIObject() override;

    const UISettings& Settings() const { return m_settings; }
    const LanguageIni& Language() const { return m_languageIni; }
    const std::vector<RecentFile>& RecentFiles() const { return m_recentFiles; }

    // Called when a file is opened or saved: the entry moves to the newest end, the oldest drop off.
    void AddRecentFile(platform::WStringView path, std::int32_t flag);
    bool IsSidePaneOnLeft() const;
    void ApplyFont();
    void WriteSettings(const core::SettingsFile& file);
    // The default font size and 2 decimals, through the setters (the restore group "general").
    void RestoreGeneralDefaults();

    HRESULT put_fontSize(float value) override;
    HRESULT get_fontSize(float* value) override;
    HRESULT put_fontName(BSTR value) override;
    HRESULT get_fontName(BSTR* value) override;
    HRESULT put_maximizeToFullScreen(VARIANT_BOOL value) override;
    HRESULT get_maximizeToFullScreen(VARIANT_BOOL* value) override;
    HRESULT put_numDecimalPlaces(std::uint32_t value) override;
    HRESULT get_numDecimalPlaces(std::uint32_t* value) override;
    HRESULT put_showTrailingZeros(VARIANT_BOOL value) override;
    HRESULT get_showTrailingZeros(VARIANT_BOOL* value) override;
    HRESULT put_fractionalDisplayPrecision(std::uint32_t value) override;
    HRESULT get_fractionalDisplayPrecision(std::uint32_t* value) override;
    HRESULT put_showViewportDisplayTime(VARIANT_BOOL value) override;
    HRESULT get_showViewportDisplayTime(VARIANT_BOOL* value) override;
    HRESULT put_maxNumRecentFiles(std::uint32_t value) override;
    HRESULT get_maxNumRecentFiles(std::uint32_t* value) override;
    HRESULT getRecentFiles(IDispatch** list) override;
    HRESULT fireUIEvent(BSTR event) override;
    HRESULT put_language(BSTR value) override;
    HRESULT get_language(BSTR* value) override;
    HRESULT getAvailableLanguages(IVynList** list) override;
    HRESULT getText(BSTR id, BSTR* text) override;
    HRESULT getTemplatedText(BSTR id, BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR* text) override;
    HRESULT redrawViewports() override;
    HRESULT createDialog(BSTR url, BSTR options, IDispatch* parentWindow, IDispatch** dialog) override;
    // "bindUIToInput": the command page's control with the id drives the factory input. Until command
    // pages can carry input bindings, the call checks its arguments and binds nothing, as it does when
    // the page or the element is missing; the command then runs with the input's own value.
    HRESULT bindUIToInput(BSTR elementId, BSTR property, IDispatch* input) override;
    HRESULT createPointPicker(IVynPointPicker** picker) override;
    HRESULT createPointStreamPicker(IVynPointStreamPicker** picker) override;
    HRESULT put_sidePanePosition(BSTR value) override;
    HRESULT get_sidePanePosition(BSTR* value) override;
    HRESULT put_browserPosition(BSTR value) override;
    HRESULT get_browserPosition(BSTR* value) override;
    HRESULT put_showBrowserPane(VARIANT_BOOL value) override;
    HRESULT get_showBrowserPane(VARIANT_BOOL* value) override;
    HRESULT updateBrowser() override;
    HRESULT formatNumber(double number, std::int32_t decimalPlaces, BSTR* text) override;
    HRESULT formatFeetInches(double coordinate, std::int32_t fractionalPrecision, BSTR* text) override;
    HRESULT formatCoordinate(double coordinate, std::int32_t precision, BSTR* text) override;
    HRESULT formatString(BSTR pattern, BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR* text) override;
    HRESULT alert(BSTR text, BSTR title) override;
    HRESULT beginUIUpdate() override;
    HRESULT showUI(BSTR idToShow) override;
    HRESULT hideUI(BSTR idToHide) override;
    HRESULT endUIUpdate() override;
    HRESULT bindPropertyChangeFunc(IDispatch* object, BSTR propertyName, IDispatch* function) override;

    HRESULT showMenu(BSTR url, IDispatch* parentElement, std::uint32_t launchSide, std::uint32_t launchDir,
                     IDispatch** menu) override;
    HRESULT get_mainWindow(IDispatch** window) override;
    HRESULT createObjectPicker(IDispatch** picker) override;
    HRESULT createOrientationPicker(IDispatch** picker) override;
    HRESULT createBackgroundImageEditor(IDispatch** editor) override;
    HRESULT getActivePointPicker(IVynPointPicker** picker) override;
    HRESULT getLastPickedPoint(IVynPoint** point) override;
    HRESULT removeLastPickedPoint() override;
    HRESULT clearPickedPoints() override;
    HRESULT getViewportUnderMouse(IVynViewport** viewport) override;
    HRESULT getLastClickedViewport(IVynViewport** viewport) override;
    HRESULT getActiveViewport(IVynViewport** viewport) override;
    HRESULT get_propertiesPanel(IDispatch** panel) override;
    HRESULT getUIPanel(BSTR panelUrl, IDispatch** window) override;
    HRESULT getUIPanels(IVynList** windows) override;
    HRESULT resetVisualStyles() override;
    HRESULT reloadPanels() override;
    HRESULT loadCommandUI(BSTR url) override;
    HRESULT clearCommandUI() override;
    // "commandUI": the command panel's shown page's window behind a forwarder the script process may hold.
    HRESULT get_commandUI(IDispatch** window) override;
    HRESULT get_commandDialog(IDispatch** container) override;
    HRESULT createOrientationEditor(IDispatch* curves, IDispatch* factory, std::int32_t whichInput,
                                    IDispatch** editor) override;

    // The pending show (true) and hide entries of the command page, in order.
    const std::vector<std::pair<bool, platform::WString>>& PendingUIUpdates() const { return m_uiUpdates; }

private:
    void ReadSettings(const core::SettingsFile& file);
    void ChooseFont();
    void CutRecentFiles();

    UISettings m_settings;
    LanguageIni m_languageIni;
    std::vector<RecentFile> m_recentFiles; // oldest first
    std::vector<std::pair<bool, platform::WString>> m_uiUpdates;
};

// The flyout placement code of a menu launched from a side (0..3) in a direction (0 or not): 1 to 8, 0 for
// a side not in the table.
int MenuPlacementCode(std::uint32_t launchSide, std::uint32_t launchDir);

// The UI object's show/hide batch for other subsystems (nothing without the UI object).
void BeginUIUpdate();
void ShowUI(platform::WStringView id);
void HideUI(platform::WStringView id);
void EndUIUpdate();

// The font size of page bodies: the size in the stream's default format and "pt" ("10pt", "12.5pt").
platform::WString FontSizeText(float points);
// Gives a page's body the UI font when the page is ready: setStyle("fontFamily", name) and
// setStyle("fontSize", FontSizeText(size)) on the body's run-time style.
void SetDocumentFont(
    const std::function<void(platform::WStringView property, platform::WStringView value)>& setStyle);

// The family names fontconfig knows (tests replace the check through UIObjectHooks::isFontInstalled).
bool IsFontInstalled(platform::WStringView family);
