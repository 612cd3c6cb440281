/*
 * Holds the user interface settings and exposes them, with panels, pickers, menus and text
 * formatting, to scripts as the IVynUI dispatch object. Settings start from built-in defaults, are
 * overlaid by Language.ini and then by the settings file, and go back to that file through
 * WriteSettings. Property setters normalise a value, store it, notify bound listeners and then
 * push the change to the host. The host is reached through one shared table of optional hooks, so
 * the methods test a hook before calling it. Recent files and queued show/hide requests are kept
 * as lists on the object.
 */
#include "objectmodel/UIObject.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include <fontconfig/fontconfig.h>

#include "core/CoordinateInput.h"
#include "core/FeetInches.h"
#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "core/StringsTable.h"
#include "display/Viewport.h"
#include "display/ViewportManager.h"
#include "display/ViewportScript.h"
#include "document/GeometryDatabase.h"
#include "geometry/List.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PickedPointHistory.h"
#include "input/PointPickerObject.h"
#include "objectmodel/DispatchForwarder.h"
#include "objectmodel/ObjectModel.h"

using platform::WString;
using platform::WStringView;

namespace {

const char16_t* const kUI = u"UI";
const char16_t* const kRecentFiles = u"Recent Files";
const char16_t* const kSceneBrowser = u"Scene Browser";

// Setting the limit from script is capped at 50, but a limit loaded from the settings file may be
// as high as 200. A stored 120 therefore stays 120 until put_maxNumRecentFiles is called.
constexpr std::uint32_t kMaxRecentFilesSet = 50;
constexpr std::uint32_t kMaxRecentFilesRead = 200;

// Dispatch ids passed to listeners when a property changes. They must equal the ids that the
// interface description at the end of the file gives the same properties, or listeners bound by
// name would wait for a different number.
enum : DISPID {
    kFontSize = 0x4,
    kFontName = 0x5,
    kMaximizeToFullScreen = 0x9,
    kNumDecimalPlaces = 0x20,
    kShowTrailingZeros = 0x21,
    kFractionalDisplayPrecision = 0x22,
    kShowViewportDisplayTime = 0x23,
    kMaxNumRecentFiles = 0x24,
    kLanguage = 0x2a,
    kSidePanePosition = 0x2f,
    kBrowserPosition = 0x30,
    kShowBrowserPane = 0x31,
};

// The index is the value stored in browserPosition, so the order has to agree with the
// BrowserPosition constants, and new names need the loop bound below raised as well.
const char16_t* const kBrowserPositionNames[] = {u"Adjacent", u"Inside", u"Opposite"};

// Returns the index of the name, ignoring case, or -1 when it is unknown. "inside" gives 1.
// Callers must deal with -1 before storing it, because the stored number later indexes the name
// table.
int BrowserPositionFromName(WStringView name) {
    for (int i = 0; i < 3; ++i)
        if (platform::EqualsNoCase(name, kBrowserPositionNames[i]))
            return i;
    return -1;
}

// These words are both the stored form of the flag and what scripts see in getRecentFiles.
// ReadSettings compares against the same two words, so the spelling must change in both places.
// Other flag values give an empty string.
const char16_t* RecentFlagName(std::int32_t flag) {
    return flag == RecentFileFlag_ReadOnly   ? u"readonly"
           : flag == RecentFileFlag_Template ? u"template"
                                             : u"";
}

// Builds numbered setting names with a zero-based index and no padding: Key(u"File", 3) is
// "File3".
WString Key(WStringView base, std::size_t n) {
    return WString(base) + platform::FromUtf8(std::to_string(n));
}

// Reads into a local first, so a missing or unreadable entry leaves the caller's default as it
// was, whatever ReadInt does to its output.
void ReadUnsigned(const core::SettingsFile& file, WStringView section, WStringView key,
                  std::uint32_t& value) {
    std::uint32_t read = 0;
    if (file.ReadInt(section, key, read))
        value = read;
}

// The templates' arguments: in order, up to the first empty one.
std::vector<WString> TemplateArguments(BSTR a1, BSTR a2, BSTR a3, BSTR a4) {
    // The first gap ends the list, so later arguments are dropped rather than shifted: "x", "",
    // "y", "z" yields just "x".
    std::vector<WString> args;
    for (BSTR a : {a1, a2, a3, a4}) {
        if (BStrView(a).empty())
            break;
        args.emplace_back(BStrView(a));
    }
    return args;
}

} // namespace

// The table is created on first use and shared by the whole process. The reference is mutable: the
// host fills in the hooks it supports, and those left empty make the callers fall back to a
// default result.
UIObjectHooks& GetUIObjectHooks() {
    static UIObjectHooks hooks;
    return hooks;
}

// Picks a point size from screen width and DPI. Widths up to 1024 give 10; from 1600 up the result
// is 12, or 13 at 120 DPI and above; in between it is 11, or 10 at 120 DPI and above.
float DefaultUIFontSize(int width, int dpi) {
    if (width <= 1024)
        return 10;
    if (width >= 1600)
        return dpi >= 120 ? 13 : 12;
    return dpi >= 120 ? 10 : 11;
}

// Without a screenMetrics hook the assumed 1280 by 96 DPI screen falls in the middle band and
// gives 11 points.
float DefaultUIFontSize() {
    int width = 1280, dpi = 96;
    if (GetUIObjectHooks().screenMetrics)
        GetUIObjectHooks().screenMetrics(width, dpi);
    return DefaultUIFontSize(width, dpi);
}

