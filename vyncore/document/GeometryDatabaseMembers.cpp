// The scripting members of the document that hand out and take object lists, and those whose work
// belongs to other parts of the program: the file commands, the style table, the visibility commands, and
// the selection, whose members answer E_NOTIMPL until it serves them.
#include "document/GeometryDatabase.h"

#include <algorithm>

#include "com/BStr.h"
#include "document/DocumentServices.h"
#include "document/FileCommands.h"
#include "document/GeometryClipboard.h"
#include "document/ObjectIterator.h"
#include "document/ObjectList.h"
#include "document/ObjectVisibility.h"
#include "document/StyleList.h"
#include "geometry/Curve.h"
#include "geometry/CurveChains.h"
#include "geometry/CurveOrientationObject.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

namespace {

// Carries out the document's scripting calls by checking the arguments, turning COM lists and
// flags into the program's own objects and values, and passing the work on. Calls that return a
// list clear the caller's pointer first, then fill it through this helper or by the same Detach,
// which hands the list's reference to the caller, who must release it. Selection calls go through
// functions looked up in the document services at each call, and answer E_NOTIMPL while the one
// they need is not set. Several members answer S_OK once the work was passed on, whatever came of
// it.
HRESULT HandOut(ComPtr<ObjectList> list, IVynObjectList** out) {
    if (!list)
        return E_OUTOFMEMORY;
    *out = list.Detach();
    return S_OK;
}

} // namespace

// Adds the items one by one in list order. An item that can't be read or added is passed over and
// the result is still S_OK, so a caller that must know checks the document afterwards.
HRESULT GeometryDatabase::addObjects(IVynObjectList* objects) {
    if (!objects)
        return E_FAIL;
    std::int32_t count = 0;
    objects->get_length(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVynGeomObject> item;
        if (SUCCEEDED(objects->item(i, &item)))
            addObject(item.Get());
    }
    return S_OK;
}

HRESULT GeometryDatabase::removeObjects(IVynObjectList* objects) {
    if (!objects)
        return E_FAIL;
    std::int32_t count = 0;
    objects->get_length(&count);
    // The items are gathered before the first removal, so reading by index is finished before the
    // document changes. The held references also keep each object alive until the loop below is
    // done with it.
    std::vector<ComPtr<IVynGeomObject>> items;
    for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVynGeomObject> item;
        if (SUCCEEDED(objects->item(i, &item)))
            items.push_back(item);
    }
    for (const ComPtr<IVynGeomObject>& item : items)
        removeObject(item.Get());
    return S_OK;
}

HRESULT GeometryDatabase::getObjects(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    // Top-level objects only, in the order added; sub-objects are reached through their owners.
    std::vector<GeomObjectBase*> objects;
    for (const CComClassPtr<GeomObjectBase>& object : m_objects)
        objects.push_back(object.Get());
    return HandOut(CreateObjectListFromVector(objects), list);
}

HRESULT GeometryDatabase::getSelectedObjects(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    // Unlike getObjects this walks sub-objects too. A selected object is left out while it or a
    // parent is hidden or locked, or while it carries the selection lock flag, so commands fed
    // from this list don't act on it.
    std::vector<GeomObjectBase*> objects;
    for (GeomObjectBase* object : AllDocumentObjects())
        if (object->IsSelected() && !IsHiddenWithParents(object) && !IsLockedWithParents(object) &&
            !object->TestFlag(GeomObjectFlag_SelectionLock))
            objects.push_back(object);
    return HandOut(CreateObjectListFromVector(objects), list);
}

HRESULT GeometryDatabase::createObjectList(IVynObjectList** list) {
    if (!list)
        return E_POINTER;
    *list = nullptr;
    return HandOut(CreateObjectList(), list);
}

HRESULT GeometryDatabase::copyToClipboard(IVynObjectList* objects, IDispatch* origin) {
    if (!objects)
        return E_INVALIDARG;
    CopyObjectsToClipboard(objects, origin);
    return S_OK;
}

// A missing list is no error here, and nothing is copied; copyToClipboard answers E_INVALIDARG for
// it.
HRESULT GeometryDatabase::copyToClipboardCommand(IVynObjectList* objects, IDispatch* origin) {
    if (objects)
        CopySelectionToClipboard(objects, origin);
    return S_OK;
}

HRESULT GeometryDatabase::pasteFromClipboard(VARIANT_BOOL doOrientation) {
    PasteFromClipboard(doOrientation != 0);
    return S_OK;
}

