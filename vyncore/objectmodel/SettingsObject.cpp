/*
 * Keeps the import, export and file dialog settings, reads and writes them in the ini file, and
 * offers part of them to scripts. The members are the master copy: Publish copies them over the
 * process-wide structs that GetExportSettings, GetKitImportSettings and GetFileDialogSettings
 * return. Construction runs defaults, file, Publish in that order, and the script setters go
 * through Put, which publishes after a change. The OBJ orientation is held as text, and the flag
 * objSwapAxes is derived from it. restoreDefaults also reaches the other components through the
 * root object and the hooks.
 */
#include "objectmodel/SettingsObject.h"

#include "core/Init.h"
#include "document/GeometryDatabase.h"
#include "objectmodel/ObjectModel.h"

using platform::WString;
using platform::WStringView;

namespace {

// Ini section names, shared by ReadSettings and WriteSettings so that both address the same
// sections.
const char16_t* const kMeshExport = u"Mesh Export";
const char16_t* const kObjExport = u"OBJ Export";
const char16_t* const kStlExport = u"STL Export";
const char16_t* const kIges = u"IGES";
const char16_t* const kSat = u"SAT";
const char16_t* const kNurbsExport = u"NURBS Export";
const char16_t* const kNurbsImport = u"NURBS Import";
const char16_t* const kLwo = u"LWO";
const char16_t* const kFileDialog = u"FileDialog";

// The ids Put hands to Change. They must equal the numbers the description at the end gives the
// properties: it counts from 1, the three methods take 1 to 3, so the first property is 4 and the
// last 0xc.
enum : DISPID {
    kMeshExportCombine = 0x4,
    kObjScale = 0x5,
    kObjWriteMaterialAssignments = 0x6,
    kObjWriteMtlFile = 0x7,
    kObjOrientation = 0x8,
    kStlFileType = 0x9,
    kIgesJoinOnImport = 0xa,
    kLwoScaleToMeters = 0xb,
    kLwoVertexNormalsStyle = 0xc,
};

// Anything other than "Z-Up", in upper or lower case, counts as Y-Up, an empty text included.
bool IsZUp(WStringView orientation) {
    return platform::EqualsNoCase(orientation, u"Z-Up");
}

} // namespace

// Defaults must come first: ReadSettings sets the orientation and the LWO style only when it finds
// a usable value, so without them those members would keep whatever they held. Publish comes last
// so that the shared structs get the finished values.
SettingsObject::SettingsObject(const core::SettingsFile& file) {
    SetDefaults();
    ReadSettings(file);
    Publish();
}

// Resets the members only. Callers have to Publish afterwards, or the shared structs keep the old
// values.
void SettingsObject::SetDefaults() {
    m_export = ExportSettings();
    m_import = KitImportSettings();
    m_import.igesJoinOnImport = true;
    m_fileDialog = FileDialogSettings();
    m_objOrientation = u"Y-Up";
}

void SettingsObject::ReadSettings(const core::SettingsFile& file) {
    ExportSettings& e = m_export;
    file.ReadBool(kMeshExport, u"CombineSameNamedObjects", e.meshCombineSameNamedObjects);
    ReadSettingDouble(file, kObjExport, u"Scale", e.objScale);
    file.ReadBool(kObjExport, u"WriteMaterialAssignments", e.objWriteMaterialAssignments);
    file.ReadBool(kObjExport, u"WriteMtlFile", e.objWriteMtlFile);
    file.ReadBool(kObjExport, u"AllowSpacesInMTLFileNames", e.objAllowSpacesInMtlFileNames);
    file.ReadBool(kObjExport, u"AllowSpacesInMaterialNames", e.objAllowSpacesInMaterialNames);
    file.ReadBool(kObjExport, u"AllowSpacesInObjectNames", e.objAllowSpacesInObjectNames);
    file.ReadBool(kObjExport, u"UseRelativeIndexing", e.objUseRelativeIndexing);
    file.ReadBool(kObjExport, u"WriteTextureCoordinates", e.objWriteTextureCoordinates);
    ReadSettingInt(file, kObjExport, u"NumDecimalPlaces", e.objNumDecimalPlaces);
    // The file holds a flag where scripts see a text: on becomes "Y-Up", off "Z-Up". When the key
    // is not read, the orientation set before stays.
    if (file.ReadBool(kObjExport, u"SwapAxes", e.objSwapAxes))
        m_objOrientation = e.objSwapAxes ? u"Y-Up" : u"Z-Up";
    ReadSettingString(file, kStlExport, u"FileType", e.stlFileType);
    file.ReadBool(kIges, u"JoinOnImport", m_import.igesJoinOnImport);
    file.ReadBool(kSat, u"ExportSplitClosedSurfaces", e.satExportSplitClosedSurfaces);
    file.ReadBool(kNurbsExport, u"WriteAnalyticCurves", e.nurbsWriteAnalyticCurves);
    file.ReadBool(kNurbsExport, u"WriteAnalyticSurfaces", e.nurbsWriteAnalyticSurfaces);
    file.ReadBool(kNurbsImport, u"RotateYUpToZUp", m_import.rotateYUpToZUp);
    file.ReadBool(kLwo, u"ScaleToMeters", e.lwoScaleToMeters);
    WString style;
    // Takes the short "LW" that WriteSettings stores as well as the long name scripts use. Any
    // other text leaves the style as it was.
    if (file.ReadString(kLwo, u"VertexNormalsStyleModoOrLW", style)) {
        if (platform::EqualsNoCase(style, u"modo"))
            e.lwoVertexNormalsLightWave = false;
        else if (platform::EqualsNoCase(style, u"lw") || platform::EqualsNoCase(style, u"lightwave"))
            e.lwoVertexNormalsLightWave = true;
    }
    ReadSettingString(file, kFileDialog, u"ExcludeFileTypes", m_fileDialog.excludeFileTypes);
    file.ReadBool(kFileDialog, u"EnableReadOnlyCheckbox", m_fileDialog.enableReadOnlyCheckbox);
}

