// The component "settings" of the root object: the import and export options (sections "Mesh Export",
// "OBJ Export", "STL Export", "IGES", "SAT", "NURBS Export", "NURBS Import", "LWO" and "FileDialog" of
// vyn.ini), restoring defaults by group, and editing vyn.ini after exit. The document's writers, importers
// and file dialogs read the options this object publishes (GetExportSettings, GetKitImportSettings,
// GetFileDialogSettings).
#pragma once

#include "document/FileCommands.h"
#include "document/FileWriters.h"
#include "document/ImportKitFile.h"
#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/SettingsValues.h"

// The order of these methods is the order of their slots in the vtable. Code compiled against this
// struct calls by slot, so inserting, removing or reordering a method breaks it until it is
// rebuilt.
struct IVynSettings : IDispatch {
    // MakeInterfaces registers the row u"IVynSettings" under this same constant, so
    // GetVynInterfaceTypeInfo(kIid) asks for the matching type information.
    static constexpr IID kIid = IID_IVynSettings;
    using InterfaceBase = IDispatch;
    virtual HRESULT restoreDefaults(BSTR whichGroup) = 0;
    virtual HRESULT editIniFile() = 0;
    virtual HRESULT getIniPath(BSTR* path) = 0;
    virtual HRESULT put_meshExportCombineSameNamedObjects(VARIANT_BOOL value) = 0;
    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so a caller should compare the result with
    // VARIANT_FALSE; a comparison with 1 misses true.
    virtual HRESULT get_meshExportCombineSameNamedObjects(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_objExportScaleFactor(double value) = 0;
    virtual HRESULT get_objExportScaleFactor(double* value) = 0;
    virtual HRESULT put_objExportWriteMaterialAssignments(VARIANT_BOOL value) = 0;
    virtual HRESULT get_objExportWriteMaterialAssignments(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_objExportWriteMtlFile(VARIANT_BOOL value) = 0;
    virtual HRESULT get_objExportWriteMtlFile(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_objExportOrientation(BSTR value) = 0;
    // By the COM rule for out strings, the caller owns the BSTR it receives and releases it with
    // SysFreeString.
    virtual HRESULT get_objExportOrientation(BSTR* value) = 0;
    virtual HRESULT put_stlExportFileType(BSTR value) = 0;
    virtual HRESULT get_stlExportFileType(BSTR* value) = 0;
    virtual HRESULT put_igesJoinOnImport(VARIANT_BOOL value) = 0;
    virtual HRESULT get_igesJoinOnImport(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_lwoScaleToMeters(VARIANT_BOOL value) = 0;
    virtual HRESULT get_lwoScaleToMeters(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_lwoVertexNormalsStyle(BSTR value) = 0;
    virtual HRESULT get_lwoVertexNormalsStyle(BSTR* value) = 0;
};

// The groups of restoreDefaults, in the order they are applied.
inline constexpr const char16_t* kRestoreDefaultsGroups[] = {u"general", u"shortcutkeys", u"view",
                                                             u"grid",    u"snaps",        u"importexport"};

// Joins the scripting interface and the change notices in one object, which owns one set of
// options. The structs handed out by reference are the object's own, while Publish makes copies,
// so a change to a field reaches the document's readers and writers only after another Publish.
class SettingsObject final : public MarshalMonitor<VynIDispatchImpl<IVynSettings, IExternalConnection>>,
                             public SettingsNotifier {
public:
    explicit SettingsObject(const core::SettingsFile& file);

    void SetDefaults();
    // The ReadSetting helpers leave a field as it is when its key is missing, empty or does not
    // convert. Defaults therefore have to be in place before such a read, or the earlier values
    // stay.
    void ReadSettings(const core::SettingsFile& file);
    void WriteSettings(const core::SettingsFile& file) const;

    // These accessors return references to members: they stay valid as long as this object lives
    // and show later changes. Copy the struct to keep a snapshot.
    const ExportSettings& Export() const { return m_export; }
    const KitImportSettings& Import() const { return m_import; }
    const FileDialogSettings& FileDialog() const { return m_fileDialog; }
    const platform::WString& ObjExportOrientation() const { return m_objOrientation; }

    HRESULT restoreDefaults(BSTR whichGroup) override;
    HRESULT editIniFile() override;
    HRESULT getIniPath(BSTR* path) override;
    HRESULT put_meshExportCombineSameNamedObjects(VARIANT_BOOL value) override;
    HRESULT get_meshExportCombineSameNamedObjects(VARIANT_BOOL* value) override;
    HRESULT put_objExportScaleFactor(double value) override;
    HRESULT get_objExportScaleFactor(double* value) override;
    HRESULT put_objExportWriteMaterialAssignments(VARIANT_BOOL value) override;
    HRESULT get_objExportWriteMaterialAssignments(VARIANT_BOOL* value) override;
    HRESULT put_objExportWriteMtlFile(VARIANT_BOOL value) override;
    HRESULT get_objExportWriteMtlFile(VARIANT_BOOL* value) override;
    HRESULT put_objExportOrientation(BSTR value) override;
    HRESULT get_objExportOrientation(BSTR* value) override;
    HRESULT put_stlExportFileType(BSTR value) override;
    HRESULT get_stlExportFileType(BSTR* value) override;
    HRESULT put_igesJoinOnImport(VARIANT_BOOL value) override;
    HRESULT get_igesJoinOnImport(VARIANT_BOOL* value) override;
    HRESULT put_lwoScaleToMeters(VARIANT_BOOL value) override;
    HRESULT get_lwoScaleToMeters(VARIANT_BOOL* value) override;
    HRESULT put_lwoVertexNormalsStyle(BSTR value) override;
    HRESULT get_lwoVertexNormalsStyle(BSTR* value) override;

private:
    // Copies the options to where the document's readers and writers find them.
    void Publish();
    // T and U are deduced separately, as in SettingsNotifier::Change, so the value may have
    // another type than the field. Being a private template, it needs its definition only in the
    // source file that calls it.
    template <class T, class U> HRESULT Put(T& field, const U& value, DISPID dispid);

    ExportSettings m_export;
    KitImportSettings m_import;
    FileDialogSettings m_fileDialog;
    // Kept as text beside the export struct, so code that is given only Export() does not see it.
    platform::WString m_objOrientation = u"Y-Up";
};