// Reorders the caller's list in place. When every item read was selected by a click, the click
// order wins and items that are not curves stay in the list; otherwise SortCurveObjects orders the
// curves, and only they are put back. With fewer than two curves it fails and the list is
// untouched.
HRESULT GeometryDatabase::sortCurves(IVynObjectList* curves) {
    if (!curves)
        return E_INVALIDARG;
    std::int32_t count = 0;
    curves->get_length(&count);
    std::vector<ComPtr<IVynGeomObject>> items;
    std::vector<Curve*> found;
    bool allByClick = count > 0;
    for (std::int32_t i = 0; i < count; ++i) {
        ComPtr<IVynGeomObject> item;
        if (FAILED(curves->item(i, &item)))
            continue;
        GeomObjectBase* object = GetGeomObjectBaseOf(item.Get());
        if (Curve* curve = AsKind<Curve>(object))
            found.push_back(curve);
        SelectionBlock selection = object ? object->GetSelectionBlock() : SelectionBlock();
        // One item that was not clicked, or not selected, turns the click order off for the whole
        // list, since its stamp would say nothing about the order the user meant.
        if (!object || !object->IsSelected() || selection.method != SelectionMethod_Click)
            allByClick = false;
        items.push_back(item);
    }
    if (found.size() < 2)
        return E_FAIL;
    std::vector<IVynGeomObject*> order;
    if (allByClick) {
        // Stamps 7, 3, 5 come out as 3, 5, 7, and equal stamps keep their list order. The
        // comparison uses the objects without a null test, because allByClick is true only if each
        // item had one.
        std::stable_sort(items.begin(), items.end(),
                         [](const ComPtr<IVynGeomObject>& a, const ComPtr<IVynGeomObject>& b) {
                             return GetGeomObjectBaseOf(a.Get())->GetSelectionBlock().stamp <
                                    GetGeomObjectBaseOf(b.Get())->GetSelectionBlock().stamp;
                         });
        for (const ComPtr<IVynGeomObject>& item : items)
            order.push_back(item.Get());
    } else {
        SortCurveObjects(found);
        for (Curve* curve : found)
            order.push_back(ToIVynGeomObject(curve));
    }
    // The list's items are replaced by the sorted ones (items kept alive by `items` meanwhile).
    while (count-- > 0)
        curves->removeObjectAt(count);
    // The loop above removed from the last index down (2, 1, 0 for three items), so no removal
    // shifted an index still to be used.
    for (IVynGeomObject* item : order)
        curves->addObject(item);
    return S_OK;
}

HRESULT GeometryDatabase::calculateCurveOrientations(IVynObjectList* curves, IVynList** orientations) {
    if (!orientations)
        return E_POINTER;
    *orientations = nullptr;
    if (!curves)
        return E_INVALIDARG;
    std::vector<Curve*> found;
    // Items that are not curves, or not objects of this process, are passed over; if no curve is
    // left the call fails with the result still null.
    for (GeomObjectBase* object : GetListedObjects(curves))
        if (Curve* curve = AsKind<Curve>(object))
            found.push_back(curve);
    if (found.empty())
        return E_FAIL;
    std::vector<CurveOrientationData> records;
    OrientSectionCurves(found, records);
    ComPtr<List> list = MakeOrientationList(records);
    if (!list)
        return E_OUTOFMEMORY;
    *orientations = list.Detach();
    return S_OK;
}

// The file commands.
HRESULT GeometryDatabase::getOpenFileName(BSTR title, VARIANT_BOOL isTemplate, BSTR* path) {
    // The file commands get this document as their first argument, and their HRESULT goes back to
    // the script unchanged.
    return ScriptGetOpenFileName(*this, title, isTemplate, path);
}
HRESULT GeometryDatabase::getSaveFileName(BSTR defaultName, BSTR* path) {
    return ScriptGetSaveFileName(*this, defaultName, path);
}
HRESULT GeometryDatabase::fileNew(VARIANT_BOOL noQuerySaveChanges) {
    return ScriptFileNew(*this, noQuerySaveChanges);
}
HRESULT GeometryDatabase::open(BSTR name, VARIANT_BOOL noQuerySaveChanges, VARIANT_BOOL* done) {
    return ScriptOpen(*this, name, noQuerySaveChanges, done);
}
HRESULT GeometryDatabase::openTemplate(BSTR name, VARIANT_BOOL noQuerySaveChanges, VARIANT_BOOL* done) {
    return ScriptOpenTemplate(*this, name, noQuerySaveChanges, done);
}
HRESULT GeometryDatabase::save(VARIANT_BOOL* done) {
    return ScriptSave(*this, done);
}
HRESULT GeometryDatabase::saveAs(BSTR name, Variant options, VARIANT_BOOL* done) {
    return ScriptSaveAs(*this, name, options, done);
}
HRESULT GeometryDatabase::incrementalSave(VARIANT_BOOL* done) {
    return ScriptIncrementalSave(*this, done);
}
HRESULT GeometryDatabase::fileImport(BSTR name, VARIANT_BOOL doOrientation, VARIANT_BOOL* done) {
    return ScriptFileImport(*this, name, doOrientation, done);
}
HRESULT GeometryDatabase::fileExport(BSTR name, Variant options, VARIANT_BOOL* done) {
    return ScriptFileExport(*this, name, options, done);
}