void SettingsObject::WriteSettings(const core::SettingsFile& file) const {
    const ExportSettings& e = m_export;
    file.WriteBool(kMeshExport, u"CombineSameNamedObjects", e.meshCombineSameNamedObjects);
    WriteSettingDouble(file, kObjExport, u"Scale", e.objScale, 6);
    file.WriteBool(kObjExport, u"WriteMaterialAssignments", e.objWriteMaterialAssignments);
    file.WriteBool(kObjExport, u"WriteMtlFile", e.objWriteMtlFile);
    file.WriteBool(kObjExport, u"AllowSpacesInMTLFileNames", e.objAllowSpacesInMtlFileNames);
    file.WriteBool(kObjExport, u"AllowSpacesInMaterialNames", e.objAllowSpacesInMaterialNames);
    file.WriteBool(kObjExport, u"AllowSpacesInObjectNames", e.objAllowSpacesInObjectNames);
    file.WriteBool(kObjExport, u"UseRelativeIndexing", e.objUseRelativeIndexing);
    file.WriteBool(kObjExport, u"WriteTextureCoordinates", e.objWriteTextureCoordinates);
    file.WriteInt(kObjExport, u"NumDecimalPlaces", e.objNumDecimalPlaces);
    // Derived from the text by the same rule as in Publish. "Z-Up" is written as off and read back
    // as "Z-Up"; any other text is written as on, so it comes back as "Y-Up".
    file.WriteBool(kObjExport, u"SwapAxes", !IsZUp(m_objOrientation));
    file.WriteString(kStlExport, u"FileType", e.stlFileType);
    file.WriteBool(kIges, u"JoinOnImport", m_import.igesJoinOnImport);
    file.WriteBool(kSat, u"ExportSplitClosedSurfaces", e.satExportSplitClosedSurfaces);
    file.WriteBool(kNurbsExport, u"WriteAnalyticCurves", e.nurbsWriteAnalyticCurves);
    file.WriteBool(kNurbsExport, u"WriteAnalyticSurfaces", e.nurbsWriteAnalyticSurfaces);
    // ReadSettings does not read this key; each save removes it, which leaves the separate curve
    // and surface keys to speak for the section.
    file.DeleteKey(kNurbsExport, u"WriteAnalytics");
    file.WriteBool(kNurbsImport, u"RotateYUpToZUp", m_import.rotateYUpToZUp);
    file.WriteBool(kLwo, u"ScaleToMeters", e.lwoScaleToMeters);
    // The file gets "LW", while the script getter answers "LightWave"; ReadSettings understands
    // both.
    file.WriteString(kLwo, u"VertexNormalsStyleModoOrLW", e.lwoVertexNormalsLightWave ? u"LW" : u"Modo");
    file.WriteString(kFileDialog, u"ExcludeFileTypes", m_fileDialog.excludeFileTypes);
    file.WriteBool(kFileDialog, u"EnableReadOnlyCheckbox", m_fileDialog.enableReadOnlyCheckbox);
}

// Whole structs are copied, so a value changed directly in a shared struct is lost at the next
// Publish. Change the members instead.
void SettingsObject::Publish() {
    // Must run before the copy below: put_objExportOrientation changes only the text, and
    // exporters reading the shared struct would otherwise see the old flag.
    m_export.objSwapAxes = !IsZUp(m_objOrientation);
    GetExportSettings() = m_export;
    GetKitImportSettings() = m_import;
    GetFileDialogSettings() = m_fileDialog;
}