// A host hook replaces the fontconfig lookup entirely. Otherwise the installed fonts are listed
// and their family names compared without regard to case. An empty name, or fontconfig failing to
// start, counts as not installed.
bool IsFontInstalled(WStringView family) {
    if (GetUIObjectHooks().isFontInstalled)
        return GetUIObjectHooks().isFontInstalled(family);
    if (family.empty() || !FcInit())
        return false;
    // An empty pattern matches every font, and the object set limits the returned data to family
    // names. Both are still needed by FcFontList below and are destroyed after it.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = false;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcChar8* name = nullptr;
        // One font can carry several family names, for instance in different languages, so k walks
        // through them until fontconfig reports no further match. The string belongs to the
        // pattern, so it must be compared before the font set is destroyed and must not be freed
        // here.
        for (int k = 0; !found && FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch;
             ++k)
            found = platform::EqualsNoCase(platform::FromUtf8(reinterpret_cast<const char*>(name)), family);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Gives a CSS-style length. The default stream format drops trailing zeros, so 11 becomes "11pt"
// and 10.5 becomes "10.5pt".
WString FontSizeText(float points) {
    std::ostringstream text;
    text << points << "pt";
    return platform::FromUtf8(text.str());
}

// Parses simple "key = value" lines. A file that cannot be opened gives an empty result, which the
// constructor and ChooseFont treat as "use the built-in default".
LanguageIni ReadLanguageIni(const WString& path) {
    LanguageIni ini;
    std::FILE* file = std::fopen(platform::ToUtf8(path).c_str(), "r");
    if (!file)
        return ini;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        const std::string text = line;
        const std::size_t equals = text.find('=');
        // Lines without an equals sign, such as section headers or blank lines, are ignored. Only
        // the first equals sign splits, so a value may contain further ones.
        if (equals == std::string::npos)
            continue;
        const WString key = platform::Trim(platform::FromUtf8(text.substr(0, equals)));
        const WString value = platform::Trim(platform::FromUtf8(text.substr(equals + 1)));
        // An empty value is skipped, so it cannot wipe out one set by an earlier line. Among
        // non-empty duplicates the last one wins.
        if (value.empty())
            continue;
        if (platform::EqualsNoCase(key, u"DefaultLanguage"))
            ini.defaultLanguage = value;
        else if (platform::EqualsNoCase(key, u"LanguageSuffix"))
            ini.languageSuffix = value;
        else if (platform::EqualsNoCase(key, u"DefaultFont"))
            ini.defaultFont = value;
    }
    std::fclose(file);
    return ini;
}

// The order sets the precedence: built-in defaults first, then Language.ini, then the settings
// file. The ini must be loaded before ReadSettings, which uses its suffix in key names and its
// font as a fallback.
UIObject::UIObject(const core::SettingsFile& file, const WString& uiDir) {
    m_settings.fontSize = DefaultUIFontSize();
    // The file name is appended directly, so uiDir has to end with a path separator.
    if (!uiDir.empty())
        m_languageIni = ReadLanguageIni(uiDir + u"Language.ini");
    if (!m_languageIni.defaultLanguage.empty())
        m_settings.language = m_languageIni.defaultLanguage;
    ReadSettings(file);
}

UIObject::~UIObject() = default;

// Overlays stored values on the defaults already in m_settings. Limits are applied here as well as
// in the setters, because this path writes the fields directly and sends no notifications.
void UIObject::ReadSettings(const core::SettingsFile& file) {
    UISettings& s = m_settings;
    const WString& suffix = m_languageIni.languageSuffix;
    // The suffix makes the language and font name separate entries for different language setups.
    // WriteSettings has to build the same keys, or the stored choice would not be found again.
    ReadSettingString(file, kUI, u"Language" + suffix, s.language);
    file.ReadBool(kUI, u"MaximizeFullScreen", s.maximizeToFullScreen);
    std::int32_t number = 0;
    // Read as signed so that a negative entry clamps to 0 instead of turning into a huge unsigned
    // number: -3 becomes 0 and 99 becomes 40.
    if (ReadSettingInt(file, kUI, u"DecimalPlacesToDisplay", number))
        s.numDecimalPlaces = static_cast<std::uint32_t>(std::clamp(number, 0, 40));
    file.ReadBool(kUI, u"ShowTrailingZeros", s.showTrailingZeros);
    if (ReadSettingInt(file, kUI, u"FractionalDisplayPrecision", number))
        s.fractionalDisplayPrecision = static_cast<std::uint32_t>(std::clamp(number, 0, 10));
    ReadUnsigned(file, kUI, u"MaxNumRecentFiles", s.maxNumRecentFiles);
    // This limit also bounds the loop that reads the recent files below, so a huge number in the
    // file cannot make it run on.
    s.maxNumRecentFiles = std::min(s.maxNumRecentFiles, kMaxRecentFilesRead);
    float size = 0;
    if (ReadSettingFloat(file, kUI, u"UIFontSize", size))
        s.fontSize = std::clamp(size, 3.0f, 30.0f);
    ReadSettingString(file, kUI, u"UIFontName" + suffix, s.fontName);
    // Must follow the reading of the font name, since it checks that name and replaces it when the
    // font is not installed.
    ChooseFont();

    m_recentFiles.clear();
    // Entries are stored oldest first. Reading stops at the first missing or empty path, which is
    // the end marker that WriteSettings leaves behind.
    for (std::size_t n = 0; n < s.maxNumRecentFiles; ++n) {
        RecentFile entry;
        if (!file.ReadString(kRecentFiles, Key(u"File", n), entry.path) || entry.path.empty())
            break;
        WString flag;
        // A missing or unrecognised flag leaves the entry with its default flag; the path is still
        // kept.
        if (file.ReadString(kRecentFiles, Key(u"FileFlags", n), flag)) {
            if (platform::EqualsNoCase(flag, u"readonly"))
                entry.flag = RecentFileFlag_ReadOnly;
            else if (platform::EqualsNoCase(flag, u"template"))
                entry.flag = RecentFileFlag_Template;
        }
        m_recentFiles.push_back(std::move(entry));
    }

    WString text;
    // Text other than Left or Right is ignored and the earlier side kept, so a damaged entry
    // cannot store a side that put_sidePanePosition would refuse.
    if (ReadSettingString(file, kUI, u"SidePanePosition", text) &&
        (platform::EqualsNoCase(text, u"Left") || platform::EqualsNoCase(text, u"Right")))
        s.sidePanePosition = text;
    // An unknown name gives -1, which is raised to 0, "Adjacent". This keeps browserPosition a
    // valid index into the name table.
    if (file.ReadString(kUI, u"SceneBrowserPosition", text))
        s.browserPosition = std::max(BrowserPositionFromName(text), 0);
    file.ReadBool(kUI, u"ShowBrowserPane", s.showBrowserPane);
    ReadUnsigned(file, kUI, u"InlineBrowserMaxPercentHeight", s.inlineBrowserMaxPercentHeight);
    file.ReadBool(kSceneBrowser, u"SelectSkipHiddenObjectsDefault", s.selectSkipHiddenObjectsDefault);
    file.ReadBool(kSceneBrowser, u"HighlightActiveStyleRow", s.highlightActiveStyleRow);
    file.ReadBool(kSceneBrowser, u"EnableSelectionSubTypes", s.enableSelectionSubTypes);
    file.ReadBool(kUI, u"KeepFlyoutsInsideWindow", s.keepFlyoutsInsideWindow);
    file.ReadBool(kUI, u"DisableNumericInputFlyout", s.disableNumericInputFlyout);
    file.ReadBool(kUI, u"CommandLineTypeTextEntry", s.commandLineTypeTextEntry);
    file.ReadBool(kUI, u"TreatSpaceAsEnter", s.treatSpaceAsEnter);
    // WriteSettings has no counterpart for this entry, so a value in the settings file is read but
    // not written back.
    ReadSettingString(file, kUI, u"BugReportAddress", s.bugReportAddress);
}

