// Script interfaces of the geometry objects: the shared IVynGeomObjectBase / IVynGeomObject pair, the
// construction line and the point object. The object list they hand out is in DocumentListInterfaces.h.
#pragma once

#include <cstdint>

#include "com/Dispatch.h"
#include "objectmodel/ScriptValueInterfaces.h"
#include "objectmodel/TypeLibrary.h"

struct IVynGeomObject;
struct IVynObjectList;

// Not dual: its members are reached through the virtual table only, inside the object's own process.
struct IVynGeomObjectBase : IDispatch {
    static constexpr IID kIid = IID_IVynGeomObjectBase;
    using InterfaceBase = IDispatch;
    // A handle of the object's GeomObjectBase part, pointer-sized; turned back into the object only by
    // GetGeomObjectBaseOf, which checks it against the live objects of this process. E_FAIL for null.
    virtual HRESULT GetGeomObjectBase(std::uint64_t* handle) = 0;
    // The scripting interface itself, no reference added.
    virtual HRESULT GetIVynGeomObject(IVynGeomObject** object) = 0;
};

struct IVynGeomObject : IVynGeomObjectBase {
    static constexpr IID kIid = IID_IVynGeomObject;
    using InterfaceBase = IVynGeomObjectBase;
    virtual HRESULT get_id(BSTR* id) = 0;
    virtual HRESULT get_Type(std::int32_t* type) = 0;
    virtual HRESULT get_databaseState(std::int32_t* state) = 0;
    virtual HRESULT get_databaseRevision(std::uint32_t* revision) = 0;
    virtual HRESULT setHitTest(VARIANT_BOOL newHitTest) = 0;
    virtual HRESULT get_selected(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_selected(VARIANT_BOOL value) = 0;
    virtual HRESULT get_hidden(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_hidden(VARIANT_BOOL value) = 0;
    virtual HRESULT get_locked(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_locked(VARIANT_BOOL value) = 0;
    virtual HRESULT get_showPoints(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_showPoints(VARIANT_BOOL value) = 0;
    virtual HRESULT get_updateWithHistory(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_updateWithHistory(VARIANT_BOOL value) = 0;
    virtual HRESULT getSubObjects(IVynObjectList** list) = 0;
    virtual HRESULT getHistoryChildren(IVynObjectList** list) = 0;
    virtual HRESULT getHistoryParents(IVynObjectList** list) = 0;
    virtual HRESULT getHistoryData(BSTR* text) = 0;
    virtual HRESULT deleteHistoryData() = 0;
    virtual HRESULT get_displayMode(std::int32_t* mode) = 0;
    virtual HRESULT put_displayMode(std::int32_t mode) = 0;
    virtual HRESULT clone(IVynGeomObject** copy) = 0;
    virtual HRESULT getBoundingBox(VARIANT_BOOL useHighAccuracyBounds, IVynBoundingBox** box) = 0;
    virtual HRESULT get_name(BSTR* name) = 0;
    virtual HRESULT put_name(BSTR name) = 0;
    virtual HRESULT get_styleIndex(std::uint32_t* index) = 0;
    virtual HRESULT put_styleIndex(std::uint32_t index) = 0;
    virtual HRESULT copyPropertiesFrom(IVynGeomObject* sourceObject) = 0;
    virtual HRESULT copyPropertiesTo(IVynGeomObject* targetObject) = 0;
};

struct IVynConstructionLine : IVynGeomObject {
    static constexpr IID kIid = IID_IVynConstructionLine;
    using InterfaceBase = IVynGeomObject;
    virtual HRESULT get_isTemporary(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_isTemporary(VARIANT_BOOL value) = 0;
};

struct IVynPointObject : IVynGeomObject {
    static constexpr IID kIid = IID_IVynPointObject;
    using InterfaceBase = IVynGeomObject;
    virtual HRESULT get_pt(IVynPoint** point) = 0;
};

// The object list the members above hand out.
#include "objectmodel/DocumentListInterfaces.h"