// Common path of the script setters. Publishing is skipped when Change returns false, and the
// answer is S_OK either way.
template <class T, class U> HRESULT SettingsObject::Put(T& field, const U& value, DISPID dispid) {
    if (Change(field, value, dispid))
        Publish();
    return S_OK;
}

// Resets one group, or all of them for an empty name or "all". Case does not matter: "Snaps"
// becomes "snaps" and resets only the snap settings. An unknown name matches no group and still
// returns S_OK.
HRESULT SettingsObject::restoreDefaults(BSTR whichGroup) {
    const WString group = platform::ToLower(BStrView(whichGroup));
    const bool all = group.empty() || group == u"all";
    // The names passed in must be lower case, since group has been lowered and is compared
    // exactly.
    auto applies = [&](const char16_t* name) { return all || group == name; };
    ObjectModel* root = GetObjectModel();
    const ObjectModelHooks& hooks = GetObjectModelHooks();
    if (applies(u"general")) {
        // Ensure rather than Find here and below: a component that was never made is not written
        // at shutdown, so its old values would stay in the file. Making it lets the defaults be
        // saved.
        if (UIObject* ui = root->EnsureUI())
            ui->RestoreGeneralDefaults();
        // The start-up template belongs to the geometry database, not to the UI component, so it
        // is reset on its own.
        if (GeometryDatabase* database = GetGeometryDatabase()) {
            BStr empty(u"");
            database->put_startupTemplate(empty.Get());
        }
    }
    if (applies(u"shortcutkeys") && hooks.restoreShortcutKeyDefaults)
        hooks.restoreShortcutKeyDefaults();
    // View defaults live in two places, the view component and whatever installed the hook; both
    // are reset, and a missing hook is skipped.
    if (applies(u"view")) {
        if (ViewObject* view = root->EnsureView())
            view->RestoreDefaults();
        if (hooks.restoreViewDefaults)
            hooks.restoreViewDefaults();
    }
    if (applies(u"grid"))
        if (GridObject* grid = root->EnsureGrid())
            grid->RestoreDefaults();
    if (applies(u"snaps"))
        if (DrawingAidsObject* aids = root->EnsureDrawingAids())
            aids->RestoreSnapDefaults();
    // The group this object holds itself. SetDefaults bypasses Put, so publishing and notifying
    // are done here by hand, with Publish first so that listeners find the new values in the
    // shared structs.
    if (applies(u"importexport")) {
        SetDefaults();
        Publish();
        NotifyAll();
    }
    return S_OK;
}

// Asks through a modal page, then marks the ini file to be opened at shutdown and closes the main
// window. Declining, or having no dialog to show, is not an error and returns S_OK.
HRESULT SettingsObject::editIniFile() {
    const ObjectModelHooks& hooks = GetObjectModelHooks();
    Variant result;
    if (!hooks.runModalDialog || !hooks.runModalDialog(u"PromptEditIni.htm", result))
        return S_OK;
    Variant number;
    // Only a result that converts to 0 goes on. A 1, or text that is not a number, ends here with
    // nothing changed.
    if (FAILED(VariantChangeType(&number, &result, VT_I4)) || number.lVal != 0)
        return S_OK;
    // Registered before the close request, because closing can start the very shutdown that uses
    // the path.
    core::SetOpenFileAtShutdown(core::GetSettingsFile().GetPath());
    // The main window asks to save changes as at every close.
    if (hooks.closeMainWindow)
        hooks.closeMainWindow(false);
    return S_OK;
}

HRESULT SettingsObject::getIniPath(BSTR* path) {
    return GetStringOut(path, core::GetSettingsFile().GetPath());
}