// Keeps the configured font if it is installed. Otherwise tries the font from Language.ini, or
// Century Gothic when the ini names none, and finally settles on Arial without testing for it. The
// result is never empty.
void UIObject::ChooseFont() {
    WString& name = m_settings.fontName;
    if (!name.empty() && IsFontInstalled(name))
        return;
    const WString candidate =
        m_languageIni.defaultFont.empty() ? WString(u"Century Gothic") : m_languageIni.defaultFont;
    name = IsFontInstalled(candidate) ? candidate : WString(u"Arial");
}

// Drops entries from the front, where the oldest are. With 12 entries and a limit of 10, the first
// two go. A limit of 0 empties the list.
void UIObject::CutRecentFiles() {
    if (m_recentFiles.size() > m_settings.maxNumRecentFiles)
        m_recentFiles.erase(m_recentFiles.begin(),
                            m_recentFiles.begin() + static_cast<std::ptrdiff_t>(
                                                        m_recentFiles.size() - m_settings.maxNumRecentFiles));
}

// Mirrors ReadSettings key by key. It is not const because it first trims the recent file list to
// the current limit.
void UIObject::WriteSettings(const core::SettingsFile& file) {
    const UISettings& s = m_settings;
    const WString& suffix = m_languageIni.languageSuffix;
    file.WriteString(kUI, u"Language" + suffix, s.language);
    file.WriteBool(kUI, u"MaximizeFullScreen", s.maximizeToFullScreen);
    file.WriteInt(kUI, u"DecimalPlacesToDisplay", s.numDecimalPlaces);
    file.WriteBool(kUI, u"ShowTrailingZeros", s.showTrailingZeros);
    file.WriteInt(kUI, u"FractionalDisplayPrecision", s.fractionalDisplayPrecision);
    file.WriteInt(kUI, u"MaxNumRecentFiles", s.maxNumRecentFiles);
    WriteSettingDouble(file, kUI, u"UIFontSize", s.fontSize, 6);
    file.WriteString(kUI, u"UIFontName" + suffix, s.fontName);

    // put_maxNumRecentFiles changes the limit without shortening the list, so it is trimmed here
    // before the indexes are written.
    CutRecentFiles();
    for (std::size_t n = 0; n < m_recentFiles.size(); ++n) {
        file.WriteString(kRecentFiles, Key(u"File", n), m_recentFiles[n].path);
        // Positions shift between sessions, so index n may still hold the flag of another file
        // from an earlier save. Deleting it keeps a plain file from being loaded as read-only or
        // as a template.
        if (m_recentFiles[n].flag == RecentFileFlag_None)
            file.DeleteKey(kRecentFiles, Key(u"FileFlags", n));
        else
            file.WriteString(kRecentFiles, Key(u"FileFlags", n), RecentFlagName(m_recentFiles[n].flag));
    }
    // Writes an empty path just past the last entry. If five files were stored before and three
    // now, File3 becomes empty and ReadSettings stops there, so the old File4 is not picked up.
    file.WriteString(kRecentFiles, Key(u"File", m_recentFiles.size()), u"");

    file.WriteString(kUI, u"SidePanePosition", s.sidePanePosition);
    // Indexes the table unchecked and relies on browserPosition being 0 to 2, which ReadSettings
    // and put_browserPosition both enforce.
    file.WriteString(kUI, u"SceneBrowserPosition", kBrowserPositionNames[s.browserPosition]);
    file.WriteBool(kUI, u"ShowBrowserPane", s.showBrowserPane);
    file.WriteInt(kUI, u"InlineBrowserMaxPercentHeight", s.inlineBrowserMaxPercentHeight);
    file.WriteBool(kSceneBrowser, u"SelectSkipHiddenObjectsDefault", s.selectSkipHiddenObjectsDefault);
    file.WriteBool(kSceneBrowser, u"HighlightActiveStyleRow", s.highlightActiveStyleRow);
    file.WriteBool(kSceneBrowser, u"EnableSelectionSubTypes", s.enableSelectionSubTypes);
    file.WriteBool(kUI, u"KeepFlyoutsInsideWindow", s.keepFlyoutsInsideWindow);
    file.WriteBool(kUI, u"DisableNumericInputFlyout", s.disableNumericInputFlyout);
    file.WriteBool(kUI, u"CommandLineTypeTextEntry", s.commandLineTypeTextEntry);
    file.WriteBool(kUI, u"TreatSpaceAsEnter", s.treatSpaceAsEnter);
}

// The newest file goes to the end. An existing entry with the same path, ignoring case, is removed
// first, so reopening a file moves it to the end and replaces its flag. An empty path is ignored.
void UIObject::AddRecentFile(WStringView path, std::int32_t flag) {
    if (path.empty())
        return;
    std::erase_if(m_recentFiles,
                  [&](const RecentFile& entry) { return platform::EqualsNoCase(entry.path, path); });
    m_recentFiles.push_back(RecentFile{WString(path), flag});
    CutRecentFiles();
}

// The comparison ignores case because put_sidePanePosition stores the text as the caller wrote it,
// for example "left".
bool UIObject::IsSidePaneOnLeft() const {
    return platform::EqualsNoCase(m_settings.sidePanePosition, u"Left");
}

void UIObject::ApplyFont() {
    if (GetUIObjectHooks().applyFont)
        GetUIObjectHooks().applyFont(m_settings.fontName, m_settings.fontSize);
}

// Goes through the setters rather than the fields, so bound listeners hear of the change and the
// new font size reaches the host.
void UIObject::RestoreGeneralDefaults() {
    put_fontSize(DefaultUIFontSize());
    put_numDecimalPlaces(2);
}