// The visibility commands.
HRESULT GeometryDatabase::showPoints(VARIANT_BOOL* changed) {
    if (!changed)
        return E_POINTER;
    *changed = ToggleShowPoints() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT GeometryDatabase::hide(Variant) {
    // Works on the selection; the script's argument is ignored. Hiding and locking share their
    // functions and differ only in the mode passed, so a change to one reaches the other.
    HideOrLockSelected(VisibilityMode_Hide);
    return S_OK;
}
HRESULT GeometryDatabase::isolate() {
    IsolateSelected(VisibilityMode_Hide);
    return S_OK;
}
HRESULT GeometryDatabase::showSubset() {
    RunSubsetPick(VisibilityMode_Hide);
    return S_OK;
}
HRESULT GeometryDatabase::lock() {
    HideOrLockSelected(VisibilityMode_Lock);
    return S_OK;
}
HRESULT GeometryDatabase::isolateLock() {
    IsolateSelected(VisibilityMode_Lock);
    return S_OK;
}
HRESULT GeometryDatabase::unlockSubset() {
    // The same pick as showSubset, run on locked instead of hidden objects.
    RunSubsetPick(VisibilityMode_Lock);
    return S_OK;
}

// Served by the selection.
namespace {

// Tests first because calling an empty std::function throws std::bad_function_call, which must not
// reach a script through a COM call.
HRESULT RunSelection(const std::function<void()>& operation) {
    if (!operation)
        return E_NOTIMPL;
    operation();
    return S_OK;
}

} // namespace

HRESULT GeometryDatabase::selectAll() {
    return RunSelection(GetDocumentServices().selectAll);
}
HRESULT GeometryDatabase::deselectAll() {
    return RunSelection(GetDocumentServices().deselectAll);
}
HRESULT GeometryDatabase::invertSelection() {
    return RunSelection(GetDocumentServices().invertSelection);
}
HRESULT GeometryDatabase::selectVisible() {
    return RunSelection(GetDocumentServices().selectVisible);
}
HRESULT GeometryDatabase::selectNamed(BSTR name) {
    platform::WStringView text = BStrView(name);
    // An empty name is refused before the service is looked for, so it gives E_INVALIDARG even
    // where selecting by name is not served.
    if (text.empty())
        return E_INVALIDARG;
    const DocumentServices& services = GetDocumentServices();
    if (!services.selectObjectsByName)
        return E_NOTIMPL;
    services.selectObjectsByName(text);
    return S_OK;
}
HRESULT GeometryDatabase::selectLastCreated(VARIANT_BOOL deselectOthers) {
    const DocumentServices& services = GetDocumentServices();
    // Checked before anything is deselected, so a call that can't be served leaves the selection
    // as it was.
    if (!services.selectLastCreated)
        return E_NOTIMPL;
    // Deselecting must come first, or it would undo the new selection. Where no deselectAll is
    // set, the last created objects are added to what is selected.
    if (deselectOthers && services.deselectAll)
        services.deselectAll();
    services.selectLastCreated();
    return S_OK;
}
HRESULT GeometryDatabase::selectLoop() {
    return RunSelection(GetDocumentServices().selectLoop);
}

// The style table.
HRESULT GeometryDatabase::getObjectStyles(IVynList** styles) {
    return GetObjectStyles(styles);
}
HRESULT GeometryDatabase::addStyle(IDispatch** style) {
    return AddStyle(style);
}
HRESULT GeometryDatabase::findStyle(BSTR name, VARIANT_BOOL createIfNotFound, IDispatch** style) {
    // Any value but 0 counts as true, so a script host that passes 1 instead of −1 still gets the
    // style created.
    return FindStyle(name, createIfNotFound != VARIANT_FALSE, style);
}
HRESULT GeometryDatabase::styleEditorOpened() {
    StyleEditorOpened();
    return S_OK;
}
HRESULT GeometryDatabase::styleEditorClosed() {
    StyleEditorClosed();
    return S_OK;
}
HRESULT GeometryDatabase::addDefaultStyles() {
    AddDefaultStylesFromTemplate();
    return S_OK;
}
