// The script interface of the document, IVynGeometryDatabase, in type-library order.
#pragma once

#include <cstdint>

#include "com/Dispatch.h"
#include "objectmodel/GeomObjectInterfaces.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/TypeLibrary.h"

// The contract through which callers drive one document: its files, clipboard, object set,
// visibility and selection, units and styles. Failure is reported in the HRESULT and results come
// back through the trailing pointer, where by COM convention the caller frees a BSTR and releases
// an interface. The declaration order fixes the virtual table, so inserting or moving a method
// breaks callers built against the former order.
struct IVynGeometryDatabase : IDispatch {
    static constexpr IID kIid = IID_IVynGeometryDatabase;
    using InterfaceBase = IDispatch;
    // Wider than the unsigned 32-bit get_databaseRevision of an object; storing it in that width
    // would drop the high bits.
    virtual HRESULT get_revision(std::int64_t* revision) = 0;
    virtual HRESULT get_tolerance(double* tolerance) = 0;
    virtual HRESULT get_currentFileName(BSTR* name) = 0;
    virtual HRESULT get_currentFileNameDir(BSTR* directory) = 0;
    virtual HRESULT get_currentFileChanged(VARIANT_BOOL* changed) = 0;
    virtual HRESULT get_startupTemplate(BSTR* name) = 0;
    virtual HRESULT put_startupTemplate(BSTR name) = 0;
    virtual HRESULT getOpenFileName(BSTR title, VARIANT_BOOL isTemplate, BSTR* path) = 0;
    virtual HRESULT getSaveFileName(BSTR defaultName, BSTR* path) = 0;
    virtual HRESULT deleteAll() = 0;
    virtual HRESULT fileNew(VARIANT_BOOL noQuerySaveChanges) = 0;
    // The outcome in done is separate from the HRESULT, so a caller has to look at both.
    virtual HRESULT open(BSTR name, VARIANT_BOOL noQuerySaveChanges, VARIANT_BOOL* done) = 0;
    virtual HRESULT openTemplate(BSTR name, VARIANT_BOOL noQuerySaveChanges, VARIANT_BOOL* done) = 0;
    virtual HRESULT save(VARIANT_BOOL* done) = 0;
    // The options arrive as a Variant, so their type is known only at run time and an
    // implementation has to check it before use.
    virtual HRESULT saveAs(BSTR name, Variant options, VARIANT_BOOL* done) = 0;
    virtual HRESULT incrementalSave(VARIANT_BOOL* done) = 0;
    virtual HRESULT fileImport(BSTR name, VARIANT_BOOL doOrientation, VARIANT_BOOL* done) = 0;
    virtual HRESULT fileExport(BSTR name, Variant options, VARIANT_BOOL* done) = 0;
    // The origin is a plain IDispatch, so an implementation has to query for the interface it
    // needs.
    virtual HRESULT copyToClipboard(IVynObjectList* objects, IDispatch* origin) = 0;
    virtual HRESULT copyToClipboardCommand(IVynObjectList* objects, IDispatch* origin) = 0;
    virtual HRESULT pasteFromClipboard(VARIANT_BOOL doOrientation) = 0;
    // The id is text, the same type that get_id of IVynGeomObject hands out.
    virtual HRESULT findObject(BSTR id, IVynGeomObject** object) = 0;
    virtual HRESULT addObject(IVynGeomObject* object) = 0;
    virtual HRESULT addObjects(IVynObjectList* objects) = 0;
    virtual HRESULT removeObject(IVynGeomObject* object) = 0;
    virtual HRESULT removeObjects(IVynObjectList* objects) = 0;
    virtual HRESULT getObjects(IVynObjectList** list) = 0;
    virtual HRESULT getSelectedObjects(IVynObjectList** list) = 0;
    virtual HRESULT createObjectList(IVynObjectList** list) = 0;
    virtual HRESULT sortCurves(IVynObjectList* curves) = 0;
    virtual HRESULT calculateCurveOrientations(IVynObjectList* curves, IVynList** orientations) = 0;
    virtual HRESULT showPoints(VARIANT_BOOL* changed) = 0;
    // The argument is part of the signature, so a caller through the virtual table must still pass
    // a Variant.
    virtual HRESULT hide(Variant unused) = 0;
    virtual HRESULT isolate() = 0;
    virtual HRESULT showSubset() = 0;
    virtual HRESULT selectAll() = 0;
    virtual HRESULT lock() = 0;
    virtual HRESULT isolateLock() = 0;
    virtual HRESULT unlockSubset() = 0;
    virtual HRESULT deselectAll() = 0;
    virtual HRESULT invertSelection() = 0;
    virtual HRESULT selectVisible() = 0;
    virtual HRESULT selectNamed(BSTR name) = 0;
    virtual HRESULT selectLastCreated(VARIANT_BOOL deselectOthers) = 0;
    virtual HRESULT selectLoop() = 0;
    // Units and distance displays cross this interface as names, not as numeric codes.
    virtual HRESULT get_Units(BSTR* name) = 0;
    virtual HRESULT put_Units(BSTR name) = 0;
    virtual HRESULT get_defaultUnits(BSTR* name) = 0;
    virtual HRESULT put_defaultUnits(BSTR name) = 0;
    virtual HRESULT get_distanceDisplay(BSTR* name) = 0;
    virtual HRESULT put_distanceDisplay(BSTR name) = 0;
    virtual HRESULT get_defaultDistanceDisplay(BSTR* name) = 0;
    virtual HRESULT put_defaultDistanceDisplay(BSTR name) = 0;
    // Has no setter, unlike the unit settings around it.
    virtual HRESULT get_isFeetAndInchesDisplay(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_scaleOnUnitChange(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_scaleOnUnitChange(VARIANT_BOOL value) = 0;
    virtual HRESULT get_scaleOnImportDifferentUnits(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_scaleOnImportDifferentUnits(VARIANT_BOOL value) = 0;
    virtual HRESULT get_unitsShortLabel(BSTR* label) = 0;
    virtual HRESULT getObjectStyles(IVynList** styles) = 0;
    virtual HRESULT addStyle(IDispatch** style) = 0;
    // With createIfNotFound set, a lookup may add to the document, so it is not a pure read.
    virtual HRESULT findStyle(BSTR name, VARIANT_BOOL createIfNotFound, IDispatch** style) = 0;
    virtual HRESULT get_generatedObjectsInheritStyle(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_generatedObjectsInheritStyle(VARIANT_BOOL value) = 0;
    virtual HRESULT styleEditorOpened() = 0;
    virtual HRESULT styleEditorClosed() = 0;
    virtual HRESULT addDefaultStyles() = 0;
};