// Out-of-range sizes are clamped rather than refused: 100 becomes 30 and 1 becomes 3. The host is
// told only when the clamped value differs from the current one.
HRESULT UIObject::put_fontSize(float value) {
    if (value != value)
        return E_INVALIDARG; // NaN has no size to clamp to
    if (Change(m_settings.fontSize, std::clamp(value, 3.0f, 30.0f), kFontSize))
        ApplyFont();
    return S_OK;
}
HRESULT UIObject::get_fontSize(float* value) {
    return GetValueOut(value, m_settings.fontSize);
}
// An empty name is accepted and ignored. Unlike on loading, there is no check that the font is
// installed; ChooseFont will make that check when the saved name is next read.
HRESULT UIObject::put_fontName(BSTR value) {
    const WStringView name = BStrView(value);
    if (name.empty() || platform::EqualsNoCase(name, m_settings.fontName))
        return S_OK;
    m_settings.fontName = WString(name);
    Notify(kFontName);
    ApplyFont();
    return S_OK;
}
HRESULT UIObject::get_fontName(BSTR* value) {
    return GetStringOut(value, m_settings.fontName);
}
HRESULT UIObject::put_maximizeToFullScreen(VARIANT_BOOL value) {
    const bool on = value != 0;
    if (m_settings.maximizeToFullScreen == on)
        return S_OK;
    // The field is set before the hook and the notification run, so code they call that reads the
    // property back sees the new state.
    m_settings.maximizeToFullScreen = on;
    if (GetUIObjectHooks().maximizeToFullScreenChanged)
        GetUIObjectHooks().maximizeToFullScreenChanged(on);
    Notify(kMaximizeToFullScreen);
    return S_OK;
}
HRESULT UIObject::get_maximizeToFullScreen(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.maximizeToFullScreen);
}
HRESULT UIObject::put_numDecimalPlaces(std::uint32_t value) {
    // The argument is unsigned, so only the upper bound needs enforcing; it matches the 0 to 40
    // range used when loading.
    Change(m_settings.numDecimalPlaces, std::min<std::uint32_t>(value, 40), kNumDecimalPlaces);
    return S_OK;
}
HRESULT UIObject::get_numDecimalPlaces(std::uint32_t* value) {
    return GetValueOut(value, m_settings.numDecimalPlaces);
}
HRESULT UIObject::put_showTrailingZeros(VARIANT_BOOL value) {
    Change(m_settings.showTrailingZeros, value != 0, kShowTrailingZeros);
    return S_OK;
}
HRESULT UIObject::get_showTrailingZeros(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.showTrailingZeros);
}
HRESULT UIObject::put_fractionalDisplayPrecision(std::uint32_t value) {
    Change(m_settings.fractionalDisplayPrecision, std::min<std::uint32_t>(value, 10),
           kFractionalDisplayPrecision);
    return S_OK;
}
HRESULT UIObject::get_fractionalDisplayPrecision(std::uint32_t* value) {
    return GetValueOut(value, m_settings.fractionalDisplayPrecision);
}
HRESULT UIObject::put_showViewportDisplayTime(VARIANT_BOOL value) {
    // The viewports have to be redrawn for the change to show. The flag lasts as long as the
    // object: ReadSettings and WriteSettings do not touch it.
    if (Change(m_settings.showViewportDisplayTime, value != 0, kShowViewportDisplayTime))
        InvalidateViewports();
    return S_OK;
}
HRESULT UIObject::get_showViewportDisplayTime(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.showViewportDisplayTime);
}
HRESULT UIObject::put_maxNumRecentFiles(std::uint32_t value) {
    // Entries beyond a lowered limit stay in m_recentFiles until the next AddRecentFile,
    // getRecentFiles or WriteSettings trims them.
    Change(m_settings.maxNumRecentFiles, std::min(value, kMaxRecentFilesSet), kMaxNumRecentFiles);
    return S_OK;
}
HRESULT UIObject::get_maxNumRecentFiles(std::uint32_t* value) {
    return GetValueOut(value, m_settings.maxNumRecentFiles);
}

// Returns a list of rows, oldest file first, each row holding the full path, a display text and
// the flag word.
HRESULT UIObject::getRecentFiles(IDispatch** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // This prunes the member list itself, so files found missing here are also gone from the next
    // save. Network files are kept without an existence check.
    std::erase_if(m_recentFiles, [](const RecentFile& entry) {
        return !core::IsNetworkFile(entry.path) && !core::FileExists(entry.path);
    });
    CutRecentFiles();
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    for (const RecentFile& entry : m_recentFiles) {
        ComPtr<List> row = CreateScriptList();
        if (!row)
            return E_OUTOFMEMORY;
        row->add(Variant::String(entry.path));
        // A path of 40 or more characters is shown by file name alone; one of 39 is shown whole.
        // The full path remains available in the first column.
        row->add(Variant::String(entry.path.size() >= 40 ? core::GetFileFileName(entry.path) : entry.path));
        row->add(Variant::String(RecentFlagName(entry.flag)));
        // The cast picks one base of List explicitly for the conversion to IDispatch.
        list->add(Variant::Dispatch(static_cast<IVynList*>(row.Get())));
    }
    *result = static_cast<IVynList*>(list.Detach());
    return S_OK;
}

// Succeeds even when no hook is installed, so a script cannot tell from the result whether the
// event was handled.
HRESULT UIObject::fireUIEvent(BSTR event) {
    if (GetUIObjectHooks().fireUIEvent)
        GetUIObjectHooks().fireUIEvent(BStrView(event));
    return S_OK;
}

// An empty language is an error here, unlike an empty font name. Selecting the current language,
// in whatever case, does nothing. Listeners are notified after the field is stored but before
// core::SetLanguage runs.
HRESULT UIObject::put_language(BSTR value) {
    const WStringView language = BStrView(value);
    if (language.empty())
        return E_INVALIDARG;
    if (platform::EqualsNoCase(language, m_settings.language))
        return S_OK;
    m_settings.language = WString(language);
    Notify(kLanguage);
    core::SetLanguage(m_settings.language);
    return S_OK;
}
HRESULT UIObject::get_language(BSTR* value) {
    return GetStringOut(value, m_settings.language);
}
HRESULT UIObject::getAvailableLanguages(IVynList** result) {
    if (!result)
        return E_POINTER;
    *result = nullptr;
    std::vector<WString> names;
    core::ListLanguageFiles(names);
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    for (const WString& name : names)
        list->add(Variant::String(name));
    *result = list.Detach();
    return S_OK;
}
HRESULT UIObject::getText(BSTR id, BSTR* text) {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (BStrView(id).empty())
        return E_INVALIDARG;
    return GetStringOut(text, core::GetStringsTable().GetText(BStrView(id)));
}
// Looks up the pattern by id and fills it with the arguments up to the first empty one.
// formatString does the same with a pattern supplied by the caller.
HRESULT UIObject::getTemplatedText(BSTR id, BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR* text) {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (BStrView(id).empty())
        return E_INVALIDARG;
    const WString& pattern = core::GetStringsTable().GetText(BStrView(id));
    return GetStringOut(text, FormatStringV(pattern, TemplateArguments(a1, a2, a3, a4)));
}
// Fails with E_FAIL when the host offers no dialogs, whereas showMenu and the picker methods
// report E_NOTIMPL in that case.
HRESULT UIObject::createDialog(BSTR url, BSTR options, IDispatch* parentWindow, IDispatch** dialog) {
    if (!dialog)
        return E_POINTER;
    *dialog = nullptr;
    if (BStrView(url).empty())
        return E_INVALIDARG;
    const auto& create = GetUIObjectHooks().createDialog;
    return create ? create(BStrView(url), BStrView(options), parentWindow, dialog) : E_FAIL;
}