// clang-format off
HRESULT SettingsObject::put_meshExportCombineSameNamedObjects(VARIANT_BOOL v) {
    // Script true is -1, not 1, so the setters test against 0 to get a plain bool.
    return Put(m_export.meshCombineSameNamedObjects, v != 0, kMeshExportCombine);
}
HRESULT SettingsObject::get_meshExportCombineSameNamedObjects(VARIANT_BOOL* v) {
    return GetBoolOut(v, m_export.meshCombineSameNamedObjects);
}
HRESULT SettingsObject::put_objExportScaleFactor(double v) { return Put(m_export.objScale, v, kObjScale); }
HRESULT SettingsObject::get_objExportScaleFactor(double* v) { return GetValueOut(v, m_export.objScale); }
HRESULT SettingsObject::put_objExportWriteMaterialAssignments(VARIANT_BOOL v) {
    return Put(m_export.objWriteMaterialAssignments, v != 0, kObjWriteMaterialAssignments);
}
HRESULT SettingsObject::get_objExportWriteMaterialAssignments(VARIANT_BOOL* v) {
    return GetBoolOut(v, m_export.objWriteMaterialAssignments);
}
HRESULT SettingsObject::put_objExportWriteMtlFile(VARIANT_BOOL v) {
    return Put(m_export.objWriteMtlFile, v != 0, kObjWriteMtlFile);
}
HRESULT SettingsObject::get_objExportWriteMtlFile(VARIANT_BOOL* v) {
    return GetBoolOut(v, m_export.objWriteMtlFile);
}
HRESULT SettingsObject::put_objExportOrientation(BSTR v) {
    // BStrView only looks at the caller's string, so an owning copy is made for the member. The
    // text is kept as given and the getter returns it unchanged; Publish works out the axis flag.
    return Put(m_objOrientation, WString(BStrView(v)), kObjOrientation);
}
HRESULT SettingsObject::get_objExportOrientation(BSTR* v) { return GetStringOut(v, m_objOrientation); }
HRESULT SettingsObject::put_stlExportFileType(BSTR v) {
    return Put(m_export.stlFileType, WString(BStrView(v)), kStlFileType);
}
HRESULT SettingsObject::get_stlExportFileType(BSTR* v) { return GetStringOut(v, m_export.stlFileType); }
HRESULT SettingsObject::put_igesJoinOnImport(VARIANT_BOOL v) {
    // Lives in m_import, not m_export; Put publishes both structs, so import code sees the change
    // as well.
    return Put(m_import.igesJoinOnImport, v != 0, kIgesJoinOnImport);
}
HRESULT SettingsObject::get_igesJoinOnImport(VARIANT_BOOL* v) { return GetBoolOut(v, m_import.igesJoinOnImport); }
HRESULT SettingsObject::put_lwoScaleToMeters(VARIANT_BOOL v) {
    return Put(m_export.lwoScaleToMeters, v != 0, kLwoScaleToMeters);
}
HRESULT SettingsObject::get_lwoScaleToMeters(VARIANT_BOOL* v) { return GetBoolOut(v, m_export.lwoScaleToMeters); }
// clang-format on
HRESULT SettingsObject::put_lwoVertexNormalsStyle(BSTR v) {
    const WStringView style = BStrView(v);
    if (platform::EqualsNoCase(style, u"modo"))
        return Put(m_export.lwoVertexNormalsLightWave, false, kLwoVertexNormalsStyle);
    if (platform::EqualsNoCase(style, u"lightwave"))
        return Put(m_export.lwoVertexNormalsLightWave, true, kLwoVertexNormalsStyle);
    return E_INVALIDARG;
}
HRESULT SettingsObject::get_lwoVertexNormalsStyle(BSTR* v) {
    // Both spellings are ones the setter accepts, so a script can save the style and put it back
    // later.
    return GetStringOut(v, m_export.lwoVertexNormalsLightWave ? u"LightWave" : u"Modo");
}

VYN_DESCRIBE_INTERFACE(IVynSettings) {
    using S = IVynSettings;
    // The order here fixes the ids: a member inserted before a property shifts its number away
    // from the enum at the top. Add new ones at the end, with a matching enum entry for a property
    // set through Put.
    b.At(1)
        .Method<&S::restoreDefaults>(u"restoreDefaults")
        .Default(0, Variant::String(u""))
        .Method<&S::editIniFile>(u"editIniFile")
        .Method<&S::getIniPath>(u"getIniPath")
        .Property<&S::get_meshExportCombineSameNamedObjects, &S::put_meshExportCombineSameNamedObjects>(
            u"meshExportCombineSameNamedObjects")
        .Bindable()
        .Property<&S::get_objExportScaleFactor, &S::put_objExportScaleFactor>(u"objExportScaleFactor")
        .Bindable()
        .Property<&S::get_objExportWriteMaterialAssignments, &S::put_objExportWriteMaterialAssignments>(
            u"objExportWriteMaterialAssignments")
        .Bindable()
        .Property<&S::get_objExportWriteMtlFile, &S::put_objExportWriteMtlFile>(u"objExportWriteMtlFile")
        .Bindable()
        .Property<&S::get_objExportOrientation, &S::put_objExportOrientation>(u"objExportOrientation")
        .Bindable()
        .Property<&S::get_stlExportFileType, &S::put_stlExportFileType>(u"stlExportFileType")
        .Bindable()
        .Property<&S::get_igesJoinOnImport, &S::put_igesJoinOnImport>(u"igesJoinOnImport")
        .Bindable()
        .Property<&S::get_lwoScaleToMeters, &S::put_lwoScaleToMeters>(u"lwoScaleToMeters")
        .Bindable()
        .Property<&S::get_lwoVertexNormalsStyle, &S::put_lwoVertexNormalsStyle>(u"lwoVertexNormalsStyle")
        .Bindable();
}