HRESULT UIObject::bindUIToInput(BSTR elementId, BSTR property, IDispatch* input) {
    if (BStrView(elementId).empty() || BStrView(property).empty() || !input)
        return E_INVALIDARG;
    const auto& bind = GetUIObjectHooks().bindUIToInput;
    // Without a hook the binding is silently skipped and the call still succeeds, but the
    // arguments are checked first in either case.
    return bind ? bind(BStrView(elementId), BStrView(property), input) : S_OK;
}

HRESULT UIObject::createPointPicker(IVynPointPicker** picker) {
    if (!picker)
        return E_POINTER;
    *picker = nullptr;
    ComPtr<PointPickerObject> made = NewPointPicker();
    if (!made)
        return E_OUTOFMEMORY;
    *picker = made.Detach();
    return S_OK;
}

namespace {

// Shared by the creation methods that take no arguments beyond the output. The output is cleared
// before the hook is tried, so a caller finds null if the hook is absent.
HRESULT FromHook(const std::function<HRESULT(IDispatch**)>& hook, IDispatch** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return hook ? hook(out) : E_NOTIMPL;
}

// Wraps a viewport for scripts. Having no viewport is a normal answer: the call succeeds and the
// output is null. Detach passes the reference held by the ComPtr to the caller.
HRESULT HandViewport(Viewport* viewport, IVynViewport** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!viewport)
        return S_OK;
    ComPtr<ViewportScript> script = GetViewportScript(viewport);
    if (!script)
        return E_OUTOFMEMORY;
    *out = script.Detach();
    return S_OK;
}

} // namespace

// Maps a side and a direction to one code for the showMenu hook. A non-zero direction selects the
// second column, so side 1 with direction 7 gives 5 and side 1 with direction 0 gives 6. Sides
// above 3 give 0.
int MenuPlacementCode(std::uint32_t launchSide, std::uint32_t launchDir) {
    static const int kCodes[4][2] = {{1, 2}, {6, 5}, {3, 4}, {8, 7}};
    return launchSide < 4 ? kCodes[launchSide][launchDir != 0 ? 1 : 0] : 0;
}

HRESULT UIObject::showMenu(BSTR url, IDispatch* parentElement, std::uint32_t launchSide,
                           std::uint32_t launchDir, IDispatch** menu) {
    if (!menu)
        return E_POINTER;
    *menu = nullptr;
    // Both a null and an empty url are refused, as is a missing parent element, before the hook is
    // looked up.
    if (!url || !*url || !parentElement)
        return E_INVALIDARG;
    const auto& show = GetUIObjectHooks().showMenu;
    if (!show)
        return E_NOTIMPL;
    return show(platform::WStringView(url), parentElement, MenuPlacementCode(launchSide, launchDir), menu);
}

HRESULT UIObject::get_mainWindow(IDispatch** window) {
    const auto& hook = GetUIObjectHooks().mainWindow;
    if (!window)
        return E_POINTER;
    *window = nullptr;
    // No hook means no window: success with a null output, unlike the creation methods, which
    // report E_NOTIMPL.
    return hook ? hook(window) : S_OK;
}

HRESULT UIObject::createObjectPicker(IDispatch** picker) {
    return FromHook(GetUIObjectHooks().createObjectPicker, picker);
}

HRESULT UIObject::createOrientationPicker(IDispatch** picker) {
    return FromHook(GetUIObjectHooks().createOrientationPicker, picker);
}

HRESULT UIObject::createBackgroundImageEditor(IDispatch** editor) {
    return FromHook(GetUIObjectHooks().createBackgroundImageEditor, editor);
}

HRESULT UIObject::getActivePointPicker(IVynPointPicker** picker) {
    if (!picker)
        return E_POINTER;
    *picker = nullptr;
    if (PointPickerObject* active = GetActivePointPicker()) {
        // The active picker is borrowed from GetActivePointPicker, so the caller needs a reference
        // of its own; without it the caller's release would take one that belongs to someone else.
        active->AddRef();
        *picker = active;
    }
    return S_OK;
}

HRESULT UIObject::getLastPickedPoint(IVynPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // The newest point is at the back of the history. With no points picked the call succeeds and
    // leaves the output null.
    const PickedPointHistory& history = GetPickedPointHistory();
    if (history.points.empty())
        return S_OK;
    return CreateScriptPoint(history.points.back(), point);
}

HRESULT UIObject::removeLastPickedPoint() {
    PickedPointHistory& history = GetPickedPointHistory();
    // Points and snaps are separate lists tested one by one, so an empty one does not stop the
    // other from losing its last entry.
    if (!history.points.empty())
        history.points.pop_back();
    if (!history.snaps.empty())
        history.snaps.pop_back();
    InvalidateViewports();
    return S_OK;
}

HRESULT UIObject::clearPickedPoints() {
    ClearPickedPointsAndRedraw();
    return S_OK;
}

HRESULT UIObject::getViewportUnderMouse(IVynViewport** viewport) {
    return HandViewport(GetViewportUnderCursor(), viewport);
}

HRESULT UIObject::getLastClickedViewport(IVynViewport** viewport) {
    // The last active viewport is the one last pressed on.
    return HandViewport(GetLastActiveViewport(), viewport);
}

HRESULT UIObject::getActiveViewport(IVynViewport** viewport) {
    return HandViewport(GetActiveViewport(), viewport);
}

HRESULT UIObject::get_propertiesPanel(IDispatch** panel) {
    const auto& hook = GetUIObjectHooks().propertiesPanel;
    if (!panel)
        return E_POINTER;
    *panel = nullptr;
    return hook ? hook(panel) : S_OK;
}

HRESULT UIObject::getUIPanel(BSTR panelUrl, IDispatch** window) {
    if (!window)
        return E_POINTER;
    *window = nullptr;
    if (BStrView(panelUrl).empty())
        return E_INVALIDARG;
    const auto& hook = GetUIObjectHooks().uiPanel;
    return hook ? hook(BStrView(panelUrl), window) : S_OK;
}

HRESULT UIObject::getUIPanels(IVynList** windows) {
    if (!windows)
        return E_POINTER;
    *windows = nullptr;
    // Without a hook, found stays empty and the script gets an empty list rather than null. Null
    // windows supplied by the hook are skipped.
    std::vector<ComPtr<IDispatch>> found;
    if (const auto& hook = GetUIObjectHooks().uiPanels)
        hook(found);
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    for (const ComPtr<IDispatch>& window : found)
        if (window)
            list->add(Variant::Dispatch(window.Get()));
    *windows = list.Detach();
    return S_OK;
}

HRESULT UIObject::resetVisualStyles() {
    if (const auto& hook = GetUIObjectHooks().resetVisualStyles)
        hook();
    return S_OK;
}

HRESULT UIObject::reloadPanels() {
    if (const auto& hook = GetUIObjectHooks().reloadPanels)
        hook();
    return S_OK;
}

HRESULT UIObject::loadCommandUI(BSTR url) {
    // An empty url is ignored and still reported as success.
    if (!BStrView(url).empty())
        if (const auto& hook = GetUIObjectHooks().loadCommandUI)
            hook(BStrView(url));
    return S_OK;
}

HRESULT UIObject::clearCommandUI() {
    if (const auto& hook = GetUIObjectHooks().clearCommandUI)
        hook();
    return S_OK;
}

// Unlike the other window properties, a missing hook or a missing page is a failure here rather
// than a null result, so scripts must be ready for an error.
HRESULT UIObject::get_commandUI(IDispatch** window) {
    if (!window)
        return E_POINTER;
    *window = nullptr;
    const auto& hook = GetUIObjectHooks().commandPageWindow;
    if (!hook) {
        VYN_LOG("get_commandUI, m_spCommandUIContainer == NULL");
        return E_FAIL;
    }
    ComPtr<IDispatch> page;
    const HRESULT hr = hook(&page);
    if (FAILED(hr))
        return hr;
    if (!page)
        return E_FAIL;
    // Scripts receive a forwarder built around the page's dispatch object, not the page itself.
    ComPtr<DispatchForwarder> forwarder = MakeCom<DispatchForwarder>(page.Get());
    if (!forwarder)
        return E_OUTOFMEMORY;
    *window = forwarder.Detach();
    return S_OK;
}

HRESULT UIObject::get_commandDialog(IDispatch** container) {
    if (!container)
        return E_POINTER;
    *container = nullptr;
    const auto& hook = GetUIObjectHooks().commandDialog;
    return hook ? hook(container) : S_OK;
}

HRESULT UIObject::createOrientationEditor(IDispatch* curves, IDispatch* factory, std::int32_t whichInput,
                                          IDispatch** editor) {
    if (!editor)
        return E_POINTER;
    *editor = nullptr;
    if (!curves || !factory)
        return E_INVALIDARG;
    const auto& hook = GetUIObjectHooks().createOrientationEditor;
    return hook ? hook(curves, factory, whichInput, editor) : E_NOTIMPL;
}

HRESULT UIObject::createPointStreamPicker(IVynPointStreamPicker** picker) {
    if (!picker)
        return E_POINTER;
    *picker = nullptr;
    ComPtr<PointStreamPickerObject> made = NewPointStreamPicker();
    if (!made)
        return E_OUTOFMEMORY;
    *picker = made.Detach();
    return S_OK;
}

HRESULT UIObject::redrawViewports() {
    InvalidateViewports();
    return S_OK;
}

// Accepts Left or Right in any case and rejects everything else. A change of case alone is not a
// change. Listeners are notified before the host moves the pane.
HRESULT UIObject::put_sidePanePosition(BSTR value) {
    const WStringView side = BStrView(value);
    if (!platform::EqualsNoCase(side, u"Left") && !platform::EqualsNoCase(side, u"Right"))
        return E_INVALIDARG;
    if (platform::EqualsNoCase(side, m_settings.sidePanePosition))
        return S_OK;
    m_settings.sidePanePosition = WString(side);
    Notify(kSidePanePosition);
    if (GetUIObjectHooks().moveSidePane)
        GetUIObjectHooks().moveSidePane(IsSidePaneOnLeft());
    return S_OK;
}
HRESULT UIObject::get_sidePanePosition(BSTR* value) {
    return GetStringOut(value, m_settings.sidePanePosition);
}
// Changing position may also reveal the pane. Going from Inside to Opposite with the pane hidden
// runs relayout(false), then put_showBrowserPane, which updates the browser and runs
// relayout(true), then relayout(true) and the update once more.
HRESULT UIObject::put_browserPosition(BSTR value) {
    const int position = BrowserPositionFromName(BStrView(value));
    if (position < 0)
        return E_INVALIDARG;
    // Choosing the current position ends here, so it does not reveal a hidden pane.
    if (!Change(m_settings.browserPosition, position, kBrowserPosition))
        return S_OK;
    const UIObjectHooks& hooks = GetUIObjectHooks();
    if (hooks.relayoutBrowserPanes)
        hooks.relayoutBrowserPanes(false);
    // Adjacent and Opposite imply a visible pane. Going through the setter, not the field, also
    // notifies those bound to showBrowserPane.
    if (position != BrowserPosition_Inside && !m_settings.showBrowserPane)
        put_showBrowserPane(VARIANT_TRUE);
    if (position != BrowserPosition_Inside && hooks.relayoutBrowserPanes)
        hooks.relayoutBrowserPanes(true);
    return updateBrowser();
}
HRESULT UIObject::get_browserPosition(BSTR* value) {
    return GetStringOut(value, kBrowserPositionNames[m_settings.browserPosition]);
}
// The content is refreshed only when the pane appears, and before the layout is redone; hiding it
// needs just the layout.
HRESULT UIObject::put_showBrowserPane(VARIANT_BOOL value) {
    if (!Change(m_settings.showBrowserPane, value != 0, kShowBrowserPane))
        return S_OK;
    if (m_settings.showBrowserPane)
        updateBrowser();
    if (GetUIObjectHooks().relayoutBrowserPanes)
        GetUIObjectHooks().relayoutBrowserPanes(true);
    return S_OK;
}
HRESULT UIObject::get_showBrowserPane(VARIANT_BOOL* value) {
    return GetBoolOut(value, m_settings.showBrowserPane);
}
HRESULT UIObject::updateBrowser() {
    if (GetUIObjectHooks().updateBrowser)
        GetUIObjectHooks().updateBrowser();
    return S_OK;
}

HRESULT UIObject::formatNumber(double number, std::int32_t decimalPlaces, BSTR* text) {
    if (!text)
        return E_POINTER;
    // A negative count means "use the numDecimalPlaces setting", and -1 is the default for
    // scripts. With the setting at 2, -1 formats with 2 places, while an explicit 0 still means
    // none.
    const int places = decimalPlaces < 0 ? static_cast<int>(m_settings.numDecimalPlaces) : decimalPlaces;
    return GetStringOut(text, FormatNumber(number, places));
}
HRESULT UIObject::formatFeetInches(double coordinate, std::int32_t precision, BSTR* text) {
    if (!text)
        return E_POINTER;
    const int bits = precision < 0 ? static_cast<int>(m_settings.fractionalDisplayPrecision) : precision;
    GeometryDatabase* database = GetGeometryDatabase();
    // With no geometry database the unit code 0 is passed on. A negative precision has already
    // been replaced by the fractionalDisplayPrecision setting.
    const int units = database ? database->GetUnits() : 0;
    return GetStringOut(text, FormatFeetInches(coordinate, units, bits));
}
HRESULT UIObject::formatCoordinate(double coordinate, std::int32_t precision, BSTR* text) {
    if (!text)
        return E_POINTER;
    // The precision is passed on unchanged, negative values included, so the fallback for -1 is up
    // to FormatDistance and not resolved here as in the two methods above.
    return GetStringOut(text, FormatDistance(coordinate, precision));
}
HRESULT UIObject::formatString(BSTR pattern, BSTR a1, BSTR a2, BSTR a3, BSTR a4, BSTR* text) {
    if (!text)
        return E_POINTER;
    *text = nullptr;
    if (BStrView(pattern).empty())
        return E_INVALIDARG;
    return GetStringOut(text, FormatStringV(BStrView(pattern), TemplateArguments(a1, a2, a3, a4)));
}

// Hands the current font to a document through a callback that sets one style property at a time.
// Does nothing while there is no UI object or no callback.
void SetDocumentFont(const std::function<void(WStringView property, WStringView value)>& setStyle) {
    UIObject* ui = GetUIObject();
    if (!ui || !setStyle)
        return;
    setStyle(u"fontFamily", ui->Settings().fontName);
    setStyle(u"fontSize", FontSizeText(ui->Settings().fontSize));
}

namespace {

// A script function called when a program object's property changes (dispid -1: all of them). When the
// function cannot be called any more (its page or script process is gone), the sink unadvises itself.
class PropertyChangeSink final : public ComImpl<IPropertyNotifySink> {
public:
    PropertyChangeSink(DISPID dispid, IDispatch* function, PropertyNotifySinks* sinks)
        : m_dispid(dispid), m_function(function), m_sinks(sinks) {}
    // The cookie exists only after Advise has accepted the sink, so it is set in a second step.
    // Until then 0 marks a sink that cannot unadvise itself.
    void SetCookie(std::uint32_t cookie) { m_cookie = cookie; }
    HRESULT OnChanged(DISPID dispid) override {
        // DISPID_UNKNOWN from the notifier means several properties may have changed, so it
        // triggers the function too. A sink whose function was dropped stays quiet.
        if ((dispid != m_dispid && dispid != DISPID_UNKNOWN) || !m_function)
            return S_OK;
        // Holds the sink alive for the rest of the method. The function may remove the binding
        // while it runs, and Unadvise below drops the list's reference; either could otherwise
        // destroy the object while its members are still in use.
        ComPtr<PropertyChangeSink> self(this);
        DISPPARAMS none{};
        Variant result;
        // Dispatch id 0 is the default member, which for a script function object means calling
        // it. No arguments are passed, so the function must read the new value itself.
        const HRESULT hr =
            m_function->Invoke(0, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
        // DISP_E_EXCEPTION means the function ran and threw, so it is still reachable and the
        // binding stays. Other failures are taken to mean it is gone. Exchanging the cookie for 0
        // makes sure Unadvise is called at most once.
        if (FAILED(hr) && hr != DISP_E_EXCEPTION) {
            m_function = nullptr;
            if (m_sinks && m_cookie)
                m_sinks->Unadvise(std::exchange(m_cookie, 0));
        }
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }

private:
    DISPID m_dispid;
    ComPtr<IDispatch> m_function;
    PropertyNotifySinks* m_sinks; // the object's list, which owns this sink
    std::uint32_t m_cookie = 0;
};

} // namespace

// Empty text is an error, while an empty title is replaced by a fixed caption.
HRESULT UIObject::alert(BSTR text, BSTR title) {
    if (BStrView(text).empty())
        return E_INVALIDARG;
    const WStringView caption = BStrView(title).empty() ? WStringView(u"Vyn") : BStrView(title);
    if (const auto& show = GetUIObjectHooks().alert)
        show(BStrView(text), caption);
    return S_OK;
}

// Starts a batch by discarding requests left over from one that was not ended. showUI and hideUI
// then queue in call order, and endUIUpdate delivers the lot.
HRESULT UIObject::beginUIUpdate() {
    m_uiUpdates.clear();
    return S_OK;
}

HRESULT UIObject::showUI(BSTR id) {
    if (BStrView(id).empty())
        return E_INVALIDARG;
    // Queued as a pair of visibility and id; nothing changes on screen yet. showUI("a") followed
    // by hideUI("b") queues (true, "a"), (false, "b"). Repeated ids are not merged.
    m_uiUpdates.emplace_back(true, WString(BStrView(id)));
    return S_OK;
}

HRESULT UIObject::hideUI(BSTR id) {
    if (BStrView(id).empty())
        return E_INVALIDARG;
    m_uiUpdates.emplace_back(false, WString(BStrView(id)));
    return S_OK;
}

HRESULT UIObject::endUIUpdate() {
    // The list is moved out before the hook runs, so requests made from inside the hook go into a
    // fresh list instead of altering the one being applied. An empty batch does not reach the
    // host.
    const auto updates = std::exchange(m_uiUpdates, {});
    if (!updates.empty())
        if (const auto& apply = GetUIObjectHooks().applyUIUpdates)
            apply(updates);
    return S_OK;
}

// Resolves the property name to its dispatch id, finds the object's list of change listeners and
// adds a sink that calls the function. An object without such a list binds nothing yet reports
// success, so a script gets no sign of it.
HRESULT UIObject::bindPropertyChangeFunc(IDispatch* object, BSTR propertyName, IDispatch* function) {
    if (!object || BStrView(propertyName).empty() || !function)
        return E_INVALIDARG;
    DISPID dispid = DISPID_UNKNOWN;
    if (FAILED(GetDispId(object, BStrView(propertyName), &dispid)) || dispid == DISPID_UNKNOWN)
        return S_OK; // a name the object does not know binds nothing
    PropertyNotifySinks* sinks = nullptr;
    // Settings objects carry their own listener list and are recognised by the cast. Other objects
    // are looked up through the host hook.
    if (auto* settings = dynamic_cast<SettingsNotifier*>(object))
        sinks = &settings->GetPropertyNotifySinks();
    else if (const auto& find = GetUIObjectHooks().findPropertyNotifySinks)
        sinks = find(object);
    if (!sinks)
        return S_OK;
    // The local reference ends with this method. After Advise succeeds the listener list keeps the
    // sink alive; if it fails, the sink is released here.
    ComPtr<PropertyChangeSink> sink = MakeCom<PropertyChangeSink>(dispid, function, sinks);
    std::uint32_t cookie = 0;
    if (FAILED(sinks->Advise(static_cast<IPropertyNotifySink*>(sink.Get()), &cookie)))
        return E_FAIL;
    sink->SetCookie(cookie);
    return S_OK;
}

void BeginUIUpdate() {
    if (UIObject* ui = GetUIObject())
        ui->beginUIUpdate();
}

// Lets native code queue requests without holding the UI object. The text is copied into a BSTR
// because showUI takes one, and is freed when the statement ends. Before the UI object exists, or
// for an empty id, nothing happens.
void ShowUI(WStringView id) {
    if (UIObject* ui = GetUIObject())
        if (BStr text(id); !id.empty())
            ui->showUI(text.Get());
}

void HideUI(WStringView id) {
    if (UIObject* ui = GetUIObject())
        if (BStr text(id); !id.empty())
            ui->hideUI(text.Get());
}

void EndUIUpdate() {
    if (UIObject* ui = GetUIObject())
        ui->endUIUpdate();
}

VYN_DESCRIBE_INTERFACE(IVynUI) {
    using U = IVynUI;
    // At sets the next dispatch id and the members after it count upward. From At(0x6), mainWindow
    // is 6, getUIPanel 7, getUIPanels 8 and maximizeToFullScreen 9, matching
    // kMaximizeToFullScreen. Inserting or moving a member shifts those up to the next At and
    // breaks agreement with the constants at the top. Default takes a zero-based parameter index,
    // so index 1 of formatNumber is decimalPlaces, whose -1 selects the setting.
    b.At(0x1)
        .Method<&U::alert>(u"alert")
        .Default(1, Variant::String(u""))
        .At(0x2)
        .Method<&U::createDialog>(u"createDialog")
        .Default(1, Variant::String(u""))
        .Default(2)
        .Method<&U::showMenu>(u"showMenu")
        .At(0x4)
        .Property<&U::get_fontSize, &U::put_fontSize>(u"fontSize")
        .Bindable()
        .Property<&U::get_fontName, &U::put_fontName>(u"fontName")
        .Bindable()
        .At(0x6)
        .PropertyGet<&U::get_mainWindow>(u"mainWindow")
        .Method<&U::getUIPanel>(u"getUIPanel")
        .Method<&U::getUIPanels>(u"getUIPanels")
        .Property<&U::get_maximizeToFullScreen, &U::put_maximizeToFullScreen>(u"maximizeToFullScreen")
        .Bindable()
        .Method<&U::resetVisualStyles>(u"resetVisualStyles")
        .Method<&U::reloadPanels>(u"reloadPanels")
        .Method<&U::loadCommandUI>(u"loadCommandUI")
        .Method<&U::clearCommandUI>(u"clearCommandUI")
        .PropertyGet<&U::get_commandUI>(u"commandUI")
        .Method<&U::beginUIUpdate>(u"beginUIUpdate")
        .Method<&U::showUI>(u"showUI")
        .Method<&U::hideUI>(u"hideUI")
        .Method<&U::endUIUpdate>(u"endUIUpdate")
        .Method<&U::bindUIToInput>(u"bindUIToInput")
        .Method<&U::bindPropertyChangeFunc>(u"bindPropertyChangeFunc")
        .PropertyGet<&U::get_commandDialog>(u"commandDialog")
        .Method<&U::createPointPicker>(u"createPointPicker")
        .Method<&U::createPointStreamPicker>(u"createPointStreamPicker")
        .Method<&U::createObjectPicker>(u"createObjectPicker")
        .Method<&U::createOrientationPicker>(u"createOrientationPicker")
        .Method<&U::createBackgroundImageEditor>(u"createBackgroundImageEditor")
        .Method<&U::createOrientationEditor>(u"createOrientationEditor")
        .Method<&U::getActivePointPicker>(u"getActivePointPicker")
        .Method<&U::getLastPickedPoint>(u"getLastPickedPoint")
        .Method<&U::removeLastPickedPoint>(u"removeLastPickedPoint")
        .Method<&U::clearPickedPoints>(u"clearPickedPoints")
        .At(0x20)
        .Property<&U::get_numDecimalPlaces, &U::put_numDecimalPlaces>(u"numDecimalPlaces")
        .Bindable()
        .Property<&U::get_showTrailingZeros, &U::put_showTrailingZeros>(u"showTrailingZeros")
        .Bindable()
        .Property<&U::get_fractionalDisplayPrecision, &U::put_fractionalDisplayPrecision>(
            u"fractionalDisplayPrecision")
        .Bindable()
        .Property<&U::get_showViewportDisplayTime, &U::put_showViewportDisplayTime>(
            u"showViewportDisplayTime")
        .Bindable()
        .Property<&U::get_maxNumRecentFiles, &U::put_maxNumRecentFiles>(u"maxNumRecentFiles")
        .Bindable()
        .Method<&U::getRecentFiles>(u"getRecentFiles")
        .At(0x26)
        .Method<&U::getViewportUnderMouse>(u"getViewportUnderMouse")
        .Method<&U::getLastClickedViewport>(u"getLastClickedViewport")
        .Method<&U::getActiveViewport>(u"getActiveViewport")
        .Method<&U::fireUIEvent>(u"fireUIEvent")
        .Property<&U::get_language, &U::put_language>(u"language")
        .Bindable()
        .Method<&U::getAvailableLanguages>(u"getAvailableLanguages")
        .Method<&U::getText>(u"getText")
        .Method<&U::getTemplatedText>(u"getTemplatedText")
        .Default(1)
        .Default(2)
        .Default(3)
        .Default(4)
        .Method<&U::redrawViewports>(u"redrawViewports")
        .Property<&U::get_sidePanePosition, &U::put_sidePanePosition>(u"sidePanePosition")
        .Bindable()
        .Property<&U::get_browserPosition, &U::put_browserPosition>(u"browserPosition")
        .Bindable()
        .Property<&U::get_showBrowserPane, &U::put_showBrowserPane>(u"showBrowserPane")
        .Bindable()
        .Method<&U::updateBrowser>(u"updateBrowser")
        .At(0x33)
        .PropertyGet<&U::get_propertiesPanel>(u"propertiesPanel")
        .At(0x34)
        .Method<&U::formatNumber>(u"formatNumber")
        .Default(1, Variant::Int(-1))
        .Method<&U::formatFeetInches>(u"formatFeetInches")
        .Default(1, Variant::Int(-1))
        .Method<&U::formatCoordinate>(u"formatCoordinate")
        .Default(1, Variant::Int(-1))
        .Method<&U::formatString>(u"formatString")
        .Default(1)
        .Default(2)
        .Default(3)
        .Default(4);
}
